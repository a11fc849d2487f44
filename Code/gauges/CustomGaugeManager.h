#pragma once
// The user's custom gauges: the list of definitions kept in
// SkyloomCustomGauges.plist (rewritten whole and atomically after every
// change), one window with a web twin per definition, the list the custom
// gauges menu shows, and the web pictures by web tag.
//
// Logic only: windows are made through a factory and reached through
// CustomGaugeManagedWindow, the menu (CustomGaugesMenu) follows the
// listChanged and loadingChanged signals. Main thread only.
#include "platform/DefinitionList.h"
#include "platform/DefinitionWindows.h"

#include <QObject>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <vector>

class QColor;
class QFont;

// What the manager needs of a gauge window.
class CustomGaugeManagedWindow
{
public:
    virtual ~CustomGaugeManagedWindow() = default;
    virtual qint64 unique_id() const = 0;
    virtual QString name() const = 0;
    virtual QString webTagString() const = 0;
    // Makes the window key and brings it to the front.
    virtual void showInFront() = 0;
    // Both gauge views update at once.
    virtual void doForcedUpdate() = 0;
    // The web twin's current picture as PNG; empty when it cannot render.
    virtual QByteArray getWebPNG() const = 0;
    // Stops both views and closes the window for good.
    virtual void kill() = 0;
};

class CustomGaugeManager;

// Makes the window of a definition (already in the list) and sets it up.
using CustomGaugeWindowFactory = DefinitionWindowFactory<CustomGaugeManagedWindow, CustomGaugeManager, QVariantMap>;

// What the manager takes from the rest of the program (the log, alerts and
// run loop of DefinitionsHost, and the two below). Each method's own body is
// the answer without a program around it; tests override what they need.
class CustomGaugeManagerHost : public DefinitionsHost
{
public:
    // A station is connected (the controller's get_have_hw_wx). Own: yes.
    virtual bool haveStation() { return true; }
    // The store's data folder check, before a save. Own: the file's folder
    // is made.
    virtual void checkDataDirectory();
};

class CustomGaugeManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxGauges = 16;

    // `host` stays the caller's and outlives the manager; the manager keeps
    // `factory` (none: no windows are made).
    explicit CustomGaugeManager(CustomGaugeManagerHost& host, std::unique_ptr<CustomGaugeWindowFactory> factory,
                                QObject* parent = nullptr);
    ~CustomGaugeManager() override;

    static QString filePath();

    // Loads the definitions and opens their windows (nothing without a
    // connected station).
    void initWithController();
    // The menu's create command: the creation runs from the event loop, never
    // inside the opening of the gauges, and a second request while one waits
    // makes no second gauge.
    void createCustomGauge();
    // Runs a waiting creation now (tests; the queued call does the same).
    void createPendingGauge();
    bool doesGaugeWithTagExist(const QString& tag) const;
    bool doesGaugeWithNameExist(const QString& name) const;
    QString genUniqueWebTag() const;
    QString genUniqueName() const;
    // The id for a gauge made now: the current second, or one more than the
    // largest id in use when that is not smaller.
    qint64 genUniqueId() const;
    // Shows the limit alert and answers true when no gauge may be added.
    bool checkForTooManyGauges();

    // The menu's rows, and its two per-gauge commands by position in the list.
    QStringList gaugeNames() const;
    void showCustomGauge(int position);
    void deleteCustomGauge(int position);
    // Tells the menu that the list or a name changed.
    void setupCustomGaugesMenu();

    void updateGauges();
    void forceRedraw() { updateGauges(); }
    void shutDown() { SLIsShuttingDown = true; }
    bool isLoadingWindows() const { return loadingWindows; }

    // The web picture of the gauge whose web tag is `tag` exactly, or empty.
    QByteArray getAsPNG(const QString& tag) const;

    // From the gauge windows (by unique_id). Each writes the definition and
    // saves the whole file; false when no definition has the id or the file
    // could not be saved.
    bool updateWindowOpen(bool open, qint64 id);
    bool updateDisclosure(bool open, qint64 id);
    void updateTransparent(bool transparent, qint64 id);
    bool updateWindowName(const QString& name, qint64 id);
    bool updateSize(const QRectF& frame, qint64 id);
    bool updateWebSize(int size, qint64 id);
    bool updateFont(const QFont& font, qint64 id);
    bool updateMainChannel(qint64 row, qint64 id);
    bool updateAuxPointerType(int pointer, qint64 row, qint64 id);
    bool updateAuxBugType(int pointer, qint64 row, qint64 id);
    bool updateNeedle1Style(qint64 row, qint64 id);
    bool updateBaseType(qint64 row, qint64 id);
    bool updateGlassType(qint64 row, qint64 id);
    bool updateGlassOpacity(double opacity, qint64 id);
    bool updatePtrOpacity(double opacity, int ptr, qint64 id);
    bool updatePtrWidth(qint64 width, int ptr, qint64 id);
    bool updateColour(const QColor& colour, int item, qint64 id);
    bool updateMinMax(bool enabled, double max, double min, qint64 id);

    // Rebuilds the window waiting for it after a transparency switch.
    void reloadWindow();
    // Asks first, then deletes (the window's own delete command).
    void deleteMe(qint64 id);
    void deleteCustomGaugeWithID(qint64 id);
    void cloneMe(qint64 id);
    void resizeAll(qint64) {}

    // The file.
    bool saveGaugesArray();
    void initGaugesArray();

    // Read by windows and tests.
    const QVariantList& gaugesArray() const { return gauges_array; }
    QVariantMap definition(qint64 id) const;
    CustomGaugeManagedWindow* window(qint64 id) const;
    int windowCount() const { return int(gauges_windows_array.size()); }
    qint64 pendingReload() const { return windowToReload; }

Q_SIGNALS:
    void listChanged();
    void loadingChanged(bool loading);

private:
    int indexOf(qint64 id) const;
    bool store(qint64 id, const QVariantMap& values);
    void createGaugeWindow(const QVariantMap& definition, bool isNew);
    bool askToDelete(const QString& name);
    void userLog(const QString& text) const;

    CustomGaugeManagerHost& m_host;
    std::unique_ptr<CustomGaugeWindowFactory> m_factory;
    QVariantList gauges_array;
    DefinitionWindows<CustomGaugeManagedWindow> gauges_windows_array;
    bool m_active = false;  // a station was there at start
    bool loadingWindows = false;
    bool SLIsShuttingDown = false;
    bool m_createQueued = false;
    DefinitionList m_file;
    qint64 windowToReload = -1;
};

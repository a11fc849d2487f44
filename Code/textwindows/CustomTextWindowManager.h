#pragma once
// The user's custom text windows: the list of definitions kept in
// SkyloomCustomTextWindows.plist (rewritten whole and atomically after every
// change), one window per definition, open or closed, the list the custom
// text windows menu shows, the 2-second refresh, window sets and single
// window files, background pictures, and pictures of a window for the
// remote-control service.
//
// Logic only: windows are made through a factory and reached through
// CustomTextWindowManagedWindow; the menu (CustomTextWindowsMenu) follows the
// listChanged signal. Main thread only, except the remote-control reads
// (getNumberOfCTWs, getCTWName, getCTWID, getAsData...), which any thread may
// make: they are answered on the main thread, within a time limit.
#include "platform/DefinitionList.h"
#include "platform/DefinitionWindows.h"

#include <QByteArray>
#include <QImage>
#include <QHash>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class TimeBaseTimer;

// What the manager needs of a window.
class CustomTextWindowManagedWindow
{
public:
    virtual ~CustomTextWindowManagedWindow() = default;
    virtual qint64 unique_id() const = 0;
    // Back into the window list, in front and key.
    virtual void showInFront() = 0;
    // The canvas refreshes its items.
    virtual void update() = 0;
    // The canvas hands its items to the manager (updateData).
    virtual void saveWindowData() = 0;
    // Closes the window for good (it is being removed).
    virtual void kill() = 0;
    // The canvas drawn at its own size (CustomTextWindowView::picture).
    // Main thread; the picture is encoded on the thread that asked for it.
    virtual QImage picture() = 0;
};

class CustomTextWindowManager;

// Makes the window of a definition (already in the list) and sets it up.
using CustomTextWindowFactory =
    DefinitionWindowFactory<CustomTextWindowManagedWindow, CustomTextWindowManager, QVariantMap>;

// What the manager takes from the rest of the program (the log, alerts and
// run loop of DefinitionsHost, and those below). Each method's own body is
// the answer without a program around it; tests override what they need.
class CustomTextWindowManagerHost : public DefinitionsHost
{
public:
    // A station is connected (the controller's get_have_hw_wx). Own: yes.
    virtual bool haveStation() { return true; }
    // The store's data folder check; false when there is no store to ask,
    // and the manager makes the folders itself. Own: false.
    virtual bool checkDataDirectory() { return false; }
    // File panels: the chosen path, or "" when the user cancels. Own:
    // cancelled.
    virtual QString saveSetPanel(const QString& /*proposedName*/) { return {}; }
    virtual QString openSetPanel() { return {}; }
    virtual QString openWindowPanel() { return {}; }
    // The program's default definitions file. Own: empty, the resource.
    virtual QString defaultsFile() const { return {}; }
};

class CustomTextWindowManager : public QObject
{
    Q_OBJECT
public:
    // A request to the remote-control reads waits at most this long for the
    // main thread.
    static constexpr int kMainThreadLimitMs = 5000;
    // Sizes of a scaled picture, on each axis.
    static constexpr int kMinPictureSide = 1;
    static constexpr int kMaxPictureSide = 4096;
    // A file with more windows than this is cut short: each is a window.
    static constexpr int kMaxDefinitions = 256;

    // `host` stays the caller's and outlives the manager; the manager keeps
    // `factory` (none: no windows are made).
    explicit CustomTextWindowManager(CustomTextWindowManagerHost& host,
                                     std::unique_ptr<CustomTextWindowFactory> factory, QObject* parent = nullptr);
    ~CustomTextWindowManager() override;

    static QString filePath();

    void initWithController();
    void updateAll();
    // While every window is made or refreshed at once, the statistics tags'
    // answers the windows share (each tag asked once for all); else null.
    QHash<QString, QString>* sharedAnswers() { return m_sharing ? &m_sharedAnswers : nullptr; }
    void createCustomTextWindow();
    // The menu's two per-window commands, by position in the list.
    void showCustomTextWindow(int position);
    void deleteCustomeTextWindow(int position);
    void deleteCustomeTextWindowWithID(qint64 id);
    bool duplicateCustomeTextWindowWithID(qint64 id);
    void deleteCustomGaugeWithID(qint64 id);
    bool doesCTWWithNameExist(const QString& name) const;
    // "Custom Text Window %i" with the first free number.
    QString newWindowName() const;
    // The id for a definition made now: the current second, or one more than
    // the largest id in use when that is not smaller.
    qint64 newUniqueId() const;

    bool updateWindowOpen(bool open, qint64 id);
    bool updateSize(const QRectF& frame, qint64 id);
    bool updateData(const QVariantList& items, qint64 id);
    bool updateName(const QString& name, qint64 id);
    QVariantMap getWindowDictionary(qint64 id) const;
    void setImage(const QImage& picture, qint64 id);
    void deleteBackgroundImage(qint64 id);
    QImage getImageForID(qint64 id) const;

    // The remote-control service's reads; any thread.
    int getNumberOfCTWs();
    QString getCTWName(int position);
    qint64 getCTWID(int position);
    // A window's picture; nothing when there is no such window, or when the
    // main thread did not draw it in time, which sets `busy` when given.
    QByteArray getAsData(qint64 id, bool* busy = nullptr);
    // Nothing for a width or height outside 1 to 4096 (nothing is drawn).
    QByteArray getAsDataWidthHeight(qint64 id, int width, int height, bool* busy = nullptr);

    void saveSet();
    void loadSet();
    void load();
    // The two file operations behind the panels.
    bool saveSetTo(const QString& path);
    bool loadSetFrom(const QString& path);
    bool loadWindowFrom(const QString& path);
    void shutDown();

    // The menu's rows.
    QStringList windowNames() const;
    bool isActive() const { return m_active; }
    bool isLoadingWindows() const { return loadingWindows; }
    const QVariantList& definitions() const { return ctws_array; }
    CustomTextWindowManagedWindow* window(qint64 id) const;
    int windowCount() const { return int(ctws_windows_array.size()); }
    bool saveCTWArray();

Q_SIGNALS:
    void listChanged();

private:
    // The window's picture, drawn on the main thread; none without one.
    QImage pictureOf(qint64 id, bool* busy);
    void initCTWArray();
    void setupCustomGaugesMenu() { Q_EMIT listChanged(); }
    void createCTWWindow(const QVariantMap& definition, bool isNew);
    void makeAllWindows();
    void removeAt(int index);
    bool askToDelete(const QString& name);
    int indexOf(qint64 id) const;
    bool store(qint64 id, const QVariantMap& values, const QStringList& removed = {});
    void userLog(const QString& text) const;
    // Runs `work` on the main thread (at once when on it); false when the
    // main thread did not take it in time.
    bool onMainThread(const std::function<void()>& work) const;

    CustomTextWindowManagerHost& m_host;
    std::unique_ptr<CustomTextWindowFactory> m_factory;
    QVariantList ctws_array;
    DefinitionWindows<CustomTextWindowManagedWindow> ctws_windows_array;
    bool m_active = false;
    bool loadingWindows = false;
    bool SLIsShuttingDown = false;
    DefinitionList m_file;
    std::unique_ptr<TimeBaseTimer> UpdateTimer;
    bool m_sharing = false;
    QHash<QString, QString> m_sharedAnswers;
};

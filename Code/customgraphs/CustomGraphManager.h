#pragma once
// The user's custom graphs: their definitions, kept in
// SkyloomCustomGraphs.plist in the data folder (read whole at start,
// rewritten whole and atomically after every change), one window with its
// web copy per definition, the list the custom graphs menu shows, and the
// pictures for web pages (by web tag) and remote requests (by unique_id).
//
// Logic only: windows are made through a factory and reached through
// CustomGraphManagedWindow; the menu (CustomGraphsMenu) follows listChanged.
// Everything runs on the main thread except the remote lookups and pictures
// (getAsData, getNumberOfGraphs, getGraphName/Tag/ID,
// processRemotePictureRequest), which may run on the remote-control thread:
// the list is guarded by one lock that every change takes too.
#include "customgraphs/CustomGraphDefinition.h"
#include "platform/DefinitionList.h"
#include "platform/DefinitionWindows.h"

#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QRecursiveMutex>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CustomGraphView;
class CustomGraphWebWindow;

// What the manager needs of a graph window.
class CustomGraphManagedWindow
{
public:
    virtual ~CustomGraphManagedWindow() = default;
    virtual int64_t unique_id() const = 0;
    virtual QString webTagString() const = 0;
    virtual CustomGraphView* view() const = 0;
    virtual CustomGraphWebWindow* webWindow() const = 0;
    // Makes the window key and brings it to the front.
    virtual void showInFront() = 0;
    // The on-screen view draws again now.
    virtual void display() = 0;
    // Closes the window for good (its graph is deleted).
    virtual void kill() = 0;
};

class CustomGraphManager;

// Makes the window of a definition (already in the list) and sets it up.
using CustomGraphWindowFactory =
    DefinitionWindowFactory<CustomGraphManagedWindow, CustomGraphManager, CustomGraphDefinition>;

// What the manager takes from the rest of the program (the log, alerts and
// run loop of DefinitionsHost, and the check below). Each method's own body
// is the answer without a program around it; tests override what they need.
class CustomGraphManagerHost : public DefinitionsHost
{
public:
    // The store's data folder check, before a save. Own: the file's folder
    // is made.
    virtual void checkDataDirectory();
};

class CustomGraphManager : public QObject
{
    Q_OBJECT
public:
    // Error codes of a remote picture request.
    static constexpr int kRemoteBadRequest = -4;
    static constexpr int kRemoteNoPicture = -5;

    // `host` stays the caller's and outlives the manager; the manager keeps
    // `factory` (none: no windows are made).
    explicit CustomGraphManager(CustomGraphManagerHost& host, std::unique_ptr<CustomGraphWindowFactory> factory,
                                QObject* parent = nullptr);
    ~CustomGraphManager() override;

    static QString filePath();

    // Loads the definitions and makes their windows (those recorded open show).
    void initWithController();

    // ---- making, showing, deleting
    void createCustomGraph();
    // A copy of a graph with a new name, id and web tag; its window opens.
    void cloneCustomGraph(int64_t id);
    void showCustomGraph(int position);
    // Asks first when the graph has a window.
    void deleteCustomGraph(int position);
    void deleteCustomGraphWithID(int64_t id);

    bool doesGraphWithTagExist(const QString& tag) const;
    bool doesGraphWithNameExist(const QString& name) const;
    QString genUniqueWebTag() const;
    QString genUniqueName() const;
    // The larger of now (whole seconds) and the largest id in use plus one.
    int64_t genUniqueId() const;

    // The menu's rows.
    QStringList graphNames() const;
    void setupCustomGraphsMenu();

    // ---- from the graph windows, by unique_id: each sets the definition and
    // saves the file; false when no definition has the id.
    bool updateWindowName(const QString& name, int64_t id);
    bool updatePeriod(int64_t value, int64_t id);
    bool updateType(int64_t value, int64_t id);
    bool updateSeries(int n, int64_t value, int64_t id);          // n = 1..3
    bool updateDrawingStyle(int n, int64_t value, int64_t id);
    bool updateDrawingWidth(int n, double value, int64_t id);
    bool updateDrawingShadow(int n, bool value, int64_t id);
    bool updateSeriesColour(int n, const QColor& colour, int64_t id);
    bool updateBackgroundColour(const QColor& colour, int64_t id);
    bool updateWebWidth(int64_t value, int64_t id);
    bool updateWebHeight(int64_t value, int64_t id);
    bool updateShadowAngle(double value, int64_t id);
    bool updateLightDistance(double value, int64_t id);
    bool updateDisclosure(bool open, int64_t id);
    bool updateUseGradients(bool on, int64_t id);
    // Refused while the windows are made at start.
    bool updateSize(const QRectF& frame, int64_t id);
    // Refused once the program is shutting down.
    bool updateWindowOpen(bool open, int64_t id);

    void shutDown() { SLIsShuttingDown = true; }
    bool isLoadingWindows() const { return loadingWindows; }

    // ---- the controller
    // Scrolls the views of the rolling types (0-3).
    void setScrollIndex(int64_t index);
    // Every graph window's view draws again now.
    void forceRedraw();
    // The redraw after a new sample or a change of settings.
    void redrawAll() { forceRedraw(); }

    // ---- pictures and lists (any thread)
    // JPEG of the web copy of the graph whose web tag is `tag`; empty when none.
    QByteArray getAsJpeg(const QString& tag);
    // JPEG of the web copy of the graph with the id; empty when none.
    QByteArray getAsData(int64_t id);
    // PNG of the web copy fitted into width x height; empty when no graph has
    // the id or a side lies outside 1..4096.
    QByteArray getAsData(int64_t id, int64_t width, int64_t height);
    // A remote "getCustomGraph" request: param1 the id, param2 and param3 an
    // optional width and height given together. The picture, or empty with
    // `error` set: kRemoteBadRequest for a missing or malformed id, a width
    // without a height, or a side outside 1..4096; kRemoteNoPicture when no
    // graph has the id.
    QByteArray processRemotePictureRequest(const QString& param1, const QString& param2, const QString& param3,
                                           int* error);
    int getNumberOfGraphs() const;
    QString getGraphName(int position) const;   // empty when none
    QString getGraphTag(int position) const;
    int64_t getGraphID(int position) const;     // -1 when none

    // ---- the file
    bool saveGraphsArray();
    void initGraphsArray();

    // Read by windows and tests.
    std::vector<CustomGraphDefinition> graphs() const;
    bool definition(int64_t id, CustomGraphDefinition* out) const;
    CustomGraphManagedWindow* window(int64_t id) const;
    int windowCount() const { return int(graph_windows_array.size()); }

Q_SIGNALS:
    void listChanged();
    void loadingChanged(bool loading);

private:
    int indexOf(int64_t id) const;
    template <typename F>
    bool change(int64_t id, F f);
    void createGraphWindow(const CustomGraphDefinition& definition, bool isNew);
    bool askToDelete(const QString& name);
    void userLog(const QString& text) const;
    static QByteArray webPicture(CustomGraphManagedWindow* w, int64_t width, int64_t height, bool jpeg);

    CustomGraphManagerHost& m_host;
    std::unique_ptr<CustomGraphWindowFactory> m_factory;
    mutable QRecursiveMutex m_lock;
    std::vector<CustomGraphDefinition> graphs_array;
    DefinitionWindows<CustomGraphManagedWindow> graph_windows_array;
    bool loadingWindows = false;
    bool SLIsShuttingDown = false;
    DefinitionList m_file;
};

/*
 * Keeps the graph definitions and their windows in two lists of matching order and writes the
 * definitions to one file. initWithController loads the file and then makes the windows one by
 * one. Later edits arrive by unique_id through change, which alters the definition under m_lock
 * and saves once the lock is released; making, renaming and deleting graphs also emit listChanged.
 * Picture requests find a window and draw it with m_lock held, so that it cannot be taken out of
 * the list halfway.
 */
#include "customgraphs/CustomGraphManager.h"

#include "customgraphs/CustomGraphView.h"
#include "customgraphs/CustomGraphWebWindow.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QVariantList>

#include <algorithm>
#include <cmath>

using D = CustomGraphDefinition;

namespace {

// A file with more graphs than this is cut short: each graph is a window.
constexpr int kMaxDefinitionsRead = 256;

} // namespace

void CustomGraphManagerHost::checkDataDirectory()
{
    QDir().mkpath(QFileInfo(CustomGraphManager::filePath()).absolutePath());
}

// The callbacks given to m_file capture this and use m_host, which works because m_host is
// declared before m_file and is therefore set first.
CustomGraphManager::CustomGraphManager(CustomGraphManagerHost& host,
                                       std::unique_ptr<CustomGraphWindowFactory> factory, QObject* parent)
    : QObject(parent), m_host(host), m_factory(std::move(factory)),
      m_file(DefinitionList::textsFor(QStringLiteral("custom graphs"), QStringLiteral("graph")), kMaxDefinitionsRead,
             {[this](const QString& text) { userLog(text); }, [this] { m_host.checkDataDirectory(); },
              &CustomGraphDefinition::readable})
{
}

CustomGraphManager::~CustomGraphManager()
{
    // The windows were made with a reference to this manager, so they are killed while its members
    // still exist. Taking the lock lets a picture being drawn on another thread finish first.
    QMutexLocker locker(&m_lock);
    graph_windows_array.killAll();
}

QString CustomGraphManager::filePath()
{
    return Paths::dataFolder() + QStringLiteral("/SkyloomCustomGraphs.plist");
}

void CustomGraphManager::userLog(const QString& text) const
{
    m_host.logEntry(text);
}

// ---------------------------------------------------------------------------
// Start

void CustomGraphManager::initWithController()
{
    initGraphsArray();
    setupCustomGraphsMenu();
    {
        QMutexLocker locker(&m_lock);
        graph_windows_array.clear();
    }
    loadingWindows = true;
    Q_EMIT loadingChanged(true);
    // One window per definition, in file order; the run loop gets its turn
    // after each so that the open windows draw while the rest are made.
    while (graph_windows_array.size() < graphs_array.size()) {
        // The number of windows is also the index of the next definition: with 3 definitions the
        // passes use 0, 1 and 2. Both sizes are read again on each pass, because drainRunLoop lets
        // other events run in between.
        createGraphWindow(graphs_array[graph_windows_array.size()], false);
        m_host.drainRunLoop();
    }
    loadingWindows = false;
    Q_EMIT loadingChanged(false);
}

void CustomGraphManager::createGraphWindow(const CustomGraphDefinition& definition, bool isNew)
{
    // The window is built before the lock is taken, so that remote lookups are not held up
    // meanwhile.
    std::unique_ptr<CustomGraphManagedWindow> w;
    if (m_factory)
        w = m_factory->makeWindow(*this, definition, isNew);
    QMutexLocker locker(&m_lock);
    // Without a factory an empty pointer is appended. The loop in initWithController ends when the
    // window count reaches the definition count, so a call that appended nothing would keep it
    // running.
    graph_windows_array.append(std::move(w));
}

// ---------------------------------------------------------------------------
// Names, tags, ids

bool CustomGraphManager::doesGraphWithTagExist(const QString& tag) const
{
    QMutexLocker locker(&m_lock);
    return std::any_of(graphs_array.begin(), graphs_array.end(),
                       [&](const D& d) { return !d.web_tag.isEmpty() && d.web_tag == tag; });
}

bool CustomGraphManager::doesGraphWithNameExist(const QString& name) const
{
    QMutexLocker locker(&m_lock);
    return std::any_of(graphs_array.begin(), graphs_array.end(),
                       [&](const D& d) { return !d.graph_name.isEmpty() && d.graph_name == name; });
}

QString CustomGraphManager::genUniqueWebTag() const
{
    return DefinitionList::firstFree([](int n) { return QStringLiteral("CUSTOMGRAPH$%1$").arg(n); },
                                     [this](const QString& tag) { return doesGraphWithTagExist(tag); });
}

QString CustomGraphManager::genUniqueName() const
{
    // The format is used untranslated.
    return DefinitionList::firstFree([](int n) { return QStringLiteral("New Graph %1").arg(n); },
                                     [this](const QString& name) { return doesGraphWithNameExist(name); });
}

int64_t CustomGraphManager::genUniqueId() const
{
    std::vector<qint64> ids;
    {
        QMutexLocker locker(&m_lock);
        for (const D& d : graphs_array)
            ids.push_back(d.unique_id);
    }
    // Two graphs made within one second still differ: if now is 1000 and 1000 is already in use,
    // the next id is 1001.
    return DefinitionList::nextId(Clock::current().now(), ids);
}

// ---------------------------------------------------------------------------
// Making, showing, deleting

void CustomGraphManager::createCustomGraph()
{
    const D d = D::newGraph(genUniqueName(), genUniqueId(), genUniqueWebTag());
    {
        QMutexLocker locker(&m_lock);
        // The definition enters the list before its window is made, because updates from the
        // window find it by id and would be refused otherwise.
        graphs_array.push_back(d);
    }
    saveGraphsArray();
    setupCustomGraphsMenu();
    createGraphWindow(d, true);
}

void CustomGraphManager::cloneCustomGraph(int64_t id)
{
    D copy;
    if (!definition(id, &copy))
        return;
    // The source graph is still in the list here, so the generated id and tag cannot equal its
    // own. They are not reserved until the copy is appended below.
    copy.graph_name = genUniqueName();
    copy.unique_id = genUniqueId();
    copy.web_tag = genUniqueWebTag();
    // The copy opens even if the source was recorded as closed. A source at 100, 200 puts it at
    // 120, 220, so that the two windows do not cover each other exactly.
    copy.window_open = true;
    copy.window_orig_x += 20;
    copy.window_orig_y += 20;
    {
        QMutexLocker locker(&m_lock);
        graphs_array.push_back(copy);
    }
    saveGraphsArray();
    setupCustomGraphsMenu();
    createGraphWindow(copy, true);
}

QStringList CustomGraphManager::graphNames() const
{
    QMutexLocker locker(&m_lock);
    QStringList names;
    for (const D& d : graphs_array)
        names.append(d.graph_name);
    return names;
}

void CustomGraphManager::setupCustomGraphsMenu()
{
    Q_EMIT listChanged();
}

void CustomGraphManager::showCustomGraph(int position)
{
    int64_t id = 0;
    {
        QMutexLocker locker(&m_lock);
        if (position < 0 || position >= int(graphs_array.size()))
            return;
        // The id leaves the locked block instead of the position, which a later change to the list
        // could shift.
        id = graphs_array[size_t(position)].unique_id;
    }
    if (CustomGraphManagedWindow* w = window(id)) {
        updateWindowOpen(true, id);
        w->showInFront();
    }
}

bool CustomGraphManager::askToDelete(const QString& name)
{
    return Definitions::confirmDelete(m_host, QStringLiteral("Delete Custom Graph Alert Title"),
                                      QStringLiteral("delete custom graph"),
                                      QStringLiteral("Delete the custom graph \"%@\"? This cannot be undone."), name);
}

void CustomGraphManager::deleteCustomGraph(int position)
{
    D d;
    {
        QMutexLocker locker(&m_lock);
        if (position < 0 || position >= int(graphs_array.size()))
            return;
        d = graphs_array[size_t(position)];
    }
    // The definition was copied out first, so the lock is not held while the alert waits for an
    // answer. Deleting by id then hits the right graph even if positions moved in the meantime.
    if (window(d.unique_id) && !askToDelete(d.graph_name))
        return;
    deleteCustomGraphWithID(d.unique_id);
}

void CustomGraphManager::deleteCustomGraphWithID(int64_t id)
{
    std::unique_ptr<CustomGraphManagedWindow> gone;
    {
        QMutexLocker locker(&m_lock);
        const int index = indexOf(id);
        if (index < 0)
            return;
        // Window and definition leave their lists under one lock, so another thread finds both or
        // neither.
        gone = graph_windows_array.take(id, index);
        graphs_array.erase(graphs_array.begin() + index);
    }
    // kill runs after the lock is released, on a window that has already left the list. The object
    // itself is freed when `gone` goes out of scope at the end.
    if (gone)
        gone->kill();
    saveGraphsArray();
    setupCustomGraphsMenu();
}

// ---------------------------------------------------------------------------
// Lookups and updates

int CustomGraphManager::indexOf(int64_t id) const
{
    // Callers hold m_lock for the search and for as long as they use the index. If two definitions
    // shared an id, the first would be found.
    for (size_t i = 0; i < graphs_array.size(); ++i)
        if (graphs_array[i].unique_id == id)
            return int(i);
    return -1;
}

std::vector<CustomGraphDefinition> CustomGraphManager::graphs() const
{
    QMutexLocker locker(&m_lock);
    return graphs_array;
}

bool CustomGraphManager::definition(int64_t id, CustomGraphDefinition* out) const
{
    QMutexLocker locker(&m_lock);
    const int index = indexOf(id);
    if (index < 0)
        return false;
    if (out)
        *out = graphs_array[size_t(index)];
    return true;
}

CustomGraphManagedWindow* CustomGraphManager::window(int64_t id) const
{
    QMutexLocker locker(&m_lock);
    // The array keeps ownership and the lock ends with this call, so the pointer holds until the
    // graph is deleted or the windows are cleared.
    return graph_windows_array.find(id);
}

// f gets the definition by reference and runs under m_lock, so it should do no more than set
// fields. An unknown id returns false without calling f or saving. The inner block ends the lock
// before the file is written. True means that the id was found; the result of the save is not
// passed on.
template <typename F>
bool CustomGraphManager::change(int64_t id, F f)
{
    {
        QMutexLocker locker(&m_lock);
        const int index = indexOf(id);
        if (index < 0)
            return false;
        f(graphs_array[size_t(index)]);
    }
    saveGraphsArray();
    return true;
}

bool CustomGraphManager::updateWindowName(const QString& name, int64_t id)
{
    if (!change(id, [&](D& d) { d.graph_name = name; }))
        return false;
    setupCustomGraphsMenu();
    return true;
}

bool CustomGraphManager::updatePeriod(int64_t v, int64_t id)
{
    return change(id, [&](D& d) { d.period_menu = D::clampPeriod(v, d.type_menu); });
}

bool CustomGraphManager::updateType(int64_t v, int64_t id)
{
    return change(id, [&](D& d) {
        // The type is set first because the kept period is then clamped to what the new type
        // allows. The other way round, a period that suits the old type alone could remain.
        d.type_menu = D::clampType(v);
        d.period_menu = D::clampPeriod(d.period_menu, d.type_menu);
    });
}

bool CustomGraphManager::updateSeries(int n, int64_t v, int64_t id)
{
    // Series are numbered 1 to 3 but stored at 0 to 2, so n = 3 writes series_menu[2]. Another
    // number is refused before the list or the file is touched, while the value itself is clamped
    // rather than refused.
    if (n < 1 || n > 3)
        return false;
    return change(id, [&](D& d) { d.series_menu[size_t(n - 1)] = D::clampSeriesRow(v); });
}

bool CustomGraphManager::updateDrawingStyle(int n, int64_t v, int64_t id)
{
    if (n < 1 || n > 3)
        return false;
    return change(id, [&](D& d) { d.drawing_style_menu[size_t(n - 1)] = D::clampStyle(v); });
}

bool CustomGraphManager::updateDrawingWidth(int n, double v, int64_t id)
{
    if (n < 1 || n > 3)
        return false;
    return change(id, [&](D& d) { d.drawing_width[size_t(n - 1)] = D::clampLineWidth(v); });
}

bool CustomGraphManager::updateDrawingShadow(int n, bool v, int64_t id)
{
    if (n < 1 || n > 3)
        return false;
    return change(id, [&](D& d) { d.drawing_shadow[size_t(n - 1)] = v; });
}

bool CustomGraphManager::updateSeriesColour(int n, const QColor& c, int64_t id)
{
    if (n < 1 || n > 3)
        return false;
    return change(id, [&](D& d) { d.series_colour[size_t(n - 1)] = c.toRgb(); });
}

bool CustomGraphManager::updateBackgroundColour(const QColor& c, int64_t id)
{
    return change(id, [&](D& d) { d.background_colour = c.toRgb(); });
}

bool CustomGraphManager::updateWebWidth(int64_t v, int64_t id)
{
    return change(id, [&](D& d) { d.web_width = D::clampPictureSide(v); });
}

bool CustomGraphManager::updateWebHeight(int64_t v, int64_t id)
{
    return change(id, [&](D& d) { d.web_height = D::clampPictureSide(v); });
}

bool CustomGraphManager::updateShadowAngle(double v, int64_t id)
{
    // NaN and infinity become 0. A finite angle is kept without wrapping, as it ends up in a sine
    // and a cosine, which repeat anyway.
    return change(id, [&](D& d) { d.shadow_angle = std::isfinite(v) ? v : 0.0; });
}

bool CustomGraphManager::updateLightDistance(double v, int64_t id)
{
    // The finite test is needed because std::clamp would let NaN through. Infinity also gives 0,
    // not kMaxLightDistance.
    return change(id,
                  [&](D& d) { d.light_distance = std::isfinite(v) ? std::clamp(v, 0.0, D::kMaxLightDistance) : 0; });
}

bool CustomGraphManager::updateDisclosure(bool open, int64_t id)
{
    return change(id, [&](D& d) { d.disclosure_open = open; });
}

bool CustomGraphManager::updateUseGradients(bool on, int64_t id)
{
    return change(id, [&](D& d) { d.use_gradients = on; });
}

bool CustomGraphManager::updateSize(const QRectF& frame, int64_t id)
{
    // The frames the windows take while they are made are not changes.
    if (loadingWindows)
        return false;
    return change(id, [&](D& d) {
        d.window_orig_x = frame.x();
        d.window_orig_y = frame.y();
        d.window_width = frame.width();
        d.window_height = frame.height();
    });
}

bool CustomGraphManager::updateWindowOpen(bool open, int64_t id)
{
    // At quit the windows close: what was open stays recorded as open.
    if (SLIsShuttingDown)
        return false;
    return change(id, [&](D& d) { d.window_open = open; });
}

// ---------------------------------------------------------------------------
// Redraws

void CustomGraphManager::setScrollIndex(int64_t index)
{
    // The rolling statistics graphs (types 1-3) move with the history
    // cursor. A real-time graph (type 0) always ends at the newest sample,
    // and the calendar types (4-10) keep to their own period.
    graph_windows_array.forEach([index](CustomGraphManagedWindow& w) {
        if (w.view() && w.view()->Type() >= 1 && w.view()->Type() <= 3)
            w.view()->setScrollIndex(index);
    });
}

void CustomGraphManager::forceRedraw()
{
    graph_windows_array.forEach([](CustomGraphManagedWindow& w) { w.display(); });
}

// ---------------------------------------------------------------------------
// Pictures and lists

QByteArray CustomGraphManager::webPicture(CustomGraphManagedWindow* w, int64_t width, int64_t height, bool jpeg)
{
    // A missing window or web copy gives an empty picture, which processRemotePictureRequest
    // reports as kRemoteNoPicture. With `jpeg` true the size is not used, and the callers pass 0
    // for both sides.
    if (!w || !w->webWindow())
        return {};
    CustomGraphView* view = w->webWindow()->view();
    return jpeg ? view->getAsJpeg() : view->getAsJpeg(width, height);
}

QByteArray CustomGraphManager::getAsJpeg(const QString& tag)
{
    QMutexLocker locker(&m_lock);
    // Without this test an empty tag would match a window whose own tag is empty.
    if (tag.isEmpty())
        return {};
    CustomGraphManagedWindow* w =
        graph_windows_array.findIf([&](const CustomGraphManagedWindow& g) { return g.webTagString() == tag; });
    return webPicture(w, 0, 0, true);
}

QByteArray CustomGraphManager::getAsData(int64_t id)
{
    QMutexLocker locker(&m_lock);
    return webPicture(graph_windows_array.find(id), 0, 0, true);
}

QByteArray CustomGraphManager::getAsData(int64_t id, int64_t width, int64_t height)
{
    if (!D::pictureSideAllowed(width) || !D::pictureSideAllowed(height))
        return {};
    QMutexLocker locker(&m_lock);
    return webPicture(graph_windows_array.find(id), width, height, false);
}

QByteArray CustomGraphManager::processRemotePictureRequest(const QString& param1, const QString& param2,
                                                           const QString& param3, int* error)
{
    auto fail = [error](int code) {
        if (error)
            *error = code;
        return QByteArray();
    };
    if (error)
        *error = 0;
    bool ok = false;
    const int64_t id = param1.trimmed().toLongLong(&ok);
    if (param1.trimmed().isEmpty() || !ok)
        return fail(kRemoteBadRequest);
    const bool haveWidth = !param2.trimmed().isEmpty();
    const bool haveHeight = !param3.trimmed().isEmpty();
    if (haveWidth != haveHeight)
        return fail(kRemoteBadRequest);
    int64_t width = 0, height = 0;
    if (haveWidth) {
        bool okW = false, okH = false;
        width = param2.trimmed().toLongLong(&okW);
        height = param3.trimmed().toLongLong(&okH);
        if (!okW || !okH)
            return fail(kRemoteBadRequest);
    }
    QByteArray data;
    // Two sizes of 0 count as none given, and the picture comes in its own size. "300" and "200"
    // ask for a fitted picture, while "300" and "0" are refused, as 0 is not an allowed side.
    if (width != 0 || height != 0) {
        // A picture is never made larger, or smaller, than the program allows.
        if (!D::pictureSideAllowed(width) || !D::pictureSideAllowed(height))
            return fail(kRemoteBadRequest);
        data = getAsData(id, width, height);
    } else {
        data = getAsData(id);
    }
    if (data.isEmpty())
        return fail(kRemoteNoPicture);
    return data;
}

int CustomGraphManager::getNumberOfGraphs() const
{
    QMutexLocker locker(&m_lock);
    return int(graphs_array.size());
}

QString CustomGraphManager::getGraphName(int position) const
{
    QMutexLocker locker(&m_lock);
    if (position < 0 || position >= int(graphs_array.size()))
        return QString();
    return graphs_array[size_t(position)].graph_name;
}

QString CustomGraphManager::getGraphTag(int position) const
{
    QMutexLocker locker(&m_lock);
    if (position < 0 || position >= int(graphs_array.size()))
        return QString();
    return graphs_array[size_t(position)].web_tag;
}

int64_t CustomGraphManager::getGraphID(int position) const
{
    QMutexLocker locker(&m_lock);
    if (position < 0 || position >= int(graphs_array.size()))
        return -1;
    return graphs_array[size_t(position)].unique_id;
}

// ---------------------------------------------------------------------------
// The file

void CustomGraphManager::initGraphsArray()
{
    std::vector<CustomGraphDefinition> list;
    // The list is built outside the lock and moved in at once, so another thread sees the old list
    // or the whole new one. The order in the file becomes the order of positions.
    for (const QVariant& entry : m_file.load(filePath()))
        list.push_back(D::fromMap(entry.toMap()));
    QMutexLocker locker(&m_lock);
    graphs_array = std::move(list);
}

bool CustomGraphManager::saveGraphsArray()
{
    QVariantList list;
    {
        // The maps are made under the lock but written after its release, so a slow disk does not
        // hold up a remote request.
        QMutexLocker locker(&m_lock);
        for (const D& d : graphs_array)
            list.append(d.toMap());
    }
    return m_file.save(filePath(), list);
}

/*
 * Keeps the gauge definitions and their windows as two lists in the same order and writes the
 * definitions to the file after edits. initWithController must come first: it loads the list,
 * opens the windows and allows creation. Edits from the windows come in by id and go through
 * store, which merges the new values and saves, while listChanged tells the menu to read the names
 * again. Creating, the window's own delete command and the rebuild after a transparency switch are
 * posted to the event loop, because the code that asked may still be running inside a window or
 * the opening.
 */
#include "gauges/CustomGaugeManager.h"

#include "gauges/CustomGaugeDefinition.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/Strings.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFont>

#include <cmath>

namespace D = CustomGaugeDefinition;

namespace {

// A file with more gauges than this is cut short: each gauge is a window.
constexpr int kMaxDefinitionsRead = 256;

qint64 idOf(const QVariant& definition)
{
    return Definitions::idOf(definition, D::kUniqueId);
}

} // namespace

void CustomGaugeManagerHost::checkDataDirectory()
{
    QDir().mkpath(QFileInfo(CustomGaugeManager::filePath()).absolutePath());
}

// Nothing is read until initWithController. The callbacks given to m_file capture this and use
// m_host, so m_file must not outlive the manager.
CustomGaugeManager::CustomGaugeManager(CustomGaugeManagerHost& host,
                                       std::unique_ptr<CustomGaugeWindowFactory> factory, QObject* parent)
    : QObject(parent), m_host(host), m_factory(std::move(factory)),
      m_file(DefinitionList::textsFor(QStringLiteral("custom gauges"), QStringLiteral("gauge")), kMaxDefinitionsRead,
             {[this](const QString& text) { userLog(text); }, [this] { m_host.checkDataDirectory(); },
              &CustomGaugeDefinition::readable})
{
}

CustomGaugeManager::~CustomGaugeManager()
{
    // The windows were made with a reference to this manager, so they are closed while all its
    // members still exist. shutDown has to come before this if closing must not be recorded as the
    // user closing a gauge.
    gauges_windows_array.killAll();
}

QString CustomGaugeManager::filePath()
{
    return Paths::dataFolder() + QStringLiteral("/SkyloomCustomGauges.plist");
}

void CustomGaugeManager::userLog(const QString& text) const
{
    m_host.logEntry(text);
}

// ---------------------------------------------------------------------------
// Opening at start

void CustomGaugeManager::initWithController()
{
    // Without a station m_active stays false, and createCustomGauge then ignores its requests.
    if (!m_host.haveStation())
        return;
    m_active = true;
    initGaugesArray();
    setupCustomGaugesMenu();
    gauges_windows_array.clear();
    // drainRunLoop lets other events run during the loop below. The flag makes updateSize ignore
    // the placing of windows and createPendingGauge leave its request waiting.
    loadingWindows = true;
    Q_EMIT loadingChanged(true);
    // One window per definition, in order; the run loop gets its turn after
    // each so that the open windows draw while the rest load. Counting the
    // windows rather than walking the list keeps both in step should a
    // window go away meanwhile.
    while (gauges_windows_array.size() < size_t(gauges_array.size())) {
        createGaugeWindow(gauges_array.at(int(gauges_windows_array.size())).toMap(), false);
        m_host.drainRunLoop();
    }
    loadingWindows = false;
    // Drops a rebuild still waiting; its queued call finds -1 and returns.
    windowToReload = -1;
    Q_EMIT loadingChanged(false);
    if (m_createQueued)
        QMetaObject::invokeMethod(this, &CustomGaugeManager::createPendingGauge, Qt::QueuedConnection);
}

void CustomGaugeManager::createGaugeWindow(const QVariantMap& definition, bool isNew)
{
    std::unique_ptr<CustomGaugeManagedWindow> w;
    if (m_factory)
        w = m_factory->makeWindow(*this, definition, isNew);
    // Appended even when no window was made, because the loop in initWithController moves on by
    // the number of entries.
    gauges_windows_array.append(std::move(w));
}

// ---------------------------------------------------------------------------
// Names, tags, ids and the limit

bool CustomGaugeManager::doesGaugeWithTagExist(const QString& tag) const
{
    return Definitions::hasText(gauges_array, D::kWebTag, tag);
}

bool CustomGaugeManager::doesGaugeWithNameExist(const QString& name) const
{
    return Definitions::hasText(gauges_array, D::kName, name);
}

QString CustomGaugeManager::genUniqueWebTag() const
{
    // n = 3 gives CUSTOMGAUGE$3$. The list is the only record of used tags, so a new tag must be
    // appended before another is asked for, or the same one comes back.
    return DefinitionList::firstFree([](int n) { return QStringLiteral("CUSTOMGAUGE$%1$").arg(n); },
                                     [this](const QString& tag) { return doesGaugeWithTagExist(tag); });
}

QString CustomGaugeManager::genUniqueName() const
{
    return DefinitionList::firstFree([](int n) { return Strings::format(QStringLiteral("New Gauge %i"), n); },
                                     [this](const QString& name) { return doesGaugeWithNameExist(name); });
}

qint64 CustomGaugeManager::genUniqueId() const
{
    // Two gauges made within one second still differ: with the clock at 1000 and id 1000 in use,
    // the next is 1001.
    return DefinitionList::nextId(Clock::current().now(), Definitions::ids(gauges_array, D::kUniqueId));
}

bool CustomGaugeManager::checkForTooManyGauges()
{
    if (gauges_array.size() < kMaxGauges
        || Settings::OverrideMaxCustomGauges.get())
        return false;
    m_host.alert(Strings::get(QStringLiteral("Too many custom gauges")),
                 Strings::get(QStringLiteral("You have the maximum number of custom gauges running - please "
                                             "delete a gauge or edit an existing one.")),
                 {Strings::get(QStringLiteral("OK"))});
    return true;
}

// ---------------------------------------------------------------------------
// Creating, cloning, showing, deleting

void CustomGaugeManager::createCustomGauge()
{
    if (!m_active || m_createQueued)
        return;
    m_createQueued = true;
    if (!loadingWindows)
        QMetaObject::invokeMethod(this, &CustomGaugeManager::createPendingGauge, Qt::QueuedConnection);
}

void CustomGaugeManager::createPendingGauge()
{
    // While the gauges open the request waits; the end of the opening runs it.
    if (!m_createQueued || loadingWindows)
        return;
    // Cleared before the limit check, so that a refused request does not block later ones in
    // createCustomGauge.
    m_createQueued = false;
    if (checkForTooManyGauges())
        return;
    QVariantMap d;
    d.insert(D::kName, genUniqueName());
    d.insert(D::kUniqueId, genUniqueId());
    d.insert(D::kDisclosureOpen, true);
    d.insert(D::kWindowOpen, true);
    d.insert(D::kTransparent, false);
    d.insert(D::kWebTag, genUniqueWebTag());
    // The definition is listed before its window is made, and both lists grow at the end, which
    // keeps their positions matched.
    gauges_array.append(d);
    setupCustomGaugesMenu();
    createGaugeWindow(d, true);
}

void CustomGaugeManager::cloneMe(qint64 id)
{
    if (checkForTooManyGauges())
        return;
    const int index = indexOf(id);
    if (index < 0)
        return;
    // A value copy: the inserts below leave the original gauge as it was. Id and web tag are
    // replaced because windows and pictures are looked up by them; the name is fixed, so two
    // clones share it.
    QVariantMap copy = gauges_array.at(index).toMap();
    const qint64 newId = genUniqueId();
    copy.insert(D::kName, QStringLiteral("Clone gauge"));
    copy.insert(D::kUniqueId, newId);
    copy.insert(D::kWebTag, genUniqueWebTag());
    gauges_array.append(copy);
    createGaugeWindow(copy, false);
    // Marks the clone open even if the original was recorded as closed, and saves the file with
    // the new entry.
    updateWindowOpen(true, newId);
    if (CustomGaugeManagedWindow* w = window(newId))
        w->showInFront();
    // The clone is listed in the menu at once, not at the next change.
    setupCustomGaugesMenu();
}

QStringList CustomGaugeManager::gaugeNames() const
{
    return Definitions::texts(gauges_array, D::kName);
}

void CustomGaugeManager::setupCustomGaugesMenu()
{
    Q_EMIT listChanged();
}

void CustomGaugeManager::showCustomGauge(int position)
{
    if (position < 0 || position >= gauges_array.size())
        return;
    const qint64 id = idOf(gauges_array.at(position));
    if (CustomGaugeManagedWindow* w = window(id)) {
        updateWindowOpen(true, id);
        w->showInFront();
    }
}

bool CustomGaugeManager::askToDelete(const QString& name)
{
    return Definitions::confirmDelete(m_host, QStringLiteral("Delete Custom Gauge Alert Title"),
                                      QStringLiteral("delete custom gauge"),
                                      QStringLiteral("Delete the custom gauge \"%@\"? This cannot be undone."), name);
}

void CustomGaugeManager::deleteCustomGauge(int position)
{
    if (position < 0 || position >= gauges_array.size())
        return;
    const QVariantMap d = gauges_array.at(position).toMap();
    const qint64 id = d.value(D::kUniqueId).toLongLong();
    // The question is asked only for a gauge that has a window. Deletion goes by id, since
    // positions may shift while the question is open.
    if (window(id) && !askToDelete(d.value(D::kName).toString()))
        return;
    deleteCustomGaugeWithID(id);
}

void CustomGaugeManager::deleteMe(qint64 id)
{
    const int index = indexOf(id);
    if (index < 0 || !askToDelete(gauges_array.at(index).toMap().value(D::kName).toString()))
        return;
    // The command comes from the gauge's own context menu: the window goes
    // once that event has been handled.
    QMetaObject::invokeMethod(this, [this, id] { deleteCustomGaugeWithID(id); }, Qt::QueuedConnection);
}

void CustomGaugeManager::deleteCustomGaugeWithID(qint64 id)
{
    const int index = indexOf(id);
    if (index < 0)
        return;
    // The window leaves its list before kill, so a lookup by id during closing no longer finds it.
    // Its definition goes right after, or the two lists would fall out of step.
    if (std::unique_ptr<CustomGaugeManagedWindow> gone = gauges_windows_array.take(id, index))
        gone->kill();
    gauges_array.removeAt(index);
    saveGaugesArray();
    setupCustomGaugesMenu();
}

void CustomGaugeManager::updateTransparent(bool transparent, qint64 id)
{
    store(id, {{D::kTransparent, transparent}});
    windowToReload = id;
    // Rebuilt from the event loop, after the mouse event that asked for it.
    QMetaObject::invokeMethod(this, &CustomGaugeManager::reloadWindow, Qt::QueuedConnection);
}

void CustomGaugeManager::reloadWindow()
{
    const qint64 id = windowToReload;
    // Cleared at once: after two quick switches of one gauge two calls are queued, and the second
    // finds -1 and does nothing.
    windowToReload = -1;
    if (id == -1 || gauges_windows_array.indexOf(id) < 0)
        return;
    const int index = indexOf(id);
    if (index < 0)
        return;
    // Copied before the delete, which removes the definition and saves the list without it.
    // Appending puts the gauge last in both lists: A, B, C becomes B, C, A when A is rebuilt.
    QVariantMap kept = gauges_array.at(index).toMap();
    deleteCustomGaugeWithID(id);
    kept.insert(D::kWindowOpen, true);
    gauges_array.append(kept);
    createGaugeWindow(kept, false);
    setupCustomGaugesMenu();
    saveGaugesArray();
}

void CustomGaugeManager::updateGauges()
{
    gauges_windows_array.forEach([](CustomGaugeManagedWindow& w) { w.doForcedUpdate(); });
}

QByteArray CustomGaugeManager::getAsPNG(const QString& tag) const
{
    const CustomGaugeManagedWindow* w =
        gauges_windows_array.findIf([&](const CustomGaugeManagedWindow& g) { return g.webTagString() == tag; });
    return w ? w->getWebPNG() : QByteArray();
}

// ---------------------------------------------------------------------------
// Lookups and the store operations

int CustomGaugeManager::indexOf(qint64 id) const
{
    return Definitions::indexOf(gauges_array, D::kUniqueId, id);
}

QVariantMap CustomGaugeManager::definition(qint64 id) const
{
    const int index = indexOf(id);
    return index < 0 ? QVariantMap() : gauges_array.at(index).toMap();
}

CustomGaugeManagedWindow* CustomGaugeManager::window(qint64 id) const
{
    // The list keeps ownership; the pointer must not be held across a delete or rebuild of that
    // gauge.
    return gauges_windows_array.find(id);
}

// The common path of the update methods. The change is in memory before the save, so false after a
// failed write does not mean that it was undone.
bool CustomGaugeManager::store(qint64 id, const QVariantMap& values)
{
    const int index = indexOf(id);
    if (index < 0)
        return false;
    Definitions::merge(gauges_array, index, values);
    return saveGaugesArray();
}

bool CustomGaugeManager::updateWindowOpen(bool open, qint64 id)
{
    // At quit the windows close: what was open stays recorded as open.
    if (SLIsShuttingDown)
        return false;
    return store(id, {{D::kWindowOpen, open}});
}

bool CustomGaugeManager::updateDisclosure(bool open, qint64 id)
{
    return store(id, {{D::kDisclosureOpen, open}});
}

bool CustomGaugeManager::updateWindowName(const QString& name, qint64 id)
{
    // Checked ahead of store so that an unknown id does not refresh the menu. A failed save still
    // does, since the name in memory has changed.
    if (indexOf(id) < 0)
        return false;
    const bool saved = store(id, {{D::kName, name}});
    setupCustomGaugesMenu();
    return saved;
}

bool CustomGaugeManager::updateSize(const QRectF& frame, qint64 id)
{
    // Placing the windows at start is not a change.
    if (loadingWindows)
        return false;
    return store(id, {{D::kOrigX, frame.x()},
                      {D::kOrigY, frame.y()},
                      {D::kWidth, frame.width()},
                      {D::kHeight, frame.height()}});
}

bool CustomGaugeManager::updateWebSize(int size, qint64 id)
{
    return store(id, {{D::kWebSize, qBound(D::kMinSide, size, D::kMaxSide)}});
}

bool CustomGaugeManager::updateFont(const QFont& font, qint64 id)
{
    // Family and size sit in one nested map under a single key, so they are replaced together.
    const QVariantMap attributes{{D::kFontName, font.family()}, {D::kFontSize, font.pointSizeF()}};
    return store(id, {{D::kTitleFont, attributes}});
}

bool CustomGaugeManager::updateMainChannel(qint64 row, qint64 id)
{
    return store(id, {{D::kMainChannel, row}});
}

bool CustomGaugeManager::updateAuxPointerType(int pointer, qint64 row, qint64 id)
{
    // Pointers here count from 1 to 3 and others are refused, unlike updatePtrOpacity, which also
    // takes 0.
    if (pointer < 1 || pointer > 3)
        return false;
    return store(id, {{D::auxPtrKey(pointer), row}});
}

bool CustomGaugeManager::updateAuxBugType(int pointer, qint64 row, qint64 id)
{
    if (pointer < 1 || pointer > 3)
        return false;
    return store(id, {{D::auxBugKey(pointer), row}});
}

bool CustomGaugeManager::updateNeedle1Style(qint64 row, qint64 id)
{
    return store(id, {{D::kNeedle1Style, row}});
}

bool CustomGaugeManager::updateBaseType(qint64 row, qint64 id)
{
    return store(id, {{D::kBaseType, row}});
}

bool CustomGaugeManager::updateGlassType(qint64 row, qint64 id)
{
    return store(id, {{D::kGlassType, row}});
}

bool CustomGaugeManager::updateGlassOpacity(double opacity, qint64 id)
{
    return store(id, {{D::kGlassOpacity, opacity}});
}

bool CustomGaugeManager::updatePtrOpacity(double opacity, int ptr, qint64 id)
{
    // For an index such as 4 no value changes, but store still looks the id up and saves, so the
    // answer means the same as for an edit.
    if (ptr < 0 || ptr > 3)
        return store(id, {});
    return store(id, {{D::ptrOpacityKey(ptr), opacity}});
}

bool CustomGaugeManager::updatePtrWidth(qint64 width, int ptr, qint64 id)
{
    if (ptr < 0 || ptr > 3)
        return store(id, {});
    return store(id, {{D::ptrWidthKey(ptr), double(width)}});
}

bool CustomGaugeManager::updateColour(const QColor& colour, int item, qint64 id)
{
    const QString stem = D::colourStem(item);
    if (stem.isEmpty())
        return store(id, {});
    const QColor rgb = colour.toRgb();
    // Three numbers from 0 to 1 under the item's key stem; pure red gives 1, 0, 0. Opacity is not
    // kept.
    return store(id, {{stem + QStringLiteral("Red"), rgb.redF()},
                      {stem + QStringLiteral("Green"), rgb.greenF()},
                      {stem + QStringLiteral("Blue"), rgb.blueF()}});
}

bool CustomGaugeManager::updateMinMax(bool enabled, double max, double min, qint64 id)
{
    // The switch is stored as the number 1 or 0, not as a boolean. max comes before min in the
    // parameters, and as both are doubles a swap goes unnoticed.
    return store(id, {{D::kMinMaxEnabled, qint64(enabled ? 1 : 0)}, {D::kMinMaxMax, max}, {D::kMinMaxMin, min}});
}

// ---------------------------------------------------------------------------
// The file

void CustomGaugeManager::initGaugesArray()
{
    // Replaces the whole list without touching the windows; initWithController clears and reopens
    // them afterwards.
    gauges_array = m_file.load(filePath());
}

bool CustomGaugeManager::saveGaugesArray()
{
    return m_file.save(filePath(), gauges_array);
}

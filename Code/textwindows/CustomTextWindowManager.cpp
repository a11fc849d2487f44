/*
 * Keeps the list of custom text window definitions together with the live windows made from it,
 * and stores the list in one property list file. ctws_array holds the dictionaries and
 * ctws_windows_array the windows, in the same order, so an entry and its window have to come and
 * go together. initWithController loads the file, makes the windows and starts the regular update;
 * until it has run with a station, creating and loading do nothing. The update methods change an
 * entry through store, which finds it by id, merges the values and saves. The remote-control reads
 * hop to the main thread, where the lists live.
 */
#include "textwindows/CustomTextWindowManager.h"

#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/MainThreadHop.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/Strings.h"
#include "platform/Timers.h"
#include "textwindows/CustomTextWindowDefinition.h"
#include "textwindows/CustomTextWindowView.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>


namespace D = CustomTextWindowDefinition;

namespace {

qint64 idOf(const QVariant& definition)
{
    return Definitions::idOf(definition, D::kUniqueId);
}

} // namespace

CustomTextWindowManager::CustomTextWindowManager(CustomTextWindowManagerHost& host,
                                                 std::unique_ptr<CustomTextWindowFactory> factory, QObject* parent)
    : QObject(parent), m_host(host), m_factory(std::move(factory)),
      m_file(DefinitionList::textsFor(QStringLiteral("custom text windows"), QStringLiteral("custom text window")),
             kMaxDefinitions,
             {[this](const QString& text) { userLog(text); },
              [this] {
                  if (!m_host.checkDataDirectory())
                      QDir().mkpath(QFileInfo(filePath()).absolutePath());
              },
              &D::readable})
{
}

CustomTextWindowManager::~CustomTextWindowManager()
{
    // Stopped before the windows are killed, so no update reaches a window on its way out. The
    // timer is null when initWithController found no station.
    if (UpdateTimer)
        UpdateTimer->stop();
    ctws_windows_array.killAll();
}

QString CustomTextWindowManager::filePath()
{
    return Paths::dataFolder() + QStringLiteral("/SkyloomCustomTextWindows.plist");
}

void CustomTextWindowManager::userLog(const QString& text) const
{
    m_host.logEntry(text);
}

// Returns false when the work was not served, which pictureOf reports as busy. Callers pass
// lambdas that write to their own locals by reference, so the work must not run once this call has
// returned.
bool CustomTextWindowManager::onMainThread(const std::function<void()>& work) const
{
    return MainThreadHop::call(work, kMainThreadLimitMs);
}

// ---------------------------------------------------------------------------
// Start, refresh, quit

void CustomTextWindowManager::initWithController()
{
    // Without a station m_active stays false, and with it createCustomTextWindow, loadSetFrom and
    // loadWindowFrom refuse to work.
    if (!m_host.haveStation())
        return;
    m_active = true;
    initCTWArray();
    setupCustomGaugesMenu();
    makeAllWindows();
    UpdateTimer = Timers::make();
    // Started last, so that the first updateAll finds the list loaded and the windows made.
    UpdateTimer->start(2.0, true, [this] { updateAll(); });
}

void CustomTextWindowManager::makeAllWindows()
{
    ctws_windows_array.clear();
    // While this is set updateSize stores nothing, so placing the windows does not write the file
    // once per window.
    loadingWindows = true;
    m_sharing = true;
    // Counting the windows rather than walking the list keeps both in step.
    while (ctws_windows_array.size() < size_t(ctws_array.size())) {
        createCTWWindow(ctws_array.at(int(ctws_windows_array.size())).toMap(), false);
        // Events handled here may change either list, which is why the loop reads both sizes again
        // on each turn.
        m_host.drainRunLoop();
    }
    m_sharing = false;
    m_sharedAnswers.clear();
    loadingWindows = false;
}

void CustomTextWindowManager::createCTWWindow(const QVariantMap& definition, bool isNew)
{
    std::unique_ptr<CustomTextWindowManagedWindow> w;
    if (m_factory)
        w = m_factory->makeWindow(*this, definition, isNew);
    // Appended even when there is no factory and the pointer is null: makeAllWindows loops until
    // the window list has grown to the length of the definitions.
    ctws_windows_array.append(std::move(w));
}

void CustomTextWindowManager::updateAll()
{
    // Sharing lasts for one pass over the windows. m_sharedAnswers is emptied at the end, so no
    // answer is carried into the next pass.
    m_sharing = true;
    ctws_windows_array.forEach([](CustomTextWindowManagedWindow& w) { w.update(); });
    m_sharing = false;
    m_sharedAnswers.clear();
}

void CustomTextWindowManager::shutDown()
{
    // Set before anything else, so that updateWindowOpen already ignores windows that close. The
    // flag does not stop store itself, so what saveWindowData passes to the other update methods
    // is still written.
    SLIsShuttingDown = true;
    if (UpdateTimer)
        UpdateTimer->stop();
    ctws_windows_array.forEach([](CustomTextWindowManagedWindow& w) { w.saveWindowData(); });
}

// ---------------------------------------------------------------------------
// Names and ids

bool CustomTextWindowManager::doesCTWWithNameExist(const QString& name) const
{
    return Definitions::hasText(ctws_array, D::kName, name);
}

QString CustomTextWindowManager::newWindowName() const
{
    // A name is taken only while an entry carries it, so renaming or deleting a window frees its
    // number.
    return DefinitionList::firstFree(
        [](int n) { return Strings::format(QStringLiteral("Custom Text Window %i"), n); },
        [this](const QString& name) { return doesCTWWithNameExist(name); });
}

qint64 CustomTextWindowManager::newUniqueId() const
{
    // The ids in use are passed along with the current time, so that the new id can be kept apart
    // from them.
    return DefinitionList::nextId(Clock::current().now(), Definitions::ids(ctws_array, D::kUniqueId));
}

// ---------------------------------------------------------------------------
// Creating, duplicating, showing, deleting

void CustomTextWindowManager::createCustomTextWindow()
{
    if (!m_active)
        return;
    QVariantMap d;
    d.insert(D::kName, newWindowName());
    d.insert(D::kUniqueId, newUniqueId());
    d.insert(D::kDisclosureOpen, true);
    d.insert(D::kWindowOpen, true);
    d.insert(D::kTransparent, false);
    d.insert(D::kData, QVariantList());
    // The entry goes in before the window is made, because store looks entries up by id and
    // refuses one it cannot find.
    ctws_array.append(d);
    setupCustomGaugesMenu();
    createCTWWindow(d, true);
}

bool CustomTextWindowManager::duplicateCustomeTextWindowWithID(qint64 id)
{
    const int index = indexOf(id);
    if (index < 0) {
        SL_DIAG(QStringLiteral("Duplicate CTW from pop-up - window not found."));
        return false;
    }
    // A copy of the whole entry, items and background image included; the changes below do not
    // touch the original.
    QVariantMap copy = ctws_array.at(index).toMap();
    copy.insert(D::kUniqueId, newUniqueId());
    copy.insert(D::kName, newWindowName());
    // Shifted so that the copy does not cover the original exactly: 100, 500 becomes 120, 480. A
    // missing origin counts as 0 and gives 20, -20.
    copy.insert(D::kOrigX, copy.value(D::kOrigX).toDouble() + 20);
    copy.insert(D::kOrigY, copy.value(D::kOrigY).toDouble() - 20);
    copy.insert(D::kDisclosureOpen, true);
    copy.insert(D::kWindowOpen, true);
    copy.insert(D::kTransparent, false);
    ctws_array.append(copy);
    createCTWWindow(copy, true);
    saveCTWArray();
    setupCustomGaugesMenu();
    return true;
}

QStringList CustomTextWindowManager::windowNames() const
{
    return Definitions::texts(ctws_array, D::kName);
}

void CustomTextWindowManager::showCustomTextWindow(int position)
{
    if (position < 0 || position >= ctws_array.size())
        return;
    // Menus work with positions but windows are found by id, so the position is translated first.
    const qint64 id = idOf(ctws_array.at(position));
    if (CustomTextWindowManagedWindow* w = window(id)) {
        updateWindowOpen(true, id);
        w->showInFront();
    }
}

bool CustomTextWindowManager::askToDelete(const QString& name)
{
    return Definitions::confirmDelete(
        m_host, QStringLiteral("Delete Custom Text Window Alert Title"), QStringLiteral("delete custom text window"),
        QStringLiteral("Delete the custom text window \"%@\"? This cannot be undone."), name);
}

// The index must be valid, and the caller saves the list and rebuilds the menu.
void CustomTextWindowManager::removeAt(int index)
{
    const qint64 id = idOf(ctws_array.at(index));
    // The window leaves its list before it is killed, so a lookup during kill no longer finds it.
    // Its definition goes last and can still be read by id meanwhile.
    if (std::unique_ptr<CustomTextWindowManagedWindow> gone = ctws_windows_array.take(id, index))
        gone->kill();
    ctws_array.removeAt(index);
}

void CustomTextWindowManager::deleteCustomeTextWindow(int position)
{
    if (position < 0 || position >= ctws_array.size())
        return;
    const QVariantMap d = ctws_array.at(position).toMap();
    if (window(idOf(d))) {
        if (!askToDelete(d.value(D::kName).toString()))
            return;
        removeAt(position);
    }
    saveCTWArray();
    setupCustomGaugesMenu();
}

void CustomTextWindowManager::deleteCustomeTextWindowWithID(qint64 id)
{
    const int index = indexOf(id);
    if (index < 0) {
        SL_DIAG(QStringLiteral("Delete CTW from pop-up - window not found."));
        return;
    }
    if (window(id)) {
        if (!askToDelete(ctws_array.at(index).toMap().value(D::kName).toString()))
            return;
        // The command may come from the window's own menu: the window goes
        // once that event has been handled.
        QMetaObject::invokeMethod(
            this,
            [this, id] {
                // Looked up again because the list may have changed since the command was queued:
                // an entry at 2 is at 1 once an earlier one is gone, and a second queued delete of
                // the same window finds nothing.
                const int i = indexOf(id);
                if (i < 0)
                    return;
                removeAt(i);
                saveCTWArray();
                setupCustomGaugesMenu();
            },
            Qt::QueuedConnection);
        return;
    }
    saveCTWArray();
    setupCustomGaugesMenu();
}

// Deletes without asking and at once. A call from the window's own event handling would destroy
// the window while it is still in use; deleteCustomeTextWindowWithID queues the removal for that
// case.
void CustomTextWindowManager::deleteCustomGaugeWithID(qint64 id)
{
    const int index = indexOf(id);
    if (index < 0)
        return;
    removeAt(index);
    saveCTWArray();
    setupCustomGaugesMenu();
}

// ---------------------------------------------------------------------------
// The store operations

int CustomTextWindowManager::indexOf(qint64 id) const
{
    return Definitions::indexOf(ctws_array, D::kUniqueId, id);
}

CustomTextWindowManagedWindow* CustomTextWindowManager::window(qint64 id) const
{
    return ctws_windows_array.find(id);
}

// Sets the given values, drops the keys in `removed` and leaves the rest of the entry as it was.
// False means an unknown id or a failed save.
bool CustomTextWindowManager::store(qint64 id, const QVariantMap& values, const QStringList& removed)
{
    const int index = indexOf(id);
    if (index < 0)
        return false;
    Definitions::merge(ctws_array, index, values, removed);
    // Each call writes the whole list, so values that belong together should go in one call, as
    // the four of updateSize do.
    return saveCTWArray();
}

bool CustomTextWindowManager::updateWindowOpen(bool open, qint64 id)
{
    // At quit the windows close: what was open stays recorded as open.
    if (SLIsShuttingDown)
        return false;
    return store(id, {{D::kWindowOpen, open}});
}

bool CustomTextWindowManager::updateSize(const QRectF& frame, qint64 id)
{
    // Placing the windows while they are made is not a change.
    if (loadingWindows)
        return false;
    return store(id, {{D::kOrigX, frame.x()},
                      {D::kOrigY, frame.y()},
                      {D::kWidth, frame.width()},
                      {D::kHeight, frame.height()}});
}

bool CustomTextWindowManager::updateData(const QVariantList& items, qint64 id)
{
    return store(id, {{D::kData, items}});
}

bool CustomTextWindowManager::updateName(const QString& name, qint64 id)
{
    // An unknown id stops here and leaves the menu alone. After a failed save the menu is still
    // rebuilt, since the name in the list has changed.
    if (indexOf(id) < 0)
        return false;
    const bool saved = store(id, {{D::kName, name}});
    setupCustomGaugesMenu();
    return saved;
}

QVariantMap CustomTextWindowManager::getWindowDictionary(qint64 id) const
{
    const int index = indexOf(id);
    // The caller gets a copy, empty for an unknown id; editing it does not change the list, which
    // takes store.
    return index < 0 ? QVariantMap() : ctws_array.at(index).toMap();
}

void CustomTextWindowManager::setImage(const QImage& picture, qint64 id)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The picture is encoded in full before the entry is touched, so a null picture or a failed
    // encoding keeps the earlier image.
    if (picture.isNull() || !picture.save(&buffer, "PNG") || png.isEmpty())
        return;
    store(id, {{D::kImage, png}});
}

void CustomTextWindowManager::deleteBackgroundImage(qint64 id)
{
    store(id, {}, {D::kImage});
}

QImage CustomTextWindowManager::getImageForID(qint64 id) const
{
    const QByteArray png = getWindowDictionary(id).value(D::kImage).toByteArray();
    // An unknown id and an entry without an image both end here as a null image; bytes that are
    // not a PNG give one below.
    if (png.isEmpty())
        return {};
    return QImage::fromData(png, "PNG");
}

// ---------------------------------------------------------------------------
// The remote-control reads

int CustomTextWindowManager::getNumberOfCTWs()
{
    // The 0 also stands when the main thread did not serve the call, so it does not prove an empty
    // list.
    int n = 0;
    onMainThread([&] { n = int(ctws_array.size()); });
    return n;
}

QString CustomTextWindowManager::getCTWName(int position)
{
    QString name;
    // The range is checked inside the hop, because the list can change on the main thread until
    // the work runs there.
    onMainThread([&] {
        if (position >= 0 && position < ctws_array.size())
            name = ctws_array.at(position).toMap().value(D::kName).toString();
    });
    return name;
}

qint64 CustomTextWindowManager::getCTWID(int position)
{
    // -1 stands for a position out of range and for a call that was not served.
    qint64 id = -1;
    onMainThread([&] {
        if (position >= 0 && position < ctws_array.size())
            id = idOf(ctws_array.at(position));
    });
    return id;
}

// The window's widgets are drawn on the main thread; the picture is scaled
// and encoded on the caller's, so that a large picture holds up no window.
QImage CustomTextWindowManager::pictureOf(qint64 id, bool* busy)
{
    QImage picture;
    const bool served = onMainThread([&] {
        if (CustomTextWindowManagedWindow* w = window(id))
            picture = w->picture();
    });
    // This separates the two causes of a null picture: true means the main thread did not serve
    // the call, false that there was no window or it gave no picture.
    if (busy)
        *busy = !served;
    return picture;
}

QByteArray CustomTextWindowManager::getAsData(qint64 id, bool* busy)
{
    const QImage picture = pictureOf(id, busy);
    return picture.isNull() ? QByteArray() : CustomTextWindowView::jpegOf(picture);
}

// Both limits are allowed sizes. A refused size returns before `busy` is written, so the caller
// has to set it beforehand.
QByteArray CustomTextWindowManager::getAsDataWidthHeight(qint64 id, int width, int height, bool* busy)
{
    // A size from a request is bounded before anything is drawn.
    if (width < kMinPictureSide || width > kMaxPictureSide || height < kMinPictureSide || height > kMaxPictureSide)
        return {};
    const QImage picture = pictureOf(id, busy);
    return picture.isNull() ? QByteArray() : CustomTextWindowView::scaledPngOf(picture, width, height);
}

// ---------------------------------------------------------------------------
// The file, sets and single windows

void CustomTextWindowManager::initCTWArray()
{
    const QString path = filePath();
    if (!m_host.checkDataDirectory())
        Paths::ensureDataHome();
    // The defaults are copied only when there is no file yet. The host's defaults file comes
    // first, the bundled one when the host names none.
    if (!QFileInfo::exists(path)) {
        QString defaults = m_host.defaultsFile();
        if (defaults.isEmpty())
            defaults = Paths::resource(QStringLiteral("CustomTextWindowsInit.plist"));
        // QFile::copy carries the permissions of its source over, and a bundled resource may be
        // read-only. Write permission is therefore set after the copy, or later saves could fail.
        if (!QFile::copy(defaults, path))
            SL_DIAG(QStringLiteral("Init: Couldn't create default custom text windows config"));
        else
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    // An unreadable file is moved aside, never written over.
    ctws_array = m_file.load(path);
}

bool CustomTextWindowManager::saveCTWArray()
{
    return m_file.save(filePath(), ctws_array);
}

void CustomTextWindowManager::saveSet()
{
    const QString path = m_host.saveSetPanel(QStringLiteral("CustomTextWindowsSet.ctws"));
    SL_DIAG(QStringLiteral("Save CTW's set"));
    // An empty path means that no file was chosen in the panel.
    if (path.isEmpty())
        return;
    SL_DIAG(QStringLiteral("Save to file named %1").arg(path));
    SL_DIAG(QStringLiteral("Saving..."));
    saveSetTo(path);
}

bool CustomTextWindowManager::saveSetTo(const QString& path)
{
    // A set has the same form as the program's own file, a list of definitions, which is what
    // loadSetFrom reads back.
    if (PropertyList::writeFile(path, ctws_array))
        return true;
    SL_DIAG(QStringLiteral("Save CTW's set - save failed."));
    userLog(Strings::get(QStringLiteral("***ERROR*** Failed to save CTW's. Path was:")));
    userLog(path);
    return false;
}

void CustomTextWindowManager::loadSet()
{
    const QString path = m_host.openSetPanel();
    if (!path.isEmpty())
        loadSetFrom(path);
}

bool CustomTextWindowManager::loadSetFrom(const QString& path)
{
    if (!m_active)
        return false;
    // Read and checked in full before any window is removed, so a file that is no usable set
    // leaves the current windows as they are.
    const std::optional<DefinitionList::Entries> read =
        DefinitionList::entriesOf(PropertyList::readFile(path), kMaxDefinitions, &D::readable);
    if (!read)
        return false;
    // The windows go, and the set takes the place of the list in one atomic
    // write: a crash leaves either the old windows or the new ones.
    while (!ctws_array.isEmpty())
        removeAt(0);
    // The new entries come from memory, so clearing the old list and its windows did not touch
    // them.
    ctws_array = read->entries;
    saveCTWArray();
    // Reads the stored file back, so that the set passes through the same load as at start.
    initCTWArray();
    setupCustomGaugesMenu();
    makeAllWindows();
    return true;
}

void CustomTextWindowManager::load()
{
    const QString path = m_host.openWindowPanel();
    if (!path.isEmpty())
        loadWindowFrom(path);
}

bool CustomTextWindowManager::loadWindowFrom(const QString& path)
{
    if (!m_active)
        return false;
    const QVariant content = PropertyList::readFile(path);
    if (content.metaType().id() != QMetaType::QVariantMap)
        return false;
    QVariantMap d = content.toMap();
    if (!D::readable(d))
        return false;
    // A new id is given even when the stored one is free, so loading the same file twice makes two
    // separate windows. The name is kept as stored and may then occur twice.
    d.insert(D::kUniqueId, newUniqueId());
    ctws_array.append(d);
    setupCustomGaugesMenu();
    createCTWWindow(d, true);
    return true;
}

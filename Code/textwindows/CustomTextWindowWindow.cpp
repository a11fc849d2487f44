/*
 * Runs one text window between its stored definition and its canvas. setupFromDictionary()
 * supplies the manager, the id, the item menu and the rename sheet, so it has to run before the
 * commands are used. Menu choices reach the canvas through handleItemMenu(), which looks up the
 * tag in a list filled alongside the menu. Changes of frame, name, open state and items go back to
 * the manager under the window's id. Once m_killed is set, frame, open state and items are no
 * longer reported.
 */
#include "textwindows/CustomTextWindowWindow.h"

#include "platform/Diagnostics.h"
#include "platform/PropertyList.h"
#include "platform/Strings.h"
#include "textwindows/CustomTextWindowDefinition.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>

namespace D = CustomTextWindowDefinition;

namespace {

// Without a screen a size of 1440 by 900 stands in, so the frame calculations still have a height
// to work with.
QSize primaryScreenSize()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(1440, 900);
}

} // namespace

// ---------------------------------------------------------------------------
// The rename sheet

CTWOptions::CTWOptions(CustomTextWindowWindow* controller) : QDialog(controller), myController(controller)
{
    setWindowTitle(Strings::get(QStringLiteral("Change Window Name")));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Strings::get(QStringLiteral("Name:")), this));
    name = new QLineEdit(this);
    name->setMinimumWidth(260);
    layout->addWidget(name);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CTWOptions::handleOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &CTWOptions::handleCancel);
    // Blocks the window being renamed rather than the whole program.
    setWindowModality(Qt::WindowModal);
}

// open() returns at once; the answer arrives later through handleOK() or handleCancel(), so a
// caller can't read the new name after this call.
void CTWOptions::showDetails(QWidget*, const QVariantMap& details)
{
    myDetails = details;
    name->setText(details.value(QStringLiteral("name")).toString());
    open();
}

void CTWOptions::handleOK()
{
    myController->setName(name->text());
    QDialog::accept();
}

void CTWOptions::handleCancel()
{
    QDialog::reject();
}

// ---------------------------------------------------------------------------
// Building

CustomTextWindowWindow::CustomTextWindowWindow(const CustomTextWindowSources* sources, QWidget* parent)
    : QWidget(parent, Qt::Window), m_sources(sources)
{
    // Closing must only hide the window. The factory hands it out in a unique_ptr, and a deletion
    // by Qt on close would leave that owner with a dangling pointer.
    setAttribute(Qt::WA_DeleteOnClose, false);
    bannerImageView = new CustomTextWindowView(this);
    bannerImageView->setGeometry(rect());
}

CustomTextWindowWindow::~CustomTextWindowWindow()
{
    m_killed = true;
}

namespace {

// The program's text windows.
class TextWindowFactory final : public CustomTextWindowFactory
{
public:
    // Only the pointer is kept, and each window gets the same one, so the sources must outlive the
    // factory and its windows.
    explicit TextWindowFactory(const CustomTextWindowSources* sources) : m_sources(sources) {}

    std::unique_ptr<CustomTextWindowManagedWindow> makeWindow(CustomTextWindowManager& manager,
                                                              const QVariantMap& definition, bool isNew) override
    {
        auto w = std::make_unique<CustomTextWindowWindow>(m_sources);
        // While this is set, moveEvent() reports no frame, so a move event that arrives during
        // setup isn't taken for a move by the user. resizeEvent() does not look at the flag.
        w->setDoingTransparent(true);
        w->setupFromDictionary(definition, &manager, isNew);
        w->setDoingTransparent(false);
        return w;
    }

private:
    const CustomTextWindowSources* m_sources;
};

} // namespace

std::unique_ptr<CustomTextWindowFactory> CustomTextWindowWindow::factory(const CustomTextWindowSources* sources)
{
    return std::make_unique<TextWindowFactory>(sources);
}

// Builds the window commands, then the item entries. The entry with tag t has its kind at index t
// - 1 of channelTypesArray; tag 0 is the plain text item and has no place there. With three
// channels, the channels have tags 1 to 3, "Barometric Trend" 4 and "STAT$ tag" 8. Entries added
// here must keep the two in step.
void CustomTextWindowWindow::buildItemMenu()
{
    popUpMenu = new QMenu(this);
    auto add = [this](const char* key, void (CustomTextWindowWindow::*action)()) {
        QAction* a = popUpMenu->addAction(Strings::get(QString::fromLatin1(key)));
        connect(a, &QAction::triggered, this, action);
        return a;
    };
    add("Save As...", &CustomTextWindowWindow::saveWindow);
    add("Snap All To Grid", &CustomTextWindowWindow::snapAllToGrid);
    add("Change Window Name", &CustomTextWindowWindow::renameWindow);
    // This action is kept so that setBGImageEnabled() can switch it on and off later.
    m_deleteImage = add("Delete Background Image", &CustomTextWindowWindow::deleteImage);
    add("Duplicate This Custom Window", &CustomTextWindowWindow::duplicateWindow);
    add("Delete This Custom Window", &CustomTextWindowWindow::deleteWindow);
    popUpMenu->addSeparator();
    channelTypesArray.clear();
    // Item titles are plain text: an "&" in them (or in a channel's name) is no shortcut mark.
    auto item = [this](const QString& title, int tag) {
        QAction* a = popUpMenu->addAction(QString(title).replace(QLatin1Char('&'), QLatin1String("&&")));
        a->setData(tag);
        connect(a, &QAction::triggered, this, [this, tag] { handleItemMenu(tag); });
    };
    item(Strings::get(QStringLiteral("Custom Text")), 0);
    // No sources means no channel entries, and the count is held between 0 and 10000 to bound the
    // menu.
    const int n = m_sources ? qBound(0, m_sources->channelCount(), 10000) : 0;
    for (int i = 0; i < n; ++i) {
        const int type = m_sources->channelType(i);
        item(m_sources->channelName(i), i + 1);
        channelTypesArray.append(type);
    }
    const std::pair<const char*, int> misc[] = {{"Barometric Trend", D::kBarometricTrend},
                                                {"Current Conditions", D::kCurrentConditions},
                                                {"Current Time", D::kCurrentTime},
                                                {"Current Date & Time", D::kCurrentDate},
                                                {"STAT$ tag", D::kFirstQuery}};
    for (const auto& [key, kind] : misc) {
        // The kind is appended before the entry is made, so the new size of the list is the
        // entry's tag.
        channelTypesArray.append(kind);
        item(Strings::get(QString::fromLatin1(key)), int(channelTypesArray.size()));
    }
}

// A width or height of 0, which a missing key also gives, stands for "not set". Each replaces its
// own coordinate too: a missing width sets x, a missing height sets y. On a 1440 by 900 screen
// with neither set, the result is x 370, y 90, 700 wide and 722 high.
QRectF CustomTextWindowWindow::defaultFrame(const QVariantMap& d, const QSize& screen)
{
    double x = d.value(D::kOrigX).toDouble();
    double y = d.value(D::kOrigY).toDouble();
    double w = d.value(D::kWidth).toDouble();
    double h = d.value(D::kHeight).toDouble();
    if (w == 0) {
        w = kDefaultWidth;
        x = int(screen.width()) / 2 - 350;
    }
    if (h == 0) {
        h = kDefaultHeight;
        y = int(screen.height()) / 2 - 360;
    }
    return QRectF(x, y, w, h);
}

void CustomTextWindowWindow::setupFromDictionary(const QVariantMap& definition, CustomTextWindowManager* manager,
                                                 bool)
{
    myManager = manager;
    m_name = definition.value(D::kName).toString();
    setWindowTitle(m_name);
    // The menu comes before the canvas loads its items, so getItemMenu() and the background image
    // entry are already there if the canvas needs them.
    buildItemMenu();
    visible = definition.value(D::kWindowOpen).toBool();
    m_uniqueId = definition.value(D::kUniqueId).toLongLong();
    bannerImageView->setSkyloom(m_sources, this);
    const QSize screen = primaryScreenSize();
    const QRectF frame = defaultFrame(definition, screen);
    // Stored bottom-up from the screen's bottom edge; Qt counts top-down.
    const int w = int(qBound(50.0, frame.width(), 20000.0));
    // Size and position are clamped before the conversion to int, and the clamped height goes into
    // the flip below. With a screen height of 900, a stored y of 90 and a height of 722, the top
    // is 900 - 90 - 722 = 88.
    const int h = int(qBound(50.0, frame.height(), 20000.0));
    const int top = int(qBound(-20000.0, screen.height() - frame.y() - h, 20000.0));
    setGeometry(int(qBound(-20000.0, frame.x(), 20000.0)), top, w, h);
    // A hidden widget may get its resize event only when it is shown, so the canvas is sized by
    // hand before the items load.
    bannerImageView->setGeometry(rect());
    bannerImageView->doLoad(definition.value(D::kData).toList());
    myCTWOPtions = new CTWOptions(this);
    if (visible) {
        show();
        raise();
        activateWindow();
    }
    update();
}

// ---------------------------------------------------------------------------
// Frame and open state

QRectF CustomTextWindowWindow::storedFrame() const
{
    // The reverse of the flip in setupFromDictionary(): a top of 88 and a height of 722 on a
    // screen 900 high give back y = 90.
    const QRect g = geometry();
    return QRectF(g.x(), primaryScreenSize().height() - g.y() - g.height(), g.width(), g.height());
}

void CustomTextWindowWindow::reportFrame()
{
    // Silent before setup has set a manager, and after kill().
    if (myManager && !m_killed)
        myManager->updateSize(storedFrame(), m_uniqueId);
}

void CustomTextWindowWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (!doing_transparent)
        reportFrame();
}

// Item origins count from the bottom, so a new height would change their distance from the top.
// Growing from 700 to 800 passes -100, which the canvas subtracts, raising each item by 100. An
// invalid old size shifts nothing.
void CustomTextWindowWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The items keep their distance from the top edge.
    if (event->oldSize().isValid())
        bannerImageView->adjustAllViewCoordinates(0, event->oldSize().height() - event->size().height());
    bannerImageView->setGeometry(rect());
    reportFrame();
}

// A close by the user is stored as "not open". A close through kill() is not, because m_killed is
// already set by then.
void CustomTextWindowWindow::closeEvent(QCloseEvent* event)
{
    if (myManager && !m_killed)
        myManager->updateWindowOpen(false, m_uniqueId);
    QWidget::closeEvent(event);
}

void CustomTextWindowWindow::setCoordsDisplay(const QString& text)
{
    // An empty text ends the position display and brings back the name, which is why m_name is
    // kept apart from the title.
    setWindowTitle(text.isEmpty() ? m_name : text);
}

void CustomTextWindowWindow::setBGImageEnabled(bool enabled)
{
    // The action exists only once the menu is built; earlier calls do nothing.
    if (m_deleteImage)
        m_deleteImage->setEnabled(enabled);
}

// ---------------------------------------------------------------------------
// Commands

void CustomTextWindowWindow::setName(const QString& name)
{
    m_name = name;
    setWindowTitle(name);
    if (myManager)
        myManager->updateName(name, m_uniqueId);
}

void CustomTextWindowWindow::handleItemMenu(int tag)
{
    // The snapshot comes before the item is added, so that undo takes the new item away again.
    bannerImageView->setUndoBuffer();
    if (tag == 0) {
        bannerImageView->addCustomTextItem();
        return;
    }
    if (tag < 1 || tag > channelTypesArray.size())
        return;
    // With three channels, tag 5 reads index 4, "Current Conditions". Kinds below kFirstMisc are
    // channel types; the rest go to addMiscItem().
    const int kind = channelTypesArray.at(tag - 1);
    if (kind < D::kFirstMisc)
        bannerImageView->addDataItem(kind);
    else
        bannerImageView->addMiscItem(kind);
}

void CustomTextWindowWindow::renameWindow()
{
    // Passes m_name and not the window title, which may be showing a position at the moment.
    myCTWOPtions->showDetails(this, {{QStringLiteral("name"), m_name}});
}

void CustomTextWindowWindow::snapAllToGrid()
{
    bannerImageView->snapAllToGrid();
}

void CustomTextWindowWindow::deleteImage()
{
    // The manager drops the stored picture, the canvas its loaded one, and the menu entry is then
    // disabled, as there is nothing left to delete.
    if (myManager)
        myManager->deleteBackgroundImage(m_uniqueId);
    bannerImageView->clearBackgroundImage();
    setBGImageEnabled(false);
}

void CustomTextWindowWindow::duplicateWindow()
{
    if (myManager)
        myManager->duplicateCustomeTextWindowWithID(m_uniqueId);
}

void CustomTextWindowWindow::deleteWindow()
{
    // Keep this the last statement: the manager may destroy the window during the call, so no
    // member can be used after it.
    if (myManager)
        myManager->deleteCustomeTextWindowWithID(m_uniqueId);
}

void CustomTextWindowWindow::saveWindow()
{
    const QString path =
        QFileDialog::getSaveFileName(this, QString(), QStringLiteral("MyCustomTextWindow.ctw"),
                                     Strings::get(QStringLiteral("Custom Text Window")) + QStringLiteral(" (*.ctw)"));
    SL_DIAG(QStringLiteral("Save CTW"));
    // An empty path means that the file dialog was cancelled.
    if (path.isEmpty())
        return;
    SL_DIAG(QStringLiteral("Save to file named %1").arg(path));
    SL_DIAG(QStringLiteral("Saving..."));
    saveWindowTo(path);
}

bool CustomTextWindowWindow::saveWindowTo(const QString& path) const
{
    // Writes the definition the manager holds, so canvas changes count once save() has passed them
    // on. No manager, an empty definition and a failed write all return false.
    const QVariantMap d = myManager ? myManager->getWindowDictionary(m_uniqueId) : QVariantMap();
    if (d.isEmpty() || !PropertyList::writeFile(path, d)) {
        SL_DIAG(QStringLiteral("Save CTW - save failed."));
        return false;
    }
    return true;
}

void CustomTextWindowWindow::save(const QVariantList& items)
{
    if (myManager && !m_killed)
        myManager->updateData(items, m_uniqueId);
}

// ---------------------------------------------------------------------------
// The field editor

CTWCustomFieldEditor* CustomTextWindowWindow::windowWillReturnFieldEditor(CTWTextField* item)
{
    textFieldBeingEdited = item;
    // One editor serves all items of the window. It is made on first use and, as a child of the
    // window, deleted with it.
    if (!myCustomFieldEditor) {
        myCustomFieldEditor = new CTWCustomFieldEditor(this);
        myCustomFieldEditor->setWindow(this);
    }
    return myCustomFieldEditor;
}

void CustomTextWindowWindow::setObjectBeingEdited(CTWTextField* item)
{
    bannerImageView->setObjectBeingEdited(item);
}

void CustomTextWindowWindow::deleteObjectBeingEdited()
{
    // The snapshot must come first, since the canvas's own delete takes none.
    bannerImageView->setUndoBuffer();
    bannerImageView->deleteObjectBeingEdited();
    bannerImageView->save();
}

// ---------------------------------------------------------------------------
// For the manager

void CustomTextWindowWindow::showInFront()
{
    show();
    raise();
    activateWindow();
}

// Refreshes the item texts and hides QWidget::update(), so a plain repaint has to be asked for by
// that full name.
void CustomTextWindowWindow::update()
{
    bannerImageView->update();
}

void CustomTextWindowWindow::saveWindowData()
{
    bannerImageView->save();
}

void CustomTextWindowWindow::kill()
{
    // Set before close(), so that closeEvent() leaves the stored open state as it was.
    m_killed = true;
    close();
}

QImage CustomTextWindowWindow::picture()
{
    // Shows the canvas alone, without the window's frame or title, and must be called on the main
    // thread.
    return bannerImageView->picture();
}

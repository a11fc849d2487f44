#include "history/SkyloomControlPanel.h"
#include "history/WindowFrame.h"

#include <QCalendarWidget>
#include <QCloseEvent>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

#include "history/GraphControl.h"
#include "history/KeyView.h"
#include "platform/Settings.h"
#include "platform/Strings.h"

namespace {

QString keyText(const char* key) { return Strings::get(QString::fromUtf8(key)); }

struct ButtonFace
{
    int tag;
    const char* face;
    const char* tip;
};
// Left to right: the three back buttons, then the three forward buttons.
constexpr ButtonFace kFaces[] = {
    {GraphControl::Oldest, "|\u25C0", "Back to the oldest data"},
    {GraphControl::BackStep, "\u25C0\u25C0", "Back a step"},
    {GraphControl::BackOne, "\u25C0", "Back one minute"},
    {GraphControl::ForwardOne, "\u25B6", "Forward one minute"},
    {GraphControl::ForwardStep, "\u25B6\u25B6", "Forward a step"},
    {GraphControl::Newest, "\u25B6|", "Forward to the newest data"},
};

} // namespace

SkyloomControlPanel::SkyloomControlPanel(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("SkyloomTodayWindow"));
    setWindowTitle(keyText("Skyloom"));

    m_keyView = new KeyView(this);
    m_keyView->setMinimumSize(kKeyWidth, kKeyHeight);
    m_keyView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    for (const ButtonFace& f : kFaces) {
        auto* b = new QPushButton(QString::fromUtf8(f.face), this);
        b->setToolTip(keyText(f.tip));
        b->setProperty("tag", f.tag);
        b->setFocusPolicy(Qt::NoFocus);
        m_buttons[size_t(f.tag - 1)] = b;
        connect(b, &QPushButton::clicked, this, [this, tag = f.tag] { scrollAction(tag); });
    }
    for (int tag : {GraphControl::Oldest, GraphControl::BackStep, GraphControl::BackOne})
        buttons->addWidget(m_buttons[size_t(tag - 1)]);
    buttons->addStretch(1);
    m_calendar = new QDateTimeEdit(QDateTime::currentDateTime(), this);
    m_calendar->setCalendarPopup(true);
    m_calendar->setDisplayFormat(QStringLiteral("dd MMM yyyy HH:mm"));
    m_calendar->setToolTip(keyText("Show the weather of a date"));
    buttons->addWidget(m_calendar);
    buttons->addStretch(1);
    for (int tag : {GraphControl::ForwardOne, GraphControl::ForwardStep, GraphControl::Newest})
        buttons->addWidget(m_buttons[size_t(tag - 1)]);
    connect(m_calendar, &QDateTimeEdit::editingFinished, this, [this] { dateAction(); });
    connect(m_calendar->calendarWidget(), &QCalendarWidget::clicked, this, [this] { dateAction(); });

    auto* status = new QHBoxLayout;
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(60, 12);
    m_progress->setVisible(false);
    m_buildText = new QLabel(this);
    m_buildText->setTextFormat(Qt::PlainText);
    m_buildText->setAutoFillBackground(true);
    status->addWidget(m_progress);
    status->addWidget(m_buildText, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    layout->addWidget(m_keyView, 1);
    layout->addLayout(buttons);
    layout->addLayout(status);

    // The window opens with the keyboard on the graph key, not in the date
    // field: a text cursor blinking there would wake the program twice a
    // second for as long as the panel is the active window. Tab reaches the
    // date field.
    m_keyView->setFocusPolicy(Qt::StrongFocus);
    setTabOrder(m_keyView, m_calendar);
    m_keyView->setFocus();

    changeFwdButtonsStatus(false);
    rebuildBackground();
}

SkyloomControlPanel::~SkyloomControlPanel()
{
    // The calendar reports an edit when it loses the focus, also while the
    // window is being taken down: nothing goes to the controller any more.
    m_actions = nullptr;
    m_calendar->disconnect(this);
    m_calendar->calendarWidget()->disconnect(this);
}

void SkyloomControlPanel::setMyController(Actions* actions, const QString& autosaveName)
{
    setMyController(actions, Settings::find(autosaveName));
}

void SkyloomControlPanel::setMyController(Actions* actions, const SettingKey* frameSetting)
{
    m_actions = actions;
    m_frameSetting = frameSetting;
    adjustSize();
    const QString saved = frameSetting ? frameSetting->as<QString>() : QString();
    const QRect frame = WindowFrame::parse(saved);
    // A saved frame only counts within sane bounds; it comes back wholly on
    // a screen. Frames are content rectangles both ways, so the window does
    // not creep down by a title bar at each start.
    if (frame.isValid() && frame.width() >= minimumSizeHint().width() && frame.height() >= minimumSizeHint().height()
        && frame.width() <= 4 * kKeyWidth && frame.height() <= 4 * kKeyHeight)
        WindowFrame::setFrameFromString(*this, saved);
    else
        setGeometry(WindowFrame::placedOnScreen(*this));
    m_aspect = width() > 0 ? double(height()) / double(width()) : 0;
}

void SkyloomControlPanel::setMainMenuBar(QMenuBar* bar)
{
    layout()->setMenuBar(bar);
    m_resizing = true;
    resize(size().expandedTo(minimumSizeHint()));
    m_resizing = false;
    m_aspect = width() > 0 ? double(height()) / double(width()) : 0;
}

QPushButton* SkyloomControlPanel::historyButton(int tag) const
{
    return tag >= 1 && tag <= 6 ? m_buttons[size_t(tag - 1)] : nullptr;
}

void SkyloomControlPanel::scrollAction(int tag)
{
    const bool control = QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
    if (m_actions)
        m_actions->scrollAction(tag, control);
}

void SkyloomControlPanel::dateAction()
{
    const QDateTime chosen = m_calendar->dateTime();
    const QDateTime minute(chosen.date(), QTime(chosen.time().hour(), chosen.time().minute()));
    if (m_actions)
        m_actions->dateAction(minute);
}

void SkyloomControlPanel::changeBackButtonsStatus(bool enabled)
{
    for (int tag : {GraphControl::BackOne, GraphControl::BackStep, GraphControl::Oldest})
        m_buttons[size_t(tag - 1)]->setEnabled(enabled);
}

void SkyloomControlPanel::changeFwdButtonsStatus(bool enabled)
{
    for (int tag : {GraphControl::ForwardOne, GraphControl::ForwardStep, GraphControl::Newest})
        m_buttons[size_t(tag - 1)]->setEnabled(enabled);
}

void SkyloomControlPanel::setStatusText(const QString& text)
{
    m_buildText->setText(text);
    m_buildText->repaint();
}

void SkyloomControlPanel::setFetching(bool fetching)
{
    m_progress->setVisible(fetching);
}

void SkyloomControlPanel::setHistText(const QString& text)
{
    m_keyView->setHistText(text);
}

void SkyloomControlPanel::updateBGImage(int night)
{
    // Each sample asks again; the picture is drawn anew, and the window
    // repainted, only when the light or the size changed.
    const int n = std::clamp(night, 0, 100);
    const bool locationSet = Settings::locationSet.get();
    if (n == m_night && locationSet == m_backgroundLocationSet && !m_background.isNull()
        && m_background.size() == size().expandedTo(QSize(1, 1)))
        return;
    m_night = n;
    rebuildBackground();
    update();
}

void SkyloomControlPanel::rebuildBackground()
{
    const bool locationSet = Settings::locationSet.get();
    const QSize size = this->size().expandedTo(QSize(1, 1));
    m_background = backgroundPicture(m_night, locationSet, size);
    m_backgroundLocationSet = locationSet;
    m_keyView->setSky(m_background, m_keyView->pos());
    // The status line stays readable on either picture.
    QPalette p = m_buildText->palette();
    p.setColor(QPalette::Window, QColor(255, 255, 255, 150));
    p.setColor(QPalette::WindowText, Qt::black);
    m_buildText->setPalette(p);
}

void SkyloomControlPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_background.size() != size())
        rebuildBackground();
    painter.drawImage(QPoint(0, 0), m_background);
    // The key paints next, over this picture: its text follows the sky
    // where each text stands.
    m_keyView->setSky(m_background, m_keyView->pos());
}

void SkyloomControlPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The window keeps the proportions of its first frame: the key panel
    // scales with its diagonal and would run out of width in a tall window.
    if (m_aspect > 0 && !m_resizing) {
        const int wanted = qRound(width() * m_aspect);
        if (std::abs(wanted - height()) > 1) {
            m_resizing = true;
            resize(width(), wanted);
            m_resizing = false;
        }
    }
    rebuildBackground();
}

void SkyloomControlPanel::saveFrame()
{
    if (m_frameSetting)
        m_frameSetting->setStored(WindowFrame::savedFrameString(*this));
}

void SkyloomControlPanel::closeEvent(QCloseEvent* event)
{
    saveFrame();
    Settings::controllerWinOpen.set(false);
    event->accept();
}

/*
 * Shows statistics reports that are built elsewhere. Choosing a type stores it and calls doStats,
 * which starts the spinner, hands the request to m_requests and starts a timer that looks for
 * unanswered ones. The RTF comes back through displayStatsString, which swaps in a new text
 * document and stops spinner and timer once nothing is waiting. Printing goes to the host for two
 * of the types and otherwise uses the text on display.
 */
#include "stats/StatsWindow.h"

#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "stats/StatsManager.h"
#include "stats/StatsPrinting.h"
#include "stats/StatsRtf.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

// A small turning wheel shown while a report is being built.
class StatsSpinner : public QWidget
{
public:
    explicit StatsSpinner(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this))
    {
        // The spokes reach 8 pixels from the centre and their round caps one more, which just
        // fills 18 pixels.
        setFixedSize(18, 18);
        m_timer->setInterval(80);
        QObject::connect(m_timer, &QTimer::timeout, this, [this] {
            // Twelve steps of 80 ms make one turn in about a second.
            m_step = (m_step + 1) % 12;
            update();
        });
    }
    void startAnimation()
    {
        m_running = true;
        m_timer->start();
        update();
    }
    void stopAnimation()
    {
        m_running = false;
        m_timer->stop();
        update();
    }
    bool running() const { return m_running; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // A stopped spinner paints nothing but keeps its place in the row.
        if (!m_running)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        const QColor base = palette().color(QPalette::WindowText);
        for (int i = 0; i < 12; ++i) {
            QColor c = base;
            // The opacity runs from 0.15 to 1. At step 0 spoke 0 is the faintest and spoke 11
            // solid; at step 1 spoke 0 is solid, so the bright end moves on by one spoke.
            c.setAlphaF(0.15 + 0.85 * double((i + 12 - m_step) % 12) / 11.0);
            p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(0, -4), QPointF(0, -8));
            p.rotate(30);
        }
    }

private:
    QTimer* m_timer;
    int m_step = 0;
    bool m_running = false;
};

namespace {

constexpr int kCheckIntervalMs = 5000;

} // namespace

QString StatsWindow::segmentTitle(int displayType)
{
    // The index is the display type, so the order must not change.
    static const char* const kTitles[] = {"Records", "Recent", "Month 1", "Month 2",
                                          "Month", "Year on Year", "Today", "Month Overview"};
    if (displayType < 0 || displayType > 7)
        return QString();
    return Strings::get(QString::fromLatin1(kTitles[displayType]));
}

void StatsWindowHost::diagnostics(const QString& text) { SL_DIAG(text); }

// The request object reaches the host only through these two callbacks: one sends a request, the
// other writes to the user log.
StatsWindow::StatsWindow(StatsWindowHost& host, QWidget* parent)
    : QWidget(parent, Qt::Window), m_host(host),
      m_requests([this](int type) { return m_host.requestStatsString(type); },
                 [this](const QString& text) { m_host.log(text); })
{
    setWindowTitle(Strings::get(QStringLiteral("Statistics")));
    setObjectName(QStringLiteral("StatsManager"));
    auto* top = new QHBoxLayout;
    statsTypeButtons = new QButtonGroup(this);
    statsTypeButtons->setExclusive(true);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    for (int type = 0; type <= StatsManager::kLastWindowDisplayType; ++type) {
        auto* b = new QToolButton(this);
        b->setText(segmentTitle(type));
        b->setCheckable(true);
        b->setAutoRaise(false);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // The button's id is its display type, so a click can go straight to changeType.
        statsTypeButtons->addButton(b, type);
        segments->addWidget(b);
    }
    top->addLayout(segments);
    top->addStretch(1);
    spinner = new StatsSpinner(this);
    top->addWidget(spinner);
    m_query = new QPushButton(Strings::get(QStringLiteral("Query...")), this);
    m_print = new QPushButton(Strings::get(QStringLiteral("Print")), this);
    top->addWidget(m_query);
    top->addWidget(m_print);

    statsTextField = new QTextEdit(this);
    statsTextField->setReadOnly(true);
    statsTextField->setLineWrapMode(QTextEdit::NoWrap);
    statsTextField->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    statsTextField->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(statsTextField, 1);
    resize(900, 600);

    // idClicked reports clicks only. The setChecked calls in awakeFromNib and changeType do not
    // trigger it, so they cause no second request.
    connect(statsTypeButtons, &QButtonGroup::idClicked, this, [this](int id) { changeType(id); });
    connect(m_query, &QPushButton::clicked, this, [this] { query(); });
    connect(m_print, &QPushButton::clicked, this, [this] { doPrint(); });
    m_checkTimer = new QTimer(this);
    m_checkTimer->setInterval(kCheckIntervalMs);
    connect(m_checkTimer, &QTimer::timeout, this, [this] { checkRequests(); });
    // Has to come last: it already uses the buttons, the text field, the spinner and the timer.
    awakeFromNib();
}

StatsWindow::~StatsWindow() = default;

void StatsWindow::awakeFromNib()
{
    qint64 type = Settings::statsTypeButtons.get();
    // A stored value outside the selector's range falls back to the first type.
    if (type < 0 || type > StatsManager::kLastWindowDisplayType)
        type = 0;
    display_type = type;
    if (QAbstractButton* b = statsTypeButtons->button(int(type)))
        b->setChecked(true);
    // A blank first text in the heading font until the first report arrives.
    QTextCharFormat format;
    format.setFont(StatsReportText::headingFont());
    QTextCursor cursor(statsTextField->document());
    cursor.insertText(QString(54, QLatin1Char('\t')), format);
    doStats();
}

void StatsWindow::diag(const QString& text) const
{
    m_host.diagnostics(text);
}

bool StatsWindow::spinning() const { return spinner->running(); }

void StatsWindow::doStats()
{
    spinner->startAnimation();
    m_requests.request(int(display_type), Clock::current().now());
    // Starting a running timer begins its interval anew, so the next check comes a full five
    // seconds after the latest request.
    m_checkTimer->start();
}

void StatsWindow::displayStatsString(const QByteArray& rtf)
{
    // Counted as an answer before the data is looked at, so that an empty or unreadable report
    // also ends the wait.
    m_requests.answered();
    // With another request still waiting, the spinner and the timer go on.
    if (!m_requests.waiting()) {
        spinner->stopAnimation();
        m_checkTimer->stop();
    }
    auto* document = new QTextDocument(statsTextField);
    if (rtf.isEmpty() || !StatsRtf::toDocument(rtf, document)) {
        delete document;
        diag(QStringLiteral("0**Warning*** 0 passed to [statsManager displayResultsString]"));
        return;
    }
    // The text view deletes a document of its own when it gets the next one;
    // one that is left over goes here.
    const QPointer<QTextDocument> old = statsTextField->document();
    // Read before the swap, which changes the scroll range. When put back, the scroll bar limits
    // the value to what a shorter report allows.
    const int scroll = statsTextField->verticalScrollBar()->value();
    statsTextField->setDocument(document);
    statsTextField->verticalScrollBar()->setValue(scroll);
    if (old && old->parent() == statsTextField)
        old->deleteLater();
}

void StatsWindow::workerReady()
{
    m_requests.workerReady();
    // Requests may have been made before a worker was there; the timer watches them from here on.
    if (m_requests.waiting())
        m_checkTimer->start();
}

void StatsWindow::checkRequests()
{
    m_requests.check(Clock::current().now());
    if (!m_requests.waiting())
        m_checkTimer->stop();
}

// Choosing the current type again is not filtered out and asks for a fresh report.
void StatsWindow::changeType(int displayType)
{
    if (displayType < 0 || displayType > StatsManager::kLastWindowDisplayType)
        return;
    display_type = displayType;
    // Needed for calls that do not come from a click, where the button is not checked yet.
    if (QAbstractButton* b = statsTypeButtons->button(displayType))
        b->setChecked(true);
    Settings::statsTypeButtons.set(displayType);
    doStats();
}

void StatsWindow::query()
{
    m_host.query(this);
}

void StatsWindow::doPrint()
{
    // Takes the type from the settings, where changeType stores each choice.
    display_type = Settings::statsTypeButtons.get();
    // Types 4 and 6, titled Month and Today, have printed reports of their own in the host.
    if (display_type == 4) {
        m_host.printMonthlyReport();
    } else if (display_type == 6) {
        m_host.printDailyReport();
    } else {
        // The other views print the report the window shows.
        if (!StatsPrinting::choosePrinter(this))
            return;
        // A copy of the whole text. The lambda below holds it by reference and must therefore run
        // before this function returns.
        const QTextDocumentFragment shown(statsTextField->document());
        StatsPrinting::printReport(StatsPrinting::sharedPrinter(),
                                   QStringLiteral("Skyloom Statistics - %1").arg(segmentTitle(int(display_type))),
                                   [&shown](QTextDocument& d) { QTextCursor(&d).insertFragment(shown); });
    }
}

void StatsWindow::closeEvent(QCloseEvent* event)
{
    // Records that the window is closed.
    Settings::StatsWinOpen.setStored(QStringLiteral("NO"));
    hide();
    // Ignoring the event keeps the window alive but hidden, so its text, requests and timer carry
    // on.
    event->ignore();
}

void StatsWindow::showEvent(QShowEvent* event)
{
    // Showing the window asks for no report; it displays whatever arrived last.
    QWidget::showEvent(event);
}

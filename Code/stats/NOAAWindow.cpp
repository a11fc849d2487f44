/*
 * Shows the monthly or annual climate report in a read-only text field and lets the user choose,
 * save or print it. A choice is first narrowed to the span of stored data by initDate(), which
 * leaves the month and year in the manager, where the report build reads them under the lock.
 * doStats() then disables the controls and asks the worker for the report, and
 * displayResultString() puts the finished text in place and enables them again. Saving and
 * printing one report both work from the text on display, without a new build. Save All runs on a
 * thread of its own and reports back through calls queued to the main thread.
 */
#include "stats/NOAAWindow.h"

#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "stats/NOAAManager.h"
#include "stats/StatsReportText.h"
#include "store/LocalTime.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QDir>
#include <QMessageBox>
#include <QMutexLocker>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

namespace {

QDateTime nowDate() { return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(Clock::current().now() * 1000.0))); }

QDateTime localDate(int64_t y, int64_t m, int64_t d, int h, int mi, int s)
{
    return QDateTime::fromSecsSinceEpoch(qint64(LocalTime::join(int(y), int(m), int(d), h, mi, s)));
}

// Indexed by month number minus one; the English names are keys for Strings::get(), which gives
// the text shown.
const char* const kMonthKeys[12] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};

} // namespace

NOAAWindow::NOAAWindow(std::shared_ptr<NOAAManager> manager, QWidget* parent)
    : QWidget(parent), m_manager(std::move(manager))
{
    setWindowTitle(Strings::get(QStringLiteral("NOAA Style Reports")));
    setObjectName(QStringLiteral("NOAAManager"));

    auto* monthly = new QPushButton(Strings::get(QStringLiteral("Monthly")), this);
    auto* annual = new QPushButton(Strings::get(QStringLiteral("Annual")), this);
    // The button ids are the display types themselves, 1 monthly and 2 annual, so idClicked can
    // pass its id straight to changeType().
    statsTypeButtons = new QButtonGroup(this);
    for (QPushButton* b : {monthly, annual})
        b->setCheckable(true);
    statsTypeButtons->addButton(monthly, 1);
    statsTypeButtons->addButton(annual, 2);
    statsTypeButtons->setExclusive(true);

    monthPopup = new QComboBox(this);
    yearPopup = new QComboBox(this);
    spinner = new QProgressBar(this);
    spinner->setRange(0, 1);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(60);
    // Shown only while a report is being made; its place is kept meanwhile.
    QSizePolicy keepPlace = spinner->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    spinner->setSizePolicy(keepPlace);
    spinner->hide();
    printerButton = new QPushButton(Strings::get(QStringLiteral("Print...")), this);
    saveButton = new QPushButton(Strings::get(QStringLiteral("Save")), this);
    saveAllButton = new QPushButton(Strings::get(QStringLiteral("Save All...")), this);
    saveAllProgress = new QProgressBar(this);
    saveAllProgress->setRange(0, 1);
    saveAllProgress->setValue(0);
    saveAllProgress->setMaximumWidth(140);
    saveAllProgress->setTextVisible(false);
    // Shown only while Save All runs.
    keepPlace = saveAllProgress->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    saveAllProgress->setSizePolicy(keepPlace);
    saveAllProgress->hide();

    statsTextField = new QPlainTextEdit(this);
    statsTextField->setReadOnly(true);
    statsTextField->setLineWrapMode(QPlainTextEdit::NoWrap);
    statsTextField->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    statsTextField->setFont(StatsReportText::bodyFont(false));
    statsTextField->setMinimumSize(760, 460);

    auto* top = new QHBoxLayout;
    top->addWidget(monthly);
    top->addWidget(annual);
    top->addSpacing(12);
    top->addWidget(new QLabel(Strings::get(QStringLiteral("Month:")), this));
    top->addWidget(monthPopup);
    top->addWidget(new QLabel(Strings::get(QStringLiteral("Year:")), this));
    top->addWidget(yearPopup);
    top->addStretch(1);
    top->addWidget(spinner);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(printerButton);
    bottom->addWidget(saveButton);
    bottom->addStretch(1);
    bottom->addWidget(saveAllProgress);
    bottom->addWidget(saveAllButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(statsTextField, 1);
    layout->addLayout(bottom);

    {
        QMutexLocker locker(&m_manager->lock());
        // A stored value outside 0 to 2 becomes 1. Zero is kept although no button has that id,
        // which is why the button lookup below is tested for null.
        int64_t type = Settings::NOAATypeButtons.get();
        if (type < 0 || type > 2)
            type = 1;
        m_manager->display_type = type;
    }
    if (QAbstractButton* b = statsTypeButtons->button(int(m_manager->display_type)))
        b->setChecked(true);
    monthPopup->setEnabled(m_manager->display_type != 2);
    // A blank line wide enough for the report while the first one is built.
    statsTextField->setPlainText(QString(54, QLatin1Char('\t')));

    // Must come before doStats(): the requested report is built for the month and year that this
    // call leaves in the manager.
    initDate(nowDate());
    connect(statsTypeButtons, &QButtonGroup::idClicked, this, [this](int id) { changeType(id); });
    // The activated signal comes from a choice by the user and not from setCurrentIndex(), so
    // initDate() can refill both menus without starting another report.
    connect(monthPopup, qOverload<int>(&QComboBox::activated), this, [this](int i) { handleMonth(i); });
    connect(yearPopup, qOverload<int>(&QComboBox::activated), this, [this](int i) { handleYear(i); });
    connect(printerButton, &QPushButton::clicked, this, [this] { handlePrint(); });
    connect(saveButton, &QPushButton::clicked, this, [this] { handleSave(); });
    connect(saveAllButton, &QPushButton::clicked, this, [this] { handleSaveAll(); });
    m_manager->setWindow(this);
    doStats();
}

NOAAWindow::~NOAAWindow()
{
    // Taken back first, so that the manager holds no pointer to a window that is being destroyed.
    m_manager->setWindow(nullptr);
    // Destroying a std::thread that is still joinable ends the program. If Save All is under way,
    // closing down waits here until every report has been handled.
    if (m_saveAllThread.joinable())
        m_saveAllThread.join();
}

// Moves the wanted date to the nearest month that can have data, stores it as the displayed month
// and refills both menus to match. With data since October 2021 and today in March 2024, a request
// for February 2021 gives October 2021: the month menu holds October to December, and the year
// menu runs from 2024 down to 2021 with index 3 selected.
void NOAAWindow::initDate(const QDateTime& date)
{
    const LocalTime::Parts now = LocalTime::split(Clock::current().now());
    const LocalTime::Parts d = LocalTime::split(double(date.toSecsSinceEpoch()));
    QDateTime oldest;
    int64_t month = d.month, year = d.year;
    {
        QMutexLocker locker(&m_manager->lock());
        oldest = m_manager->oldest_date;
    }
    const LocalTime::Parts o = LocalTime::split(double(oldest.isValid() ? oldest.toSecsSinceEpoch() : 0));
    // Without a stored date the current year is the only choice. The minimum covers an oldest date
    // that lies after the present, since std::clamp needs its lower bound not to exceed the upper
    // one.
    const int oldestYear = oldest.isValid() ? std::min(o.year, now.year) : now.year;
    year = std::clamp<int64_t>(year, oldestYear, now.year);
    int64_t last = year == now.year ? now.month : 12;
    int64_t first = oldest.isValid() && year == o.year ? o.month : 1;
    // Same guard for the months: if the oldest sample is dated later in the current year than now,
    // the range shrinks to the current month.
    first = std::min(first, last);
    month = std::clamp(month, first, last);
    {
        QMutexLocker locker(&m_manager->lock());
        m_manager->displaying_month = month;
        m_manager->displaying_year = year;
    }
    monthPopup->clear();
    m_menuCount = 0;
    for (int64_t m = first; m <= last; ++m) {
        monthPopup->addItem(Strings::get(QString::fromLatin1(kMonthKeys[m - 1])));
        // Maps a menu position back to its month number, as the menu need not start at January:
        // position 0 is October when the data begins there.
        menu_months[m_menuCount++] = m;
    }
    yearPopup->clear();
    // Newest first, so a position is the number of years before the current one; handleYear()
    // relies on this order.
    for (int y = now.year; y >= oldestYear; --y)
        yearPopup->addItem(QString::number(y));
    yearPopup->setCurrentIndex(int(now.year - year));
    for (int i = 0; i < m_menuCount; ++i)
        if (menu_months[i] == month)
            monthPopup->setCurrentIndex(i);
}

void NOAAWindow::setBusy(bool busy)
{
    // A range of 0 to 0 turns the bar into a moving busy indicator. saveAllDone() also reads the
    // maximum to learn whether a report is still being made.
    spinner->setRange(0, busy ? 0 : 1);
    spinner->setVisible(busy);
    const int64_t type = m_manager->display_type;
    monthPopup->setEnabled(!busy && type == 1);
    yearPopup->setEnabled(!busy);
    printerButton->setEnabled(!busy);
    saveButton->setEnabled(!busy);
    saveAllButton->setEnabled(!busy && !m_saveAllRunning);
}

void NOAAWindow::doStats()
{
    setBusy(true);
    NOAAHost& host = m_manager->host();
    // Before the first sample has been processed nothing is requested, and the controls stay
    // disabled until displayResultString() is called.
    if (!host.ready())
        return;
    // After a sample the old text stays until the new one replaces it, which also preserves the
    // scroll position; for a new choice the field is emptied at once.
    if (!m_manager->sample_update)
        statsTextField->clear();
    host.requestString(3);
}

void NOAAWindow::displayResultString(const QByteArray& text)
{
    // Null means that no report was delivered and leaves the old text in place, while an empty but
    // non-null array is shown as an empty report. The controls are enabled again either way.
    if (text.isNull()) {
        m_manager->host().userLog(QStringLiteral("***Warning*** 0 passed to [NOAAManager displayResultsString]"));
    } else {
        // Keep the reader's place when a rebuild after a sample replaces the text.
        const int v = statsTextField->verticalScrollBar() ? statsTextField->verticalScrollBar()->value() : 0;
        statsTextField->setPlainText(QString::fromUtf8(text));
        statsTextField->setFont(StatsReportText::bodyFont(false));
        if (statsTextField->verticalScrollBar())
            statsTextField->verticalScrollBar()->setValue(v);
    }
    setBusy(false);
}

void NOAAWindow::changeType(int type)
{
    {
        QMutexLocker locker(&m_manager->lock());
        m_manager->display_type = type;
    }
    // Remembered so that the next window opens with the same type.
    Settings::NOAATypeButtons.set(type);
    monthPopup->setEnabled(type != 2);
    doStats();
}

void NOAAWindow::handleMonth(int index)
{
    if (index < 0 || index >= m_menuCount)
        return;
    // Midday on the first keeps the moment well inside the month, away from the midnight where
    // months meet.
    initDate(localDate(m_manager->displaying_year, menu_months[index], 1, 12, 1, 1));
    doStats();
}

void NOAAWindow::handleYear(int index)
{
    if (index < 0)
        return;
    const LocalTime::Parts now = LocalTime::split(Clock::current().now());
    const int mi = monthPopup->currentIndex();
    // The chosen month is carried over to the new year and initDate() limits it: going from
    // November of last year to the current year in March lands on March.
    const int64_t month = mi >= 0 && mi < m_menuCount ? menu_months[mi] : 1;
    initDate(localDate(now.year - index, month, 1, 12, 1, 1));
    doStats();
}

void NOAAWindow::closeEvent(QCloseEvent* event)
{
    Settings::NOAAWinOpen.setStored(QStringLiteral("NO"));
    event->accept();
}

// Opens a message over the window and returns at once; the answer arrives later through `done`,
// with true only if OK was clicked. A sheet left from before is discarded first. Both texts are
// looked up as string keys, so text made at run time has to be added afterwards, as handleSave()
// does with the path.
void NOAAWindow::showSheet(const QString& message, const QString& informative, bool withNo,
                           std::function<void(bool)> done)
{
    if (m_sheet)
        m_sheet->deleteLater();
    m_sheet = new QMessageBox(this);
    m_sheet->setWindowModality(Qt::WindowModal);
    m_sheet->setText(Strings::get(message));
    m_sheet->setInformativeText(informative.isEmpty() ? QString() : Strings::get(informative));
    QPushButton* ok = m_sheet->addButton(Strings::get(QStringLiteral("OK")), QMessageBox::AcceptRole);
    if (withNo)
        m_sheet->addButton(Strings::get(QStringLiteral("No")), QMessageBox::RejectRole);
    m_sheet->setDefaultButton(ok);
    QPointer<QMessageBox> box = m_sheet;
    connect(m_sheet, &QMessageBox::finished, this, [box, ok, done = std::move(done)](int) {
        if (done)
            done(box && box->clickedButton() == ok);
    });
    m_sheet->open();
}

// ------------------------------------------------------------------ saving

bool NOAAWindow::saveCurrentReport()
{
    const QString text = statsTextField->toPlainText();
    int64_t type = 1, month = 1, year = 2000;
    {
        // The three values are copied together under the lock, so they belong to one choice, and
        // the file is written after the lock is released.
        QMutexLocker locker(&m_manager->lock());
        type = m_manager->display_type;
        month = m_manager->displaying_month;
        year = m_manager->displaying_year;
    }
    const QDateTime date = localDate(year, month, 1, 1, 1, 1);
    m_savedPath = type != 1 ? m_manager->annualPath(date) : m_manager->monthlyPath(date);
    return m_manager->writeReportFile(date, type != 1, text) == NOAAManager::SaveResult::Written;
}

void NOAAWindow::handleSave()
{
    // No sheet appears on failure, because writeReportFile() has already logged it with the path.
    if (!saveCurrentReport())
        return;
    showSheet(QStringLiteral("Report saved."), QStringLiteral("Report saved to disk."), false);
    // The sheet says where the file went.
    m_sheet->setInformativeText(m_sheet->informativeText() + QLatin1Char('\n')
                                + QDir::toNativeSeparators(m_savedPath));
}

void NOAAWindow::handleSaveAll()
{
    // Stays disabled while the question is open; saveAllConfirmed() enables it again when the
    // answer is no.
    saveAllButton->setEnabled(false);
    showSheet(QStringLiteral("Generate All NOAA Style Reports?"),
              QStringLiteral("This operation will save NOAA style reports for every month and year in your database "
                             "(the reports are saved at ~/Documents/SkyloomNOAAReports).\nAny existing reports will "
                             "be overwritten.\n\nDo you wish to continue?"),
              true, [this](bool ok) { saveAllConfirmed(ok); });
}

void NOAAWindow::saveAllConfirmed(bool ok)
{
    if (!ok || m_saveAllRunning) {
        saveAllButton->setEnabled(!m_saveAllRunning);
        return;
    }
    // Assigning to a std::thread that is still joinable would end the program, so any earlier one
    // is joined first.
    if (m_saveAllThread.joinable())
        m_saveAllThread.join();
    m_saveAllRunning = true;
    saveAllButton->setEnabled(false);
    saveAllProgress->setRange(0, 1);
    saveAllProgress->setValue(0);
    saveAllProgress->show();
    // The thread shares ownership of the manager but only watches the window. The calls are queued
    // to the application object, so they run on the main thread, and one that arrives after the
    // window has gone finds a null pointer and does nothing.
    QPointer<NOAAWindow> self(this);
    std::shared_ptr<NOAAManager> manager = m_manager;
    m_saveAllThread = std::thread([self, manager] {
        manager->saveAll([self](int done, int total) {
            QMetaObject::invokeMethod(
                qApp, [self, done, total] {
                    if (self)
                        self->saveAllProgressed(done, total);
                },
                Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(
            qApp, [self] {
                if (self)
                    self->saveAllDone();
            },
            Qt::QueuedConnection);
    });
}

void NOAAWindow::saveAllProgressed(int done, int total)
{
    saveAllProgress->setRange(0, total);
    saveAllProgress->setValue(done);
}

void NOAAWindow::saveAllDone()
{
    // Posting this call was the thread's last step, so the join hardly waits.
    if (m_saveAllThread.joinable())
        m_saveAllThread.join();
    m_saveAllRunning = false;
    // If a report is being made at this moment the button stays off, and setBusy(false) enables it
    // later because the running flag is already cleared.
    saveAllButton->setEnabled(spinner->maximum() != 0);
    saveAllProgress->setRange(0, 1);
    saveAllProgress->setValue(0);
    saveAllProgress->hide();
    showSheet(QStringLiteral("Save all NOAA style reports task finished."), QString(), false);
    Q_EMIT saveAllFinished();
}

// ------------------------------------------------------------------ printing

double NOAAWindow::printCurrentReport(QPagedPaintDevice& device)
{
    m_manager->doing_pdf = true;
    QTextDocument doc;
    // Set before anything is measured, so that the layout works in the device's resolution and its
    // widths compare directly with the page size below.
    doc.documentLayout()->setPaintDevice(&device);
    doc.setDefaultFont(StatsReportText::bodyFont(true));
    doc.setDocumentMargin(0);
    // A report line is a line on paper: the columns only line up unwrapped.
    QTextOption option = doc.defaultTextOption();
    option.setWrapMode(QTextOption::NoWrap);
    doc.setDefaultTextOption(option);
    doc.setPlainText(statsTextField->toPlainText());
    // Margins of 32 points all round; the widest line fits the width left on
    // any paper (A4 and Letter portrait take the report smaller, as a
    // smaller font would).
    device.setPageMargins(QMarginsF(32, 32, 32, 32), QPageLayout::Point);
    const QRectF paper = device.pageLayout().fullRectPoints();
    const double perPoint = device.logicalDpiX() / 72.0;
    // The 64 points are the two margins of 32. A4 is about 595 points wide, which leaves 531, or
    // 4425 device units at 600 dpi.
    const QSizeF page((paper.width() - 64) * perPoint, (paper.height() - 64) * perPoint);
    const double natural = std::max(1.0, std::ceil(doc.idealWidth()));
    // Reports are shrunk but not enlarged. A text 5900 units wide on a page of 4425 gets a scale
    // of 0.75.
    const double scale = natural > page.width() ? page.width() / natural : 1.0;
    doc.setTextWidth(natural);
    // Page height in the document's own units: at a scale of 0.75 a page takes in a third more
    // text than at full size.
    const double pageHeight = page.height() / scale;
    const double height = doc.size().height();
    QPainter painter(&device);
    for (double top = 0; top < height; top += pageHeight) {
        if (top > 0)
            device.newPage();
        painter.save();
        painter.scale(scale, scale);
        // Drawn after scaling, so the shift is in document units too; it brings the slice that
        // starts at `top` to the head of the page.
        painter.translate(0, -top);
        doc.drawContents(&painter, QRectF(0, top, natural, pageHeight));
        painter.restore();
    }
    painter.end();
    m_manager->doing_pdf = false;
    return scale;
}

void NOAAWindow::handlePrint()
{
    spinner->setRange(0, 0);
    QPrinter printer;
    printer.setPageOrientation(QPageLayout::Portrait);
    spinner->setRange(0, 1);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        printCurrentReport(printer);
}

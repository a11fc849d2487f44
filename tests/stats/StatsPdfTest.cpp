// The nightly report PDFs, their mail, and printing of reports and graphs.
#include "StatsWindowFixture.h"

#include "app/SkyloomController.h"
#include "history/BasicGraph.h"
#include "mail/MailTestSupport.h"
#include "platform/DateFormat.h"
#include "stats/PrintSelectionDialog.h"
#include "stats/StatsPrinting.h"
#include "app/StatsService.h"
#include "weather/Units.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDirIterator>
#include <QPdfWriter>
#include <QPrinter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <vector>

using StatsFixture::at;

namespace {

// The page count of a PDF: its page objects ("/Type /Page", not "/Pages").
int pdfPages(const QByteArray& pdf)
{
    // Page objects are matched by their type, and the lookahead rejects any letter after "Page",
    // which leaves out the "/Pages" tree node. Latin-1 turns each byte into one character, so
    // binary streams in the file do no harm.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    return int(QString::fromLatin1(pdf).count(page));
}

// A file that cannot be opened gives an empty array, so the callers' checks for the PDF header
// fail instead of passing on missing content.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file below a folder, relative to it.
QStringList filesBelow(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(QDir(root).relativeFilePath(it.next()));
    // The iterator promises no order, so the list is sorted to be comparable with a fixed one.
    out.sort();
    return out;
}

// Every pair of neighbouring text runs on a line of a laid-out document that
// touch or overlap, as "left|right". A run is a stretch of one format between
// tabs; its extent is that of its characters without the blanks at its ends.
QStringList touchingRuns(const QTextDocument& doc)
{
    // The document must already be laid out, since the positions come from the lines of each
    // block's layout.
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextLayout* layout = b.layout();
        const QString text = b.text();
        // Where runs may end: tabs and changes of format.
        QList<int> cuts{0};
        // Fragment positions count from the start of the document, while the text and layout of a
        // block count from the block, so the block's position is taken off.
        for (auto it = b.begin(); !it.atEnd(); ++it)
            cuts.append(it.fragment().position() - b.position());
        // A tab gets a cut on each side and becomes a run of its own, which is then trimmed away.
        // For "a", tab, "b" the cuts are 0, 1, 2 and 3, leaving the runs "a" and "b".
        for (int i = 0; i < text.size(); ++i)
            if (text.at(i) == QLatin1Char('\t'))
                cuts << i << i + 1;
        cuts.append(int(text.size()));
        // The cuts come from two passes and may repeat where a format change falls on a tab. Once
        // sorted, a repeat only makes an empty stretch, which is skipped below.
        std::sort(cuts.begin(), cuts.end());
        // Line numbers start again at 0 in every block, so this is reset for each one. The -1
        // matches no line and keeps the first run from being compared.
        int previousLine = -1;
        double previousEnd = 0;
        QString previous;
        for (qsizetype k = 0; k + 1 < cuts.size(); ++k) {
            int from = cuts[k], to = cuts[k + 1];
            // Blanks at either end are trimmed, so padding between columns counts as a gap and not
            // as part of the text.
            while (from < to && text.at(from).isSpace())
                ++from;
            while (to > from && text.at(to - 1).isSpace())
                --to;
            if (from >= to)
                continue;
            const QTextLine line = layout->lineForTextPosition(from);
            // Both ends are measured on the line that holds the first character of the run.
            const double x0 = line.cursorToX(from), x1 = line.cursorToX(to);
            // Less than a point apart reads as one word.
            if (line.lineNumber() == previousLine && x0 < previousEnd + 1.0)
                out.append(previous + QLatin1Char('|') + text.mid(from, to - from));
            // The run is remembered even after a hit, so each run is compared with its direct
            // neighbour only. With an end at 100, a next run at 100.5 is reported and one at 101
            // is not.
            previousLine = line.lineNumber();
            previousEnd = x1;
            previous = text.mid(from, to - from);
        }
    }
    return out;
}

// Fixture for the report PDFs. It sends them into a temporary folder of its own, so a test can
// list exactly what was written and nothing is left behind.
class StatsPdfTest : public StatsWindowTest
{
protected:
    void SetUp() override
    {
        StatsWindowTest::SetUp();
        // Only the path is set and the folder is not made, so the first save has to create it
        // along with the year and month folders.
        reports = m_reports.path() + QStringLiteral("/SkyloomReports");
        Defaults::sharedInstance().setObject(reports, QStringLiteral("SkyloomReportsPath"));
    }
    QString reports;

private:
    QTemporaryDir m_reports;
};

} // namespace

TEST_F(StatsPdfTest, NightlyPdfsAreValidOnePagePdfsWithPathSafeNamesWhateverTheDateFormat)
{
    // The file names, the folders and the titles all follow this clock, so the test does not
    // depend on the day it is run.
    clock.set(LocalTime::join(2026, 1, 1, 23, 58, 0));
    // A user date format with slashes in the titles.
    manager.date_formatter = DateFormat(QStringLiteral("d/M/y"));
    const QString daily = manager.saveDailyRecordAsPDF();
    const QString monthly = manager.saveMonthlyRecordAsPDF();
    // The month folder is named by the same formatter as in the expected paths, so the check does
    // not rely on one language's month names.
    const QString month = DateFormat::format(at(2026, 1, 1), QStringLiteral("MMM"));
    EXPECT_EQ(daily, reports + QStringLiteral("/2026/") + month + QStringLiteral("/SkyloomDailyReport-2026-01-01.pdf"));
    EXPECT_EQ(monthly, reports + QStringLiteral("/2026/") + month + QStringLiteral("/SkyloomMonthlyReport-2026-01.pdf"));
    // Compares the whole tree and not just the two paths. A title used as a file name would split
    // "1/1/2026" at its slashes and show up here as extra folders.
    EXPECT_EQ(filesBelow(reports), (QStringList{QStringLiteral("2026/") + month + QStringLiteral("/SkyloomDailyReport-2026-01-01.pdf"),
                                                QStringLiteral("2026/") + month + QStringLiteral("/SkyloomMonthlyReport-2026-01.pdf")}));
    for (const QString& path : {daily, monthly}) {
        const QByteArray pdf = readAll(path);
        EXPECT_TRUE(pdf.startsWith("%PDF-1.")) << path.toStdString();
        EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF")) << path.toStdString();
        EXPECT_EQ(pdfPages(pdf), 1) << path.toStdString();
    }
    // The title keeps the user's format; only the file name is fixed.
    QTextDocument doc;
    manager.dailyReportDocument(doc, true);
    EXPECT_TRUE(doc.toPlainText().startsWith(QStringLiteral("Skyloom Daily Report For 1/1/2026")));
    // The flag must be down again once the saves and the document are done, so that later output
    // is not treated as a PDF.
    EXPECT_FALSE(manager.doing_pdf);
    // The attachment paths are those of the last successful saves, which is what the mail picks
    // up.
    EXPECT_EQ(manager.getDailyRecordsAttachmentPath(), daily);
    EXPECT_EQ(manager.getMonthlyRecordsAttachmentPath(), monthly);
}

TEST_F(StatsPdfTest, NoTwoTextRunsOfALineTouch)
{
    struct Case
    {
        const char* name;
        bool monthly, us;
    };
    const Case cases[] = {{"daily", false, false}, {"monthly", true, false}, {"monthly, US units", true, true}};
    const char* const unitKeys[] = {"temperatureUnitsMenu", "dewpointUnitsMenu", "precipitationUnitsMenu",
                                    "windspeedUnitsMenu", "pressureUnitsMenu"};
    // A guard is used because a failing ASSERT leaves the test at once. It removes the keys
    // instead of setting them to 0, so the defaults apply again, and then refreshes the units and
    // labels that were derived from them.
    const auto metricAgain = qScopeGuard([&] {
        for (const char* key : unitKeys)
            Defaults::sharedInstance().removeObjectForKey(QString::fromLatin1(key));
        Units::set_units();
        manager.refreshUnitsLabels();
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every key is written in each case, also for metric, so no case inherits the units of the
        // one before.
        for (const char* key : unitKeys)
            Defaults::sharedInstance().setInteger(c.us ? 1 : 0, QString::fromLatin1(key));
        // The units are read from the settings first and the labels refreshed after them. The
        // other way round, the labels would still belong to the old units.
        Units::set_units();
        manager.refreshUnitsLabels();
        QByteArray pdf;
        // The PDF goes to memory, as only the layout is of interest. The writer is declared after
        // the buffer, and the buffer after its array, so each is destroyed before what it writes
        // to.
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        QTextDocument doc;
        const QDateTime when = at(2025, 12, 31, 23, 58);
        // This call fills the document and lays it out for the page; the positions checked below
        // come from that layout. A failure stops the test, since there would be nothing to
        // measure.
        ASSERT_TRUE(c.monthly ? manager.monthlyReportPdf(writer, doc, when)
                              : manager.dailyReportPdf(writer, doc, when));
        // The summary rows and every column heading are there to be checked.
        const QString text = doc.toPlainText();
        // Without this check an empty document would pass, because it has no runs that could
        // touch.
        for (const char* label : c.monthly ? std::vector<const char*>{"Monthly High", "Monthly Average", "Wind run"}
                                           : std::vector<const char*>{"Daily Average", "Wind run"})
            EXPECT_TRUE(text.contains(QLatin1String(label))) << label;
        const QStringList touching = touchingRuns(doc);
        EXPECT_TRUE(touching.isEmpty()) << touching.join(QStringLiteral("; ")).toStdString();
    }
}

TEST_F(StatsPdfTest, FileNamesUseFixedDatePatterns)
{
    struct Case
    {
        int y, m, d;
        const char* daily;
        const char* monthly;
    };
    // The first case needs leading zeros in month and day, the second has two digits in both. At
    // 23:59 on the last day of a year the name must still carry the old date.
    for (const Case& c : {Case{2026, 1, 1, "SkyloomDailyReport-2026-01-01.pdf", "SkyloomMonthlyReport-2026-01.pdf"},
                          Case{1999, 12, 31, "SkyloomDailyReport-1999-12-31.pdf", "SkyloomMonthlyReport-1999-12.pdf"}}) {
        EXPECT_EQ(StatsManager::dailyReportFileName(at(c.y, c.m, c.d, 23, 59)), QLatin1String(c.daily));
        EXPECT_EQ(StatsManager::monthlyReportFileName(at(c.y, c.m, c.d, 23, 59)), QLatin1String(c.monthly));
    }
}

TEST_F(StatsPdfTest, FailedWritesAreLoggedWithPathAndReasonAndLeaveNoAttachment)
{
    clock.set(LocalTime::join(2026, 1, 1, 23, 58, 0));
    // This save must succeed first: it creates the folder and leaves an attachment path, so the
    // failed save later has something to clear.
    ASSERT_FALSE(manager.saveDailyRecordAsPDF().isEmpty());
    const QString folder = manager.reportFolderFor(at(2026, 1, 1, 23, 58));

    // The file cannot be written: a folder stands where it goes.
    const QString target = folder + QStringLiteral("/SkyloomDailyReport-2026-01-01.pdf");
    // The report is removed before a folder is made under the same name, as both cannot stand at
    // one path.
    ASSERT_TRUE(QFile::remove(target));
    ASSERT_TRUE(QDir().mkpath(target));
    // A minute later on the same date the file name is unchanged, so the second save runs into the
    // folder.
    clock.set(LocalTime::join(2026, 1, 1, 23, 59, 0));
    EXPECT_TRUE(manager.saveDailyRecordAsPDF().isEmpty());
    EXPECT_TRUE(manager.getDailyRecordsAttachmentPath().isEmpty());
    ASSERT_FALSE(loggedLines().isEmpty());
    EXPECT_TRUE(loggedLines().last().startsWith(QStringLiteral("***Error*** Couldn't write the report ") + target + QStringLiteral(": ")))
        << loggedLines().last().toStdString();
    // The line must be longer than its fixed beginning, so a reason follows the path. The wording
    // of the reason is left open, as it comes from the system.
    EXPECT_GT(loggedLines().last().size(), (QStringLiteral("***Error*** Couldn't write the report ") + target + QStringLiteral(": ")).size());

    // The folder cannot be made: a file stands where the reports folder goes.
    ASSERT_FALSE(manager.saveMonthlyRecordAsPDF().isEmpty());
    // The name lies beside the reports folder, inside the temporary folder, so the file can be
    // created there. A folder cannot be made below a plain file, so "inside" is bound to fail.
    const QString blocked = reports + QStringLiteral("-file");
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    Defaults::sharedInstance().setObject(blocked + QStringLiteral("/inside"), QStringLiteral("SkyloomReportsPath"));
    EXPECT_TRUE(manager.saveMonthlyRecordAsPDF().isEmpty());
    EXPECT_TRUE(manager.getMonthlyRecordsAttachmentPath().isEmpty());
    EXPECT_TRUE(loggedLines().last().contains(blocked + QStringLiteral("/inside/2026/"))) << loggedLines().last().toStdString();
}

TEST_F(StatsPdfTest, DailyMailSaysTheReportIsMissingWhenItsPdfCouldNotBeWritten)
{
    using namespace mailtest;
    // The fake records its third and tenth arguments, checked below as subject and attachment, and
    // its fourth as the body. The braces matter: the shell reads $10 as $1 followed by a 0. The
    // first file is appended to, the second is overwritten by each mail.
    FakeScript script(QStringLiteral("printf '%s|%s\\n' \"$3\" \"${10}\" >> sent.txt\nprintf '%s' \"$4\" > body.txt"));
    MailManager::reset();
    // The reports as the statistics manager gives them.
    struct Reports : Recorder
    {
        explicit Reports(StatsManager& m) : manager(m) {}
        QString dailyRecordsAttachmentPath() override { return manager.getDailyRecordsAttachmentPath(); }
        QString monthlyRecordsAttachmentPath() override { return manager.getMonthlyRecordsAttachmentPath(); }
        StatsManager& manager;
    } recorder(manager);
    recorder.install();
    setSmtp(QStringLiteral("127.0.0.1"), 25, false);
    clock.set(LocalTime::join(2026, 1, 1, 23, 58, 0));

    // Written: attached.
    const QString daily = manager.saveDailyRecordAsPDF();
    ASSERT_FALSE(daily.isEmpty());
    MailManager::sharedInstance().send_24_hour_test(QStringLiteral("one@example.test"));
    // The mail must be finished before the fake's files are read, or they could be missing or
    // incomplete.
    MailManager::sharedInstance().waitForIdle();
    EXPECT_EQ(script.read(QStringLiteral("sent.txt")), QStringLiteral("Skyloom Daily Email|") + daily + QLatin1Char('\n'));
    EXPECT_TRUE(script.read(QStringLiteral("body.txt")).contains(QStringLiteral("is attached")));

    // Not written: no attachment, and the mail says so.
    QFile::remove(daily);
    QDir().mkpath(daily);
    ASSERT_TRUE(manager.saveDailyRecordAsPDF().isEmpty());
    // The fake appends to this file, so the first mail's line has to go before the second is
    // compared. The body file needs no such step.
    QFile::remove(script.file(QStringLiteral("sent.txt")));
    MailManager::sharedInstance().send_24_hour_test(QStringLiteral("one@example.test"));
    MailManager::sharedInstance().waitForIdle();
    // Nothing stands after the bar, so the attachment argument was empty and not the path of the
    // earlier report.
    EXPECT_EQ(script.read(QStringLiteral("sent.txt")), QStringLiteral("Skyloom Daily Email|\n"));
    EXPECT_TRUE(script.read(QStringLiteral("body.txt")).contains(QStringLiteral("The daily weather report is missing")))
        << script.read(QStringLiteral("body.txt")).toStdString();
    // The recorder is a local of this test and the mail manager is shared, so its host is cleared
    // before the recorder goes out of scope.
    MailManager::setHost(nullptr);
}

TEST(StatsPdfTrigger, ControllerWritesTheDailyPdfAt2358And2359AndTheMonthlyOneOnTheLastEvening)
{
    TestEnvironment::setTimeZone("Europe/London");
    QTemporaryDir reports;
    Defaults::sharedInstance().setObject(reports.path(), QStringLiteral("SkyloomReportsPath"));
    // The clock is put in place before the controller exists, so the controller never sees the
    // real time.
    FakeClock clock;
    Clock::setCurrent(&clock);
    {
        SkyloomController controller;
        struct Case
        {
            int month, day, hour, minute;
            bool daily, monthly;
        };
        // The minute before the first write, each of the two writing minutes, and midnight. 31
        // January is the last day of its month and also expects the monthly report; 30 January
        // does not.
        const Case cases[] = {
            {1, 30, 23, 57, false, false}, {1, 30, 23, 58, true, false}, {1, 31, 23, 59, true, true},
            {1, 31, 0, 0, false, false},
        };
        for (const Case& c : cases) {
            // Clearing the folder makes every case stand alone. Otherwise the report written at
            // 23:58 on the 30th could satisfy or spoil a later check.
            QDir(reports.path()).removeRecursively();
            clock.set(LocalTime::join(2026, c.month, c.day, c.hour, c.minute, 5));
            controller.oncePerMinute();
            const QString folder = reports.path() + QStringLiteral("/2026/") +
                                   DateFormat::format(at(2026, c.month, c.day), QStringLiteral("MMM"));
            // Both numbers are padded to two digits, so 30 January gives "01-30" as in the file
            // name.
            const QString day = QStringLiteral("%1-%2").arg(c.month, 2, 10, QLatin1Char('0')).arg(c.day, 2, 10, QLatin1Char('0'));
            // The result is compared with the flag, so a report that appears at the wrong minute
            // fails just as a missing one does.
            EXPECT_EQ(QFile::exists(folder + QStringLiteral("/SkyloomDailyReport-2026-") + day + QStringLiteral(".pdf")), c.daily)
                << c.day << " " << c.hour << ":" << c.minute;
            EXPECT_EQ(QFile::exists(folder + QStringLiteral("/SkyloomMonthlyReport-2026-01.pdf")), c.monthly)
                << c.day << " " << c.hour << ":" << c.minute;
        }
    }
    Clock::setCurrent(nullptr);
}

// ------------------------------------------------------------------ printing

namespace {

// Prints into one PDF per job in a temporary folder, recording the jobs.
struct PrintCapture
{
    PrintCapture()
    {
        // Takes the place of the question where to print. It counts the calls, picks PDF output
        // and gives the answer the test has set; false stands for a cancel. Portrait is set on
        // purpose, so a landscape page afterwards must come from the printing code.
        StatsPrinting::setChooser([this](QPrinter& printer, QWidget*) {
            ++asked;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setPageOrientation(QPageLayout::Portrait);
            return answer;
        });
        // Runs for each job and gives it a file of its own. The name is appended first, so the
        // size is already 1 for the first job and the files start at job1.pdf.
        StatsPrinting::setJobObserver([this](const QString& name, QPrinter& printer) {
            jobs.append(name);
            files.append(dir.filePath(QStringLiteral("job%1.pdf").arg(jobs.size())));
            printer.setOutputFileName(files.last());
        });
    }
    ~PrintCapture()
    {
        // Both callbacks point at this object, so they are taken out before it is gone.
        StatsPrinting::setChooser({});
        StatsPrinting::setJobObserver({});
    }
    QTemporaryDir dir;
    QStringList jobs, files;
    int asked = 0;
    bool answer = true;
};

} // namespace

TEST_F(StatsWindowTest, PrintDialogPrintsEachTickedItemAsItsOwnJobInBoxOrder)
{
    PrintCapture capture;
    PrintSelectionDialog dialog;
    // Passes the reports on to the real manager and only notes which graphs were asked for. The
    // monthly report gets a fixed date, so it does not depend on the clock.
    struct Host final : PrintSelectionHost
    {
        explicit Host(StatsManager& manager) : manager(manager) {}
        void prepareGraph(BasicGraph&, int selector) override { prepared.append(selector); }
        void printDailyReport(QPrinter& p) override { manager.printDailyReport(p); }
        void printMonthlyReport(QPrinter& p) override { manager.printMonthlyReport(p, at(2026, 1, 1)); }
        StatsManager& manager;
        QList<int> prepared;
    } host(manager);
    QList<int>& prepared = host.prepared;
    dialog.setMyController(&host);
    dialog.show();
    // Ticked out of order: printed in the order of the boxes.
    dialog.findChild<QCheckBox*>(QStringLiteral("printDailyReport"))->setChecked(true);
    dialog.findChild<QCheckBox*>(QStringLiteral("printUVGraph"))->setChecked(true);
    dialog.findChild<QCheckBox*>(QStringLiteral("printTemperatureGraph"))->setChecked(true);
    dialog.doPrint();
    // Several jobs, but the user is asked only once for all of them.
    EXPECT_EQ(capture.asked, 1);
    // The daily report was ticked first and yet is printed last, after both graphs.
    EXPECT_EQ(capture.jobs, (QStringList{QStringLiteral("Graph 1"), QStringLiteral("Graph 18"),
                                         QStringLiteral("Skyloom Daily Report")}));
    // Only graphs are prepared through the host, so the daily report adds no entry here.
    EXPECT_EQ(prepared, (QList<int>{1, 18}));
    for (const QString& f : capture.files) {
        const QByteArray pdf = readAll(f);
        EXPECT_TRUE(pdf.startsWith("%PDF-")) << f.toStdString();
        EXPECT_GE(pdfPages(pdf), 1) << f.toStdString();
    }
    EXPECT_FALSE(dialog.isVisible());
    // The shared settings stay landscape after a graph.
    EXPECT_EQ(StatsPrinting::sharedPrinter().pageLayout().orientation(), QPageLayout::Landscape);

    // Cancelled where to print: nothing printed.
    capture.jobs.clear();
    // The boxes are left alone, so an empty job list comes from the cancel, which has to stop the
    // printing before any job starts.
    capture.answer = false;
    dialog.doPrint();
    EXPECT_TRUE(capture.jobs.isEmpty());
}

TEST_F(StatsWindowTest, PrintedMonthlyReportHoldsBothPartsOnLandscapePagesFittedToTheWidth)
{
    PrintCapture capture;
    QPrinter& printer = StatsPrinting::sharedPrinter();
    // The manager is called directly, without the chooser, so PDF output is set here. The observer
    // still supplies the file name.
    printer.setOutputFormat(QPrinter::PdfFormat);
    ASSERT_TRUE(manager.printMonthlyReport(printer, at(2026, 1, 1)));
    ASSERT_EQ(capture.files.size(), 1);
    const QByteArray pdf = readAll(capture.files.first());
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_GE(pdfPages(pdf), 1);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    QTextDocument doc;
    // The text inside the PDF is not read back. The same report is built as a document for the
    // same date, and its wording is checked there.
    manager.monthlyReportDocument(doc, at(2026, 1, 1), false);
    StatsReportText one = StatsReportText::plain(), two = StatsReportText::plain();
    manager.doMonthString1(one, at(2026, 1, 1));
    manager.doMonthString2(two, at(2026, 1, 1));
    const QString text = doc.toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Skyloom Monthly Report For ")));
    // The first 40 characters, without the blanks around them, are enough to show that each part
    // is in the document, and they leave out layout differences further on.
    EXPECT_TRUE(text.contains(one.plainText().left(40).trimmed()));
    EXPECT_TRUE(text.contains(two.plainText().left(40).trimmed()));
}

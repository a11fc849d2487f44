// The climate report window offscreen: it shows the report the worker built
// for the chosen type, month and year, and Save writes the text it shows.
#include <QProgressBar>
#include "NOAATestSupport.h"

#include "stats/NOAAWindow.h"
#include "support/Screenshots.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

#include "stats/StatsReportText.h"

#include <algorithm>

using namespace StatsFixture;

namespace {

// Runs the window against the real report worker on its own thread. A choice in the window reaches
// the fake host as a requestString, the harness sends it to the worker, and the answer comes back
// through onResult into displayResultString. Each choice must be followed by shown() before the
// text is read. Expected texts come from report(), which asks the same manager directly.
class NOAAWindowTest : public NOAATest
{
protected:
    void SetUp() override
    {
        NOAATest::SetUp();
        harness = std::make_unique<NOAAWorkerHarness>(noaa);
        // Set before the window exists, because the fake host silently drops a request that has no
        // handler.
        noaaHost.onRequestString = [this](int type) { harness->send(kNOAAThreadHello + type); };
        window = std::make_unique<NOAAWindow>(noaa);
        harness->onResult = [this](const QByteArray& text) { window->displayResultString(text); };
        window->show();
    }
    void TearDown() override
    {
        window.reset();
        // Joins the worker thread, so it must come before the base releases the manager and the
        // store that the reports are built from.
        harness.reset();
        NOAATest::TearDown();
    }
    // Waits until the window shows an answer again.
    bool shown()
    {
        // An enabled Save button is the sign of an answer. waitFor runs the event loop for up to
        // 20 seconds and returns false on a timeout, hence the asserts around the calls.
        return NOAAWorkerHarness::waitFor([this] { return window->saveButton->isEnabled(); });
    }
    QString text() const { return window->statsTextField->toPlainText(); }

    std::unique_ptr<NOAAWorkerHarness> harness;
    std::unique_ptr<NOAAWindow> window;
};

} // namespace

TEST_F(NOAAWindowTest, ShowsTheChosenReportAndSavesWhatItShows)
{
    ASSERT_TRUE(shown());
    // This month so far, with the menus of the stored span.
    EXPECT_EQ(text(), report(1, QDateTime::fromSecsSinceEpoch(qint64(nowSeconds()))));
    // The stored span runs from October 2025 into the current year, which has one month so far;
    // index 1 is the older year.
    EXPECT_EQ(window->yearPopup->count(), 2);
    EXPECT_EQ(window->monthPopup->count(), 1);
    // Idle: neither the busy indicator nor the Save All progress shows.
    EXPECT_FALSE(window->spinner->isVisible());
    EXPECT_FALSE(window->saveAllProgress->isVisible());

    // December of last year: the whole month.
    window->handleYear(1);
    // Checked before shown() runs the event loop, while the request is still out.
    EXPECT_TRUE(window->spinner->isVisible());
    ASSERT_TRUE(shown());
    EXPECT_FALSE(window->spinner->isVisible());
    ASSERT_EQ(window->monthPopup->count(), 3);  // October to December
    EXPECT_EQ(window->monthPopup->itemText(0), QStringLiteral("October"));
    window->monthPopup->setCurrentIndex(2);
    // Setting the index from code does not emit the combo box's activated signal, so the handler
    // is called by hand with the same index.
    window->handleMonth(2);
    ASSERT_TRUE(shown());
    EXPECT_EQ(text(), report(4, QDateTime::fromSecsSinceEpoch(qint64(nowSeconds()))));

    // Save writes the shown text, whatever it holds.
    window->statsTextField->setPlainText(text() + QStringLiteral("\nedited"));
    window->handleSave();
    QFile saved(noaa->monthlyPath(at(2025, 12, 1, 1, 1)));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // No generated report holds the "edited" line, so this fails if Save builds the report anew
    // instead of writing the field.
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), text());
    ASSERT_NE(window->sheet(), nullptr);
    EXPECT_EQ(window->sheet()->text(), QStringLiteral("Report saved."));
    // It says where the report went.
    EXPECT_EQ(window->sheet()->informativeText(),
              QStringLiteral("Report saved to disk.\n") + noaa->monthlyPath(at(2025, 12, 1, 1, 1)));

    // The annual report of that year.
    window->statsTypeButtons->button(2)->click();
    ASSERT_TRUE(shown());
    EXPECT_FALSE(window->monthPopup->isEnabled());
    EXPECT_EQ(text(), report(5, QDateTime::fromSecsSinceEpoch(qint64(nowSeconds()))));
    EXPECT_EQ(Defaults::sharedInstance().integerForKey(QStringLiteral("NOAATypeButtons")), 2);
    window->handleSave();
    QFile annual(noaa->annualPath(at(2025, 12, 1)));
    ASSERT_TRUE(annual.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(annual.readAll()), text());
    // The window stored the annual choice itself, not through set(), so TearDown does not remove
    // that key. Going back to monthly keeps the next test from inheriting it.
    window->statsTypeButtons->button(1)->click();
    ASSERT_TRUE(shown());
}

TEST_F(NOAAWindowTest, SaveAllAsksFirstAndReportsWhenDone)
{
    ASSERT_TRUE(shown());
    // Starts without the folder, so that its absence after the refusal, and the annual file after
    // the consent, both come from this test.
    QDir(NOAAManager::reportsFolder()).removeRecursively();
    window->handleSaveAll();
    EXPECT_FALSE(window->saveAllButton->isEnabled());
    ASSERT_NE(window->sheet(), nullptr);
    EXPECT_EQ(window->sheet()->text(), QStringLiteral("Generate All NOAA Style Reports?"));
    window->saveAllConfirmed(false);
    EXPECT_TRUE(window->saveAllButton->isEnabled());
    EXPECT_FALSE(QDir(NOAAManager::reportsFolder()).exists());

    window->handleSaveAll();
    // Asking alone must not start the run; the progress waits for the confirmation.
    EXPECT_FALSE(window->saveAllProgress->isVisible());
    window->saveAllConfirmed(true);
    EXPECT_TRUE(window->saveAllProgress->isVisible());
    ASSERT_TRUE(NOAAWorkerHarness::waitFor([this] { return !window->savingAll(); }));
    EXPECT_FALSE(window->saveAllProgress->isVisible());
    EXPECT_EQ(window->sheet()->text(), QStringLiteral("Save all NOAA style reports task finished."));
    EXPECT_TRUE(window->saveAllButton->isEnabled());
    EXPECT_TRUE(QFile::exists(noaa->annualPath(at(2025, 12, 31))));
}

TEST_F(NOAAWindowTest, PrintsTheShownTextInTheSmallFont)
{
    ASSERT_TRUE(shown());
    const QString path = QDir::tempPath() + QStringLiteral("/noaa-print-%1.pdf").arg(QCoreApplication::applicationPid());
    {
        // The inner scope destroys the writer before the file is opened for reading.
        QPdfWriter pdf(path);
        window->printCurrentReport(pdf);
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_GT(f.size(), 1000);
    EXPECT_FALSE(noaa->doing_pdf.load());
    f.remove();
}

// Printed on A4 or Letter, portrait, every line of the monthly report stays
// one line: its widest line, as drawn, fits the width of the PDF's page less
// the margins.
TEST_F(NOAAWindowTest, PrintedMonthlyReportKeepsEachDayOnOneLineOnA4AndLetter)
{
    ASSERT_TRUE(shown());
    const QStringList lines = text().split(QLatin1Char('\n'));
    ASSERT_GT(lines.size(), 20);
    struct Paper
    {
        QPageSize::PageSizeId id;
        double width;  // points
    };
    for (const Paper& paper : {Paper{QPageSize::A4, 595.0}, Paper{QPageSize::Letter, 612.0}}) {
        SCOPED_TRACE(paper.width);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        double scale = 0, widest = 0;
        {
            QPdfWriter pdf(&buffer);
            pdf.setPageSize(QPageSize(paper.id));
            pdf.setPageOrientation(QPageLayout::Portrait);
            scale = window->printCurrentReport(pdf);
            // Measured on the PDF device, so advances are in its dots: at 1200 dots per inch, 9000
            // dots are 540 points.
            const QFontMetricsF metrics(StatsReportText::bodyFont(true), &pdf);
            for (const QString& line : lines)
                widest = std::max(widest, metrics.horizontalAdvance(line) * 72.0 / pdf.resolution());
        }
        const QRegularExpressionMatch media =
            QRegularExpression(QStringLiteral("/MediaBox \\[\\s*0 0 ([0-9.]+) ([0-9.]+)\\s*\\]"))
                .match(QString::fromLatin1(bytes));
        ASSERT_TRUE(media.hasMatch());
        const double pageWidth = media.captured(1).toDouble();
        EXPECT_NEAR(pageWidth, paper.width, 1.0);
        // The margins take 64 points, leaving about 531 on A4. A report that fitted unscaled would
        // make the next check pass without testing the scaling.
        EXPECT_GT(widest, pageWidth - 64) << "the report would fit unscaled: no case to check";
        // For example, a widest line of 590 points on A4 needs a scale of at most 0.9.
        EXPECT_LE(widest * scale, pageWidth - 64 + 0.01) << widest << " points at " << scale;
    }
}

// A suite name of its own lets the screenshots be filtered apart from the tests.
class ScreenshotsNOAA : public NOAAWindowTest
{
};

TEST_F(ScreenshotsNOAA, MonthlyAndAnnual)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    ASSERT_TRUE(shown());
    window->resize(900, 640);
    EXPECT_FALSE(Screenshots::saveWidget(*window, QStringLiteral("NOAAMonthly")).isEmpty());
    window->statsTypeButtons->button(2)->click();
    ASSERT_TRUE(shown());
    EXPECT_FALSE(Screenshots::saveWidget(*window, QStringLiteral("NOAAAnnual")).isEmpty());
    window->statsTypeButtons->button(1)->click();
    ASSERT_TRUE(shown());
}

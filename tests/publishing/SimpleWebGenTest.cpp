// The simple web site: its macros and character references, whole pages
// from the program's own templates with every picture they show, the upload
// list's order and period, and runs that never overlap.
#include <QThread>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBrowser>

#include <atomic>
#include <cmath>
#include <thread>

#include "PublishingTestSupport.h"
#include "publishing/FakeWebPagesHost.h"
#include "publishing/SimpleWebGen.h"
#include "publishing/SimpleWebPagesThread.h"
#include "support/Screenshots.h"

namespace {

// Encodes a small blue image in memory, so the pages get real picture bytes. The buffer writes
// into data and must be open before save() is called.
QByteArray jpeg()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return data;
}

// Sets up a one-station site in the temporary folder, with short fixed texts for what the station
// would supply. The generator works on its own copy of host, so a test that changes host
// afterwards has to call setHost() again. The upload lambda records into this fixture whichever
// copy runs it.
class SimpleWebGenTest : public PublishingTest
{
protected:
    void SetUp() override
    {
        PublishingTest::SetUp();
        set("webPath", work.path());
        set("Location1", QStringLiteral("Hilltop"));
        set("Location1InUse", "YES");
        set("wpTitleText", QStringLiteral("Hilltop weather"));
        set("wpLoc1Notes", QStringLiteral("Notes for L$"));
        host.keys = [](int key) { return QStringLiteral("key%1").arg(key); };
        host.stats = [](int) { return QStringLiteral("Max 21.5"); };
        host.journal = [](int) { return QStringLiteral("<P>Frost at dawn</P>"); };
        host.graph = [](int, int) { return jpeg(); };
        host.upload = [this](const QString& path, int kind) {
            // File names alone are kept, in the order of the calls, which lets a test compare the
            // upload order directly.
            uploads << QFileInfo(path).fileName();
            EXPECT_EQ(kind, 2);
        };
        host.versionNumber = 1.5;
        host.buildNumber = 42;
        host.dials = [] { return jpeg(); };
        gen.setHost(std::make_unique<FakeWebPagesHost>(host));
    }
    QString site(const QString& name) const { return SimpleWebGen::getWebPath() + QLatin1Char('/') + name; }

    FakeWebPagesHost host;
    SimpleWebGen gen;
    QStringList uploads;
};

// Order matters because one macro can contain another. VL1$ ends in L1$: if L1$ were replaced
// first, the result would be VHilltop instead of View Hilltop. The build text is expected with two
// decimals, 1.50, and a trailing space.
TEST_F(SimpleWebGenTest, MacrosReplaceInTheirOrder)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"NOTE$", "Notes for Hilltop"},        // NOTE$ first, so its L$ is filled
        {"CWC$|CW$", "key8|key2"},              // the longer one first
        {"VL1$|L$|L1$", "View Hilltop|Hilltop|Hilltop"},
        {"GN$ TITLE$", "1.jpg Hilltop weather"},
        {"BD$", "Version 1.50, Build 42 "},
        {"JOURN$JOURNT$", ""},                  // the journal is off
    };
    for (const auto& c : cases)
        EXPECT_EQ(gen.replaceMacros(QString::fromLatin1(c.in), 0), QString::fromLatin1(c.out)) << c.in;

    set("wpAddJournal", 1);
    // With the journal off, both macros gave nothing in the table above. Now it is switched on and
    // the main page is made before they are asked again.
    gen.createMainPage();
    const QString withJournal = gen.replaceMacros(QStringLiteral("JOURN$ JOURNT$"), 0);
    EXPECT_TRUE(withJournal.contains(QStringLiteral("HREF=\"journal1.html\"")));
    EXPECT_TRUE(withJournal.contains(QStringLiteral("View Journal for Hilltop")));
    // The entry keeps its P element, so journal text goes in as markup, unlike the names in the
    // next test.
    EXPECT_TRUE(withJournal.endsWith(QStringLiteral("<P>Frost at dawn</P>")));
}

TEST_F(SimpleWebGenTest, OutsideTextsAreShownNotRead)
{
    set("Location1", QStringLiteral("\u00dcn\u00ef <b>& Station"));
    set("wpTitleText", QStringLiteral("<i>Top</i> \"weather\""));
    host.keys = [](int) { return QStringLiteral("Fair & <dry>"); };
    // The generator still holds the copy made in SetUp(), so without this call the new key text
    // would not reach it.
    gen.setHost(std::make_unique<FakeWebPagesHost>(host));
    EXPECT_EQ(gen.replaceMacros(QStringLiteral("VL1$|L1$|TITLE$|CC$"), 0),
              QStringLiteral("View \u00dcn\u00ef &lt;b&gt;&amp; Station|\u00dcn\u00ef &lt;b&gt;&amp; Station|"
                             "&lt;i&gt;Top&lt;/i&gt; &quot;weather&quot;|Fair &amp; &lt;dry&gt;"));
}

// The text is changed in place. The accented letter and the degree sign take their own code
// numbers, 233 and 176, while the two dashes become 150 and 151 rather than their Unicode numbers
// 8211 and 8212. The multiplication sign and the soft hyphen are left alone.
TEST_F(SimpleWebGenTest, InternationalCharactersBecomeReferences)
{
    QString text = QStringLiteral("caf\u00e9 \u2013 21\u00b0 \u2014 3\u00d74 \u00ad");
    SimpleWebGen::processInternationalCharacters(text);
    EXPECT_EQ(text, QStringLiteral("caf&#233; &#150; 21&#176; &#151; 3\u00d74 \u00ad"));
}

TEST_F(SimpleWebGenTest, PagesShowNoMissingPictureAndNoLeftMacro)
{
    gen.checkForWebUpload(false);
    EXPECT_EQ(gen.currentState(), kSimpleWebFinished);
    EXPECT_FALSE(gen.lastRunDate().isValid());  // viewing keeps the schedule
    // Captures the file name in SRC="..." or url(...), in either letter case. Each captured name
    // must exist in the site folder.
    const QRegularExpression reference(QStringLiteral(R"((?:SRC="|url\()([^")]+))"),
                                       QRegularExpression::CaseInsensitiveOption);
    // Matches a word of capitals and digits ending in $, such as L1$, which is how a macro nobody
    // replaced would look.
    const QRegularExpression macro(QStringLiteral(R"(\b[A-Z][A-Z0-9]*\$)"));
    for (const char* page : {"index.html", "menu.html", "stats.html", "conditions1.html", "journal1.html"}) {
        const QString text = QString::fromLatin1(read(site(QString::fromLatin1(page))));
        ASSERT_FALSE(text.isEmpty()) << page;
        EXPECT_FALSE(macro.match(text).hasMatch()) << page << ": " << macro.match(text).captured().toStdString();
        for (auto it = reference.globalMatch(text); it.hasNext();) {
            const QString file = it.next().captured(1);
            EXPECT_TRUE(QFile::exists(site(file))) << page << " shows " << file.toStdString();
        }
    }
    EXPECT_TRUE(read(site(QStringLiteral("stats.html"))).contains("Max 21.5"));
    EXPECT_EQ(logged(QStringLiteral("***Error***")), 0);
}

TEST_F(SimpleWebGenTest, UploadFollowsTheListOrderAndThePeriod)
{
    set("webPageMasterSwitch", "YES");
    set("FTPEnabled", "YES");
    set("FTPUploadRateMenu", 7);  // 15 minutes, like position 0
    EXPECT_TRUE(gen.checkForWebUpload(true));
    gen.doWebGenAndUpload();
    const QStringList order{"background.jpg", "index.html",     "menu.html",         "stats.html",
                            "conditions1.html", "all_dials.jpg", "journal1.html",     "dewpoint1.jpg",
                            "temperature1.jpg", "windchill1.jpg", "rh1.jpg",          "windspeed1.jpg",
                            "winddirection1.jpg", "precipitation1.jpg", "precipitationc1.jpg", "pressure1.jpg"};
    // Comparing the whole list checks the order and also that no file is sent twice.
    EXPECT_EQ(uploads, order);
    for (const QString& name : order)
        EXPECT_TRUE(QFile::exists(site(name))) << name.toStdString();

    uploads.clear();
    // 14 minutes is short of the 15-minute period, so nothing is sent. One more minute makes
    // exactly 15, and the upload is due at that point, not after it.
    clock.advance(14 * 60);
    gen.doWebGenAndUpload();
    EXPECT_TRUE(uploads.isEmpty());
    clock.advance(60);
    gen.doWebGenAndUpload();
    EXPECT_EQ(uploads.size(), order.size());

    set("webPageMasterSwitch", "NO");
    EXPECT_FALSE(gen.checkForWebUpload(true));
    EXPECT_EQ(gen.currentState(), kSimpleWebDisabled);
    uploads.clear();
    gen.uploadNow();  // forced, whatever the switch and the period say
    EXPECT_EQ(uploads.size(), order.size());
}

// Two threads start a run at about the same time. The host hook counts how many are inside it, and
// the 30 ms pause holds the first there long enough for an overlapping second one to raise the
// count to 2.
TEST_F(SimpleWebGenTest, TwoRunsNeverOverlap)
{
    std::atomic<int> inside{0}, most{0};
    host.graph = nullptr;
    host.keyData = [&] {
        most = std::max(most.load(), ++inside);
        QThread::msleep(30);
        --inside;
    };
    host.dials = nullptr;
    gen.setHost(std::make_unique<FakeWebPagesHost>(host));
    gen.checkForWebUpload(false);  // want_upload off: every run generates
    std::thread a([&] { gen.doWebGenAndUpload(); });
    std::thread b([&] { gen.doWebGenAndUpload(); });
    a.join();
    b.join();
    // The count starts at 0, so a 1 also proves that the hook was reached.
    EXPECT_EQ(most.load(), 1);
}

TEST_F(SimpleWebGenTest, TickRunsTwoSecondsLaterOnlyOnceReady)
{
    auto owned = std::make_unique<FakeWebPagesHost>();
    // Moving the pointer into the thread does not move the host object, so this reference stays
    // usable for as long as the thread lives.
    FakeWebPagesHost& station = *owned;
    station.station = true;
    SimpleWebPagesThread thread(gen, std::move(owned));
    set("webPageMasterSwitch", "YES");
    thread.run = true;
    thread.doProcessing();
    // Without a ready station the tick keeps its 60-second interval, and the generation timer
    // still reads 0, the interval of one not yet started.
    EXPECT_EQ(thread.runTimerInterval(), 60.0);
    EXPECT_EQ(thread.webGenTimerInterval(), 0.0);
    station.ready = true;
    thread.doProcessing();
    EXPECT_EQ(thread.webGenTimerInterval(), 2.0);

    // This host is ready but is given no station, which tells the two conditions apart.
    auto none = std::make_unique<FakeWebPagesHost>();
    none->ready = true;
    SimpleWebPagesThread noStation(gen, std::move(none));
    noStation.doProcessing();
    EXPECT_EQ(noStation.runTimerInterval(), 0.0);  // the tick ends for good
}

// The conditions page as Qt's text browser shows it, with stand-in graphs.
class ScreenshotsSimpleWeb : public SimpleWebGenTest
{
};

TEST_F(ScreenshotsSimpleWeb, ConditionsPage)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    // The selector shifts the curve, so different graphs look different. The line swings 30 pixels
    // about y = 60 and stays between 30 and 90 in an image 120 high.
    host.graph = [](int selector, int) {
        QImage image(240, 120, QImage::Format_RGB32);
        image.fill(QColor(250, 250, 245));
        QPainter p(&image);
        p.setPen(QPen(QColor(20, 90, 160), 2));
        for (int x = 0; x < 230; x += 10)
            p.drawLine(x, 60 + int(30 * std::sin((x + selector * 17) / 30.0)), x + 10,
                       60 + int(30 * std::sin((x + 10 + selector * 17) / 30.0)));
        // Painting has to be finished before the image is encoded and destroyed.
        p.end();
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
        return data;
    };
    gen.setHost(std::make_unique<FakeWebPagesHost>(host));
    gen.checkForWebUpload(false);
    QTextBrowser browser;
    browser.resize(900, 700);
    // Lets the browser find the pictures, which the page names relative to the site folder.
    browser.setSearchPaths({SimpleWebGen::getWebPath()});
    browser.setSource(QUrl::fromLocalFile(site(QStringLiteral("conditions1.html"))));
    EXPECT_FALSE(Screenshots::saveWidget(browser, QStringLiteral("SimpleWebConditions")).isEmpty());
}

} // namespace

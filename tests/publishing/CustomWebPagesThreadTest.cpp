// The page thread's runs: the template walk, output files, uploads, the wait
// for a sample and the error state.
#include <gtest/gtest.h>

#include <QDirIterator>

#include <atomic>
#include <thread>

#include <sys/stat.h>

#include "TestPaths.h"
#include "publishing/CustomWebPagesThread.h"
#include "publishing/FakeWebPagesHost.h"
#include "publishing/PublishingTestSupport.h"

namespace {

// Runs the page thread's work by direct calls on the test's own thread, against a fake host. A
// test writes templates, calls start(), makes one or more runs and then checks the output folder,
// the noted uploads and the state that is left. The thread object owns the host, while the fixture
// keeps a reference through which tests change its answers. Waits go through a sleeper that
// advances the fixture's clock, so a ten-minute timeout passes at once.
struct Upload
{
    QString path;
    int kind;
    bool operator==(const Upload& o) const { return path == o.path && kind == o.kind; }
};

// Paths are relative to the folder and sorted, because QDirIterator promises no order. Hidden
// files are included, so a .DS_Store that slipped into the output would show up.
QStringList filesUnder(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

// Takes hidden files along too. QFile::copy() makes no folders and won't replace an existing file,
// so the parent is made first and the target should be new.
void copyFolder(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(source, target);
    }
}

class CustomWebPagesThreadTest : public PublishingTest
{
protected:
    void SetUp() override
    {
        PublishingTest::SetUp();
        set("CustomWebPagesEnabled", "YES");
        set("CustomWebPagesFTPEnabled", "YES");
        set("timeUnitsMenu", 1);
        set("Location1", "Hill Top");
        host.station = true;
        host.ready = true;
        host.upload = [this](const QString& path, int kind) { uploads.push_back({path, kind}); };
        host.gauges = [](const QString& folder) {
            QDir().mkdir(folder);  // not its parents
            // The name is appended directly, so the folder must arrive with its trailing slash. If
            // the folder couldn't be made, the open fails and no picture is written.
            QFile f(folder + QStringLiteral("all_dials.jpg"));
            if (f.open(QIODevice::WriteOnly))
                f.write("jpeg");
        };
    }
    // Takes the place of launching the thread: the run flag is set by hand and the tests call the
    // processing methods themselves. Preferences may still be changed afterwards, as several tests
    // do between runs.
    void start()
    {
        pages.setup();
        pages.setSleeper([this](double s) {
            clock.advance(s);
            // Zero means no sample ever comes. Otherwise the first wait that reaches sampleAt
            // reports the sample, and so does each later wait, since sampleAt is not cleared.
            if (sampleAt > 0 && clock.now() >= sampleAt)
                pages.weatherSync();
        });
        pages.run = true;
    }
    bool uploaded(const QString& name, int kind) const
    {
        // The name is relative to the output folder, and the kind must match as well, so a file
        // queued for the wrong worker doesn't count.
        for (const Upload& u : uploads)
            if (u.path == output + QLatin1Char('/') + name && u.kind == kind)
                return true;
        return false;
    }

    // The order of these three members matters: host must be bound to the object before pages
    // takes the pointer over. Afterwards ownedHost is null, and tests must use host.
    std::unique_ptr<FakeWebPagesHost> ownedHost = std::make_unique<FakeWebPagesHost>();
    FakeWebPagesHost& host = *ownedHost;
    CustomWebPagesThread pages{std::move(ownedHost)};
    std::vector<Upload> uploads;
    double sampleAt = 0;
};

} // namespace

TEST_F(CustomWebPagesThreadTest, GoldenFolderExpandsByteForByte)
{
    const QString golden = QStringLiteral(SKYLOOM_TEST_FIXTURES "/publishing/golden");
    copyFolder(golden + QStringLiteral("/templates"), templates);
    start();
    pages.processCustomWebPages();
    EXPECT_EQ(pages.currentState(), kCustomWebIdle);

    QStringList expected = filesUnder(golden + QStringLiteral("/expected"));
    for (const QString& name : expected)
        EXPECT_EQ(read(output + QLatin1Char('/') + name), read(golden + QStringLiteral("/expected/") + name)) << qPrintable(name);
    expected << QStringLiteral("all_dials.jpg");  // the dial picture the pages show
    expected.sort();
    // Comparing the whole listing also catches files that should not be there, which the loop over
    // the expected names can't see.
    EXPECT_EQ(filesUnder(output), expected);  // .DS_Store neither copied ...
    EXPECT_TRUE(uploaded(QStringLiteral("all_dials.jpg"), kFTPUploadCustomWeb));
    EXPECT_TRUE(uploaded(QStringLiteral("img/logo.png"), kFTPUploadCustomWeb));
    for (const Upload& u : uploads)
        EXPECT_FALSE(u.path.contains(QStringLiteral(".DS_Store")));  // ... nor queued
}

TEST_F(CustomWebPagesThreadTest, NotTextByNameOrContentIsCopiedUnchanged)
{
    // The length is given because the text holds a NUL: 13 bytes before it, the NUL itself and 4
    // after it make 18. Without the length the array would end at the NUL and the page would be
    // plain text.
    const QByteArray withNul("<p>CT$ D$</p>\0more", 18);
    write(templates + QStringLiteral("/data.htm"), withNul);
    // The last extension decides, so ".txt" in the middle doesn't make this a text file and D$
    // stays as it is.
    write(templates + QStringLiteral("/photo.txt.jpg"), "D$ \xe9");
    write(templates + QStringLiteral("/sub/deep/page.htm"), "D$");
    start();
    pages.processCustomWebPages();
    EXPECT_EQ(read(output + QStringLiteral("/data.htm")), withNul);
    EXPECT_EQ(read(output + QStringLiteral("/photo.txt.jpg")), QByteArray("D$ \xe9"));
    // Subfolders of the output are made as needed.
    EXPECT_EQ(read(output + QStringLiteral("/sub/deep/page.htm")), QByteArray("16 Jun 2024 21:32"));
    EXPECT_EQ(pages.currentState(), kCustomWebIdle);
}

TEST_F(CustomWebPagesThreadTest, LinksOutOfTheFolderAndFifosAreNotPublished)
{
    write(templates + QStringLiteral("/index.htm"), "ok");
    write(work.path() + QStringLiteral("/private.txt"), "secret");
    ASSERT_TRUE(QFile::link(work.path() + QStringLiteral("/private.txt"), templates + QStringLiteral("/private.txt")));
    // Opening a FIFO for reading blocks until something opens it for writing, and nothing here
    // does.
    ASSERT_EQ(::mkfifo(QFile::encodeName(templates + QStringLiteral("/pipe.htm")).constData(), 0600), 0);
    start();
    pages.processCustomWebPages();  // a FIFO would block it here
    EXPECT_EQ(filesUnder(output), (QStringList{QStringLiteral("all_dials.jpg"), QStringLiteral("index.htm")}));
    EXPECT_EQ(uploads.size(), 1u);
    EXPECT_EQ(pages.currentState(), kCustomWebIdle);
}

TEST_F(CustomWebPagesThreadTest, AJournalHoldingATagIsPublishedLiterallyAndTheRunEnds)
{
    // The inserted text holds both a tag with a value and the journal's own tag. If inserted text
    // were scanned again, the first would turn into 21.5 and the second would insert the journal
    // without end.
    host.journal = [](int) { return QStringLiteral("<p>It was CT$ and JOURNT$ today</p>"); };
    host.keys = [](int) { return QStringLiteral("21.5"); };
    write(templates + QStringLiteral("/journal.htm"), "JOURNT$ now CT$");
    start();
    pages.processCustomWebPages();
    EXPECT_EQ(read(output + QStringLiteral("/journal.htm")), QByteArray("<p>It was CT$ and JOURNT$ today</p> now 21.5"));
    EXPECT_EQ(pages.currentState(), kCustomWebIdle);
}

TEST_F(CustomWebPagesThreadTest, UploadKindsAndWhenNothingIsQueued)
{
    write(templates + QStringLiteral("/index.htm"), "L$");
    write(work.path() + QStringLiteral("/extra/report.txt"), "D$");
    start();
    pages.processCustomWebPages();
    EXPECT_TRUE(uploaded(QStringLiteral("index.htm"), kFTPUploadCustomWeb));

    // An extra file lies outside the template folder. It is expanded like a page, lands in the
    // output under its bare name and is queued with the second worker's kind.
    ASSERT_TRUE(pages.addAuxFile(work.path() + QStringLiteral("/extra/report.txt"), true));
    pages.checkPrefsTest();
    EXPECT_TRUE(uploaded(QStringLiteral("report.txt"), kFTPUploadCustomWebThread2));
    EXPECT_EQ(read(output + QStringLiteral("/report.txt")), QByteArray("16 Jun 2024 21:32"));

    uploads.clear();
    // Asks for a test run, which the next call carries out: it queues no uploads, although
    // uploading is still switched on here.
    pages.processCustomWebPagesForPrefs();
    pages.processCustomWebPages();
    EXPECT_TRUE(uploads.empty());
    EXPECT_FALSE(pages.working_for_prefs);  // the test run ended

    set("CustomWebPagesFTPEnabled", "NO");
    // The test run is over, so now the preference alone keeps the queue empty.
    pages.processCustomWebPages();
    EXPECT_TRUE(uploads.empty());
    EXPECT_TRUE(QFile::exists(output + QStringLiteral("/index.htm")));
}

TEST_F(CustomWebPagesThreadTest, ExtraFileQueueHoldsEleven)
{
    start();
    // Nothing empties the queue between these calls, so each one takes a slot and the call after
    // the loop is refused.
    for (int i = 0; i < CustomWebPagesThread::kMaxAuxFiles; ++i)
        EXPECT_TRUE(pages.addAuxFile(QStringLiteral("/x/%1.htm").arg(i), false));
    EXPECT_FALSE(pages.addAuxFile(QStringLiteral("/x/12.htm"), false));
}

TEST_F(CustomWebPagesThreadTest, RunStartsTwoSecondsAfterTheSampleOrAtTheTimeout)
{
    set("CustomWebPagesSync", "1");
    set("customWebUploadRateMenu", 900);
    write(templates + QStringLiteral("/index.htm"), "x");
    start();
    const double t0 = clock.now();
    sampleAt = t0 + 30.0;
    pages.doProcessing();
    ASSERT_TRUE(pages.lastRunDate().isValid());
    const double started = double(pages.lastRunDate().toMSecsSinceEpoch()) / 1000.0 - t0;
    // The sample comes at 30 s and the run 2 s later, at 32 s. The 0.2 s above that leaves room
    // for the length of the waiting steps.
    EXPECT_GE(started, 32.0);
    EXPECT_LT(started, 32.2);
    // The timer is armed 10 s short of the period: 900 - 10 = 890.
    EXPECT_EQ(pages.runTimerInterval(), 890.0);
    EXPECT_EQ(logged(QStringLiteral("Timed out")), 0);

    sampleAt = 0;  // no sample comes
    const double t1 = clock.now();
    pages.doProcessing();
    const double late = double(pages.lastRunDate().toMSecsSinceEpoch()) / 1000.0 - t1;
    // The timeout of 600 s is followed by the same 2 s delay, which gives 602.
    EXPECT_GE(late, 602.0);
    EXPECT_LT(late, 602.2);
    EXPECT_EQ(logged(QStringLiteral("CustomWeb: Timed out after 10 minutes waiting - uploading now.")), 1);
}

TEST_F(CustomWebPagesThreadTest, PeriodIsNeverShorterThanAMinute)
{
    set("CustomWebPagesSync", "0");
    // Ten seconds come off the period and the result is held at 60 or more: 70 gives exactly 60,
    // while 5 and 0 would fall below it and are raised.
    const struct
    {
        int period;
        double armed;
    } cases[] = {{900, 890.0}, {70, 60.0}, {5, 60.0}, {0, 60.0}};
    start();
    for (const auto& c : cases) {
        set("customWebUploadRateMenu", c.period);
        pages.doProcessing();
        EXPECT_EQ(pages.runTimerInterval(), c.armed) << c.period;
    }
    // Before the first sample: every 60 s, and no run.
    host.ready = false;
    pages.setup();
    pages.doProcessing();
    EXPECT_EQ(pages.runTimerInterval(), 60.0);
}

TEST_F(CustomWebPagesThreadTest, AMissingFolderIsAnErrorUntilAGoodRun)
{
    set("CustomWebPageHTMLPath", work.path() + QStringLiteral("/gone"));
    start();
    pages.processCustomWebPages();
    pages.processCustomWebPages();
    EXPECT_EQ(pages.currentState(), kCustomWebError);
    // Two failed runs leave one line, so a lasting error doesn't fill the log.
    EXPECT_EQ(logged(QStringLiteral("Custom Web pages source path doesn't exist.")), 1);

    set("CustomWebPageHTMLPath", templates);
    pages.processCustomWebPages();
    EXPECT_EQ(pages.currentState(), kCustomWebIdle);
}

TEST_F(CustomWebPagesThreadTest, AnOutputFolderWithoutItsParentFailsEveryWrite)
{
    set("CustomWebPageSavePath1", work.path() + QStringLiteral("/no/parent/out"));
    write(templates + QStringLiteral("/index.htm"), "x");
    start();
    pages.processCustomWebPages();
    EXPECT_EQ(pages.currentState(), kCustomWebError);
    // At least one, because each file that can't be written may log the message again.
    EXPECT_GE(logged(QStringLiteral("Couldn't make directory for temporary custom web files.")), 1);
}

TEST_F(CustomWebPagesThreadTest, AReaderNeverSeesAPartialPage)
{
    // The two versions differ in both letter and length, so a cut-off or mixed page equals neither
    // of them.
    const QByteArray a(100000, 'a'), b(50000, 'b');
    write(work.path() + QStringLiteral("/a.htm"), a);
    write(work.path() + QStringLiteral("/b.htm"), b);
    start();
    // The page must exist before the reader starts, or reading a missing file would count as
    // partial.
    pages.copyToTemp(work.path() + QStringLiteral("/a.htm"), QStringLiteral("page.htm"), true);
    std::atomic<bool> done{false};
    std::atomic<int> partial{0}, reads{0};
    std::thread reader([&] {
        while (!done) {
            const QByteArray seen = read(output + QStringLiteral("/page.htm"));
            if (seen != a && seen != b)
                ++partial;
            ++reads;
        }
    });
    // Even passes write b and odd ones a. The page starts as a, so every pass changes its content.
    for (int i = 0; i < 200; ++i)
        pages.copyToTemp(work.path() + (i % 2 ? QStringLiteral("/a.htm") : QStringLiteral("/b.htm")),
                         QStringLiteral("page.htm"), true);
    done = true;
    reader.join();
    // Without a single read, the zero below would prove nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(partial.load(), 0);
}

TEST_F(CustomWebPagesThreadTest, WebcamPicturesAreCopiedAndQueuedAfterTheHandOff)
{
    set("webPath", work.path());
    write(work.path() + QStringLiteral("/SLWeb/webcam.jpg"), "frame");
    write(work.path() + QStringLiteral("/SLWeb/webcam640.jpg"), "frame640");
    write(work.path() + QStringLiteral("/SLWeb/webcam320.jpg"), "not asked for");
    host.webCam = 2;
    write(templates + QStringLiteral("/cam.htm"), "WCAM$ WCAM640$");
    start();
    pages.processCustomWebPages();  // no controller to ask: the run ends without pictures
    EXPECT_EQ(logged(QStringLiteral("Failed to generate web-cam picture.")), 1);
    // The template's WCAM640$ asks for this size; no tag asks for the 320 one.
    EXPECT_TRUE(pages.needWebCam640());
    EXPECT_FALSE(pages.needWebCam320());

    pages.webcamComplete();  // the controller's answer
    EXPECT_EQ(read(output + QStringLiteral("/webcam.jpg")), QByteArray("frame"));
    EXPECT_EQ(read(output + QStringLiteral("/webcam640.jpg")), QByteArray("frame640"));
    // The 320 picture does exist in the source folder, so its absence here shows it was left out
    // on purpose.
    EXPECT_FALSE(QFile::exists(output + QStringLiteral("/webcam320.jpg")));
    EXPECT_TRUE(uploaded(QStringLiteral("webcam640.jpg"), kFTPUploadCustomWeb));
    EXPECT_EQ(pages.currentState(), kCustomWebIdle);
}

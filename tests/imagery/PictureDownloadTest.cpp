#include <gtest/gtest.h>

#include <QDataStream>
#include <QElapsedTimer>
#include <QThread>

#include "imagery/PictureDownload.h"
#include "ImageryTestSupport.h"
#include "support/TestCertificate.h"

namespace {

using Outcome = PictureDownload::Outcome;


struct PictureDownloadTest : ::testing::Test
{
    void SetUp() override { ASSERT_TRUE(server.isUp()) << server.problem().toStdString(); }
    PictureServer server;
};

} // namespace

TEST_F(PictureDownloadTest, APictureArrivesWholeAndThroughRedirectsUpToFive)
{
    PictureDownload download{PictureDownload::Limits()};
    for (const char* path : {"/files/picture.jpg", "/redirect/1", "/redirect/5"}) {
        const PictureDownload::Result r = download.download(server.url(QString::fromLatin1(path)));
        ASSERT_EQ(r.outcome, Outcome::Ok) << path << " " << r.error.toStdString();
        EXPECT_EQ(r.data, server.picture()) << path;
        EXPECT_TRUE(PictureDownload::isPicture(r.data));
    }
    const PictureDownload::Result six = download.download(server.url(QStringLiteral("/redirect/6")));
    EXPECT_FALSE(six.ok());
    EXPECT_TRUE(six.data.isEmpty());
}

TEST_F(PictureDownloadTest, TextIsNotAPicture)
{
    PictureDownload download{PictureDownload::Limits()};
    const PictureDownload::Result r = download.download(server.url(QStringLiteral("/notpicture")));
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(PictureDownload::isPicture(r.data));
    EXPECT_FALSE(PictureDownload::isPicture(QByteArray()));
}

// Qt's network access reads file: and data: itself; they never get that far.
TEST_F(PictureDownloadTest, OtherSchemesAreRefusedBeforeAnyRequest)
{
    const QString local = server.folder() + QStringLiteral("/picture.jpg");
    const QString inlinePicture = QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(server.picture().toBase64());
    PictureDownload download{PictureDownload::Limits()};
    for (const QString& address : {QUrl::fromLocalFile(local).toString(), inlinePicture,
                                   QStringLiteral("ftp://127.0.0.1/picture.jpg"), QStringLiteral("http:///nohost"),
                                   QStringLiteral("/files/picture.jpg")}) {
        const PictureDownload::Result r = download.download(address);
        EXPECT_EQ(r.outcome, Outcome::Refused) << address.left(60).toStdString();
        EXPECT_TRUE(r.data.isEmpty());
    }
}

TEST_F(PictureDownloadTest, ARedirectToAFileIsRefused)
{
    PictureDownload download{PictureDownload::Limits()};
    const PictureDownload::Result r = download.download(server.url(QStringLiteral("/tofile")));
    EXPECT_EQ(r.outcome, Outcome::Refused) << r.error.toStdString();
    EXPECT_TRUE(r.data.isEmpty());
}

// Each case meets one limit; the others are the usual ones, so that a slow
// machine meets no other first.
TEST_F(PictureDownloadTest, BodiesAreCutAtTheCapAndTransfersAtTheirLimits)
{
    const PictureDownload::Limits usual;
    struct Case
    {
        const char* path;
        Outcome outcome;
        const char* why;  // which limit cut it
        int transferTimeoutMs;
        int deadlineMs;
        int atLeastMs;
    };
    const Case cases[] = {
        {"/endless", Outcome::TooLarge, "larger than 1048576 bytes", usual.transferTimeoutMs, usual.deadlineMs, 0},
        // its declared length
        {"/huge", Outcome::TooLarge, "larger than 1048576 bytes", usual.transferTimeoutMs, usual.deadlineMs, 0},
        {"/slow", Outcome::TimedOut, "nothing received for 1000 ms", 1000, usual.deadlineMs, 1000},
        // bytes keep coming
        {"/trickle", Outcome::TimedOut, "not complete after 2500 ms", usual.transferTimeoutMs, 2500, 2500},
    };
    for (const Case& c : cases) {
        PictureDownload::Limits limits;
        limits.cap = 1 << 20;
        limits.transferTimeoutMs = c.transferTimeoutMs;
        limits.deadlineMs = c.deadlineMs;
        PictureDownload download(limits);
        QElapsedTimer clock;
        clock.start();
        const PictureDownload::Result r = download.download(server.url(QString::fromLatin1(c.path)));
        EXPECT_EQ(r.outcome, c.outcome) << c.path << " " << r.error.toStdString();
        EXPECT_TRUE(r.error.startsWith(QString::fromLatin1(c.why))) << c.path << " " << r.error.toStdString();
        EXPECT_TRUE(r.data.isEmpty()) << c.path;
        EXPECT_GE(clock.elapsed(), c.atLeastMs * 9 / 10) << c.path;
    }
}

TEST_F(PictureDownloadTest, LogTextsCarryNoCredentialsOrQuery)
{
    EXPECT_EQ(PictureDownload::forLog(QUrl(QStringLiteral("https://me:secret@example.org/sat.jpg?key=abc#x"))),
              QStringLiteral("https://example.org/sat.jpg"));
    PictureDownload download{PictureDownload::Limits()};
    QString address = server.url(QStringLiteral("/missing?token=abc"));
    address.replace(QStringLiteral("http://"), QStringLiteral("http://me:secret@"));
    const PictureDownload::Result r = download.download(address);
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_FALSE(r.error.contains(QStringLiteral("secret")));
    EXPECT_FALSE(r.error.contains(QStringLiteral("token")));
    EXPECT_FALSE(r.error.contains(QStringLiteral("me:")));
}

// The server's certificate is checked: one nobody vouches for gets nothing.
TEST_F(PictureDownloadTest, AnUntrustedCertificateIsRefused)
{
    TestCertificate certificate;
    ASSERT_TRUE(certificate.make());
    PortPeer tls;
    ASSERT_TRUE(tls.start(QStringLiteral("python3"),
                          {QStringLiteral(SKYLOOM_TEST_PEERS "/feed_server.py"), server.folder(),
                           QStringLiteral("--tls"), certificate.certificatePath(), certificate.keyPath()}))
        << tls.problem().toStdString();
    PictureDownload download{PictureDownload::Limits()};
    const PictureDownload::Result r =
        download.download(QStringLiteral("https://127.0.0.1:%1/picture.jpg").arg(tls.port()));
    EXPECT_EQ(r.outcome, Outcome::Failed) << r.error.toStdString();
    EXPECT_TRUE(r.data.isEmpty());
}

// A small file that claims a huge picture is not decoded at all.
TEST(PictureDecode, APictureBeyondTheDecodeLimitIsNotAPicture)
{
    auto bmp = [](qint32 width, qint32 height) {
        QByteArray pixels(16, '\x7f');
        QByteArray data;
        QDataStream out(&data, QIODevice::WriteOnly);
        out.setByteOrder(QDataStream::LittleEndian);
        out.writeRawData("BM", 2);
        out << quint32(54 + pixels.size()) << quint32(0) << quint32(54);
        out << quint32(40) << width << height << quint16(1) << quint16(32) << quint32(0)
            << quint32(pixels.size()) << qint32(2835) << qint32(2835) << quint32(0) << quint32(0);
        out.writeRawData(pixels.constData(), int(pixels.size()));
        return data;
    };
    EXPECT_TRUE(PictureDownload::isPicture(bmp(2, 2)));
    EXPECT_FALSE(PictureDownload::isPicture(bmp(12000, 12000)));
}

// A thread asked to quit ends its download as a failure, never as a short
// picture.
TEST_F(PictureDownloadTest, AQuitDuringADownloadIsAFailure)
{
    PictureDownload::Result r;
    r.outcome = Outcome::Ok;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        PictureDownload download{PictureDownload::Limits()};
        r = download.download(server.url(QStringLiteral("/trickle")));
    }));
    thread->start();
    QThread::msleep(800);  // some bytes arrive
    thread->exit();
    ASSERT_TRUE(thread->wait(5000));
    EXPECT_EQ(r.outcome, Outcome::Failed) << r.error.toStdString();
    EXPECT_TRUE(r.data.isEmpty());
}

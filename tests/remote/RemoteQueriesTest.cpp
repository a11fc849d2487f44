// The web tag, data and image domains of the remote-control protocol.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <gif_lib.h>

#include "RemoteTestSupport.h"
#include "platform/Defaults.h"
#include "platform/GifWriter.h"
#include "publishing/WebTags.h"
#include "remote/CustomWebTagProcessor.h"
#include "remote/DataProcessor.h"
#include "remote/ImageProcessor.h"
#include "support/FreshSettingsTest.h"

namespace {

// A parameter that was not sent. It differs from t(""), which is a text that is present but empty;
// the checks on replies rely on the same difference.
const OptionalText none;
// Takes Latin-1, so expected texts with a degree sign are built with fromUtf8 instead.
OptionalText t(const char* text) { return QString::fromLatin1(text); }

// ---- data ----

TEST(DataQueries, GetDataSeries)
{
    FakeRemoteController c;
    c.existingTypes = {1};
    // A start value that no reply uses, so a processor that leaves the code untouched on success
    // does not pass.
    int error = 99;
    // Every step-th minute below n, the newest first.
    OptionalText reply = DataProcessor::sharedInstance().processQuery(c, "getData", t("1"), t("60"), t("10"), error);
    EXPECT_EQ(error, 0);
    ASSERT_TRUE(reply);
    std::vector<double> values;
    // The piece before the first value holds only the opening of the array, and mid(1) drops it;
    // of each other piece the text up to the next tag is the number.
    for (const QString& part : reply->split(QStringLiteral("<real>")).mid(1))
        values.push_back(part.section(QLatin1Char('<'), 0, 0).toDouble());
    // The fake answers every index with the index itself, so the values show which samples were
    // asked for: 0 to 50 in tens, with 60 left out because the range ends below n.
    EXPECT_EQ(values, std::vector<double>({0, 10, 20, 30, 40, 50})) << reply->toStdString();
    EXPECT_TRUE(reply->startsWith("<array>") && reply->endsWith("</array>")) << reply->toStdString();

    // 20001 minutes every 2: 10001 values; 10001 every minute: too many.
    reply = DataProcessor::sharedInstance().processQuery(c, "getData", t("1"), t("20001"), t("2"), error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(reply->count(QStringLiteral("<real>")), 10001);
    // Both requests would cover 10001 indexes, 0 to 20000 by twos and 0 to 10000 by ones. What
    // differs is the whole quotient of minutes and step: 10000 for the one answered, 10001 for the
    // one refused. The unchanged count shows that the refusal comes before the controller is asked
    // for any sample.
    const int asked = c.seriesAsked;
    reply = DataProcessor::sharedInstance().processQuery(c, "getData", t("1"), t("10001"), t("1"), error);
    EXPECT_EQ(error, -5);
    EXPECT_EQ(c.seriesAsked, asked);
}

// The cases also fix the order of the checks. With minutes and step both 0 the code is -6, so the
// minutes are judged before the step; type 7 with 600000 minutes gives -3, so an unknown channel
// is reported before a range that is too long.
TEST(DataQueries, GetDataRefusals)
{
    FakeRemoteController c;
    c.existingTypes = {1};
    const struct
    {
        OptionalText p1, p2, p3;
        int code;
    } cases[] = {
        {t("1"), t("60"), none, -4},
        {t("1"), t("-5"), t("1"), -6},
        {t("1"), t("60"), t("-1"), -7},
        {t("1"), t("0"), t("0"), -6},
        {t("7"), t("60"), t("1"), -3},
        {t("7"), t("600000"), t("1"), -3},
        // Numbers that do not fit in 32 bits are refused, not cut to their
        // low bits (5, 1, and type 1).
        {t("1"), t("4294967301"), t("1"), -4},
        {t("1"), t("60"), t("4294967297"), -4},
        {t("4294967297"), t("60"), t("1"), -4},
        {t("1"), t("-4294967295"), t("1"), -4},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.code);
        int error = 0;
        const OptionalText reply = DataProcessor::sharedInstance().processQuery(c, "getData", k.p1, k.p2, k.p3, error);
        EXPECT_EQ(error, k.code);
        // A refusal still carries a reply, an empty text. Without a host, further down, there is
        // no reply at all.
        EXPECT_EQ(reply, OptionalText(QString()));
    }
    EXPECT_EQ(c.seriesAsked, 0);
    c.hasHost = false;
    int error = 0;
    EXPECT_FALSE(DataProcessor::sharedInstance().processQuery(c, "getData", t("1"), t("6"), t("1"), error));
    EXPECT_EQ(error, -2);
}

// A channel's value is the newest sample's quantity of its type; the host's
// channel counts only for a type the sample has no place for.
TEST(DataQueries, GetChannelValue)
{
    FakeRemoteController c;
    // Replies have four decimals, rounded: 12.34567 goes out as 12.3457.
    c.sample.temperature_C = 12.34567;
    c.sample.cloudBase_ft = 1000;
    // A channel's index is its place in this list, and each entry is a type with its reading. The
    // 99.0 entries are decoys: types 1, 500 and 2 have to be answered from the sample, so 99 must
    // not show up in any reply. Type 16 is the one that takes the channel's own reading.
    c.readings = {{1, 99.0}, {500, 99.0}, {2, 99.0}, {16, 31.5}, {16, std::nullopt}};
    const struct
    {
        const char* index;
        const char* reply;
        int code;
    } cases[] = {
        {"0", "<real>12.3457</real>", 0},
        // A cloud base in feet goes out in metres.
        {"1", "<real>304.8000</real>", 0},
        // No dew point in the sample, whatever the channel holds; a five-minute
        // gust (no place in a sample) with and without a reading.
        {"2", "<real>-10000.0000</real>", 0},
        {"3", "<real>31.5000</real>", 0},
        {"4", "<real>-10000.0000</real>", 0},
        {"5", "<real>0</real>", -3},
        {"-1", "<real>0</real>", -3},
        {"4294967296", "", -4},  // not channel 0
    };
    // A quantity without a value is no error: it goes out as -10000.0000 with code 0. An index
    // outside the list gives a zero with -3, and one that does not fit in 32 bits (2 to the 32nd,
    // whose low bits are 0) an empty text with -4.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.index);
        int error = 0;
        EXPECT_EQ(DataProcessor::sharedInstance().processQuery(c, "getChannelValue", t(k.index), none, none, error),
                  t(k.reply));
        EXPECT_EQ(error, k.code);
    }
    int error = 0;
    // Command names are compared with their case, so the same query in small letters is an unknown
    // command.
    EXPECT_EQ(DataProcessor::sharedInstance().processQuery(c, "getchannelvalue", t("0"), none, none, error), t(""));
    EXPECT_EQ(error, -1);
}

// ---- images ----

QByteArray jpegOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// Opaque and much wider than high, so that fitting it into a square has to leave bands, which the
// GIF test looks for.
QImage graphPicture()
{
    QImage image(520, 280, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QPen(Qt::blue, 3));
    p.drawLine(0, 200, 520, 40);
    return image;
}

QByteArray bytesOfReply(const QString& reply)
{
    if (!reply.startsWith("<string>") || !reply.endsWith("</string>"))
        return {};
    // The opening tag has 8 characters and the closing one 9, 17 together. A reply of 21
    // characters thus holds 4 hex digits, which decode to 2 bytes.
    return QByteArray::fromHex(reply.mid(8, reply.size() - 17).toLatin1());
}

// The read callback for giflib. UserData is the pointer given to DGifOpen, so it has to be the
// open QBuffer; the result is the number of bytes read, and giflib takes a short count as a
// failure.
int readFromBuffer(GifFileType* gif, GifByteType* out, int length)
{
    auto* buffer = static_cast<QBuffer*>(gif->UserData);
    return int(buffer->read(reinterpret_cast<char*>(out), length));
}

// The size giflib reads from GIF bytes; (-1, -1) when they are no GIF.
QSize gifSize(QByteArray bytes)
{
    // QBuffer needs a byte array it may change, which is why the function takes its argument by
    // value.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    int error = 0;
    GifFileType* gif = DGifOpen(&buffer, readFromBuffer, &error);
    if (!gif)
        return {-1, -1};
    QSize size(-1, -1);
    // The size counts only after the whole file has been decoded and holds exactly one picture; a
    // good header with broken data after it still gives (-1, -1).
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1)
        size = QSize(gif->SWidth, gif->SHeight);
    // Frees the structure gif points to, so the size has to be copied out before this.
    DGifCloseFile(gif, &error);
    return size;
}

TEST(ImageQueries, BasicGraphAsJpegOrFittedGif)
{
    FakeRemoteController c;
    c.graphPicture = jpegOf(graphPicture());
    ImageProcessor& images = ImageProcessor::sharedInstance();
    int error = 0;
    OptionalText reply = images.processQuery(c, "getBasicGraph", t("4"), none, none, error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(c.askedSelector, 4);
    ASSERT_TRUE(reply);
    // Without a size the controller's bytes are passed on unchanged, still as JPEG.
    EXPECT_EQ(bytesOfReply(*reply), *c.graphPicture);

    reply = images.processQuery(c, "getBasicGraph", t("4"), t("100"), t("100"), error);
    ASSERT_TRUE(reply);
    const QByteArray gif = bytesOfReply(*reply);
    EXPECT_EQ(gifSize(gif), QSize(100, 100));
    // Fitted and centred: the wide graph leaves transparent bands above and below.
    const QImage shown = QImage::fromData(gif, "GIF").convertToFormat(QImage::Format_ARGB32);
    // Fitting 520 x 280 into 100 x 100 scales it to 100 x 54 or so, which leaves about 23 rows
    // free on either side. Row 5 lies in the upper band and row 50 inside the graph.
    EXPECT_EQ(qAlpha(shown.pixel(50, 5)), 0);
    EXPECT_EQ(qAlpha(shown.pixel(50, 50)), 255);

    // Its own size: not scaled, still a GIF.
    reply = images.processQuery(c, "getBasicGraph", t("4"), t("520"), t("280"), error);
    EXPECT_EQ(gifSize(bytesOfReply(*reply)), QSize(520, 280));
}

// Each side may be 1 to 2048, and a size needs both sides. The graphs take it as second and third
// parameter, after the selector or uid, the webcam as first and second.
TEST(ImageQueries, SizesAreBounded)
{
    FakeRemoteController c;
    c.graphPicture = jpegOf(graphPicture());
    // These bytes are no picture. They are enough here, because the size of a custom graph is
    // handed to the controller, which the fake only records.
    c.customPicture = QByteArray("jpeg");
    ImageProcessor& images = ImageProcessor::sharedInstance();
    const struct
    {
        const char* command;
        OptionalText p1, p2, p3;
        int code;
    } cases[] = {
        {"getBasicGraph", t("4"), t("100"), none, -4},  // a width alone
        {"getBasicGraph", t("4"), t("5000"), t("100"), -4},
        {"getBasicGraph", t("4"), t("100"), t("-3"), -4},
        {"getBasicGraph", t("4"), t("0"), t("100"), -4},
        {"getBasicGraph", none, none, none, -8},
        {"getCustomGraph", t("1700000000"), t("2049"), t("10"), -4},
        {"getBasicGraph", t("4"), t("10"), t("2049"), -4},
        {"getBasicGraph", t("4"), t("4294967396"), t("100"), -4},  // not 100 wide
        {"getBasicGraph", t("4294967300"), none, none, -4},  // not graph 4
        {"getCustomGraph", none, none, none, -4},
        {"getWebCam", t("640"), none, none, -4},
        {"getWebCam", t("5000"), t("480"), none, -4},
        {"getImage", none, none, none, -1},
    };
    // Unlike a refused getData, a refused picture has no reply at all. The two large numbers are 2
    // to the 32nd plus 100 and plus 4, which would turn into valid values if cut to 32 bits.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.command);
        int error = 0;
        EXPECT_FALSE(images.processQuery(c, k.command, k.p1, k.p2, k.p3, error));
        EXPECT_EQ(error, k.code);
    }
    // The largest size is still made.
    int error = 0;
    EXPECT_TRUE(images.processQuery(c, "getBasicGraph", t("4"), t("2048"), t("1"), error));
    EXPECT_TRUE(images.processQuery(c, "getCustomGraph", t("1700000000"), t("2048"), t("2048"), error));
    EXPECT_EQ(c.askedUid, 1700000000);
    EXPECT_EQ(c.askedSize, QSize(2048, 2048));
}

// Runs on fresh settings because the place of the webcam picture comes from them.
class WebcamQueries : public FreshSettingsTest
{
};

// Takes the obstacles away one after another, so each code shows which check comes first: the
// camera's status (-2), then night (-3), then the missing picture file (-6).
TEST_F(WebcamQueries, StatusNightAndPicture)
{
    Defaults::sharedInstance().setObject(m_home.path() + "/Media/", QStringLiteral("MediaPath"));
    FakeRemoteController c;
    ImageProcessor& images = ImageProcessor::sharedInstance();
    int error = 0;
    c.webcamStatus = 1;
    EXPECT_FALSE(images.processQuery(c, "getWebCam", none, none, none, error));
    EXPECT_EQ(error, -2);
    c.webcamStatus = 0;
    c.night = true;
    EXPECT_FALSE(images.processQuery(c, "getWebCam", none, none, none, error));
    EXPECT_EQ(error, -3);
    c.night = false;
    EXPECT_FALSE(images.processQuery(c, "getWebCam", none, none, none, error));
    EXPECT_EQ(error, -6);

    // QImage::save() does not create folders, so the path has to exist first.
    QDir().mkpath(m_home.path() + "/Media/Pictures");
    ASSERT_TRUE(graphPicture().save(ImageProcessor::webcamPictureFile(), "JPEG"));
    OptionalText reply = images.processQuery(c, "getWebCam", t("320"), t("240"), none, error);
    ASSERT_TRUE(reply);
    // The file is a JPEG but the reply is a PNG. It has exactly the size asked for, although 320 x
    // 240 has other proportions than 520 x 280.
    const QImage png = QImage::fromData(bytesOfReply(*reply), "PNG");
    EXPECT_EQ(png.size(), QSize(320, 240));
    reply = images.processQuery(c, "getWebCam", none, none, none, error);
    EXPECT_EQ(QImage::fromData(bytesOfReply(*reply), "PNG").size(), QSize(520, 280));
}

TEST(GifWriter, WritesPicturesGiflibReads)
{
    EXPECT_TRUE(GifWriter::encode(QImage()).isEmpty());
    // Wider than 256, so the red channel starts again at 0 from x = 256. Row 0 is fully
    // transparent and the others opaque, which lets the alpha checks tell the two apart.
    QImage gradient(300, 7, QImage::Format_ARGB32);
    for (int x = 0; x < 300; ++x)
        for (int y = 0; y < 7; ++y)
            gradient.setPixel(x, y, qRgba(x % 256, (x * 7) % 256, y * 30, y == 0 ? 0 : 255));
    const QByteArray gif = GifWriter::encode(gradient);
    EXPECT_EQ(gifSize(gif), QSize(300, 7));
    const QImage back = QImage::fromData(gif, "GIF").convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(back.pixel(10, 0)), 0);
    EXPECT_EQ(qAlpha(back.pixel(10, 3)), 255);
    // A GIF picture has at most 256 colours, so the red of 200 may come back as a near one; 24 is
    // the distance allowed.
    EXPECT_NEAR(qRed(back.pixel(200, 3)), 200, 24);
}

// ---- web tags ----

class WebTagQueries : public FreshSettingsTest
{
};

// Tags answered from the settings, without the controller. Positions are stored in hundredths of a
// minute: 120050 is 1200.5 minutes, or 20° 0' 30", and 309025 is 3090.25 minutes, or 51° 30' 15".
// A negative latitude is southern and a positive longitude eastern. The elevation of 100 metres is
// about 328.08 feet, shown as 328.
TEST_F(WebTagQueries, OwnTags)
{
    FakeRemoteController c;
    CustomWebTagProcessor& tags = CustomWebTagProcessor::sharedInstance();
    Defaults& d = Defaults::sharedInstance();
    d.setObjects({{"locLatitude", -120050}, {"locLongitude", 309025}, {"locElevation", "100"}, {"Location1", "Hill"}});
    const struct
    {
        const char* tag;
        const char* value;
    } cases[] = {
        {"Llat$", "20° 0' 30\"S"},
        {"Llong$", "51° 30' 15\"E"},
        {"BD$", "V3.30, Build 255 (64 bit)"},
        {"Lelevf$", "328"},
        {"Lelevm$", "100.0"},
        {"L$", "Hill"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.tag);
        int error = 99;
        EXPECT_EQ(tags.processTag(c, QString::fromLatin1(k.tag), error), QString::fromUtf8(k.value));
        EXPECT_EQ(error, 0);
    }
    // A latitude of 0 is southern.
    d.setObject(0, QStringLiteral("locLatitude"));
    int error = 0;
    EXPECT_EQ(tags.processTag(c, "Llat$", error), QString::fromUtf8("0° 0' 0\"S"));
    // Holds for all the tags above, since the same controller served every call.
    EXPECT_TRUE(c.askedTag.isEmpty());
}

TEST_F(WebTagQueries, EngineTagsStatQueriesAndUnknownTags)
{
    FakeRemoteController c;
    CustomWebTagProcessor& tags = CustomWebTagProcessor::sharedInstance();
    int error = 0;
    c.tagValue = QStringLiteral("12.3 °C");
    EXPECT_EQ(tags.processTag(c, "CT$", error), QStringLiteral("12.3 °C"));
    EXPECT_EQ(c.askedTag, "CT$");
    EXPECT_EQ(error, 0);
    // Tags are compared exactly.
    c.askedTag.clear();
    // An unknown tag gets an empty text and -1, while a known tag without a value, checked next,
    // gets no reply and code 0.
    EXPECT_EQ(tags.processTag(c, "ct$", error), QString());
    EXPECT_EQ(error, -1);
    EXPECT_TRUE(c.askedTag.isEmpty());
    // A source without a value: no reply.
    c.tagValue.reset();
    EXPECT_FALSE(tags.processTag(c, "CF$", error));
    EXPECT_EQ(error, 0);
    // A statistics query needs its closing "$".
    EXPECT_EQ(tags.processTag(c, "STAT$MAX,TEMP,TODAY$", error), QStringLiteral("result of MAX,TEMP,TODAY"));
    // The fake repeats the query it is given, so the line above also shows that the leading STAT$
    // and the closing "$" are cut off before the controller sees it. Without the closing sign the
    // text is treated as an unknown tag.
    EXPECT_EQ(tags.processTag(c, "STAT$MAX,TEMP,TODAY", error), QString());
    EXPECT_EQ(error, -1);
}

// Each tag of the web tag list is answered by the side the list names: the
// page engine through the controller, or this domain itself; the rest are
// unknown here.
TEST_F(WebTagQueries, EveryListedTagIsAnsweredByItsSide)
{
    CustomWebTagProcessor& tags = CustomWebTagProcessor::sharedInstance();
    for (const WebTag& tag : WebTags::all()) {
        if (tag.isFamily())
            continue;
        const QString name = tag.name().toString();
        SCOPED_TRACE(name.toStdString());
        // A new controller for each tag: askedTag starts empty, so it tells whether this very tag
        // reached the engine.
        FakeRemoteController c;
        c.tagValue = QStringLiteral("engine value");
        int error = 99;
        const OptionalText reply = tags.processTag(c, name, error);
        // There is no default branch, so a new kind of side needs its own case here; otherwise its
        // tags go through the loop unchecked.
        switch (tag.remote) {
        case WebTagRemote::Engine:
            EXPECT_EQ(c.askedTag, name);
            EXPECT_EQ(reply, QStringLiteral("engine value"));
            EXPECT_EQ(error, 0);
            break;
        case WebTagRemote::Own:
            EXPECT_TRUE(c.askedTag.isEmpty());
            EXPECT_EQ(error, 0);
            break;
        case WebTagRemote::None:
            EXPECT_TRUE(c.askedTag.isEmpty());
            EXPECT_EQ(error, -1);
            break;
        }
    }
}

} // namespace

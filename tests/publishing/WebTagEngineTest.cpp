// The literal web tags and the order of the stages.
#include <gtest/gtest.h>

#include "publishing/FakeWebPagesHost.h"
#include "publishing/PublishingTestSupport.h"
#include "publishing/StoreHosts.h"
#include "publishing/HtmlText.h"
#include "publishing/WebTagEngine.h"
#include "weather/SampleValues.h"

namespace {

// A station with known values for every texts the pages show.
FakeWebPagesHost stationHost()
{
    FakeWebPagesHost h;
    // The current values by number, which must be 0 to 10 since the array is indexed directly. CT$
    // takes 0, CD$ 1, CC$ 6, CU$ 7, CWC$ 8 and CG$ 10.
    h.keys = [](int n) -> QString {
        static const char* const keys[] = {"21.5\u00b0C (+0.3)", "12.1\u00b0C (-0.1)", "5 km/h (+1)", "SW",
                                           "1013.2 mb (+0.4)",   "0.0 mm/h (0.0)",     "Fair & <dry>",
                                           "21:30 16 Jun 2024",  "20.9\u00b0C (0.0)",  "", "9 km/h (+2)"};
        return QString::fromUtf8(keys[n]);
    };
    h.trend = QStringLiteral("Rising slowly");
    h.domWindText = QStringLiteral("WSW");
    h.domWindDegrees = 247;
    h.windText = QStringLiteral("SW");
    h.windDegrees = QStringLiteral("225");
    h.bearingFrom = 210;
    h.bearingTo = 240;
    // Computes the derived values from one plain sample instead of listing them. deriveValues has
    // to run first, as sampleValue only reads what is in the sample. 20 degrees, 10 km/h and 50 %
    // give the 17.9 and 20.9 expected for AT_Aus$ and HUMIDEX$.
    h.derived = [](int selector) {
        WeatherSample s;
        s.temperature_C = 20;
        s.averageWindspeed_kmh = 10;
        s.rh = 50;
        deriveValues(s, WindChillWind::Average);
        return sampleValue(s, selector);
    };
    // Markup in outside texts, so that a missing escape shows in the page.
    h.forecast = QStringLiteral("<script>rain</script>");
    h.fact = QStringLiteral("Hail & <b>snow</b>");
    // Just under the 0.005 that a storm needs, so RSD$ must say N/A although a start date is set
    // below.
    h.storm = 0.004;
    h.stormStart = QDateTime(QDate(2024, 6, 14), QTime(9, 0));
    h.lastRain = QStringLiteral("Today (2.3 mm)");
    h.versionNumber = 2.5;
    h.buildNumber = 120;
    return h;
}

// One engine over one fake host. The engine sees later changes to the host, so tests switch the
// camera or the night on between two pages. Names asked for upload are gathered in `uploads`, in
// the order in which they are reported.
class WebTagEngineTest : public PublishingTest
{
protected:
    QString expand(const QString& text, bool php = false)
    {
        return engine.expand(text, php, clock.now());
    }
    FakeWebPagesHost host = stationHost();
    // Declared after `host`, because members are built in this order and the engine is given the
    // host when it is made.
    WebTagEngine engine{host};
    QStringList uploads;
    void SetUp() override
    {
        PublishingTest::SetUp();
        // Appends every name without removing repeats, so a test can see how often the engine
        // really asked for an upload.
        engine.addToUploadList = [this](const QString& name) { uploads << name; };
        set("timeUnitsMenu", 1);
        set("Location1", "Hill Top");
    }
};

} // namespace

TEST_F(WebTagEngineTest, LiteralTags)
{
    set("locLatitude", -1234);
    set("locLongitude", 0);
    set("locElevation", 100);
    // The latitude -1234 reads as 12.34 minutes south: 12' and 0.34 * 60 = 20 seconds. A longitude
    // of 0 is written with W, and 100 m gives 328 ft.
    const struct
    {
        // Some rows hold several tags, with the text between them kept as it is. The last row
        // checks that case matters and that unknown tags stay in the page.
        const char* tag;
        const char* value;
    } cases[] = {
        {"CT$", "21.5\u00b0C (+0.3)"},
        {"CD$", "12.1\u00b0C (-0.1)"},
        {"CWC$", "20.9\u00b0C (0.0)"},
        {"CG$", "9 km/h (+2)"},
        {"CU$", "21:30 16 Jun 2024"},
        {"AT_Aus$", "17.9"},
        {"HUMIDEX$", "20.9"},
        {"BTTEXT$", "Rising slowly"},
        {"DOMWDTEXT$ DOMWDDEGREES$ WDTEXT$ WDDEGREES$", "WSW 247 SW 225"},
        {"WINDBEARINGFROM10$-WINDBEARINGTO10$", "210-240"},
        {"CC$", "Fair &amp; &lt;dry&gt;"},
        {"CF$", "&lt;script&gt;rain&lt;/script&gt;"},
        {"WEATHERFACT$", "Hail &amp; &lt;b&gt;snow&lt;/b&gt;"},
        {"CSF$", "Not available from hardware"},
        {"RSD$", "N/A"},  // a storm of 0.005 or less has no start
        {"RLD$ RLDi$", "Today (2.3 mm) N/A"},
        {"BD$", "V2.50, Build 120 (64 bit)"},
        {"Llat$ Llong$", "0\u00b0 12' 20\"S 0\u00b0 0' 0\"W"},
        {"DOTSEPARATORS$Lelevm$ Lelevf$", "100.0 328"},
        {"L$ GN$", "Hill Top 1.jpg"},
        {"D$ | DUTC$", "16 Jun 2024 21:32 | 2024,6,16,20,32,35"},
        {"t24s$ t12$ da$ de$", "21:32:35 09:32 PM 06/16/24 16/06/24"},
        {"COMMSFAILFLAG$", "0"},
        {"ct$ CT NOSUCH$", "ct$ CT NOSUCH$"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expand(QString::fromUtf8(c.tag)), QString::fromUtf8(c.value)) << c.tag;
}

// Texts the user or the station wrote are shown as text in the finished
// page, never read as HTML.
TEST_F(WebTagEngineTest, OutsideTextsAreEscapedInTheFinishedPage)
{
    set("Location1", QStringLiteral("\u00dcn\u00ef <b>& Station"));
    host.stats = [](int) { return QStringLiteral("Records for \u00dcn\u00ef <b>& Station"); };
    host.noaa = [](int, const QDateTime&) { return QStringLiteral("NAME: <i>x</i>"); };
    const std::pair<const char*, const char*> cases[] = {
        {"L$", "&#220;n&#239; &lt;b&gt;&amp; Station"},
        {"ST$", "Records for &#220;n&#239; &lt;b&gt;&amp; Station"},
        {"STNOAAMO$", "NAME: &lt;i&gt;x&lt;/i&gt;"},
    };
    for (const auto& [tag, page] : cases)
        EXPECT_EQ(HtmlText::toAscii(expand(QString::fromLatin1(tag))), QByteArray(page)) << tag;
}

// The current values follow DOTSEPARATORS$ like every other number of the
// page: a point, ASCII digits and "-", whatever the language.
TEST_F(WebTagEngineTest, DotSeparatorsReachTheCurrentValues)
{
    // The default locale is shared by the whole process; the destructor puts it back however the
    // test ends.
    struct DefaultLocale
    {
        ~DefaultLocale() { QLocale::setDefault(QLocale::c()); }
    } restore;
    host.keys = [](int n) -> QString {
        // Created inside the callback, so it takes the default locale of the moment and follows
        // the loop below.
        QLocale l;
        // With group separators German would write 1.013,2, leaving a point that is no decimal
        // point.
        l.setNumberOptions(QLocale::OmitGroupSeparator);  // as the store writes them
        const QString t = l.toString(-3.0, 'f', 1) + QStringLiteral("\u00b0C (") + l.toString(0.5, 'f', 1) + u')';
        switch (n) {
        case 2: return l.toString(12.0, 'f', 0) + QStringLiteral(" km/h (") + l.toString(-2.0, 'f', 0) + u')';
        case 4: return l.toString(1013.2, 'f', 1) + QStringLiteral(" mb (") + l.toString(-0.4, 'f', 1) + u')';
        case 5: return l.toString(1.25, 'f', 2) + QStringLiteral(" in/h (0") + l.decimalPoint() + QStringLiteral("00)");
        default: return t;
        }
    };
    const char* page = "CT$|CD$|CWC$|CW$|CP$|CR$";
    const QString dotted = QStringLiteral("-3.0\u00b0C (0.5)|-3.0\u00b0C (0.5)|-3.0\u00b0C (0.5)|12 km/h (-2)|"
                                          "1013.2 mb (-0.4)|1.25 in/h (0.00)");
    // The languages differ from plain ASCII in different ways: German by its decimal comma,
    // Swedish also by its minus sign, Arabic by its digits. English is there to show that plain
    // numbers pass unchanged.
    for (const QLocale::Language language : {QLocale::German, QLocale::Swedish, QLocale::Arabic, QLocale::English}) {
        QLocale::setDefault(QLocale(language));
        SCOPED_TRACE(QLocale().name().toStdString());
        // The switch itself leaves no trace: the page equals the dotted text from its first
        // character.
        EXPECT_EQ(expand(QStringLiteral("DOTSEPARATORS$") + QString::fromLatin1(page)), dotted);
        // English already writes these numbers in the dotted form, so a difference can't be asked
        // of it.
        if (language != QLocale::English) {  // without the switch: the language's own numbers
            EXPECT_NE(expand(QString::fromLatin1(page)), dotted);
        }
    }
}

// MOVIE$ is the end of DAILY_MOVIE$, and D$ the end of RLD$, CD$ and DWINDD$. If D$ were replaced
// first, RLD$ would turn into "RL" and the date. Whoever adds a tag must place it before the
// shorter ones inside it.
TEST_F(WebTagEngineTest, LongerTagsComeBeforeTheShorterTagsTheyContain)
{
    host.webCam = 2;
    EXPECT_EQ(expand(QStringLiteral("DAILY_MOVIE$|MOVIE$"), true),
              QStringLiteral("SkyloomDailyMovie.mp4|Skyloom1hrMovie.mp4"));
    EXPECT_EQ(expand(QStringLiteral("RLD$ / D$ / CD$ / DWINDD$ / BDL$ / L$")),
              QStringLiteral("Today (2.3 mm) / 16 Jun 2024 21:32 / 12.1\u00b0C (-0.1) / "
                             "<img src=\"winddirection.jpg\" alt=\"Wind direction gauge\"/> / V2.50, Build 120 (64 bit) "
                             "/ Hill Top"));
}

TEST_F(WebTagEngineTest, NotesAreTemplateTextButOtherValuesAreNot)
{
    set("wpLoc1Notes", "<p>Now CT$</p>");
    // The journal names CT$ and NOTE$, and both must stay as text, while the CT$ in the notes
    // becomes the temperature. The <p> of both comes through unescaped, unlike the texts of the
    // station.
    host.journal = [](int) { return QStringLiteral("<p>Yesterday was CT$ NOTE$</p>"); };
    EXPECT_EQ(expand(QStringLiteral("NOTE$ JOURNT$")),
              QStringLiteral("<p>Now 21.5\u00b0C (+0.3)</p> <p>Yesterday was CT$ NOTE$</p>"));
}

// A PHP page gets the bare file name, an HTML page a whole img element. Either way the picture is
// asked for once for each page, however often its tag occurs.
TEST_F(WebTagEngineTest, PicturesInPhpAndHtmlPagesAndTheirUploads)
{
    EXPECT_EQ(expand(QStringLiteral("DALL$ GRTEMPO$"), true), QStringLiteral("all_dials.jpg temperature1.jpg"));
    EXPECT_EQ(expand(QStringLiteral("DALL$ DALL$")),
              QStringLiteral("<img src=\"all_dials.jpg\" alt=\"All dials image\" /> "
                             "<img src=\"all_dials.jpg\" alt=\"All dials image\" />"));
    // DALL$ stands twice on the second page but adds one name. The first page had already asked
    // for the same picture, so repeats between pages are kept.
    EXPECT_EQ(uploads, (QStringList{"all_dials.jpg", "temperature1.jpg", "all_dials.jpg"}));

    uploads.clear();
    // With the solar gauges off the tag is answered by a sentence, and no picture may be asked
    // for.
    host.solar = false;
    EXPECT_EQ(expand(QStringLiteral("DSOLAR$"), true),
              QStringLiteral("Solar and U.V. gauges are disabled in Skyloom's preferences."));
    EXPECT_TRUE(uploads.isEmpty());
}

// The tags do more than insert text: they set flags on the engine that say which camera pictures
// are wanted. The flags stay set from page to page until clearWebcamRequests.
TEST_F(WebTagEngineTest, WebcamTagsFollowTheCameraAndAskForItsPictures)
{
    // Here 1 stands for a camera that is off. WCAM$ explains this to the reader, while the sized
    // tag is left as written.
    host.webCam = 1;
    EXPECT_EQ(expand(QStringLiteral("WCAM$ WCAM640$")),
              QStringLiteral("Webcam is disabled in Skyloom's preferences. No picture available. WCAM640$"));
    EXPECT_FALSE(engine.need_to_generate_webcam_pic);

    host.webCam = 2;
    EXPECT_EQ(expand(QStringLiteral("WCAM$ WCAM640$"), true), QStringLiteral("webcam.jpg webcam640.jpg"));
    EXPECT_TRUE(engine.need_to_generate_webcam_pic);
    // Only the size that was named is asked for; WCAM640$ must not bring the 320 picture along.
    EXPECT_TRUE(engine.upload640);
    EXPECT_FALSE(engine.upload320);

    // Without this the request from the page above would still be set, and the last check could
    // not tell whether the night page had made one.
    engine.clearWebcamRequests();
    host.night = true;
    EXPECT_EQ(expand(QStringLiteral("WCAM800$")), QStringLiteral("Webcam is off-line for the night."));
    EXPECT_FALSE(engine.need_to_generate_webcam_pic);
}

// Two movies are announced before any page, and the tag then occurs three times on two pages. One
// upload results: the first page uses up the announcement and the second finds nothing new.
TEST_F(WebTagEngineTest, EachAnnouncedMovieIsUploadedOnce)
{
    host.webCam = 2;
    engine.movieReady(QStringLiteral("/movies/a.mp4"));
    engine.movieReady(QStringLiteral("/movies/b.mp4"));
    expand(QStringLiteral("MOVIE$ MOVIE$"));
    expand(QStringLiteral("MOVIE$"));
    EXPECT_EQ(uploads, QStringList{"Skyloom1hrMovie.mp4"});
}

// Without a sample store the store's tags stay as written: no 0 stands in
// for a direction or a bearing that does not exist.
TEST_F(WebTagEngineTest, WithoutAStoreTheStoreTagsStay)
{
    // The real store host with its store taken away, so its own handling of a missing store is
    // tested and not that of the fake.
    struct NoStore : StoreWebPagesHost
    {
        SkyloomDataManager* store() const override { return nullptr; }
        WeatherSample newestSample() const override { return {}; }
    } noStore;
    // An engine of its own, since the one in the fixture is tied to the fake host with its known
    // values.
    WebTagEngine bare(noStore);
    const QString tags = QStringLiteral("CT$ BTTEXT$ DOMWDTEXT$ DOMWDDEGREES$ WINDBEARINGFROM10$ WINDBEARINGTO10$ WDTEXT$ "
                                        "WDDEGREES$ WINDROSE8$");
    // Comparing the whole text shows that no tag was replaced by a 0, an empty string or N/A.
    EXPECT_EQ(bare.expand(tags, false, clock.now()), tags);
}

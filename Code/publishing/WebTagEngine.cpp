/*
 * Expands the web tags of one page in fixed stages that share a single WebPage, asking the host
 * for values and returning the finished text. Order matters between stages and within them: notes
 * come first so that their tags are expanded too, the switch tags come before the numbers they
 * affect, and a long tag comes before a short one that equals its tail. Webcam, movie and picture
 * stages also note which files the page needs, through request flags or addToUploadList. The
 * per-page flags are reset by expand, while the webcam requests stay set until
 * clearWebcamRequests. The two movie paths are accessed under m_moviesLock.
 */
#include "publishing/WebTagEngine.h"

#include "platform/Clock.h"
#include "platform/NumberFormat.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "publishing/HtmlText.h"
#include "weather/UnitsLabels.h"
#include "weather/DataSelector.h"

#include <QLocale>

#include <cmath>
#include <optional>

namespace {

using Value = std::optional<QString>;

// Menu value 1 selects the 24-hour forms; other values give the 12-hour ones. The setting is read
// at each call.
bool twentyFourHour() { return Settings::timeUnitsMenu.get() == 1; }

// A text where empty means none: the tag stays.
Value nonEmpty(const QString& text)
{
    // Returning none makes WebPage::replaceWith leave the tag alone, whereas an empty string would
    // erase it.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}
// A number of the host, none when it has none.
Value number(const std::optional<int>& n)
{
    if (!n)
        return std::nullopt;
    return QString::number(*n);
}

// A text the store wrote with the user's locale, with its numbers in the
// C form: ASCII digits, "-" and "." for the locale's own digits, minus sign
// and decimal separator (the separator only between two digits).
QString withPointSeparators(const QString& text)
{
    const QLocale locale;
    const QString point = locale.decimalPoint();
    const QString minus = locale.negativeSign();
    const QString zeroText = locale.zeroDigit();
    // A zero digit that takes more than one UTF-16 unit cannot be compared with a single
    // character, so only ASCII digits are recognised in that case.
    const char16_t zero = zeroText.size() == 1 ? zeroText.at(0).unicode() : u'0';
    // Gives the digit's value or -1, also past the end, so the lookahead below needs no bounds
    // check of its own. The locale's digits are taken as ten consecutive characters: with zero at
    // U+0660, U+0663 gives 3.
    auto digitAt = [&](qsizetype i) -> int {
        if (i >= text.size())
            return -1;
        const char16_t c = text.at(i).unicode();
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= zero && c <= zero + 9)
            return c - zero;
        return -1;
    };
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (const int d = digitAt(i); d >= 0) {
            out += QLatin1Char(char('0' + d));
            ++i;
        } else if (!minus.isEmpty() && QStringView(text).sliced(i).startsWith(minus) && digitAt(i + minus.size()) >= 0) {
            // Reached only when a digit follows the sign, so a dash between words is kept.
            out += QLatin1Char('-');
            i += minus.size();
        } else if (!point.isEmpty() && i > 0 && digitAt(i - 1) >= 0 && QStringView(text).sliced(i).startsWith(point) &&
                   digitAt(i + point.size()) >= 0) {
            // With "," as decimal separator, "12,5" becomes "12.5", but the comma in "Rain, 3"
            // stays because no digit stands before it.
            out += QLatin1Char('.');
            i += point.size();
        } else {
            out += text.at(i++);
        }
    }
    return out;
}

QDateTime localTime(double seconds)
{
    // Rounds to the nearest millisecond; a plain cast would cut the fraction off and could land
    // one millisecond early.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0))).toLocalTime();
}

// One picture tag with the file it names and its alternative text. solar marks the dials that the
// host can switch off; the graph table leaves it out and so gets false, which keeps the solar
// graphs independent of that switch.
struct PictureTag
{
    const char* tag;
    const char* file;
    const char* alt;
    bool solar = false;
};

// The current-conditions dials, in the order of replacement.
const PictureTag kDials[] = {
    {"DALL$", "all_dials.jpg", "All dials image", false},
    {"DALLC$", "all_dialsc.jpg", "All dials with comms image", false},
    {"DWINDD$", "winddirection.jpg", "Wind direction gauge", false},
    {"DWINDS$", "windspeed.jpg", "Wind speed gauge", false},
    {"DBARO$", "barometer.jpg", "Barometer gauge", false},
    {"DCLOUDB$", "cloudbase.jpg", "Cloud base gauge", false},
    {"DWINDR$", "windrun.jpg", "Wind run gauge", false},
    {"DTEMPO$", "tempout.jpg", "Outside temperature gauge", false},
    {"DDEW$", "dewpoint.jpg", "Dew point gauge", false},
    {"DWINDCH$", "windchill.jpg", "Wind chill gauge", false},
    {"DHEATI$", "heatindex.jpg", "Heat index gauge", false},
    {"DHUMO$", "humout.jpg", "Outside humidity gauge", false},
    {"DTEMPI$", "tempin.jpg", "Inside temperature gauge", false},
    {"DHUMI$", "humin.jpg", "Inside humidity gauge", false},
    {"DRAIN1$", "rain1h.jpg", "1 hour rain rate gauge", false},
    {"DRAIN24$", "rain24h.jpg", "Daily rain gauge", false},
    {"DSOLAR$", "solar.jpg", "Solar gauge", true},
    {"DUV$", "uv.jpg", "U.V. gauge", true},
};

// The history graphs, in the order of replacement.
const PictureTag kGraphs[] = {
    {"GRWINDD$", "winddirection1.jpg", "Wind direction graph"},
    {"GRWINDS$", "windspeed1.jpg", "Wind speed graph"},
    {"GRPRESSURE$", "pressure1.jpg", "Pressure graph"},
    {"GRTEMPO$", "temperature1.jpg", "External temperature graph"},
    {"GRDEW$", "dewpoint1.jpg", "Dew point graph"},
    {"GRWINDCH$", "windchill1.jpg", "Wind chill graph"},
    {"GRHEATI$", "heatindex1.jpg", "Heat index graph"},
    {"GRCLOUDB$", "cloudbase1.jpg", "Cloud base graph"},
    {"GRSOLAR$", "solarrad1.jpg", "Solar Radiation graph"},
    {"GRUV$", "uv1.jpg", "U.V. graph"},
    {"GRHUMO$", "rh1.jpg", "External humidity graph"},
    {"GRTEMPI$", "tempin1.jpg", "Internal temperature graph"},
    {"GRHUMI$", "rhin1.jpg", "Internal humidity graph"},
    {"GRRAIN1$", "precipitation1.jpg", "Rain rate graph"},
    {"GRRAIN24$", "precipitationc1.jpg", "Daily rain graph"},
};

} // namespace

WebTagEngine::WebTagEngine(const WebPagesHost& host) : m_host(host) {}

// expand only ever sets these flags, so requests add up over several pages until this is called.
void WebTagEngine::clearWebcamRequests()
{
    need_to_generate_webcam_pic = false;
    upload320 = upload640 = upload800 = upload1280 = false;
}

// A stored path means a finished movie that has not been queued yet; uploadMovies empties it when
// it queues the file.
void WebTagEngine::movieReady(const QString& path)
{
    QMutexLocker lock(&m_moviesLock);
    myMoviePath = path;
}

void WebTagEngine::dailyMovieReady(const QString& path)
{
    QMutexLocker lock(&m_moviesLock);
    myDailyMoviePath = path;
}

// The copy is made while the lock is held, so the caller gets a whole string even if movieReady
// runs at the same time.
QString WebTagEngine::moviePath() const
{
    QMutexLocker lock(&m_moviesLock);
    return myMoviePath;
}

QString WebTagEngine::dailyMoviePath() const
{
    QMutexLocker lock(&m_moviesLock);
    return myDailyMoviePath;
}

// Depends on decimalSeparatorsFlag, so it gives the right form only after journalAndSwitches has
// run for the page. Otherwise the user's locale is used without group separators: 1234.5 becomes
// "1234,5" in a German locale, not "1.234,5".
QString WebTagEngine::localNumber(double value, int decimals) const
{
    if (decimalSeparatorsFlag)
        return NumberFormat::formatFixed(value, decimals);
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', decimals);
}

// The packed number counts hundredths of a minute, 6000 to a degree. 307550 gives 51 degrees with
// 1550 left over, which is 15 minutes and 50 hundredths, or 30 seconds. The parts are taken from
// the magnitude because division and remainder would carry the sign into each of them; the sign
// only picks the letter, N or E for values above zero.
QString WebTagEngine::coordinateText(double packed, bool latitude)
{
    const qint64 v = qint64(packed);  // truncated
    const qint64 a = v < 0 ? -v : v;
    const qint64 degrees = a / 6000;
    const qint64 minutes = (a % 6000) / 100;
    const qint64 seconds = qint64(double(a % 100) * 0.6);
    const QString dms = Strings::format(QStringLiteral("%i\u00b0 %i' %i\""), degrees, minutes, seconds);
    const char* letter = latitude ? (v > 0 ? "N" : "S") : (v > 0 ? "E" : "W");
    return dms + QLatin1String(letter);
}

QString WebTagEngine::picture(const QString& file, const QString& element) const
{
    // A PHP page gets the bare file name, other pages the complete HTML element.
    return php ? file : element;
}

QString WebTagEngine::expand(const QString& source, bool isPhp, double now)
{
    php = isPhp;
    // These members outlive a call, so without the reset a switch or movie tag on one page would
    // affect the next.
    iso8601TimeFlag = false;
    decimalSeparatorsFlag = false;
    m_movieUsed = m_dailyMovieUsed = false;
    WebPage page(source);
    // Comes before the stages, and so before windAndCurrentValues asks the host for its key texts.
    m_host.generateWebKeyData();
    notesWebcamAndMovies(page);
    journalAndSwitches(page);
    sunAndReports(page);
    windAndCurrentValues(page);
    clockAndRain(page);
    pictures(page);
    locationAndUnits(page, now);
    // The extensions are optional. These run after the built-in stages, so they see only template
    // text that is still unclaimed and share the page's remaining limits.
    if (m_extensions) {
        m_extensions->processMiscTags(page);
        m_extensions->processQueryTags(page);
        m_extensions->processCustomGraphs(page);
        m_extensions->processCustomGauges(page);
    }
    // Must follow notesWebcamAndMovies, which sets the two flags that decide whether a movie is
    // queued.
    uploadMovies();
    lastPageCapped = page.capped();
    return page.text();
}

void WebTagEngine::notesWebcamAndMovies(WebPage& page)
{
    // The notes are the user's own template text: the later stages expand
    // the tags written in them.
    if (page.contains(u"NOTE$"))
        page.replace(u"NOTE$", Settings::wpLoc1Notes.get(), WebPage::Insert::Template);

    // Night and status are read once, so the webcam and movie tags of a page agree even if the
    // state changes meanwhile.
    const bool night = m_host.nightTimeForVideo();
    const int status = m_host.webCamStatus();
    const QString offline = Strings::get(QStringLiteral("Webcam is off-line for the night."));
    // sized is null for the plain WCAM$ tag, which then shows a message for each webcam state; the
    // sized tags pass the flag that requests their picture size.
    auto webcam = [&](const char* tag, const char* file, const char* alt, bool* sized) {
        const QString t = QString::fromLatin1(tag);
        if (!page.contains(t))
            return;
        QString value;
        if (night) {
            value = offline;
        } else if (status == 2) {
            value = picture(QString::fromLatin1(file),
                            QStringLiteral("<img src=\"%1\" alt=\"%2\"/>").arg(QLatin1String(file), Strings::get(QLatin1String(alt))));
        } else if (!sized) {
            value = Strings::get(QLatin1String(status == 0   ? "Skyloom was not able to find a web cam. No picture available."
                                               : status == 1 ? "Webcam is disabled in Skyloom's preferences. No picture available."
                                                             : "Webcam - unknown error. No picture available."));
        } else {
            return;  // a sized picture without a running webcam stays as written
        }
        // A picture is requested only if a tag was really replaced. replace can return 0 although
        // the tag is there, when the page has reached its limits.
        if (page.replace(t, value) > 0 && !night && status == 2) {
            need_to_generate_webcam_pic = true;
            if (sized)
                *sized = true;
        }
    };
    webcam("WCAM$", "webcam.jpg", "Webcam image", nullptr);
    webcam("WCAM320$", "webcam320.jpg", "Webcam 320 image", &upload320);
    webcam("WCAM640$", "webcam640.jpg", "Webcam 640 image", &upload640);
    webcam("WCAM800$", "webcam800.jpg", "Webcam 800 image", &upload800);
    webcam("WCAM1280$", "webcam1280.jpg", "Webcam 1280 image", &upload1280);

    // used is set for whatever text went in, the messages included; uploadMovies makes its own
    // test for night and for a finished movie.
    auto movie = [&](const char* tag, const char* file, const char* title, bool* used) {
        const QString t = QString::fromLatin1(tag);
        if (!page.contains(t))
            return;
        QString value;
        if (night)
            value = offline;
        else if (status == 2)
            value = picture(QString::fromLatin1(file), QStringLiteral("<A HREF=\"%1\" TARGET=\"_blank\">%2</A>")
                                                           .arg(QLatin1String(file), Strings::get(QLatin1String(title))));
        else
            value = Strings::get(QLatin1String(status == 0   ? "Skyloom was not able to find a web cam. No movie available."
                                               : status == 1 ? "Webcam is disabled in Skyloom's preferences. No movie available."
                                                             : "Webcam - unknown error. No movie available."));
        *used = page.replace(t, value) > 0;
    };
    // MOVIE$ is the tail of DAILY_MOVIE$. In the other order the longer tag would lose its end and
    // leave "DAILY_" on the page.
    movie("DAILY_MOVIE$", "SkyloomDailyMovie.mp4", "Daily time-lapse movie", &m_dailyMovieUsed);
    movie("MOVIE$", "Skyloom1hrMovie.mp4", "Time-lapse movie", &m_movieUsed);
}

void WebTagEngine::journalAndSwitches(WebPage& page)
{
    if (m_extensions)
        m_extensions->processJournalTags(page, 0);
    page.replaceWith(u"JOURNT$", [this]() -> Value {
        return nonEmpty(m_host.journalHTML(0));
    });
    // The switch tags are replaced by nothing and work by being present. Where they stand does not
    // matter, since the flag is set before the stages that read it.
    iso8601TimeFlag = page.replace(u"ISO8601DATES$", QString()) > 0;
    decimalSeparatorsFlag = page.replace(u"DOTSEPARATORS$", QString()) > 0;
}

void WebTagEngine::sunAndReports(WebPage& page)
{
    static const char* const kSun[10] = {"SUNRISELOCAL$",  "SUNSETLOCAL$",  "SUNRISEUTC$",  "SUNSETUTC$",
                                         "DAYLIGHTTIME$",  "SUNRISELOCAL1$", "SUNSETLOCAL1$", "SUNRISEUTC1$",
                                         "SUNSETUTC1$",    "DAYLIGHTTIME1$"};
    bool anySun = false;
    // Looks for the tags first, so the host is asked for the sun texts once at most, and not at
    // all for a page without them.
    for (const char* tag : kSun)
        anySun = anySun || page.contains(QString::fromLatin1(tag));
    if (anySun) {
        if (const std::optional<std::array<QString, 10>> sun = m_host.sunTexts()) {
            // Pairs tag and text by index, so kSun must keep the order of the host's array: index
            // 4, DAYLIGHTTIME$, takes the day length, and index 5 starts tomorrow's texts.
            for (size_t i = 0; i < 10; ++i)
                page.replace(QString::fromLatin1(kSun[i]), (*sun)[i]);
        }
    }

    // noaa decides which host method gets the type, so equal numbers can mean different reports: 5
    // is a statistics display for STYEAROVERYEAR$ but a climate report for STNOAAPRYR$.
    struct Report
    {
        const char* tag;
        int type;
        bool noaa;
    };
    static const Report kReports[] = {
        {"ST$", -1, false},           {"ST1$", 5, false},          {"STRECORDS$", 0, false},
        {"STRECENT$", 1, false},      {"STMONTHLY1$", 2, false},   {"STMONTHLY2$", 3, false},
        {"STMONTHLY$", 4, false},     {"STYEAROVERYEAR$", 5, false}, {"STDAILY$", 6, false},
        {"STTHISMONTHOV$", 7, false}, {"STLASTMONTHOV$", 8, false}, {"STNOAAMO$", 1, true},
        {"STNOAAPRMO$", 4, true},     {"STNOAAYR$", 2, true},      {"STNOAAPRYR$", 5, true},
    };
    for (const Report& r : kReports) {
        // The report is built only when its tag is on the page. The climate reports all get the
        // current date; a previous period is chosen by the type, as with 1 for STNOAAMO$ and 4 for
        // STNOAAPRMO$.
        page.replaceWith(QString::fromLatin1(r.tag), [&]() -> Value {
            const QString report =
                r.noaa ? m_host.noaaReport(r.type, Clock::current().nowAsDate()) : m_host.statsReport(r.type);
            if (report.isEmpty())
                return std::nullopt;
            // Plain text holding the station's name: shown, never read as HTML.
            return HtmlText::escape(report);
        });
    }
}

void WebTagEngine::windAndCurrentValues(WebPage& page)
{
    const WebPagesHost& h = m_host;
    page.replaceWith(u"BTTEXT$", [&] { return h.getBarometericTrendString(); });
    // Must come before WDTEXT$, which is its tail; otherwise "DOM" would be left in front of the
    // current direction. DOMWDDEGREES$ and WDDEGREES$ are ordered for the same reason.
    page.replaceWith(u"DOMWDTEXT$", [&] { return h.getDomWindDirectionToday16ShortString(); });
    page.replaceWith(u"WINDBEARINGFROM10$", [&] { return number(h.BearingRangeFrom10()); });
    page.replaceWith(u"WINDBEARINGTO10$", [&] { return number(h.BearingRangeTo10()); });
    page.replaceWith(u"DOMWDDEGREES$", [&] { return number(h.getDomWindDirectionTodayDegrees()); });
    page.replaceWith(u"WDTEXT$", [&] { return h.getWindDirection16ShortString(); });
    page.replaceWith(u"WDDEGREES$", [&] { return nonEmpty(h.getCurrentWindDirectionAsStringInDegrees()); });
    // Texts from outside the program (weather facts file, station driver)
    // are escaped: they are shown, never read as HTML.
    page.replaceWith(u"WEATHERFACT$", [&]() -> Value {
        const Value v = nonEmpty(h.currentWeatherFact());
        return v ? Value(HtmlText::escape(*v)) : std::nullopt;
    });

    auto key = [&](int n) -> Value { return nonEmpty(h.getDataAsString(n)); };
    // A sample without one of the value's sources gives "N/A".
    auto derived = [&](int selector) -> Value {
        const std::optional<double> live = h.liveDerivedValue(selector);
        if (!live)
            return QStringLiteral("N/A");
        // Selector 1 is also the one behind TEMPUNITS$, so number and unit label belong together.
        // formatFixed is used whether or not the page asks for point separators.
        return NumberFormat::formatFixed(h.convert(*live, 1), 1);
    };
    auto rose = [&](int sectors) -> Value { return h.getWindRoseData(sectors); };
    // The current values, with "." on a page that asks for it.
    auto value = [&](int n) -> Value {
        const Value v = key(n);
        // Rewrites the separators only when there is a text; none is passed on as none.
        return v && decimalSeparatorsFlag ? Value(withPointSeparators(*v)) : v;
    };
    page.replaceWith(u"CT$", [&] { return value(0); });
    page.replaceWith(u"AT_Aus$", [&] { return derived(kSelApparentTempAus); });
    page.replaceWith(u"AT_US$", [&] { return derived(kSelApparentTempUS); });
    page.replaceWith(u"HUMIDEX$", [&] { return derived(kSelHumidex); });
    page.replaceWith(u"WINDROSE8$", [&] { return rose(8); });
    page.replaceWith(u"WINDROSE45$", [&] { return rose(45); });
    page.replaceWith(u"CD$", [&] { return value(1); });
    page.replaceWith(u"CWC$", [&] { return value(8); });
    page.replaceWith(u"CW$", [&] { return value(2); });
    page.replaceWith(u"CG$", [&] { return value(10); });
    page.replaceWith(u"CX$", [&] { return value(3); });
    page.replaceWith(u"CPS$", [&]() -> Value {
        const std::optional<double> solar = h.getCurrentPotentialSolar();
        if (!solar)
            return std::nullopt;
        // Shown without decimals: 812.4 becomes "812".
        return NumberFormat::formatFixed(*solar, 0);
    });
    page.replaceWith(u"CP$", [&] { return value(4); });
    page.replaceWith(u"CR$", [&] { return value(5); });
    // A missing text becomes "N/A" here, and CSF$ below has a fallback text too, while CF$ passes
    // none on and is not replaced.
    page.replaceWith(u"CC$", [&]() -> Value { return HtmlText::escape(key(6).value_or(QStringLiteral("N/A"))); });
    page.replaceWith(u"CF$", [&]() -> Value {
        const Value v = nonEmpty(h.getCurrentForecast());
        return v ? Value(HtmlText::escape(*v)) : std::nullopt;
    });
    page.replaceWith(u"CSF$", [&]() -> Value {
        const Value v = nonEmpty(h.getCurrentShortForecast());
        return HtmlText::escape(v.value_or(Strings::get(QStringLiteral("Not available from hardware"))));
    });
    // Uses key and not value, so this text keeps the store's own separators even on a page with
    // DOTSEPARATORS$.
    page.replaceWith(u"CU$", [&] { return key(7); });
}

void WebTagEngine::clockAndRain(WebPage& page)
{
    const WebPagesHost& h = m_host;
    // "Clock now": the moment each tag is replaced.
    auto clock = [] { return Clock::current().nowAsDate().toLocalTime(); };
    // The clock is read when a tag's value is made. Several uses of one tag therefore show the
    // same moment, while two different tags may fall on either side of a second. D$ and DUTC$ use
    // the time given to expand instead.
    auto strf = [&](const char* pattern) -> Value { return NumberFormat::strftimeC(QString::fromLatin1(pattern), clock()); };
    page.replaceWith(u"WCAMT$", [&]() -> Value {
        if (twentyFourHour())
            return strf("%H:%M");
        return twelve_hour_formatter.format(Clock::current().now());
    });
    page.replaceWith(u"BD$", [&]() -> Value {
        return QString::asprintf("V%-2.2f, Build %i (64 bit)", h.version(), h.build());
    });
    page.replaceWith(u"BDL$", [&]() -> Value {
        // The same text as BD$ with the version in the user's locale: 4.5 gives "V4,50" where the
        // comma is the decimal separator.
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return QStringLiteral("V%1, Build %2 (64 bit)").arg(locale.toString(h.version(), 'f', 2)).arg(h.build());
    });
    page.replaceWith(u"t12s$", [&] { return strf("%I:%M:%S %p"); });
    page.replaceWith(u"t12$", [&] { return strf("%I:%M %p"); });
    page.replaceWith(u"t24s$", [&] { return strf("%H:%M:%S"); });
    page.replaceWith(u"t24$", [&] { return strf("%H:%M"); });
    page.replaceWith(u"da$", [&] { return strf("%m/%d/%y"); });
    page.replaceWith(u"de$", [&] { return strf("%d/%m/%y"); });
    page.replaceWith(u"UT$", [&] { return nonEmpty(h.getUptimeString()); });

    // The storm total already comes in the user's rain units, so this only picks the decimals: two
    // for inches, one otherwise. Selector 7 is also the one RAINUNITS$ uses for its label.
    const bool inches = h.get_units(7) == 1;
    page.replaceWith(u"RS$", [&]() -> Value {
        const std::optional<double> storm = h.rainStormValue();
        if (!storm)
            return std::nullopt;
        return NumberFormat::formatFixed(*storm, inches ? 2 : 1) + QLatin1Char(' ') + UnitsLabels::getUnitsString(7);
    });
    page.replaceWith(u"RSD$", [&]() -> Value {
        const QDateTime start = h.rainStormStartDate();
        const double storm = h.rainStormValue().value_or(0.0);
        // A missing total counts as 0. One of 0.005 or less gives "N/A" even with a valid date:
        // 0.004 would show as 0.00 in the two-decimal form.
        if (!start.isValid() || storm <= 0.005)
            return QStringLiteral("N/A");
        return date_formatter.format(start);
    });
    // The fallback sits inside the value, so a missing date shows "N/A" and the tag is still
    // replaced. RLD$ does the same.
    page.replaceWith(u"RLDi$", [&] { return Value(h.lastRainDateStringISO().value_or(QStringLiteral("N/A"))); });
    page.replaceWith(u"RLD$", [&] { return Value(h.lastRainDateString().value_or(QStringLiteral("N/A"))); });
}

void WebTagEngine::pictures(WebPage& page)
{
    // Asked once, so both solar dials are treated alike.
    const bool solar = m_host.showSolarGauge();
    auto one = [&](const PictureTag& p) {
        const QString tag = QString::fromLatin1(p.tag);
        if (!page.contains(tag))
            return;
        if (p.solar && !solar) {
            // The message takes the place of the picture, and returning here keeps the file off
            // the upload list.
            page.replace(tag, Strings::get(QStringLiteral("Solar and U.V. gauges are disabled in Skyloom's preferences.")));
            return;
        }
        const QString file = QString::fromLatin1(p.file);
        const QString alt = Strings::get(QString::fromLatin1(p.alt));
        // The dial elements have a blank before "/>" for the two "all" pictures.
        const bool spaced = file.startsWith(QLatin1String("all_dials"));
        const QString element = QStringLiteral("<img src=\"%1\" alt=\"%2\"%3/>").arg(file, alt, spaced ? QStringLiteral(" ") : QString());
        // The file is listed once per tag, however often the tag occurs, and only if something was
        // replaced. addToUploadList may be unset, hence the test.
        if (page.replace(tag, picture(file, element)) > 0 && addToUploadList)
            addToUploadList(file);
    };
    // These stages have to run before locationAndUnits: L$ is the tail of DALL$, and D$ is the
    // tail of DWINDD$ and GRWINDD$.
    for (const PictureTag& p : kDials)
        one(p);
    for (const PictureTag& p : kGraphs)
        one(p);
}

void WebTagEngine::locationAndUnits(WebPage& page, double now)
{
    page.replaceWith(u"Llat$", [&]() -> Value { return coordinateText(Settings::locLatitude.get(), true); });
    page.replaceWith(u"Llong$", [&]() -> Value { return coordinateText(Settings::locLongitude.get(), false); });
    const double elevation = Settings::locElevation.get();
    // The elevation setting is in metres: 100 gives 328.08 feet, shown as 328.
    page.replaceWith(u"Lelevf$", [&]() -> Value { return localNumber(elevation * 3.2808399, 0); });
    page.replaceWith(u"Lelevm$", [&]() -> Value { return localNumber(elevation, 1); });
    page.replaceWith(u"L$", [&]() -> Value { return HtmlText::escape(Settings::Location1.get()); });
    // A fixed text, the ending that the file names in kGraphs share.
    page.replaceWith(u"GN$", [&]() -> Value { return QStringLiteral("1.jpg"); });
    page.replaceWith(u"DUTC$", [&]() -> Value {
        const QDateTime utc = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(now * 1000.0))).toUTC();
        const QDate day = utc.date();
        const QTime t = utc.time();
        // Six plain numbers without leading zeros: 5 March 2024, 07:04:09 UTC gives
        // "2024,3,5,7,4,9".
        return QStringLiteral("%1,%2,%3,%4,%5,%6")
            .arg(day.year()).arg(day.month()).arg(day.day()).arg(t.hour()).arg(t.minute()).arg(t.second());
    });
    // D$ is the tail of tags such as BD$, CD$ and RLD$, so it has to come after the stages that
    // replace them.
    page.replaceWith(u"D$", [&]() -> Value {
        return (twentyFourHour() ? date_time_24_formatter : date_time_12_formatter).format(localTime(now));
    });
    struct Units
    {
        const char16_t* tag;
        int selector;
    };
    static const Units kUnits[] = {{u"HEIGHTUNITS$", 16},   {u"TEMPUNITS$", 1},      {u"RAINUNITS$", 7},
                                   {u"WINDRUNUNITS$", 13}, {u"PRESSUREUNITS$", 4}, {u"WINDSPEEDUNITS$", 5}};
    for (const Units& u : kUnits)
        page.replaceWith(QStringView(u.tag), [&]() -> Value { return UnitsLabels::getUnitsString(u.selector); });
    page.replaceWith(u"COMMSFAILFLAG$", [&]() -> Value {
        const bool fresh = m_host.commsFresh();
        const bool stale = m_host.commsStale();
        // The flag is "0" only if the data is fresh and the failure window is not showing; either
        // sign of trouble gives "1".
        return QString::fromLatin1(!fresh || stale ? "1" : "0");
    });
}

void WebTagEngine::uploadMovies()
{
    // Leaves before touching the paths, so a movie finished earlier stays pending and can be
    // queued by a page expanded after the night.
    if (m_host.nightTimeForVideo())
        return;
    auto one = [&](bool used, QString& path, const char* file) {
        if (!used)
            return;
        {
            // Testing and clearing under one lock means each finished movie is queued once, and a
            // path set by movieReady cannot slip in between and be wiped. The block ends before
            // the callback, so the lock is not held while addToUploadList runs.
            QMutexLocker lock(&m_moviesLock);
            if (path.isEmpty())
                return;
            path.clear();
        }
        if (addToUploadList)
            addToUploadList(QString::fromLatin1(file));
    };
    one(m_movieUsed, myMoviePath, "Skyloom1hrMovie.mp4");
    one(m_dailyMovieUsed, myDailyMoviePath, "SkyloomDailyMovie.mp4");
}

/*
 * Supplies the table of tags that a page template may hold, together with the functions that make
 * the text of the plain value tags. Such a function takes a WebTagContext, reads the host, the
 * settings or the clock, and returns either the text to insert or no value, which leaves the tag
 * on the page as written. Pictures, movies, page switches and tags with arguments carry a stage
 * and some data instead, for the engine to act on. Small constexpr helpers build the rows, and the
 * order of the rows is part of their meaning, because it is the order of replacement. The
 * functions in WebTags give read access to the table and title the help sections.
 */
#include "publishing/WebTags.h"

#include "platform/Clock.h"
#include "platform/NumberFormat.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "publishing/HtmlText.h"
#include "publishing/WebTagEngine.h"
#include "weather/DataSelector.h"
#include "weather/UnitsLabels.h"

#include <QLocale>

#include <cmath>

// Asks the host for the ten sun texts at the first sun tag and keeps the answer for the rest of
// this context's life. Callers get a reference into the context, so it must not outlive the
// context.
const std::optional<std::array<QString, 10>>& WebTagContext::sun() const
{
    // Two levels of optional: the outer one tells whether the host was asked, the inner one
    // whether it had texts. An empty answer is therefore remembered too, and ten sun tags on a
    // page without sun texts still cost one request per context.
    if (!m_sun)
        m_sun = host.sunTexts();
    return *m_sun;
}

namespace {

using Ctx = WebTagContext;
using Stage = WebTagStage;
using Remote = WebTagRemote;
using Help = WebTagHelpSection;

// Just the value 1 means the 24-hour clock; any other value of the setting gives the 12-hour
// forms. The setting is read at each call, so a change takes effect at the next tag.
bool twentyFourHour() { return Settings::timeUnitsMenu.get() == 1; }

// A text where empty means none: the tag stays.
WebTagValue nonEmpty(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}
// A number of the host, none when it has none.
WebTagValue number(const std::optional<int>& n)
{
    if (!n)
        return std::nullopt;
    // Zero is a real value here and is written as "0"; only a missing number leaves the tag.
    // QString::number uses plain ASCII digits without group separators, whatever the user's
    // locale.
    return QString::number(*n);
}
// Texts from outside the program (weather facts file, station driver) are
// shown, never read as HTML.
WebTagValue escaped(const WebTagValue& text)
{
    if (!text)
        return std::nullopt;
    return HtmlText::escape(*text);
}

// A text the store wrote with the user's locale, with its numbers in the
// C form: ASCII digits, "-" and "." for the locale's own digits, minus sign
// and decimal separator (the separator only between two digits).
QString withPointSeparators(const QString& text)
{
    // The default locale must be the one the text was written with, because its separator, minus
    // sign and digits are what the loop looks for. With a decimal comma, "12,5" becomes "12.5",
    // while the comma in "Rain, 5" stays, since no digit stands before it.
    const QLocale locale;
    const QString point = locale.decimalPoint();
    const QString minus = locale.negativeSign();
    const QString zeroText = locale.zeroDigit();
    // The digit test below does arithmetic on one UTF-16 unit, so a locale whose zero takes more
    // than one unit cannot be used for it. '0' then stands in, and ASCII digits alone are
    // recognised.
    const char16_t zero = zeroText.size() == 1 ? zeroText.at(0).unicode() : u'0';
    // Gives the digit value 0 to 9 at a position, or -1 for another character or a position past
    // the end, so callers may look ahead without a check of their own. Looking back is different:
    // the caller must first make sure that i is above 0.
    auto digitAt = [&](qsizetype i) -> int {
        if (i >= text.size())
            return -1;
        const char16_t c = text.at(i).unicode();
        // ASCII digits are accepted beside the locale's own, as a text may hold either kind.
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= zero && c <= zero + 9)
            return c - zero;
        return -1;
    };
    QString out;
    out.reserve(text.size());
    // The loop has no step of its own: each branch moves i past what it consumed, and a new branch
    // must do the same or the loop will not end.
    for (qsizetype i = 0; i < text.size();) {
        if (const int d = digitAt(i); d >= 0) {
            out += QLatin1Char(char('0' + d));
            // The tests look at the source text and not at the output, so digits already rewritten
            // do not affect how a following separator is judged.
            ++i;
        } else if (!minus.isEmpty() && QStringView(text).sliced(i).startsWith(minus) && digitAt(i + minus.size()) >= 0) {
            out += QLatin1Char('-');
            // The locale's minus sign may be longer than one character, for example with a
            // direction mark, so its whole length is skipped. The digit required after it keeps a
            // lone dash in a text as it was.
            i += minus.size();
        } else if (!point.isEmpty() && i > 0 && digitAt(i - 1) >= 0 && QStringView(text).sliced(i).startsWith(point) &&
                   digitAt(i + point.size()) >= 0) {
            out += QLatin1Char('.');
            i += point.size();
        } else {
            out += text.at(i++);
        }
    }
    return out;
}

// Turns seconds since 1970 into local time, rounded to the nearest millisecond. Rounding matters
// because a double may lie just under the intended value: 12.9996 s gives 13000 ms and so second
// 13, where cutting off would give 12999 ms and second 12.
QDateTime localTime(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0))).toLocalTime();
}

// "Clock now": the moment the tag is replaced.
WebTagValue clockText(const char* pattern)
{
    // Reads the clock itself and not the context's time, so a t24$ and a D$ on the same page can
    // show different times when the page is made for another moment. The pattern uses strftime
    // letters, unlike the DateFormat patterns of the engine.
    return NumberFormat::strftimeC(QString::fromLatin1(pattern), Clock::current().nowAsDate().toLocalTime());
}

// The index is fixed by the table row: 0 to 4 are today's local sunrise and sunset, UTC sunrise
// and sunset, and daylight time; 5 to 9 are the same for tomorrow. It must stay below 10, as the
// array access does not check it.
template <size_t n>
WebTagValue sunText(const Ctx& c)
{
    if (!c.sun())
        return std::nullopt;
    return (*c.sun())[n];
}

// A statistics report (or, `noaa`, a climate report) of that type; plain
// text holding the station's name: shown, never read as HTML.
template <int type, bool noaa>
WebTagValue report(const Ctx& c)
{
    // The two kinds of report number their types separately, so a type is meaningful only together
    // with the flag: 5 is the year-over-year report, but with `noaa` it is the one behind
    // STNOAAPRYR$. The climate reports also need a date, and get the clock's present one.
    const QString text = noaa ? c.host.noaaReport(type, Clock::current().nowAsDate()) : c.host.statsReport(type);
    // The empty check comes first, so a report without text leaves its tag on the page.
    return escaped(nonEmpty(text));
}

// Key text n of the store.
template <int n>
WebTagValue keyText(const Ctx& c)
{
    return nonEmpty(c.host.getDataAsString(n));
}
// A current value: key text n, with "." on a page that asks for it.
template <int n>
WebTagValue currentValue(const Ctx& c)
{
    // The conversion works on the finished text, so a unit or other wording around the number is
    // kept. The flag is read at the moment of formatting, which is why the DOTSEPARATORS$ row has
    // to stand above the current values in the table.
    const WebTagValue v = keyText<n>(c);
    return v && c.engine.decimalSeparatorsFlag ? WebTagValue(withPointSeparators(*v)) : v;
}
// A sample without one of the value's sources gives "N/A".
template <int selector>
WebTagValue derived(const Ctx& c)
{
    const std::optional<double> live = c.host.liveDerivedValue(selector);
    if (!live)
        return QStringLiteral("N/A");
    // The conversion uses selector 1, the same number that TEMPUNITS$ passes for its label, so
    // value and label belong to the same quantity. The missing case is settled before this line,
    // since there would be nothing to convert.
    return NumberFormat::formatFixed(c.host.convert(*live, 1), 1);
}
template <int sectors>
WebTagValue windRose(const Ctx& c)
{
    return c.host.getWindRoseData(sectors);
}
template <int selector>
WebTagValue unitsText(const Ctx&)
{
    // The selector is a quantity's number and not a unit's: 7 is rain both here and in rainStorm,
    // 1 is temperature and 4 is pressure. The context is not needed, but the signature must match
    // that of the other formatters.
    return UnitsLabels::getUnitsString(selector);
}

WebTagValue potentialSolar(const Ctx& c)
{
    const std::optional<double> solar = c.host.getCurrentPotentialSolar();
    if (!solar)
        return std::nullopt;
    // Shown without decimals. A value of zero, as at night, is still shown as "0"; the tag stays
    // only when the host has no value.
    return NumberFormat::formatFixed(*solar, 0);
}

// Gives the time at which the tag is replaced, not a time taken from the picture. Five past nine
// in the morning is "09:05" in the 24-hour form, while the 12-hour pattern "h:mm a" writes the
// hour without a leading zero.
WebTagValue webcamTime(const Ctx& c)
{
    if (twentyFourHour())
        return clockText("%H:%M");
    return c.engine.twelve_hour_formatter.format(Clock::current().now());
}

WebTagValue buildText(const Ctx& c)
{
    // The varargs are not converted to fit the format, so version() must give a floating-point
    // number and build() an int; changing either type means changing the format too. Version 7.5
    // with build 12 reads "V7.50, Build 12 (64 bit)", with "." in each locale.
    return QString::asprintf("V%-2.2f, Build %i (64 bit)", c.host.version(), c.host.build());
}

WebTagValue localBuildText(const Ctx& c)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // With a decimal comma, version 7.5 reads "V7,50". The build number stays in plain digits,
    // because its place marker is %2 and not the localised %L2.
    return QStringLiteral("V%1, Build %2 (64 bit)").arg(locale.toString(c.host.version(), 'f', 2)).arg(c.host.build());
}

WebTagValue rainStorm(const Ctx& c)
{
    const std::optional<double> storm = c.host.rainStormValue();
    if (!storm)
        return std::nullopt;
    // Inches get two decimals and millimetres one, so 0.5 is written "0.50" in the first case and
    // "0.5" in the second. Nothing is converted here: number and label go together only while the
    // host's value is in the unit chosen for quantity 7.
    const bool inches = c.host.get_units(7) == 1;
    return NumberFormat::formatFixed(*storm, inches ? 2 : 1) + QLatin1Char(' ') + UnitsLabels::getUnitsString(7);
}

WebTagValue rainStormStart(const Ctx& c)
{
    const QDateTime start = c.host.rainStormStartDate();
    // A missing storm counts as zero and so ends in "N/A" below, where RS$ would leave its tag on
    // the page.
    const double storm = c.host.rainStormValue().value_or(0.0);
    // The limit is half of a hundredth, so an amount that is zero but for floating-point residue
    // does not count as a storm: 0.004 gives "N/A", 0.01 gives the date. An invalid start date
    // must be caught as well, as it could not be formatted.
    if (!start.isValid() || storm <= 0.005)
        return QStringLiteral("N/A");
    return c.engine.date_formatter.format(start);
}

WebTagValue utcTime(const Ctx& c)
{
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(c.now * 1000.0))).toUTC();
    const QDate day = utc.date();
    const QTime t = utc.time();
    // Six plain numbers without leading zeros, with months counted from 1: 5 March 2024, 07:04:09
    // UTC, gives "2024,3,5,7,4,9". The chained arg calls fill the lowest marker left, so their
    // order must follow that of the markers.
    return QStringLiteral("%1,%2,%3,%4,%5,%6")
        .arg(day.year()).arg(day.month()).arg(day.day()).arg(t.hour()).arg(t.minute()).arg(t.second());
}

// Uses the page's own time from the context, so repeated D$ tags on one page agree, however long
// the expansion takes.
WebTagValue pageTime(const Ctx& c)
{
    return (twentyFourHour() ? c.engine.date_time_24_formatter : c.engine.date_time_12_formatter).format(localTime(c.now));
}

WebTagValue commsFailFlag(const Ctx& c)
{
    // "0" needs both conditions to hold, fresh data and no stale mark; if either fails, the flag
    // is "1".
    return QString::fromLatin1(!c.host.commsFresh() || c.host.commsStale() ? "1" : "0");
}

// The kinds of entry, so the table reads one tag a line.
constexpr WebTag value(const char16_t* text, WebTagFormatter format, Help help, Remote remote = Remote::None)
{
    // Members not named here keep their defaults, so such a row has no picture and no closer.
    // Designated initialisers must follow the order of the members in WebTag, so reordering that
    // struct affects these helpers.
    return {.text = text, .stage = Stage::Value, .format = format, .remote = remote, .help = help};
}
constexpr WebTag stage(const char16_t* text, Stage stage, Help help)
{
    // Such a row has no text of its own to insert; its stage alone says what is to happen.
    return {.text = text, .stage = stage, .help = help};
}
constexpr WebTag picture(const char16_t* text, Stage stage, WebTagPicture picture, Help help = Help::Pictures)
{
    // There is no remote parameter, so picture rows keep that member's default.
    return {.text = text, .stage = stage, .picture = picture, .help = help};
}
constexpr WebTag family(const char16_t* opener, const char16_t* closer, Stage stage, Help help,
                        Remote remote = Remote::None)
{
    // The text holds only the opening part, and the closer marks the end of the argument. A family
    // can therefore share its name with a plain tag: WINDROSE8$ is a value, WINDROSE8( with )$
    // asks for a period.
    return {.text = opener, .stage = stage, .remote = remote, .help = help, .closer = closer};
}
constexpr WebTagPicture dial(const char* file, const char* alt, bool solar = false)
{
    return {.file = file, .alt = alt, .solar = solar};
}

// Before adding a row, look for shorter tags contained in its text and place it above them. BD$
// stands above D$ for this reason: the other way round, a page's "BD$" would become "B" followed
// by the date. In the same way DAILY_MOVIE$ precedes MOVIE$, COUNTEDJOURNT$ precedes JOURNT$, and
// DOMWDTEXT$ precedes WDTEXT$. Case counts too, as in t12$ and da$.
const WebTag kTags[] = {
    // Notes, webcam pictures and movies.
    {.text = u"NOTE$", .stage = Stage::Notes, .format = [](const Ctx&) -> WebTagValue { return Settings::wpLoc1Notes.get(); },
     .help = Help::Station},
    picture(u"WCAM$", Stage::Webcam, {"webcam.jpg", "Webcam image"}),
    picture(u"WCAM320$", Stage::Webcam, {"webcam320.jpg", "Webcam 320 image", 320}),
    picture(u"WCAM640$", Stage::Webcam, {"webcam640.jpg", "Webcam 640 image", 640}),
    picture(u"WCAM800$", Stage::Webcam, {"webcam800.jpg", "Webcam 800 image", 800}),
    picture(u"WCAM1280$", Stage::Webcam, {"webcam1280.jpg", "Webcam 1280 image", 1280}),
    picture(u"DAILY_MOVIE$", Stage::Movie, {.file = "SkyloomDailyMovie.mp4", .alt = "Daily time-lapse movie", .daily = true}),
    picture(u"MOVIE$", Stage::Movie, {"Skyloom1hrMovie.mp4", "Time-lapse movie"}),

    // The journal and the page switches.
    family(u"COUNTEDJOURNT$", u"$", Stage::Journal, Help::Reports),
    value(u"JOURNT$", [](const Ctx& c) { return nonEmpty(c.host.journalHTML(0)); }, Help::Reports, Remote::Engine),
    stage(u"ISO8601DATES$", Stage::IsoDates, Help::Switches),
    stage(u"DOTSEPARATORS$", Stage::DotSeparators, Help::Switches),

    // Sun, today's then tomorrow's.
    value(u"SUNRISELOCAL$", sunText<0>, Help::Station, Remote::Own),
    value(u"SUNSETLOCAL$", sunText<1>, Help::Station, Remote::Own),
    value(u"SUNRISEUTC$", sunText<2>, Help::Station, Remote::Own),
    value(u"SUNSETUTC$", sunText<3>, Help::Station, Remote::Own),
    value(u"DAYLIGHTTIME$", sunText<4>, Help::Station, Remote::Own),
    value(u"SUNRISELOCAL1$", sunText<5>, Help::Station, Remote::Own),
    value(u"SUNSETLOCAL1$", sunText<6>, Help::Station, Remote::Own),
    value(u"SUNRISEUTC1$", sunText<7>, Help::Station, Remote::Own),
    value(u"SUNSETUTC1$", sunText<8>, Help::Station, Remote::Own),
    value(u"DAYLIGHTTIME1$", sunText<9>, Help::Station, Remote::Own),

    // Statistics reports by display type, then the climate reports.
    value(u"ST$", report<-1, false>, Help::Reports, Remote::Engine),
    value(u"ST1$", report<5, false>, Help::Reports, Remote::Engine),
    value(u"STRECORDS$", report<0, false>, Help::Reports, Remote::Engine),
    value(u"STRECENT$", report<1, false>, Help::Reports, Remote::Engine),
    value(u"STMONTHLY1$", report<2, false>, Help::Reports, Remote::Engine),
    value(u"STMONTHLY2$", report<3, false>, Help::Reports, Remote::Engine),
    value(u"STMONTHLY$", report<4, false>, Help::Reports, Remote::Engine),
    value(u"STYEAROVERYEAR$", report<5, false>, Help::Reports, Remote::Engine),
    value(u"STDAILY$", report<6, false>, Help::Reports, Remote::Engine),
    value(u"STTHISMONTHOV$", report<7, false>, Help::Reports, Remote::Engine),
    value(u"STLASTMONTHOV$", report<8, false>, Help::Reports, Remote::Engine),
    value(u"STNOAAMO$", report<1, true>, Help::Reports, Remote::Engine),
    value(u"STNOAAPRMO$", report<4, true>, Help::Reports, Remote::Engine),
    value(u"STNOAAYR$", report<2, true>, Help::Reports, Remote::Engine),
    value(u"STNOAAPRYR$", report<5, true>, Help::Reports, Remote::Engine),

    // Trend, wind direction and the weather fact.
    value(u"BTTEXT$", [](const Ctx& c) { return c.host.getBarometericTrendString(); }, Help::Current, Remote::Engine),
    value(u"DOMWDTEXT$", [](const Ctx& c) { return c.host.getDomWindDirectionToday16ShortString(); }, Help::Current,
          Remote::Engine),
    value(u"WINDBEARINGFROM10$", [](const Ctx& c) { return number(c.host.BearingRangeFrom10()); }, Help::Current,
          Remote::Engine),
    value(u"WINDBEARINGTO10$", [](const Ctx& c) { return number(c.host.BearingRangeTo10()); }, Help::Current,
          Remote::Engine),
    value(u"DOMWDDEGREES$", [](const Ctx& c) { return number(c.host.getDomWindDirectionTodayDegrees()); },
          Help::Current, Remote::Engine),
    value(u"WDTEXT$", [](const Ctx& c) { return c.host.getWindDirection16ShortString(); }, Help::Current),
    value(u"WDDEGREES$", [](const Ctx& c) { return nonEmpty(c.host.getCurrentWindDirectionAsStringInDegrees()); },
          Help::Current, Remote::Engine),
    value(u"WEATHERFACT$", [](const Ctx& c) { return escaped(nonEmpty(c.host.currentWeatherFact())); }, Help::Current,
          Remote::Engine),

    // Current values, derived temperatures and wind roses.
    value(u"CT$", currentValue<0>, Help::Current, Remote::Engine),
    value(u"AT_Aus$", derived<kSelApparentTempAus>, Help::Current, Remote::Engine),
    value(u"AT_US$", derived<kSelApparentTempUS>, Help::Current, Remote::Engine),
    value(u"HUMIDEX$", derived<kSelHumidex>, Help::Current, Remote::Engine),
    value(u"WINDROSE8$", windRose<8>, Help::Current, Remote::Engine),
    value(u"WINDROSE45$", windRose<45>, Help::Current, Remote::Engine),
    value(u"CD$", currentValue<1>, Help::Current, Remote::Engine),
    value(u"CWC$", currentValue<8>, Help::Current, Remote::Engine),
    value(u"CW$", currentValue<2>, Help::Current, Remote::Engine),
    value(u"CG$", currentValue<10>, Help::Current, Remote::Engine),
    value(u"CX$", currentValue<3>, Help::Current, Remote::Engine),
    value(u"CPS$", potentialSolar, Help::Current, Remote::Own),
    value(u"CP$", currentValue<4>, Help::Current, Remote::Engine),
    value(u"CR$", currentValue<5>, Help::Current, Remote::Engine),
    value(u"CC$", [](const Ctx& c) -> WebTagValue { return HtmlText::escape(keyText<6>(c).value_or(QStringLiteral("N/A"))); },
          Help::Current, Remote::Engine),
    value(u"CF$", [](const Ctx& c) { return escaped(nonEmpty(c.host.getCurrentForecast())); }, Help::Current,
          Remote::Engine),
    value(u"CSF$",
          [](const Ctx& c) -> WebTagValue {
              // An empty forecast is turned into no value first, so that value_or can put the
              // translated notice in its place; this tag is thus replaced in either case, while
              // CF$ stays when it has no text. Escaping comes last and covers the notice as well.
              return HtmlText::escape(nonEmpty(c.host.getCurrentShortForecast())
                                          .value_or(Strings::get(QStringLiteral("Not available from hardware"))));
          },
          Help::Current, Remote::Engine),
    value(u"CU$", keyText<7>, Help::Current, Remote::Engine),

    // Clock, dates, version and uptime.
    value(u"WCAMT$", webcamTime, Help::Pictures),
    value(u"BD$", buildText, Help::Station, Remote::Own),
    value(u"BDL$", localBuildText, Help::Station, Remote::Own),
    value(u"t12s$", [](const Ctx&) { return clockText("%I:%M:%S %p"); }, Help::Station, Remote::Own),
    value(u"t12$", [](const Ctx&) { return clockText("%I:%M %p"); }, Help::Station, Remote::Own),
    value(u"t24s$", [](const Ctx&) { return clockText("%H:%M:%S"); }, Help::Station, Remote::Own),
    value(u"t24$", [](const Ctx&) { return clockText("%H:%M"); }, Help::Station, Remote::Own),
    value(u"da$", [](const Ctx&) { return clockText("%m/%d/%y"); }, Help::Station, Remote::Own),
    value(u"de$", [](const Ctx&) { return clockText("%d/%m/%y"); }, Help::Station, Remote::Own),
    value(u"UT$", [](const Ctx& c) { return nonEmpty(c.host.getUptimeString()); }, Help::Station, Remote::Engine),

    // Rain.
    value(u"RS$", rainStorm, Help::Current, Remote::Engine),
    value(u"RSD$", rainStormStart, Help::Current, Remote::Engine),
    value(u"RLDi$", [](const Ctx& c) { return WebTagValue(c.host.lastRainDateStringISO().value_or(QStringLiteral("N/A"))); },
          Help::Current, Remote::Engine),
    value(u"RLD$", [](const Ctx& c) { return WebTagValue(c.host.lastRainDateString().value_or(QStringLiteral("N/A"))); },
          Help::Current, Remote::Engine),

    // The current-conditions dials.
    picture(u"DALL$", Stage::Picture, dial("all_dials.jpg", "All dials image")),
    picture(u"DALLC$", Stage::Picture, dial("all_dialsc.jpg", "All dials with comms image")),
    picture(u"DWINDD$", Stage::Picture, dial("winddirection.jpg", "Wind direction gauge")),
    picture(u"DWINDS$", Stage::Picture, dial("windspeed.jpg", "Wind speed gauge")),
    picture(u"DBARO$", Stage::Picture, dial("barometer.jpg", "Barometer gauge")),
    picture(u"DCLOUDB$", Stage::Picture, dial("cloudbase.jpg", "Cloud base gauge")),
    picture(u"DWINDR$", Stage::Picture, dial("windrun.jpg", "Wind run gauge")),
    picture(u"DTEMPO$", Stage::Picture, dial("tempout.jpg", "Outside temperature gauge")),
    picture(u"DDEW$", Stage::Picture, dial("dewpoint.jpg", "Dew point gauge")),
    picture(u"DWINDCH$", Stage::Picture, dial("windchill.jpg", "Wind chill gauge")),
    picture(u"DHEATI$", Stage::Picture, dial("heatindex.jpg", "Heat index gauge")),
    picture(u"DHUMO$", Stage::Picture, dial("humout.jpg", "Outside humidity gauge")),
    picture(u"DTEMPI$", Stage::Picture, dial("tempin.jpg", "Inside temperature gauge")),
    picture(u"DHUMI$", Stage::Picture, dial("humin.jpg", "Inside humidity gauge")),
    picture(u"DRAIN1$", Stage::Picture, dial("rain1h.jpg", "1 hour rain rate gauge")),
    picture(u"DRAIN24$", Stage::Picture, dial("rain24h.jpg", "Daily rain gauge")),
    picture(u"DSOLAR$", Stage::Picture, dial("solar.jpg", "Solar gauge", true)),
    picture(u"DUV$", Stage::Picture, dial("uv.jpg", "U.V. gauge", true)),

    // The history graphs.
    picture(u"GRWINDD$", Stage::Picture, dial("winddirection1.jpg", "Wind direction graph")),
    picture(u"GRWINDS$", Stage::Picture, dial("windspeed1.jpg", "Wind speed graph")),
    picture(u"GRPRESSURE$", Stage::Picture, dial("pressure1.jpg", "Pressure graph")),
    picture(u"GRTEMPO$", Stage::Picture, dial("temperature1.jpg", "External temperature graph")),
    picture(u"GRDEW$", Stage::Picture, dial("dewpoint1.jpg", "Dew point graph")),
    picture(u"GRWINDCH$", Stage::Picture, dial("windchill1.jpg", "Wind chill graph")),
    picture(u"GRHEATI$", Stage::Picture, dial("heatindex1.jpg", "Heat index graph")),
    picture(u"GRCLOUDB$", Stage::Picture, dial("cloudbase1.jpg", "Cloud base graph")),
    picture(u"GRSOLAR$", Stage::Picture, dial("solarrad1.jpg", "Solar Radiation graph")),
    picture(u"GRUV$", Stage::Picture, dial("uv1.jpg", "U.V. graph")),
    picture(u"GRHUMO$", Stage::Picture, dial("rh1.jpg", "External humidity graph")),
    picture(u"GRTEMPI$", Stage::Picture, dial("tempin1.jpg", "Internal temperature graph")),
    picture(u"GRHUMI$", Stage::Picture, dial("rhin1.jpg", "Internal humidity graph")),
    picture(u"GRRAIN1$", Stage::Picture, dial("precipitation1.jpg", "Rain rate graph")),
    picture(u"GRRAIN24$", Stage::Picture, dial("precipitationc1.jpg", "Daily rain graph")),

    // Location, the page's dates, units and the communications flag.
    value(u"Llat$", [](const Ctx&) -> WebTagValue { return WebTagEngine::coordinateText(Settings::locLatitude.get(), true); },
          Help::Station, Remote::Own),
    value(u"Llong$",
          [](const Ctx&) -> WebTagValue { return WebTagEngine::coordinateText(Settings::locLongitude.get(), false); },
          Help::Station, Remote::Own),
    value(u"Lelevf$",
          [](const Ctx& c) -> WebTagValue { return c.engine.localNumber(Settings::locElevation.get() * 3.2808399, 0); },
          Help::Station, Remote::Own),
    value(u"Lelevm$", [](const Ctx& c) -> WebTagValue { return c.engine.localNumber(Settings::locElevation.get(), 1); },
          Help::Station, Remote::Own),
    value(u"L$", [](const Ctx&) -> WebTagValue { return HtmlText::escape(Settings::stationName()); }, Help::Station,
          Remote::Own),
    value(u"GN$", [](const Ctx&) -> WebTagValue { return QStringLiteral("1.jpg"); }, Help::Pictures),
    value(u"DUTC$", utcTime, Help::Station, Remote::Own),
    value(u"D$", pageTime, Help::Station, Remote::Own),
    value(u"HEIGHTUNITS$", unitsText<16>, Help::Station, Remote::Engine),
    value(u"TEMPUNITS$", unitsText<1>, Help::Station, Remote::Engine),
    value(u"RAINUNITS$", unitsText<7>, Help::Station, Remote::Engine),
    value(u"WINDRUNUNITS$", unitsText<13>, Help::Station, Remote::Engine),
    value(u"PRESSUREUNITS$", unitsText<4>, Help::Station, Remote::Engine),
    value(u"WINDSPEEDUNITS$", unitsText<5>, Help::Station, Remote::Engine),
    value(u"COMMSFAILFLAG$", commsFailFlag, Help::Station, Remote::Engine),

    // The argumented families.
    family(u"WINDROSE8(", u")$", Stage::Periods, Help::Statistics),
    family(u"WINDROSE45(", u")$", Stage::Periods, Help::Statistics),
    family(u"MAXGUSTDIR(", u")$", Stage::Periods, Help::Statistics),
    family(u"MAXGUSTDIRTEXT(", u")$", Stage::Periods, Help::Statistics),
    family(u"DOMWDDEGREES(", u")$", Stage::Periods, Help::Statistics),
    family(u"STAT$", u"$", Stage::Queries, Help::Statistics, Remote::Own),
    family(u"CUSTOMGRAPH$", u"$", Stage::Graphs, Help::Pictures),
    family(u"CUSTOMGAUGE$", u"$", Stage::Gauges, Help::Pictures),
};

} // namespace

namespace WebTags {

// The view points into a table with static storage, so it and pointers to its rows stay valid
// while the program runs. Callers that replace tags must keep this order.
std::span<const WebTag> all() { return kTags; }

// Finds a tag by its exact text, case included, or returns null. Families are passed over because
// their stored text is just an opener: "STAT$" gives null, while "WINDROSE8$" finds the plain
// value row.
const WebTag* find(QStringView text)
{
    for (const WebTag& tag : kTags)
        if (!tag.isFamily() && tag.name() == text)
            return &tag;
    return nullptr;
}

QString helpSection(WebTagHelpSection help)
{
    // There is no default case, so that compilers which check enum switches can warn when a new
    // section lacks a title.
    switch (help) {
    case WebTagHelpSection::Switches: return QStringLiteral("Page switches");
    case WebTagHelpSection::Station: return QStringLiteral("Station, time and units");
    case WebTagHelpSection::Current: return QStringLiteral("Current conditions");
    case WebTagHelpSection::Pictures: return QStringLiteral("Pictures");
    case WebTagHelpSection::Reports: return QStringLiteral("Reports and journal");
    case WebTagHelpSection::Statistics: return QStringLiteral("Statistics: STAT$...$");
    }
    // Reached only by a value outside the cases above; the title is then an empty string.
    return {};
}

} // namespace WebTags

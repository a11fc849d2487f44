/*
 * Turns the text of one web page tag into its value for a remote request. processQuery hands the
 * command to processTag, which looks it up in the web tag list: a tag marked Own is computed by
 * its row in the table here, another tag offered to remote requests goes to the controller, and
 * the rest is tried as a statistics query. The table's functions read settings, clocks and sun
 * calculations at the moment of the request, so nothing is kept between requests.
 */
#include "remote/CustomWebTagProcessor.h"

#include <QDateTime>
#include <QLocale>

#include <fmt/format.h>

#include <cmath>

#include "platform/Clock.h"
#include "platform/DateFormat.h"
#include "platform/NumberFormat.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "publishing/WebTags.h"
#include "remote/RemoteController.h"
#include "remote/RemoteLog.h"
#include "weather/PackedCoordinate.h"
#include "weather/WeatherAlgorithms.h"

namespace {

// DiscoveryProcessor.cpp holds the same version and build numbers; unless both places change
// together, the two domains report different versions.
constexpr double kVersion = 3.3;
constexpr int kBuild = 255;

// An empty string becomes no value at all, so the connection reports an error instead of sending
// an empty answer.
OptionalText nonEmpty(const QString& text) { return text.isEmpty() ? std::nullopt : OptionalText(text); }

// Takes a strftime pattern and reads Qt's local time directly, whereas D$ and DUTC$ take their
// time from Clock::current().
QString systemClock(const char* pattern)
{
    return NumberFormat::strftimeC(QString::fromLatin1(pattern), QDateTime::currentDateTime());
}

// The tags this domain computes itself (marked so in the list); the others
// it knows are answered by the page engine through the controller.
struct OwnTag
{
    const char16_t* tag;
    OptionalText (*value)();
};

const WeatherAlgorithms& sun() { return WeatherAlgorithms::sharedInstance(); }

// The lambdas capture nothing, so they convert to the plain function pointer in OwnTag, and each
// runs only when its tag is asked for. A tag is written here in full with its closing "$", because
// ownTag compares whole strings: "t12$" and "t12s$" are separate rows.
const OwnTag kOwnTags[] = {
    {u"BD$", [] { return OptionalText(CustomWebTagProcessor::buildText(false)); }},
    {u"BDL$", [] { return OptionalText(CustomWebTagProcessor::buildText(true)); }},
    {u"Llat$",
     [] { return OptionalText(CustomWebTagProcessor::coordinateText(Settings::locLatitude.get(), true)); }},
    {u"Llong$",
     [] { return OptionalText(CustomWebTagProcessor::coordinateText(Settings::locLongitude.get(), false)); }},
    {u"Lelevf$",
     [] {
         // Metres to feet, rounded to a whole number: 100 m is 328.08399 feet and gives "328".
         return OptionalText(QString::fromStdString(
             fmt::format("{:.0f}", Settings::locElevation.get() * 3.2808399)));
     }},
    {u"Lelevm$",
     [] { return OptionalText(QString::fromStdString(fmt::format("{:.1f}", Settings::locElevation.get()))); }},
    {u"L$", [] { return nonEmpty(Settings::stationName()); }},
    {u"t12s$", [] { return OptionalText(systemClock("%I:%M:%S %p")); }},
    {u"t12$", [] { return OptionalText(systemClock("%I:%M %p")); }},
    {u"t24s$", [] { return OptionalText(systemClock("%H:%M:%S")); }},
    {u"t24$", [] { return OptionalText(systemClock("%H:%M")); }},
    {u"da$", [] { return OptionalText(systemClock("%m/%d/%y")); }},
    {u"de$", [] { return OptionalText(systemClock("%d/%m/%y")); }},
    {u"D$",
     [] {
         const bool twentyFour = Settings::timeUnitsMenu.get() == 1;
         return OptionalText(DateFormat::format(Clock::current().now(), twentyFour ? QStringLiteral("d MMM yyyy HH:mm")
                                                                                  : QStringLiteral("d MMM yyyy h:mm a")));
     }},
    {u"DUTC$",
     [] {
         // The clock's seconds become the milliseconds Qt wants, and the cast drops any smaller
         // fraction. The parts are joined without leading zeros, so a time of 07:04:09 ends in
         // "7,4,9".
         const QDateTime utc = QDateTime::fromMSecsSinceEpoch(qint64(Clock::current().now() * 1000.0), Qt::UTC);
         return OptionalText(QStringLiteral("%1,%2,%3,%4,%5,%6")
                                 .arg(utc.date().year())
                                 .arg(utc.date().month())
                                 .arg(utc.date().day())
                                 .arg(utc.time().hour())
                                 .arg(utc.time().minute())
                                 .arg(utc.time().second()));
     }},
    {u"SUNRISELOCAL$", [] { return nonEmpty(sun().getSunRiseLocalString()); }},
    {u"SUNSETLOCAL$", [] { return nonEmpty(sun().getSunSetLocalString()); }},
    {u"SUNRISEUTC$", [] { return nonEmpty(sun().getSunRiseUTCString()); }},
    {u"SUNSETUTC$", [] { return nonEmpty(sun().getSunSetUTCString()); }},
    {u"DAYLIGHTTIME$", [] { return nonEmpty(sun().getDaylightHoursString()); }},
    {u"SUNRISELOCAL1$", [] { return nonEmpty(sun().getSunRiseLocalString1()); }},
    {u"SUNSETLOCAL1$", [] { return nonEmpty(sun().getSunSetLocalString1()); }},
    {u"SUNRISEUTC1$", [] { return nonEmpty(sun().getSunRiseUTCString1()); }},
    {u"SUNSETUTC1$", [] { return nonEmpty(sun().getSunSetUTCString1()); }},
    {u"DAYLIGHTTIME1$", [] { return nonEmpty(sun().getDaylightHoursString1()); }},
    {u"CPS$", [] { return OptionalText(QString::fromStdString(fmt::format("{:.0f}", sun().getPotentialSolarRad()))); }},
};

const OwnTag* ownTag(QStringView tag)
{
    for (const OwnTag& own : kOwnTags)
        if (tag == QStringView(own.tag))
            return &own;
    return nullptr;
}

} // namespace

CustomWebTagProcessor& CustomWebTagProcessor::sharedInstance()
{
    static CustomWebTagProcessor processor;
    return processor;
}

bool CustomWebTagProcessor::isKnownTag(const QString& tag)
{
    const WebTag* known = WebTags::find(tag);
    return known && known->remote != WebTagRemote::None;
}

QString CustomWebTagProcessor::coordinateText(double packed, bool latitude)
{
    const PackedCoordinate c = PackedCoordinate::fromReal(packed);
    // Hundredths of a minute become whole seconds, cut and not rounded: 50 gives 30, while 99
    // gives 59.4 and so 59, which keeps the seconds below 60.
    const qint64 seconds = qint64(std::trunc(double(c.hundredths()) * 0.6));
    const QString pattern = Strings::get(QStringLiteral("%i° %i' %i"));
    QString text = Strings::format(pattern, c.degrees(), c.minutes(), seconds) + QLatin1Char('"');
    // Zero counts as not positive, so a coordinate of 0 is shown with S or W.
    const bool positive = c.value() > 0;
    text += latitude ? (positive ? QLatin1Char('N') : QLatin1Char('S')) : (positive ? QLatin1Char('E') : QLatin1Char('W'));
    return text;
}

QString CustomWebTagProcessor::buildText(bool localised)
{
    // QLocale() may write 3.3 as "3,30", depending on the default locale; the fmt form gives
    // "3.30" under every locale.
    const QString version =
        localised ? QLocale().toString(kVersion, 'f', 2) : QString::fromStdString(fmt::format("{:.2f}", kVersion));
    return QStringLiteral("V%1, Build %2 (64 bit)").arg(version).arg(kBuild);
}

OptionalText CustomWebTagProcessor::processQuery(RemoteController& controller, const QString& command,
                                                 const OptionalText&, const OptionalText&, const OptionalText&,
                                                 int& error)
{
    // The tag is the whole request, so the three parameters are ignored whatever they hold.
    return processTag(controller, command, error);
}

OptionalText CustomWebTagProcessor::processTag(RemoteController& controller, const QString& tag, int& error)
{
    error = 0;
    const WebTag* known = WebTags::find(tag);
    if (!known || known->remote == WebTagRemote::None) {
        // A statistics query: "STAT$" and the query up to the next "$".
        static const QString kStat = QStringLiteral("STAT$");
        const qsizetype at = tag.indexOf(kStat);
        // The search starts behind "STAT$", whose own "$" would otherwise be taken for the closing
        // one.
        const qsizetype end = at < 0 ? -1 : tag.indexOf(QLatin1Char('$'), at + kStat.size());
        // Reached both without "STAT$" and without a closing "$", so an unknown tag and an
        // unfinished query give the same error.
        if (end < 0) {
            error = -1;
            return QString();
        }
        // For "STAT$abc$", at is 0 and end is 8, so mid(5, 3) passes on "abc". Text before "STAT$"
        // or after the closing "$" is dropped, and "STAT$$" passes on an empty query.
        return controller.statQueryResult(tag.mid(at + kStat.size(), end - at - kStat.size()));
    }

    // A tag marked Own that has no row in kOwnTags is not an error here: it falls through to the
    // controller.
    if (known->remote == WebTagRemote::Own) {
        if (const OwnTag* own = ownTag(tag))
            return own->value();
    }
    // Everything else reads the sources of the web pages.
    return controller.webTagValue(tag);
}

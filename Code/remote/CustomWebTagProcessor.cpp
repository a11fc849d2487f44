#include "remote/CustomWebTagProcessor.h"

#include <QDateTime>
#include <QLocale>
#include <QSet>

#include <fmt/format.h>

#include <cmath>

#include "platform/Clock.h"
#include "platform/DateFormat.h"
#include "platform/NumberFormat.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "remote/RemoteController.h"
#include "remote/RemoteLog.h"
#include "weather/PackedCoordinate.h"
#include "weather/WeatherAlgorithms.h"

namespace {

constexpr double kVersion = 3.3;
constexpr int kBuild = 255;

// The tags the remote web tag domain knows; those not computed here are
// answered by the web tag engine through the controller.
const QSet<QString>& knownTags()
{
    static const QSet<QString> tags = {
        // journal and sun
        "JOURNT$", "SUNRISELOCAL$", "SUNSETLOCAL$", "SUNRISEUTC$", "SUNSETUTC$", "DAYLIGHTTIME$", "SUNRISELOCAL1$",
        "SUNSETLOCAL1$", "SUNRISEUTC1$", "SUNSETUTC1$", "DAYLIGHTTIME1$",
        // statistics and climate reports
        "ST$", "ST1$", "STRECORDS$", "STRECENT$", "STMONTHLY1$", "STMONTHLY2$", "STMONTHLY$", "STYEAROVERYEAR$",
        "STDAILY$", "STTHISMONTHOV$", "STLASTMONTHOV$", "STNOAAMO$", "STNOAAPRMO$", "STNOAAYR$", "STNOAAPRYR$",
        // store texts and values
        "BTTEXT$", "DOMWDTEXT$", "WINDBEARINGFROM10$", "WINDBEARINGTO10$", "DOMWDDEGREES$", "WDDEGREES$",
        "WEATHERFACT$",
        // derived temperatures, wind rose, solar
        "AT_Aus$", "AT_US$", "HUMIDEX$", "WINDROSE8$", "WINDROSE45$", "CPS$",
        // key strings
        "CC$", "CD$", "CG$", "CP$", "CR$", "CT$", "CW$", "CWC$", "CX$", "CU$",
        // forecast and version
        "CF$", "CSF$", "BD$", "BDL$",
        // times and dates
        "t12s$", "t12$", "t24s$", "t24$", "da$", "de$", "D$", "DUTC$",
        // uptime and rain
        "UT$", "RS$", "RSD$", "RLDi$", "RLD$",
        // location
        "Llat$", "Llong$", "Lelevf$", "Lelevm$", "L$",
        // units and communications
        "HEIGHTUNITS$", "TEMPUNITS$", "RAINUNITS$", "WINDRUNUNITS$", "PRESSUREUNITS$", "WINDSPEEDUNITS$",
        "COMMSFAILFLAG$"};
    return tags;
}

OptionalText nonEmpty(const QString& text) { return text.isEmpty() ? std::nullopt : OptionalText(text); }

QString systemClock(const char* pattern)
{
    return NumberFormat::strftimeC(QString::fromLatin1(pattern), QDateTime::currentDateTime());
}

} // namespace

CustomWebTagProcessor& CustomWebTagProcessor::sharedInstance()
{
    static CustomWebTagProcessor processor;
    return processor;
}

bool CustomWebTagProcessor::isKnownTag(const QString& tag) { return knownTags().contains(tag); }

QString CustomWebTagProcessor::coordinateText(double packed, bool latitude)
{
    const PackedCoordinate c = PackedCoordinate::fromReal(packed);
    const qint64 seconds = qint64(std::trunc(double(c.hundredths()) * 0.6));
    const QString pattern = Strings::get(QStringLiteral("%i° %i' %i"));
    QString text = Strings::format(pattern, c.degrees(), c.minutes(), seconds) + QLatin1Char('"');
    const bool positive = c.value() > 0;
    text += latitude ? (positive ? QLatin1Char('N') : QLatin1Char('S')) : (positive ? QLatin1Char('E') : QLatin1Char('W'));
    return text;
}

QString CustomWebTagProcessor::buildText(bool localised)
{
    const QString version =
        localised ? QLocale().toString(kVersion, 'f', 2) : QString::fromStdString(fmt::format("{:.2f}", kVersion));
    return QStringLiteral("V%1, Build %2 (64 bit)").arg(version).arg(kBuild);
}

OptionalText CustomWebTagProcessor::processQuery(RemoteController& controller, const QString& command,
                                                 const OptionalText&, const OptionalText&, const OptionalText&,
                                                 int& error)
{
    return processTag(controller, command, error);
}

OptionalText CustomWebTagProcessor::processTag(RemoteController& controller, const QString& tag, int& error)
{
    error = 0;
    if (!isKnownTag(tag)) {
        // A statistics query: "STAT$" and the query up to the next "$".
        static const QString kStat = QStringLiteral("STAT$");
        const qsizetype at = tag.indexOf(kStat);
        const qsizetype end = at < 0 ? -1 : tag.indexOf(QLatin1Char('$'), at + kStat.size());
        if (end < 0) {
            error = -1;
            return QString();
        }
        return controller.statQueryResult(tag.mid(at + kStat.size(), end - at - kStat.size()));
    }

    const WeatherAlgorithms& sun = WeatherAlgorithms::sharedInstance();
    if (tag == u"BD$")
        return buildText(false);
    if (tag == u"BDL$")
        return buildText(true);
    if (tag == u"Llat$")
        return coordinateText(Settings::locLatitude.get(), true);
    if (tag == u"Llong$")
        return coordinateText(Settings::locLongitude.get(), false);
    if (tag == u"Lelevf$")
        return QString::fromStdString(fmt::format("{:.0f}", Settings::locElevation.get() * 3.2808399));
    if (tag == u"Lelevm$")
        return QString::fromStdString(fmt::format("{:.1f}", Settings::locElevation.get()));
    if (tag == u"L$")
        return nonEmpty(Settings::Location1.get());
    if (tag == u"t12s$")
        return systemClock("%I:%M:%S %p");
    if (tag == u"t12$")
        return systemClock("%I:%M %p");
    if (tag == u"t24s$")
        return systemClock("%H:%M:%S");
    if (tag == u"t24$")
        return systemClock("%H:%M");
    if (tag == u"da$")
        return systemClock("%m/%d/%y");
    if (tag == u"de$")
        return systemClock("%d/%m/%y");
    if (tag == u"D$") {
        const bool twentyFour = Settings::timeUnitsMenu.get() == 1;
        return DateFormat::format(Clock::current().now(), twentyFour ? QStringLiteral("d MMM yyyy HH:mm")
                                                                     : QStringLiteral("d MMM yyyy h:mm a"));
    }
    if (tag == u"DUTC$") {
        const QDateTime utc = QDateTime::fromMSecsSinceEpoch(qint64(Clock::current().now() * 1000.0), Qt::UTC);
        return QStringLiteral("%1,%2,%3,%4,%5,%6")
            .arg(utc.date().year())
            .arg(utc.date().month())
            .arg(utc.date().day())
            .arg(utc.time().hour())
            .arg(utc.time().minute())
            .arg(utc.time().second());
    }
    if (tag == u"SUNRISELOCAL$")
        return nonEmpty(sun.getSunRiseLocalString());
    if (tag == u"SUNSETLOCAL$")
        return nonEmpty(sun.getSunSetLocalString());
    if (tag == u"SUNRISEUTC$")
        return nonEmpty(sun.getSunRiseUTCString());
    if (tag == u"SUNSETUTC$")
        return nonEmpty(sun.getSunSetUTCString());
    if (tag == u"DAYLIGHTTIME$")
        return nonEmpty(sun.getDaylightHoursString());
    if (tag == u"SUNRISELOCAL1$")
        return nonEmpty(sun.getSunRiseLocalString1());
    if (tag == u"SUNSETLOCAL1$")
        return nonEmpty(sun.getSunSetLocalString1());
    if (tag == u"SUNRISEUTC1$")
        return nonEmpty(sun.getSunRiseUTCString1());
    if (tag == u"SUNSETUTC1$")
        return nonEmpty(sun.getSunSetUTCString1());
    if (tag == u"DAYLIGHTTIME1$")
        return nonEmpty(sun.getDaylightHoursString1());
    if (tag == u"CPS$")
        return QString::fromStdString(fmt::format("{:.0f}", sun.getPotentialSolarRad()));
    // Everything else reads the sources of the web pages.
    return controller.webTagValue(tag);
}

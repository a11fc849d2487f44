/*
 * Describes the installation to a remote client: each command fetches its data from the controller
 * or the settings, puts it into variant maps and lists, has these written as a property list and
 * cuts the wanted element out of the document. The list commands share serialiseList, while
 * systemData cuts out a dictionary. An error of -2 comes with no text and means that the data or
 * its XML could not be had; an empty list is a normal answer. The only state is the table of basic
 * types, filled in the constructor and only read afterwards.
 */
#include "remote/DiscoveryProcessor.h"

#include <QVariantMap>

#include "platform/PropertyList.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "remote/RemoteController.h"
#include "remote/RemoteLog.h"
#include "remote/RequestPath.h"

namespace {

constexpr double kVersion = 3.3;
// The version once more as a whole number, 3.3 times 100; it is not derived from kVersion, so both
// have to be changed.
constexpr int kVersionNumber = 330;
constexpr int kBuild = 255;
constexpr int kRCPVersion = 100;

void log(const char* text)
{
    RemoteLog::shared().write(QString::fromUtf8(text));
}

QVariantList namedItems(const QList<RemoteNamedItem>& items)
{
    QVariantList list;
    for (const RemoteNamedItem& item : items)
        list.append(QVariantMap{{QStringLiteral("name"), item.name}, {QStringLiteral("UID"), item.uid}});
    return list;
}

// Returns the element with both its tags, or "" when either is missing. The first closing tag
// after the opening one ends it, so an element nested in another of the same name would cut the
// result short.
QString cut(const QString& text, const QString& open, const QString& close)
{
    const qsizetype start = text.indexOf(open);
    if (start < 0)
        return QString();
    const qsizetype end = text.indexOf(close, start);
    if (end < 0)
        return QString();
    // In "x<array>a</array>y", start is 1 and end is 9; the closing tag has 8 characters, so 16
    // are taken: "<array>a</array>".
    return text.mid(start, end + close.size() - start);
}

} // namespace

// Pairs of a channel's selector and its basic type. Selector 8 is not listed because basicType
// turns it into 7 before looking it up.
DiscoveryProcessor::DiscoveryProcessor()
{
    const std::initializer_list<std::pair<int, int>> map = {
        {0, 0},  {1, 1},   {4, 2},   {5, 3},   {6, 4},   {7, 5},   {9, 6},   {16, 7},  {17, 8},
        {18, 9}, {19, 10}, {40, 11}, {45, 12}, {200, 20}, {201, 21}, {202, 22}, {203, 23}};
    for (const auto& [selector, type] : map)
        baseTypeMap.insert(selector, type);
}

DiscoveryProcessor& DiscoveryProcessor::sharedInstance()
{
    static DiscoveryProcessor processor;
    return processor;
}

int DiscoveryProcessor::basicType(int selector) const
{
    if (selector == 8)  // the rain total groups with the rain rate
        selector = 7;
    // A selector that is not in the table gives 0, the same as selector 0 itself, so callers
    // cannot tell the two apart. Selector 8 becomes 7 and gives 5.
    return baseTypeMap.value(selector, 0);
}

QString DiscoveryProcessor::removePlistStuff(const QString& text)
{
    return cut(text, QStringLiteral("<array>"), QStringLiteral("</array>"));
}

QString DiscoveryProcessor::removePlistStuffDict(const QString& text)
{
    return cut(text, QStringLiteral("<dict>"), QStringLiteral("</dict>"));
}

OptionalText DiscoveryProcessor::serialiseList(const QVariantList& list)
{
    // An empty list must not reach the cut, which needs an opening "<array>" and would return ""
    // instead of this form.
    if (list.isEmpty())
        return QStringLiteral("<array/>");
    const QByteArray xml = PropertyList::serialise(list);
    if (xml.isEmpty())
        return std::nullopt;
    return removePlistStuff(QString::fromUtf8(xml));
}

OptionalText DiscoveryProcessor::processQuery(RemoteController& controller, const QString& command,
                                              const OptionalText& p1, const OptionalText&, const OptionalText&,
                                              int& error)
{
    error = 0;
    if (command == u"channelList") {
        log("RCP: Processing channelList request");
        const auto channels = controller.channelList();
        if (!channels) {
            error = -2;
            return std::nullopt;
        }
        QVariantList list;
        qint64 i = 0;
        for (const RemoteChannel& c : *channels) {
            // channelNumber is the position in the controller's list, counted from 0, and invalid
            // channels take a number too. QVariantMap sorts its keys, so the order of the entries
            // here does not matter.
            list.append(QVariantMap{{QStringLiteral("channelName"), c.name},
                                    {QStringLiteral("channelType"), qint64(c.type)},
                                    {QStringLiteral("channelNumber"), i++},
                                    {QStringLiteral("channelValid"), qint64(c.valid ? 1 : 0)},
                                    {QStringLiteral("channelBasicType"), qint64(basicType(c.selector))}});
        }
        const OptionalText reply = serialiseList(list);
        if (!reply)
            error = -2;
        return reply;
    }
    if (command == u"customGraphList" || command == u"customTextWindowsList") {
        const bool graphs = command == u"customGraphList";
        log(graphs ? "RCP: Processing customGraphList request" : "RCP: Processing customTextWindowsList request");
        const auto items = graphs ? controller.customGraphList() : controller.customTextWindowsList();
        // A list the controller could not give and a list that could not be written both end as no
        // reply, and so as -2; an empty list gives "<array/>" without an error.
        const OptionalText reply = items ? serialiseList(namedItems(*items)) : std::nullopt;
        if (!reply)
            error = -2;
        return reply;
    }
    if (command == u"getChannelOfType") {
        log("RCP: Processing getChannelOfType request");
        // A type that does not fit in 32 bits is no channel's.
        const std::optional<int> type = scanInteger(p1);
        // An unreadable or missing type becomes index -1 without asking the controller, and so
        // gets the same answer as a type that no channel has. An empty result is kept for a
        // controller that could not answer.
        const auto index = type ? controller.findChannelOfType(*type) : std::optional<qint64>(-1);
        if (!index) {
            error = -2;
            return std::nullopt;
        }
        if (*index < 0)
            error = -3;
        // A type without a channel still gets a text, "<integer>-1</integer>", next to the error
        // -3.
        return QStringLiteral("<integer>%1</integer>").arg(*index < 0 ? -1 : int(*index));
    }
    if (command == u"systemData") {
        log("RCP: Processing systemData request");
        const StationComms comms = controller.stationComms();
        // The map has to stay flat: removePlistStuffDict stops at the first "</dict>", so a
        // dictionary put inside it would truncate the answer. __TIME__ and __DATE__ are the moment
        // this source was compiled, and stay the same when only other sources are rebuilt.
        const QVariantMap data{
            {QStringLiteral("stationName"), Settings::stationName()},
            {QStringLiteral("samplePeriod"), Settings::SampleTime.get()},
            {QStringLiteral("camera1CapturePeriod"), Settings::MovieCaptureRateInSeconds.get()},
            {QStringLiteral("versString"),
             Strings::format(QStringLiteral("Skyloom V%.2f  Build %i. %@ %@"), kVersion, kBuild,
                             QStringLiteral(__TIME__), QStringLiteral(__DATE__))},
            {QStringLiteral("version"), qint64(kVersionNumber)},
            {QStringLiteral("build"), qint64(kBuild)},
            {QStringLiteral("uptime"), controller.uptime()},
            {QStringLiteral("RCPVersion"), qint64(kRCPVersion)},
            {QStringLiteral("stationGoodCommsCount"), qint64(comms.good)},
            {QStringLiteral("stationBadCommsCount"), qint64(comms.bad)},
            {QStringLiteral("stationSensorErrorCount"), qint64(comms.implausible)},
            {QStringLiteral("stationCommsStatus"), comms.ok}};
        // A failed write needs no check of its own: empty XML contains no "<dict>", so the cut
        // returns "" and the test below catches it.
        const QString reply = removePlistStuffDict(QString::fromUtf8(PropertyList::serialise(data)));
        if (reply.isEmpty()) {
            log("RCP: Processing systemData request failed");
            error = -2;
            return std::nullopt;
        }
        log("RCP: Processing systemData request OK");
        return reply;
    }
    if (command == u"alertsList") {
        log("RCP: Processing alertsList request");
        const auto rules = controller.alertsList();
        // Only a missing list is an error; an installation without alert rules gets "<array/>".
        if (!rules) {
            error = -2;
            return std::nullopt;
        }
        QVariantList list;
        for (const RemoteAlertRule& rule : *rules)
            list.append(QVariantMap{{QStringLiteral("name"), rule.name}, {QStringLiteral("triggered"), rule.triggered}});
        const OptionalText reply = serialiseList(list);
        if (!reply)
            error = -2;
        return reply;
    }
    // No command matched; the names are compared exactly, so a difference in case ends here too.
    error = -1;
    return QString();
}

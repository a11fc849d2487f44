/*
 * Answers requests for one channel's current value or for a stored series, as fragments of
 * property-list XML. processQuery checks the parameters before it asks the controller for
 * anything, then formats the reading itself or passes the series to serialiseSeries. An answer the
 * controller or the writer could not give is -2 with no text; the other errors carry a text, which
 * may be empty. No state is kept between requests.
 */
#include "remote/DataProcessor.h"

#include <QVariantList>

#include <fmt/format.h>

#include "platform/PropertyList.h"
#include "remote/DiscoveryProcessor.h"
#include "remote/RemoteController.h"
#include "remote/RemoteLog.h"
#include "remote/RequestPath.h"
#include "weather/SampleValues.h"

namespace {

constexpr int kCloudBaseType = 500;
// A parameter missing, or a number that does not fit its field.
constexpr int kBadArgument = -4;
constexpr double kFeetToMetres = 0.3048;

void log(const char* text) { RemoteLog::shared().write(QString::fromUtf8(text)); }

} // namespace

DataProcessor& DataProcessor::sharedInstance()
{
    static DataProcessor processor;
    return processor;
}

OptionalText DataProcessor::serialiseSeries(const std::vector<double>& values)
{
    // Answered here because the cut below looks for an opening "<array>" and could not return the
    // short form.
    if (values.empty())
        return QStringLiteral("<array/>");
    QVariantList list;
    list.reserve(qsizetype(values.size()));
    for (double v : values)
        list.append(v);
    const QByteArray xml = PropertyList::serialise(list);
    if (xml.isEmpty())
        return std::nullopt;
    QString cut = DiscoveryProcessor::removePlistStuff(QString::fromUtf8(xml));
    // The property-list writer gives every real seventeen digits (1024.006
    // becomes 1024.0060000000001): each value is written again in its
    // shortest form, so the answer carries the digits the store holds.
    static const QLatin1String open("<real>"), close("</real>");
    // Position from which the next element is looked for. The n-th "<real>" belongs to the n-th
    // value, so the two have to advance together.
    qsizetype at = 0;
    for (double v : values) {
        const qsizetype start = cut.indexOf(open, at);
        const qsizetype end = start < 0 ? -1 : cut.indexOf(close, start);
        // Fewer elements than values means the pairing is broken, and no answer is better than a
        // series with wrong digits.
        if (end < 0)
            return std::nullopt;
        const QString text = QString::fromStdString(fmt::format("{}", v));
        cut.replace(start + open.size(), end - start - open.size(), text);
        // Continues behind the closing tag of the element just rewritten, counted with the new
        // text's length because the replacement has shifted everything after it.
        at = start + open.size() + text.size() + close.size();
    }
    return cut.isEmpty() ? std::nullopt : OptionalText(cut);
}

OptionalText DataProcessor::processQuery(RemoteController& controller, const QString& command, const OptionalText& p1,
                                         const OptionalText& p2, const OptionalText& p3, int& error)
{
    error = 0;
    if (command == u"getChannelValue") {
        log("RCP: Processing getChannelValue");
        // A missing index and one that cannot be read both end as -4; a negative one is read and
        // handled further down.
        const std::optional<int> index = scanInteger(p1);
        if (!index) {
            error = kBadArgument;
            return QString();
        }
        // An index outside the host's channels is no channel; the host is
        // not asked about it.
        const std::optional<RemoteChannelReading> reading =
            *index < 0 ? std::optional<RemoteChannelReading>(RemoteChannelReading{})
                       : controller.channelReading(*index);
        // No reading object means the controller could not answer, unlike a reading of type 0,
        // which says that there is no such channel.
        if (!reading) {
            error = -2;
            return std::nullopt;
        }
        if (reading->type == 0) {
            error = -3;
            return QStringLiteral("<real>0</real>");
        }
        // The newest sample's quantity of that type, with the digits the
        // store writes; the host's channel only for a type it has no place for.
        std::optional<double> value = sampleHoldsChannel(reading->type)
            ? sampleChannelValue(controller.newestSample(), reading->type)
            : reading->value;
        // Converted before the missing-value number is filled in, so that -10000 is never scaled.
        // A cloud base of 1000 feet is answered as 304.8000.
        if (value && reading->type == kCloudBaseType)
            *value *= kFeetToMetres;
        return QString::fromStdString(fmt::format("<real>{:.4f}</real>", value.value_or(kNoReading)));
    }
    if (command == u"getData") {
        log("RCP: Processing getData");
        if (!p1 || !p2 || !p3) {
            error = kBadArgument;
            return QString();
        }
        const std::optional<int> typeRead = scanInteger(p1), nRead = scanInteger(p2), stepRead = scanInteger(p3);
        if (!typeRead || !nRead || !stepRead) {
            error = kBadArgument;
            return QString();
        }
        const int type = *typeRead;
        // Held in 64 bits so that the loop's counter cannot overflow: with n 2147483647 and step
        // 2000000000 it reaches 4000000000 before it stops.
        const qint64 n = *nRead;
        const qint64 step = *stepRead;
        if (n <= 0) {
            error = -6;
            return QString();
        }
        // Has to come before the division by step below, and a step of zero or less would also
        // keep the loop from ending.
        if (step <= 0) {
            error = -7;
            return QString();
        }
        // Asked before the size check, so an unknown type with too long a series is reported as -3
        // and not as -5.
        const std::optional<bool> exists = controller.channelExists(type);
        if (!exists) {
            error = -2;
            return std::nullopt;
        }
        if (!*exists) {
            error = -3;
            return QString();
        }
        // The division rounds down, so n 100009 with step 10 gives 10000 and passes, although the
        // loop then makes 10001 indexes.
        if (n / step > kMaxValues) {
            error = -5;
            return QString();
        }
        std::vector<qint64> indexes;
        indexes.reserve(size_t(n / step + 1));
        // Takes 0, step, 2 * step and so on below n: n 10 with step 3 gives 0, 3, 6 and 9, the
        // four places reserved above.
        for (qint64 k = 0; k < n; k += step)
            indexes.push_back(k);
        const std::optional<std::vector<double>> series = controller.channelSeries(type, indexes);
        if (!series) {
            error = -2;
            return std::nullopt;
        }
        const OptionalText reply = serialiseSeries(*series);
        if (!reply)
            error = -2;
        return reply;
    }
    log("RCP: Data - invalid request");
    error = -1;
    return QString();
}

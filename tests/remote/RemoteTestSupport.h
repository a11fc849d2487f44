/*
 * Answers the remote-control code from plain public fields in place of a running station. A test
 * fills in the fields, lets the code under test ask, and then reads back what was asked and how
 * often. The counters are atomic and the recording processor guards its last question with a lock,
 * because servers may ask on threads of their own. The other fields have no protection, so they
 * are to be set before such a server starts asking. The two free functions supply a picture to
 * answer with and take a value out of a returned page.
 */
#pragma once
// Fakes shared by the remote-control tests: a controller with fixed answers
// and a processor that records what it was asked.
#include <QBuffer>
#include <QMutex>
#include <QImage>
#include <QRegularExpression>
#include <QSize>
#include <QStringList>

#include <atomic>

#include "remote/RemoteController.h"
#include "remote/RemoteQueryProcessor.h"

// A small picture (40 x 30, PNG), as a graph's answer.
inline QByteArray smallPngPicture()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// An empty optional stands for a source that cannot answer, which is not the same as an empty list
// or the value -1. Tests choose between them by resetting a field or leaving it empty.
class FakeRemoteController : public RemoteController
{
public:
    void logRCPRequest() override { ++requests; }
    std::optional<QList<RemoteChannel>> channelList() override { return channels; }
    std::optional<qint64> findChannelOfType(int type) override
    {
        // Noted before the list is looked at, so the question is recorded even when there is no
        // answer.
        askedType = type;
        if (!channels)
            return std::nullopt;
        // The first match wins when several channels have the same type.
        for (qsizetype i = 0; i < channels->size(); ++i)
            if (channels->at(i).type == type)
                return i;
        return -1;
    }
    std::optional<QList<RemoteNamedItem>> customGraphList() override { return graphs; }
    std::optional<QList<RemoteNamedItem>> customTextWindowsList() override { return std::nullopt; }
    std::optional<QList<RemoteAlertRule>> alertsList() override { return rules; }
    StationComms stationComms() override { return comms; }
    qint64 uptime() override { return 42; }
    std::optional<LegacyExtras> legacyExtras() override
    {
        ++extrasAsked;
        return extras;
    }

    // Data, pictures and web tags.
    WeatherSample newestSample() override { return sample; }
    std::optional<RemoteChannelReading> channelReading(qint64 index) override
    {
        if (!hasHost)
            return std::nullopt;
        // An index past the end gives a default reading. Only the upper end is checked, so callers
        // must pass 0 or more.
        return index < readings.size() ? readings.at(index) : RemoteChannelReading{};
    }
    std::optional<bool> channelExists(int type) override
    {
        if (!hasHost)
            return std::nullopt;
        return existingTypes.contains(type);
    }
    std::optional<std::vector<double>> channelSeries(int, const std::vector<qint64>& indexes) override
    {
        ++seriesAsked;
        // The value of each index is the index, or the stored value given.
        std::vector<double> values;
        // With storedSeries {7, 8} the indexes 0, 1, 2 give 7, 8, 2: whatever lies beyond the
        // stored values answers with its own index. A negative index becomes huge as size_t and
        // takes that branch too.
        for (qint64 k : indexes)
            values.push_back(size_t(k) < storedSeries.size() ? storedSeries[size_t(k)] : double(k));
        return values;
    }
    std::optional<QByteArray> basicGraph(int selector) override
    {
        askedSelector = selector;
        return graphPicture;
    }
    RemotePicture customGraphPicture(qint64 uid, int width, int height) override
    {
        askedUid = uid;
        // The size is only recorded; customPicture goes back as it is, whatever its dimensions.
        askedSize = QSize(width, height);
        return {customPicture, customGraphBusy};
    }
    int webCamStatus() override { return webcamStatus; }
    bool nightTimeForVideo() override { return night; }
    std::optional<QString> webTagValue(const QString& tag) override
    {
        askedTag = tag;
        return tagValue;
    }
    std::optional<QString> statQueryResult(const QString& query) override
    {
        askedQuery = query;
        return QStringLiteral("result of ") + query;
    }

    // When false, channelReading() and channelExists() have no answer; channelSeries() does not
    // look at it.
    bool hasHost = true;
    WeatherSample sample;
    QList<RemoteChannelReading> readings;
    QList<int> existingTypes;
    std::vector<double> storedSeries;  // by sample index
    std::atomic<int> seriesAsked{0};  // bumped on the server's query threads
    int askedSelector = -1;
    qint64 askedUid = -1;
    QSize askedSize;
    std::optional<QByteArray> graphPicture;
    std::optional<QByteArray> customPicture;
    bool customGraphBusy = false;  // no picture: its source did not answer in time
    int webcamStatus = 2;
    bool night = false;
    QString askedTag, askedQuery;
    std::optional<QString> tagValue;

    std::atomic<int> requests{0};  // bumped on the server's query threads
    // An unlikely type, so a test can tell that no lookup took place.
    int askedType = -12345;
    std::atomic<int> extrasAsked{0};  // asked on the legacy server's thread
    // The channels and graphs start as lists that are present but empty, the alert rules below as
    // no answer at all.
    std::optional<QList<RemoteChannel>> channels = QList<RemoteChannel>{};
    std::optional<QList<RemoteNamedItem>> graphs = QList<RemoteNamedItem>{};
    std::optional<QList<RemoteAlertRule>> rules;
    StationComms comms;
    LegacyExtras extras;
};

// Gives the same reply and code to every command and keeps only the latest question; calls counts
// them all.
class RecordingProcessor : public RemoteQueryProcessor
{
public:
    OptionalText processQuery(RemoteController&, const QString& command, const OptionalText& p1, const OptionalText& p2,
                              const OptionalText& p3, int& error) override
    {
        ++calls;
        {
            // The inner block lets go of the lock before the reply is copied. It covers m_asked
            // alone, so reply and code must not be changed while queries are running.
            QMutexLocker locker(&m_lock);
            m_asked = {command, p1, p2, p3};
        }
        error = code;
        return reply;
    }
    struct Asked
    {
        QString command;
        OptionalText p1, p2, p3;
    };
    // What it was asked last (on a server's query thread, perhaps).
    Asked asked() const
    {
        // Returns a copy made under the lock, so the caller can look at it while further queries
        // come in.
        QMutexLocker locker(&m_lock);
        return m_asked;
    }
    std::atomic<int> calls{0};
    OptionalText reply = QStringLiteral("fine");
    int code = 0;

private:
    // Mutable because asked() is const and still has to lock it.
    mutable QMutex m_lock;
    Asked m_asked;
};

// The text of the element <span id="key"> as a browser shows it.
inline QString spanText(const QByteArray& page, const QString& key)
{
    // The key goes into the pattern as it is, so it must not contain regex characters. The match
    // is the shortest one: it ends at the first closing span tag, and the text may run over
    // several lines.
    const QRegularExpression re(QStringLiteral("<span id=\"%1\">(.*?)</span>").arg(key),
                                QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(page));
    // The text returned names the missing key, so a failed comparison shows which span was not
    // there.
    if (!m.hasMatch())
        return QStringLiteral("<no span %1>").arg(key);
    QString t = m.captured(1);
    t.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    t.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    // The ampersand has to come last. The source text &amp;lt; must end as &lt; just as a browser
    // shows it; replaced first, it would be decoded twice and become a bare bracket.
    return t.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

/*
 * Replaces web tags that carry an argument with text worked out from the host's data. Each stage
 * gives the page an opener, a closer and a callback that turns the argument between them into the
 * replacement. Period tags share processPeriodTag, which resolves the period to a range of
 * records, and pictures share processPictures, which renders, saves and queues a file before
 * naming it in the page. beginRun must come before the stages of each run, since the record of
 * finished pictures lasts across pages until it is cleared.
 */
#include "publishing/PageQueryStages.h"

#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "publishing/QueryPeriods.h"
#include "publishing/StatQuery.h"
#include "store/SkyloomDataManager.h"

#include <cmath>

PageQueryStages::PageQueryStages(const WebPagesHost& host, const WebTagEngine& engine, PageStagesHooks hooks)
    : m_host(host), m_engine(engine), m_hooks(std::move(hooks))
{
}

// Without this, pictures of the previous run would count as done and be neither rendered nor
// uploaded again.
void PageQueryStages::beginRun()
{
    m_rendered.clear();
    m_uploaded.clear();
}

// Four digits at most keep toInt() from overflowing, and the last test refuses "0" and "0000".
// Leading zeros pass: "0007" is the number 7, but a picture's file name keeps the zeros.
bool PageQueryStages::validNumber(const QString& n)
{
    if (n.isEmpty() || n.size() > 4)
        return false;
    for (const QChar c : n)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return n.toInt() >= 1;
}

// Takes a key for Strings, not finished text. The log line comes before the run is marked as
// failed, and either hook may be unset.
void PageQueryStages::refuse(const QString& logKey)
{
    if (m_hooks.log)
        m_hooks.log(Strings::get(logKey));
    if (m_hooks.fail)
        m_hooks.fail();
}

// ---------------------------------------------------------------------------
// Statistics queries

void PageQueryStages::processQueryTags(WebPage& page)
{
    const StatQueryService* queries = m_host.queries();
    // With no query service the STAT tags stay in the page untouched.
    if (!queries)
        return;
    const QueryContext context{m_engine.iso8601TimeFlag, m_engine.decimalSeparatorsFlag};
    page.replaceArgumented(u"STAT$", u"$", [&](const QString& inside) -> std::optional<QString> {
        const QueryAnswer a = queries->evaluate(inside, context);
        // Logging and failing are separate: an answer may do either, both or neither, and its text
        // goes into the page in each case.
        if (!a.logText.isEmpty() && m_hooks.log)
            m_hooks.log(a.logText);
        if (a.error && m_hooks.fail)
            m_hooks.fail();
        return a.text;
    });
}

// ---------------------------------------------------------------------------
// Period tags

void PageQueryStages::processPeriodTag(
    WebPage& page, const QString& keyword,
    const std::function<std::optional<QString>(int64_t older, int64_t newer)>& answer)
{
    // The keyword includes its "(", so "MAXGUSTDIR(" does not match the start of
    // "MAXGUSTDIRTEXT(".
    page.replaceArgumented(keyword, u")$", [&](const QString& period) -> std::optional<QString> {
        const QueryPeriod p = QueryPeriods::resolve(
            period, Clock::current().nowAsDate(),
            int(Settings::rainSeasonStartMonth.get()), m_host);
        if (!p.logText.isEmpty() && m_hooks.log)
            m_hooks.log(Strings::get(p.logText));
        // A period that does not resolve brings its own replacement text, and the tag's answer
        // function is not called.
        if (!p.ok())
            return p.answer;
        // The older end must have the larger or an equal index: 10 to 3 goes on and 5 to 5 is a
        // single record, but 3 to 10 gives "N/A".
        if (p.older_index < p.newer_index)
            return QStringLiteral("N/A");
        return answer(p.older_index, p.newer_index);
    });
}

std::optional<QString> PageQueryStages::maxGustDirection(int64_t older, int64_t newer, bool text) const
{
    StatsQuery q;
    q.query_type = 1;
    q.data_selector = 23;  // direction of the highest gust
    q.older_index = older;
    q.newer_index = newer;
    const std::optional<StatsQueryReply> reply = m_host.handleQuery(q);
    // NaN compares false with both limits, so it needs the isfinite test. Values below 0 or from
    // 1000000 up are not taken as directions either.
    if (!reply || !std::isfinite(reply->value) || reply->value < 0 || reply->value >= 1000000)
        return std::nullopt;
    if (text)
        return SkyloomDataManager::getDirectionAsCompass(reply->value, 1);
    // The fraction is dropped, not rounded: 247.8 gives "247".
    return QString::number(int(reply->value));
}

void PageQueryStages::processMiscTags(WebPage& page)
{
    // Makes the answer function for one kind of wind rose. The number is captured by value because
    // the inner function outlives this call.
    auto rose = [this](int sectors) {
        return [this, sectors](int64_t older, int64_t newer) -> std::optional<QString> {
            return m_host.getWindRoseDataFromTo(sectors, older, newer);
        };
    };
    processPeriodTag(page, QStringLiteral("WINDROSE8("), rose(8));
    processPeriodTag(page, QStringLiteral("WINDROSE45("), rose(45));
    processPeriodTag(page, QStringLiteral("MAXGUSTDIR("),
                     [this](int64_t o, int64_t n) { return maxGustDirection(o, n, false); });
    processPeriodTag(page, QStringLiteral("MAXGUSTDIRTEXT("),
                     [this](int64_t o, int64_t n) { return maxGustDirection(o, n, true); });
    processPeriodTag(page, QStringLiteral("DOMWDDEGREES("), [this](int64_t o, int64_t n) -> std::optional<QString> {
        const std::optional<int> degrees = m_host.getDomWindDirectionDegrees(o, n);
        if (!degrees)
            return std::nullopt;
        return QString::number(*degrees);
    });
}

// ---------------------------------------------------------------------------
// Numbered tags

void PageQueryStages::processJournalTags(WebPage& page, int location)
{
    page.replaceArgumented(u"COUNTEDJOURNT$", u"$", [&](const QString& n) -> std::optional<QString> {
        // Checked before toInt(), so the host is asked for 1 to 9999 entries; a bad number is
        // logged and fails the run.
        if (!validNumber(n)) {
            refuse(QStringLiteral(
                "Error in custom web page when parsing COUNTEDJOURNT$nnnn$ - nnnn must be in the range 1 to 9999"));
            return std::nullopt;
        }
        return m_host.journalHTMLCount(location, n.toInt());
    });
}

// Handles one kind of numbered picture. The file name is the key for both records, so a second
// "CUSTOMGRAPH$3$" in the same run reuses "customgraph3.jpg" without rendering or queueing it
// again.
void PageQueryStages::processPictures(WebPage& page, const PictureKind& kind)
{
    page.replaceArgumented(kind.opener, u"$", [&](const QString& n) -> std::optional<QString> {
        if (!validNumber(n)) {
            refuse(kind.parseError);
            return std::nullopt;
        }
        const QString file = kind.file.arg(n);
        auto done = m_rendered.constFind(file);
        if (done == m_rendered.constEnd()) {
            QByteArray data;
            const QString tag = kind.opener + n + QLatin1Char('$');
            // The hop waits for the main thread, so the work can fill the local data. Without
            // pictures or a hop, data stays empty and counts as a failure.
            if (m_host.hasPictures() && m_hooks.hop)
                m_hooks.hop([this, &data, &kind, tag] { data = (m_host.*kind.render)(tag); });
            const bool written = !data.isEmpty() && m_hooks.saveFile && m_hooks.saveFile(data, file);
            // Failures are recorded too: a picture that could not be made is not tried again in
            // this run, and each of its tags gets the "not able to find" text.
            done = m_rendered.insert(file, written);
        }
        if (!*done)
            return Strings::fill(Strings::get(kind.missing), {kind.opener.toLower() + n + QLatin1Char('$')});
        if (!m_uploaded.contains(file)) {
            m_uploaded.insert(file);
            if (m_hooks.addToUploadList)
                m_hooks.addToUploadList(file);
        }
        // With the engine's php flag set the tag becomes the bare file name; otherwise it becomes
        // an image element with the file name in both src and alt.
        if (m_engine.php)
            return file;
        return Strings::fill(Strings::get(kind.element), {file, file});
    });
}

// The values follow the member order of PictureKind. The file pattern takes "%1" for QString::arg,
// while the page texts take "%@" for Strings::fill.
void PageQueryStages::processCustomGraphs(WebPage& page)
{
    processPictures(page, PictureKind{
                              QStringLiteral("CUSTOMGRAPH$"),
                              QStringLiteral("customgraph%1.jpg"),
                              QStringLiteral("<img src=\"%@\" alt=\"Custom Graph %@\"/>"),
                              QStringLiteral("Skyloom was not able to find the custom graph with the webTag: %@"),
                              QStringLiteral("Error in custom web page when parsing CUSTOMGRAPH$nnnn$ - nnnn must be "
                                             "in the range 1 to 9999"),
                              &WebPagesHost::customGraphJpeg,
                          });
}

// Same path as the graphs, but rendered as PNG. The different file prefix keeps gauge 3 and graph
// 3 apart in the shared records.
void PageQueryStages::processCustomGauges(WebPage& page)
{
    processPictures(page, PictureKind{
                              QStringLiteral("CUSTOMGAUGE$"),
                              QStringLiteral("customgauge%1.png"),
                              QStringLiteral("<img src=\"%@\" alt=\"Custom Gauge %@\"/>"),
                              QStringLiteral("Skyloom was not able to find the custom gauge with the webTag: %@"),
                              QStringLiteral("Error in custom web page when parsing CUSTOMGAUGE$nnnn$ - nnnn must be "
                                             "in the range 1 to 9999"),
                              &WebPagesHost::customGaugePng,
                          });
}

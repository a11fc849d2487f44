// The custom web pages: one 100 KB template with 500 tags (100 of them
// statistics queries, answered by a stub service) expanded by the web tag
// engine; and a whole run over 50 templates with the pictures stubbed.
#include "BenchSupport.h"
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "publishing/CustomWebPagesThread.h"
#include "publishing/WebTagEngine.h"

namespace {

// Points at the object on main's stack. It is set before the benchmarks run and is not owned here.
bench::Home* g_home = nullptr;

// Answers every statistics query at once with a number made from its text.
class StubQueries : public WebTagExtensions
{
public:
    void processQueryTags(WebPage& page) override
    {
        // The number depends just on the length of the query: 22 characters give "33.0". The cost
        // measured is therefore that of finding and replacing tags, not of statistics.
        page.replaceArgumented(u"STAT$", u"$", [](const QString& q) -> std::optional<QString> {
            return QString::number(q.size() * 1.5, 'f', 1);
        });
    }
};

// A station with fixed texts and stub pictures.
class StubHost : public WebPagesHost
{
public:
    QString getDataAsString(int n) const override { return QStringLiteral("%1.5\u00b0C (+0.1)").arg(n); }
    std::optional<QString> getBarometericTrendString() const override { return QStringLiteral("Steady"); }
    std::optional<QString> getWindDirection16ShortString() const override { return QStringLiteral("SW"); }
    QString getCurrentWindDirectionAsStringInDegrees() const override { return QStringLiteral("225"); }
    QString currentWeatherFact() const override { return QStringLiteral("A fact"); }
    bool haveStation() const override { return true; }
    bool isReady() const override { return true; }
    bool hasPictures() const override { return true; }
    // A fixed block of 20000 bytes stands for the picture, so drawing costs nothing while the
    // bytes still have to be handled.
    QByteArray webGraphViewDraw(int, int) const override { return QByteArray(20000, 'j'); }
    void dumpGauges(const QString& folder) const override
    {
        // The file name is appended directly, so the folder must end with a separator.
        QFile f(folder + QStringLiteral("all_dials.jpg"));
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray(30000, 'j'));
    }
};

// About `bytes` of HTML holding `tags` tags, a fifth of them STAT$ queries.
QString makeTemplate(int bytes, int tags)
{
    static const char* const literal[] = {"CT$", "CD$", "CW$", "D$", "L$", "DALL$", "BTTEXT$", "WDTEXT$",
                                          "t24$", "COMMSFAILFLAG$", "RAINUNITS$", "NOSUCH$"};
    QString text;
    // Each row gets an equal share of the size. For 100 KB and 500 tags that is 102400 / 500 = 204
    // characters, of which 40 are set aside for the markup and the tag, leaving 164 dots. The size
    // is therefore approximate, and tags must not be zero.
    const int filler = bytes / tags;
    for (int i = 0; i < tags; ++i) {
        text += QStringLiteral("<tr><td>Row %1</td><td>").arg(i);
        // Every fifth row holds a query, so 500 tags give 100 of them. The hours run from 1 to 48
        // and vary the query text; the other rows pick from the twelve literals by i % 12.
        if (i % 5 == 0)
            text += QStringLiteral("STAT$TEMPERATURE:MAX:HRS(%1)$").arg(i % 48 + 1);
        else
            text += QLatin1String(literal[i % 12]);
        text += QStringLiteral("</td></tr>\n");
        // The lower bound of 0 covers templates whose share per row is under 40 characters.
        text += QString(std::max(0, filler - 40), QLatin1Char('.')) + QLatin1Char('\n');
    }
    return text;
}

void BM_ExpandTemplate100KB500Tags(benchmark::State& state)
{
    const StubHost host;
    StubQueries queries;
    WebTagEngine engine(host);
    engine.setExtensions(&queries);
    // The callback does nothing, so names passed to it are dropped and no list grows during the
    // loop.
    engine.addToUploadList = [](const QString&) {};
    const QString text = makeTemplate(100 * 1024, 500);
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.expand(text, false, 1718569955.0));
    // This is the size of the template in UTF-8, not of the expanded page.
    state.counters["bytes"] = double(text.toUtf8().size());
}
BENCHMARK(BM_ExpandTemplate100KB500Tags)->Unit(benchmark::kMillisecond);

void BM_RunFiftyTemplatesPicturesStubbed(benchmark::State& state)
{
    const QString templates = g_home->dir.path() + QStringLiteral("/templates");
    const QString output = g_home->dir.path() + QStringLiteral("/out");
    QDir().mkpath(templates);
    // Encoded once and written to all fifty files. With 100 tags, a page holds 20 queries.
    const QByteArray page = makeTemplate(20 * 1024, 100).toUtf8();
    for (int i = 0; i < 50; ++i) {
        QFile f(templates + QStringLiteral("/page%1.htm").arg(i));
        if (f.open(QIODevice::WriteOnly))
            f.write(page);
    }
    // The folders and the switch are set before the pages object is made and set up, so that setup
    // can already find them.
    Defaults& d = Defaults::sharedInstance();
    d.setObject(templates, QStringLiteral("CustomWebPageHTMLPath"));
    d.setObject(output, QStringLiteral("CustomWebPageSavePath1"));
    d.setObject(QStringLiteral("YES"), QStringLiteral("CustomWebPagesFTPEnabled"));
    CustomWebPagesThread pages{std::make_unique<StubHost>()};
    pages.setup();
    StubQueries queries;
    pages.engine().setExtensions(&queries);
    for (auto _ : state) {
        pages.last_gen_graphs_time = 0;  // the graphs every run
        pages.processCustomWebPages();
    }
}
BENCHMARK(BM_RunFiftyTemplatesPicturesStubbed)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The home folder is made before the application object and stays until main returns, so
    // g_home is valid throughout the benchmarks.
    bench::Home home;
    g_home = &home;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

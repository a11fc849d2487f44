// The custom text windows on Qt's offscreen platform: one refresh of a
// 40-item canvas (10 fixed texts, 10 channel values, 10 time and trend items
// and 10 statistics queries answered by the statistics manager over ten
// years of generated minutes), and opening 20 windows of 40 items each from
// the definitions file at start.
#include "TenYearsFolder.h"
#include <benchmark/benchmark.h>

#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "textwindows/CTWRtf.h"
#include "textwindows/CTWTextField.h"
#include "textwindows/CustomTextWindowDefinition.h"
#include "textwindows/CustomTextWindowManager.h"
#include "textwindows/CustomTextWindowView.h"
#include "textwindows/CustomTextWindowWindow.h"

#include <QApplication>
#include <QDir>
#include <QTextCursor>
#include <QTextDocument>

namespace D = CustomTextWindowDefinition;
using namespace bench::tenYears;

namespace {

// Ten STAT$ tags, each one statistics query over the whole ten years.
const char* const kTags[10] = {
    "STAT$TEMPERATURE:MAX:ALL$", "STAT$TEMPERATURE:MIN:ALL$", "STAT$TEMPERATURE:AVG:ALL$", "STAT$RAIN:SUM:ALL$",
    "STAT$WINDSPEED:MAX:ALL$",   "STAT$DEWPOINT:MAX:ALL$",    "STAT$DEWPOINT:MIN:ALL$",    "STAT$HUMIDITY:AVG:ALL$",
    "STAT$PRESSURE:MAX:ALL$",    "STAT$PRESSURE:MIN:ALL$"};

// Ten channels whose values change at every refresh, as a station's do, and
// the statistics answers of the ten years.
class BenchSources final : public CustomTextWindowSources
{
public:
    int channelCount() const override { return 10; }
    int channelType(int i) const override { return i + 1; }
    QString channelName(int i) const override { return QStringLiteral("Channel %1").arg(i); }
    // This is the inverse of channelType: channel 6 has type 7, and type 7 leads back to channel
    // 6. It holds for types 1 to 10, with no range check.
    int firstChannelOfType(int type) const override { return type - 1; }
    // The digit after the point is the last digit of tick: channel 4 at tick 23 gives "14.3 °C".
    // The counter is shared with currentTime, so a call to either one changes what the other
    // returns next.
    QString channelValueText(int i, bool) const override
    {
        return QStringLiteral("%1.%2 °C").arg(i + 10).arg(tick++ % 10);
    }
    // The minute is tick modulo 60, padded to two digits, so tick 65 gives "12:05".
    QString currentTime() const override { return QStringLiteral("12:%1").arg(tick++ % 60, 2, 10, QLatin1Char('0')); }
    QString currentDate() const override { return QStringLiteral("15 Dec 2035 12:00"); }
    QString barometricTrend() const override { return QStringLiteral("Steady"); }
    QString currentConditions() const override { return QStringLiteral("Fair"); }
    // Looks up the whole tag, with its STAT$ and closing $, and turns it into a query type and a
    // data selector. The types are 1 for MAX, 2 for MIN, 3 for AVG and 4 for SUM, so the rain sum
    // becomes {4, 7}. An unlisted tag falls back to {1, 1}, the same query as the temperature
    // maximum. The answer is computed by the statistics manager on each call, not cached here.
    QString processStatStringQuery(const QString& tag) const override
    {
        static const QHash<QString, std::pair<int, int>> kinds = {
            {QString::fromLatin1(kTags[0]), {1, 1}}, {QString::fromLatin1(kTags[1]), {2, 1}},
            {QString::fromLatin1(kTags[2]), {3, 1}}, {QString::fromLatin1(kTags[3]), {4, 7}},
            {QString::fromLatin1(kTags[4]), {1, 5}}, {QString::fromLatin1(kTags[5]), {1, 2}},
            {QString::fromLatin1(kTags[6]), {2, 2}}, {QString::fromLatin1(kTags[7]), {3, 3}},
            {QString::fromLatin1(kTags[8]), {1, 4}}, {QString::fromLatin1(kTags[9]), {2, 4}}};
        const auto kind = kinds.value(tag, {1, 1});
        StatsQuery q;
        q.query_type = kind.first;
        q.data_selector = kind.second;
        // Ten years have at most 3653 days, or 5,260,320 minutes, so this index lies beyond them.
        q.older_index = 5300000;  // past the first of the ten years
        const StatsQueryReply r = loadedStats().manager.handleQuery(q);
        return QString::number(r.value, 'f', 1);
    }

private:
    // Mutable because the source methods that advance it are const.
    mutable int tick = 0;
};

const CustomTextWindowSources& sources()
{
    // The window factory is given the address of this object. Being static, it stays valid for as
    // long as windows may ask it for values.
    static const BenchSources s;
    return s;
}

// Builds the stored form of an item's text. The format goes in with the inserted text, so font,
// size and colour are part of the result.
QByteArray styledText(const QString& text)
{
    QTextDocument document;
    QTextCharFormat f;
    f.setFontFamilies(QStringList{QStringLiteral("DejaVu Sans")});
    f.setFontPointSize(18);
    f.setForeground(QColor(20, 60, 140));
    QTextCursor(&document).insertText(text, f);
    return CTWRtf::fromDocument(document);
}

// Makes four groups of ten, chosen by i / 10. Items 0 to 9 keep code 0; item 17 gets channel code
// 8; item 23 gets kCurrentTime + 3; item 35 gets kFirstQuery + 5 together with the text of
// kTags[5]. The query code and its tag use the same i % 10, so they must change together.
QVariantList fortyItems()
{
    QVariantList items;
    for (int i = 0; i < 40; ++i) {
        const int kind = i / 10;
        int code = 0;
        QVariantMap r;
        if (kind == 1)
            code = 1 + i % 10;
        else if (kind == 2)
            code = D::kCurrentTime + i % 4;
        else if (kind == 3) {
            code = D::kFirstQuery + i % 10;
            r.insert(D::kQueryText, QStringLiteral("Value: ") + QString::fromLatin1(kTags[i % 10]));
        }
        r.insert(D::kViewType, code);
        // Items go across four columns while y grows with every item: item 5 sits at (170, 95).
        // Columns are 160 apart for a width of 150, and items in one column are 68 apart for a
        // height of 24, so none overlap.
        r.insert(D::kItemX, 10.0 + 160 * (i % 4));
        r.insert(D::kItemY, 10.0 + 17 * i);
        r.insert(D::kItemWidth, 150.0);
        r.insert(D::kItemHeight, 24.0);
        r.insert(D::kTextData, styledText(QStringLiteral("Item %1").arg(i)));
        r.insert(D::kToolTip, QStringLiteral("tip"));
        items.append(r);
    }
    return items;
}

std::unique_ptr<CustomTextWindowManager> newManager()
{
    // Static, so that it outlives the managers returned from here.
    static CustomTextWindowManagerHost host;  // its run loop turns are processEvents
    return std::make_unique<CustomTextWindowManager>(host, CustomTextWindowWindow::factory(&sources()));
}

} // namespace

static void BM_RefreshFortyItemCanvas(benchmark::State& state)
{
    // Called before the loop so that loading the ten years is not counted in the refresh time.
    loadedStats();
    auto manager = newManager();
    manager->initWithController();
    manager->createCustomTextWindow();
    // The cast relies on newManager passing CustomTextWindowWindow::factory; another factory would
    // make it invalid.
    auto* window = static_cast<CustomTextWindowWindow*>(manager->window(manager->getCTWID(0)));
    window->view()->doLoad(fortyItems());
    // One refresh runs untimed, so work done just at the first one does not weigh on the average.
    window->view()->update();
    for (auto _ : state)
        window->view()->update();
    state.counters["items"] = double(window->view()->items().size());
}
BENCHMARK(BM_RefreshFortyItemCanvas)->Unit(benchmark::kMillisecond);

static void BM_OpenTwentyWindowsOfFortyItems(benchmark::State& state)
{
    loadedStats();  // the temporary home, and the statistics the query items ask
    QVariantList definitions;
    // The ids are consecutive, 1,700,000,000 to 1,700,000,019, so no two windows share one.
    for (int w = 0; w < 20; ++w)
        definitions.append(QVariantMap{{D::kName, QStringLiteral("Window %1").arg(w)},
                                       {D::kUniqueId, qint64(1'700'000'000 + w)},
                                       {D::kWindowOpen, true},
                                       {D::kData, fortyItems()}});
    // The folder has to exist before the file is written. If the write fails, SkipWithError keeps
    // the timed loop from running and the windows counter stays 0.
    QDir().mkpath(Paths::dataFolder());
    if (!PropertyList::writeFile(CustomTextWindowManager::filePath(), definitions))
        state.SkipWithError("the definitions file could not be written");
    int windows = 0;
    for (auto _ : state) {
        auto manager = newManager();
        manager->initWithController();
        windows = manager->windowCount();
        // Closing is kept out of the timing. No event loop runs here, so objects waiting for
        // deleteLater are deleted by sending the DeferredDelete events by hand; otherwise they
        // would pile up from one iteration to the next.
        state.PauseTiming();
        manager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    // Shows how many windows the last iteration opened; 20 means that the whole definitions file
    // was taken.
    state.counters["windows"] = windows;
}
BENCHMARK(BM_OpenTwentyWindowsOfFortyItems)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when the application object is made, so this must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

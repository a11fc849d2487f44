// Resident memory and time of a walk that reads one sample from every month
// of ten years of full month data files, with the store's month array budget
// and (for comparison) with every month kept.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QTemporaryDir>

#include "platform/Clock.h"
#include "store/HourlyStatsFile.h"
#include "store/LocalTime.h"
#include "store/MonthFile.h"
#include "store/SkyloomDataManager.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kLastYear = 2025;
constexpr int kYears = 10;

// A full month of real minutes with the usual channels and one extra sensor.
MonthData fullMonth(int year, int month)
{
    MonthData m;
    m.month_start_date = LocalTime::join(year, month, 1);
    m.number_of_samples = SkyloomDataManager::getNumberOfSamplesInMonth(month, year);
    m.sampleArray.resize(size_t(m.number_of_samples));
    for (int64_t i = 0; i < m.number_of_samples; ++i) {
        SampleSlot& s = m.sampleArray[size_t(i)];
        s.validation = 4;
        s.setTime(m.month_start_date + double(i) * 60);
        const float f = float(i % 1440) / 1440.0f;
        s.set(SampleKey::Temperature, 5 + 10 * f);
        s.set(SampleKey::Dewpoint, 2 + 5 * f);
        s.set(SampleKey::Pressure, 1005.25f + f);
        s.set(SampleKey::Windspeed, 12.5f * f);
        s.set(SampleKey::Winddirection, 360 * f);
        s.set(SampleKey::Windchill, 4 + 10 * f);
        s.set(SampleKey::Windgust, 20 * f);
        s.set(SampleKey::Precipitation, 0);
        s.set(SampleKey::TotalRain, 100 + float(i) * 0.01f);
        s.set(SampleKey::RH, 60 + 30 * f);
        s.set(SampleKey::IntTemperature, 20);
        s.set(SampleKey::IntRH, 45);
        s.set(SampleKey::Solar, 600 * f);
        s.set(SampleKey::UV, 3 * f);
        s.set(SampleKey::T1, 7 + f);
        s.set(SampleKey::H1, 80);
        s.setConditionsUtf8("Partly cloudy");
    }
    return m;
}

void writeBytes(const QString& path, const std::string& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes.data(), qint64(bytes.size()));
}

// Ten years of month files (with their hourly statistics files) in a
// temporary home folder. The texts are composed once per month length.
struct TenYears
{
    TenYears()
    {
        const QString data = dir.path() + QStringLiteral("/.local/share");
        QDir().mkpath(data);
        setenv("HOME", dir.path().toLocal8Bit().constData(), 1);
        setenv("XDG_DATA_HOME", data.toLocal8Bit().constData(), 1);
        setenv("XDG_CONFIG_HOME", (dir.path() + "/.config").toLocal8Bit().constData(), 1);
        if (!std::getenv("TZ"))
            setenv("TZ", "Europe/London", 1);
        tzset();

        std::map<int, std::pair<std::string, std::string>> texts; // by days in the month
        SkyloomDataManager paths;
        for (int y = kLastYear - kYears + 1; y <= kLastYear; ++y) {
            for (int m = 1; m <= 12; ++m) {
                const int days = LocalTime::daysInMonth(m, y);
                auto it = texts.find(days);
                if (it == texts.end()) {
                    const MonthData month = fullMonth(y, m);
                    it = texts.emplace(days, std::make_pair(MonthFile::composeWhole(month, 4e9),
                                                            HourlyStatsFile::compose(month)))
                             .first;
                }
                const QString path = paths.getNewPathForYear(y, m, true);
                writeBytes(path, it->second.first);
                writeBytes(path + QStringLiteral(".hrs"), it->second.second);
            }
        }
    }
    QTemporaryDir dir;
};

// A line of /proc/self/status in megabytes ("VmRSS", "VmHWM").
double statusMegabytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::strtod(line.c_str() + prefix.size(), nullptr) / 1024.0;
    return 0;
}

} // namespace

// Arg: the month array budget (1000 keeps every month, as before the budget).
static void BM_TouchEveryMonthOf10Years(benchmark::State& state)
{
    static TenYears files;
    FakeClock clock(LocalTime::join(kLastYear, 12, 31, 23, 59, 30));
    Clock::setCurrent(&clock);
    {
        SkyloomDataManager dm;
        dm.setMonthArrayBudget(int(state.range(0)));
        dm.init(0);
        std::vector<int64_t> indexes; // one minute of every month, newest first
        for (int y = kLastYear; y > kLastYear - kYears; --y)
            for (int m = 12; m >= 1; --m)
                indexes.push_back(dm.getIndexFromDate(
                    QDateTime::fromSecsSinceEpoch(qint64(LocalTime::join(y, m, 15, 12, 0)))));
        const double rssBefore = statusMegabytes("VmRSS");
        double sum = 0;
        int valid = 0;
        for (auto _ : state) {
            for (int64_t k : indexes) {
                QMutexLocker locker(&dm.lock());
                const MinuteSample& s = dm.getSampleByIndex(k);
                sum += s.temperature_C;
                valid += s.validation == 4;
            }
        }
        benchmark::DoNotOptimize(sum);
        state.counters["months_read"] = double(valid) / double(state.iterations());
        state.counters["months_held"] = dm.monthArraysHeld();
        state.counters["rss_before_walk_MB"] = rssBefore;
        state.counters["rss_MB"] = statusMegabytes("VmRSS");
        state.counters["peak_rss_MB"] = statusMegabytes("VmHWM");
    }
    Clock::setCurrent(nullptr);
}
// The bounded run goes first, so that its peak is its own.
BENCHMARK(BM_TouchEveryMonthOf10Years)
    ->Arg(SkyloomDataManager::kMonthArrayBudget)
    ->Arg(1000)
    ->Unit(benchmark::kSecond)
    ->Iterations(3);

BENCHMARK_MAIN();

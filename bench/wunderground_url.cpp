// Building one Weather Underground upload address: the query of a full
// station record (every field and sensor present), with the endpoint, as the
// worker does before each request.
#include "remote/WundergroundRequest.h"

#include <benchmark/benchmark.h>

#include <QUrl>

#include "remote/WundergroundRecord.h"

namespace {

HWWeatherRecord fullRecord()
{
    HWWeatherRecord r = uploadtest::fixtureRecord();
    r.got_int_hum = r.got_int_temperature = true;
    r.int_humidity = 45;
    r.int_temperature_in_C = 21.5;
    for (int k = 0; k < 8; ++k)
        r.T1toT8[k] = {10.0 + k, true};
    for (int k = 0; k < 4; ++k) {
        r.St1toSt4[k] = {8.0 + k, true};
        r.Sm1toSm4[k] = {20.0 + k, true};
        r.Lw1toLw4[k] = {double(k), true};
    }
    return r;
}

void BM_BuildUploadAddress(benchmark::State& state)
{
    const HWWeatherRecord record = fullRecord();
    const WundergroundRequest::Identity identity{QStringLiteral("KXXTEST1"), QStringLiteral("a&b c")};
    WundergroundRequest::Options options;
    options.realTime = true;
    options.uploadIndoor = true;
    const QUrl endpoint(QStringLiteral("https://rtupdate.wunderground.com/weatherstation/updateweatherstation.php"));
    for (auto _ : state) {
        const QByteArray query = WundergroundRequest::buildQuery(identity, record, uploadtest::fixtureDate(), options);
        const QUrl url = QUrl::fromEncoded(endpoint.toEncoded() + '?' + query, QUrl::StrictMode);
        benchmark::DoNotOptimize(url);
    }
}
BENCHMARK(BM_BuildUploadAddress)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

// Building one Weather Underground upload address: the query of a full
// station record (every field and sensor present), with the endpoint, as the
// worker does before each request.
#include "remote/uploads/wunderground/WundergroundRequest.h"

#include <benchmark/benchmark.h>

#include <QUrl>

#include "remote/WundergroundRecord.h"

namespace {

WeatherSample fullRecord()
{
    WeatherSample r = uploadtest::fixtureRecord();
    r.insideRh = 45;
    r.insideTemperature_C = 21.5;
    for (size_t k = 0; k < 8; ++k)
        r.extraTemperature_C[k] = 10.0 + double(k);
    for (size_t k = 0; k < 4; ++k) {
        r.soilTemperature_C[k] = 8.0 + double(k);
        r.soilMoisture[k] = 20.0 + double(k);
        r.leafWetness[k] = double(k);
    }
    return r;
}

void BM_BuildUploadAddress(benchmark::State& state)
{
    const WeatherSample record = fullRecord();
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

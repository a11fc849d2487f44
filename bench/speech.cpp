// Speech and the built-in alerts: what one say() costs the main thread (the
// engine on its own thread, speaking to the fake speech-dispatcher on
// loopback), what Qt's engine itself costs per text for comparison, and one
// pass of the four built-in alerts.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextToSpeech>

#include "BenchSupport.h"
#include "alerts/clearSkyAlert.h"
#include "alerts/iceAlert.h"
#include "alerts/rainAlert.h"
#include "alerts/rainBucketAlert.h"
#include "platform/Defaults.h"
#include "platform/SpeechOutput.h"
#include "support/FakeSpeechDaemon.h"

namespace {

FakeSpeechDaemon& daemon()
{
    static FakeSpeechDaemon d(0.001);
    return d;
}

void BM_Say(benchmark::State& state)
{
    if (!daemon().ok()) {
        state.SkipWithError("the fake speech-dispatcher did not start");
        return;
    }
    SpeechOutput speech({QStringLiteral("speechd")});
    const QString text = QStringLiteral("3 05 PM Weather at Fen End. Light Rain. The temperature is 3.5 degrees.");
    for (auto _ : state)
        speech.say(text);
}
BENCHMARK(BM_Say)->Unit(benchmark::kMicrosecond);

// Qt's engine called directly (a round trip to the daemon per text): what
// say() would cost the main thread without the speech thread.
void BM_EngineSayDirect(benchmark::State& state)
{
    if (!daemon().ok()) {
        state.SkipWithError("the fake speech-dispatcher did not start");
        return;
    }
    QTextToSpeech tts(QStringLiteral("speechd"));
    const QString text = QStringLiteral("3 05 PM Weather at Fen End.");
    for (auto _ : state) {
        tts.say(text);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_EngineSayDirect)->Unit(benchmark::kMicrosecond)->Iterations(300);

// One alerts-thread pass of the built-in alerts with both addresses set,
// every alert armed and mails and items on (the services answer at once).
void BM_BuiltInPass(benchmark::State& state)
{
    Defaults& d = Defaults::sharedInstance();
    d.setObject(QStringLiteral("one@example.test"), QStringLiteral("Email1"));
    d.setObject(QStringLiteral("two@example.test"), QStringLiteral("Email2"));
    for (const char* key : {"iceAlertEmail", "rainAlertEmail", "skyAlertEmail", "RBEmailWhenTriggeredCB"})
        d.setBool(true, QString::fromLatin1(key));
    d.setInteger(2, QStringLiteral("skyAlertTriggerTimeMenu"));
    d.setInteger(1200, QStringLiteral("RBClearInSecs"));
    // Every mail taken.
    struct Services final : BuiltInAlertServices
    {
        bool mail(BuiltInMail, const QString&, int, bool) override { return true; }
        bool sendEmail(const QString&, const QString&, const QString&) override { return true; }
    } services;
    iceAlert ice(0, services);
    rainAlert rain(0, services);
    clearSkyAlert sky(0, services);
    rainBucketAlert bucket(services);
    const QString conditions = QStringLiteral("Partly Cloudy, light rain later");
    double t = 5.0;
    for (auto _ : state) {
        t = t > 0 ? t - 0.01 : 5.0;
        ice.check_temperature(t);
        sky.check_clear_sky(conditions);
        rain.check_rain(0.5);
        bucket.run(2.0, 0.5);
    }
}
BENCHMARK(BM_BuiltInPass)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    bench::Home home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    daemon();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The remote protocol's channel value and the scripting keys give pressure
// and outside temperature with the digits the month file holds: the value now
// is the newest sample's, the change over an hour is counted from the stored
// minute an hour ago, each as the file writes it.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <charconv>

#include "RemoteTestSupport.h"
#include "app/ControllerRemote.h"
#include "remote/DataProcessor.h"
#include "remote/ScriptingKeys.h"
#include "support/SampleScriptingHost.h"
#include "station/SamplePipeline.h"
#include "store/WriteTestSupport.h"

namespace {

class CurrentValueDigits : public WriteTest
{
protected:
    // The sample of a station record holding this temperature and pressure,
    // made as the sampling cycle makes it.
    static WeatherSample sampleOf(double t, double temperature, double pressure)
    {
        HWWeatherRecord r = emptyHWWeatherRecord();
        r.got_comms = true;
        r.ext_temperature_in_C = temperature;
        r.got_ext_temperature = true;
        r.rel_pressure_in_MB = pressure;
        r.got_rel_pressure = true;
        r.dewpoint_in_C = 5;
        r.got_dewpoint = true;
        r.ext_humidity = 60;
        r.got_ext_hum = true;
        return SamplePipeline::fromRecord(r, t, {}, WindChillWind::Average);
    }

    // The text of a field ("T", "Pr") of the month file's line of minute `t`
    // ("<line number> t:DDHHMM T:... Pr:... ").
    static QString fileField(double t, const char* key)
    {
        QFile f(monthPath(2025, 6));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromLatin1(f.readAll());
        const auto p = LocalTime::split(t);
        const QString line =
            QStringLiteral(" t:%1%2%3 ").arg(p.day, 2, 10, QLatin1Char('0')).arg(p.hour, 2, 10, QLatin1Char('0')).arg(p.minute, 2, 10, QLatin1Char('0'));
        const qsizetype at = text.indexOf(line);
        EXPECT_GE(at, 0) << line.toStdString();
        const QString fields = text.mid(at, text.indexOf(u'\n', at) - at);
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral(" %1:(\\S+) ").arg(QLatin1String(key))).match(fields);
        EXPECT_TRUE(m.hasMatch()) << key << " in " << fields.toStdString();
        return m.captured(1);
    }

    static double number(const QString& text)
    {
        const std::string s = text.toStdString();
        double v = 0;
        EXPECT_EQ(std::from_chars(s.data(), s.data() + s.size(), v).ec, std::errc()) << s;
        return v;
    }
};

TEST_F(CurrentValueDigits, RemoteAndScriptingAnswersCarryTheMonthFilesDigits)
{
    setUnits(0, 0, 0);
    Defaults::sharedInstance().setObject(QStringLiteral("0"), QStringLiteral("pressureUnitsMenu"));
    Units::set_units();
    auto dm = makeStore(local(2025, 6, 10, 10, 0));
    const double hourAgo = local(2025, 6, 10, 10, 1), now = local(2025, 6, 10, 11, 1);
    clock.set(hourAgo);
    dm->insertSample(sampleOf(hourAgo, 11.07, 1023.999), 4, true);
    clock.set(now);
    const WeatherSample sample = sampleOf(now, 12.53, 1024.006);
    dm->insertSample(sample, 4, true);

    const struct
    {
        const char* key;         // the month file's
        int channelType;
        const char* scripting;   // the key of the value now
        const char* change;      // the keys of the change over the hour
        const char* changeConverted;
    } cases[] = {
        {"Pr", 4, "Pressure", "PressureDelta1Unconverted", "PressureDelta1"},
        {"T", 1, "ExternalTemp", "ExternalTempDelta1Unconverted", "ExternalTempDelta1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const QString nowText = fileField(now, c.key), thenText = fileField(hourAgo, c.key);

        // The reply's four decimals are the file's, padded with zeros; the
        // host's channel (here with a units round trip's artefact) is not read.
        FakeRemoteController remote;
        remote.sample = sample;
        remote.readings = {{c.channelType, 1024.0069580078125}};
        int error = 0;
        const QString padded = nowText + QString(4 - (nowText.size() - nowText.indexOf(u'.') - 1), u'0');
        const OptionalText reply = DataProcessor::sharedInstance().processQuery(
            remote, QStringLiteral("getChannelValue"), QStringLiteral("0"), std::nullopt, std::nullopt, error);
        EXPECT_EQ(reply.value_or(QString()).toStdString(), "<real>" + padded.toStdString() + "</real>");

        SampleScriptingHost host(sample, [&dm](int type, std::optional<double> now, ChangePeriod period, int selector) {
            return scriptingChange(dm.get(), type, now, period, selector);
        });
        ScriptingKeys keys(host);
        EXPECT_EQ(keys.read(QString::fromLatin1(c.scripting)), QVariant(number(nowText)));
        EXPECT_EQ(keys.read(QString::fromLatin1(c.change)), QVariant(number(nowText) - number(thenText)));
        EXPECT_EQ(keys.read(QString::fromLatin1(c.changeConverted)), QVariant(number(nowText) - number(thenText)));
    }
}

} // namespace

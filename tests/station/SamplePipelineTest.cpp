// The sample pipeline: the station record's flags decide what the sample
// holds, and every derived value exists exactly when its sources do.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "platform/Settings.h"
#include "station/SamplePipeline.h"
#include "weather/WeatherAlgorithms.h"

namespace {

// Feeds station records through SamplePipeline::fromRecord and checks which fields of the
// resulting sample hold a value. The record built here has its outside readings flagged as
// present; the tests pass it on whole or clear single flags in a fresh copy, so a missing result
// can be traced to one source. The last test leaves records aside and checks that the wind chill
// choice follows its setting.
HWWeatherRecord record()
{
    // Whatever is not set below stays as the empty record has it, which is why the first test can
    // expect no inside temperature, solar or total rain.
    HWWeatherRecord r = emptyHWWeatherRecord();
    r.ext_temperature_in_C = 31;
    r.got_ext_temperature = true;
    r.dewpoint_in_C = 20;
    r.got_dewpoint = true;
    r.ext_humidity = 52;
    r.got_ext_hum = true;
    r.rel_pressure_in_MB = 1024.006;
    r.got_rel_pressure = true;
    r.windspeed_in_KMH = 12;
    r.got_windspeed = true;
    r.average_windspeed_in_KMH = 10;
    r.got_average_windspeed = true;
    r.winddirection_in_degrees = 254;
    r.average_winddirection = 250;
    r.got_winddirection = true;
    r.precipitation_in_mm_per_hour = 0.2;
    r.got_precipitation_per_hour = true;
    // Slot 2 and slot 3 both carry a plausible number and differ in the flag: 7.5 must reach the
    // sample and 8.5 must not.
    r.T1toT8[2] = {7.5, true};
    r.T1toT8[3] = {8.5, false};
    std::strcpy(r.current_conditions, "Sunny");
    return r;
}

} // namespace

TEST(SamplePipeline, FlagsDecideWhatTheSampleHolds)
{
    // The pair holds the highest rain rate and the highest wind since the last sample. Its 0.8
    // differs from the record's own 0.2, so the rain check below shows which one was used.
    const WeatherSample s = SamplePipeline::fromRecord(record(), 1.7e9, {0.8, 40.0}, WindChillWind::Average);
    EXPECT_EQ(s.time, 1.7e9);
    EXPECT_EQ(s.temperature_C, 31.0);
    // The comparison is exact on purpose: floats near 1024 lie about 0.00012 apart, so a detour
    // through one would turn 1024.006 into roughly 1024.00598.
    EXPECT_EQ(s.pressure_mB, 1024.006);  // no float on the way
    EXPECT_EQ(s.averageWinddirection_degrees, 250.0);
    EXPECT_EQ(s.rainRate_mmh, 0.8);      // the highest since the last sample
    EXPECT_EQ(s.highestWind_kmh, 40.0);
    EXPECT_EQ(s.extraTemperature_C[2], 7.5);
    EXPECT_FALSE(s.extraTemperature_C[3]);
    EXPECT_FALSE(s.insideTemperature_C);
    EXPECT_FALSE(s.solar_WM2);
    EXPECT_FALSE(s.rainTotal_mm);
    EXPECT_EQ(s.conditions, std::string("Sunny"));
}

// Each derived value once from its formula, and missing when a source is.
TEST(SamplePipeline, DerivedValuesExistExactlyWhenTheirSourcesDo)
{
    using WA = WeatherAlgorithms;
    struct Case
    {
        const char* name;
        // A plain function pointer, so the lambdas in the table can't capture anything.
        void (*change)(HWWeatherRecord&);
        WindChillWind wind;
        bool chill, heatIndex, cloudBase, apparent;
    };
    // Wind chill needs the temperature and the chosen wind, while the apparent temperatures need
    // the average wind whatever the choice. Cloud base goes missing with the dew point; the heat
    // index survives a missing humidity as long as the dew point can replace it.
    const Case cases[] = {
        {"everything", [](HWWeatherRecord&) {}, WindChillWind::Average, true, true, true, true},
        {"no temperature", [](HWWeatherRecord& r) { r.got_ext_temperature = false; }, WindChillWind::Average, false,
         false, false, false},
        {"no humidity: from the dew point", [](HWWeatherRecord& r) { r.got_ext_hum = false; },
         WindChillWind::Average, true, true, true, true},
        {"no humidity, no dew point", [](HWWeatherRecord& r) { r.got_ext_hum = r.got_dewpoint = false; },
         WindChillWind::Average, true, false, false, false},
        {"no average wind", [](HWWeatherRecord& r) { r.got_average_windspeed = false; }, WindChillWind::Average,
         false, true, true, false},
        {"no wind now, chill from the average", [](HWWeatherRecord& r) { r.got_windspeed = false; },
         WindChillWind::Average, true, true, true, true},
        {"no wind now, chill from it", [](HWWeatherRecord& r) { r.got_windspeed = false; }, WindChillWind::Now,
         false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWWeatherRecord r = record();
        c.change(r);
        const WeatherSample s = SamplePipeline::fromRecord(r, 0, {}, c.wind);
        EXPECT_EQ(bool(s.windchill_C), c.chill);
        EXPECT_EQ(bool(s.heatIndex_C), c.heatIndex);
        EXPECT_EQ(bool(s.cloudBase_ft), c.cloudBase);
        EXPECT_EQ(bool(s.apparentTemperatureAus_C), c.apparent);
        EXPECT_EQ(bool(s.apparentTemperatureUS_C), c.apparent);
        EXPECT_EQ(bool(s.humidex_C), c.heatIndex);  // the humidex takes no wind
        if (s.heatIndex_C) {
            // The humidity is taken from the sample, not written as 52, because one row has it
            // worked out from the dew point.
            EXPECT_DOUBLE_EQ(*s.heatIndex_C, WA::calcHeatIndexInC(31, *s.rh));
        }
        if (s.cloudBase_ft) {
            // The constants hold because no row that keeps a cloud base touches the temperature or
            // the dew point.
            EXPECT_DOUBLE_EQ(*s.cloudBase_ft, WA::calcCloudBaseFromC(31, 20));
        }
    }
    // The chosen wind: the highest since the last sample.
    const WeatherSample gusty = SamplePipeline::fromRecord(record(), 0, {std::nullopt, 40.0},
                                                           WindChillWind::HighestSinceLastSample);
    // 40 is neither the current wind of 12 nor the average of 10, so a wrong choice of wind shows.
    EXPECT_DOUBLE_EQ(*gusty.windchill_C, WA::calcWindChillInC(31, 40));
}

// The live readings take the kept wind chill choice: a change of the setting
// reaches it without a restart.
TEST(SamplePipeline, TheWindChillChoiceFollowsItsSetting)
{
    SamplePipeline::windChillWindSetting();  // kept from here on
    // Each row differs from the one before, so a choice that stayed at its earlier value fails by
    // the second row.
    const std::pair<qint64, WindChillWind> cases[] = {
        {2, WindChillWind::HighestSinceLastSample},
        {1, WindChillWind::Now},
        {0, WindChillWind::Average},
    };
    for (const auto& [value, wind] : cases) {
        Settings::WindChillWindType.set(value);
        EXPECT_EQ(SamplePipeline::windChillWindSetting(), wind) << value;
    }
    // The setting outlives this test, so it is put back; the loop uses EXPECT, which lets a failed
    // row still get here.
    Settings::WindChillWindType.reset();
}

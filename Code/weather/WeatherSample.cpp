/*
 * Completes one reading in place, passing its values through static formulas. The humidity step
 * comes before those that read it, so a station giving only temperature and dew point still gets a
 * heat index and humidex.
 */
#include "weather/WeatherSample.h"

#include "weather/WeatherAlgorithms.h"

void deriveValues(WeatherSample& s, WindChillWind wind)
{
    using WA = WeatherAlgorithms;
    // No other wind stands in when the chosen one is missing; the wind chill then stays empty.
    const WeatherSample::Value& chillWind = wind == WindChillWind::HighestSinceLastSample ? s.highestWind_kmh
                                          : wind == WindChillWind::Now                   ? s.windspeed_kmh
                                                                                         : s.averageWindspeed_kmh;
    s.windchill_C.reset();
    if (s.temperature_C && chillWind)
        s.windchill_C = WA::calcWindChillInC(*s.temperature_C, *chillWind);
    // A measured humidity wins. This field is not reset, so a second call keeps the value filled
    // in here.
    if (!s.rh && s.temperature_C && s.dewpoint_C)
        s.rh = WA::calcRHInC(*s.temperature_C, *s.dewpoint_C);

    s.heatIndex_C.reset();
    s.cloudBase_ft.reset();
    s.apparentTemperatureAus_C.reset();
    s.apparentTemperatureUS_C.reset();
    s.humidex_C.reset();
    if (s.temperature_C && s.rh)
        s.heatIndex_C = WA::calcHeatIndexInC(*s.temperature_C, *s.rh);
    // Needs the dew point itself; humidity alone leaves this empty.
    if (s.temperature_C && s.dewpoint_C)
        s.cloudBase_ft = WA::calcCloudBaseFromC(*s.temperature_C, *s.dewpoint_C);
    // Takes the average wind whatever `wind` selects.
    if (s.temperature_C && s.rh && s.averageWindspeed_kmh) {
        s.apparentTemperatureAus_C = WA::calcApparentTemperatureAus(*s.temperature_C, *s.averageWindspeed_kmh, *s.rh);
        s.apparentTemperatureUS_C = WA::calcApparentTemperatureUS(*s.temperature_C, *s.averageWindspeed_kmh, *s.rh);
    }
    // The humidex takes no wind.
    if (s.temperature_C && s.rh)
        s.humidex_C = WA::calcHumidex(*s.temperature_C, 0, *s.rh);
}

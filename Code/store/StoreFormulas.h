#pragma once

// The weather formulas that the store's own files need.
namespace StoreFormulas {
// Heat index in F of a temperature in F and a humidity in %.
double heatIndexF(double temperatureF, double humidity);
// Whether the solar radiation (W/m2) counts as bright sunshine at the humidity.
bool isBrightSunshine(double solar, double humidity);
}

namespace StoreFormulas {
// Cloud base in feet of a temperature and a dew point in F.
double cloudBaseFeet(double temperatureF, double dewpointF);
// Apparent temperatures and humidex of a temperature in C, wind in km/h and humidity in %.
double apparentTemperatureAus(double temperatureC, double windKmh, double humidity);
double apparentTemperatureUS(double temperatureC, double windKmh, double humidity);
double humidex(double temperatureC, double windKmh, double humidity);
}

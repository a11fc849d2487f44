#pragma once
// A sample's quantities by DataSelector: what the displays and queries that
// ask by selector read of the newest reading.
#include "weather/WeatherSample.h"

// The quantity of `selector` in the sample, metric as the sample holds it
// (cloud base in feet); nothing when the sample lacks it or the selector
// names no quantity a sample holds. Leaf wetness 33-36, soil moisture 40-43,
// extra humidities 70-77, extra temperatures 80-87, soil temperatures 90-93,
// CO2 98-101 and synthetic channels 200-204 included.
WeatherSample::Value sampleValue(const WeatherSample& sample, int selector);

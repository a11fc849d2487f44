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

// The quantity a station channel of `channelType` (the driver interface's
// ChannelType) has in the sample, metric (cloud base in feet); nothing when
// the sample lacks it. sampleHoldsChannel tells whether a sample has a place
// for that type at all: the five-minute gust and its direction, the fifteen-
// minute gust direction, wind run and the link counters have none, and are
// read from the station's channels.
bool sampleHoldsChannel(int channelType);
WeatherSample::Value sampleChannelValue(const WeatherSample& sample, int channelType);

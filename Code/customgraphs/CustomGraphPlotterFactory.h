#pragma once
// The plotter of each custom graph type (CustomGraphType 0-10).
#include <cstdint>
#include <memory>

class CustomGraphPlotter;
class CustomGraphView;

// Makes the plotter of `type` for `view`; a type without a plotter of its
// own (or outside 0-10) gets the "not available" plotter.
std::unique_ptr<CustomGraphPlotter> makeCustomGraphPlotter(int64_t type, CustomGraphView& view);

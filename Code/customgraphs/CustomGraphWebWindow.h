#pragma once
// The web copy of a custom graph: a second view of the graph, never shown,
// of the web picture's size, from which the pictures for web pages and
// remote requests are made.
#include "customgraphs/CustomGraphView.h"

#include <cstdint>

class CustomGraphWebWindow
{
public:
    CustomGraphWebWindow();

    CustomGraphView* view() { return &m_view; }
    const CustomGraphView* view() const { return &m_view; }
    // Sizes in points, held to 1..4096.
    void setWidth(int64_t width);
    void setHeight(int64_t height);

private:
    CustomGraphView m_view;
};

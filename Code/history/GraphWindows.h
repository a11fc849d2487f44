#pragma once
// The fifteen built-in history graph windows: opening and closing them with
// their open state in the settings, their frames (kept when a move or resize
// ends and given back at the next launch), the five user layouts and the
// factory layout, and the redraws and span changes that reach all of them.
#include "history/GraphWindowTable.h"

#include <QString>
#include <QVariantMap>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class BasicGraph;
class GraphWindow;
class QWidget;

class GraphWindows
{
public:
    // What the windows ask of the program. Each method's own body does
    // nothing.
    class Host
    {
    public:
        virtual ~Host() = default;
        // Wires a window view to its quantity before it is shown (the
        // controller, the DataSelector, location -1).
        virtual void configureView(BasicGraph* /*view*/, int /*selector*/) {}
        // Runs pending events in short slices (after opening the wind chill
        // and outside humidity windows).
        virtual void drainRunLoop() {}
    };

    // `host` stays the caller's and outlives the windows.
    explicit GraphWindows(Host& host);
    ~GraphWindows();

    // The window and view of a layout order (1..15); null outside that.
    GraphWindow* window(int order) const;
    BasicGraph* view(int order) const;
    // The layout order of a window, 0 when it is none of the fifteen.
    int orderOf(const QWidget* window) const;
    // The layout order of an open-state key, 0 when none.
    static int orderOfOpenKey(const QString& key);

    // Opens a window: configures its view, brings it to the front, records
    // "YES" under its open-state key and redraws it.
    void showGraph(int order);
    // Closes a window; its open-state key is left as it is.
    void closeGraph(int order);
    // The close button: records "NO" and lets the window close.
    bool windowShouldClose(int order);

    // Layout slots 1..5; other tags do nothing.
    void saveWindowPositions(int tag);
    void restoreWindowPositions(int tag);
    // The factory layout: captured once per settings store, applied on demand.
    void checkIfNeedSaveDefaultWindowSet();
    void restoreDefaultWindowPositions();

    // Every view, in the redraw order.
    void forceRedrawAll();
    void setDisplayLengthAll();
    void setScrollIndexAll(int64_t index);

    // Writes the frame of every window on screen (at quit).
    void flushFrames();

private:
    void applyFrame(int order, const QString& frame);
    void frameSettled(GraphWindow* window);

    Host& m_host;
    std::array<std::unique_ptr<GraphWindow>, kGraphWindowCount> m_windows;
};

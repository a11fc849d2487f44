#pragma once
// JPEG pictures of the built-in graphs for web pages and remote requests,
// drawn by one hidden view that belongs to the thread that made this object
// (the main thread), one picture at a time. A caller on another thread hands
// its request over and waits, at most a time limit; a request that cannot be
// served in time, or arrives once the program is quitting, gets no picture.
#include <QByteArray>
#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class BasicGraph;
class QWidget;

class WebGraphPictures : public QObject
{
    Q_OBJECT
public:
    // How long a caller on another thread waits for the main thread.
    static constexpr int kDefaultLimitMs = 10000;
    // The size of the pictures, in points.
    static constexpr int kWidth = 520;
    static constexpr int kHeight = 280;

    // What the pictures ask of the program.
    class Host
    {
    public:
        virtual ~Host() = default;
        // Wires the hidden view to a quantity and location before each
        // picture (the controller, the DataSelector, the location 0-2).
        // Main thread.
        virtual void configure(BasicGraph* view, int selector, int location) = 0;
    };

    // `host` stays the caller's and outlives the pictures.
    explicit WebGraphPictures(Host& host, QObject* parent = nullptr);
    ~WebGraphPictures() override;

    // The JPEG of one graph ending at the newest sample; empty when none (a
    // selector that is not one of the built-in graphs' has none).
    // Any thread: from another thread it waits at most `limitMs`.
    QByteArray webGraphViewDraw(int selector, int location, int limitMs = kDefaultLimitMs);
    // The DataSelector is the quantity of one of the fifteen built-in graphs.
    static bool isBuiltInGraph(int selector);

    // From now on every request, waiting or new, gets no picture at once.
    void shutDown();
    bool isShutDown() const;

    // The hidden view (owner's thread only).
    BasicGraph* webGraphView();

private:
    struct Request;
    QByteArray draw(int selector, int location);
    void serve(const std::shared_ptr<Request>& request);

    Host& m_host;
    std::unique_ptr<QWidget> m_window;  // webGraphWin, never shown
    BasicGraph* m_view = nullptr;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_shutDown = false;
};

#pragma once
// JPEG pictures of the built-in graphs for web pages and remote requests.
// Each picture is drawn on the thread that asks for it, without a view; only
// the store source of its location comes from the thread that made this
// object (the main thread), handed over within a time limit. A request whose
// source cannot be had in time, or that arrives once the program is
// quitting, gets no picture.
#include <QByteArray>
#include <QString>
#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class HistoryGraphSource;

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
        // What the graphs of a location (0-2) read: its store, with the
        // quantities the station measures. The source is then read on the
        // thread that draws. Main thread.
        virtual std::shared_ptr<HistoryGraphSource> webSource(int location) = 0;
    };

    // `host` stays the caller's and outlives the pictures.
    explicit WebGraphPictures(Host& host, QObject* parent = nullptr);
    ~WebGraphPictures() override;

    // The JPEG of one graph ending at the newest sample; empty when none (a
    // selector that is not one of the built-in graphs' has none).
    // Any thread: from another thread it waits at most `limitMs` for the
    // main thread to hand the source over.
    QByteArray webGraphViewDraw(int selector, int location, int limitMs = kDefaultLimitMs);
    // The DataSelector is the quantity of one of the fifteen built-in graphs.
    static bool isBuiltInGraph(int selector);

    // From now on every request, waiting or new, gets no picture at once.
    void shutDown();
    bool isShutDown() const;

private:
    struct Request;
    void serve(const std::shared_ptr<Request>& request);

    Host& m_host;
    // The graphs' font, described on the main thread; each drawing makes its
    // own font of it (a font is not shared between threads that draw).
    const QString m_font;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_shutDown = false;
};

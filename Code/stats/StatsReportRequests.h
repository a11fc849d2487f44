#pragma once
// The statistics window's requests to the statistics worker thread, on the
// main thread. A request goes out at once and is never waited for. One that
// finds no worker to take it (before its hello, or after it has gone), or
// whose worker went before answering, is sent again when a worker says
// hello; a request that stays unanswered longer than the time limit is
// logged once, and its answer is still shown when it comes.
#include <QString>

#include <functional>

class StatsReportRequests
{
public:
    // Sends a request for a display type; false when no worker took it.
    using Send = std::function<bool(int displayType)>;
    using Log = std::function<void(const QString& text)>;

    static constexpr double kDefaultLimitSeconds = 60;

    StatsReportRequests(Send send, Log log, double limitSeconds = kDefaultLimitSeconds);

    // Asks for the report of a display type at `now` (seconds).
    void request(int displayType, double now);
    // A worker said hello: the wanted request goes (again) to it.
    void workerReady();
    // A report arrived (it replaces the whole text; the wait is over).
    void answered();
    // Logs a request that has waited longer than the limit (once per request),
    // and tries again to send one that found no worker.
    void check(double now);

    // A report is wanted and has not arrived yet.
    bool waiting() const { return m_wanted >= 0; }
    // The wanted request has not reached a worker.
    bool held() const { return m_wanted >= 0 && !m_sent; }
    int wantedType() const { return m_wanted; }

private:
    Send m_send;
    Log m_log;
    double m_limit;
    int m_wanted = -1;
    bool m_sent = false;
    bool m_logged = false;
    double m_since = 0;
};

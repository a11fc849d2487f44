#pragma once
#include <QString>
#include <QVariantList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class SkyloomController;

// One mail: one recipient, optional attachment ("" for none).
struct MailRequest
{
    QString subject;
    QString content;
    QString address;
    QString attach_path;
    qint64 ticket = 0;  // given when queued
};

// How the mail service reaches the rest of the program. Every method has a
// default body: the answer the service gives on its own (the user log, the
// keychain, the string table; "nothing" - -10000 or "" - for what the mails
// read). Called from the sending thread and from the composing callers.
class MailHost
{
public:
    virtual ~MailHost() = default;

    // A user-log entry. Called from any thread; must not block (default: UserLog::post).
    virtual void logEntry(const QString& text);
    // The controller's setEmailFail:. Called from the sending thread.
    virtual void setEmailFail(bool failed);
    // The SMTP password (default: keychain account "emailPassword").
    virtual QString password();
    // The string table's text for `key`, or the key itself (default: Strings).
    virtual QString localized(const QString& key);

    // ---- what the composed mails read ----
    // A stored minute's reading in the user's units; none when the minute
    // holds no reading of the quantity (the default).
    virtual std::optional<double> dataConvertedAtIndex(int selector, qint64 index);
    // get_units: - the user's unit choice for a DataSelector.
    virtual int units(int selector);
    // get_current_temperature_in_units: - the outside temperature, °C or °F.
    virtual double currentTemperatureInUnits(bool fahrenheit);
    // getRealTimeDataConverted: and getUnitsString: of the controller.
    virtual double realTimeDataConverted(int selector);
    virtual QString unitsString(int selector);
    // get_current_str: - the conditions text of a location.
    virtual QString currentConditions(int location);
    // getCurrentForecast / getCurrentShortForecast of the driver host.
    virtual QString currentForecast();
    virtual QString currentShortForecast();
    // Paths of the latest daily and monthly report PDFs ("" when none).
    virtual QString dailyRecordsAttachmentPath();
    virtual QString monthlyRecordsAttachmentPath();
};

// The e-mail service. Every mail of the program goes through sendEmail(): it
// runs the mail-sending script of the resources (Support_Applications) as a
// child process, one at a time, and classifies what the script printed.
//
// The SMTP password is taken from the keychain at each send and reaches the
// script on its standard input, never on its command line. A script that does
// not finish within the time limit is killed and the send counts as failed; so
// does a non-zero exit status.
//
// The composing side (daily schedule, report, data, forecast, alert and test
// mails) is implemented in ScheduledEmails.cpp.
class MailManager
{
public:
    static MailManager& sharedInstance();
    // Forgets the current instance; the next sharedInstance() makes a fresh one
    // with the same controller. The old one finishes its queued sends.
    static void reset();

    // The host every instance (also the fresh one after reset()) uses; nullptr
    // restores the built-in answers. The caller owns it and keeps it alive
    // until it is replaced and no send that may use it is still running.
    static void setHost(MailHost* host);
    static MailHost& host();

    // The script to run (default: Support_Applications/send_email3.py of the
    // resources) and the time a send may take before the script is killed.
    static void setScriptPath(const QString& path);
    static QString scriptPath();
    static void setSendTimeLimitMs(int ms);
    static int sendTimeLimitMs();

    void set_controller(SkyloomController* controller);
    SkyloomController* controller() const { return myController; }

    bool is_email_address_valid(int which) const;

    // Queue one mail (YES means queued, not delivered).
    bool sendEmail(const QString& subject, const QString& content, const QString& address);
    // sendEmail() with the mail's ticket for isPending(); 0 when it was not queued.
    qint64 queueEmail(const QString& subject, const QString& content, const QString& address,
                      const QString& path = QString());
    // Whether the mail of `ticket` waits in this instance's queue or is being
    // sent (its outcome is not known yet).
    bool isPending(qint64 ticket);
    bool sendEmailWithContentToAddressAttachment(const QString& subject, const QString& content,
                                                 const QString& address, const QString& path);
    bool sendEmailThreaded(const QString& subject, const QString& content, const QString& address,
                           const QString& ignored, const QString& path);
    // Sends on the caller's thread, waiting for the script; no queueing checks.
    bool sendEmail1(const QString& subject, const QString& content, const QString& address,
                    const QString& ignored, const QString& path);
    // Sends one request through the script; YES on success.
    bool sendEmail(const MailRequest& request);
    bool sendLogMessage(const QString& text);

    QString resultString() const;
    // Blocks until every queued mail of this instance has been sent (or failed).
    void waitForIdle();
    // At quit (main thread): no further mail is taken; queued mails that have
    // not started are dropped and logged; a send in progress keeps what remains
    // of its time limit, but at most `graceMs`, after which its script is
    // ended; its result is logged and the sending thread is joined, so no mail
    // script outlives the program.
    void shutdown(int graceMs = kQuitGraceMs);
    // shutdown() of the current instance; a later sharedInstance() is a fresh one.
    static void shutdownShared(int graceMs = kQuitGraceMs);
    static constexpr int kQuitGraceMs = 2000;

    // How a failed script output reads to the user.
    static QString classifyFailure(const QString& output);
    // The body as sent: the content and the time-stamp line.
    static QString stampedBody(const QString& content, double now);

    // ---- scheduled and alert mails (ScheduledEmails.cpp) ----
    void check_email_test();
    QString createDataForLocation(int location);
    QString getDataString(int selector, int where);
    void send_data(const QString& address, const QString& text);
    void send_24_hour_test(const QString& address);
    void send_forecast(const QString& address);
    // With `logFailure` false a refused mail leaves no user-log line (the
    // ice alert retries every pass and logs a refusal once).
    bool ice_email_warning(const QString& address, int where, bool logFailure = true);
    bool ice_email_alert(const QString& address, int where, bool logFailure = true);
    bool rain_email_alert(const QString& address, int where);
    bool clear_sky_email_alert(const QString& address, int where);
    void mailCustomAlerts(int location, const QString& text, const QString& alert_name, bool test);
    void mailCustomAlertsClear(int location, const QString& text, const QString& alert_name, bool test);
    bool mailCustomAlert(const QString& address, int where, const QString& text,
                         const QString& alert_name, bool test);
    bool mailCustomAlertClear(const QString& address, int where, const QString& text,
                              const QString& alert_name);
    // The preferences window's test mail. `showSheet` presents the result
    // (title, message) on the window; it is called on this thread.
    bool test_email(const QString& address,
                    const std::function<void(const QString& title, const QString& message)>& showSheet);

    qint64 lastRunHour() const { return last_run_hour; }
    qint64 lastForecastHour() const { return last_forecast_hour; }

    ~MailManager();

    // Fills a string-table format: the table's entry for `key` when its
    // placeholders match those of `builtIn`, else `builtIn` (printf-style
    // placeholders and %@, as Strings fills them). An empty key fills `builtIn`.
    static QString formatText(const QString& key, const QString& builtIn, const QVariantList& args);
    // The table's entry for `key`, or the key itself.
    static QString localized(const QString& key);
    // A strftime-style pattern (%H %M %S %d %m %b %y %Y %%) in the C locale.
    static QString formatTime(const QString& pattern, double secondsSince1970);

private:
    MailManager();
    qint64 enqueue(MailRequest request);
    bool quitDeadlinePassed() const;
    void workerLoop();
    void log(const QString& text) const;
    QString locationName(int where) const;

    SkyloomController* myController = nullptr;
    qint64 last_run_hour = 0;
    qint64 last_forecast_hour = 0;

    mutable std::mutex m_sendLock;    // one send at a time; guards result_string
    QString result_string;

    std::mutex m_queueLock;
    std::condition_variable m_queueChanged;
    std::deque<MailRequest> m_queue;
    int m_busy = 0;
    qint64 m_sendingTicket = 0;
    bool m_stop = false;
    bool m_closed = false;                       // shut down: nothing more is queued
    std::atomic<qint64> m_quitDeadlineMs{0};     // steady clock; 0 while not quitting
    std::thread m_worker;
};

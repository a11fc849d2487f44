#pragma once
#include <QLocale>
#include <QString>
#include <QWidget>

#include <memory>

#include "prefs/StatusSource.h"

class QLabel;
class QProgressBar;
class TimeBaseTimer;

// The texts of the status window's tables.
namespace StatusText {
QString wunderground(qint64 state);
QString CWOP(qint64 state);
QString customCGI(qint64 state);
// The web page generators; 204 is a state of the custom web pages only.
QString webPages(qint64 state, bool custom);
// The FTP thread's status; an empty text for a code the table has not.
QString ftp(int code);
// The communications line from the station's counters.
QString comms(const StatusSource::Comms& comms, double secondsSinceStart);
QString requests(quint64 n);
// The webcam's line; empty for a status the table has not.
QString webcam(int status, qint64 frames, bool night);
} // namespace StatusText

// The status window: how the uploads, the web pages, the station's
// communications, the remote control, the watchdog and the webcam are doing,
// refreshed every second for the life of the program, open or not. It only
// reads; closing it records that it is closed.
class Status : public QWidget
{
    Q_OBJECT
public:
    // `source` belongs to the caller and outlives the window.
    explicit Status(StatusSource& source, QWidget* parent = nullptr);
    ~Status() override;

    // Shows the window in front and records that it is open.
    void showWindow();
    // One refresh of every line.
    void runStatus();

    void updateSimpleWebState();
    void updateCustomWebState();
    void updateCustomCGIUploadState();
    void updateCWOPUploadState();
    void updateWundergroundUploadState();
    static QString convertIntBytesToString(quint64 bytes);
    // Thread 1 writes the second line, any other number the first.
    void updateFTPStatus(int status, int thread);

    // The text of a field by its name (tests, tools).
    QString fieldText(const QString& name) const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* field(const char* name) const;
    void setText(const char* name, const QString& text);
    void setCounts(const char* name, quint64 sent, quint64 acknowledged);
    QString lastRun(const QDateTime& date) const;

    StatusSource& m_source;
    QLocale m_locale;
    QString twelve_hour_formatter;
    QString twentyfour_hour_formatter;
    QProgressBar* ftp_progress1 = nullptr;
    QProgressBar* ftp_progress2 = nullptr;
    qint64 wundergroundState = 0, customCGIState = 0, CWOPState = 0;
    qint64 custom_web_state = 0, simple_web_state = 0;
    std::unique_ptr<TimeBaseTimer> PollTimer;
};

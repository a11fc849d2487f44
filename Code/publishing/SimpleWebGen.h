#pragma once
// The simple web site: a small fixed set of pages among the program's
// resources (Resources/SimpleWeb/), filled with current values, statistics,
// the journal and the station's name by a handful of macros, with nine graph
// pictures, the all-dials picture and a background, written to the simple
// web site folder and, on the user's upload period, queued for FTP upload.
//
// Runs never overlap: a run that starts while another is in progress waits
// for it.
#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

#include "publishing/WebPagesHost.h"

// The generator's state, shown by the status window.
enum SimpleWebRunState : int {
    kSimpleWebEnabled = 0,
    kSimpleWebDisabled = 100,
    kSimpleWebGenerating = 200,
    kSimpleWebFinished = 203,
};

// The station, the store, the statistics text, the journal, the graph
// pictures, the upload queue and the version (see WebPagesHost), and:
class SimpleWebHost : public WebPagesHost
{
public:
    // The all-dials picture as JPEG (main thread); empty: none.
    virtual QByteArray getDALL() const { return {}; }
    // The preferences window's "generating" indicator (handed to the main
    // thread, never waited for).
    virtual void prefsGenerating(bool generating) const { Q_UNUSED(generating); }
};

class SimpleWebGen
{
public:
    // Upload periods in minutes, by the setting FTPUploadRateMenu.
    static constexpr int kUploadFrequencyTable[8] = {15, 60, 120, 240, 360, 720, 1440, 15};
    // How long a run off the main thread waits for a picture.
    static constexpr int kPictureLimitMs = 20000;

    SimpleWebGen();
    static SimpleWebGen& sharedInstance();
    // Takes the host; until then, and after a null one, a host without sources.
    void setHost(std::unique_ptr<SimpleWebHost> host);
    const SimpleWebHost& host() const { return *m_host; }

    // The simple web site folder: the webPath setting followed by "/SLWeb".
    static QString getWebPath();
    // The folder of the site's templates among the resources.
    static QString templateFolder();

    // The periodic request (true: returns whether a run is due in 2 s, the
    // master switch being on) or a run at once for viewing (false).
    bool checkForWebUpload(bool upload);
    // The preferences window's forced run with upload.
    void uploadNow();
    // One run: generation and, when due and enabled, the upload.
    void doWebGenAndUpload();
    void GenWebPages();
    void createMainPage();
    void createGraphics();
    // One page from a template; `macros` false copies it with only the
    // character conversion.
    void copyToTemp(const QString& source, const QString& destName, bool macros, int location);
    void copyToTempBinary(const QString& name);
    void copyCustomBGToTempBinary(const QString& name);
    // The macro replacement of one page's text.
    QString replaceMacros(QString text, int location);
    static void processInternationalCharacters(QString& text);
    bool saveFile(const QByteArray& data, const QString& name);

    // The site's files in upload order.
    QStringList uploadList() const;
    void upload();
    void addToUploadList(const QString& name);

    int currentState() const { return current_state.load(); }
    QDateTime lastRunDate() const;
    void setState(int state) { current_state = state; }

private:
    void log(const QString& text);
    QByteArray picture(const std::function<QByteArray()>& render);

    std::unique_ptr<SimpleWebHost> m_host = std::make_unique<SimpleWebHost>();
    QMutex m_runLock;            // one run at a time
    mutable QMutex m_dateLock;   // lastRunDate
    qint64 journal_location = -1;
    double last_upload_time = 0;
    QString currentStatsString;
    std::atomic<bool> working_for_prefs{false};
    std::atomic<bool> want_upload{false};
    std::atomic<int> current_state{kSimpleWebEnabled};
    QDateTime m_lastRunDate;
};

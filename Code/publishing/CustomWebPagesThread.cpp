/*
 * Makes the custom web pages on a worker thread. RunTimer leads to doProcessing for scheduled and
 * requested runs, checkPrefsTestTimer to checkPrefsTest for requests and waiting extra files, and
 * both end in processCustomWebPages. A run draws the pictures, expands the templates into the
 * output folder, passes files on for upload and finishes in endRun, at once or after the webcam's
 * reply. The main thread sets flags or fills the extra file list, then wakes the worker through
 * requestCheck. m_lock guards that list, the sync flag and the last run date.
 */
#include "publishing/CustomWebPagesThread.h"

#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/ThreadMessageId.h"
#include "platform/Timers.h"
#include "platform/UserLog.h"
#include "publishing/HtmlText.h"
#include "platform/MainThreadHop.h"
#include "platform/Settings.h"
#include "publishing/OutputFolder.h"
#include "publishing/PageQueryStages.h"
#include "publishing/TemplateFolder.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

QString outputFolder()
{
    return OutputFolder::folderPath(Settings::CustomWebPageSavePath1.get());
}

// Either reading of the stored value, boolean or number, switches the pages on.
bool customWebEnabled()
{
    return Settings::CustomWebPagesEnabled.get() || Settings::CustomWebPagesEnabled.as<qint64>() != 0;
}

// A template's text: UTF-8 when it is valid UTF-8, else one byte a character.
QString decodeTemplate(const QByteArray& data)
{
    // Stateless makes a sequence cut off at the end of the data count as an error, so such a file
    // takes the one-byte path too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(data);
}

// The history graph pictures, in the order they are rendered.
struct GraphPicture
{
    const char* file;
    int selector;
};
// The selector is what webGraphViewDraw receives; it is independent of the row's position, so rows
// can be moved but the pairs must stay together.
const GraphPicture kGraphPictures[] = {
    {"temperature1.jpg", 1},  {"dewpoint1.jpg", 2},       {"windchill1.jpg", 3},  {"heatindex1.jpg", 15},
    {"cloudbase1.jpg", 16},   {"rh1.jpg", 9},             {"pressure1.jpg", 4},   {"precipitation1.jpg", 7},
    {"precipitationc1.jpg", 8}, {"windspeed1.jpg", 5},    {"winddirection1.jpg", 6}, {"tempin1.jpg", 11},
    {"rhin1.jpg", 10},        {"solarrad1.jpg", 17},      {"uv1.jpg", 18},
};

} // namespace

CustomWebPagesThread::CustomWebPagesThread(std::unique_ptr<WebPagesHost> host)
    : m_host(std::move(host)), m_engine(std::make_unique<WebTagEngine>(*m_host))
{
    // The engine and the query stages report files through the same addToUploadList as the
    // templates do, so one set of upload conditions holds for them all.
    m_engine->addToUploadList = [this](const QString& name) { addToUploadList(name); };
    PageStagesHooks hooks;
    hooks.hop = [this](const std::function<void()>& work) { return hop(work); };
    hooks.saveFile = [this](const QByteArray& data, const QString& name) { return saveFile(data, name); };
    hooks.addToUploadList = [this](const QString& name) { addToUploadList(name); };
    hooks.log = [](const QString& text) { UserLog::post(QStringLiteral("CustomWeb: ") + text); };
    hooks.fail = [this] { fail(); };
    // The stages hold references to the host and the engine, so both exist by now. The engine in
    // turn gets a plain pointer, and m_stages keeps the ownership.
    m_stages = std::make_unique<PageQueryStages>(*m_host, *m_engine, std::move(hooks));
    m_engine->setExtensions(m_stages.get());
}

CustomWebPagesThread::~CustomWebPagesThread() = default;

void CustomWebPagesThread::setup()
{
    // While run is false, doProcessing starts no scheduled run; requested ones still go ahead.
    run = false;
    current_state = customWebEnabled() ? kCustomWebWaitingToStart : kCustomWebDisabled;
    m_engine->movieReady(QString());
    QMutexLocker lock(&m_lock);
    AuxCustomWebFilesArray.clear();
    AuxCustomWebFilesFTPArray.clear();
}

// ---------------------------------------------------------------------------
// Calls from the main thread

void CustomWebPagesThread::weatherSync()
{
    QMutexLocker lock(&m_lock);
    // Ends the wait in doProcessing, which polls this flag.
    weather_sync_flag = true;
}

void CustomWebPagesThread::handleExternalRunRequest()
{
    // A request that arrives in this state is dropped, not kept for later. The flag is set before
    // the check is asked for, so the check finds it.
    if (current_state.load() != kCustomWebRunning) {
        run_for_external = true;
        requestCheck(0.0);
    }
}

void CustomWebPagesThread::processCustomWebPagesForPrefs()
{
    working_for_prefs = true;
    requestCheck(0.0);
}

void CustomWebPagesThread::requestCheck(double seconds)
{
    // The timers belong to the worker's thread, so the work is posted there instead of touching
    // them from the caller's. The post may run before threadMethod has made them, hence
    // ensureTimers.
    QMetaObject::invokeMethod(
        this,
        [this, seconds] {
            ensureTimers();
            // A nearer check already armed stays.
            if (checkPrefsTestTimer->isActive() && checkPrefsTestTimer->interval() <= seconds)
                return;
            checkPrefsTestTimer->start(seconds, false, [this] { checkPrefsTest(); });
        },
        Qt::QueuedConnection);
}

bool CustomWebPagesThread::addAuxFile(const QString& path, bool ftp)
{
    QMutexLocker lock(&m_lock);
    if (AuxCustomWebFilesArray.size() >= kMaxAuxFiles) {
        SL_DIAG(QStringLiteral("CustomWeb: Rejecting custom web file (being driven too hard) - slow down additional "
                               "web pages: %1").arg(path));
        return false;
    }
    // Path and upload flag are added under one lock, because the two lists are matched by
    // position.
    AuxCustomWebFilesArray.append(path);
    AuxCustomWebFilesFTPArray.push_back(ftp);
    // Called with m_lock held; this is possible because requestCheck only posts and does not wait
    // for the worker, which takes the same lock.
    requestCheck(kCheckSeconds);
    return true;
}

QDateTime CustomWebPagesThread::lastRunDate() const
{
    QMutexLocker lock(&m_lock);
    return m_lastRunDate;
}

// ---------------------------------------------------------------------------
// The thread

void CustomWebPagesThread::threadMethod()
{
    ensureTimers();
    // The first scheduled run comes 30 seconds after the thread starts; from then on doProcessing
    // sets the next one.
    armRunTimer(30.0);
    // Requests that came before the thread ran.
    checkPrefsTestTimer->start(kCheckSeconds, false, [this] { checkPrefsTest(); });
    sendToController(kCustomWebThreadHello);
}

void CustomWebPagesThread::handlePortMessage(const PortMessage& message)
{
    // The reply to the request from sendGenWebCamMessage; it picks up the run that was left open
    // there.
    if (message.msgid == kWebcamFrameReady)
        webcamComplete();
    else
        SL_DIAG(QStringLiteral("CustomWebPages: Unhandled port message."));
}

void CustomWebPagesThread::ensureTimers()
{
    if (!RunTimer)
        RunTimer = Timers::make();
    if (!checkPrefsTestTimer)
        checkPrefsTestTimer = Timers::make();
}

void CustomWebPagesThread::armRunTimer(double seconds)
{
    ensureTimers();
    RunTimer->stop();
    // Fires once per arming, so doProcessing has to arm it again for the next run.
    RunTimer->start(seconds, false, [this] { doProcessing(); });
}

double CustomWebPagesThread::runTimerInterval() const
{
    // 0 stands for a timer that is not made yet or not running.
    return RunTimer && RunTimer->isActive() ? RunTimer->interval() : 0.0;
}

double CustomWebPagesThread::checkPrefsTestInterval() const
{
    return checkPrefsTestTimer && checkPrefsTestTimer->isActive() ? checkPrefsTestTimer->interval() : 0.0;
}

bool CustomWebPagesThread::quitting() const
{
    // The controller closes the port when it retires the worker.
    const PortRef own = port();
    // A null port means the thread has none yet, which does not count as quitting.
    return !own.isNull() && !own.isOpen();
}

void CustomWebPagesThread::sleep(double seconds)
{
    // A sleeper that has been set replaces the real wait entirely.
    if (m_sleep) {
        m_sleep(seconds);
        return;
    }
    QDeadlineTimer deadline(qint64(seconds * 1000.0));
    // Waiting in slices of at most 100 ms lets a retired worker leave soon: 0.25 seconds is slept
    // as about 100, 100 and 50 ms. The lower bound of 1 ms keeps the loop from spinning when less
    // than that remains.
    while (!deadline.hasExpired() && !quitting())
        QThread::msleep(std::min<qint64>(100, std::max<qint64>(deadline.remainingTime(), 1)));
}

bool CustomWebPagesThread::hop(const std::function<void()>& work)
{
    // Both the time limit and the quitting test end the wait, so a busy main thread cannot hold
    // the worker for good.
    return MainThreadHop::call(work, kPictureLimitMs, [this] { return quitting(); });
}

void CustomWebPagesThread::sendLogMessage(const QString& key, const QString& argument)
{
    QString text = Strings::get(key);
    // Tests for null and not for empty, so an empty path is still filled into its placeholder.
    if (!argument.isNull())
        text = Strings::fill(text, {argument});
    UserLog::post(QStringLiteral("CustomWeb: ") + text);
}

void CustomWebPagesThread::logErrorOnce(const QString& key)
{
    // A lasting fault, such as a wrong folder, would otherwise be logged at every run. endRun
    // clears the memory after a run without errors, so the same fault is reported again if it
    // returns.
    if (m_lastLoggedError != key)
        sendLogMessage(key);
    m_lastLoggedError = key;
}

void CustomWebPagesThread::fail()
{
    // Later steps of the run overwrite current_state, so the failure is also noted here for endRun
    // to read.
    m_runFailed = true;
    current_state = kCustomWebError;
}

// ---------------------------------------------------------------------------
// Scheduled runs

void CustomWebPagesThread::doProcessing()
{
    if (!working_for_prefs && !m_host->haveStation())
        return;  // no station: only requested runs
    {
        QMutexLocker lock(&m_lock);
        // Cleared at the start so that only a sync arriving from now on ends the wait below.
        weather_sync_flag = false;
    }
    const double period = double(Settings::customWebUploadRateMenu.get());
    const bool enabled = customWebEnabled();
    if (!enabled)
        current_state = kCustomWebDisabled;
    const double start = Clock::current().now();
    ensureTimers();
    RunTimer->stop();

    // A run for the preferences window skips this wait, as somebody is watching for the result.
    if (!working_for_prefs && enabled && Settings::CustomWebPagesSync.get()) {
        sendLogMessage(QStringLiteral("Primed; waiting for weather sync."));
        current_state = kCustomWebWaitingForSync;
        for (;;) {
            {
                // The lock covers the reading of the flag and not the sleep; weatherSync needs the
                // same lock on the main thread and would otherwise be held up.
                QMutexLocker lock(&m_lock);
                if (weather_sync_flag)
                    break;
            }
            if (quitting())
                return;
            sleep(0.1);
            if (Clock::current().now() - start > kSyncTimeoutSeconds) {
                sendLogMessage(QStringLiteral("Timed out after 10 minutes waiting - uploading now."));
                break;
            }
        }
        // Applies after a timeout as well as after a sync.
        sleep(kSyncDelaySeconds);
    }

    const bool ready = m_host->isReady();
    // Never back to back, whatever the setting says.
    armRunTimer(ready && run ? std::max(period - 10.0, kMinimumPeriodSeconds) : 60.0);

    if ((enabled && ready && run) || working_for_prefs || run_for_external) {
        {
            // Locked because lastRunDate can be read from another thread.
            QMutexLocker lock(&m_lock);
            m_lastRunDate = Clock::current().nowAsDate();
        }
        processCustomWebPages();
    }
}

void CustomWebPagesThread::checkPrefsTest()
{
    if (working_for_prefs || run_for_external) {
        if (working_for_prefs)
            m_host->updatePrefsStatus(0);
        // The requested run itself is left to doProcessing, one second from now; this method goes
        // on to an extra file if one is waiting.
        armRunTimer(1.0);
        if (checkPrefsTestTimer)
            checkPrefsTestTimer->stop();
    }
    {
        QMutexLocker lock(&m_lock);
        if (AuxCustomWebFilesArray.isEmpty())
            return;
    }
    // Tells processCustomWebPages to take the head of the extra file list instead of walking the
    // templates.
    doingAuxFile = true;
    processCustomWebPages();
    // One extra file a check; the next one waits its turn.
    ensureTimers();
    // With a request pending the check is not armed here, since clearWorkingForPrefs does that
    // when the requested run is over. A check that became active during the processing is kept.
    if (!working_for_prefs && !run_for_external && auxFilesWaiting() && !checkPrefsTestTimer->isActive())
        checkPrefsTestTimer->start(kCheckSeconds, false, [this] { checkPrefsTest(); });
}

void CustomWebPagesThread::clearWorkingForPrefs()
{
    // One run answers both kinds of request, so both flags are cleared together.
    working_for_prefs = false;
    run_for_external = false;
    ensureTimers();
    checkPrefsTestTimer->stop();
    // checkPrefsTest stopped this timer for the requested run, so files that are still waiting
    // need it started again.
    if (auxFilesWaiting())
        checkPrefsTestTimer->start(1.0, false, [this] { checkPrefsTest(); });
}

bool CustomWebPagesThread::auxFilesWaiting() const
{
    QMutexLocker lock(&m_lock);
    return !AuxCustomWebFilesArray.isEmpty();
}

// ---------------------------------------------------------------------------
// One run

void CustomWebPagesThread::processCustomWebPages()
{
    // Nothing is made during a historical download. A request is answered and cleared, not
    // repeated later, while an extra file keeps its place in the list.
    if (m_host->historicalDownloadInProgress()) {
        // An extra file waits for the next poll rather than take the place
        // of the next scheduled run.
        doingAuxFile = false;
        current_state = kCustomWebIdle;
        if (working_for_prefs)
            m_host->updatePrefsStatus(1);
        if (working_for_prefs || run_for_external)
            clearWorkingForPrefs();
        return;
    }
    m_runFailed = false;
    m_stages->beginRun();
    const QString templates = Settings::CustomWebPageHTMLPath.get();
    // Has to come before the templates: expanding them notes which webcam pictures are wanted, and
    // those of the last run must not count.
    m_engine->clearWebcamRequests();
    if (doingAuxFile) {
        QMutexLocker lock(&m_lock);
        const QString head = AuxCustomWebFilesArray.value(0);
        // Released before logging, so that addAuxFile is not held up by it.
        lock.unlock();
        sendLogMessage(QStringLiteral("Processing additional custom web file: %@"), head);
    } else {
        sendLogMessage(QStringLiteral("Processing custom web pages..."));
    }
    current_state = kCustomWebRunning;

    const double now = Clock::current().now();
    // last_gen_graphs_time holds the earliest moment for the next drawing, not the last one. Drawn
    // at 1000 it becomes 1060, so a run at 1030 reuses the files and one at 1061 draws again. This
    // spares a full redraw for each of several extra files in a row.
    if (now > last_gen_graphs_time) {
        genGraphs();
        last_gen_graphs_time = now + 60.0;
    }
    const QString folder = outputFolder();
    if (!doingAuxFile) {
        sendLogMessage(QStringLiteral("Generating gauges."));
        current_state = kCustomWebProcessingGauges;
    }
    if (m_host->hasPictures())
        hop([this, folder] { m_host->dumpGauges(folder); });

    if (doingAuxFile)
        processAuxFile(folder);
    else
        walkTemplates(templates);
    sendLogMessage(QStringLiteral("Finished parsing."));

    if (m_engine->need_to_generate_webcam_pic && !m_host->nightTimeForVideo()) {
        // On true webcamCompleteDelayed calls endRun later, so it must not be called here too. On
        // false no reply will come, and the run ends below.
        if (sendGenWebCamMessage())
            return;  // the webcam hand-off ends the run
    }
    endRun();
}

void CustomWebPagesThread::endRun()
{
    sendLogMessage(QStringLiteral("Finished processing custom web pages."));
    // An error of this run stays the state until a run goes well.
    current_state = m_runFailed ? kCustomWebError : kCustomWebIdle;
    if (!m_runFailed)
        m_lastLoggedError.clear();
    if (working_for_prefs)
        m_host->updatePrefsStatus(1);
    // Comes last because it clears the flags tested here and may start the next check.
    if (working_for_prefs || run_for_external)
        clearWorkingForPrefs();
}

void CustomWebPagesThread::walkTemplates(const QString& templates)
{
    // An empty setting is treated like a folder that cannot be walked.
    const auto entries = templates.isEmpty() ? std::nullopt : TemplateFolder::walk(templates);
    if (!entries) {
        logErrorOnce(QStringLiteral("***ERROR*** Custom Web pages source path doesn't exist."));
        fail();
        return;
    }
    for (const TemplateFolder::Entry& entry : *entries) {
        if (quitting())
            return;
        publish(entry.path, entry.relativePath, true);
        // Follows publish, because addToUploadList passes over a name that has no file in the
        // output folder.
        addToUploadList(entry.relativePath);
    }
}

void CustomWebPagesThread::processAuxFile(const QString& folder)
{
    Q_UNUSED(folder);
    QString path;
    bool upload = false;
    {
        // Only the copying is done under the lock; expanding can take long and addAuxFile must get
        // through meanwhile.
        QMutexLocker lock(&m_lock);
        path = AuxCustomWebFilesArray.value(0);
        upload = !AuxCustomWebFilesFTPArray.empty() && AuxCustomWebFilesFTPArray.front();
    }
    // "/a/now.htm" gives "now.htm". Without a slash lastIndexOf is -1 and the whole text is taken;
    // a path ending in a slash gives an empty name, which is not published.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const QFileInfo info(path);
    if (!info.exists()) {
        sendLogMessage(QStringLiteral("***Error*** Couldn't find additional custom web file. File was: %@"), path);
        fail();
    } else if (!info.isDir() && !name.isEmpty()) {
        publish(path, name, true);
        if (upload)
            addToUploadList(name);
    }
    {
        QMutexLocker lock(&m_lock);
        // The entry is removed after success and failure alike, so a missing file is not tried
        // again at each check. Both lists lose their head together to stay matched by position.
        if (!AuxCustomWebFilesArray.isEmpty())
            AuxCustomWebFilesArray.removeFirst();
        if (!AuxCustomWebFilesFTPArray.empty())
            AuxCustomWebFilesFTPArray.erase(AuxCustomWebFilesFTPArray.begin());
    }
    // Cleared after the upload call, which picks its FTP thread by this flag.
    doingAuxFile = false;
}

// Writes one source file to the output folder under the given name. Text templates are expanded on
// the way; pictures and other data go through byte for byte.
void CustomWebPagesThread::publish(const QString& path, const QString& name, bool mayExpand)
{
    TemplateFolder::ReadError error = TemplateFolder::ReadError::None;
    const std::optional<QByteArray> data = TemplateFolder::readRegularFile(path, TemplateFolder::kMaxFileBytes, &error);
    if (!data) {
        if (error == TemplateFolder::ReadError::NotRegular)
            return;  // replaced by something else since the walk: not published
        sendLogMessage(error == TemplateFolder::ReadError::TooLarge
                           ? QStringLiteral("***Error*** Custom web file is too large to publish. File was: %@")
                           : QStringLiteral("***Error*** Couldn't read custom web file. File was: %@"),
                       path);
        fail();
        return;
    }
    // A file with NUL bytes is not text, whatever its name says.
    if (mayExpand && TemplateFolder::isTextTemplate(name) && !data->contains('\0'))
        expandAndSave(*data, name, true);
    else
        saveFile(*data, name);
}

// An empty result has already been logged and counted as a failure, so the callers just do
// nothing.
std::optional<QByteArray> CustomWebPagesThread::readSource(const QString& source, const QString& destName)
{
    std::optional<QByteArray> data = TemplateFolder::readRegularFile(source);
    if (!data) {
        // Nothing to write: reported as the write that fails.
        sendLogMessage(QStringLiteral("***Error*** Couldn't write temporary custom web file. File was: %@"),
                       OutputFolder::fullPath(outputFolder(), destName));
        fail();
    }
    return data;
}

void CustomWebPagesThread::copyToTemp(const QString& source, const QString& destName, bool expand)
{
    if (const std::optional<QByteArray> data = readSource(source, destName))
        expandAndSave(*data, destName, expand);
}

void CustomWebPagesThread::copyToTempBinary(const QString& source, const QString& name)
{
    if (const std::optional<QByteArray> data = readSource(source, name))
        saveFile(*data, name);
}

void CustomWebPagesThread::expandAndSave(const QByteArray& data, const QString& destName, bool expand)
{
    // With expand false the text still goes through decoding and toAscii, so this path is not a
    // byte copy; copyToTempBinary is.
    QString text = decodeTemplate(data);
    if (expand) {
        // The name of the output file, not of the source, decides whether the page is treated as
        // PHP.
        text = m_engine->expand(text, TemplateFolder::isPhp(destName), Clock::current().now());
        if (m_engine->lastPageCapped)
            sendLogMessage(QStringLiteral("Too many tags in custom web page; the rest were left as written: %@"),
                           destName);
    }
    saveFile(HtmlText::toAscii(text), destName);
}

// ---------------------------------------------------------------------------
// Output files

bool CustomWebPagesThread::saveFile(const QByteArray& data, const QString& name)
{
    QElapsedTimer timer;
    timer.start();
    const QString folder = outputFolder();
    const OutputFolder::SaveResult result = OutputFolder::save(folder, name, data);
    const double seconds = double(timer.elapsed()) / 1000.0;
    // Only a diagnostic; a slow write still counts as saved.
    if (seconds > 5.0)
        SL_DIAG(QStringLiteral("****SLOW FILE WRITE - %1 SECS****").arg(seconds, 0, 'f', 1));
    switch (result) {
    case OutputFolder::SaveResult::Saved:
        return true;
    case OutputFolder::SaveResult::FolderFailed:
        sendLogMessage(QStringLiteral("***Error*** Couldn't make directory for temporary custom web files. Path was: %@"),
                       folder);
        break;
    case OutputFolder::SaveResult::BadName:
    case OutputFolder::SaveResult::WriteFailed:
        sendLogMessage(QStringLiteral("***Error*** Couldn't write temporary custom web file. File was: %@"),
                       folder + name);
        break;
    }
    // Reached by the results that break out of the switch; Saved has returned by now.
    fail();
    return false;
}

void CustomWebPagesThread::addToUploadList(const QString& name)
{
    if (working_for_prefs)
        return;  // a local test uploads nothing
    if (!Settings::CustomWebPagesFTPEnabled.get())
        return;
    const QString folder = outputFolder();
    if (!OutputFolder::ensureFolder(folder)) {
        sendLogMessage(QStringLiteral("***Error*** Couldn't make directory for temporary custom web files. Path was: %@"),
                       folder);
        fail();
        return;
    }
    const QString path = OutputFolder::fullPath(folder, name);
    // A tag or template may name a file that was not written, or a folder; neither is passed on.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    // Extra files go to another FTP thread than the pages of an ordinary run.
    m_host->ftpThis(path, doingAuxFile ? kFTPUploadCustomWebThread2 : kFTPUploadCustomWeb);
}

void CustomWebPagesThread::genGraphs()
{
    if (!m_host->hasPictures())
        return;
    for (const GraphPicture& g : kGraphPictures) {
        if (quitting())
            return;
        QByteArray jpeg;
        // The drawing has to happen on the main thread; the worker saves the picture itself.
        hop([this, &jpeg, selector = g.selector] { jpeg = m_host->webGraphViewDraw(selector, 0); });
        // When no picture came back, the file of an earlier run stays in place.
        if (!jpeg.isEmpty())
            saveFile(jpeg, QString::fromLatin1(g.file));
        QThread::msleep(1);
    }
}

// ---------------------------------------------------------------------------
// Webcam hand-off

bool CustomWebPagesThread::sendGenWebCamMessage()
{
    sendLogMessage(QStringLiteral("Generating web cam picture."));
    if (sendToController(kCustomWebWebcamRequest)) {
        sendLogMessage(QStringLiteral("Waiting for web cam picture to stabilise."));
        return true;
    }
    sendLogMessage(QStringLiteral("Failed to generate web-cam picture."));
    return false;
}

void CustomWebPagesThread::webcamComplete()
{
    // Ignores a further reply while one is being dealt with, so that the run is not ended twice.
    if (webCamCompleteFlag)
        return;
    webCamCompleteFlag = true;
    const QString picture = Paths::expand(Settings::webPath.get()) +
                            QStringLiteral("/SLWeb/webcam.jpg");
    const QFileInfo first(picture);
    if (first.exists()) {
        const QDateTime noted = first.lastModified();
        // Waits up to 20 rounds of a second for the picture to become newer than it was, then 5
        // seconds more for the writing to settle. If it does not change, the picture already there
        // is used.
        for (int i = 0; i < 20 && !quitting(); ++i) {
            if (QFileInfo(picture).lastModified() > noted) {
                sleep(5.0);
                break;
            }
            sleep(1.0);
        }
    } else {
        // With no earlier picture there is no time to compare, so a fixed wait is used.
        sleep(10.0);
    }
    webcamCompleteDelayed();
    webCamCompleteFlag = false;
}

void CustomWebPagesThread::webcamCompleteDelayed()
{
    sendLogMessage(QStringLiteral("Getting web cam image files."));
    current_state = kCustomWebProcessingWebcam;
    const QString folder = Paths::expand(Settings::webPath.get()) + QStringLiteral("/SLWeb/");
    const struct
    {
        const char* name;
        bool wanted;
    } pictures[] = {{"webcam.jpg", true},
                    {"webcam320.jpg", m_engine->upload320},
                    {"webcam640.jpg", m_engine->upload640},
                    {"webcam800.jpg", m_engine->upload800},
                    {"webcam1280.jpg", m_engine->upload1280}};
    for (const auto& p : pictures) {
        if (!p.wanted)
            continue;
        const QString name = QString::fromLatin1(p.name);
        const std::optional<QByteArray> data = TemplateFolder::readRegularFile(folder + name);
        // A missing or empty picture is passed over without marking the run as failed.
        if (data && !data->isEmpty()) {
            saveFile(*data, name);
            addToUploadList(name);
        }
    }
    if (m_host->hasPictures())
        hop([this] { m_host->closeWebcamWindow(); });
    // Closes the run that processCustomWebPages left open when it handed over to the webcam.
    endRun();
}

/*
 * Fills a fixed set of HTML templates with station data, saves them with graph pictures in the web
 * folder and queues the files for FTP. A run goes through doWebGenAndUpload(), which holds
 * m_runLock throughout, decides from want_upload and the upload period whether to work, and calls
 * GenWebPages() and then upload(). GenWebPages() fetches the statistics text, writes the pages,
 * then the pictures, and moves current_state along. The page and picture methods take no run lock
 * themselves, although they use m_host and other state that the lock guards.
 */
#include "publishing/SimpleWebGen.h"

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/UserLog.h"
#include "platform/MainThreadHop.h"
#include "platform/Settings.h"
#include "publishing/HtmlText.h"
#include "publishing/WebTagEngine.h"
#include "publishing/WebTags.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStringDecoder>
#include <QThread>

namespace {

// A switch stored as a boolean, "YES"/"NO" or a number.
bool on(const SettingKey& s)
{
    return s.as<bool>() || s.as<qint64>() != 0;
}

// The graph pictures of the site, in the order they are drawn.
struct Graph
{
    int selector;
    const char* name;  // "%1" is the location number plus one
};
// uploadList() repeats these names with 1 in place of %1, so a name must be changed in both.
const Graph kGraphs[] = {
    {1, "temperature%1.jpg"}, {2, "dewpoint%1.jpg"},      {3, "windchill%1.jpg"},
    {9, "rh%1.jpg"},          {4, "pressure%1.jpg"},      {7, "precipitation%1.jpg"},
    {8, "precipitationc%1.jpg"}, {5, "windspeed%1.jpg"},  {6, "winddirection%1.jpg"},
};

// The bits that stand for locations 0, 1 and 2 in journal_location.
const int kIntToBin[3] = {1, 2, 4};

QString readTemplate(const QString& path, bool* ok)
{
    QFile f(path);
    *ok = f.open(QIODevice::ReadOnly);
    if (!*ok)
        return {};
    const QByteArray data = f.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts lazily, so its result must be stored as a QString before hasError() can
    // tell anything. One bad sequence makes the whole file count as Latin-1, which has a character
    // for every byte.
    QString text = utf8.decode(data);
    return utf8.hasError() ? QString::fromLatin1(data) : text;
}

// ASCII, with every character it cannot hold as "?".
QByteArray lossyAscii(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text)
        out += c.unicode() < 0x80 ? char(c.unicode()) : '?';
    return out;
}

} // namespace

SimpleWebGen::SimpleWebGen()
{
    current_state = on(Settings::webPageMasterSwitch) ? kSimpleWebEnabled : kSimpleWebDisabled;
}

SimpleWebGen& SimpleWebGen::sharedInstance()
{
    static SimpleWebGen instance;
    return instance;
}

void SimpleWebGen::setHost(std::unique_ptr<SimpleWebHost> host)
{
    // Waits for a run in progress, which uses m_host throughout. A reference got earlier from
    // host() is no longer valid after the swap.
    QMutexLocker run(&m_runLock);
    m_host = host ? std::move(host) : std::make_unique<SimpleWebHost>();
    current_state = on(Settings::webPageMasterSwitch) ? kSimpleWebEnabled : kSimpleWebDisabled;
}

QString SimpleWebGen::getWebPath()
{
    QString parent = Settings::webPath.get();
    if (parent.isEmpty())
        parent = QStringLiteral("~/Library/Application Support");
    return Paths::expand(parent) + QStringLiteral("/SLWeb");
}

QString SimpleWebGen::templateFolder() { return Paths::resource(QStringLiteral("SimpleWeb")); }

QDateTime SimpleWebGen::lastRunDate() const
{
    // A lock of its own, so that a reader doesn't wait for a whole run.
    QMutexLocker lock(&m_dateLock);
    return m_lastRunDate;
}

void SimpleWebGen::log(const QString& text) { UserLog::post(text); }

// ---------------------------------------------------------------------------
// Requests and runs

bool SimpleWebGen::checkForWebUpload(bool upload)
{
    // False runs at once on the calling thread, whatever the master switch and the upload period
    // say. True starts nothing: the caller starts the run, and doWebGenAndUpload() then tests the
    // period.
    want_upload = upload;
    if (!upload) {
        doWebGenAndUpload();
        return false;
    }
    if (on(Settings::webPageMasterSwitch))
        return true;
    current_state = kSimpleWebDisabled;
    return false;
}

void SimpleWebGen::uploadNow()
{
    // Both flags must be set before the run reads them: one chooses the upload path, the other
    // skips the period. FTPEnabled must still be on for files to be queued.
    want_upload = true;
    working_for_prefs = true;
    doWebGenAndUpload();
}

void SimpleWebGen::doWebGenAndUpload()
{
    // The mutex isn't recursive, so nothing reached from a run may start another run or call
    // setHost() on the same thread.
    QMutexLocker run(&m_runLock);
    bool generated = false;
    if (want_upload) {
        qint64 position = Settings::FTPUploadRateMenu.get();
        if (position < 0 || position > 7)
            position = 0;
        const double period = kUploadFrequencyTable[position];
        const double now = Clock::current().now();
        // With a period of 60, a run 3540 seconds ago gives 59 and is too recent. last_upload_time
        // starts at 0, so the first request of a new instance is due.
        if ((now - last_upload_time) / 60.0 >= period || working_for_prefs) {
            working_for_prefs = false;
            // Taken before the work, so the period counts from start to start. Runs for viewing
            // don't touch it and so don't delay the next upload.
            last_upload_time = now;
            {
                QMutexLocker lock(&m_dateLock);
                m_lastRunDate = QDateTime::fromMSecsSinceEpoch(qint64(now * 1000.0));
            }
            GenWebPages();
            generated = true;
            if (on(Settings::FTPEnabled))
                upload();
        }
    } else {
        GenWebPages();
        generated = true;
    }
    // A request that wasn't due reports nothing. The indicator was turned on in GenWebPages(), so
    // a direct caller of that method has to turn it off.
    if (generated) {
        m_host->prefsGenerating(false);
        log(Strings::get(QStringLiteral("Finished generating simple web pages.")));
    }
}

void SimpleWebGen::GenWebPages()
{
    m_host->prefsGenerating(true);
    log(Strings::get(QStringLiteral("Generating simple web pages.")));
    current_state = kSimpleWebGenerating;
    // Fetched once, so the pages of a run show the same report.
    currentStatsString = m_host->statsReport(-1);
    createMainPage();
    createGraphics();
    currentStatsString.clear();
    current_state = kSimpleWebFinished;
}

// ---------------------------------------------------------------------------
// Pages

void SimpleWebGen::createMainPage()
{
    m_host->generateWebKeyData();
    // 1 is the bit of location 0, which all the pages below use; -1 switches the journal off.
    journal_location = Settings::wpAddJournal.get() != 0 ? 1 : -1;
    copyToTemp(QStringLiteral("journal.html"), QStringLiteral("journal1.html"), true, 0);
    copyToTemp(QStringLiteral("index.html"), QStringLiteral("index.html"), true, 0);
    copyToTemp(QStringLiteral("menu.html"), QStringLiteral("menu.html"), true, 0);
    copyToTemp(QStringLiteral("stats.html"), QStringLiteral("stats.html"), true, 0);
    copyToTemp(QStringLiteral("conditionsHW.html"), QStringLiteral("conditions1.html"), true, 0);
    if (on(Settings::enableBGCheckbox))
        copyCustomBGToTempBinary(QStringLiteral("background.jpg"));
    else
        copyToTempBinary(QStringLiteral("background.jpg"));
}

void SimpleWebGen::copyToTemp(const QString& source, const QString& destName, bool macros, int location)
{
    bool ok = false;
    QString text = readTemplate(templateFolder() + QLatin1Char('/') + source, &ok);
    if (!ok) {
        // Empty data makes saveFile() log an error and leave an older copy of the page in place.
        saveFile(QByteArray(), destName);
        return;
    }
    if (macros)
        text = replaceMacros(std::move(text), location);
    // Comes after the macros so that accented letters in inserted values become entities too;
    // lossyAscii() would turn them into question marks.
    processInternationalCharacters(text);
    saveFile(lossyAscii(text), destName);
}

// Each step searches the whole text, including what earlier steps inserted. The webcam and journal
// blocks contain L$ and must go in before it is replaced; BD$ and CD$ must precede D$, and VL1$
// must precede L1$, because the shorter macro is the end of the longer one. TITLE$ is last, so
// macros typed in the title aren't replaced.
QString SimpleWebGen::replaceMacros(QString text, int location)
{
    const WebPagesHost& h = *m_host;
    // The station's name and the notes print as on the custom web pages: the
    // formatters of the web tag list.
    const WebTagEngine engine(h);
    const WebTagContext context(h, engine, Clock::current().now());
    auto listed = [&](QStringView tag) { return WebTags::find(tag)->format(context).value_or(QString()); };
    const QString name = listed(u"L$");
    // -1 has all bits set and would match each mask, so it is excluded first. With
    // journal_location 1, location 0 gives 1 & 1, true, and location 1 gives 1 & 2, false.
    const bool journal = journal_location != -1 && location >= 0 && location < 3 &&
                         (journal_location & kIntToBin[location]) != 0;

    if (location == 0)
        text.replace(QStringLiteral("NOTE$"), listed(u"NOTE$"));

    QString webcam;
    // A remote camera is shown day and night, while the local one gives way to a text at night.
    // With the camera off the macro is replaced by nothing.
    if (on(Settings::webCamEnabled)) {
        const QString block = QStringLiteral("<H4><CENTER>Current View of L$</CENTER></H4><P><CENTER><IMG SRC=\"%1\" "
                                             "ALIGN=\"BOTTOM\" BORDER=\"0\"></CENTER></P>");
        if (on(Settings::remoteWebCam))
            webcam = block.arg(Settings::remoteWebCamURL.get().toHtmlEscaped());
        else if (h.nightTimeForVideo())
            webcam = Strings::get(QStringLiteral("Webcam is off-line for the night."));
        else
            webcam = block.arg(QStringLiteral("webcam.jpg"));
    }
    text.replace(QStringLiteral("WCAM$"), webcam);

    text.replace(QStringLiteral("JOURN$"),
                 journal ? QStringLiteral("<P><A HREF=\"journal%1.html\" TARGET=\"frame489642\"><B><FONT "
                                          "SIZE=\"+1\">View Journal for L$</FONT></B></A></P>")
                               .arg(location + 1)
                         : QString());
    text.replace(QStringLiteral("JOURNT$"), journal ? h.journalHTML(location) : QString());
    if (!currentStatsString.isEmpty())
        text.replace(QStringLiteral("ST$"), HtmlText::escape(currentStatsString));

    // Longer macros before the shorter ones their text holds: CWC$ before CW$.
    const struct
    {
        const char* macro;
        int key;
    } keys[] = {{"CT$", 0}, {"CD$", 1}, {"CWC$", 8}, {"CW$", 2}, {"CX$", 3},
                {"CP$", 4}, {"CR$", 5}, {"CC$", 6},  {"CU$", 7}};
    for (const auto& k : keys) {
        // A null value leaves the macro in the page, while an empty one removes it.
        const QString value = h.getDataAsString(k.key);
        if (!value.isNull())
            text.replace(QString::fromLatin1(k.macro), HtmlText::escape(value));
    }
    text.replace(QStringLiteral("BD$"), Strings::fill(QStringLiteral("Version %-2.2f, Build %i "), {h.version(), h.build()}));
    text.replace(QStringLiteral("VL1$"), on(Settings::Location1InUse) ? QStringLiteral("View %1").arg(name) : name);
    text.replace(QStringLiteral("L$"), name);
    text.replace(QStringLiteral("L1$"), name);
    // Location 0 gives 1.jpg, the ending of the graph names in kGraphs.
    text.replace(QStringLiteral("GN$"), QStringLiteral("%1.jpg").arg(location + 1));
    // The C locale keeps month names English whatever the system language, as in 14:05:09
    // 07-Mar-24.
    text.replace(QStringLiteral("D$"),
                 QLocale::c().toString(Clock::current().nowAsDate().toLocalTime(), QStringLiteral("HH:mm:ss dd-MMM-yy")));
    text.replace(QStringLiteral("TITLE$"), HtmlText::escape(Settings::wpTitleText.get()));
    return text;
}

// Markup characters stay as they are because the text is already a page. The dashes get 150 and
// 151, their Windows-1252 positions, which browsers accept; an é (0xE9) gets 233. Other characters
// above ASCII pass through and become question marks in lossyAscii().
void SimpleWebGen::processInternationalCharacters(QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0x2013)
            out += QStringLiteral("&#150;");
        else if (u == 0x2014)
            out += QStringLiteral("&#151;");
        else if (u >= 0xA1 && u <= 0xFF && u != 0xAD && u != 0xD7)
            out += QStringLiteral("&#%1;").arg(int(u));
        else
            out += c;
    }
    text = out;
}

void SimpleWebGen::copyToTempBinary(const QString& name)
{
    QFile f(templateFolder() + QLatin1Char('/') + name);
    saveFile(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(), name);
}

void SimpleWebGen::copyCustomBGToTempBinary(const QString& name)
{
    QFile f(Settings::bgPathText.get());
    saveFile(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(), name);
}

bool SimpleWebGen::saveFile(const QByteArray& data, const QString& name)
{
    const QString folder = getWebPath() + QLatin1Char('/');
    // mkdir() makes one level only, so the parent folder must exist.
    if (!QDir(folder).exists() && !QDir().mkdir(folder)) {
        log(Strings::format(QStringLiteral("***Error*** Couldn't make directory for temporary web files. Path was: %@"),
                            folder));
        return false;
    }
    const QString path = folder + name;
    QSaveFile f(path);
    // Empty data is refused before the file is opened. QSaveFile replaces the target only in
    // commit(), so a failed or short write leaves the former file whole.
    if (data.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit()) {
        log(Strings::format(QStringLiteral("***Error*** Couldn't write temporary web file. File was: %@"), path));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Pictures

QByteArray SimpleWebGen::picture(const std::function<QByteArray()>& render)
{
    QByteArray data;
    // A host without pictures costs no wait for the main thread.
    if (!m_host->hasPictures())
        return data;
    MainThreadHop::call([&data, &render] { data = render(); }, kPictureLimitMs);
    return data;
}

void SimpleWebGen::createGraphics()
{
    const int location = 0;
    for (const Graph& g : kGraphs) {
        const QByteArray data = picture([this, g] { return m_host->webGraphViewDraw(g.selector, location); });
        // No picture means no write: a former file stays and, unlike for an empty page, no error
        // is logged here.
        if (!data.isEmpty())
            saveFile(data, QString::fromLatin1(g.name).arg(location + 1));
        // Leaves a gap between drawings on the main thread; nine graphs add 450 ms to a run.
        QThread::msleep(50);
    }
    const QByteArray dials = picture([this] { return m_host->getDALL(); });
    if (!dials.isEmpty())
        saveFile(dials, QStringLiteral("all_dials.jpg"));
}

// ---------------------------------------------------------------------------
// Upload

QStringList SimpleWebGen::uploadList() const
{
    QStringList names{QStringLiteral("background.jpg"), QStringLiteral("index.html"), QStringLiteral("menu.html"),
                      QStringLiteral("stats.html")};
    // The conditions under which the pages show the local webcam.jpg, plus a status of 2 from the
    // host.
    if (on(Settings::webCamEnabled) && !on(Settings::remoteWebCam) && m_host->webCamStatus() == 2
        && !m_host->nightTimeForVideo())
        names << QStringLiteral("webcam.jpg");
    // The setting decides only the upload, not whether these files are generated: 4 names without
    // it and 16 with it, webcam.jpg not counted.
    if (on(Settings::Location1InUse))
        names << QStringLiteral("conditions1.html") << QStringLiteral("all_dials.jpg") << QStringLiteral("journal1.html")
              << QStringLiteral("dewpoint1.jpg") << QStringLiteral("temperature1.jpg") << QStringLiteral("windchill1.jpg")
              << QStringLiteral("rh1.jpg") << QStringLiteral("windspeed1.jpg") << QStringLiteral("winddirection1.jpg")
              << QStringLiteral("precipitation1.jpg") << QStringLiteral("precipitationc1.jpg")
              << QStringLiteral("pressure1.jpg");
    return names;
}

void SimpleWebGen::upload()
{
    for (const QString& name : uploadList())
        addToUploadList(name);
}

void SimpleWebGen::addToUploadList(const QString& name)
{
    const QString folder = getWebPath() + QLatin1Char('/');
    if (!QDir(folder).exists() && !QDir().mkdir(folder)) {
        // Logged only when FTPLog is on, unlike the same failure in saveFile().
        if (on(Settings::FTPLog))
            log(Strings::format(QStringLiteral("***Error*** Couldn't make directory for temporary web files. Path was: %@"),
                                folder));
        return;
    }
    m_host->ftpThis(folder + name, 2);
}

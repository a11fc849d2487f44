/*
 * Builds a window of labelled fields from a static table and refreshes it from a StatusSource on a
 * one-second timer. The StatusText functions turn numeric states and counters into display text,
 * mostly by searching small tables, and hold no state of their own. On a tick, runStatus() copies
 * the source's upload and web page states into members, and the update methods turn those members
 * into text. Labels are found by object name, so a name in the table, the constructor and
 * runStatus() must be spelled identically. An empty text from the FTP or webcam lookup means the
 * field keeps what it showed.
 */
#include "prefs/Status.h"

#include "platform/Settings.h"
#include "platform/Strings.h"
#include "platform/Timers.h"
#include "prefs/UploadStatus.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace StatusText {

namespace {

// One state of a lookup table. The text is also the key passed to Strings::get(), so rewording it
// changes which string is looked up.
struct Row
{
    qint64 state;
    const char* text;
};

// The row's text looked up, or the table's last text for a state no row names.
template <size_t N>
QString lookUp(const Row (&rows)[N], qint64 state, const char* other)
{
    // A linear search in which the first match wins, so the rows need no numeric order, but a
    // second row with the same state would never be reached.
    for (const Row& row : rows)
        if (row.state == state)
            return Strings::get(QString::fromLatin1(row.text));
    return Strings::get(QString::fromLatin1(other));
}

// States 1 up to `last` count down to the start.
QString uploadText(qint64 state, qint64 last, QString (*table)(qint64))
{
    // The table is skipped for these states, so a row numbered from 1 to `last` would never show.
    // With last = 29, state 1 gives 28 and state 29 gives 0; state 0 falls through to the table's
    // waiting text.
    if (state >= 1 && state <= last)
        return Strings::format(QStringLiteral("Starting in %i..."), last - state);
    return table(state);
}

constexpr Row kWunderground[] = {
    {0, "Waiting To Start..."}, {100, "Disabled"}, {200, "Running"}, {201, "Running (Historical)"},
    {400, "Data not ready - Retrying."}, {210, "Transmitting"}, {211, "Receiving"},
    {212, "Waiting for response"}, {500, "Pwd/I.D. Error"}, {720, "Pwd/I.D. Error"}, {510, "No Password"},
    {700, "Server busy/unavailable"}, {710, "No Response"}, {711, "No Reply"}, {712, "No Connection"},
    {800, "No Internet?"},
};

constexpr Row kCWOP[] = {
    {0, "Waiting To Start..."}, {100, "Disabled"}, {200, "Running"}, {210, "Transmitting..."},
    {250, "Running (Server 1)"}, {251, "Running (Server 2)"}, {252, "Running (Server 3)"},
    {253, "Running (Server 4)"}, {254, "Running (Server 5)"}, {255, "Running (CWOP OK)"},
    {400, "Sensor error - will retry."}, {500, "Station I.D. Error"}, {700, "Server busy"},
    {710, "No Response"}, {711, "No Reply"}, {712, "No Connection"}, {720, "Lat/Long not set"},
    {800, "No Internet?"}, {801, "Server Busy. Retrying..."},
};

constexpr Row kCustomCGI[] = {
    {0, "Waiting To Start..."}, {100, "Disabled"}, {200, "Running"}, {210, "Transmitting"},
    {211, "Receiving"}, {212, "Waiting for response"}, {510, "No Password"},
    {700, "Server busy/unavailable"}, {710, "No Response"}, {711, "No Reply"}, {712, "No Connection"},
    {720, "Pwd/I.D. Error"}, {800, "No Internet?"},
};

constexpr Row kWebPages[] = {
    {0, "Waiting To Start..."}, {100, "Disabled"}, {200, "Running"}, {201, "Processing Gauges"},
    {202, "Processing Webcam"}, {203, "Idle"}, {990, "Error"},
};

constexpr Row kFTP[] = {
    {0, "Idle"}, {1, "Uploading"}, {2, "Error"}, {3, "Network Down?"}, {4, "Login Error"},
    {5, "Couldn't Resolve Host"}, {6, "Host Down"}, {7, "No Reply"}, {8, "Timed Out"}, {9, "Not In Use"},
};

} // namespace

QString wunderground(qint64 state)
{
    // The lambda captures nothing, which lets it convert to the plain function pointer
    // uploadText() takes. The countdown limit differs by service: state 30 is "Error" here but the
    // last countdown step in customCGI().
    return uploadText(state, 29, [](qint64 s) { return lookUp(kWunderground, s, "Error"); });
}

QString CWOP(qint64 state)
{
    return uploadText(state, 31, [](qint64 s) { return lookUp(kCWOP, s, "Error"); });
}

QString customCGI(qint64 state)
{
    return uploadText(state, 30, [](qint64 s) { return lookUp(kCustomCGI, s, "Error"); });
}

QString webPages(qint64 state, bool custom)
{
    // Checked ahead of the table, which has no row for 204; the simple web site therefore shows
    // "Unknown state" for that number.
    if (custom && state == 204)
        return Strings::get(QStringLiteral("Waiting For Weather Sync."));
    return lookUp(kWebPages, state, "Unknown state");
}

// Searches by hand instead of through lookUp(), because an unlisted code must give an empty text,
// which updateFTPStatus() takes as a sign to leave the field alone.
QString ftp(int code)
{
    for (const Row& row : kFTP)
        if (row.state == code)
            return Strings::get(QString::fromLatin1(row.text));
    return {};
}

QString comms(const StatusSource::Comms& c, double secondsSinceStart)
{
    // Comes first because it also protects the division below from a zero good_comms. While that
    // counter is 0 this text stays, however long the program has run and whatever driverTalking
    // says.
    if (c.good_comms == 0 || secondsSinceStart < 120)
        return Strings::get(QStringLiteral("Checking..."));
    if (!c.driverTalking)
        return QStringLiteral("No Comms");
    // The counters run for the life of the program: summed and divided in
    // 64 bits and floating point, never in 32.
    const double errors = double(c.bad_comms) + double(c.implausible_data);
    // Errors are measured against the good packets, not against the total, so they can exceed
    // 100%; the floor of 0 covers that. With 1000 good, 3 bad and 1 implausible, q is 99.6, which
    // reads "Excellent (99.60%)".
    const double q = std::max(0.0, 100.0 - 100.0 * errors / double(c.good_comms));
    // The limits are strict: exactly 95 is "Average", not "Good". The doubled percent sign prints
    // a single one once the text is formatted.
    const char* key = q > 99.5 ? "Excellent (%.2f%%)"
                      : q > 95 ? "Good (%.2f%%)"
                      : q > 85 ? "Average -  Check Installation (%.2f%%)"
                      : q > 65 ? "Poor - Check Installation (%.2f%%)"
                               : "Bad - Check Installation (%.2f%%)";
    return Strings::format(QString::fromLatin1(key), q);
}

QString requests(quint64 n)
{
    return n == 1 ? QString::asprintf("%llu request in the last hour.", qulonglong(n))
                  : QString::asprintf("%llu requests in the last hour.", qulonglong(n));
}

QString webcam(int status, qint64 frames, bool night)
{
    // Night takes precedence over the status, so even a failed camera shows as disabled for the
    // night.
    if (night)
        return Strings::get(QStringLiteral("Disabled For The Night"));
    switch (status) {
    case 0: return Strings::get(QStringLiteral("Failed - No Response"));
    case 1: return Strings::get(QStringLiteral("Disabled"));
    // The frame count matters only in this state; 0 drops the count and 1 takes the singular.
    case 2:
        if (frames == 0)
            return QStringLiteral("Running");
        if (frames == 1)
            return QStringLiteral("Running (1 frame)");
        return QString::asprintf("Running (%lld frames)", qlonglong(frames));
    default: return {};
    }
}

} // namespace StatusText

namespace {

// The fields of the window, by group, each with the label beside it.
struct Line
{
    // The object name given to the value label, by which setText() finds it later.
    const char* name;
    const char* label;
};

// The initializer_list does not own its lines. Their storage lasts because kGroups is a
// namespace-scope object; a Group copied out of a temporary would be left pointing at dead
// storage.
struct Group
{
    const char* title;
    std::initializer_list<Line> lines;
};

// The order here is the order on screen. The FTP group must stay first with its thread lines at
// positions 0 and 2, since the constructor places the progress bars by those positions.
const Group kGroups[] = {
    {"FTP Uploads",
     {{"ftp_status_text1", "Thread 1:"}, {"ftp_bytes_sent1", "Sent:"}, {"ftp_status_text2", "Thread 2:"},
      {"ftp_bytes_sent2", "Sent:"}, {"total_ftp_bytes_sent", "Total sent:"}}},
    {"Observation Uploads",
     {{"wunderground_status_text", "Weather Underground:"}, {"wunderground_packets_sent", "Sent/Acknowledged:"},
      {"CWOP_status_text", "CWOP:"}, {"CWOP_packets_sent", "Sent/Acknowledged:"},
      {"customCGI_text", "Custom HTTP:"}, {"cuustomCGI_packets_sent", "Sent/Acknowledged:"}}},
    {"Web Pages",
     {{"Custom_web_status_text", "Custom web pages:"}, {"Custom_web_last_update_time_string", "Last update:"},
      {"simple_web_status_text", "Simple web site:"}, {"simple_web_last_update_time_string", "Last update:"}}},
    {"Station",
     {{"comms_state_string", "Communications:"}, {"good_data_string", "Good packets:"},
      {"comms_error_string", "Communication errors:"}, {"sensor_error_string", "Sensor errors:"}}},
    {"Program",
     {{"uptime_string", "Uptime:"}, {"version_string", "Version:"}, {"RCP_string", "Remote control:"},
      {"watchdog_status_string", "Watchdog:"}, {"camera_status_string", "Webcam:"}}},
};

// What a count field shows until the first upload is sent.
constexpr const char* kNoCountYet = "0/0";

} // namespace

Status::Status(StatusSource& source, QWidget* parent)
    : QWidget(parent, Qt::Window), m_source(source)
{
    setObjectName(QStringLiteral("Status"));
    setWindowTitle(Strings::get(QStringLiteral("Status")));

    // The language code is itself an entry of the string table, so times follow the language of
    // the window's texts rather than the system locale.
    m_locale = QLocale(Strings::get(QStringLiteral("ISO_639-1Language_code")));
    twelve_hour_formatter = QStringLiteral("h:mm AP");
    twentyfour_hour_formatter = QStringLiteral("HH:mm");

    auto* layout = new QVBoxLayout(this);
    for (const Group& group : kGroups) {
        auto* box = new QGroupBox(Strings::get(QString::fromLatin1(group.title)));
        auto* grid = new QGridLayout(box);
        int row = 0;
        for (const Line& line : group.lines) {
            grid->addWidget(new QLabel(Strings::get(QString::fromLatin1(line.label))), row, 0, Qt::AlignRight);
            auto* value = new QLabel;
            value->setObjectName(QString::fromLatin1(line.name));
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            value->setMinimumWidth(220);
            grid->addWidget(value, row, 1);
            ++row;
        }
        // Compares pointers, not text. This works because `group` is a reference into kGroups, so
        // the first element's title is the very same pointer.
        if (group.title == kGroups[0].title) {
            ftp_progress1 = new QProgressBar;
            ftp_progress2 = new QProgressBar;
            ftp_progress1->setObjectName(QStringLiteral("ftp_progress1"));
            ftp_progress2->setObjectName(QStringLiteral("ftp_progress2"));
            for (QProgressBar* bar : {ftp_progress1, ftp_progress2}) {
                // The same limits as the clamp in runStatus(); change both together.
                bar->setRange(0, 120);
                bar->setValue(0);
                bar->setTextVisible(false);
                bar->setMaximumWidth(120);
            }
            // Rows 0 and 2 hold the two thread status lines, so each bar sits beside its own
            // thread.
            grid->addWidget(ftp_progress1, 0, 2);
            grid->addWidget(ftp_progress2, 2, 2);
        }
        grid->setColumnStretch(1, 1);
        // Puts the box, and with it the labels, under this window. The setText() calls below
        // depend on that, because field() searches only the window's children.
        layout->addWidget(box);
    }
    for (const char* name : {"wunderground_packets_sent", "CWOP_packets_sent", "cuustomCGI_packets_sent"})
        setText(name, QString::fromLatin1(kNoCountYet));

    setText("ftp_status_text1", Strings::get(QStringLiteral("Idle")));
    setText("ftp_status_text2", Strings::get(QStringLiteral("Idle")));
    setText("ftp_status_text2", Strings::get(QStringLiteral("Not In Use")));

    // Started last, once the labels and bars that runStatus() uses exist. The callback holds a
    // bare `this`; the timer is owned by the window and goes away with it.
    PollTimer = Timers::make();
    PollTimer->start(1.0, true, [this] { runStatus(); });
}

// Defined here because the header only forward-declares TimeBaseTimer, and unique_ptr needs the
// complete type to delete it.
Status::~Status() = default;

// The search is recursive, which it must be as the labels sit inside group boxes. An unknown name
// gives null.
QLabel* Status::field(const char* name) const
{
    return findChild<QLabel*>(QString::fromLatin1(name));
}

// A name without a label is silently ignored, so a misspelling shows up only as a field that never
// changes. Unchanged text is not set again, which keeps the one-second refresh from touching idle
// labels.
void Status::setText(const char* name, const QString& text)
{
    if (QLabel* label = field(name); label && label->text() != text)
        label->setText(text);
}

QString Status::fieldText(const QString& name) const
{
    const QLabel* label = findChild<QLabel*>(name);
    return label ? label->text() : QString();
}

void Status::showWindow()
{
    Settings::StatusWinOpen.setStored(QStringLiteral("YES"));
    show();
    raise();
    activateWindow();
}

// Accepting the event hides the window; this class does not ask for deletion on close, so the
// timer keeps refreshing the hidden labels.
void Status::closeEvent(QCloseEvent* event)
{
    Settings::StatusWinOpen.setStored(QStringLiteral("NO"));
    event->accept();
}

void Status::updateFTPStatus(int status, int thread)
{
    // A code missing from the table gives an empty text, and the line then keeps its previous
    // status instead of going blank.
    const QString text = StatusText::ftp(status);
    if (text.isEmpty())
        return;
    setText(thread == 1 ? "ftp_status_text2" : "ftp_status_text1", text);
}

// Shows the member, not the source's current value, so runStatus() must assign wundergroundState
// first. The four methods after it work the same way with their own members.
void Status::updateWundergroundUploadState()
{
    setText("wunderground_status_text", StatusText::wunderground(wundergroundState));
}

void Status::updateCWOPUploadState()
{
    setText("CWOP_status_text", StatusText::CWOP(CWOPState));
}

void Status::updateCustomCGIUploadState()
{
    setText("customCGI_text", StatusText::customCGI(customCGIState));
}

void Status::updateCustomWebState()
{
    setText("Custom_web_status_text", StatusText::webPages(custom_web_state, true));
}

void Status::updateSimpleWebState()
{
    setText("simple_web_status_text", StatusText::webPages(simple_web_state, false));
}

// The early return also avoids dividing by zero. Arguments of 200 and 190 give "200/190 (95.0%)".
// A count that returns to 0 leaves the last text standing.
void Status::setCounts(const char* name, quint64 sent, quint64 acknowledged)
{
    // Before the first upload the field keeps its text.
    if (sent == 0)
        return;
    setText(name, QString::asprintf("%llu/%llu (%.1f%%)", qulonglong(sent), qulonglong(acknowledged),
                                    double(acknowledged) / double(sent) * 100.0));
}

QString Status::lastRun(const QDateTime& date) const
{
    if (!date.isValid())
        return QStringLiteral("N/A");
    // Read on each call, so a changed setting shows at the next refresh. Only the time of day is
    // shown: 15:05 reads "15:05" when the setting is 1 and "3:05 PM" in an English locale
    // otherwise.
    const bool twentyFour = Settings::timeUnitsMenu.get() == 1;
    return m_locale.toString(date.toLocalTime(), twentyFour ? twentyfour_hour_formatter : twelve_hour_formatter);
}

// Threads are numbered from 0 here but from 1 in the field names, so thread 0 fills the "1"
// fields.
void Status::runStatus()
{
    StatusSource& s = m_source;

    quint64 total = 0;
    QProgressBar* bars[2] = {ftp_progress1, ftp_progress2};
    const char* sentFields[2] = {"ftp_bytes_sent1", "ftp_bytes_sent2"};
    for (int thread = 0; thread < 2; ++thread) {
        updateFTPStatus(s.ftpThreadStatus(thread), thread);
        // QProgressBar ignores values outside its range, so an unclamped 500 would leave the bar
        // where it was instead of full at 120. Clamping in 64 bits first also makes the narrowing
        // to int harmless.
        bars[thread]->setValue(int(std::clamp<qint64>(s.ftpQueueSize(thread), 0, 120)));
        const quint64 sent = s.ftpBytesSent(thread);
        setText(sentFields[thread], UploadStatus::bytesText(sent));
        total += sent;
    }
    setText("total_ftp_bytes_sent", UploadStatus::bytesText(total));

    wundergroundState = s.wundergroundState();
    updateWundergroundUploadState();
    setCounts("wunderground_packets_sent", s.wundergroundSentPackets(), s.wundergroundBadPackets());
    customCGIState = s.customCGIState();
    updateCustomCGIUploadState();
    setCounts("cuustomCGI_packets_sent", s.customCGISentPackets(), s.customCGIBadPackets());
    CWOPState = s.CWOPState();
    updateCWOPUploadState();
    setCounts("CWOP_packets_sent", s.CWOPSentPackets(), s.CWOPBadPackets());

    custom_web_state = s.customWebState();
    updateCustomWebState();
    setText("Custom_web_last_update_time_string", lastRun(s.customWebLastRunDate()));
    simple_web_state = s.simpleWebState();
    updateSimpleWebState();
    setText("simple_web_last_update_time_string", lastRun(s.simpleWebLastRunDate()));

    setText("uptime_string", s.uptimeStringWithSeconds());
    setText("version_string", QString::asprintf("V%-2.2f, Build %lld", s.versionNumber(), qlonglong(s.buildNumber())));

    const StatusSource::Comms comms = s.comms();
    setText("comms_state_string", StatusText::comms(comms, s.secondsSinceStart()));
    setText("good_data_string", QString::number(comms.good_comms));
    setText("comms_error_string", QString::number(comms.bad_comms));
    setText("sensor_error_string", QString::number(comms.implausible_data));

    s.updateRCPLogArrayCount();
    setText("RCP_string", StatusText::requests(s.getNumberOFRCPAccesses()));

    setText("watchdog_status_string",
            Settings::kicker.get() ? QStringLiteral("OK")
                                                                            : QStringLiteral("Disabled"));

    // A status that webcam() does not know gives an empty text, and the field then keeps its
    // earlier line.
    const QString camera = StatusText::webcam(s.webCamStatus(), s.webCamFrameCount(), s.nightTimeForVideo());
    if (!camera.isEmpty())
        setText("camera_status_string", camera);
}

QString Status::convertIntBytesToString(quint64 bytes)
{
    return UploadStatus::bytesText(bytes);
}

/*
 * Keeps a list of files with a period each, and hands a file to the queue when its period has
 * passed. The entries in rules_array and the due times in timersArray belong together by index, so
 * a change to the list has to be followed by new due times; saveRulesArray works them out itself.
 * start loads the list, shortens the first wait and then runs the repeating check.
 */
#include "publishing/AuxCustomWebController.h"

#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/Strings.h"
#include "platform/Timers.h"
#include "platform/UserLog.h"

#include <QDir>
#include <QFile>

namespace {

// 11323 days of 86400 seconds. Due times are compared only with now2001, so both sides share this
// starting point.
constexpr double kSecondsFrom1970To2001 = 978307200.0;

// A missing, non-numeric, zero or negative period comes back as 0, which makes an enabled entry
// due again at the next check.
double periodMinutes(const QVariantMap& entry)
{
    bool ok = false;
    const double minutes = entry.value(QStringLiteral("periodMins")).toDouble(&ok);
    return ok && minutes > 0 ? minutes : 0;
}

} // namespace

bool AuxCustomWebController::isOn(const QVariant& value) { return Defaults::toBool(value) || value.toDouble() != 0; }

AuxCustomWebController::AuxCustomWebController(std::unique_ptr<AuxFileQueue> queue) : m_queue(std::move(queue))
{
}

AuxCustomWebController::~AuxCustomWebController() = default;

QString AuxCustomWebController::filePath() { return Paths::dataFolder() + QStringLiteral("/CustomWebUploads.plist"); }

double AuxCustomWebController::now2001() { return Clock::current().now() - kSecondsFrom1970To2001; }

QVariantMap AuxCustomWebController::newEntry()
{
    return {{QStringLiteral("periodMins"), 10.0},
            {QStringLiteral("enabled"), true},
            {QStringLiteral("FTP"), true},
            {QStringLiteral("path"), QString()}};
}

QString AuxCustomWebController::rowText(const QVariantMap& entry)
{
    QString text = entry.value(QStringLiteral("path")).toString();
    if (!isOn(entry.value(QStringLiteral("enabled"))))
        return text + Strings::get(QStringLiteral(" (Disabled)"));
    text += Strings::get(QStringLiteral(" (Enabled, "));
    text += Strings::get(isOn(entry.value(QStringLiteral("FTP"))) ? QStringLiteral("FTP, ") : QStringLiteral("No FTP, "));
    // Above 1 the plural is used: 1.5 gives "1.5 minutes)", while 1 and 0 give the singular.
    const double minutes = periodMinutes(entry);
    text += Strings::format(minutes > 1 ? QStringLiteral("%.1f minutes)") : QStringLiteral("%.1f minute)"), minutes);
    return text;
}

void AuxCustomWebController::start(bool startTimer)
{
    initRulesArray();
    // Has to follow initRulesArray, which sets due times a full period away; this replaces them
    // with the shorter start-up wait.
    calculateTimersForStartUp();
    rule_being_edited = -1;
    if (!startTimer)
        return;
    process_timer = Timers::make();
    process_timer->start(kCheckSeconds, true, [this] { checkForFilesToProcess(); });
}

void AuxCustomWebController::initRulesArray()
{
    // The data folder is the store's to make: a folder made here, before the
    // store looks, would pass for an older installation (and stop the import
    // of a predecessor's data). Until it exists the list stays in memory.
    if (!loadRulesArray()) {
        rules_array.clear();
        if (QDir(Paths::dataFolder()).exists())
            saveRulesArray();
    }
    // A row number from before the load may belong to another entry now.
    rule_being_edited = -1;
    recalculateTimers();
}

// On false rules_array is left as it was, and initRulesArray empties it. A missing file is the
// ordinary first start and is not reported.
bool AuxCustomWebController::loadRulesArray()
{
    const QString path = filePath();
    if (!QFile::exists(path))
        return false;
    QString error;
    const QVariant list = PropertyList::readFile(path, &error);
    if (list.typeId() != QMetaType::QVariantList) {
        // Kept for the user rather than overwritten by the empty list.
        const QString aside = path + QStringLiteral(".bad");
        // QFile::rename does not overwrite, so an earlier copy has to go first; just the latest
        // unreadable file is kept.
        QFile::remove(aside);
        QFile::rename(path, aside);
        UserLog::post(Strings::format(QStringLiteral("The extra web files list could not be read and was moved aside "
                                                     "to %@."),
                                      aside));
        return false;
    }
    rules_array.clear();
    // Elements that are not dictionaries are skipped, and so are gone from the file after the next
    // save.
    for (const QVariant& entry : list.toList())
        if (entry.typeId() == QMetaType::QVariantMap)
            rules_array.append(entry);
    return true;
}

bool AuxCustomWebController::saveRulesArray()
{
    QDir().mkpath(Paths::dataFolder());
    const bool written = PropertyList::writeFile(filePath(), rules_array);
    // Done even when the write failed, since the list in memory has changed. It restarts the
    // period of every entry, not just the edited one.
    recalculateTimers();
    return written;
}

void AuxCustomWebController::recalculateTimers()
{
    const double now = now2001();
    timersArray.clear();
    for (const QVariant& entry : rules_array)
        timersArray.push_back(now + periodMinutes(entry.toMap()) * 60.0);
}

void AuxCustomWebController::calculateTimersForStartUp()
{
    const double now = now2001();
    timersArray.assign(size_t(rules_array.size()), now + kStartUpDelaySeconds);
}

void AuxCustomWebController::checkForFilesToProcess()
{
    const double now = now2001();
    // The second bound covers a list shortened through getRulesArray before its due times were
    // worked out again.
    for (size_t i = 0; i < timersArray.size() && i < size_t(rules_array.size()); ++i) {
        if (!(now > timersArray[i]))
            continue;
        const QVariantMap entry = rules_array[qsizetype(i)].toMap();
        const bool enabled = isOn(entry.value(QStringLiteral("enabled")));
        if (enabled && m_queue)
            m_queue->addAuxFile(entry.value(QStringLiteral("path")).toString(), isOn(entry.value(QStringLiteral("FTP"))));
        // Counted from now and not from the missed time, so a long pause leads to one hand-over
        // and not a burst. A 10 minute period gives now + 600; a disabled entry is looked at again
        // after 6 seconds.
        timersArray[i] = now + (enabled ? periodMinutes(entry) * 60.0 : kCheckSeconds);
    }
}

void AuxCustomWebController::ruleFinishedBeingEdited(const QVariantMap& entry)
{
    if (entry.value(QStringLiteral("path")).toString().size() < 3)
        return;
    // A row number outside the list, -1 included, means a new entry. It is saved and the list read
    // back, which also returns rule_being_edited to -1.
    if (rule_being_edited < 0 || rule_being_edited >= rules_array.size()) {
        rules_array.append(entry);
        saveRulesArray();
        initRulesArray();
    } else {
        rules_array[qsizetype(rule_being_edited)] = entry;
        saveRulesArray();
    }
    // Calling an empty std::function throws, and no list window may have set one yet.
    if (kickCustomWebAuxBrowser)
        kickCustomWebAuxBrowser();
}

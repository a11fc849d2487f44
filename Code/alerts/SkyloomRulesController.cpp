/*
 * Holds the custom alert rules in memory under m_rulesLock and keeps them in a property list on
 * disk. A load takes the rules file, else the older file, whose menu rows are converted with the
 * station's channels; while those are unknown, m_olderWaiting is set and nothing is written. The
 * list operations bump m_generation and leave saving to the caller. A long pass can work from
 * snapshot and bring its result back through withRules, which refuses it after an edit. m_saveLock
 * is taken before m_rulesLock, and neither may be locked twice by one thread.
 */
#include "alerts/SkyloomRulesController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <mutex>

#include "alerts/AlertLiveData.h"
#include "platform/Diagnostics.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/Strings.h"
#include "platform/UserLog.h"

// mkpath also makes missing parent folders and succeeds when the folder is already there. Its
// result is not looked at, so a failure shows only when a later write fails.
void RulesHost::checkDataDirectory() { QDir().mkpath(Paths::dataFolder()); }

SkyloomRulesController::SkyloomRulesController(RulesHost& host) : m_host(host) {}

QString SkyloomRulesController::rulesFilePath()
{
    return Paths::dataFolder() + QStringLiteral("/Skyloom2 rules.plist");
}

QString SkyloomRulesController::olderRulesFilePath()
{
    return Paths::dataFolder() + QStringLiteral("/Skyloom rules.plist");
}

void SkyloomRulesController::initWithController()
{
    initRulesArray();
    m_ruleBeingEdited.store(-1);
}

void SkyloomRulesController::checkDataDirectory()
{
    m_host.checkDataDirectory();
}

// The count is read and the lock released before the host is called. Calling this with m_rulesLock
// held would lock it twice.
void SkyloomRulesController::tellCount()
{
    m_host.setNumberOfRules(getRulesArrayCount());
}

void SkyloomRulesController::initRulesArray()
{
    // If the channels have become known, this converts the waiting rules and saves them with those
    // made meanwhile, so that the load below finds them in the rules file.
    convertWaitingOlderRules();
    std::optional<QVector<AlertRule>> loaded = loadRulesArray();
    {
        std::lock_guard<std::mutex> lock(m_rulesLock);
        // While the older rules wait, the rules in memory are those made
        // since the start; nothing on disk holds them yet.
        if (!m_olderWaiting.load()) {
            // Loaded rules get new numbers that were never used before, so a uid kept from before
            // the load finds no rule afterwards.
            m_rules = loaded ? std::move(*loaded) : QVector<AlertRule>();
            for (AlertRule& rule : m_rules)
                rule.uid = m_nextUid++;
        }
        ++m_generation;
    }
    if (!loaded && !saveRulesArrayNoCountChange())
        UserLog::post(Strings::get(QStringLiteral("ERROR: Could not create Alert rules file.")));
    m_ruleBeingEdited.store(-1);
    tellCount();
}

std::optional<QVector<AlertRule>> SkyloomRulesController::parseRules(const QByteArray& bytes, QString* why)
{
    // `error` gates each step, so the first reason found stops the rest. One bad entry refuses the
    // whole file rather than losing a single rule unnoticed. An empty list is a valid result,
    // distinct from none.
    QString error;
    if (bytes.size() > kMaxFileBytes)
        error = QStringLiteral("larger than %1 bytes").arg(kMaxFileBytes);
    const QVariant root = error.isEmpty() ? PropertyList::parse(bytes, &error) : QVariant();
    if (error.isEmpty() && root.typeId() != QMetaType::QVariantList)
        error = QStringLiteral("not a list of rules");
    const QVariantList list = root.toList();
    if (error.isEmpty() && list.size() > kMaxRules)
        error = QStringLiteral("more than %1 rules").arg(kMaxRules);
    QVector<AlertRule> rules;
    for (qsizetype i = 0; error.isEmpty() && i < list.size(); ++i) {
        if (list[i].typeId() != QMetaType::QVariantMap)
            error = QStringLiteral("entry %1 is not a rule").arg(i);
        else
            rules.append(AlertRule::fromVariant(list[i].toMap()));
    }
    if (!error.isEmpty()) {
        if (why)
            *why = error;
        return std::nullopt;
    }
    return rules;
}

// A missing and an unreadable file both give none; a caller that must tell them apart checks for
// the file beforehand. Only the unreadable one is logged.
std::optional<QVector<AlertRule>> SkyloomRulesController::readFile(const QString& path, bool moveAsideWhenBad)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    QString why;
    std::optional<QVector<AlertRule>> rules;
    if (info.size() > kMaxFileBytes) {
        why = QStringLiteral("larger than %1 bytes").arg(kMaxFileBytes);
    } else {
        // One byte beyond the limit is asked for, so a file that grew since the size check is
        // refused by parseRules without being read whole. The file is closed at the end of this
        // block, before the rename below.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            why = file.errorString();
        else
            rules = parseRules(file.read(kMaxFileBytes + 1), &why);
    }
    if (rules)
        return rules;
    SL_DIAG(QStringLiteral("Custom alert rules file %1 cannot be read: %2").arg(path, why));
    if (moveAsideWhenBad) {
        const QString bad = path + QStringLiteral(".bad");
        // QFile::rename does not overwrite, so an earlier .bad file has to go first; only the
        // latest is kept.
        QFile::remove(bad);
        const bool kept = QFile::rename(path, bad) || (QFile::copy(path, bad) && QFile::remove(path));
        UserLog::post(kept ? Strings::format(QStringLiteral("***Error*** The custom alerts file could not be read. It "
                                                            "was kept as %@ and no custom alerts run until it is "
                                                            "replaced."),
                                             bad)
                           : Strings::format(QStringLiteral("***Error*** The custom alerts file %@ could not be read "
                                                            "nor moved aside. No custom alerts run."),
                                             path));
    }
    return std::nullopt;
}

std::optional<QVector<AlertRule>> SkyloomRulesController::loadRulesArray()
{
    initChannelMenus();
    checkDataDirectory();
    const QString path = rulesFilePath();
    // Asked before readFile, which moves a bad file away. Asked afterwards, the file would seem
    // never to have existed and the older rules would come back.
    const bool existed = QFileInfo::exists(path);
    if (std::optional<QVector<AlertRule>> rules = readFile(path, true))
        return rules;
    if (existed)
        return std::nullopt;   // moved aside: run with none rather than with older rules
    std::optional<QVector<AlertRule>> older = readFile(olderRulesFilePath(), false);
    if (!older)
        return std::nullopt;
    if (!older->isEmpty() && !channelsKnown()) {
        // The older rows name quantities that only the station's channels
        // place in the new menu: the older rules wait for them, and run with
        // none meanwhile. Nothing is written over the older file's place.
        if (!m_olderWaiting.exchange(true))
            SL_DIAG(QStringLiteral("The older custom alert rules are converted once the station's channels are "
                                   "known."));
        // An empty list, not none: on none, initRulesArray would try to save, be refused because
        // of m_olderWaiting, and post an error.
        return QVector<AlertRule>();
    }
    m_olderWaiting = false;
    convertOlder(*older, quantityMenu());
    if (!older->isEmpty())
        m_host.showCustomAlertUpgrade();
    return older;
}

bool SkyloomRulesController::channelsKnown() const
{
    const AlertChannels* c = channels();
    return c && c->numberOfChannels() > 0;
}

void SkyloomRulesController::channelsChanged()
{
    initChannelMenus();
    convertWaitingOlderRules();
}

void SkyloomRulesController::convertWaitingOlderRules()
{
    if (!m_olderWaiting.load() || !channelsKnown())
        return;
    initChannelMenus();
    std::optional<QVector<AlertRule>> older = readFile(olderRulesFilePath(), false);
    // Must be cleared before saveRulesArray below, or save would call this method again without
    // end. A missing or empty older file clears it too, so that saving works again.
    m_olderWaiting = false;
    if (!older || older->isEmpty())
        return;
    convertOlder(*older, quantityMenu());
    {
        std::lock_guard<std::mutex> lock(m_rulesLock);
        for (AlertRule& rule : *older)
            rule.uid = m_nextUid++;
        m_rules = *older + m_rules;   // then the rules made while they waited
        ++m_generation;
    }
    m_host.showCustomAlertUpgrade();
    // Written at once: the rules made meanwhile were never saved.
    saveRulesArray();
}

// Works on rules that are not yet in m_rules, so it needs no lock. It may run only once on each
// list read: a converted row would be taken for an older row number the second time.
void SkyloomRulesController::convertOlder(QVector<AlertRule>& rules, const QVector<QuantityRow>& menu) const
{
    const AlertChannels* channels = m_host.channels();
    if (!channels)
        return;
    for (AlertRule& rule : rules)
        for (AlertClause* clause : {&rule.condition1, &rule.condition2, &rule.condition3})
            clause->varmenu = QuantityMenu::convertOlderRow(clause->varmenu, menu, *channels);
}

bool SkyloomRulesController::saveRulesArray() { return save(true); }

bool SkyloomRulesController::saveRulesArrayNoCountChange() { return save(false); }

bool SkyloomRulesController::save(bool restartCounters)
{
    if (m_olderWaiting.load()) {
        // The channels may be known by now, so the conversion is tried before giving up. When it
        // finds rules it saves them itself, and this call then writes the list again.
        convertWaitingOlderRules();
        if (m_olderWaiting.load()) {
            // A rules file now would hide the older one for good.
            SL_DIAG(QStringLiteral("Custom alert rules not saved: the older rules wait for the station's channels."));
            if (restartCounters)
                tellCount();
            return false;
        }
    }
    if (restartCounters)
        tellCount();
    checkDataDirectory();
    // Held before the copy is taken; otherwise a slower thread could write its older copy over a
    // newer one. getRulesArray releases the rules lock before the disk is written.
    std::lock_guard<std::mutex> saveLock(m_saveLock);
    const QVector<AlertRule> rules = getRulesArray();
    QVariantList list;
    list.reserve(rules.size());
    for (const AlertRule& rule : rules)
        list.append(rule.toVariant());
    QString error;
    if (!PropertyList::writeFile(rulesFilePath(), list, PropertyList::Format::Xml, false, &error)) {
        SL_DIAG(QStringLiteral("Could not save the custom alert rules: %1").arg(error));
        return false;
    }
    return true;
}

void SkyloomRulesController::clearAllAlerts()
{
    {
        std::lock_guard<std::mutex> lock(m_rulesLock);
        for (AlertRule& rule : m_rules)
            rule.alertIsTriggered1 = rule.alertIsTriggered2 = rule.alertIsTriggered3 = false;
        // A pass begun on an earlier snapshot is now refused by withRules and cannot bring old
        // flags back.
        ++m_generation;
    }
    saveRulesArray();
}

// Takes no lock itself; the caller must hold m_rulesLock.
QVector<AlertRule> SkyloomRulesController::copyLocked() const
{
    // A copy with its own elements: the array itself is never shared with
    // another thread, so the changes under the lock write it in place.
    return QVector<AlertRule>(m_rules.cbegin(), m_rules.cend());
}

QVector<AlertRule> SkyloomRulesController::getRulesArray() const
{
    std::lock_guard<std::mutex> lock(m_rulesLock);
    return copyLocked();
}

int SkyloomRulesController::getRulesArrayCount() const
{
    std::lock_guard<std::mutex> lock(m_rulesLock);
    return int(m_rules.size());
}

// The count and the copy are taken under one lock, so no edit can fall between them.
QVector<AlertRule> SkyloomRulesController::snapshot(quint64* generation) const
{
    std::lock_guard<std::mutex> lock(m_rulesLock);
    *generation = m_generation.load();
    return copyLocked();
}

void SkyloomRulesController::appendRule(const AlertRule& rule)
{
    std::lock_guard<std::mutex> lock(m_rulesLock);
    m_rules.append(rule);
    // Overwrites whatever uid the given rule carries, so a copy of an existing rule gets its own
    // identity.
    m_rules.last().uid = m_nextUid++;
    ++m_generation;
}

bool SkyloomRulesController::replaceRule(int position, const AlertRule& rule)
{
    std::lock_guard<std::mutex> lock(m_rulesLock);
    if (position < 0 || position >= m_rules.size())
        return false;
    // Kept aside before the assignment overwrites it. Unlike in replaceEditedRule, the triggered
    // flags become those of `rule`.
    const quint64 uid = m_rules[position].uid;
    m_rules[position] = rule;
    m_rules[position].uid = uid;
    ++m_generation;
    return true;
}

int SkyloomRulesController::replaceEditedRule(quint64 uid, AlertRule rule)
{
    std::lock_guard<std::mutex> lock(m_rulesLock);
    // Uid 0 matches no rule, as m_nextUid starts at 1. A rule that moved is still found: opened at
    // position 2, it is at 1 once rule 0 is removed.
    for (qsizetype i = 0; uid != 0 && i < m_rules.size(); ++i) {
        const AlertRule& old = m_rules[i];
        if (old.uid != uid)
            continue;
        // The flags may have changed during the edit, so the current ones win. They are read
        // before the move below, because `old` refers to the element it overwrites.
        rule.alertIsTriggered1 = old.alertIsTriggered1;
        rule.alertIsTriggered2 = old.alertIsTriggered2;
        rule.alertIsTriggered3 = old.alertIsTriggered3;
        rule.uid = uid;
        m_rules[i] = std::move(rule);
        ++m_generation;
        return int(i);
    }
    return -1;
}

int SkyloomRulesController::positionOf(quint64 uid) const
{
    std::lock_guard<std::mutex> lock(m_rulesLock);
    for (qsizetype i = 0; uid != 0 && i < m_rules.size(); ++i)
        if (m_rules[i].uid == uid)
            return int(i);
    return -1;
}

bool SkyloomRulesController::removeRule(int position)
{
    std::lock_guard<std::mutex> lock(m_rulesLock);
    if (position < 0 || position >= m_rules.size())
        return false;
    // Later rules move down by one position but keep their uids.
    m_rules.removeAt(position);
    ++m_generation;
    return true;
}

void SkyloomRulesController::initChannelMenus()
{
    const AlertChannels* channels = m_host.channels();
    struct None final : AlertChannels {
        qint64 numberOfChannels() const override { return 0; }
        ChannelType channelType(qint64) const override { return 0; }
        QString channelName(qint64) const override { return QString(); }
    };
    None none;
    // Built before the lock is taken, so other threads wait only for the swap. Without channels,
    // `none` reports a count of 0.
    QVector<QuantityRow> menu = QuantityMenu::build(channels ? *channels : none);
    std::lock_guard<std::mutex> lock(m_rulesLock);
    m_menu = std::move(menu);
    ++m_generation;
}

QVector<QuantityRow> SkyloomRulesController::quantityMenu() const
{
    std::lock_guard<std::mutex> lock(m_rulesLock);
    return m_menu;
}

bool SkyloomRulesController::withRules(
    quint64 generation, const std::function<void(QVector<AlertRule>&, const QVector<QuantityRow>&)>& work)
{
    std::lock_guard<std::mutex> lock(m_rulesLock);
    // If snapshot gave 7 and appendRule has since made it 8, work based on 7 is refused.
    if (m_generation.load() != generation)
        return false;
    // Runs with the lock held, so `work` must not call members that take it, such as
    // getRulesArray. What it changes in the rules does not bump the count.
    work(m_rules, m_menu);
    return true;
}

void SkyloomRulesController::newRule()
{
    m_host.newRule();
}

void SkyloomRulesController::editSelectedRule(int position)
{
    m_host.editSelectedRule(position);
}

// After removeRule the gap is closed: `position` now names the rule that followed the deleted one,
// or the end of the list.
void SkyloomRulesController::ruleDeletedCheckWindow(int position)
{
    m_host.ruleDeletedCheckWindow(position);
}

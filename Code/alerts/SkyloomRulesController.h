#pragma once
// The user's custom alert rules: the rules array with its lock, the
// quantity-menu table, loading (with the conversion of the older rules
// file), saving, and the list operations the editor, the preferences window,
// the remote queries and the rule engine use. No windows here: the rule
// editor and tester are built on this model.
//
// Threads: every member is safe on any thread. One rules lock guards the
// array, its records and the menu table; callers never get the array itself,
// only copies with elements of their own. Saves write a copy taken under the
// lock, so the lock is never held while the disk is written.
#include <mutex>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>
#include <optional>

#include "alerts/AlertRule.h"
#include "alerts/QuantityMenu.h"

class AlertChannels;

// What the rules model asks of the program. Each default is the answer of a
// model on its own (as in tests): no channels, no engine, no notice, no
// editor window, the data folder made with mkpath.
class RulesHost
{
public:
    virtual ~RulesHost() = default;
    // The station's channels, for the quantity menu (null: none).
    virtual const AlertChannels* channels() const { return nullptr; }
    // Tell the rule engine the number of rules (restarts its counters).
    virtual void setNumberOfRules(int count) { Q_UNUSED(count); }
    // Show the custom-alerts-upgraded notice; called on the loading
    // thread, must not wait.
    virtual void showCustomAlertUpgrade() {}
    // Make sure the data folder exists (the store's check).
    virtual void checkDataDirectory();
    // The rule editor window, made by the program.
    virtual void newRule() {}
    virtual void editSelectedRule(int position) { Q_UNUSED(position); }
    virtual void ruleDeletedCheckWindow(int position) { Q_UNUSED(position); }
};

class SkyloomRulesController
{
public:
    // `host` is the caller's and outlives the model.
    explicit SkyloomRulesController(RulesHost& host);

    // The rules file and the older one, in the data folder.
    static QString rulesFilePath();
    static QString olderRulesFilePath();

    // Loads the rules (initRulesArray) and marks that no rule is edited.
    void initWithController();
    // Loads; when nothing could be loaded starts empty and saves at once.
    // Then tells the rule engine the number of rules.
    void initRulesArray();
    // The rules of the file (or of the older file, converted); none when
    // there is no readable file. A rules file that exists but cannot be read
    // is moved aside as "<name>.bad", byte for byte, and logged.
    std::optional<QVector<AlertRule>> loadRulesArray();
    // Writes the rules atomically; saveRulesArray first restarts the rule
    // engine's counters. While older rules wait for the station's channels
    // nothing is written (false).
    bool saveRulesArray();
    bool saveRulesArrayNoCountChange();
    // Every rule not triggered (no clear actions), then saveRulesArray.
    void clearAllAlerts();
    // At quit.
    void shutDown() { saveRulesArray(); }

    // ---- The list ------------------------------------------------------
    // A copy of the rules as they are now.
    QVector<AlertRule> getRulesArray() const;
    int getRulesArrayCount() const;
    // A copy of the rules and the change count they belong to.
    QVector<AlertRule> snapshot(quint64* generation) const;
    // Bumped by every change of the array or the menu table except the rule
    // engine's own triggered flags.
    quint64 generation() const { return m_generation.load(); }
    void appendRule(const AlertRule& rule);
    // False when the position is outside the array.
    bool replaceRule(int position, const AlertRule& rule);
    bool removeRule(int position);
    // Replaces the rule whose uid is `uid` (wherever it is now) by `rule`,
    // which keeps that rule's uid and its three triggered flags; its
    // position, or -1 (nothing changed) when no rule has that uid any more.
    int replaceEditedRule(quint64 uid, AlertRule rule);
    // The position of the rule with that uid, -1 when none.
    int positionOf(quint64 uid) const;
    // The rule being edited: its position, -1 for none or a new rule.
    int ruleBeingEdited() const { return m_ruleBeingEdited.load(); }
    void setRuleBeingEdited(int position) { m_ruleBeingEdited.store(position); }

    // ---- The editor ----------------------------------------------------
    // The host's rule editor window.
    void newRule();
    void editSelectedRule(int position);
    // Rule `position` was deleted (the preferences window, after removeRule).
    void ruleDeletedCheckWindow(int position);

    // ---- The quantity menu ---------------------------------------------
    // Rebuilds the menu table from the channels (a complete new table,
    // swapped in under the lock).
    void initChannelMenus();
    QVector<QuantityRow> quantityMenu() const;
    // The station's channels the menu is built from (null: none).
    const AlertChannels* channels() const { return m_host.channels(); }
    // The station's channels became known or changed (its driver started):
    // rebuilds the menu, and converts older rules that waited for them.
    void channelsChanged();
    // Whether older rules wait for the station's channels to be converted.
    bool olderRulesWaiting() const { return m_olderWaiting.load(); }

    // Runs `work` under the rules lock with the array and the menu table,
    // when the array still has the change count `generation`; false (and
    // `work` not run) when an edit came in since.
    bool withRules(quint64 generation,
                   const std::function<void(QVector<AlertRule>& rules, const QVector<QuantityRow>& menu)>& work);

    // The rules of a rules file's bytes; none (with the reason) when they
    // are not a property list holding a list of rule dictionaries within the
    // limits below.
    static std::optional<QVector<AlertRule>> parseRules(const QByteArray& bytes, QString* why = nullptr);

    // Limits on what a rules file may hold.
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
    static constexpr int kMaxRules = 10000;

private:
    bool save(bool restartCounters);
    QVector<AlertRule> copyLocked() const;
    std::optional<QVector<AlertRule>> readFile(const QString& path, bool moveAsideWhenBad);
    void convertOlder(QVector<AlertRule>& rules, const QVector<QuantityRow>& menu) const;
    bool channelsKnown() const;
    void convertWaitingOlderRules();
    void checkDataDirectory();
    void tellCount();

    RulesHost& m_host;
    mutable std::mutex m_rulesLock;   // the rules lock
    QVector<AlertRule> m_rules;
    QVector<QuantityRow> m_menu;
    std::atomic<quint64> m_generation{0};
    quint64 m_nextUid = 1;            // under the rules lock
    std::atomic<int> m_ruleBeingEdited{-1};
    std::mutex m_saveLock;            // one write at a time, in the order the copies were taken
    // The older rules file could not be converted yet: no station channels.
    std::atomic<bool> m_olderWaiting{false};
};

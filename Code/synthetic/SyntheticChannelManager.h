#pragma once
// The five synthetic channels: user formulas over up to five inputs each (A
// to E: station channels, derived and other synthetic channels, today's rain,
// or today's maximum, minimum or average of a channel), evaluated at most
// once a minute from the station poll and read by every display, graph and
// store reader as the host channels of types 503 to 507.
//
// The definitions live in SyntheticChannels.plist in the data folder: an
// array of five dictionaries (entry n for type 503 + n), written whole and
// atomically after an edit and at quit. The dictionaries hold each channel's
// whole state, the last value included.
//
// Threads: formulas run, and the dictionaries change, on the main thread
// only. The getters (value, validity, name, units type, valid-from) may be
// called from any thread: each reads a small per-channel summary under one
// lock, which the main thread refreshes whenever it changes a dictionary.
//
// Logic only: the list window (SynthChannelWindow) and the editor sheet
// (SynthChannelsEditDetailsWindowController) work through this class.
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

#include "StationDriver.h"
#include "synthetic/FormulaEvaluator.h"

class StationPlugInManager;

// What the manager needs from the rest of the program. Every hook is
// optional; a missing one gives the answer noted beside it. All are called on
// the main thread.
struct SyntheticChannelContext {
    // A line for the user log. Missing: the diagnostics log only.
    std::function<void(const QString& text)> logEntry;
    // The store's data folder check (check_Skyloom_data_directory). Missing:
    // the folder is made here.
    std::function<void()> checkDataDirectory;

    // The station driver host's channel table, by host channel index (see
    // setChannelTable for the real host). Missing: no channels.
    std::function<qint64()> numberOfChannels;            // missing: 0
    std::function<ChannelType(qint64 channel)> channelType;   // missing: 0
    std::function<QString(qint64 channel)> channelName;        // missing: ""
    std::function<bool(qint64 channel)> channelValid;          // missing: false
    std::function<double(qint64 channel)> channelValue;        // metric; missing: 0

    // Today's rain from the store, in mm (getDailyRainUnconverted). Missing:
    // an input of today's rain has no value.
    std::function<double()> dailyRainMM;
    // Today's maximum (dataSource 1), minimum (2) or average (3) of one item
    // of the statistics' daily record, in the user's units; false when the
    // day is not in the statistics or the item has no data yet. Missing: false.
    std::function<bool(int statsItem, int dataSource, double* value)> todayStatistic;
    // The time of the store's newest sample, seconds since 1970
    // (getTIofLastSample). Missing: 0.
    std::function<double()> timeOfLastSample;
    // The program's query service for the formulas' STAT$ queries. Missing:
    // every query fails.
    FormulaEvaluator::QueryHook query;
    // The controller's force_redraw with YES, YES. Missing: nothing.
    std::function<void()> forceRedraw;
};

class SyntheticChannelManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int kChannels = 5;
    // Return codes of runFormula.
    static constexpr int kScriptError = 1;
    static constexpr int kRan = 2;
    static constexpr int kNotRun = 3;
    // An input's channel: not used, and today's rain from the store.
    static constexpr qint64 kInputUnused = -1;
    static constexpr qint64 kInputDailyRain = -100;
    // Seconds from 1970 to 1 January 2001 (validFromDate counts from there).
    static constexpr double kSecondsTo2001 = 978307200.0;

    // Loads the definitions (initRulesArray).
    explicit SyntheticChannelManager(SyntheticChannelContext context, QObject* parent = nullptr);
    ~SyntheticChannelManager() override;

    // --- wiring (start-up, main thread) -----------------------------------
    // Points the channel-table hooks at the host (made after the manager).
    void setChannelTable(StationPlugInManager* host);
    // Makes this manager answer the units type of codes 200-204 for the
    // units labels (UnitsLabels::setSyntheticUnitsResolver).
    void installUnitsResolver();

    // --- the file -----------------------------------------------------------
    static QString filePath();
    // The five default dictionaries of a new file.
    static QVariantList defaultRulesArray();
    // Loads the file; a missing file, or one that cannot be read (moved
    // aside as ".bad"), gives the defaults, saved at once.
    void initRulesArray();
    // The file as an array, or nothing when it is missing or not an array.
    std::optional<QVariantList> loadRulesArray(QString* error = nullptr);
    // Writes the whole array atomically; false (and logged) on failure.
    bool saveRulesArray();
    QVariantList getRulesArray() const;
    // Saves the array (quit, and when the weather processes stop).
    void performQuit();

    // --- formulas (main thread) -------------------------------------------
    // Runs one channel's formula; writes `currently_valid` into `channel`.
    // Returns kScriptError (with the message in `errorString`, or none for
    // a list result), kRan (`value` set when the result was a number) or
    // kNotRun (disabled, or an input invalid or without a value, or a failed
    // statistics query; `errorString` says which).
    int runFormula(QVariantMap& channel, double* value, QString* errorString, bool ignore_disabled);
    // Runs the formula and describes the outcome in words.
    QString runAndGetResultString(QVariantMap& channel, int channel_channel_type, bool ignore_disabled);
    // The same for entry `position`, keeping its new `currently_valid`.
    QString runAndGetResultStringAt(int position, int channel_channel_type, bool ignore_disabled);
    // The periodic update, at most once in 60 seconds.
    void updateAllChannels();
    // The text the list window shows for entry `position` (runs its formula
    // when it is enabled).
    QString rowText(int position);

    // --- kinds of quantity and units --------------------------------------
    static int getUnits(int kind);
    static QString getUnitsString(int kind);
    qint64 getNumberOfChannels() const;

    // --- readers (any thread), by channel type 503 to 507 -------------------
    QString getChannelName(ChannelType type) const;
    double getChannelValue(ChannelType type) const;
    double getChannelValueConverted(ChannelType type) const;
    bool getChannelValid(ChannelType type) const;
    int getChannelUnitsType(ChannelType type) const;
    // By entry position 0 to 4: seconds since 2001, 0 for no limit.
    double getChannelValidFromDate(int position) const;

    // --- editing (main thread) ---------------------------------------------
    QVariantMap entry(int position) const;
    // Puts `fields` into entry `position` in memory (not the file).
    void setEntryFields(int position, const QVariantMap& fields);
    int ruleBeingEdited() const { return m_ruleBeingEdited; }
    void setRuleBeingEdited(int position) { m_ruleBeingEdited = position; }
    // Stores the edited entry and saves the file.
    void ruleFinishedBeingEdited(const QVariantMap& dictionary);
    void ruleFinishedBeingEditedCancelled();
    void forceRedraw();
    const SyntheticChannelContext& context() const { return m_context; }

Q_SIGNALS:
    // The definitions changed: the list window shows them again.
    void channelsChanged();

private:
    struct ChannelState {
        QString name;
        bool valid = false;
        bool hasValue = false;
        bool hasConverted = false;
        double value = 0.0;
        double converted = 0.0;
        int unitsType = 1;
        double validFrom = 0.0;
    };

    void userLog(const QString& text) const;
    void replaceRules(QVariantList rules);
    void publishLocked(int position);
    int positionOf(ChannelType type, const char* operation) const;
    int unitsTypeOfChannelType(ChannelType type) const;

    SyntheticChannelContext m_context;
    FormulaEvaluator m_evaluator;

    mutable QMutex m_lock;          // guards m_rules and m_state
    QVariantList m_rules;
    ChannelState m_state[kChannels];

    int m_ruleBeingEdited = -1;
    double m_lastTimeRun = 0.0;     // seconds since 1970; 0 = never
    bool m_firstSample = true;
};

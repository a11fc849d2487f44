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

#include <memory>
#include <optional>

#include "StationDriver.h"
#include "synthetic/FormulaEvaluator.h"

class StationPlugInManager;

// What the manager needs from the rest of the program, called on the main
// thread. Each default is the answer when nothing is there: only the
// diagnostics log, the data folder made here, no channels, no rain or
// statistics, sample time 0, every query failing, no redraw.
class SyntheticChannelHost
{
public:
    virtual ~SyntheticChannelHost() = default;
    // A line for the user log.
    virtual void logEntry(const QString& text) { Q_UNUSED(text); }
    // The store's data folder check (check_Skyloom_data_directory).
    virtual void checkDataDirectory();

    // The channel table by host channel index, while no station driver host
    // is set (setChannelTable).
    virtual qint64 numberOfChannels() const { return 0; }
    virtual ChannelType channelType(qint64 channel) const
    {
        Q_UNUSED(channel);
        return kChannelNone;
    }
    virtual QString channelName(qint64 channel) const
    {
        Q_UNUSED(channel);
        return {};
    }
    virtual bool channelValid(qint64 channel) const
    {
        Q_UNUSED(channel);
        return false;
    }
    virtual double channelValue(qint64 channel) const   // metric
    {
        Q_UNUSED(channel);
        return 0.0;
    }

    // Today's rain from the store, in mm (getDailyRainUnconverted); none:
    // an input of today's rain has no value.
    virtual std::optional<double> dailyRainMM() { return std::nullopt; }
    // Today's maximum (dataSource 1), minimum (2) or average (3) of one item
    // of the statistics' daily record, in the user's units; false when the
    // day is not in the statistics or the item has no data yet.
    virtual bool todayStatistic(int statsItem, int dataSource, double* value);
    // The time of the store's newest sample, seconds since 1970
    // (getTIofLastSample).
    virtual double timeOfLastSample() { return 0.0; }
    // The program's query service for the formulas' STAT$ queries.
    virtual FormulaEvaluator::QueryAnswer query(const QString& query);
    // The controller's force_redraw with YES, YES.
    virtual void forceRedraw() {}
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

    // Loads the definitions (initRulesArray). The manager owns its host.
    explicit SyntheticChannelManager(std::unique_ptr<SyntheticChannelHost> host, QObject* parent = nullptr);
    ~SyntheticChannelManager() override;

    // --- wiring (start-up, main thread) -----------------------------------
    // Reads the channel table from the station driver host (made after the
    // manager) instead of the manager's host.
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
    // The channel table: the station's when set, else the host's.
    ChannelType channelTypeAt(qint64 channel) const;
    QString channelNameAt(qint64 channel) const;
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

    bool channelValidAt(qint64 channel) const;
    double channelValueAt(qint64 channel) const;

    std::unique_ptr<SyntheticChannelHost> m_host;
    StationPlugInManager* m_station = nullptr;
    FormulaEvaluator m_evaluator;

    mutable QMutex m_lock;          // guards m_rules and m_state
    QVariantList m_rules;
    ChannelState m_state[kChannels];

    int m_ruleBeingEdited = -1;
    double m_lastTimeRun = 0.0;     // seconds since 1970; 0 = never
    bool m_firstSample = true;
};

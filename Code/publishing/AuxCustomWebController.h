#pragma once
// The extra web files: single templates processed on periods of their own.
// The list lives in CustomWebUploads.plist in the data folder; a check every
// 6 seconds hands each enabled file whose period has passed to the custom web
// pages thread, which expands it and, when the entry asks, uploads it.
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class TimeBaseTimer;

// Where a due extra file goes: the custom web pages thread's waiting list.
class AuxFileQueue
{
public:
    virtual ~AuxFileQueue() = default;
    // Hands one file over; false when the list is full (or there is none).
    virtual bool addAuxFile(const QString& path, bool ftp) = 0;
};

class AuxCustomWebController
{
public:
    static constexpr double kCheckSeconds = 6.0;
    static constexpr double kStartUpDelaySeconds = 30.0;

    // Hands the due files to `queue` (null: nowhere), which it owns.
    explicit AuxCustomWebController(std::unique_ptr<AuxFileQueue> queue);
    ~AuxCustomWebController();

    static QString filePath();
    // A new entry: period 10 minutes, enabled, uploaded, no path.
    static QVariantMap newEntry();
    // The list row of an entry: "/a/now.htm (Enabled, FTP, 1.5 minutes)".
    static QString rowText(const QVariantMap& entry);
    // A stored switch: a boolean, "YES"/"1", or a non-zero number.
    static bool isOn(const QVariant& value);

    // Loads the list (starting the 6-second check with the first due times
    // 30 seconds away); `startTimer` false leaves the check to the caller.
    void start(bool startTimer = true);
    QVariantList& getRulesArray() { return rules_array; }
    void initRulesArray();
    bool loadRulesArray();
    bool saveRulesArray();
    void recalculateTimers();
    void calculateTimersForStartUp();
    void checkForFilesToProcess();

    // The details sheet's result for the entry at `rule_being_edited` (-1: a
    // new entry). A path shorter than 3 characters is dropped.
    void ruleFinishedBeingEdited(const QVariantMap& entry);
    qint64 rule_being_edited = -1;
    // Called after the list changed (the list window reloads).
    std::function<void()> kickCustomWebAuxBrowser;

    const std::vector<double>& dueTimes() const { return timersArray; }

private:
    static double now2001();
    std::unique_ptr<AuxFileQueue> m_queue;
    QVariantList rules_array;
    std::vector<double> timersArray;
    std::unique_ptr<TimeBaseTimer> process_timer;
};

#pragma once
// What the alerts tests share: a station with a fixed list of channels whose
// readings the test sets, rules built in a line, and the user log captured.
#include <QHash>
#include <mutex>
#include <QStringList>

#include <atomic>
#include <functional>

#include "alerts/AlertLiveData.h"
#include "alerts/AlertRule.h"
#include "alerts/SkyloomRulesController.h"
#include "alerts/customAlert.h"
#include "platform/UserLog.h"

namespace alertstest {

class FakeLive : public AlertLiveData
{
public:
    explicit FakeLive(QList<ChannelType> types = {1, 2, 3, 4, 5, 12, 9, 500, 501}) : m_types(std::move(types)) {}

    qint64 numberOfChannels() const override { return m_types.size(); }
    ChannelType channelType(qint64 c) const override { return c >= 0 && c < m_types.size() ? m_types[c] : 0; }
    QString channelName(qint64 c) const override { return QStringLiteral("Channel %1").arg(c); }
    QString conditionsText() override { return conditions; }
    LiveReading channel(qint64 c) override
    {
        ++reads;
        if (onRead)
            onRead(c);
        std::lock_guard<std::mutex> lock(m_lock);
        return m_readings.value(c);
    }
    LiveReading dailyRain() override { return channel(-100); }
    RuleTestValues collect() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return values;
    }
    // The station's channels (none: its driver has not started).
    void setTypes(QList<ChannelType> types) { m_types = std::move(types); }
    void set(qint64 channel, double value, double hourAgo = 0)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_readings[channel] = LiveReading{value, hourAgo};
    }

    QString conditions;
    RuleTestValues values;
    std::function<void(qint64 channel)> onRead;
    std::atomic<int> reads{0};

private:
    QList<ChannelType> m_types;
    std::mutex m_lock;
    QHash<qint64, LiveReading> m_readings;
};

// The rules model's host: the fake station's channels, the counts the model
// tells the engine (handed on to `engine` when set) and the upgrade notices.
class FakeRulesHost : public RulesHost
{
public:
    explicit FakeRulesHost(const AlertChannels* channels = nullptr) : m_channels(channels) {}
    const AlertChannels* channels() const override { return m_channels; }
    void setNumberOfRules(int count) override
    {
        counts << count;
        if (engine)
            engine->setNumberOfRules(count);
    }
    void showCustomAlertUpgrade() override { ++notices; }

    customAlert* engine = nullptr;
    QList<int> counts;
    int notices = 0;

private:
    const AlertChannels* m_channels;
};

// A rule with one condition: the row, the operator and the operand.
inline AlertRule rule(const QString& name, int row, int op, const QString& operand)
{
    AlertRule r;
    r.ruleName = name;
    r.condition1.varmenu = row;
    r.condition1.varConditionMenu = op;
    r.condition1.varConditionVariable = operand;
    r.condition1.compile();
    return r;
}

// The row of the rules' quantity menu that stands for `selector`; -1 for none.
inline int rowOf(const SkyloomRulesController& rules, qint64 selector)
{
    const QVector<QuantityRow> menu = rules.quantityMenu();
    for (int i = 0; i < menu.size(); ++i)
        if (menu[i].selector == selector)
            return i;
    return -1;
}

// Captures the user log for the life of the object.
class LogCapture
{
public:
    LogCapture()
    {
        UserLog::setSink([this](const QString& text, bool) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_lines << text;
        });
    }
    ~LogCapture() { UserLog::setSink({}); }
    QStringList lines()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_lines;
    }
    int count(const QString& line) { return int(lines().count(line)); }

private:
    std::mutex m_lock;
    QStringList m_lines;
};

} // namespace alertstest

#pragma once
// The program's scripting keys on D-Bus: one property per key of the
// interface com.ostrel.skyloom.Scripting at the object /Skyloom, on the bus
// name the single-instance code owns. Numbers are "d" (the working channel,
// the number of channels and the unit codes "i"), flags "b", texts "s" (empty
// for none). `Query` and `RunCustomWeb` can only be written;
// `CurrentConditions` and `WorkingChannel` can be read and written; every
// other key is read-only.
//
//   busctl --user get-property com.ostrel.skyloom /Skyloom com.ostrel.skyloom.Scripting ExternalTemp
//
// Keys are read and written on the object's thread (the main thread); a call
// that arrives on the bus's thread is answered from there.
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <limits>
#include <optional>

#include "store/ChangePeriod.h"
#include "weather/WeatherSample.h"

// What the keys read and write of the program. An adapter in the
// application implements it; its owner keeps it alive while the keys are
// used. The default bodies answer for a program that has nothing to tell: no
// value (NaN for a number), false, 0 or an empty text. A number the program
// does not have is NaN here.
class ScriptingHost
{
public:
    virtual ~ScriptingHost() = default;

    // The station's newest sample: the current value of a channel type is
    // its quantity there (missing when the sample lacks it). None: every
    // value missing.
    virtual std::optional<WeatherSample> newestSample() { return std::nullopt; }
    // For a channel type the sample has no place for (sampleHoldsChannel):
    // the metric value of the station's first channel of that type.
    virtual double currentMetric(int channelType)
    {
        Q_UNUSED(channelType);
        return std::numeric_limits<double>::quiet_NaN();
    }
    // The change of a channel type's quantity over a period ending now: `now`
    // (metric, the newest sample's) less the stored reading at the period's
    // start, in the units of DataSelector `selector` (0: metric); for the rain
    // counter (11) the rain the store counts over the period. None (the
    // default) without a reading at both ends.
    virtual std::optional<double> change(int channelType, std::optional<double> now, ChangePeriod period, int selector)
    {
        Q_UNUSED(channelType);
        Q_UNUSED(now);
        Q_UNUSED(period);
        Q_UNUSED(selector);
        return std::nullopt;
    }
    // The first channel of a type: its name and whether its reading is valid.
    virtual QString channelName(int channelType)
    {
        Q_UNUSED(channelType);
        return {};
    }
    virtual bool channelValid(int channelType)
    {
        Q_UNUSED(channelType);
        return false;
    }
    virtual qint64 numberOfChannels() { return 0; }
    virtual bool commsFlag() { return false; }
    // The upload states the controller keeps: 0 CWOP, 1 Weather Underground,
    // 2 custom HTTP.
    virtual qint64 uploadState(int service)
    {
        Q_UNUSED(service);
        return 0;
    }
    virtual bool mailFailed() { return false; }
    virtual bool ftpFailed() { return false; }
    virtual bool ftpOverdriven() { return false; }
    virtual double bootTime() { return 0.0; }  // seconds since 1970
    virtual int unitsCode(int selector)
    {
        Q_UNUSED(selector);
        return 0;
    }
    // The current conditions text of the plug-in "Current Conditions
    // Calculator" ("" when none), and handing it a script's text.
    virtual QString pluginConditions() { return {}; }
    virtual void setPluginConditions(const QString& text) { Q_UNUSED(text); }
    // The first STAT$ tag of a text, evaluated ("Syntax error" when faulty).
    virtual QString processStatStringQuery(const QString& text)
    {
        Q_UNUSED(text);
        return QStringLiteral("Syntax error");
    }
    virtual void runCustomWeb() {}
    // This month's rain, mm; 0 when there is no value.
    virtual double monthlyRainMM() { return 0.0; }
};

class ScriptingKeys : public QDBusVirtualObject
{
    Q_OBJECT
public:
    static constexpr const char* kPath = "/Skyloom";
    static constexpr const char* kInterface = "com.ostrel.skyloom.Scripting";
    // A script's conditions text is used for this long.
    static constexpr double kConditionsLifetime = 600;
    // Texts a script writes are cut to these lengths.
    static constexpr int kMaxConditionsLength = 600;
    static constexpr int kMaxQueryLength = 4096;
    // What a number key reads when the program has no value for it (no valid
    // reading now, or no stored reading at the start of a change's period).
    static constexpr double kNoValue = -1000000;

    enum class Access { Read, ReadWrite, Write };

    // What the answer of processStatStringQuery reads as: false for its
    // syntax-error text (value kNoValue, text "N/A"); otherwise the text as
    // it is and its number in the current locale (kNoValue when it is not a
    // number: "N/A", a time, an arrow).
    static bool readQueryAnswer(const QString& answer, double* value, QString* text);

    // `host` is owned by the caller and outlives the keys.
    explicit ScriptingKeys(ScriptingHost& host, QObject* parent = nullptr);
    ~ScriptingKeys() override;

    // The 116 keys, in the order of the table.
    static QStringList keys();
    // application:delegateHandlesKey: exactly the keys above.
    static bool delegateHandlesKey(const QString& key);
    // The key's D-Bus type ("d", "i", "b", "s") and access; false for no key.
    static bool describe(const QString& key, QString* type, Access* access);

    // Reads or writes a key; on refusal the D-Bus error name goes to `error`.
    QVariant read(const QString& key, QString* error = nullptr);
    bool write(const QString& key, const QVariant& value, QString* error = nullptr);

    // Registers the object at kPath; false (and logged) when that fails.
    bool registerOn(QDBusConnection bus);

    // QDBusVirtualObject
    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

    ScriptingHost& host() const { return m_host; }

    // The current value of the station's first channel of a type: the newest
    // sample's quantity, or the host's channel for a type the sample has no
    // place for; metric or converted with a DataSelector. NaN when there is
    // none.
    double current(int channelType) const;
    double currentConverted(int channelType, int selector) const;
    // The metric value a change of a channel type's quantity over a period
    // ends at: the store's for a quantity the minutes keep (the average wind
    // for either wind speed), as the statistics tags take it; current()
    // for the others. NaN when there is none.
    double changeEnd(int channelType) const;

    // The state kept for the keys.
    int AEWorkingChannel = 0;
    QString ASCurrentConditionsString;
    double ASCurrentConditionsTimeStamp = 0;
    double queryResult = kNoValue;  // no query yet: no value
    QString queryResultString;

private:
    QDBusMessage answer(const QDBusMessage& message);
    QString currentConditions() const;
    void setQuery(const QString& text);

    ScriptingHost& m_host;
    QDBusConnection m_bus{QString()};
    bool m_registered = false;
};

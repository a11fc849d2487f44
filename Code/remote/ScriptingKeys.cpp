/*
 * Answers D-Bus property calls from one table that pairs each key name with a type letter, an
 * access mode and closures. A message enters at handleMessage, moves to the object's own thread if
 * it came in on another, and is answered by answer(), which goes through read() or write(). Those
 * look the key up in the table, check access and type, and then call its closure or handle it by
 * name. Number closures pass through a wrapper that turns a non-finite result into kNoValue, so
 * NaN serves as "missing" everywhere below it. A query written by a script leaves its result in
 * the object, where two other keys read it afterwards.
 */
#include "remote/ScriptingKeys.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QHash>
#include <QLocale>
#include <QMetaObject>
#include <QThread>

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "StationDriver.h"

#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "store/SampleSlot.h"
#include "store/SkyloomDataManager.h"
#include "weather/SampleValues.h"
#include "weather/Units.h"
#include "weather/WeatherAlgorithms.h"

namespace {

using Access = ScriptingKeys::Access;
using Getter = std::function<QVariant(ScriptingKeys&)>;
using Setter = std::function<void(ScriptingKeys&, const QVariant&)>;

// The closures receive the ScriptingKeys object as an argument instead of capturing it, so one
// static table serves any instance. An empty get or set is allowed only where read() or write()
// refuses the access or handles the key by name first; calling an empty std::function would throw.
struct Key
{
    QString name;
    // The letter is published by introspect() and checked by valueOfType() on writing, but not
    // checked on reading: the getter must itself return a QVariant of the matching C++ type.
    char type;  // 'd', 'i', 'b', 's'
    Access access;
    Getter get;
    Setter set;
};

// The DataSelector a working channel's value is converted with; 0: none (metric).
int workingSelector(int type)
{
    // In the series table below, 25 to 32 are T1 to T8, 49 to 52 are LT1 to LT4 and 53 to 56 are
    // ST1 to ST4.
    if (type == 1 || type == 2 || type == 3 || type == 14 || (type >= 25 && type <= 32) || (type >= 49 && type <= 56))
        return 1;
    if (type == 4)
        return 4;
    if (type == 5 || type == 6 || (type >= 15 && type <= 18))
        return 5;
    if (type >= 9 && type <= 11)
        return 7;
    if (type == 12 || type == 13)
        return 9;
    if (type == 23)
        return 17;
    if (type == 24)
        return 18;
    if (type >= 62 && type <= 65)
        return 45;
    // Wind directions (7 and 8) and the H, LW and SM series (33 to 48) end up here, so
    // WorkingChannelValue reads them through current() as they are.
    return 0;
}

// Control characters (line breaks among them) become spaces; the text is cut.
QString cleaned(QString text, int limit)
{
    // Cutting first bounds the loop. The limit counts UTF-16 units, and each replacement is one
    // unit for one, so the text cannot grow past it again.
    text.truncate(limit);
    // The Unicode line and paragraph separators have categories of their own, not Other_Control,
    // so they need their own tests. Tabs count as control characters and become spaces too.
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return text;
}

// The order of insertion is the order keys() and introspect() report. The arrays in here are gone
// once the function returns, so the stored closures must capture their rows by value.
std::vector<Key> makeKeys()
{
    std::vector<Key> keys;
    // A value the program does not have reads as the scripting interface's
    // number for no value.
    auto readD = [&](const QString& name, Getter get) {
        // NaN and infinity become kNoValue (-1000000), while a real 0 passes through. Getters
        // given to readD can therefore return NaN for a missing value and need no check of their
        // own.
        keys.push_back({name, 'd', Access::Read,
                        [get = std::move(get)](ScriptingKeys& k) {
                            // The getter runs once and its result is kept, so the value tested is
                            // the value returned.
                            const QVariant v = get(k);
                            return std::isfinite(v.toDouble()) ? v : QVariant(ScriptingKeys::kNoValue);
                        },
                        {}});
    };

    // Current channel values, converted.
    struct Channel
    {
        const char* name;
        // The type picks the reading in current(); the selector picks the unit in Units::convert.
        int type, selector;
    };
    const Channel channels[] = {
        {"ExternalTemp", 1, 1},        {"DewPoint", 2, 2},
        {"WindChill", 3, 1},           {"Pressure", 4, 4},
        {"WindSpeed", 5, 5},           {"AverageWindSpeed", 6, 5},
        {"WindDirection", 7, 6},       {"AverageWindDirection", 8, 6},
        {"PrecipitationPerHour", 9, 7}, {"PrecipitationDaily", 10, 7},
        {"Precipitation", 11, 7},      {"ExternalRH", 12, 9},
        {"InternalRH", 13, 9},         {"InternalTemp", 14, 1},
        {"WindGust", 17, 5},           {"SolarRadiation", 23, 17},
        {"UVIndex", 24, 18},
    };
    for (const Channel& c : channels)
        readD(QString::fromLatin1(c.name), [c](ScriptingKeys& k) {
            return QVariant(k.currentConverted(c.type, c.selector));
        });
    struct Series
    {
        const char* prefix;
        int count, firstType, selector;
    };
    // Each row gives numbered keys with consecutive channel types: "LT", 4, 49 makes LT1 to LT4
    // for types 49 to 52, so LT3 is 49 + 2 = 51. The number is simply appended to the prefix, so
    // the "CO2" row gives CO21 to CO24.
    const Series series[] = {{"T", 8, 25, 1},   {"H", 8, 33, 9},   {"LW", 4, 41, 19}, {"SM", 4, 45, 20},
                             {"LT", 4, 49, 1},  {"ST", 4, 53, 1},  {"CO2", 4, 62, 45}};
    for (const Series& s : series)
        for (int i = 0; i < s.count; ++i) {
            const int type = s.firstType + i, selector = s.selector;
            readD(QString::fromLatin1(s.prefix) + QString::number(i + 1), [type, selector](ScriptingKeys& k) {
                return QVariant(k.currentConverted(type, selector));
            });
        }

    // Changes over an hour (the pressure's also over three), converted and
    // metric: missing unless the newest sample and the stored minute at the
    // start both hold a reading. The change of today's rain is the rain the
    // store counts over the hour from the station's rain counter (type 11);
    // it needs a rain today (type 10) now as well.
    struct Delta
    {
        const char* name;
        int type, selector;
        ChangePeriod period = ChangePeriod::OneHour;
        // 0 means no further channel is needed.
        int alsoNeeded = 0;  // a channel type that must have a value now too
    };
    const Delta converted[] = {
        {"ExternalTempDelta1", 1, 1},
        {"DewPointDelta1", 2, 1},
        {"PressureDelta1", 4, 4},
        {"PressureDelta3", 4, 4, ChangePeriod::ThreeHours},
        {"WindSpeedDelta1", 5, 5},
        {"AverageWindSpeedDelta1", 6, 5},
        {"WindGustDelta1", 17, 5},
        {"WindDirectionDelta1", 7, 6},
        {"PrecipitationPerHourDelta1", 9, 7},
        {"PrecipitationDelta1", 11, 7, ChangePeriod::OneHour, 10},
        {"WindChillDelta1", 3, 1},
        {"ExternalRHDelta1", 12, 9},
        {"InternalTempDelta1", 14, 1},
        {"InternalRHDelta1", 13, 10},
        {"SolarRadiationDelta1", 23, 17},
        {"UVIndexDelta1", 24, 18},
    };
    // The selector is a parameter of its own, and it is the one used: the selector inside the row
    // is not read here.
    auto readChange = [&](const Delta& d, int selector) {
        readD(QString::fromLatin1(d.name), [d, selector](ScriptingKeys& k) {
            const double now = k.changeEnd(d.type);
            // For PrecipitationDelta1 the rain counter (11) may have a reading while today's rain
            // (10) has none; the host is then given nullopt, as if the counter were missing too.
            const bool present = std::isfinite(now) && (!d.alsoNeeded || std::isfinite(k.current(d.alsoNeeded)));
            // The selector goes to the host instead of the result going through Units::convert,
            // because a change does not convert like a reading: a rise of 5 degrees Celsius is 9
            // degrees Fahrenheit, not 41.
            const std::optional<double> change =
                k.host().change(d.type, present ? std::optional<double>(now) : std::nullopt, d.period, selector);
            // NaN here becomes kNoValue in the wrapper readD puts around this closure.
            return QVariant(change.value_or(std::numeric_limits<double>::quiet_NaN()));
        });
    };
    for (const Delta& d : converted)
        readChange(d, d.selector);
    // Today's rain rose over the hour by the rain the store counts over it.
    readChange({"PrecipitationDailyDelta1", 11, 7, ChangePeriod::OneHour, 10}, 7);
    // Only some quantities have a metric twin: the wind direction, both humidities, the solar
    // radiation and the UV index appear in the converted list alone.
    const Delta metric[] = {
        {"ExternalTempDelta1Unconverted", 1, 0},
        {"DewPointDelta1Unconverted", 2, 0},
        {"PressureDelta1Unconverted", 4, 0},
        {"PressureDelta3Unconverted", 4, 0, ChangePeriod::ThreeHours},
        {"WindSpeedDelta1Unconverted", 5, 0},
        {"AverageWindSpeedDelta1Unconverted", 6, 0},
        {"WindGustDelta1Unconverted", 17, 0},
        {"PrecipitationPerHourDelta1Unconverted", 9, 0},
        {"PrecipitationDelta1Unconverted", 11, 0, ChangePeriod::OneHour, 10},
        {"WindChillDelta1Unconverted", 3, 0},
        {"InternalTempDelta1Unconverted", 14, 0},
    };
    for (const Delta& d : metric)
        readChange(d, 0);
    // Type, period, needed channel and selector are those of PrecipitationDelta1Unconverted, so
    // both keys read the same.
    readChange({"PrecipitationDailyDelta1Unconverted", 11, 0, ChangePeriod::OneHour, 10}, 0);

    // The working channel.
    keys.push_back({QStringLiteral("WorkingChannel"), 'i', Access::ReadWrite,
                    [](ScriptingKeys& k) { return QVariant(k.AEWorkingChannel); },
                    [](ScriptingKeys& k, const QVariant& v) { k.AEWorkingChannel = v.toInt(); }});
    // The channel is looked up at the time of the read, so a client sets WorkingChannel first.
    // With 25 the selector is 1 and the value is converted; with 33 it is 0 and the reading is
    // returned without a call to Units::convert.
    readD(QStringLiteral("WorkingChannelValue"), [](ScriptingKeys& k) {
        const int type = k.AEWorkingChannel, selector = workingSelector(type);
        return QVariant(selector ? k.currentConverted(type, selector) : k.current(type));
    });
    readD(QStringLiteral("WorkingChannelValueUnconverted"),
          [](ScriptingKeys& k) { return QVariant(k.current(k.AEWorkingChannel)); });
    // The status is a number, 1 or 0, not a flag. Both are finite, so an invalid channel reads 0
    // and not kNoValue.
    readD(QStringLiteral("WorkingChannelStatus"), [](ScriptingKeys& k) {
        return QVariant(k.host().channelValid(k.AEWorkingChannel) ? 1.0 : 0.0);
    });
    keys.push_back({QStringLiteral("WorkingChannelName"), 's', Access::Read,
                    [](ScriptingKeys& k) { return QVariant(k.host().channelName(k.AEWorkingChannel)); },
                    {}});

    // States and counters.
    auto readB = [&](const char* name, std::function<bool(ScriptingHost&)> get) {
        // Flags bypass the wrapper of readD: they have no "missing" state, and a bool must go out
        // as "b", not as a double.
        keys.push_back({QString::fromLatin1(name), 'b', Access::Read,
                        [get](ScriptingKeys& k) { return QVariant(get(k.host())); }, {}});
    };
    readB("StationDriverStatus", [](ScriptingHost& h) { return h.commsFlag(); });
    // The position in this array is the service number passed to uploadState(), so the order must
    // follow the host's numbering.
    const char* states[] = {"CWOPState", "WundergroundState", "CustomCGIState"};
    for (int service = 0; service < 3; ++service)
        readD(QString::fromLatin1(states[service]), [service](ScriptingKeys& k) {
            return QVariant(double(k.host().uploadState(service)));
        });
    readB("MailFailed", [](ScriptingHost& h) { return h.mailFailed(); });
    readB("FTPFailed", [](ScriptingHost& h) { return h.ftpFailed(); });
    readB("FTPOverdriven", [](ScriptingHost& h) { return h.ftpOverdriven(); });
    // The host counts in 64 bits; without the cast the value would go out as D-Bus type "x"
    // instead of the declared "i".
    keys.push_back({QStringLiteral("NumberOfChannels"), 'i', Access::Read,
                    [](ScriptingKeys& k) { return QVariant(int(k.host().numberOfChannels())); }, {}});
    const std::pair<const char*, int> counters[] = {
        {"CommsCount", 1000}, {"CommsErrorsTO", 1001}, {"CommsErrorsVA", 1002}, {"SensorErrors", 1003}};
    // The init capture "type = type" in the closure copies the structured binding into a plain
    // variable, since capturing a binding directly is not allowed before C++20.
    for (const auto& [name, type] : counters)
        readD(QString::fromLatin1(name),
              [type = type](ScriptingKeys& k) { return QVariant(k.current(type)); });

    // Times, versions and units.
    readD(QStringLiteral("SkyloomASIFVers"), [](ScriptingKeys&) { return QVariant(6.0); });
    // The format gives two decimals, so the text is "SkyloomV3.30B255".
    keys.push_back({QStringLiteral("SLIdentifier"), 's', Access::Read,
                    [](ScriptingKeys&) { return QVariant(QString::fromStdString(fmt::format("SkyloomV{:.2f}B{}", 3.3, 255))); },
                    {}});
    readD(QStringLiteral("UnixBootTime"), [](ScriptingKeys& k) { return QVariant(k.host().bootTime()); });
    // Both times must count seconds from the same epoch. A host that leaves bootTime() at its
    // default of 0 makes this read the clock's time itself.
    readD(QStringLiteral("UpTime"),
          [](ScriptingKeys& k) { return QVariant(Clock::current().now() - k.host().bootTime()); });
    // Texts have no counterpart to kNoValue: an empty string is passed on as it is.
    auto readS = [&](const char* name, std::function<QString(ScriptingKeys&)> get) {
        keys.push_back({QString::fromLatin1(name), 's', Access::Read,
                        [get](ScriptingKeys& k) { return QVariant(get(k)); }, {}});
    };
    readS("SunriseTime", [](ScriptingKeys&) { return WeatherAlgorithms::sharedInstance().getSunRiseLocalString(); });
    readS("SunsetTime", [](ScriptingKeys&) { return WeatherAlgorithms::sharedInstance().getSunSetLocalString(); });
    readS("DaylightTime", [](ScriptingKeys&) { return WeatherAlgorithms::sharedInstance().getDaylightHoursString(); });
    // These are the selectors the rain, wind speed and pressure keys and ExternalTemp convert
    // with, so the code tells a client which unit those values are in.
    const std::pair<const char*, int> units[] = {
        {"PrecipUnits", 7}, {"TemperatureUnits", 1}, {"WindSpeedUnits", 5}, {"PressureUnits", 4}};
    for (const auto& [name, selector] : units)
        keys.push_back({QString::fromLatin1(name), 'i', Access::Read,
                        [selector = selector](ScriptingKeys& k) { return QVariant(k.host().unitsCode(selector)); },
                        {}});

    // Conditions, query and actions.
    keys.push_back({QStringLiteral("CurrentConditions"), 's', Access::ReadWrite, {}, {}});
    // Both closures are empty because write() recognises the name and calls setQuery(), which is
    // private and out of reach for a closure in this table.
    keys.push_back({QStringLiteral("Query"), 's', Access::Write, {}, {}});
    // Reading evaluates nothing: this and QueryResultString return what the last write to Query
    // left behind, or kNoValue and an empty text before the first one.
    readD(QStringLiteral("QueryResult"), [](ScriptingKeys& k) { return QVariant(k.queryResult); });
    readS("QueryResultString", [](ScriptingKeys& k) { return k.queryResultString; });
    // Writing false is accepted and does nothing.
    keys.push_back({QStringLiteral("RunCustomWeb"), 'b', Access::Write, {},
                    [](ScriptingKeys& k, const QVariant& v) {
                        if (v.toBool())
                            k.host().runCustomWeb();
                    }});
    // The host reports 0 for a month without a value, and 0 is finite, so this key does not fall
    // back to kNoValue in that case.
    readD(QStringLiteral("MonthlyRainUnconverted"),
          [](ScriptingKeys& k) { return QVariant(k.host().monthlyRainMM()); });
    return keys;
}

const std::vector<Key>& table()
{
    // Built on first use, which C++ makes safe between threads, and const afterwards, so pointers
    // to its elements stay valid for the rest of the run.
    static const std::vector<Key> keys = makeKeys();
    return keys;
}

const Key* find(const QString& name)
{
    // The index points into table() instead of copying keys. Names must be unique: a second insert
    // under the same name would replace the first here, while keys() would still list both.
    static const QHash<QString, const Key*> index = [] {
        QHash<QString, const Key*> h;
        for (const Key& k : table())
            h.insert(k.name, &k);
        return h;
    }();
    // The match is exact, including upper and lower case; an unknown name gives nullptr, which
    // callers must test.
    return index.value(name, nullptr);
}

const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kIntrospectable = QStringLiteral("org.freedesktop.DBus.Introspectable");

// A D-Bus value of the key's type from what a caller sent; invalid when it
// does not fit.
QVariant valueOfType(char type, const QVariant& v)
{
    // The type must match exactly, although QVariant could convert: a 64-bit integer for
    // WorkingChannel or the text "1" for RunCustomWeb comes back invalid, and write() refuses it.
    switch (type) {
    case 'd': return v.typeId() == QMetaType::Double ? v : QVariant();
    case 'i': return v.typeId() == QMetaType::Int ? v : QVariant();
    case 'b': return v.typeId() == QMetaType::Bool ? v : QVariant();
    case 's': return v.typeId() == QMetaType::QString ? v : QVariant();
    default: return {};
    }
}

} // namespace

// Only stores the reference; nothing is visible on the bus until registerOn() succeeds.
ScriptingKeys::ScriptingKeys(ScriptingHost& host, QObject* parent) : QDBusVirtualObject(parent), m_host(host)
{
}

ScriptingKeys::~ScriptingKeys()
{
    // Until registerOn() succeeds m_bus is only a placeholder without a connection, so the flag
    // decides whether there is anything to take down.
    if (m_registered)
        m_bus.unregisterObject(QString::fromLatin1(kPath));
}

QStringList ScriptingKeys::keys()
{
    QStringList names;
    for (const Key& k : table())
        names << k.name;
    return names;
}

bool ScriptingKeys::delegateHandlesKey(const QString& key) { return find(key) != nullptr; }

// Either output pointer may be null. For an unknown key both outputs are left untouched.
bool ScriptingKeys::describe(const QString& key, QString* type, Access* access)
{
    const Key* k = find(key);
    if (!k)
        return false;
    if (type)
        *type = QString(QLatin1Char(k->type));
    if (access)
        *access = k->access;
    return true;
}

double ScriptingKeys::current(int channelType) const
{
    constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
    // The choice depends on the type alone. A type the sample has a place for but does not
    // currently hold reads as missing below; the host's channel is not asked instead.
    if (!sampleHoldsChannel(channelType))
        return m_host.currentMetric(channelType);
    const std::optional<WeatherSample> sample = m_host.newestSample();
    const WeatherSample::Value value = sample ? sampleChannelValue(*sample, channelType) : std::nullopt;
    if (!value)
        return kMissing;
    // With the digits the month file holds for the quantity (rain of today
    // as the rain counter's): -3.00, not a unit round trip's -2.9999999999999991.
    const int key = channelType == kChannelDailyRain ? SampleKey::TotalRain : SampleKey::ofChannelType(channelType);
    // A negative key means the type has no entry in the month file, so there is no digit count to
    // apply and the value stays as measured.
    return key < 0 ? *value : SampleKey::fileDigits(key, *value);
}

double ScriptingKeys::changeEnd(int channelType) const
{
    const int key = SkyloomDataManager::storedKeyOfChannel(channelType);
    // Today's rain is sent to current() by name, before its stored key is considered. The other
    // two tests catch types without a stored key and types the sample has no place for.
    if (channelType == kChannelDailyRain || key < 0 || !sampleHoldsChannel(channelType))
        return current(channelType);
    const std::optional<WeatherSample> sample = m_host.newestSample();
    const std::optional<double> value = sample ? SkyloomDataManager::changeEndValue(*sample, key) : std::nullopt;
    // An absent value and a non-finite one both leave as NaN, so callers need a single isfinite
    // test.
    return value && std::isfinite(*value) ? *value : std::numeric_limits<double>::quiet_NaN();
}

double ScriptingKeys::currentConverted(int channelType, int selector) const
{
    return Units::convert(current(channelType), selector);
}

QString ScriptingKeys::currentConditions() const
{
    // The age limit is inclusive: a text written 600 seconds ago is still used, at 601 the host's
    // text takes over. An empty script text is passed over at once, whatever its age.
    if (!ASCurrentConditionsString.isEmpty() &&
        Clock::current().now() - ASCurrentConditionsTimeStamp <= kConditionsLifetime)
        return ASCurrentConditionsString;
    return m_host.pluginConditions();
}

bool ScriptingKeys::readQueryAnswer(const QString& answer, double* value, QString* text)
{
    // The comparison ignores case because the host's default answer is spelled "Syntax error".
    // Only the whole text counts, not a text that merely contains these words.
    if (answer.compare(QLatin1String("Syntax Error"), Qt::CaseInsensitive) == 0) {
        *value = kNoValue;
        *text = QStringLiteral("N/A");
        return false;
    }
    *text = answer;
    // Only a number is a value: an error text, "N/A", a time or an arrow
    // leaves the failed query's value.
    bool ok = false;
    // The decimal sign follows the default locale, so "12,5" is 12.5 where the comma is the
    // decimal sign. Blanks around the number are dropped for this step only; the stored text keeps
    // them. A failed conversion returns 0, so ok is what tells it from a real 0, and isfinite
    // rejects texts such as "inf".
    const double number = QLocale().toDouble(answer.trimmed(), &ok);
    *value = ok && std::isfinite(number) ? number : kNoValue;
    // True means the query was understood, even when the answer holds no number.
    return true;
}

void ScriptingKeys::setQuery(const QString& text)
{
    // The result can be ignored because both outputs are set either way. The evaluation runs
    // inside the write, so the new results are in place when the reply to Set goes out.
    readQueryAnswer(m_host.processStatStringQuery(text), &queryResult, &queryResultString);
}

// On success the error text is not touched, so a caller that judges by it has to pass in an empty
// string.
QVariant ScriptingKeys::read(const QString& key, QString* error)
{
    const Key* k = find(key);
    if (!k) {
        if (error)
            *error = QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty");
        return {};
    }
    // This must come before the getter is called: the write-only keys have none.
    if (k->access == Access::Write) {
        if (error)
            *error = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
        return {};
    }
    // Handled by name because currentConditions() is private and the table's closure is empty.
    if (k->name == u"CurrentConditions")
        return currentConditions();
    return k->get(*this);
}

// The checks run from unknown key to access to type to range, and nothing in the object or the
// host changes until they have all passed.
bool ScriptingKeys::write(const QString& key, const QVariant& value, QString* error)
{
    const Key* k = find(key);
    auto refuse = [error](const char* name) {
        if (error)
            *error = QString::fromLatin1(name);
        return false;
    };
    if (!k)
        return refuse("org.freedesktop.DBus.Error.UnknownProperty");
    if (k->access == Access::Read)
        return refuse("org.freedesktop.DBus.Error.PropertyReadOnly");
    // From here on the value is known to hold the key's own type, so the toString() and toInt()
    // calls below cannot hide a failed conversion.
    const QVariant typed = valueOfType(k->type, value);
    if (!typed.isValid())
        return refuse("org.freedesktop.DBus.Error.InvalidArgs");
    if (k->name == u"CurrentConditions") {
        ASCurrentConditionsString = cleaned(typed.toString(), kMaxConditionsLength);
        // The time is taken anew on each write, so repeating the same text extends its lifetime.
        ASCurrentConditionsTimeStamp = Clock::current().now();
        // The host gets the cleaned and shortened text, the same one this object keeps.
        m_host.setPluginConditions(ASCurrentConditionsString);
        return true;
    }
    if (k->name == u"Query") {
        setQuery(cleaned(typed.toString(), kMaxQueryLength));
        return true;
    }
    // A working channel is one of the host's channel codes (0: none).
    if (k->name == u"WorkingChannel" && (typed.toInt() < kChannelNone || typed.toInt() > kChannelImplausible))
        return refuse("org.freedesktop.DBus.Error.InvalidArgs");
    // Only WorkingChannel and RunCustomWeb get this far; any further writable key needs a setter
    // in the table or a branch above.
    k->set(*this, typed);
    return true;
}

bool ScriptingKeys::registerOn(QDBusConnection bus)
{
    // Without a connection the registration is not attempted, and both cases end in the same log
    // entry.
    if (!bus.isConnected() || !bus.registerVirtualObject(QString::fromLatin1(kPath), this)) {
        SL_DIAG(QStringLiteral("The scripting keys could not be offered on D-Bus: %1").arg(bus.lastError().message()));
        return false;
    }
    // Set only after success, because the destructor uses this pair to unregister on the same
    // connection.
    m_bus = bus;
    m_registered = true;
    return true;
}

QString ScriptingKeys::introspect(const QString& path) const
{
    Q_UNUSED(path);
    // Only our own interface: the connection itself describes the standard
    // ones (Properties, Introspectable, Peer), and an interface described
    // twice makes strict clients refuse the whole object.
    // No key sends PropertiesChanged: each says so, so that a client reads
    // the value again instead of waiting for a signal.
    QString xml = QStringLiteral("  <interface name=\"%1\">\n").arg(QString::fromLatin1(kInterface));
    // The description is made from the same table that read() and write() use, so names, types and
    // access cannot drift apart.
    for (const Key& k : table()) {
        const char* access = k.access == Access::Read ? "read" : k.access == Access::Write ? "write" : "readwrite";
        // The three values are filled in by one arg() call, so a percent sign in one of them would
        // not be taken for a placeholder. They are not XML-escaped: key names must stay free of
        // markup characters and quotes.
        xml += QStringLiteral("    <property name=\"%1\" type=\"%2\" access=\"%3\">\n"
                              "      <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
                              "value=\"false\"/>\n"
                              "    </property>\n")
                   .arg(k.name, QString(QLatin1Char(k.type)), QString::fromLatin1(access));
    }
    xml += QStringLiteral("  </interface>\n");
    return xml;
}

bool ScriptingKeys::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    // False tells Qt that this object did not handle the call.
    if (message.interface() != kPropertiesInterface)
        return false;
    // Keys belong to the object's thread: the answer is made there.
    if (QThread::currentThread() != thread()) {
        // Message and connection are captured by value because the references end with this call,
        // before the queued function runs. With this object as the context, a pending call is
        // dropped if the object is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, message, connection] { QDBusConnection(connection).send(answer(message)); },
            Qt::QueuedConnection);
        // The call counts as handled now, although its reply is sent later.
        return true;
    }
    QDBusConnection(connection).send(answer(message));
    return true;
}

QDBusMessage ScriptingKeys::answer(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    const QString member = message.member();
    // With no arguments value(0) is an invalid QVariant and gives an empty name, which passes the
    // interface check; the argument counts below then lead to the UnknownMethod reply.
    const QString interface = args.value(0).toString();
    if (interface != QLatin1String(kInterface) && !interface.isEmpty())
        return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
                                        QStringLiteral("No such interface: %1").arg(interface));
    // The argument count is part of the match, so a Get with one argument is answered as an
    // unknown method.
    if (member == u"Get" && args.size() == 2) {
        QString error;
        const QVariant value = read(args.at(1).toString(), &error);
        // The error text decides, not the value.
        if (!error.isEmpty())
            return message.createErrorReply(error, QStringLiteral("Cannot read %1").arg(args.at(1).toString()));
        // The Properties interface defines the result of Get as a variant, so the value is wrapped
        // and not sent as a bare double or string.
        return message.createReply(QVariant::fromValue(QDBusVariant(value)));
    }
    if (member == u"Set" && args.size() == 3) {
        QString error;
        // The new value arrives wrapped in a variant. If the argument is something else, the cast
        // yields an empty one, which write() refuses for a writable key as InvalidArgs.
        const QVariant value = qvariant_cast<QDBusVariant>(args.at(2)).variant();
        if (!write(args.at(1).toString(), value, &error))
            return message.createErrorReply(error, QStringLiteral("Cannot write %1").arg(args.at(1).toString()));
        return message.createReply();
    }
    if (member == u"GetAll" && args.size() == 1) {
        QVariantMap all;
        // Write-only keys are left out, because read() would refuse them and put an invalid value
        // into the map. With those gone read() cannot fail here, so no error text is requested.
        for (const Key& k : table())
            if (k.access != Access::Write)
                all.insert(k.name, read(k.name));
        return message.createReply(QVariant::fromValue(all));
    }
    return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                    QStringLiteral("No such method: %1").arg(member));
}

/*
 * Keeps the synthetic channels' entries and turns their formulas into current values. m_rules
 * holds the full dictionaries as they stand in the file, and m_state a typed copy of the fields
 * that the getters serve; publishLocked refreshes the second from the first, and m_lock guards
 * both. A run works on a copy of an entry: runFormula puts the inputs ahead of the formula, the
 * evaluator computes it, and setEntryFields merges the outcome back. The lock is not held while a
 * formula runs, so the host and station code called meanwhile may use the getters.
 */
#include "synthetic/SyntheticChannelManager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cmath>

#include "station/ChannelInterface.h"
#include "station/StationPlugInManager.h"
#include "weather/UnitsLabels.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/Strings.h"
#include "store/SkyloomDataManager.h"
#include "weather/Units.h"

namespace {

// These keys are also the names in the saved file, so changing one would lose that field from
// existing files.
const QString kName = QStringLiteral("channel_name");
const QString kEnabled = QStringLiteral("enabled");
const QString kFormula = QStringLiteral("formula");
const QString kKind = QStringLiteral("channel_type_menuID");
const QString kValid = QStringLiteral("currently_valid");
// The formula's result is in the user's units; the key below holds the same value after
// Units::reverseConvert.
const QString kUserValue = QStringLiteral("current_value_in_user_units");
const QString kSLValue = QStringLiteral("current_value_in_SL_units");
const QString kValidFrom = QStringLiteral("validFromDate");

// Seconds that must pass between two runs of updateAllChannels.
constexpr double kUpdateInterval = 60.0;
// A result below this limit is reported as 0: -100000 is kept, -100001 becomes 0.
constexpr double kLowestValue = -100000.0;

QString inputKey(int input, const char* ending)
{
    return QStringLiteral("variable%1_%2").arg(QChar(u'A' + input)).arg(QLatin1String(ending));
}

int minuteOfHour(double secondsSince1970)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(secondsSince1970 * 1000.0)).time().minute();
}

// resolveUnits is a free function without an object, so it finds its manager here. The release
// store and acquire load ensure that a thread which sees the pointer also sees the manager fully
// set up.
std::atomic<SyntheticChannelManager*> g_unitsResolver{nullptr};

int resolveUnits(int channelType)
{
    if (SyntheticChannelManager* m = g_unitsResolver.load(std::memory_order_acquire))
        return m->getChannelUnitsType(channelType);
    // Without an installed manager the code follows from the channel number alone:
    // kChannelSynthetic1 + 2 gives 202.
    return 200 + (channelType - kChannelSynthetic1);
}

} // namespace

void SyntheticChannelHost::checkDataDirectory() { QDir().mkpath(Paths::dataFolder()); }

// The default host has no statistics. Returning false makes runFormula use the channel's current
// value instead.
bool SyntheticChannelHost::todayStatistic(int statsItem, int dataSource, double* value)
{
    Q_UNUSED(statsItem);
    Q_UNUSED(dataSource);
    Q_UNUSED(value);
    return false;
}

// A default-made answer has ok set to false, so with this host each query counts as failed.
FormulaEvaluator::QueryAnswer SyntheticChannelHost::query(const QString& query)
{
    Q_UNUSED(query);
    return {};
}

// The evaluator's hook keeps a plain pointer to the host owned by m_host. It is read from m_host
// and not from the argument, which has been moved from by then, so m_host has to be declared ahead
// of m_evaluator.
SyntheticChannelManager::SyntheticChannelManager(std::unique_ptr<SyntheticChannelHost> host, QObject* parent)
    : QObject(parent),
      m_host(std::move(host)),
      m_evaluator([host = m_host.get()](const QString& query) { return host->query(query); })
{
    // Needs the host, because loading checks the data folder and a failure is logged through it.
    initRulesArray();
}

SyntheticChannelManager::~SyntheticChannelManager()
{
    // The exchange succeeds if this manager is the installed one, and then the resolver is
    // removed; a manager installed later stays in force. A local copy is needed because a failed
    // exchange overwrites its first argument.
    SyntheticChannelManager* self = this;
    if (g_unitsResolver.compare_exchange_strong(self, nullptr))
        UnitsLabels::setSyntheticUnitsResolver(nullptr);
}

void SyntheticChannelManager::userLog(const QString& text) const
{
    SL_DIAG(text);
    m_host->logEntry(text);
}

// ---------------------------------------------------------------------------
// Wiring

void SyntheticChannelManager::setChannelTable(StationPlugInManager* host)
{
    m_station = host;
}

// Once a station table is set, it answers the channel lookups; before that the host does. The four
// lookups and getNumberOfChannels choose in the same way, so that a channel number means the same
// thing to each.
ChannelType SyntheticChannelManager::channelTypeAt(qint64 channel) const
{
    return m_station ? m_station->getChannelType(channel) : m_host->channelType(channel);
}

QString SyntheticChannelManager::channelNameAt(qint64 channel) const
{
    return m_station ? m_station->getChannelName(channel) : m_host->channelName(channel);
}

bool SyntheticChannelManager::channelValidAt(qint64 channel) const
{
    return m_station ? m_station->getCurrentChannelStatus(channel) : m_host->channelValid(channel);
}

double SyntheticChannelManager::channelValueAt(qint64 channel) const
{
    return m_station ? m_station->getCurrentChannelData(channel) : m_host->channelValue(channel);
}

void SyntheticChannelManager::installUnitsResolver()
{
    // The pointer is stored before the resolver is set, so that its first call already finds this
    // manager.
    g_unitsResolver.store(this, std::memory_order_release);
    UnitsLabels::setSyntheticUnitsResolver(&resolveUnits);
}

// ---------------------------------------------------------------------------
// The file

QString SyntheticChannelManager::filePath()
{
    return Paths::dataFolder() + QStringLiteral("/SyntheticChannels.plist");
}

QVariantList SyntheticChannelManager::defaultRulesArray()
{
    QVariantList rules;
    for (int n = 0; n < kChannels; ++n) {
        QVariantMap d;
        d.insert(kName, Strings::get(QStringLiteral("Synthetic Channel %1").arg(n + 1)));
        d.insert(kEnabled, false);
        d.insert(kFormula, QString());
        d.insert(kKind, qint64(0));
        // kChannels also serves as the number of inputs, A to E, here and in runFormula.
        for (int k = 0; k < kChannels; ++k) {
            d.insert(inputKey(k, "channel"), qint64(kInputUnused));
            d.insert(inputKey(k, "channel_menuID"), qint64(0));
            d.insert(inputKey(k, "data_source"), qint64(0));
        }
        d.insert(kValid, false);
        rules.append(d);
    }
    return rules;
}

// Returns nullopt when the file cannot be read or its root is not an array, and puts the reason in
// `error` if given. It leaves m_rules alone, so the caller decides what to do with the list.
std::optional<QVariantList> SyntheticChannelManager::loadRulesArray(QString* error)
{
    m_host->checkDataDirectory();
    QString why;
    const QVariant root = PropertyList::readFile(filePath(), &why);
    if (root.typeId() != QMetaType::QVariantList) {
        if (error)
            *error = root.isValid() ? QStringLiteral("not an array") : why;
        return std::nullopt;
    }
    return root.toList();
}

// Loads the channels, or makes and saves default ones when that fails. It logs its failures and
// does not pass them on, so construction ends with a full set of entries either way.
void SyntheticChannelManager::initRulesArray()
{
    QString error;
    std::optional<QVariantList> loaded = loadRulesArray(&error);
    if (loaded) {
        // Entries that are not dictionaries, or missing from a short file,
        // read as new channels; the rest is kept as it is.
        const QVariantList defaults = defaultRulesArray();
        QVariantList rules = *loaded;
        // Entries past kChannels are neither checked nor dropped, so a longer file keeps them when
        // it is saved again.
        for (int n = 0; n < kChannels; ++n) {
            if (n >= rules.size())
                rules.append(defaults[n]);
            else if (rules[n].typeId() != QMetaType::QVariantMap)
                rules[n] = defaults[n];
        }
        replaceRules(std::move(rules));
        return;
    }
    const QString path = filePath();
    // A file that does not exist yet is no error: this step is skipped and the defaults are
    // written.
    if (QFileInfo::exists(path)) {
        // Keep the unreadable file for inspection rather than overwrite it.
        const QString bad = path + QStringLiteral(".bad");
        // QFile::rename does not overwrite, so an earlier .bad file has to go first.
        QFile::remove(bad);
        QFile::rename(path, bad);
        userLog(QStringLiteral("The synthetic channels file could not be read (%1); it was moved to %2 and the "
                               "default channels were made.")
                    .arg(error, bad));
    }
    replaceRules(defaultRulesArray());
    if (!saveRulesArray())
        userLog(Strings::get(QStringLiteral("ERROR: Could not create Synthetic Channels data file.")));
}

// getRulesArray copies the list under the lock, and the slow write then works on that copy with
// the lock free.
bool SyntheticChannelManager::saveRulesArray()
{
    m_host->checkDataDirectory();
    QString error;
    if (!PropertyList::writeFile(filePath(), getRulesArray(), PropertyList::Format::Xml, false, &error)) {
        SL_DIAG(QStringLiteral("Could not write %1: %2").arg(filePath(), error));
        return false;
    }
    return true;
}

QVariantList SyntheticChannelManager::getRulesArray() const
{
    QMutexLocker locker(&m_lock);
    return m_rules;
}

void SyntheticChannelManager::performQuit()
{
    if (!saveRulesArray())
        userLog(Strings::get(QStringLiteral("ERROR: Could not save Synthetic Channels data file.")));
}

// Swaps the list and republishes each channel under one lock, so that a reader never sees a mix of
// old and new entries.
void SyntheticChannelManager::replaceRules(QVariantList rules)
{
    QMutexLocker locker(&m_lock);
    m_rules = std::move(rules);
    for (int n = 0; n < kChannels; ++n)
        publishLocked(n);
}

// The caller must hold m_lock. An entry that is absent or not a dictionary reads as an empty map,
// which gives an empty name, an invalid channel and the units of kind 0.
void SyntheticChannelManager::publishLocked(int n)
{
    const QVariantMap d = m_rules.value(n).toMap();
    ChannelState& s = m_state[n];
    s.name = d.value(kName).toString();
    s.valid = d.value(kValid).toBool();
    const QVariant value = d.value(kSLValue);
    const QVariant converted = d.value(kUserValue);
    s.hasValue = value.isValid();
    s.value = value.toDouble();
    s.hasConverted = converted.isValid();
    s.converted = converted.toDouble();
    s.unitsType = getUnits(int(d.value(kKind).toLongLong()));
    s.validFrom = d.value(kValidFrom).toDouble();
}

// ---------------------------------------------------------------------------
// Formulas

int SyntheticChannelManager::unitsTypeOfChannelType(ChannelType type) const
{
    // A synthetic channel's units depend on its kind and so come from m_state. That getter takes
    // m_lock, which is therefore not held while runFormula works.
    if (type >= kChannelSynthetic1 && type <= kChannelSynthetic5)
        return getChannelUnitsType(type);
    static const ChannelInterface plain(nullptr);
    return plain.convertChannelTypeToBaseType(type);
}

// Computes one channel on the caller's copy of its entry; m_rules is not touched. kRan means that
// `value` holds the result. kNotRun means disabled, an invalid input, no result or a failed query,
// and also clears the valid flag. kScriptError means that the formula failed or gave something
// other than a number, and leaves the flag as it was. With input A at 21.5 and the formula "Param1
// * 2", the evaluator gets "set Param1 to 21.500" on one line and the formula on the next, and the
// value is 43.
int SyntheticChannelManager::runFormula(QVariantMap& channel, double* value, QString* errorString,
                                        bool ignore_disabled)
{
    if (!channel.value(kEnabled).toBool() && !ignore_disabled) {
        channel.insert(kValid, false);
        *errorString = Strings::get(QStringLiteral("Disabled."));
        *value = 0.0;
        return kNotRun;
    }

    // The inputs, as assignment lines ahead of the formula.
    QString source;
    for (int k = 0; k < kChannels; ++k) {
        const qint64 c = channel.value(inputKey(k, "channel"), kInputUnused).toLongLong();
        // An unused input gets no line, and the others keep their numbers: with input C alone in
        // use, the formula sees Param3.
        if (c == kInputUnused)
            continue;
        const QString invalid = Strings::get(QStringLiteral("Channel %1 is currently invalid.").arg(k + 1));
        auto notValid = [&] {
            channel.insert(kValid, false);
            *errorString = invalid;
            return kNotRun;
        };
        double raw = 0.0;
        double v = 0.0;
        if (c == kInputDailyRain) {
            // The day's rain comes from the host in millimetres and is converted to the user's
            // rain units, as formulas work in the units that the user sees.
            const std::optional<double> rain = m_host->dailyRainMM();
            if (!rain)
                return notValid();
            raw = *rain;
            v = Units::convert(raw, kSelRainRate);
        } else {
            if (!channelValidAt(c))
                return notValid();
            const ChannelType type = channelTypeAt(c);
            const qint64 dataSource = channel.value(inputKey(k, "data_source")).toLongLong();
            bool current = dataSource == 0;
            if (dataSource >= 1 && dataSource <= 3) {
                // A channel type without statistics, or a host without a figure, falls back to the
                // current value. A figure that does arrive is used as delivered, without
                // conversion, and copied to `raw` so that the check for missing values below
                // covers it.
                const int item = ChannelInterface::convertFromChannelTypeToStatsType(type);
                current = item < 0 || !m_host->todayStatistic(item, int(dataSource), &v);
                raw = v;
            }
            if (current) {
                raw = channelValueAt(c);
                v = Units::convert(raw, unitsTypeOfChannelType(type));
            }
        }
        // A value that is missing must not pass for a measurement.
        if (raw == kNoChannelValue || v == kNoChannelValue)
            return notValid();
        // Three decimals reach the formula: 21.23456 becomes 21.235, and 20 becomes 20.000, which
        // makes it a real and not an integer.
        source += Strings::format(QStringLiteral("set Param%1 to %.3f\n").arg(k + 1), v);
    }
    // The formula goes last, so that each ParamN is set before it is used.
    source += channel.value(kFormula).toString();

    const FormulaEvaluator::Result r = m_evaluator.run(source);
    switch (r.type) {
    case FormulaEvaluator::ResultType::Error:
        *errorString = r.text;
        return kScriptError;
    case FormulaEvaluator::ResultType::List:
        // No message is set here, so the caller shows the bare "Syntax Error".
        return kScriptError;
    case FormulaEvaluator::ResultType::Nothing:
        channel.insert(kValid, false);
        *errorString = Strings::get(QStringLiteral("The formula gave no result."));
        return kNotRun;
    case FormulaEvaluator::ResultType::Boolean:
    case FormulaEvaluator::ResultType::Text:
        *errorString = Strings::get(QStringLiteral("The formula's result is not a number."));
        return kScriptError;
    case FormulaEvaluator::ResultType::Integer:
    case FormulaEvaluator::ResultType::Real:
        break;
    }
    // A failed query still reads as a number inside the formula, so a numeric result proves
    // nothing until this flag is checked.
    if (r.queryFailed) {
        channel.insert(kValid, false);
        *errorString = Strings::get(QStringLiteral("A statistics query failed."));
        return kNotRun;
    }
    channel.insert(kValid, true);
    *value = r.value < kLowestValue ? 0.0 : r.value;
    return kRan;
}

// Runs the entry and words the outcome for display. A kNotRun message stands alone; a script error
// gets "Syntax Error" in front of it.
QString SyntheticChannelManager::runAndGetResultString(QVariantMap& channel, int kind, bool ignore_disabled)
{
    double value = 0.0;
    QString error;
    const int code = runFormula(channel, &value, &error, ignore_disabled);
    if (code == kNotRun)
        return error;
    if (code != kRan) {
        if (error.isEmpty())
            return Strings::get(QStringLiteral("Syntax Error"));
        return Strings::get(QStringLiteral("Syntax Error. ")) + error;
    }
    // %i shows the value cut toward zero.
    const qint64 whole = std::isfinite(value) && std::fabs(value) < 9e18 ? qint64(std::trunc(value)) : 0;
    const QString units = getUnitsString(kind);
    // The kind sets the number of decimals. For kind 1 a value of 1013.2468 shows as 1013.247 with
    // its units; for kind 3 a value of 271.9 shows as 271. Kinds 7 to 10 show no units.
    switch (kind) {
    case 0: return Strings::format(QStringLiteral("Current value = %.1f%@"), value, units);
    case 1: return Strings::format(QStringLiteral("Current value = %.3f %@"), value, units);
    case 2: return Strings::format(QStringLiteral("Current value = %.1f %@"), value, units);
    case 3: return Strings::format(QStringLiteral("Current value = %i%@"), whole, units);
    case 4: return Strings::format(QStringLiteral("Current value = %.2f%@"), value, units);
    case 5: return Strings::format(QStringLiteral("Current value = %i%@"), whole, units);
    case 6: return Strings::format(QStringLiteral("Current value = %.1f %@"), value, units);
    case 7: return Strings::format(QStringLiteral("Current value = %.2f"), value);
    case 8: return Strings::format(QStringLiteral("Current value = %.1f"), value);
    case 9: return Strings::format(QStringLiteral("Current value = %.2f"), value);
    case 10: return Strings::format(QStringLiteral("Current value = %.3f"), value);
    default: return Strings::format(QStringLiteral("Current value = %.2f%@"), value, units);
    }
}

// Merges just the valid flag back, so fields changed while the formula ran are not overwritten by
// the older copy. The computed number is not stored; that is left to updateAllChannels.
QString SyntheticChannelManager::runAndGetResultStringAt(int position, int kind, bool ignore_disabled)
{
    QVariantMap d = entry(position);
    const QString text = runAndGetResultString(d, kind, ignore_disabled);
    setEntryFields(position, {{kValid, d.value(kValid).toBool()}});
    return text;
}

// Runs the channels' formulas at most once per interval, however often it is called, and stores
// the values that the getters return. Calls at 1000, 1030 and 1060 seconds run, skip and run. A
// m_lastTimeRun of 0 means that no pass has run yet.
void SyntheticChannelManager::updateAllChannels()
{
    const double now = Clock::current().now();
    // A clock set back must not hold the channels until it catches up.
    if (m_lastTimeRun != 0.0 && now >= m_lastTimeRun && now - m_lastTimeRun < kUpdateInterval)
        return;
    m_lastTimeRun = now;

    // Statistics queries wait for the first pass after boot, and for the
    // store to have caught up with this minute of the hour.
    const int mNow = minuteOfHour(now);
    const int mLast = minuteOfHour(m_host->timeOfLastSample());
    const bool queriesMayRun = mNow >= mLast && !m_firstSample;

    for (int n = 0; n < kChannels; ++n) {
        QVariantMap d = entry(n);
        // A skipped channel keeps its earlier flag and values until a later pass.
        if (d.value(kFormula).toString().contains(QLatin1String("STAT$")) && !queriesMayRun)
            continue;
        double value = 0.0;
        QString error;
        const int code = runFormula(d, &value, &error, false);
        const bool valid = d.value(kValid).toBool();
        QVariantMap fields{{kValid, valid}};
        // Both tests are needed: a script error leaves the flag of an earlier run in place, so a
        // set flag does not prove that this run gave a value.
        if (code == kRan && valid) {
            const int kind = int(d.value(kKind).toLongLong());
            fields.insert(kUserValue, value);
            // The formula answers in the user's units, while getChannelValue serves the value
            // converted back, so both are stored.
            fields.insert(kSLValue, Units::reverseConvert(value, getUnits(kind)));
        }
        // After a failed run the old numbers stay in the entry, but the getters answer 0 while the
        // flag is false.
        setEntryFields(n, fields);
    }
    // Cleared after the loop, so that the whole first pass holds back the formulas with queries.
    m_firstSample = false;
}

// Words one row of the list window. For an enabled channel this runs the formula, so making a row
// costs a run and updates the stored valid flag; a disabled one returns before that.
QString SyntheticChannelManager::rowText(int position)
{
    const QVariantMap d = entry(position);
    const QString name = d.value(kName).toString();
    if (!d.value(kEnabled).toBool())
        return name + Strings::get(QStringLiteral(" Disabled."));
    QString text = name + QStringLiteral(".") + Strings::get(QStringLiteral(" Enabled.")) + QStringLiteral(" ");
    const QString result = runAndGetResultStringAt(position, int(d.value(kKind).toLongLong()), false);
    // The entry is read again because the run has just stored a new flag, which the copy in `d`
    // lacks.
    if (!entry(position).value(kValid).toBool())
        text += Strings::get(QStringLiteral(" Channel invalid."));
    return text + QStringLiteral(" ") + result;
}

// ---------------------------------------------------------------------------
// Kinds and units

int SyntheticChannelManager::getUnits(int kind)
{
    // Indexed by kind, in the order of the sheet's menu: kind 6 gives 16 and kind 10 gives 203. A
    // kind outside the table gives 0.
    static constexpr int kUnits[] = {1, 4, 5, 6, 7, 9, 16, 200, 201, 202, 203};
    if (kind < 0 || kind >= int(std::size(kUnits)))
        return 0;
    return kUnits[kind];
}

QString SyntheticChannelManager::getUnitsString(int kind)
{
    return UnitsLabels::getUnitsString(getUnits(kind));
}

qint64 SyntheticChannelManager::getNumberOfChannels() const
{
    return m_station ? m_station->getNumberOfChannels() : m_host->numberOfChannels();
}

// ---------------------------------------------------------------------------
// Readers

int SyntheticChannelManager::positionOf(ChannelType type, const char* operation) const
{
    // Turns a channel type into an index for m_state. Any other type is logged with the caller's
    // name and gives -1, on which each getter returns its neutral answer before it touches the
    // array.
    if (type >= kChannelSynthetic1 && type <= kChannelSynthetic5)
        return type - kChannelSynthetic1;
    SL_DIAG(QStringLiteral("Unknown synthetic index in %1").arg(QLatin1String(operation)));
    return -1;
}

QString SyntheticChannelManager::getChannelName(ChannelType type) const
{
    const int n = positionOf(type, "getChannelName");
    if (n < 0)
        return QStringLiteral("Unknown synthetic channel");
    QMutexLocker locker(&m_lock);
    return m_state[n].name;
}

// Returns the value that reverseConvert made; getChannelValueConverted returns the user's units.
// Both give 0 for an invalid channel, so a caller has to ask getChannelValid to tell that from a
// real 0.
double SyntheticChannelManager::getChannelValue(ChannelType type) const
{
    const int n = positionOf(type, "getChannelValue");
    if (n < 0)
        return 0.0;
    QMutexLocker locker(&m_lock);
    const ChannelState& s = m_state[n];
    if (!s.valid)
        return 0.0;
    // The flag can be set while no number is stored yet, because runAndGetResultStringAt stores
    // the flag alone.
    if (!s.hasValue) {
        SL_DIAG(QStringLiteral("Bad value in [SyntheticChannelManager getChannelValue]"));
        return 0.0;
    }
    return s.value;
}

double SyntheticChannelManager::getChannelValueConverted(ChannelType type) const
{
    const int n = positionOf(type, "getChannelValueConverted");
    if (n < 0)
        return 0.0;
    QMutexLocker locker(&m_lock);
    const ChannelState& s = m_state[n];
    if (!s.valid)
        return 0.0;
    if (!s.hasConverted) {
        SL_DIAG(QStringLiteral("Bad value in [SyntheticChannelManager getChannelValueConverted]"));
        return 0.0;
    }
    return s.converted;
}

bool SyntheticChannelManager::getChannelValid(ChannelType type) const
{
    const int n = positionOf(type, "getChannelValid");
    if (n < 0)
        return false;
    QMutexLocker locker(&m_lock);
    return m_state[n].valid;
}

int SyntheticChannelManager::getChannelUnitsType(ChannelType type) const
{
    const int n = positionOf(type, "getChannelUnitsType");
    if (n < 0)
        return 1;
    QMutexLocker locker(&m_lock);
    return m_state[n].unitsType;
}

// Takes a position from 0 and not a channel type, unlike the getters above. The date is in seconds
// since 2001, and 0 means that none was set.
double SyntheticChannelManager::getChannelValidFromDate(int position) const
{
    if (position < 0 || position >= kChannels)
        return 0.0;
    QMutexLocker locker(&m_lock);
    return m_state[position].validFrom;
}

// ---------------------------------------------------------------------------
// Editing

QVariantMap SyntheticChannelManager::entry(int position) const
{
    QMutexLocker locker(&m_lock);
    // The caller gets its own copy, so changes to it have no effect until setEntryFields. A
    // position outside the list gives an empty map.
    return m_rules.value(position).toMap();
}

// Merges the given fields into an entry in memory and republishes it under the same lock, so that
// the getters and the entry agree. Fields not named are kept, and a position outside the list is
// ignored. An entry past kChannels is stored but has no state to publish.
void SyntheticChannelManager::setEntryFields(int position, const QVariantMap& fields)
{
    QMutexLocker locker(&m_lock);
    if (position < 0 || position >= m_rules.size())
        return;
    QVariantMap d = m_rules[position].toMap();
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        d.insert(it.key(), it.value());
    m_rules[position] = d;
    if (position < kChannels)
        publishLocked(position);
}

// Stores the finished entry at the position given earlier to setRuleBeingEdited, then saves all
// the rules. A position outside the list appends the entry instead.
void SyntheticChannelManager::ruleFinishedBeingEdited(const QVariantMap& dictionary)
{
    const int position = m_ruleBeingEdited;
    bool saved;
    {
        // The lock covers the change in memory and is released before saveRulesArray, which takes
        // it again by itself and writes the file without it.
        QMutexLocker locker(&m_lock);
        if (position >= 0 && position < m_rules.size()) {
            m_rules[position] = dictionary;
            if (position < kChannels)
                publishLocked(position);
        } else {
            m_rules.append(dictionary);
        }
    }
    saved = saveRulesArray();
    // After a save with no position set, the list is read back so that memory matches the file; if
    // that reading fails, the list in memory stays.
    if (position < 0 && saved) {
        if (std::optional<QVariantList> reloaded = loadRulesArray())
            replaceRules(*reloaded);
    }
    if (!saved)
        userLog(Strings::get(QStringLiteral("ERROR: Could not save Synthetic Channels data file.")));
    m_ruleBeingEdited = -1;
    // Sent last, with the lock free and the new entry in place, because the list window answers by
    // reading the entries and running their formulas.
    Q_EMIT channelsChanged();
}

// Forgets the position and does no more: no save and no signal, and what the sheet already stored
// in the entry stays there.
void SyntheticChannelManager::ruleFinishedBeingEditedCancelled()
{
    m_ruleBeingEdited = -1;
}

void SyntheticChannelManager::forceRedraw()
{
    m_host->forceRedraw();
}

/*
 * Holds one day's stored minutes as a Qt table and takes edits of single cells. reload copies the
 * day's samples out of the store under its lock, and value works from those copies, converting
 * them to the user's units for data to format. An edit runs the other way: setData passes the text
 * to edit, which parses it, converts it back to stored units, builds a replacement slot and hands
 * that to the store. The copied row is replaced only after the store has accepted the slot. The
 * day's rain and wind run are cached per row, and both caches are dropped on a reload and after a
 * saved edit.
 */
#include "datatools/DataViewerModel.h"

#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Strings.h"
#include "store/SampleSlot.h"
#include "store/SkyloomDataManager.h"
#include "weather/DataSelector.h"
#include "weather/Units.h"
#include "weather/UnitsLabels.h"
#include "weather/WeatherAlgorithms.h"

#include <QLocale>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace {

// The float fields of MinuteSample lie in SampleKey order from its start.
static_assert(offsetof(MinuteSample, temperature_C) == 0);
// Pins the far end: a float added to or removed from the struct without its key moves yearly_et
// and stops the build. Two fields swapped in between would still pass, so their order has to be
// kept by hand.
static_assert(offsetof(MinuteSample, yearly_et) == sizeof(float) * (SampleKey::Count - 1));

// Reads a field by its key's position. The key is not checked here, so callers must rule out
// keyOf's -1 first, which would read before the sample.
float fieldOf(const MinuteSample& m, int key)
{
    // Copying bytes avoids treating the struct as a float array, which the language does not
    // allow.
    float v;
    std::memcpy(&v, reinterpret_cast<const char*>(&m) + size_t(key) * sizeof(float), sizeof v);
    return v;
}

// The writing twin of fieldOf, with the same condition on the key.
void setFieldOf(MinuteSample& m, int key, float v)
{
    std::memcpy(reinterpret_cast<char*>(&m) + size_t(key) * sizeof(float), &v, sizeof v);
}

// These are column ids, not positions in the table. The two part ways after id 14, because there
// is no id 15: id 16 stands at position 14, counted from 0.
constexpr int kTime = 1;
constexpr int kDayRain = 8;
constexpr int kDayWindRun = 12;

// The stored key of a column; -1 for the time and the computed columns.
int keyOf(int id)
{
    switch (id) {
    case 2: return SampleKey::Temperature;
    case 3: return SampleKey::Windchill;
    case 4: return SampleKey::Dewpoint;
    case 5: return SampleKey::Pressure;
    case 6: return SampleKey::RH;
    case 7: return SampleKey::Precipitation;
    case 9: return SampleKey::Winddirection;
    case 10: return SampleKey::Windgust;
    case 11: return SampleKey::Windspeed;
    case 13: return SampleKey::IntTemperature;
    case 14: return SampleKey::IntRH;
    case 16: return SampleKey::TotalRain;
    case 17: return SampleKey::Solar;
    case 18: return SampleKey::UV;
    case 80: return SampleKey::MonthlyRain;
    case 81: return SampleKey::YearlyRain;
    // The three ET keys must stay consecutive in SampleKey for this sum: id 91 gives DailyET + 1.
    case 90: case 91: case 92: return SampleKey::DailyET + id - 90;
    default: break;
    }
    // The numbered sensors rely on consecutive keys too: id 23 becomes T1 + 3, the fourth extra
    // temperature.
    if (id >= 20 && id <= 27) return SampleKey::T1 + id - 20;
    if (id >= 30 && id <= 37) return SampleKey::H1 + id - 30;
    if (id >= 40 && id <= 43) return SampleKey::St1 + id - 40;
    if (id >= 50 && id <= 53) return SampleKey::Sm1 + id - 50;
    if (id >= 60 && id <= 63) return SampleKey::Lt1 + id - 60;
    if (id >= 70 && id <= 73) return SampleKey::Lw1 + id - 70;
    // Ids that belong to no column, such as 15, end here as well.
    return -1;
}

// Builds the list whose order is the order of the columns on screen. The values follow
// ColumnInfo's fields: id, title, display, decimals, editable, reverse, smallest. The smallest
// step is compared after the reverse conversion, so it is in stored units, not in those the user
// sees. Wind chill and dew point are not editable because edit works them out again from
// temperature, wind speed and humidity.
std::vector<DataViewerModel::ColumnInfo> makeColumns()
{
    using C = DataViewerModel::ColumnInfo;
    std::vector<C> c = {
        {1, "Time", 0, 0, false, 0, 0},
        {2, "Temperature", kSelTemperature, 1, true, kSelTemperature, 0.1},
        {3, "Wind Chill", kSelTemperature, 1, false, 0, 0},
        {4, "Dew Point", kSelTemperature, 1, false, 0, 0},
        {5, "Pressure", kSelPressure, 2, true, kSelPressure, 0.01},
        {6, "Humidity", 0, 0, true, 0, 1},
        {7, "Rain Rate", kSelRainRate, 2, true, kSelRainRate, 0.01},
        {8, "Rain Today", kSelRainRate, 2, false, 0, 0},
        {9, "Wind Direction", 0, 0, true, 0, 0.1},
        {10, "Wind Gust", kSelWindspeed, 1, true, kSelWindspeed, 1},
        {11, "Wind Speed", kSelWindspeed, 1, true, kSelWindspeed, 1},
        {12, "Wind Run", kSelWindRun, 1, false, 0, 0},
        {13, "Inside Temperature", kSelTemperature, 1, true, kSelTemperature, 0.1},
        {14, "Inside Humidity", 0, 0, true, 0, 1},
        {16, "Rain Total", kSelRainRate, 2, true, kSelRainRate, 0.01},
        {17, "Solar Radiation", kSelSolarRadiation, 0, true, kSelSolarRadiation, 0.01},
        {18, "UV Index", kSelUVIndex, 1, true, kSelUVIndex, 0.01},
    };
    // ColumnInfo keeps the bare pointer to its title, so titles must be string literals or
    // otherwise last as long as the program.
    static const char* const extraT[8] = {"Extra Temp 1", "Extra Temp 2", "Extra Temp 3", "Extra Temp 4",
                                          "Extra Temp 5", "Extra Temp 6", "Extra Temp 7", "Extra Temp 8"};
    static const char* const extraH[8] = {"Extra Hum 1", "Extra Hum 2", "Extra Hum 3", "Extra Hum 4",
                                          "Extra Hum 5", "Extra Hum 6", "Extra Hum 7", "Extra Hum 8"};
    static const char* const soilT[4] = {"Soil Temp 1", "Soil Temp 2", "Soil Temp 3", "Soil Temp 4"};
    static const char* const soilM[4] = {"Soil Moisture 1", "Soil Moisture 2", "Soil Moisture 3", "Soil Moisture 4"};
    static const char* const leafT[4] = {"Leaf Temp 1", "Leaf Temp 2", "Leaf Temp 3", "Leaf Temp 4"};
    static const char* const leafW[4] = {"Leaf Wetness 1", "Leaf Wetness 2", "Leaf Wetness 3", "Leaf Wetness 4"};
    // A smallest step of 0 turns off the check for unchanged values in edit, so even retyping the
    // same number is saved.
    for (int n = 0; n < 8; ++n)
        c.push_back({20 + n, extraT[n], kSelTemperature, 1, true, kSelTemperature, 0});
    for (int n = 0; n < 8; ++n)
        c.push_back({30 + n, extraH[n], kSelHumidity, 0, true, kSelHumidity, 0});
    for (int n = 0; n < 4; ++n)
        c.push_back({40 + n, soilT[n], kSelTemperature, 1, true, kSelTemperature, 0});
    for (int n = 0; n < 4; ++n)
        c.push_back({50 + n, soilM[n], kSelSoilMoisture1, 0, true, kSelSoilMoisture1, 0});
    // All four share one display selector; only the id, and through it the stored key, tells the
    // sensors apart.
    for (int n = 0; n < 4; ++n)
        c.push_back({60 + n, leafT[n], kSelLeafTemperature1, 1, true, kSelTemperature, 0});
    for (int n = 0; n < 4; ++n)
        c.push_back({70 + n, leafW[n], kSelLeafWetnessType, 0, true, kSelLeafWetnessType, 0});
    c.push_back({80, "Monthly Rain", kSelRainRate, 2, false, 0, 0});
    c.push_back({81, "Yearly Rain", kSelRainRate, 2, false, 0, 0});
    c.push_back({90, "Daily ET", kSelRainRate, 2, false, 0, 0});
    c.push_back({91, "Monthly ET", kSelRainRate, 2, false, 0, 0});
    c.push_back({92, "Yearly ET", kSelRainRate, 2, false, 0, 0});
    return c;
}

// The units a column's values are shown in, in the user's units of the
// moment; empty for the time and for plain numbers (UV index, leaf wetness).
QString unitsOf(const DataViewerModel::ColumnInfo& c)
{
    // These ids are settled before the selector is looked at: humidity and wind direction have
    // display 0 and would otherwise get no units. Rain rate shares its selector with the rain
    // amounts, so "/h" has to be added here.
    switch (c.id) {
    case 1: return QString();
    case 6: case 14: return QStringLiteral("%");
    case 9: return QStringLiteral("°");
    case 7: return UnitsLabels::getUnitsString(kSelRainRate) + QStringLiteral("/h");
    default: break;
    }
    if (c.display <= 0 || c.display == kSelUVIndex || c.display == kSelLeafWetnessType)
        return QString();
    const QString units = UnitsLabels::getUnitsString(c.display);
    // A selector without a label yields a text beginning with "Bad Selector", which must not reach
    // the header.
    return units.startsWith(QLatin1String("Bad Selector")) ? QString() : units;
}

} // namespace

const std::vector<DataViewerModel::ColumnInfo>& DataViewerModel::allColumns()
{
    // Built at the first call and not changed afterwards, so the pointers that column hands out
    // stay valid.
    static const std::vector<ColumnInfo> columns = makeColumns();
    return columns;
}

// Searches by id and gives null for an unknown one, which value and edit both check.
const DataViewerModel::ColumnInfo* DataViewerModel::column(int id)
{
    for (const ColumnInfo& c : allColumns())
        if (c.id == id)
            return &c;
    return nullptr;
}

DataViewerModel::DataViewerModel(DataToolsHost& host, QObject* parent)
    : QAbstractTableModel(parent), m_host(host), m_list(std::make_unique<DailyIndexList>())
{
}

void DataViewerModel::setDayStartIndex(const QDateTime& date)
{
    m_viewingDate = date;
    // The clock counts in seconds and Qt in milliseconds, hence the factor: 1.5 becomes 1500.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(qint64(Clock::current().now() * 1000.0));
    if (date > now)
        return;
    reload();
}

// Rereads the day from the store. Without a store or a valid date the table ends up empty rather
// than keeping its old rows.
void DataViewerModel::reload()
{
    SkyloomDataManager* dm = store();
    // Must come before the first change to the rows, and be matched by endResetModel once rows and
    // caches agree again, or attached views would work with rows that are gone.
    beginResetModel();
    m_samples.clear();
    // The list object is reused between loads, so its old count has to go when nothing is read
    // below.
    m_list->number_of_indexes = 0;
    if (dm && m_viewingDate.isValid()) {
        // The lock is held across both the index lookup and the reads. Indexes count from the
        // newest minute, so a sample arriving in between would shift them all.
        StoreLock& lock = dm->lock();
        lock.lock();
        dm->getDailyIndexes(*m_list, m_viewingDate);
        m_samples.reserve(size_t(m_list->number_of_indexes));
        for (int64_t r = 0; r < m_list->number_of_indexes; ++r)
            m_samples.push_back(dm->getSampleByIndex(m_list->indexes[r]));
        lock.unlock();
    }
    // One entry per row, so value can use the row number directly. Empty means not worked out yet.
    m_dayRain.assign(m_samples.size(), std::nullopt);
    m_dayWindRun.assign(m_samples.size(), std::nullopt);
    endResetModel();
}

void DataViewerModel::setDisabled(bool disabled, bool announce)
{
    m_disabled = disabled;
    // With no rows the last index would be row -1, which is no valid cell, so nothing is
    // announced. Otherwise the whole table is, since rowShows blanks every row while disabled.
    if (announce && !m_samples.empty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// The row is checked against m_samples, but reload fills the index list to the same length. -1
// means there is no such row.
int64_t DataViewerModel::indexOfRow(int row) const
{
    return row >= 0 && row < int(m_samples.size()) ? m_list->indexes[row] : -1;
}

// The pointer goes into m_samples, so it must not be kept across a reload.
const MinuteSample* DataViewerModel::sampleOfRow(int row) const
{
    return row >= 0 && row < int(m_samples.size()) ? &m_samples[size_t(row)] : nullptr;
}

// The common gate for value, flags and edit: a row that fails here has empty cells and takes no
// edits. A time below 1000 seconds counts as no time at all.
bool DataViewerModel::rowShows(int row) const
{
    const MinuteSample* s = sampleOfRow(row);
    return s && !m_disabled && indexOfRow(row) >= 0 && SkyloomDataManager::holdsSample(*s) && s->time_of_sample >= 1000;
}

std::optional<double> DataViewerModel::value(int row, int id) const
{
    const ColumnInfo* c = column(id);
    if (!c || !rowShows(row))
        return std::nullopt;
    const MinuteSample& s = m_samples[size_t(row)];
    SkyloomDataManager* dm = store();
    if (id == kTime)
        return s.time_of_sample;
    // The day's rain and wind run are worked out once per row and kept, NaN
    // for none: a day without a rain (wind) reading up to the row has none.
    if (id == kDayRain || id == kDayWindRun) {
        // A reference into the mutable cache, so this const method can store its result there.
        std::optional<double>& kept = (id == kDayRain ? m_dayRain : m_dayWindRun)[size_t(row)];
        if (!kept) {
            // Set before the lookup, so a row without a result counts as done and the store is not
            // asked again.
            kept = std::numeric_limits<double>::quiet_NaN();
            // With this hardware code the sample's own rain total is used as the day's rain, and
            // the store is not consulted.
            if (id == kDayRain && m_host.hardwareCode() == 31) {
                kept = Units::convert(s.total_rain_in_mm, kSelRainRate);
            } else if (id == kDayRain && dm) {
                if (const std::optional<double> mm = dm->getDailyRainAtIndex(m_list->indexes[row]))
                    kept = Units::convert(*mm, kSelRainRate);
            } else if (dm) {
                kept = dm->getWindRunOverPeriodConverted(m_list->hour_of_day[row], m_list->indexes[row], false);
            }
        }
        // Turns the cache's NaN back into an empty value, which data shows as an empty cell.
        return std::isnan(*kept) ? std::nullopt : kept;
    }
    const int key = keyOf(id);
    if (key < 0)
        return std::nullopt;
    // A minute without a reading of the column's quantity (NaN, or the month
    // file's stand-in for one) has an empty cell.
    const double stored = fieldOf(s, key);
    if (SampleKey::standsInForMissing(key, stored))
        return std::nullopt;
    // Display 0 means the stored number is shown without conversion.
    return c->display ? Units::convert(stored, c->display) : stored;
}

// The table is flat: Qt asks for the children of a cell through a valid parent, and there are
// none.
int DataViewerModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_samples.size());
}

int DataViewerModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(allColumns().size());
}

QVariant DataViewerModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= int(allColumns().size()))
        return {};
    const ColumnInfo& c = allColumns()[size_t(index.column())];
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const std::optional<double> v = value(index.row(), c.id);
    if (!v)
        return {};
    if (c.id == kTime) {
        const QDateTime t = QDateTime::fromSecsSinceEpoch(qint64(*v)).toLocalTime();
        // An editor gets the full date and time, the cell only hours and minutes.
        return role == Qt::EditRole ? QVariant(t) : QVariant(t.toString(QStringLiteral("HH:mm")));
    }
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Editing shows one decimal more than the cell: a temperature of 21.46 reads 21.5 in the table
    // and 21.46 in the editor. Group separators are left out, so 1013.25 is not written as
    // 1,013.25.
    return locale.toString(*v, 'f', role == Qt::EditRole ? c.decimals + 1 : c.decimals);
}

QVariant DataViewerModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= int(allColumns().size()))
        return {};
    const ColumnInfo& c = allColumns()[size_t(section)];
    const QString title = Strings::get(QString::fromLatin1(c.title));
    const QString units = unitsOf(c);
    // The two-argument arg fills both places in one pass, so the percent sign in "Humidity (%)" is
    // not taken for a placeholder.
    return units.isEmpty() ? title : QStringLiteral("%1 (%2)").arg(title, units);
}

Qt::ItemFlags DataViewerModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!index.isValid() || index.column() >= int(allColumns().size()))
        return f;
    const ColumnInfo& c = allColumns()[size_t(index.column())];
    // Asked anew for each cell, so editing closes while a save runs or the model is disabled. edit
    // repeats these checks for callers that do not go through a view.
    if (c.editable && rowShows(index.row()) && !m_saving)
        f |= Qt::ItemIsEditable;
    return f;
}

bool DataViewerModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.column() >= int(allColumns().size()))
        return false;
    const EditResult r = edit(index.row(), allColumns()[size_t(index.column())].id, value.toString());
    // An unchanged value also returns false; edit itself announces the changed cells.
    return r == EditResult::Saved;
}

// Saves one typed value. Ignored and Unchanged return without a signal, while the other results
// are also sent through edited.
DataViewerModel::EditResult DataViewerModel::edit(int row, int id, const QString& typed)
{
    m_lastError.clear();
    const ColumnInfo* c = column(id);
    SkyloomDataManager* dm = store();
    if (!dm || !c || !c->editable || m_disabled || m_saving || !rowShows(row) || indexOfRow(row) < 0)
        return EditResult::Ignored;
    const int key = keyOf(id);

    // The number typed, in the user's locale or with a full stop.
    bool ok = false;
    const QString text = typed.trimmed();
    double v = QLocale().toDouble(text, &ok);
    if (!ok)
        v = QLocale::c().toDouble(text, &ok);
    // The parser accepts words such as "inf" and "nan", so being finite is a separate condition.
    if (!ok || !std::isfinite(v)) {
        m_lastError = Strings::format(QStringLiteral("\"%@\" is not a number; nothing was changed."), text);
        Q_EMIT edited(EditResult::NotANumber);
        return EditResult::NotANumber;
    }
    if (c->reverse)
        v = Units::reverseConvert(v, c->reverse);
    const MinuteSample& before = m_samples[size_t(row)];
    const double stored = fieldOf(before, key);
    // Stored values are floats: a change of exactly the smallest step must
    // not be lost to their rounding.
    if (c->smallest > 0 && std::fabs(v - stored) < c->smallest * (1.0 - 1e-4))
        return EditResult::Unchanged;

    MinuteSample after = before;
    setFieldOf(after, key, float(v));
    // Both are recomputed whichever column was edited, from the copy that already holds the new
    // value. At zero humidity the dew point is set to 0 without calling the formula.
    after.windchill_C = float(WeatherAlgorithms::calcWindChillInC(after.temperature_C, after.windspeed_kmh));
    after.dewpoint_C = after.rh == 0 ? 0.0f : float(WeatherAlgorithms::calcDewpointInC(after.rh, after.temperature_C));

    const int64_t sampleIndex = indexOfRow(row);
    // Copied out because before refers to the row that is overwritten after the save.
    const double t = before.time_of_sample;
    const QDateTime when = QDateTime::fromSecsSinceEpoch(qint64(t));
    SL_DIAG(QStringLiteral("Editing sample %1, index=%2").arg(when.toString(Qt::ISODate)).arg(sampleIndex));

    // The replacement starts from the minute as the month data file holds it,
    // so that every key it has (and only those) is written back; the edited
    // value and the recomputed wind chill and dew point replace theirs.
    SampleSlot slot;
    bool fromFile = false;
    StoreLock& lock = dm->lock();
    lock.lock();
    // The slot found is used only if it lies within the month's array and carries exactly this
    // minute's time; otherwise the slot is built from the copy in memory.
    const int64_t e = dm->getSampleDictIndex(when);
    if (const MonthData* month = dm->monthData1Dict();
        month && e >= 0 && e < int64_t(month->sampleArray.size()) && month->sampleArray[size_t(e)].hasTime
        && month->sampleArray[size_t(e)].time_of_sample == t) {
        slot = month->sampleArray[size_t(e)];
        fromFile = true;
    }
    lock.unlock();
    if (!fromFile) {
        for (int k = 0; k < SampleKey::Count; ++k)
            if (k != SampleKey::Visibility)
                slot.set(k, fieldOf(after, k));
        // The length is bounded by the array, since a text that fills it has no terminating zero.
        slot.setConditionsUtf8(std::string_view(before.conditions, strnlen(before.conditions, sizeof before.conditions)));
    }
    // Comes after both ways of filling the slot, because the one read from the month still holds
    // the old values.
    slot.set(key, fieldOf(after, key));
    slot.set(SampleKey::Windchill, after.windchill_C);
    slot.set(SampleKey::Dewpoint, after.dewpoint_C);
    slot.markReal();
    slot.setTime(t);

    // m_samples has not been touched so far, so a refusal needs nothing undone.
    if (!dm->setSampleByDateSearch(t, slot, sampleIndex)) {
        SL_DIAG(QStringLiteral("DM did not accept sample..."));
        m_lastError = Strings::get(
            QStringLiteral("The edit was not saved: the month data file has no minute of that time, or could not be "
                           "written. Nothing was changed."));
        Q_EMIT edited(EditResult::Refused);
        return EditResult::Refused;
    }
    SL_DIAG(QStringLiteral("DM Accepted sample..."));
    lock.lock();
    // Read back from the store instead of taking the local copy, so the row shows what was
    // actually kept.
    m_samples[size_t(row)] = dm->getSampleByIndex(sampleIndex);
    lock.unlock();
    // The caches of all rows go, since one edited minute can change the day's figures of later
    // rows too.
    m_dayRain.assign(m_samples.size(), std::nullopt);
    m_dayWindRun.assign(m_samples.size(), std::nullopt);
    // The whole row is announced because wind chill and dew point may have changed with the edited
    // cell. It comes before edited, so listeners to that signal find the new row in place.
    Q_EMIT dataChanged(this->index(row, 0), this->index(row, columnCount() - 1));
    Q_EMIT edited(EditResult::Saved);
    return EditResult::Saved;
}

// The test archive of the debug menu: a debug location and generated months
// from January 1999 to December 2004.
#include "store/SkyloomDataManager.h"

#include "platform/Diagnostics.h"
#include "platform/Settings.h"
#include "weather/DataSelector.h"
#include "store/LocalTime.h"

#include <QFileInfo>

#include <cmath>

namespace {
QDateTime fromSeconds(double t) { return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(t * 1000.0))); }
} // namespace

void SkyloomDataManager::setLocationForTest()
{
    Settings::Location1_URL1.set(QStringLiteral("No URL"));
    Settings::Location1.set(QStringLiteral("Debug Location 1"));
    Settings::Location1InUse.setStored(QStringLiteral("YES"));
    Settings::Location1decoderName1.set(QStringLiteral("No Decoder"));
}

double SkyloomDataManager::getTestData(int selector)
{
    Q_UNUSED(selector)
    return 0;
}

// A month that holds data already: its month data file, or a predecessor's
// file that the next start would convert into one.
bool SkyloomDataManager::monthFileExists(int year, int month)
{
    const QDateTime date = fromSeconds(LocalTime::join(year, month, 1, 0, 1, 0));
    for (const QString& path : {getNewPathForYear(year, month, false), getV2PathForDate(date, false),
                                getXMLPathForDate(date, false)})
        if (!path.isEmpty() && QFileInfo::exists(path))
            return true;
    return false;
}

// Every minute that the month's local calendar holds becomes a real sample of
// the generated values with its own time; the minutes skipped when the clocks
// go forward stay empty.
void SkyloomDataManager::fillWithTestData(MonthData& month, int year, int monthNumber)
{
    SampleSlot slot;
    slot.validation = SampleValidation::Real;
    slot.set(SampleKey::Temperature, float(getTestData(kSelTemperature)));
    slot.set(SampleKey::Dewpoint, float(getTestData(kSelDewpoint)));
    slot.set(SampleKey::Windchill, float(getTestData(kSelWindchill)));
    slot.set(SampleKey::RH, float(getTestData(kSelHumidity)));
    slot.set(SampleKey::Pressure, float(getTestData(kSelPressure)));
    slot.set(SampleKey::Windspeed, float(getTestData(kSelWindspeed)));
    slot.set(SampleKey::Winddirection, float(getTestData(kSelWindDirection)));
    slot.set(SampleKey::Precipitation, 0);
    slot.set(SampleKey::TotalRain, 0);
    slot.set(SampleKey::Visibility, 0);
    slot.setConditionsUtf8("N/A");

    LocalTime::Splitter splitter;
    const int64_t slotCount = int64_t(month.sampleArray.size());
    for (int64_t t = int64_t(LocalTime::join(year, monthNumber, 1));; t += 60) {
        const LocalTime::Parts p = splitter.split(t);
        if (p.month != monthNumber || p.year != year)
            break;
        const int64_t k = int64_t(p.day - 1) * 1440 + p.hour * 60 + p.minute;
        if (k < 0 || k >= slotCount)
            continue;
        slot.setTime(double(t));
        month.sampleArray[size_t(k)] = slot;
    }
}

void SkyloomDataManager::generateDebugArchive()
{
    setLocationForTest();
    {
        // Initialising a month replaces the loaded one: keep its changes first.
        QMutexLocker locker(&m_lock);
        saveDataSet();
    }
    for (int year = 1999; year <= 2004; ++year) {
        for (int month = 1; month <= 12; ++month) {
            QMutexLocker locker(&m_lock);
            if (monthFileExists(year, month)) {
                SL_DIAG(QStringLiteral("Test data: %1/%2 holds data already; left as it is.").arg(year).arg(month));
                continue;
            }
            if (initialiseMonth(fromSeconds(LocalTime::join(year, month, 1, 0, 0, 1)), true))
                saveDataSet();
        }
        userLog(QStringLiteral("Created test data for year %1, location %2").arg(year).arg(m_location + 1));
    }
    QMutexLocker locker(&m_lock);
    loadCurrentMonthData();
}

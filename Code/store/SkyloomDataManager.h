#pragma once
#include "store/ChangePeriod.h"
#include "store/HourlyStatsFile.h"
#include "store/MinMaxRecord.h"
#include "store/MinMaxWalk.h"
#include "store/LocalTime.h"
#include "store/MinuteSample.h"
#include "store/MonthFile.h"
#include "store/SampleSlot.h"
#include "store/StoreHost.h"
#include "store/StoreLock.h"
#include "weather/WeatherSample.h"

#include <QDateTime>
#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class SkyloomController;
class StationArchive;
struct DailyIndexList;
struct WindRunData;

// The sample store: every stored minute of weather data, one month data file
// per calendar month with its hourly statistics file, the month in memory for
// editing (the month dictionary), and the cache of months addressed by the
// sample index (0 = the minute of the latest update, larger = further back).
//
// Locking: one recursive lock (lock()). Every lookup by index or date, every
// change of the month dictionary and every file read or write holds it. A
// record answered by a lookup stays valid while its reader holds the lock
// (across the lookup and the use), and never beyond the next rebuild of the
// cache; readers copy what they keep.
//
// Memory: the cache holds at most monthArrayBudget() month arrays. Beyond it
// the least recently read month array is released and re-read from its file
// when it is next asked for. Never released: the current month, and any month
// read during the current hold of the lock (so a walk keeps the months it is
// walking, and a record answered to a lock holder stays in place).
class SkyloomDataManager
{
public:
    static constexpr int64_t kOldestIndexUnset = 2000000000;
    static constexpr int64_t kMonthRecords = 44640;       // 31 days of minutes
    static constexpr int kYearSlots = 50;
    static constexpr int64_t kDirectReadIndex = 26280000; // 50 x 365 days of minutes
    // Month arrays (17 MB each) the cache keeps: a year of months back from
    // the current one and one more.
    static constexpr int kMonthArrayBudget = 14;

    struct MonthCacheSlot
    {
        int64_t start_index = -1;
        int64_t end_index = -1;
        std::unique_ptr<MinuteSample[]> samples; // kMonthRecords records once read
        int64_t lastUse = 0;                     // when a lookup last read this month
        uint64_t hold = 0;                       // the hold of the lock that last read it
    };
    struct YearCacheSlot
    {
        int64_t start_index = -1;
        int64_t end_index = -1;
        MonthCacheSlot months[12];
    };
    struct SampleCache
    {
        int64_t start_index = 0;
        int64_t end_index = 0;
        YearCacheSlot years[kYearSlots];
        int64_t initted = 0;
    };

    SkyloomDataManager();
    ~SkyloomDataManager();
    SkyloomDataManager(const SkyloomDataManager&) = delete;
    SkyloomDataManager& operator=(const SkyloomDataManager&) = delete;

    // What the store reports to, and reads of, the program around it; both
    // belong to the caller and outlive the store. Nullptr: the defaults.
    void setHost(StoreHost* host, StoreValueSource* values);
    void setMyController(SkyloomController* controller);
    StoreLock& lock() { return m_lock; }

    // --- set-up, folders and month paths
    bool init(int location);
    void initLocation();
    void createLocation();
    void eraseLocation();
    void check_Skyloom_data_directory();
    bool wasSkyloomInstalled() const { return m_madeDataFolder; }
    int location() const { return m_location; }
    QString getCorePath() const;
    QString getNewPathForDate(const QDateTime& date, bool write);
    QString getNewPathForYear(int year, int month, bool write);
    QString getV2PathForDate(const QDateTime& date, bool write);
    QString getXMLPathForDate(const QDateTime& date, bool write);
    void fixUpHoles();
    bool initialiseMonth(const QDateTime& firstDate, bool genDebugData);
    void saveDataSet();
    void updateDataSet(int64_t first, int64_t last);
    void loadCurrentMonthData();
    // Any thread (the statistics threads and the remote series ask it beside
    // the main thread's writes).
    int64_t getOldestIndex() const { return m_oldestIndex.load(std::memory_order_relaxed); }
    // The index of the oldest minute that holds a reading (real or a
    // repeat), searching from getOldestIndex() towards now; 0 when none.
    int64_t firstHeldIndex();
    // The same from the oldest month's first minute, which lies a little
    // beyond getOldestIndex(): the first minute the store holds; 0 when none.
    int64_t firstStoredIndex();
    // The index of the station's very first sample (firstStoredIndex), kept
    // while the stored minutes stay as they were; -1 while the store holds
    // none.
    int64_t firstSampleIndex();
    static int getDaysInMonth(const QDateTime& date);
    static int getDaysInMonthYear(int month, int year);
    static int64_t getNumberOfSamplesInMonth(int month, int year);
    static int getDaysInYear(const QDateTime& date);
    static int getDaysInScalarYear(int year);

    // --- the month data file and hourly statistics file
    // The month dictionary (none when no month is loaded). Use under lock().
    MonthData* monthData1Dict() { return m_month.get(); }
    bool DM_is_dirty() const { return m_dirty; }
    void setDirty(bool dirty) { m_dirty = dirty; }
    int lastMonthLoaded() const { return m_loadedMonth; }
    int lastYearLoaded() const { return m_loadedYear; }
    // Each returns false when the file could not be written.
    bool create_pv2_file_from_dict(const QString& path);
    bool update_pv2_file_from_dict(const QString& path, int64_t fromSample, int64_t toSample);
    void load_dict_from_pv2_file(const QString& path, int month, int year);
    void load_dict_from_pv2_file_no_path(int month, int year);
    static int64_t get_number_of_entries_from_pv2_file(const QString& path, int month, int year);
    bool calcStats(const QString& path);
    // Writes the hourly statistics file of a month again from its month data
    // file (the month in memory stays loaded). False when that file is
    // missing or cannot be read.
    bool rebuildHourlyStats(int year, int month);
    // The hourly statistics' items of the hour holding `index` as they stood
    // at that minute: its stored minutes up to `index`, by the file's rules.
    // False when the cache does not hold the index.
    bool hourSoFar(int64_t index, HourlyStatsItem (&items)[HourlyStatsFile::kItems]);
    // The same over the local day holding `index`, from its 00:00 up to
    // `index`, taken as one span: each average is the mean of the day's
    // readings, however they lie in its hours.
    bool daySoFar(int64_t index, HourlyStatsItem (&items)[HourlyStatsFile::kItems]);
    // The same over the minutes from index `first` up to index `last` taken
    // as one span (a part of an hour, or a run of hours or days): each
    // average the mean of the span's readings, the wind direction's the mean
    // of its winds as vectors. Each item's minutes count from `first` (up to
    // 32767). Takes lock() for the whole walk, so that no new minute moves
    // the indexes on the way.
    bool minutesOfSpan(int64_t first, int64_t last, HourlyStatsItem (&items)[HourlyStatsFile::kItems]);
    static QDateTime firstSecondOfMonth(const QDateTime& date);

    // --- the month cache
    void sampleCacheInit();
    void initCacheData(int64_t yearSlot, int64_t monthSlot);
    void sampleCacheWrite(const SampleSlot& sample, int64_t monthlyIndex);
    const MinuteSample* sampleCacheRead(const QDateTime& date);
    const MinuteSample* sampleCacheReadByIndex(int64_t index);
    const SampleCache& sampleCache() const { return m_cache; }
    // The month arrays held now, and how many the cache keeps beyond the
    // current hold of the lock (at least 2: the current month and one more).
    int monthArraysHeld() const;
    int monthArrayBudget() const { return m_monthArrayBudget; }
    void setMonthArrayBudget(int budget);
    const MinuteSample& voidSample() const { return m_void; }

    // --- access by index and date
    const MinuteSample& getSampleByIndex(int64_t index);
    // The records of consecutive minutes from `index` towards older ones that
    // lie in one month array of the cache: *first is the record of `index`
    // and the record of index + j is first[-j], for j below the answer. 0 when
    // the cache does not hold `index` (getSampleByIndex answers it then).
    // Use under lock(); the records stay in place until the hold ends.
    int64_t sampleRunByIndex(int64_t index, const MinuteSample** first);
    // A month array of its own for a walk that passes over each month once
    // (walkOldestFirst over years): a month the cache does not hold is read
    // into it whole rather than into the cache, so that a walk over the years
    // leaves the cache, and the memory it takes, as it was.
    struct OwnMonth
    {
        std::unique_ptr<MinuteSample[]> records; // kMonthRecords records once used
        int year = 0;
        int month = 0;
        int64_t generation = -1;                 // the store's state it was read in
    };
    // Whether `index` is the extra index at the start of an older month,
    // which reads that month's first minute a second time.
    bool repeatsFirstMinute(int64_t index);
    // A reader for a walk over the past that passes over each month once,
    // step by step (the export). The current month and the months the cache
    // holds are read from the cache; any other month is read from its file a
    // minute at a time, only the lines of the minutes asked for
    // (MonthFile::Minutes), so that a walk over the years leaves the cache,
    // and the memory it takes, as it was. Of those months it keeps two: the
    // walk's and the one beside it that a step near the month's edge looks
    // into.
    class PassingReader
    {
    public:
        // Of the lines read, only the quantities in `keys` (1 << SampleKey).
        explicit PassingReader(uint64_t keys = ~uint64_t(0));
        ~PassingReader();
        PassingReader(const PassingReader&) = delete;
        PassingReader& operator=(const PassingReader&) = delete;

    private:
        friend class SkyloomDataManager;
        struct Month;
        Month& month(int year, int month, int64_t generation, SkyloomDataManager& store);
        std::unique_ptr<Month> m_months[2];
        uint64_t m_keys;
        MinuteSample m_record{};  // the record last answered from a month's file
    };
    // The reading a step of a walk over the past stands for (a raw export's
    // row): the newest minute at or before `index`, and not older than
    // `oldest` (the walk's period), that holds a reading taken there (real,
    // or a repeat of one; a filled copy of a neighbour is none), taken no
    // longer than the sampling period in force then before the step. No
    // setting records that period, so the stored readings' own spacing gives
    // it: the minutes from the reading before (taken at most kReadingReach
    // minutes earlier; the older readings may lie before `oldest`), or, for
    // the first reading after a stop, from the reading after it; a reading
    // with none within kReadingReach minutes on either side stands for its
    // own minute alone. Reach and spacing are real minutes between the
    // readings' own times (and the step's moment), not indexes: the hour the
    // clocks skip counts nothing, and in the hour they repeat the reading
    // before is the one taken before, whichever pass its index holds. Index
    // -1 for none: nothing was sampled then. Use
    // under lock(): the record stays in place until the hold ends and
    // `reader` is next used.
    // Not readingStandsAt's rule: a step asks which reading the sampling
    // period in force covers (a station that logs every 15 minutes covers
    // each step between its readings), counted in real minutes across the
    // clocks' changes, from the readings themselves and never from a copy.
    static constexpr int kReadingReach = 15;
    struct StepReading
    {
        int64_t index = -1;
        const MinuteSample* record = nullptr;
    };
    StepReading readingAtStep(int64_t index, int64_t oldest, PassingReader& reader);
    // What a record the store answered is (MinuteSample.h tells the kinds).
    static MinuteKind kindOf(const MinuteSample& s) { return SampleValidation::kindOf(s.validation); }
    // Whether a record holds a sample: real or a repeat; not a filled copy,
    // nor a minute never stored or out of the store's reach.
    static bool holdsSample(const MinuteSample& s);
    // Whether a record holds a reading the station delivered: real, neither
    // a repeat of suspect data nor a copy (the readers that count what the
    // station gave: enough data to analyse, a rain minute).
    static bool takenFromStation(const MinuteSample& s) { return kindOf(s) == MinuteKind::Real; }
    // Whether the minute at `index` (an hourly export's row) carries a
    // sample, its own or a filled copy of a neighbour's, read through
    // `reader`. Takes lock() itself.
    bool holdsMinute(int64_t index, PassingReader& reader);
    // The kind of the minute at `index`.
    MinuteKind kindAt(int64_t index);
    // What a graph shows at a minute (MinuteShown), of a record and at `index`.
    static MinuteShown shownOf(const MinuteSample& s) { return SampleValidation::shownOf(s.validation); }
    MinuteShown shownAt(int64_t index);
    int isCurrentEntryValid() const { return m_currentValidity; }
    // The kind of the newest stored sample.
    MinuteKind currentEntryKind() const { return SampleValidation::kindOf(m_currentValidity); }
    // Whether the newest stored sample shows a reading of the station (not a
    // repeat of suspect data), as a graph shows it (MinuteShown).
    bool currentEntryFromStation() const
    {
        return SampleValidation::shownOf(m_currentValidity) == MinuteShown::Reading;
    }
    void setCurrentEntryValidity(int validity) { m_currentValidity = validity; }
    static int64_t getCurrentSampleIndex();
    // Every step between a sample index and a local date goes through these:
    // the index counts local wall-clock minutes (LocalTime::MinuteIndex) back
    // from the minute of the latest update. A date after that minute gives 0.
    // They take no lock: the reference minute is kept apart from the cache.
    LocalTime::MinuteIndex minuteIndex() const;
    LocalTime::Parts partsOfIndex(int64_t index) const;
    int64_t indexOfParts(const LocalTime::Parts& minute) const;
    // The index of the minute `minutes` wall-clock minutes before `index`.
    int64_t indexMinutesBefore(int64_t index, int64_t minutes) const;
    int64_t getIndexFromDate(const QDateTime& date) const;
    int64_t getStartOfDayIndexFromdate(const QDateTime& date) const;
    // The moment of the minute an index addresses; in the repeated hour the
    // pass that lies that many minutes before the latest update.
    QDateTime getDateFromIndex(int64_t index) const;
    // The same moment in seconds since 1970, with no date made on the way.
    double momentOfIndex(int64_t index) const;
    int getIndexModDay(int64_t index) const;
    const MinuteSample& getSample(const QDateTime& date);
    int64_t getSampleDictIndex(const QDateTime& date);
    bool setSampleByDate(const QDateTime& date, const SampleSlot& sample);
    bool setSampleByDateSearch(double time, const SampleSlot& sample, int64_t index);
    QDateTime get_date_of_last_sample() const;
    double getTIofLastSample() const { return m_timeOfLatestUpdate; }
    void setTimeOfLastGoodSample(double ignored);
    int64_t lastEditedElement() const { return m_lastEditElement; }

    // --- the write path, gap filling, period minima and maxima, totals
    // The station's archive for gap filling (not owned; nullptr = none).
    void setStationArchive(StationArchive* archive);
    // The one write path of a new minute: the cycle's sample, metric. A
    // quantity the sample lacks is left out of the minute (its month line
    // leaves the field out, its cached record reads NaN), but for the rain
    // rate, which a conditions text may suggest.
    void insertSample(const WeatherSample& sample, int validation, bool save_data);
    // Stores a repeat of the newest stored minute's readings (validation 1).
    void insert_synth_data(bool save_data);
    // Pre-fills the minutes after the new sample and rebuilds a long gap
    // before it; true when it rewrote the month data file itself. Called by
    // the write path without the lock held: it takes the lock for its work on
    // the store, never while it reads the station's archive.
    bool interpolateSamples();
    // The rain rate (mm/h) that the words of a conditions text suggest.
    static double calc_precipitation(const QString& conditions);
    // Files a weather picture as imagery of a date beside the month data.
    bool insertImage(const QByteArray& picture, const QDateTime& date);
    bool haveSavedFirstSample() const { return m_firstWriteComplete; }

    static void initMinMaxStruct(MinMaxRecord* record);
    MinMaxRecord initMinMaxOverPeriodInHours(double hours, int64_t startIndex, bool use_invalid, bool convert,
                                             bool adjust_for_graphs);
    MinMaxRecord initMinMaxOverPeriodInHoursStartIndexUseInvalidAdjustForGraphs(double hours, int64_t startIndex,
                                                                               bool use_invalid,
                                                                               bool adjust_for_graphs);
    void initAnnualMinMax();
    MinMaxRecord useAnnualMinMax();
    void convertMinMaxStruct(MinMaxRecord* record);
    double get_max_item_converted(int selector);
    double get_min_item_converted(int selector);
    MinMaxRecord minMaxCurrent();
    // How often the year so far was computed by a walk over the whole year
    // (the other times the running figures took only the new minutes).
    int64_t annualMinMaxFullWalks() const { return m_annualFullWalks; }

    double getTotalPrecipitationOverPeriod(double hours, int64_t startIndex, bool use_invalid);
    double getTotalPrecipitationOverPeriodUnconverted(double hours, int64_t startIndex, bool use_invalid);
    // The wind run of the period's minutes in the user's units, by the
    // hourly statistics' rule (HourlyStatsFile::MinuteCredit): each sample,
    // real or a repeat, counts for its own minute and the minutes without a
    // sample just before it across a short gap; a filled copy counts only
    // so, through the sample it stands in for. With `use_invalid` every
    // minute counts its own wind. NaN when no minute counted holds a wind
    // reading.
    double getWindRunOverPeriodConverted(double hours, int64_t startIndex, bool use_invalid);
    // The rain of real minutes (edits applied) and the wind run as the two
    // above count them; none when no minute they count holds a reading of
    // the rain counter (and no edit adds rain) or of the wind speed.
    std::optional<double> getTotalPrecipitationOverPeriodIfRead(double hours, int64_t startIndex);
    std::optional<double> getWindRunOverPeriodIfRead(double hours, int64_t startIndex);
    // Today's rain in the user's units, edits applied; none before today's
    // first stored minute and when no minute of today holds a reading of the
    // rain counter and no edit adds rain.
    std::optional<double> getDailyRainConverted();
    // The same in millimetres, edits left out.
    std::optional<double> getDailyRainUnconverted();
    // Today's rain as it stood an hour ago (index 60), by the same rule; 0
    // when today had not begun then, none as above or when no minute of
    // today up to then holds a reading of the rain counter (and no edit adds
    // rain).
    std::optional<double> getDailyRain1HourAgoConverted();
    double getDailyRainWithCurrent(double currentTotalRainMM);
    // The same; none when no minute of today holds a reading of the rain
    // counter (getDailyRainConverted), so there is no start to count on from.
    // Before today's first stored minute: the counter's rise since yesterday's
    // last minute when that is the newest stored one, else 0.
    std::optional<double> getDailyRainWithCurrentIfRead(double currentTotalRainMM);
    // The rain (mm) of the local day of the minute at `index` up to that
    // minute, by the same rule as today's; none when no reading stands for
    // the minute (readingStandsAt: between two samples of a station that
    // samples every few minutes the day's rain stays known), or when no
    // minute of its day up to it holds a reading of the rain counter.
    std::optional<double> getDailyRainAtIndex(int64_t index);
    // getDailyRainAtIndex of each index, the indexes of one day in one walk
    // of its minutes; the minutes of months that only their files hold are
    // read from them outside the store's lock, only their rain counters.
    std::vector<std::optional<double>> getDailyRainSeries(const std::vector<int64_t>& indexes);
    // The rain of the last 24 hours; none when no minute of them holds a
    // reading of the rain counter.
    std::optional<double> get24HrRain();
    double getLastKnownRawRainInMM();
    // Today's wind run in the user's units: the wind run of today's stored
    // minutes as getWindRunOverPeriodConverted counts them, from today's
    // midnight to index 0; NaN while none of them holds a wind reading.
    double getDailyWindRun();
    // Today's highest wind speed of the statistics; NaN before today's first
    // stored minute.
    double getDailyMaxWindSpeedConverted();
    // Drops the cached answers that depend on the units (the day's wind run
    // and highest wind speed).
    void tellDataManagerUnitsHaveChanged();

    // --- values at an index
    double getTemperatureAtIndexConverted(int64_t index);
    double getDewpointAtIndexConverted(int64_t index);
    double getWindchillAtIndexConverted(int64_t index);
    double getPressureAtIndexConverted(int64_t index);
    double getWindspeedAtIndexConverted(int64_t index);
    double getGustAtIndexConverted(int64_t index);
    double getWinddirectionAtIndex(int64_t index);
    double getPrecipitationAtIndexConverted(int64_t index);
    double getTotalRainInMMAtIndexConverted(int64_t index);
    double getRHAtIndexConverted(int64_t index);
    double getIntRHAtIndexConverted(int64_t index);
    double getIntTemperatureAtIndexConverted(int64_t index);
    double getSolarRadiationAtIndexConverted(int64_t index);
    double getUVAtIndexConverted(int64_t index);
    double getHeatIndexAtIndexInC(int64_t index);
    double getHeatIndexAtIndexConverted(int64_t index);
    double getCloudBaseAtIndex(int64_t index);
    double getCloudBaseAtIndexConverted(int64_t index);
    // The newest sample's cloud base and synthetic channel n (0-4), in the
    // user's units; none when it lacks them.
    std::optional<double> get_current_cloud_base_converted();
    double getATAusAtIndexConverted(int64_t index);
    double getATUSAtIndexConverted(int64_t index);
    double getHumidexAtIndexConverted(int64_t index);
    double getSynthChannelAtIndexConverted(int64_t index, int synthChannel);
    std::optional<double> get_current_synthetic_data_converted(int synthChannel);
    double getSyntheticData1HourAgoConverted(int synthChannel);
    double get_data_converted_at_index(int selector, int64_t index);
    // The stored metric value of a station ChannelType at a sample index, with
    // the digits the month file holds (cloud base 500 in feet and heat index
    // 501 derived from the stored minute). Nothing when the minute holds no
    // reading (empty, or filled in memory from a neighbour), or for a type
    // the minute does not hold as such (daily rain, wind run).
    std::optional<double> getStoredChannelValue(int channelType, int64_t index);
    // getStoredChannelValue of each index up to getOldestIndex() (none
    // beyond), read together as one moment of the store (for long series):
    // the minutes that the cache or the month
    // in memory holds are read in one short hold of the lock; those of other
    // months are read afterwards from their files, outside the lock, each
    // file once and only the lines of the minutes asked for, and the cache
    // is left as it was.
    std::vector<std::optional<double>> getStoredChannelSeries(int channelType, const std::vector<int64_t>& indexes);
    // The value getStoredChannelValue answers for a stored minute.
    static std::optional<double> storedChannelValue(const MinuteSample& minute, int channelType);
    double getDataAtIndexConverted(int selector, int64_t index);
    QString get_conditions_at_index(int64_t index);
    QString getDateAtIndexAsString(int64_t index);
    QString getDateAtIndexAsStringISO(int64_t index);
    QString getDateAtIndexAsStringISOHoursOnly(int64_t index);

    // --- units (the conversion of stored metric values to the user's units)
    double convert(double value, int selector);
    double reverseConvert(double value, int selector);
    int get_units(int selector);
    void set_units();

    // --- current and past values, wind, key strings and test data
    // The answer of a change or past value that has no value.
    static constexpr double kNoValue = 10000000;

    // Current values: those of the newest sample (StoreValueSource::
    // newestSample), in stored units or converted (a flag of 0 gives stored
    // units; for pressure 3 does too). Wind speed and direction are the
    // sample's averages, the gust its highest wind since the last sample, as
    // the write path stores them. None when the newest sample lacks the
    // quantity, and before the station's first reading of a run; a derived
    // value (wind chill, heat index, apparent temperatures, humidex) is the
    // sample's own, none when one of its inputs is missing.
    std::optional<double> get_current_temperature() const { return currentReading(SampleKey::Temperature); }
    std::optional<double> get_current_dewpoint() const { return currentReading(SampleKey::Dewpoint); }
    std::optional<double> get_current_pressure() const { return currentReading(SampleKey::Pressure); }
    std::optional<double> get_current_windspeed() const { return currentReading(SampleKey::Windspeed); }
    std::optional<double> get_current_winddirection() const { return currentReading(SampleKey::Winddirection); }
    std::optional<double> get_current_rain_rate() const { return currentReading(SampleKey::Precipitation); }
    std::optional<double> get_current_rh() const { return currentReading(SampleKey::RH); }
    std::optional<double> get_current_int_humidity() const { return currentReading(SampleKey::IntRH); }
    std::optional<double> get_current_solar_radiation() const { return currentReading(SampleKey::Solar); }
    std::optional<double> get_current_uv_index() const { return currentReading(SampleKey::UV); }
    std::optional<double> get_current_temperature_in_units(int flag);
    std::optional<double> get_current_int_temperature_in_units(int flag);
    std::optional<double> get_current_windchill_in_units(int flag);
    std::optional<double> get_current_dewpoint_in_units(int flag);
    std::optional<double> get_current_pressure_in_units(int flag);
    std::optional<double> get_current_windspeed_in_units(int flag);
    std::optional<double> get_current_gust_in_units(int flag);
    std::optional<double> get_current_temperature_converted();
    std::optional<double> get_current_internal_temperature_converted();
    std::optional<double> get_current_dewpoint_converted();
    std::optional<double> get_current_windchill_converted();
    std::optional<double> get_current_pressure_converted();
    std::optional<double> get_current_windspeed_converted();
    std::optional<double> get_current_gust_converted();
    std::optional<double> get_current_rain_rate_converted();
    std::optional<double> get_current_apparent_temp_aus_converted();
    std::optional<double> get_current_apparent_temp_us_converted();
    std::optional<double> get_current_humidex_converted();
    std::optional<double> get_current_heat_index_converted();
    // 1, 2, 3, 4, 5, 7: converted as above; 6 the wind direction in degrees;
    // 9 the humidity. None for a quantity the newest sample lacks and for
    // any other selector.
    std::optional<double> getCurrentValueConverted(int selector);

    // Past values. A sample "m minutes ago" is the stored minute of the date
    // now - m minutes; the derived quantities (cloud base, apparent
    // temperatures, humidex) are read at sample index m.
    MinuteSample getSampleInPastMinutes(int64_t minutes);
    bool isDataValid1HourAgo();
    bool isDataValid24HoursAgo();
    bool isDataValidXHoursAgo(double hours);
    // Whether a reading stands for the minute `minutes` before now
    // (readingStandsAt); false for a number of minutes out of reach.
    bool readingStoodMinutesAgo(int64_t minutes);
    double getTemperature1HourAgoConverted();
    double getTemperature1HourAgo();
    double getInternalTemperature1HourAgoConverted();
    double getInternalTemperature1HourAgo();
    double getDewpoint1HourAgoConverted();
    double getDewpoint1HourAgo();
    double getWindchill1HourAgoConverted();
    double getWindchill1HourAgo();
    double getPressure1HourAgoConverted();
    double getPressure1HourAgo();
    double getWindspeed1HourAgoConverted();
    double getWindspeed1HourAgo();
    double getWindGust1HourAgoConverted();
    double getWindGust1HourAgo();
    double getPrecipitation1HourAgoConverted();
    double getPrecipitation1HourAgo();
    // Today's rain up to an hour ago (user units, and millimetres); kNoValue for none.
    double getDailyPrecipitation1HourAgoConverted();
    double getDailyPrecipitation1HourAgo();
    double getRH1HourAgoConverted();
    double getInternalRH1HourAgoConverted();
    double getWindDirection1HourAgoConverted();
    double getSolarRadiation1HourAgoConverted();
    double getUV1HourAgoConverted();
    double getHeatIndex1HourAgoConverted();
    double getPressure3HoursAgoConverted();
    double getPressure3HoursAgo();
    double getApparentTempAus1HourAgoConverted();
    double getApparentTempUS1HourAgoConverted();
    double getHumidex1HourAgoConverted();
    double getCloudBase1HourAgoConverted();
    double getApparentTempAus24HoursAgoConverted();
    double getApparentTempUS24HoursAgoConverted();
    double getHumidex24HoursAgoConverted();
    double getPressure3HourDeltaConverted();

    // --- changes over a period (the one computation of them)
    using ChangePeriod = ::ChangePeriod;
    // Quantities a change and a past reading are taken of besides the stored
    // keys: each computed from a stored minute's readings (metric; the cloud
    // base in feet), none when a minute lacks one of them.
    enum DerivedKey : int {
        HeatIndexKey = SampleKey::Count, CloudBaseKey, ApparentAusKey, ApparentUSKey, HumidexKey, DerivedKeyEnd
    };
    // The key (stored or derived) of a DataSelector's quantity; -1 for a
    // selector that has no reading of its own to change (wind direction is
    // one for its past reading only).
    static int keyOfSelector(int selector);
    // The same for a station ChannelType (cloud base 500 and heat index 501
    // included); -1 for none.
    static int keyOfChannel(int channelType);
    // A key's value in a sample as the write path stores it (the average
    // wind, the highest gust since the last sample ...); none when it lacks it.
    static std::optional<double> sampleValueOfKey(const WeatherSample& sample, int key);
    // The value a change of a key over a period ends at, now: the newest
    // sample's reading of the quantity the minutes keep (the average wind
    // speed, as a stored minute holds it, for either wind speed), but the
    // station's direction for the wind direction; with the month file's
    // digits. Every change over a period (the tags' and the scripting keys')
    // ends at it.
    static std::optional<double> changeEndValue(const WeatherSample& newest, int key);
    // The change of a stored quantity (a SampleKey) over `period`: `now`, the
    // newest sample's value (metric), less the stored minute's value at the
    // start of the period, with the digits the month file holds. In the units
    // of DataSelector `selector` (both ends converted) when it is not 0, else
    // metric. None unless both ends hold a reading: `now` is none, or the
    // minute at the start holds nothing (empty, void) or only the file's
    // stand-in for a missing reading (storedReading). The rain total
    // (TotalRain) changes by the rain the store counts from the start to now,
    // `now` being the station's rain counter: a counter that fell adds nothing.
    // A wind direction's change subtracts the degrees as plain numbers.
    std::optional<double> changeOverPeriod(int key, std::optional<double> now, ChangePeriod period, int selector = 0);
    // The stored reading a change over `period` starts from, the reading x
    // hours ago (metric, the file's digits): the reading that stands for that
    // minute (standingReadingAt); none when none does. A reader
    // that takes the difference itself (the barometer dial) starts from it.
    std::optional<double> readingAtPeriodStart(int key, ChangePeriod period);
    // The same for a DataSelector, in its user units; kNoValue for none.
    double readingAgoConverted(int selector, ChangePeriod period);
    // The change of a DataSelector's quantity over `period` from the newest
    // sample (StoreValueSource::newestSample), in its user units; kNoValue
    // for none. The wind direction's starts from the sample's direction (not
    // its average), as changeOverPeriod subtracts degrees.
    double changeOfSelector(int selector, ChangePeriod period);
    // Whether a minute holds a reading of a quantity, and which: the reading
    // of a key (stored or derived) with the month file's digits; none unless
    // the minute holds a sample (holdsSample: a filled copy holds none) and
    // the value is a number that is not the file's stand-in for a missing
    // one (SampleKey::standsInForMissing). A derived key needs every reading
    // it is formed from.
    static std::optional<double> storedReading(const MinuteSample& sample, int key);
    // The reading a minute carries for a walk that shows the value standing
    // at each minute (a graph, the value at an index, the start of a
    // change): storedReading, or for a filled copy the reading it copies.
    static std::optional<double> carriedReading(const MinuteSample& sample, int key);
    // The reading that stands for the minute at `index`, which a sum over
    // the minutes or a past minute handed on takes for it: the reading the
    // minute holds (storedReading), or for a filled copy lying between two
    // samples at most HourlyStatsFile::kLongestFilledGap minutes apart (a
    // gap the statistics count to the sample after it) the reading it copies.
    // None for any other minute: never stored, out of the store's reach, or
    // a copy across a longer gap (the station or the program was off).
    // Takes lock() itself.
    std::optional<double> standingReadingAt(int key, int64_t index);
    // Whether a reading stands for the minute at `index`, as above.
    bool readingStandsAt(int64_t index);
    // storedReading of the minute at `index`, as a walk over a period's
    // minutes counts it: a filled copy (the minutes a first sample back-fills,
    // a month file's gap) is none. Takes lock() itself.
    std::optional<double> readingAtIndex(int key, int64_t index);
    // The key a station ChannelType is stored under; -1 for none.
    static int storedKeyOfChannel(int channelType);

    // Changes and past values by DataSelector; kNoValue when the past sample
    // is not valid or the quantity has no change.
    double getHourDelta(int selector);
    double get24HourDelta(int selector);
    double getData24HrsAgoConverted(int selector);
    double getDataXHrsAgoConverted(int selector, double hoursAgo);

    // Today and the recent past. Dates that do not exist are invalid QDateTimes.
    // Today is the local calendar day of now (its fields at 00:00); every
    // reader finds its minutes through the sample index (minuteIndex), never
    // by counting the clock's hours and minutes, so that between samples the
    // day still begins at its own midnight.
    LocalTime::Parts today() const;
    // Whether a moment lies on today's local calendar day.
    bool isToday(const QDateTime& date) const;
    // The sample index of today's 00:00; -1 while today holds no stored
    // minute yet (the newest is of the day before), so that a range from it
    // to index 0 is empty.
    int64_t getStartIndexOfToday() const;
    // Whether the index is one of today's stored minutes (none before
    // today's first: index 0 is then a minute of an earlier day).
    bool isIndexToday(int64_t index) const;
    // Today's stored minutes as a period of hours back from index 0, for the
    // queries that take hours (hours x 60 minutes, today's 00:00 the oldest):
    // negative (an empty period) while there are none.
    double hoursOfToday() const;
    int64_t getLastKnownGoodSampleIndex();
    int64_t getLastKnownHistoricalSampleIndex() const { return last_known_historical_sample; }
    QDateTime getDateOfLastRainRate();
    QDateTime getStartOfRainStorm();
    void getDailyIndexes(DailyIndexList& list, const QDateTime& date);
    // Set by the write path with each new minute: getLastKnownGoodSampleIndex
    // taken before the minute enters the cache.
    int64_t last_known_historical_sample = 0;

    // Wind run by bearing, dominant direction, wind rose and compass names.
    // Ranges run from the older (larger) sample index to the newer one.
    void getWindRunData(WindRunData& data, int64_t oldest, int64_t newest, bool includeLive);
    int getWindRunMaxBearing5DegreeSectors(int64_t oldest, int64_t newest);
    int getWindRunMaxBearing5DegreeSectorsHrs(int64_t oldest, int64_t newest);
    int getDomWindDirectionTodayDegrees();
    int getDomWindDirectionDegrees(int64_t oldest, int64_t newest);
    int getDomWindDirectionDegreesHrs(int64_t oldest, int64_t newest);
    QString getDomWindDirectionToday16ShortString();
    QString getWindRoseData(double sectors);
    QString getWindRoseDataFromTo(double sectors, int64_t oldest, int64_t newest);
    int BearingRangeFrom10();
    int BearingRangeTo10();
    static QString getWindDirectionFromParam(double bearing);
    QString getWindDirection16ShortString();
    static QString getDirectionAsCompass(double bearing, int units);
    static QString getDirectionAsCompassFullyExpanded(double bearing, int units);
    static QString getDirectionAsCompassMoreEnglish(double bearing, int units);

    // Key strings of web pages (positions 0-10; 11-15 are never set) and trends.
    // The current values are those of `now`, the newest sample, never a
    // stored minute; a quantity it lacks reads "N/A".
    void generateWebKeyData(const WeatherSample& now);
    QString getDataAsString(int position) const;
    static QString fill_delta_str(double change, int selector, bool scrolled);
    QString getBarometericTrendString();
    int getBarometericTrendNumeric();
    QString getCurrentWindDirectionAsStringInDegrees(const WeatherSample& now);

    // Test data: a debug location and generated months 1999-2004.
    void generateDebugArchive();
    void setLocationForTest();
    static double getTestData(int selector);

private:
    // The hourly file's items of the minutes from index `first` (the start
    // of an hour, or of a day: `dayStart`) up to `index`.
    bool itemsSince(int64_t first, bool dayStart, int64_t index, HourlyStatsItem (&items)[HourlyStatsFile::kItems]);

    // --- the write path, gap filling, minima and maxima, totals
    // Visits the minutes the cache holds from index `oldest` down to `newest`
    // (inclusive), never beyond the oldest stored minute. The store's lock is
    // held for each month's stretch.
    // Today's rain `today` (converted) with a current counter reading as one
    // more minute after the newest stored one.
    double dailyRainWithCurrent(double today, double currentTotalRainMM);
    using SampleVisitor = std::function<void(int64_t index, const MinuteSample& sample)>;
    void walkOldestFirst(int64_t oldest, int64_t newest, const SampleVisitor& visit);
    // The walk of every sum over time (wind run, the wind run by bearing):
    // each minute from `oldest` down to `newest`, an older month's first
    // minute once, with the minutes it counts for (HourlyStatsFile::
    // MinuteCredit, fed from the minutes before the walk and restarting at
    // each local midnight; 0 for a minute without a sample).
    using CreditVisitor = std::function<void(int64_t index, const MinuteSample& sample, int minutes)>;
    void walkCredited(int64_t oldest, int64_t newest, const CreditVisitor& visit);
    // The minute at each of `indexes` (up to the oldest stored one), each
    // handed to `visit` with its place in `indexes` as getSampleByIndex
    // gives it, read as getStoredChannelSeries describes. A minute not
    // stored is handed over empty, or not at all. Of a minute read from its
    // month file only the quantities in `keys` (MonthFile::parseMinutes) are
    // read.
    using PlacedMinuteVisitor = std::function<void(size_t place, const MinuteSample& sample)>;
    void readStoredMinutes(const std::vector<int64_t>& indexes, const PlacedMinuteVisitor& visit,
                           uint64_t keys = ~uint64_t(0));
    // An older month that only its file holds, and its indexes.
    struct FileMonthSpan
    {
        int year = 0;
        int month = 0;
        int64_t start = 0;
        int64_t end = 0;
    };
    // The months that hold the minutes newest..oldest (at most two) when only
    // their files hold them, oldest first; 0 when another month holds one
    // (the cache, the month in memory), or none does. Use under the lock.
    int fileMonthsOf(int64_t newest, int64_t oldest, FileMonthSpan months[2]);
    // The minute at `slot` of such a month read from its file through
    // `reader` (MonthFile::Minutes), as the store was at `generation`. Takes
    // no lock; the record stays in place until `reader` is next used.
    const SampleSlot& fileMinute(PassingReader& reader, const FileMonthSpan& month, int64_t generation, int64_t slot);
    // The counter's starting point of the local day of the minute at `index`
    // (the minute before the day's first); `index` becomes the minute's own
    // where it is the extra index before an older month's first minute.
    int64_t dayRainStartOf(int64_t* index);
    // The walk of a day's rain (getDailyRainSeries) as it stood after the
    // last minute of one of the day's hours, for days that only their month
    // files hold: a later series resumes there and reads only the minutes
    // after it. Kept while the stored minutes stay as they were.
    struct DayRainMark
    {
        bool set = false;
        bool first = true;
        bool counterRead = false;
        double previous = 0;
        double sum = 0;
    };
    using DayRainMarks = std::array<DayRainMark, 24>;
    struct DayRainMarkCache
    {
        QMutex lock;
        int64_t generation = -1;
        QHash<int64_t, DayRainMarks> days;  // by year x 10000 + month x 100 + day
    };
    DayRainMarkCache m_dayRainMarks;
    // The marks kept of a day as the store was at `generation` (none set
    // when they were made in another state); keeps a day's marks.
    DayRainMarks dayRainMarks(int64_t day, int64_t generation);
    void keepDayRainMarks(int64_t day, int64_t generation, const DayRainMarks& marks);
    // The latest marked hour of a day that ends at or after its minute `from`
    // and before its minute `next` (minutes from the day's first), or -1.
    static int64_t resumableHour(const DayRainMarks& marks, int64_t from, int64_t next);
    // The record of the minute at `index` when a reading stands for it
    // (standingReadingAt), else nullptr. Use under the lock.
    const MinuteSample* standingRecord(int64_t index);
    // The index of local midnight of the day of the minute at `index`.
    int64_t midnightIndexOf(int64_t index);
    int64_t dayCounterAt(int64_t index);
    bool findMonthSlot(int64_t index, int* yearSlot, int* monthSlot) const;
    void synthLimits(int64_t limits[5]) const;
    MinMaxRecord finishMinMax(const MinMaxWalk& walk, double hours, int64_t start);
    MinMaxRecord presentMinMax(MinMaxRecord raw, bool convert);
    double currentExtreme(int selector, bool highest);
    void publishAnnual(const MinMaxRecord& raw);
    // With `read`: whether a real minute of the period (newest..oldest - 1)
    // holds a reading of the rain counter, told by the walk that sums.
    double rainOverPeriod(int64_t newest, int64_t oldest, bool use_invalid, bool* read = nullptr);
    // The rain (mm) from the counter's starting point `oldest` to `newest`
    // with the user's edits of the days in between; none when no real minute
    // of the period holds a reading of the counter and no edit adds rain.
    std::optional<double> rainWithEditsIfRead(int64_t newest, int64_t oldest);
    // The wind run (km) of getWindRunOverPeriodConverted; `read` tells
    // whether a minute counted holds a reading of the wind speed.
    double windRunOverPeriod(double hours, int64_t startIndex, bool use_invalid, bool* read);
    // The rain (mm) from the minute at index `oldest` to the station's
    // counter `currentTotal` now, by the store's rule.
    double rainSince(int64_t oldest, double currentTotal);
    double dailyStatsItem(int item, double& cache, bool& valid, uint64_t& unitsWord);
    void repairRain(double now, double given, double* total);
    // The rain rate and total (mm/h, mm) the write path stores for a sample.
    struct Rain
    {
        std::optional<double> rate;
        std::optional<double> total;
    };
    // The new minute; the extra sensors only when `extraSensors`.
    SampleSlot buildEntry(double now, const QString& conditions, int validation, const WeatherSample& sample,
                          const Rain& rain, bool extraSensors);
    void writeSample(const WeatherSample& sample, int validation, bool save_data, bool extraSensors);
    // A gap to rebuild, and what the station's archive holds for it
    // (SkyloomDataManagerGapFill.cpp).
    struct Gap;
    struct GapArchive;
    Gap gapBefore(int64_t g, const MinuteSample& newest);
    // Reads the archive for a gap; takes no lock (the station may take seconds).
    GapArchive readArchive(const Gap& gap);
    void rebuildGap(const Gap& gap, const GapArchive& archive);

    StationArchive* m_archive = nullptr;
    MinMaxRecord min_max_current{};
    MinMaxRecord min_max_annual{};
    MinMaxRecord m_annualRaw{};         // the year so far before conversion
    uint64_t m_annualUnits = 0;         // the units min_max_annual was converted with
    bool annual_min_max_initted = false;
    struct AnnualRunning
    {
        bool valid = false;
        MinMaxWalk walk;                // every minute of the year so far but the newest
        int64_t generation = 0;
        int64_t oldestIndex = 0;
        int64_t dayCounter = 0;
        bool newestSolid = false;       // the newest minute was real or filled
    } m_annualRunning;
    int64_t m_annualFullWalks = 0;
    // firstSampleIndex's answer, as m_oldestIndex less the index, and the
    // store it was found in.
    int64_t m_firstSampleDepth = 0;
    bool m_firstSampleNone = false;
    int64_t m_firstSampleGeneration = -1;
    double m_firstSampleUpdate = 0;
    int64_t m_storeGeneration = 0;      // grows at every cache build and every edit of stored minutes
    double daily_windrun = 0;
    bool daily_windrun_valid_flag = false;
    uint64_t m_dailyWindrunUnits = 0;
    int64_t m_dailyWindrunStart = -1;  // today's start index daily_windrun was walked from
    double daily_max_windspeed = 0;
    bool daily_max_windspeed_valid_flag = false;
    uint64_t m_dailyMaxWindspeedUnits = 0;
    double old_rain = 0;
    int64_t first_interp_dict_index = 0;
    int64_t logger_interval = 10;
    int old_sample_hour = 0;

    QString writableMonthPath();
    MinuteSample copyAt(int64_t index);
    bool ensureMonthLoaded(int year, int month);
    void releaseMonth();
    QString pathFor(int year, int month, const char* ending, bool write);
    int64_t walkMonthCount(int year, int month, bool* stop);
    int64_t convertPredecessorMonth(int year, int month, const QString& v2Path, const QString& xmlPath,
                                    const QString& path);
    void checkHourlyStats(int year, int month, const QString& path);
    void moveAside(const QString& path, const QString& why);
    void fatal(const QString& diagnostic, StoreProblem::Kind kind);
    void userLog(const QString& text);
    void resetVoidSample();

    // Fills a month array from a month: a record for each of its minutes and
    // empty records after them (all empty without a month).
    static void fillMonthRecords(const MonthData* month, MinuteSample* records);
    std::unique_ptr<MinuteSample[]> newMonthArray();
    std::unique_ptr<MinuteSample[]> releaseLeastRecentMonth(bool sparingThisHold);
    void trimMonthArrays();
    // The records of the older month in a year and month slot that the cache
    // does not hold, read into `own` unless it holds them already; the cache
    // is left as it is. Nullptr when no array can be had.
    const MinuteSample* passingMonth(int yearSlot, int monthSlot, OwnMonth& own);
    // The minute at `index` as a passing reader reads it: its validation code
    // (Void out of the store's reach; kExtraIndex at the extra index before
    // an older month's first minute, which is no minute of its own) and, with
    // `record`, its record. Use under the lock.
    static constexpr int32_t kExtraIndex = -1;
    int32_t passingMinute(int64_t index, PassingReader& reader, const MinuteSample** record = nullptr);

    mutable StoreLock m_lock;
    // LiveWindVectorCB, kept: the wind rose asks on every redraw, on several
    // threads, so it follows the Graphs group on the writer's thread.
    std::atomic<bool> m_liveWindVector{false};
    QMetaObject::Connection m_settingsLink;
    StoreHost* m_host;
    StoreValueSource* m_values;
    SkyloomController* m_controller = nullptr;
    int m_location = 0;

    std::unique_ptr<MonthData> m_month;
    bool m_dirty = false;
    int m_loadedMonth = 0;
    int m_loadedYear = 0;
    int64_t m_lastEditElement = 0;
    QSet<QString> m_refusedPaths; // month files this run must never overwrite
    // Month files read with lines that a whole rewrite would lose, with the
    // list of those lines: the first rewrite keeps the original beside it.
    QHash<QString, QString> m_unreadLines;
    void noteUnreadLines(const QString& path, const MonthFile::ParseReport& report);
    void keepOriginalBeforeRewrite(const QString& path);

    SampleCache m_cache;
    int m_monthArrays = 0;        // month arrays the cache holds
    int m_monthArrayBudget = kMonthArrayBudget;
    int64_t m_monthUses = 0;      // counts the reads of month arrays
    int m_cacheYear = 0;          // calendar year of year slot 0
    // Written under the lock; read without it by the statistics threads.
    std::atomic<int64_t> m_oldestIndex{kOldestIndexUnset};
    MinuteSample m_void{};
    MinuteSample m_scratch{};
    // Read without the lock by the conversions between indexes and dates.
    std::atomic<double> m_timeOfLatestUpdate{0};
    // The month and minute of index 0 as the cache holds them: (year x 12 +
    // month - 1) x kMonthRecords + minute of the month; -1 before a build.
    std::atomic<int64_t> m_indexReference{-1};
    void noteIndexReference();
    int m_currentValidity = 0;
    int m_lastHour = -1;
    bool m_dstAtBuild = false;

    bool m_madeDataFolder = false;
    bool m_timeZoneAlertAllowed = true;
    bool m_firstCacheWriteToCome = true;
    bool m_firstWriteComplete = false;
    bool m_dailyRainStartFixed = false;

    // --- current and past values, wind, key strings and test data
    double periodStart(ChangePeriod period);
    // The value of a key in a record whatever its kind.
    static std::optional<double> valueOfKey(const MinuteSample& sample, int key);
    double convertAs(double value, int selector);
    // A key's value in the newest sample; none when it lacks it.
    std::optional<double> currentReading(int key) const;
    // The same converted as `selector`.
    std::optional<double> currentConverted(int key, int selector);
    int synthUnitsType(int synthChannel) const;
    std::optional<double> currentAverageWindDirection() const;
    bool clampWalk(int64_t& oldest, int64_t& newest) const;
    int64_t firstSampleWhere(int64_t from, int64_t to, bool (*test)(const MinuteSample&));
    QDateTime timeOfSampleAt(int64_t index);
    int64_t firstHeldFrom(bool wholeOldestMonth);
    void accumulateWindRun(int64_t oldest, int64_t newest, double* buckets, int width, double& largest,
                           int64_t& largestBucket, double* lastBearing);
    bool monthFileExists(int year, int month);
    void fillWithTestData(MonthData& month, int year, int monthNumber);

    mutable QMutex m_keyStringsLock;
    QString m_keyStrings[16];

public:
    double previous_aux_temperature[8];
    double previous_aux_rh[8];
};

#include "datatools/ExportJob.h"

#include "datatools/CsvRowWriter.h"
#include "platform/Diagnostics.h"
#include "platform/Strings.h"
#include "platform/UserLog.h"
#include "store/HourlyStatsFile.h"
#include "store/LocalTime.h"
#include "store/SkyloomDataManager.h"
#include "store/StatsRecords.h"
#include "weather/DataSelector.h"
#include "weather/UnitsLabels.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// A hold of the store's lock covers at most one month of the walk, at most
// this many steps (for indexes the cache does not hold) and at most
// kDrainBytes of text.
constexpr int64_t kStepsPerHold = SkyloomDataManager::kMonthRecords;
// The piece size handed to the sink.
constexpr size_t kDrainBytes = size_t(1) << 20;

void two(std::string& out, int v)
{
    out.push_back(char('0' + v / 10 % 10));
    out.push_back(char('0' + v % 10));
}

// "yyyy-MM-ddTHH" and, with minutes, ":mm:ss".
void isoDate(std::string& out, const LocalTime::Parts& p, bool minutes)
{
    char year[8];
    const auto r = std::to_chars(year, year + sizeof year, p.year);
    out.append(year, r.ptr);
    out.push_back('-');
    two(out, p.month);
    out.push_back('-');
    two(out, p.day);
    out.push_back('T');
    two(out, p.hour);
    if (minutes) {
        out.push_back(':');
        two(out, p.minute);
        out.push_back(':');
        two(out, p.second);
    }
}

// The store's local minute of each index, asked once a month: within the
// month it named, a minute's fields follow from its index one for one.
struct MonthOfIndexes
{
    int64_t first = -1;  // the index of the month's first minute
    int64_t last = 0;  // the index of its last minute
    LocalTime::Parts month;

    LocalTime::Parts partsOf(const LocalTime::MinuteIndex& minutes, int64_t k)
    {
        if (k >= 0 && k <= first && k >= last) {
            const int64_t minute = first - k;
            LocalTime::Parts p = month;
            p.day = int(minute / 1440) + 1;
            p.hour = int(minute % 1440 / 60);
            p.minute = int(minute % 60);
            return p;
        }
        const LocalTime::Parts p = minutes.partsOf(k);
        const int64_t minute = (p.day - 1) * 1440 + p.hour * 60 + p.minute;
        // The month's first minute may also answer the index after it, and
        // indexes below 0 all answer the newest minute: neither is a step
        // of one index a minute to count from.
        if (k >= 0 && minute > 0) {
            first = k + minute;
            last = first - (int64_t(LocalTime::daysInMonth(p.month, p.year)) * 1440 - 1);
            month = p;
        }
        return p;
    }
};

std::string_view conditionsOf(const MinuteSample& s)
{
    const size_t n = strnlen(s.conditions, sizeof s.conditions);
    return n == 0 ? std::string_view("N/A") : std::string_view(s.conditions, n);
}

} // namespace

// The hourly statistics of the month being walked, read from its hourly
// statistics file.
struct ExportWriter::HourLookup
{
    int year = 0;
    int month = 0;
    std::vector<HourlyStatsLine> lines;
    std::unordered_map<int, size_t> byHour;  // day * 100 + hour -> its line

    const HourlyStatsLine* find(SkyloomDataManager& store, const LocalTime::Parts& p)
    {
        if (p.year != year || p.month != month) {
            year = p.year;
            month = p.month;
            lines.clear();
            byHour.clear();
            const QString path = store.getNewPathForYear(p.year, p.month, false);
            if (!path.isEmpty() && HourlyStatsFile::read(path + QStringLiteral(".hrs"), lines))
                for (size_t i = 0; i < lines.size(); ++i)
                    byHour.emplace(lines[i].day * 100 + lines[i].hour, i);
        }
        const auto it = byHour.find(p.day * 100 + p.hour);
        if (it == byHour.end())
            return nullptr;
        return &lines[it->second];
    }
};

struct ExportWriter::Reader : SkyloomDataManager::PassingReader
{
    using PassingReader::PassingReader;
};

ExportWriter::ExportWriter(SkyloomDataManager& store, ExportSpec spec)
    : m_store(store),
      m_spec(std::move(spec)),
      m_hours(std::make_shared<HourLookup>()),
      m_reader(std::make_shared<Reader>())
{
    m_pressureInHg = Units::get_units(kSelPressure, m_spec.units) == 1;
    // A step of 0 or less would never reach the end.
    if (m_spec.period < 1)
        m_spec.period = 10;
    for (const ExportFormat::Column& c : m_spec.columns)
        m_cells.push_back(ExportFormat::cellOf(c.selector, m_pressureInHg));
}

// A column is written when the period's data hold readings of its quantity:
// an hour of the period's hourly statistics holds one, whatever the station
// sends now. A quantity without hourly statistics of its own keeps its column
// when the station has such a channel, and so does every other one when a
// month of the period has statistics that cannot be read.
void ExportWriter::keepHeldColumns(int64_t oldest, int64_t newest)
{
    const QList<ExportFormat::Column>& all = m_spec.columns;
    std::vector<int> items;
    std::vector<char> held(size_t(all.size()), 0);
    int open = 0;
    for (const ExportFormat::Column& c : all) {
        items.push_back(ExportFormat::heldItem(c.selector));
        open += items.back() >= 0 ? 1 : 0;
    }
    bool unread = false;
    const LocalTime::Parts from = m_store.partsOfIndex(oldest);
    const LocalTime::Parts to = m_store.partsOfIndex(std::max<int64_t>(newest, 0));
    auto hourKey = [](int year, int month, int day, int hour) {
        return ((int64_t(year) * 100 + month) * 100 + day) * 100 + hour;
    };
    const int64_t first = hourKey(from.year, from.month, from.day, from.hour);
    const int64_t last = hourKey(to.year, to.month, to.day, to.hour);
    std::vector<HourlyStatsLine> lines;
    for (int y = from.year, mo = from.month; open > 0 && y * 12 + mo <= to.year * 12 + to.month;) {
        const QString path = m_store.getNewPathForYear(y, mo, false);
        lines.clear();
        if (!path.isEmpty() && QFileInfo::exists(path) && !HourlyStatsFile::read(path + QStringLiteral(".hrs"), lines))
            unread = true;
        for (const HourlyStatsLine& line : lines) {
            const int64_t key = hourKey(y, mo, line.day, line.hour);
            if (key < first || key > last)
                continue;
            for (size_t n = 0; n < held.size(); ++n) {
                if (!held[n] && items[n] >= 0 && line.items[items[n]].minute_of_max != -1) {
                    held[n] = 1;
                    --open;
                }
            }
        }
        if (++mo > 12) {
            mo = 1;
            ++y;
        }
    }
    QList<ExportFormat::Column> kept;
    for (qsizetype n = 0; n < all.size(); ++n)
        if (held[size_t(n)] || ((items[size_t(n)] < 0 || unread) && all[n].stationHas))
            kept.append(all[n]);
    m_spec.columns = kept;
    m_cells.clear();
    for (const ExportFormat::Column& c : m_spec.columns)
        m_cells.push_back(ExportFormat::cellOf(c.selector, m_pressureInHg));
}

void ExportWriter::preamble(CsvRowWriter& w) const
{
    const QDateTime created = QDateTime::fromMSecsSinceEpoch(qint64(m_spec.createdAt * 1000.0)).toLocalTime();
    QString text = Strings::get(QStringLiteral("Skyloom Data Export created at "))
        + QLocale::c().toString(created, QStringLiteral("HH:mm:ss dd-MMM-yy")) + QStringLiteral("\n\n");
    w.literal(text.toStdString());
    if (!m_spec.locationInUse)
        return;
    QString name = m_spec.locationName;
    name.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    // The line with the station's name is one field for a CSV reader: quoted
    // when the name holds the separator or a quote; its blank lines stay outside.
    const QString line =
        Strings::get(QStringLiteral("\n\nData for ")) + Strings::format(QStringLiteral("%@ follows.\n\n"), name);
    qsizetype first = 0, last = line.size();
    while (first < last && line.at(first) == QLatin1Char('\n'))
        ++first;
    while (last > first && line.at(last - 1) == QLatin1Char('\n'))
        --last;
    w.literal(std::string(size_t(first), '\n'));
    w.text(line.mid(first, last - first));
    w.literal(std::string(size_t(line.size() - last), '\n'));
}

QString ExportWriter::heading(const ExportFormat::Column& c) const
{
    // The column's name and the units its figures are in: "Pressure (hPa)".
    const QString units = UnitsLabels::getRateUnitsString(c.selector, m_spec.units);
    if (units.isEmpty() || units.startsWith(QLatin1String("Bad Selector")))
        return c.name;
    return c.name + QStringLiteral(" (") + units + QLatin1Char(')');
}

void ExportWriter::header(CsvRowWriter& w) const
{
    const bool comma = m_spec.comma;
    std::string& out = w.buffer();
    // A name after ", " starts with that blank for a strict reader: a name
    // that needs quotes takes the blank inside them.
    auto name = [&](const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        if (!out.empty() && out.back() == ' ' && w.needsQuotes(std::string_view(utf8.constData(), size_t(utf8.size())))) {
            out.pop_back();
            w.text(QLatin1Char(' ') + text);
        } else {
            w.text(text);
        }
    };
    w.literal(Strings::get(comma ? QStringLiteral("Date, ") : QStringLiteral("Date\t")).toStdString());
    if (m_spec.raw) {
        w.literal(Strings::get(comma ? QStringLiteral("Conditions, ") : QStringLiteral("Conditions\t")).toStdString());
        // Every name is followed by the separator, as every field of a row
        // is: the header has as many fields as the rows.
        for (qsizetype c = 0; c < m_spec.columns.size(); ++c) {
            name(heading(m_spec.columns[c]));
            w.literal(comma ? ',' : '\t');
        }
    } else {
        const std::string gap = comma ? ", " : "\t";
        for (const ExportFormat::Column& c : m_spec.columns) {
            const QString title = heading(c);
            if (c.selector == kSelRainTotal) {
                name(title + QStringLiteral(" (This hour)"));
                w.literal(gap);
                continue;
            }
            for (const char* part : {" (Max.)", " (Min.)", " (Av.)"}) {
                name(title + QString::fromLatin1(part));
                w.literal(gap);
            }
        }
    }
    w.endRow();
}

// An hour the clocks enter or leave part way (Lord Howe's 02:30 when summer
// time begins) has its hourly row all the same: its first minute the clock
// shows stands for it; -1 when the clock skips it whole. The walk's minute
// `when` is at index k.
int64_t ExportWriter::firstShownOfHour(int64_t k, const LocalTime::Parts& when)
{
    LocalTime::Parts p = when;
    for (p.minute = 0; p.minute < 60; ++p.minute)
        if (clockShows(p))
            return k + when.minute - p.minute;
    return -1;
}

bool ExportWriter::clockShows(const LocalTime::Parts& p)
{
    return m_shown.shows(p);
}

void ExportWriter::rawRow(CsvRowWriter& w, const MinuteSample& s, const LocalTime::Parts& when)
{
    isoDate(w.buffer(), when, true);
    w.endField();
    w.text(conditionsOf(s));
    w.endField();
    // A quantity the minute holds no reading of is an empty cell.
    for (const ExportFormat::Cell& cell : m_cells) {
        if (const std::optional<double> v = ExportFormat::value(s, cell, m_spec.units))
            w.number(*v, cell.decimals, cell.localeSeparator);
        w.endField();
    }
    w.endRow();
}

void ExportWriter::hourlyRow(CsvRowWriter& w, const LocalTime::Parts& p)
{
    std::string& out = w.buffer();
    isoDate(out, p, false);
    out += m_spec.comma ? ", " : "\t";
    const HourlyStatsLine* line = m_hours->find(m_store, p);
    const char* gap = m_spec.comma ? ", " : "\t";
    for (qsizetype n = 0; n < m_spec.columns.size(); ++n) {
        const ExportFormat::Column& c = m_spec.columns[n];
        const ExportFormat::Cell& cell = m_cells[size_t(n)];
        const int item = ExportFormat::hourlyItem(c.selector);
        const HourlyStatsItem* it = line && item >= 0 ? &line->items[item] : nullptr;
        // An hour without a reading of the quantity has no figure of it.
        const int held = ExportFormat::heldItem(c.selector);
        const bool missing = !it || line->items[held >= 0 ? held : item].minute_of_max == -1;
        const int conversion = item >= 0 ? StatsItem::conversion(item) : 0;
        auto put = [&](float v) {
            w.number(conversion ? Units::convert(v, conversion, m_spec.units) : double(v), cell.decimals,
                     cell.localeSeparator);
        };
        if (c.selector == kSelRainTotal) {
            if (missing)
                w.literal('-');
            else
                put(it->max);
        } else if (missing) {
            w.literal(m_spec.comma ? "-,-,-" : "-\t-\t-");
        } else {
            put(it->max);
            w.literal(gap);
            put(it->min);
            w.literal(gap);
            put(it->average);
        }
        w.endField();
    }
    w.endRow();
}

ExportWriter::Result ExportWriter::run(const Sink& write, const std::atomic<bool>* cancel, const Progress& progress)
{
    m_rows = 0;
    m_truncated = false;
    const char separator = m_spec.forFile && !m_spec.comma ? '\t' : ',';
    CsvRowWriter w(separator, m_spec.locale);
    std::string& out = w.buffer();

    UserLog::post(Strings::get(m_spec.raw ? QStringLiteral("Processing weather data export.")
                                          : QStringLiteral("Processing hourly data export.")));
    preamble(w);
    auto drain = [&] {
        if (out.empty())
            return true;
        const bool ok = write(out);
        w.clear();
        return ok;
    };

    if (m_spec.locationInUse) {
        const int64_t step = m_spec.raw ? m_spec.period : 60;
        int64_t k = m_spec.fromIndex;
        int64_t end = m_spec.toIndex;
        StoreLock& lock = m_store.lock();
        lock.lock();
        int64_t lastOldest = m_store.getOldestIndex();
        // A start before the first minute the store holds begins there (the
        // oldest usable index keeps a margin inside the oldest month).
        if (k > lastOldest)
            k = std::min(k, std::max(lastOldest, m_store.firstStoredIndex()));
        lock.unlock();
        keepHeldColumns(k, end);
        // Of a line read from a month file, only what the rows write: the
        // columns' quantities, or for hourly rows none (whether the minute
        // holds a sample is its validation code).
        uint64_t keys = 0;
        for (const ExportFormat::Cell& cell : m_cells)
            if (m_spec.raw && cell.key >= 0 && cell.key < 64)
                keys |= uint64_t(1) << cell.key;
        m_reader = std::make_shared<Reader>(keys);
        header(w);
        const int64_t total = k > end ? (k - end) / step : 0;
        int64_t done = 0;
        SL_DIAG(QStringLiteral("Export - index:%1, index end: %2").arg(k).arg(end));
        int64_t lastReading = -1;  // the index of the reading of the last raw row
        // A step's reading lies inside the period asked for.
        int64_t oldest = m_spec.fromIndex;
        while (k > end && !m_truncated) {
            if (cancel && cancel->load())
                return Result::Cancelled;
            lock.lock();
            // A sample stored between two holds moves every index on by the
            // minutes that passed; the walk moves with it.
            const int64_t shift = m_store.getOldestIndex() - lastOldest;
            lastOldest += shift;
            k += shift;
            end += shift;
            oldest += shift;
            if (lastReading >= 0)
                lastReading += shift;
            // Every minute's local time is the store's conversion of its index.
            const LocalTime::MinuteIndex minutes = m_store.minuteIndex();
            MonthOfIndexes span;
            int holdMonth = -1;
            for (int64_t n = 0; k > end && n < kStepsPerHold; ++n) {
                if (m_store.repeatsFirstMinute(k)) {
                    // The extra index before an older month's first minute
                    // is no minute of its own: the walk moves on to that
                    // minute without spending a step.
                    --k;
                    continue;
                }
                const LocalTime::Parts when = span.partsOf(minutes, k);
                const int month = when.year * 12 + when.month;
                if (holdMonth >= 0 && month != holdMonth)
                    break;  // the next month: a hold of its own
                holdMonth = month;
                // A raw row stands for the reading of a step the clock shows,
                // under the minute of that reading; an hourly row for any hour
                // the clock shows a minute of.
                const MinuteSample* row = nullptr;
                bool hourRow = false;
                LocalTime::Parts rowWhen = when;
                if (m_spec.raw) {
                    const SkyloomDataManager::StepReading reading = clockShows(when)
                                                                        ? m_store.readingAtStep(k, oldest, *m_reader)
                                                                        : SkyloomDataManager::StepReading{};
                    if (reading.index >= 0 && reading.index != lastReading) {
                        row = reading.record;
                        if (reading.index != k)
                            rowWhen = span.partsOf(minutes, reading.index);
                        lastReading = reading.index;
                    }
                } else {
                    // An hour whose minute at the step was never stored has
                    // no row; the row itself comes from the hour's statistics.
                    const int64_t minute = clockShows(when) ? k : firstShownOfHour(k, when);
                    hourRow = minute >= 0 && m_store.holdsMinute(minute, *m_reader);
                }
                if (row || hourRow) {
                    if (m_spec.rowLimit >= 0 && m_rows >= m_spec.rowLimit) {
                        m_truncated = true;
                        break;
                    }
                    row ? rawRow(w, *row, rowWhen) : hourlyRow(w, when);
                    ++m_rows;
                }
                k -= step;
                ++done;
                if (out.size() >= kDrainBytes)
                    break;
            }
            lock.unlock();
            if (!drain())
                return Result::WriteFailed;
            if (progress)
                progress(done, total);
        }
        SL_DIAG(QStringLiteral("Export - finished "));
    }
    if (!drain())
        return Result::WriteFailed;
    UserLog::post(Strings::get(QStringLiteral("Finished processing data export")));
    return Result::Finished;
}

// ---------------------------------------------------------------- the job

ExportJob::ExportJob(SkyloomDataManager& store, ExportSpec spec, QObject* parent)
    : QObject(parent), m_store(store), m_spec(std::move(spec))
{
}

ExportJob::~ExportJob()
{
    m_cancel = true;
    wait();
    delete m_thread;
}

bool ExportJob::isRunning() const { return m_thread && m_thread->isRunning(); }

bool ExportJob::wait(int ms)
{
    if (!m_thread)
        return true;
    return ms < 0 ? m_thread->wait() : m_thread->wait(QDeadlineTimer(ms));
}

void ExportJob::start(const QString& path)
{
    if (m_thread)
        return;
    m_thread = QThread::create([this, path] {
        ExportSpec spec = m_spec;
        if (path.isEmpty()) {
            spec.forFile = false;
            std::string text;
            ExportWriter writer(m_store, spec);
            writer.run([&text](const std::string& bytes) {
                text += bytes;
                return true;
            }, &m_cancel);
            Q_EMIT previewReady(QString::fromStdString(text), writer.truncated(), writer.rows());
            return;
        }
        SL_DIAG(QStringLiteral("Export save to file named %1").arg(path));
        QSaveFile file(path);
        ExportWriter::Result result = ExportWriter::Result::WriteFailed;
        if (file.open(QIODevice::WriteOnly)) {
            ExportWriter writer(m_store, spec);
            result = writer.run(
                [&file](const std::string& bytes) {
                    return file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
                },
                &m_cancel, [this](int64_t done, int64_t total) { Q_EMIT progress(done, total); });
            if (result == ExportWriter::Result::Finished && !file.commit())
                result = ExportWriter::Result::WriteFailed;
        }
        if (result != ExportWriter::Result::Finished)
            file.cancelWriting();
        SL_DIAG(result == ExportWriter::Result::Finished ? QStringLiteral("Export: Wrote successfully.")
                                                         : QStringLiteral("Export: Write failed."));
        Q_EMIT finished(int(result), path);
    });
    m_thread->setObjectName(QStringLiteral("Export"));
    m_thread->start(QThread::LowPriority);
}

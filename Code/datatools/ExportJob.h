#pragma once
#include "datatools/ExportFormat.h"
#include "weather/Units.h"

#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "store/LocalTime.h"
#include "store/ShownMinutes.h"

class CsvRowWriter;
class QThread;
class SkyloomDataManager;
struct MinuteSample;

// Everything one export needs, taken on the main thread when it starts, so
// that the worker reads nothing but the store.
struct ExportSpec
{
    bool raw = true;           // a row per reading every `period` minutes; false: per hour
    int period = 10;           // the raw step in minutes
    bool comma = true;         // fields separated by commas; false: tabs
    bool forFile = true;       // false: the preview, whose fields are all separated by ","
    QLocale locale;            // its decimal separator is used in tab mode only
    bool locationInUse = true; // false: the preamble alone
    QString locationName;
    QList<ExportFormat::Column> columns;  // those it may have: run() keeps those the data hold
    int64_t fromIndex = 0;     // the start (oldest) sample index
    int64_t toIndex = 0;       // the end index; it gets no row
    double createdAt = 0;      // seconds since 1970, for the preamble
    UnitsChoice units;
    int64_t rowLimit = -1;     // the preview stops after this many rows; -1: all
};

// Builds the text of an export from the store and hands it on in pieces. A
// raw row is a reading: each step stands for the newest reading taken at or
// before it, inside the period and within the sampling period in force then
// (SkyloomDataManager::readingAtStep), dated by that reading's minute, and a
// reading is written once. The columns
// are those the period's data hold (keepHeldColumns). It
// holds the store's lock for at most one month of the walk at a time (and at
// most a megabyte of text), and between holds looks at the cancel flag,
// reports progress and writes out what it built.
class ExportWriter
{
public:
    enum class Result { Finished, Cancelled, WriteFailed };

    // `write` takes each piece; false stops the export (WriteFailed).
    // `progress` receives the steps taken and the steps in all.
    using Sink = std::function<bool(const std::string& bytes)>;
    using Progress = std::function<void(int64_t done, int64_t total)>;

    ExportWriter(SkyloomDataManager& store, ExportSpec spec);

    Result run(const Sink& write, const std::atomic<bool>* cancel = nullptr, const Progress& progress = {});

    // One raw row of a minute stored at the local time `when` (the formatter
    // the export runs for each row).
    void rawRow(CsvRowWriter& w, const MinuteSample& s, const LocalTime::Parts& when);

    // Rows written (after the header) and whether the row limit cut them.
    int64_t rows() const { return m_rows; }
    bool truncated() const { return m_truncated; }

private:
    struct HourLookup;
    void keepHeldColumns(int64_t oldest, int64_t newest);
    void preamble(CsvRowWriter& w) const;
    void header(CsvRowWriter& w) const;
    QString heading(const ExportFormat::Column& c) const;
    void hourlyRow(CsvRowWriter& w, const LocalTime::Parts& when);
    // Whether the local clock shows a minute (not one of those that summer
    // time leaves out).
    bool clockShows(const LocalTime::Parts& minute);
    int64_t firstShownOfHour(int64_t index, const LocalTime::Parts& when);

    SkyloomDataManager& m_store;
    ExportSpec m_spec;
    bool m_pressureInHg = false;
    std::vector<ExportFormat::Cell> m_cells;  // how each column's cells are written
    int64_t m_rows = 0;
    bool m_truncated = false;
    std::shared_ptr<HourLookup> m_hours;
    struct Reader;
    std::shared_ptr<Reader> m_reader;  // the store's minutes, read as the walk passes
    LocalTime::ShownMinutes m_shown;
};

// An export run on a worker thread: to a file (written through QSaveFile, so
// that a failed or cancelled export leaves no file and an older file as it
// was) or to the preview text. Progress and the end arrive as queued signals
// on the thread that made the job.
class ExportJob : public QObject
{
    Q_OBJECT
public:
    ExportJob(SkyloomDataManager& store, ExportSpec spec, QObject* parent = nullptr);
    ~ExportJob() override;

    // Starts writing to `path` (replacing a file there when it succeeds), or
    // with an empty path builds the preview text.
    void start(const QString& path);
    void cancel() { m_cancel = true; }
    bool isRunning() const;
    // Waits for the worker to end (tests, and the quit).
    bool wait(int ms = -1);

Q_SIGNALS:
    void progress(qint64 done, qint64 total);
    // The file export ended: written, cancelled (no file), or failed.
    void finished(int result, const QString& path);
    // The preview text and whether it was cut at the row limit.
    void previewReady(const QString& text, bool truncated, qint64 rows);

private:
    SkyloomDataManager& m_store;
    ExportSpec m_spec;
    std::atomic<bool> m_cancel{false};
    QThread* m_thread = nullptr;
};

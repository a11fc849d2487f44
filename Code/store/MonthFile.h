#pragma once
#include "store/LocalTime.h"
#include "store/SampleSlot.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The month data file: one text file per calendar month, one line per stored
// minute. This class holds the format: the reader that builds a month from the
// text, the line writer, the whole-month and append compositions, and the
// byte scanners that the hourly statistics reader shares.
class MonthFile
{
public:
    static constexpr int64_t kReadLimit = 24999999;      // bytes read from a month file
    static constexpr int64_t kBufferLimit = 25000000;    // bytes composed for one write
    static constexpr size_t kMaxConditionsBytes = 998;   // conditions text written per line
    static constexpr int kWrittenVersion = 3;
    static constexpr int kHighestReadableVersion = 4;

    // The explanatory header (1000 bytes) and the version line.
    static std::string_view header();
    static std::string_view versionLine();

    enum class Status {
        Ok,
        Missing,       // the file cannot be opened
        Unreadable,    // opened, but nothing could be read (or it is empty)
        NoVersion,     // no readable version line
        LaterVersion,  // a version this program cannot read
    };

    // Why a line of a month file was not read in full.
    enum class Damage { BadTime, OutsideMonth, NoValidation, BadValue, BadConditions, NoTime };
    // The lines of a file that a whole rewrite would not give back as they
    // were: lines dropped, or read without one of their fields.
    struct ParseReport
    {
        static constexpr size_t kListed = 20;                  // lines listed by number
        int64_t damagedCount = 0;                              // all such lines
        std::vector<std::pair<int64_t, Damage>> damagedLines;  // (line number from 1, why), the first kListed
        int64_t lastLine = 0;
        void note(int64_t line, Damage why);
        QString describe() const;
    };

    // Builds the month `month`/`year` from the text of its file, in one pass.
    // A line's fields run from its "t:" to the next "t:" or the line end.
    // Lines without a valid day, hour and minute, outside the month or
    // without a valid validation code are dropped; a value that is not a
    // finite number leaves its field out. Minutes between the first real (or
    // synthetic) minute and the newest line are filled with copies marked 16.
    static Status parse(std::string_view text, int month, int year, MonthData& out,
                        const QString& pathForLog = QString(), int* version = nullptr,
                        ParseReport* report = nullptr);
    // Reads the file (at most kReadLimit bytes) and parses it.
    static Status read(const QString& path, int month, int year, MonthData& out, int* version = nullptr,
                       ParseReport* report = nullptr);
    // A few minutes of the month (slots from 0, day x 1440 + hour x 60 +
    // minute), each into the same place of `out`, as parse() reads them, but
    // without reading the lines of other minutes: for a handful of minutes
    // scattered over many months. A minute without a record of its own is
    // empty here (parse() fills such a minute from the one before it, marked
    // filled). Damaged lines are not reported. Only the quantities whose bit
    // (1 << SampleKey) is in `keys` are read; the others are left absent, and
    // so is the conditions text unless all are read.
    static constexpr uint64_t kAllKeys = ~uint64_t(0);
    static Status parseMinutes(std::string_view text, int month, int year, const std::vector<int64_t>& minutes,
                               std::vector<SampleSlot>& out, uint64_t keys = kAllKeys);
    // Reads the file (at most kReadLimit bytes, into `buffer`, which keeps its
    // size for the next file) and parses those minutes.
    static Status readMinutes(const QString& path, int month, int year, const std::vector<int64_t>& minutes,
                              std::vector<SampleSlot>& out, std::vector<char>& buffer, uint64_t keys = kAllKeys);

    // A month's minutes read one at a time, each as parse() reads it, but
    // without reading the lines of the other minutes: for a walk that needs
    // some minutes of many months and finds which as it goes. open() finds,
    // in one pass over the text, the lines that may hold each minute's
    // records; the text must stay in place while minutes are read. A filled
    // minute (one parse() fills with a copy of a minute before it) reads with
    // validation Filled but without the copy's values. Damaged lines are not
    // reported. A text whose lines hold the records of many minutes each is
    // parsed whole instead, so that no line is read more than twice over.
    class Minutes
    {
    public:
        Minutes();
        ~Minutes();
        Minutes(const Minutes&) = delete;
        Minutes& operator=(const Minutes&) = delete;

        // The text's status as parse() gives it; with anything but Ok every
        // minute reads empty. Only the quantities in `keys` are read, as by
        // parseMinutes (a text parsed whole reads them all).
        Status open(std::string_view text, int month, int year, uint64_t keys = kAllKeys);
        // The minute at `slot` (day x 1440 + hour x 60 + minute, from 0);
        // empty outside the month. The answer stays in place until the next
        // call of read() or validation().
        const SampleSlot& read(int64_t slot);
        // Its validation code alone, remembered once read.
        int32_t validation(int64_t slot);

    private:
        struct Impl;
        std::unique_ptr<Impl> d;
    };

    // The number of data lines of a text, -1 for a file that cannot be opened.
    static int64_t countEntries(std::string_view text);
    static int64_t countEntriesInFile(const QString& path);

    // Formats one data line at the end of `out`. Writes nothing for a filled
    // minute, or for one more than 3720 seconds after `now` (logged). Returns
    // whether a line was written.
    static bool writeSample(std::string& out, const SampleSlot& slot, int64_t slotColumn, double now,
                            LocalTime::Splitter& splitter, bool withConditions = true);
    // The whole file of a month: header, version, and a line for every minute
    // that holds a sample (empty and filled minutes are left out).
    static std::string composeWhole(const MonthData& month, double now);
    // The lines of the minutes first..last inclusive (header and version first
    // when `withHeader`).
    static std::string composeLines(const MonthData& month, int64_t first, int64_t last, double now,
                                    bool withHeader);

    // Replaces the file atomically (temporary file, flush, rename): a crash
    // leaves either the old or the new file. `created` tells whether there was
    // no file before.
    static bool replaceFile(const QString& path, std::string_view bytes, bool* created = nullptr,
                            QString* error = nullptr);
    // Appends the lines of first..last to the file; a missing file is created
    // whole (with header and version) so that it stays readable.
    static bool appendToFile(const QString& path, const MonthData& month, int64_t first, int64_t last,
                             double now, bool* created = nullptr, QString* error = nullptr);

    // Scanners over [p, end). Each returns true and stores its value and the
    // position after the token, or false and stores nothing.
    // A whole number: the token up to the first blank or line feed (which must
    // come before `end`); an optional leading minus and digits; empty gives 0.
    static bool readIntFromPointer(const char* p, const char* end, int64_t* value, const char** next = nullptr);
    // A number: the token up to the first blank, line feed or tab, which must
    // be a finite decimal number as a whole (read through single precision).
    static bool readFloatFromPointer(const char* p, const char* end, double* value, const char** next = nullptr);
    // A text in double quotes on one line, at most 1023 bytes.
    static bool readStringFromPointer(const char* p, const char* end, std::string* value,
                                      const char** next = nullptr);
};

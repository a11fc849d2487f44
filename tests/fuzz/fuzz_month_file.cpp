// The month file reader, then the hourly statistics writer on the month it
// built; the reader of a few minutes and the reader of one minute at a time
// against the whole month's; and the writer's scan of a file's last lines.
// The first byte picks the month and whether the standard header and version
// line go in front of the rest.
#include "store/HourlyStatsFile.h"
#include "store/MonthFile.h"
#include "store/MonthFileTail.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("TZ", "Europe/London", 1);   // months with a daylight-saving change
    return 0;
}

// Whether a minute read on its own is the whole month's minute.
static bool same(const SampleSlot& one, const SampleSlot& whole)
{
    if (one.validation != whole.validation || one.hasTime != whole.hasTime || one.present != whole.present
        || one.hasConditions != whole.hasConditions || one.conditions != whole.conditions
        || (one.hasTime && one.time_of_sample != whole.time_of_sample))
        return false;
    for (int k = 0; k < SampleKey::Count; ++k)
        if (whole.has(k) && std::memcmp(&one.values[k], &whole.values[k], sizeof(float)) != 0)
            return false;
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int month = (data[0] >> 1) % 12 + 1;
    std::string text;
    if (data[0] & 1) {
        text += MonthFile::header();
        text += MonthFile::versionLine();
    }
    text.append(reinterpret_cast<const char*>(data + 1), size - 1);
    // The writer's look at the file's last lines: a minute of a month or none.
    const int64_t newest = MonthFileTail::newestMinute(text);
    if (newest < -1 || newest >= 31 * 1440)
        std::abort();
    // One month's slots for every input: a fresh month of fresh memory each
    // time would cost more than all the reading.
    static MonthData m;
    const MonthFile::Status status = MonthFile::parse(text, month, 2024, m);
    if (status == MonthFile::Status::Ok) {
        const std::string hourly = HourlyStatsFile::compose(m);
        static std::vector<HourlyStatsLine> lines;
        HourlyStatsFile::parse(hourly, lines);
    }
    // The reader of a few minutes agrees with the whole month's reader on
    // every minute that holds something (a filled minute excepted, which is
    // empty there), and on one picked by the input.
    std::vector<int64_t> minutes{int64_t(data[0]) * 173 % (31 * 1440)};
    for (size_t i = 0; i < m.sampleArray.size() && minutes.size() < 64; ++i)
        if (m.sampleArray[i].hasTime || m.sampleArray[i].validation != 0)
            minutes.push_back(int64_t(i));
    std::vector<SampleSlot> few;
    if (MonthFile::parseMinutes(text, month, 2024, minutes, few) != status || few.size() != minutes.size())
        std::abort();
    for (size_t j = 0; status == MonthFile::Status::Ok && j < minutes.size(); ++j) {
        if (minutes[j] >= int64_t(m.sampleArray.size())) {
            if (few[j].hasTime || few[j].validation != 0)
                std::abort();
            continue;
        }
        const SampleSlot& whole = m.sampleArray[size_t(minutes[j])];
        const SampleSlot& one = few[j];
        if (whole.validation == SampleValidation::Filled) {
            if (one.validation != 0)
                std::abort();
            continue;
        }
        if (!same(one, whole))
            std::abort();
    }
    // A reader of a few quantities (the rain counter and one picked by the
    // input) agrees with the whole month's on those, and reads no other and
    // no conditions text.
    const uint64_t keys = uint64_t(1) << SampleKey::TotalRain | uint64_t(1) << (data[0] % SampleKey::Count);
    std::vector<SampleSlot> some;
    if (MonthFile::parseMinutes(text, month, 2024, minutes, some, keys) != status || some.size() != minutes.size())
        std::abort();
    for (size_t j = 0; status == MonthFile::Status::Ok && j < minutes.size(); ++j) {
        if (minutes[j] >= int64_t(m.sampleArray.size()))
            continue;
        const SampleSlot& whole = m.sampleArray[size_t(minutes[j])];
        const SampleSlot& one = some[j];
        if (whole.validation == SampleValidation::Filled)
            continue;
        if (one.validation != whole.validation || one.hasTime != whole.hasTime || one.hasConditions
            || (one.hasTime && one.time_of_sample != whole.time_of_sample))
            std::abort();
        for (int k = 0; k < SampleKey::Count; ++k) {
            const bool wanted = keys >> k & 1;
            if (one.has(k) != (wanted && whole.has(k))
                || (one.has(k) && std::memcmp(&one.values[k], &whole.values[k], sizeof(float)) != 0))
                std::abort();
        }
    }
    // The reader of one minute at a time agrees with the whole month's on
    // the minutes that hold something and on some others, asked in an order
    // picked by the input; a filled minute reads as filled, without the
    // copy's values.
    MonthFile::Minutes oneAtATime;
    if (oneAtATime.open(text, month, 2024) != status)
        std::abort();
    static const int64_t kStrides[8] = {1, 7, 11, 13, 17, 19, 23, 29};
    const int64_t minuteCount = 31 * 1440;
    const int64_t stride = kStrides[data[0] % 8];
    std::vector<int64_t> asked;
    for (int64_t i = 0; i < minuteCount && asked.size() < 1024; ++i) {
        const int64_t k = (i * stride + int64_t(data[0]) * 97) % minuteCount;
        const bool holds = k < int64_t(m.sampleArray.size())
                           && (m.sampleArray[size_t(k)].hasTime || m.sampleArray[size_t(k)].validation != 0);
        if (holds || i % 512 == 0)
            asked.push_back(k);
    }
    for (size_t i = 0; i < asked.size(); ++i) {
        const int64_t k = asked[i];
        const SampleSlot none;
        const SampleSlot& whole =
            status == MonthFile::Status::Ok && k < int64_t(m.sampleArray.size()) ? m.sampleArray[size_t(k)] : none;
        if ((i & 1) && oneAtATime.validation(k) != whole.validation)
            std::abort();
        const SampleSlot& one = oneAtATime.read(k);
        if (whole.validation == SampleValidation::Filled) {
            if (one.validation != SampleValidation::Filled || one.present != 0 || one.hasTime || one.hasConditions)
                std::abort();
            continue;
        }
        if (!same(one, whole))
            std::abort();
    }
    // The kept month holds no memory of this input past it (a leak check
    // would run the input again).
    m.sampleArray.clear();
    return 0;
}

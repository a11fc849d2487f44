#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <tuple>
#include <vector>

#include "store/LocalTime.h"
#include "support/TestEnvironment.h"

// The store's conversions agree with the C library's, minute by minute, on
// days the clocks change, whether TZ names the zone or the system's zone is
// used.
namespace {

using Fields = std::tuple<int, int, int, int, int>;

Fields fieldsOf(const struct tm& t)
{
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min};
}

// mktime of the fields; in a skipped time its answer hangs on its earlier
// calls, so it is asked after a call on the day before and on the day after.
std::vector<int64_t> mktimeOf(const Fields& f)
{
    std::vector<int64_t> answers;
    for (int primer : {-1, 1}) {
        struct tm prime
        {};
        prime.tm_year = std::get<0>(f) - 1900;
        prime.tm_mon = std::get<1>(f) - 1;
        prime.tm_mday = std::get<2>(f) + primer;
        prime.tm_hour = 12;
        prime.tm_isdst = -1;
        mktime(&prime);
        struct tm q
        {};
        q.tm_year = std::get<0>(f) - 1900;
        q.tm_mon = std::get<1>(f) - 1;
        q.tm_mday = std::get<2>(f);
        q.tm_hour = std::get<3>(f);
        q.tm_min = std::get<4>(f);
        q.tm_isdst = -1;
        answers.push_back(int64_t(mktime(&q)));
    }
    return answers;
}

// Checks every conversion over the three local days around `day` of the
// zone in force against localtime_r and mktime.
void checkDaysAround(int year, int month, int day)
{
    struct tm noon
    {};
    noon.tm_year = year - 1900;
    noon.tm_mon = month - 1;
    noon.tm_mday = day;
    noon.tm_hour = 12;
    const int64_t middle = int64_t(timegm(&noon));

    // The C library's moments of each local minute, and its flags.
    std::map<Fields, std::vector<int64_t>> moments;
    std::map<int64_t, struct tm> local;
    for (int64_t t = middle - 3 * 86400; t <= middle + 3 * 86400; t += 60) {
        const time_t tt = time_t(t);
        struct tm tmv
        {};
        localtime_r(&tt, &tmv);
        local[t] = tmv;
        moments[fieldsOf(tmv)].push_back(t);
    }

    LocalTime::Splitter forward, backward;
    for (auto it = local.begin(); it != local.end(); ++it) {
        const auto& [t, tmv] = *it;
        const Fields f = fieldsOf(tmv);
        const LocalTime::Parts p = forward.split(t);
        ASSERT_EQ(std::make_tuple(p.year, p.month, p.day, p.hour, p.minute), f) << t;
        ASSERT_EQ(LocalTime::isDst(double(t)), tmv.tm_isdst > 0) << t;
        const std::vector<int64_t>& passes = moments[f];
        ASSERT_EQ(LocalTime::repeatsEarlierMinute(double(t) + 30), t != passes.front()) << t;
        ASSERT_EQ(int64_t(LocalTime::momentNear(p, double(t) + 30)), t);
        if (t - 2 * 3600 > local.begin()->first && t + 2 * 3600 < local.rbegin()->first) {
            ASSERT_EQ(int64_t(LocalTime::momentNear(p, double(passes.front() - 2 * 3600))), passes.front()) << t;
            ASSERT_EQ(int64_t(LocalTime::momentNear(p, double(passes.back() + 2 * 3600))), passes.back()) << t;
        }
    }
    for (auto it = local.rbegin(); it != local.rend(); ++it) {
        const LocalTime::Parts p = backward.split(it->first);
        ASSERT_EQ(std::make_tuple(p.year, p.month, p.day, p.hour, p.minute), fieldsOf(it->second)) << it->first;
    }

    // Every wall minute of the three days, the skipped ones too.
    for (int d = -1; d <= 1; ++d) {
        for (int minute = 0; minute < 1440; ++minute) {
            struct tm wall = noon;
            wall.tm_mday += d;
            wall.tm_hour = 0;
            wall.tm_min = minute;
            timegm(&wall);  // brings the day into its month
            const Fields f = fieldsOf(wall);
            const auto [y, mo, dd, h, mi] = f;
            SCOPED_TRACE(testing::Message() << y << '-' << mo << '-' << dd << ' ' << h << ':' << mi);
            const auto joined = int64_t(LocalTime::join(y, mo, dd, h, mi, 0));
            const std::vector<int64_t> byMktime = mktimeOf(f);
            const auto found = moments.find(f);
            if (found != moments.end()) {
                // A minute the clocks show: its first pass, which mktime
                // gives too (or the second, after a call in standard time).
                ASSERT_EQ(joined, found->second.front());
                for (int64_t m : byMktime)
                    ASSERT_NE(std::find(found->second.begin(), found->second.end(), m), found->second.end());
            } else {
                // A minute the clocks skip: as mktime reads it.
                ASSERT_NE(std::find(byMktime.begin(), byMktime.end(), joined), byMktime.end()) << joined;
                LocalTime::Parts p;
                std::tie(p.year, p.month, p.day, p.hour, p.minute) = f;
                ASSERT_EQ(int64_t(LocalTime::momentNear(p, double(joined))), joined);
            }
        }
    }
}

struct ChangeDay
{
    const char* zone;
    int year, month, day;
};

// Days the clocks skip or repeat time, at 02:00, at midnight (a day that
// has none, a day whose midnight comes twice), by half an hour, and a whole
// skipped day.
const ChangeDay kChangeDays[] = {
    {"Europe/Berlin", 2026, 3, 29},       {"Europe/Berlin", 2026, 10, 25},     {"America/Santiago", 2026, 9, 6},
    {"America/Santiago", 2026, 4, 4},     {"America/Havana", 2026, 3, 8},      {"America/Havana", 2026, 11, 1},
    {"Australia/Lord_Howe", 2026, 10, 4}, {"Australia/Lord_Howe", 2026, 4, 5}, {"Pacific/Apia", 2011, 12, 30},
    {"America/Los_Angeles", 2026, 11, 1},
};

class LocalTimeZones : public ::testing::Test
{
protected:
    void TearDown() override { TestEnvironment::restoreTimeZone(m_tz); }

private:
    QByteArray m_tz = TestEnvironment::timeZone();
};

}  // namespace

TEST_F(LocalTimeZones, ConversionsAgreeWithTheCLibraryOnClockChangeDays)
{
    for (const ChangeDay& c : kChangeDays) {
        SCOPED_TRACE(c.zone);
        TestEnvironment::setTimeZone(c.zone);
        checkDaysAround(c.year, c.month, c.day);
    }
}

TEST_F(LocalTimeZones, WithoutTZTheSystemZoneIsUsed)
{
    // The zone of /etc/localtime, whatever it is on this machine.
    TestEnvironment::restoreTimeZone(QByteArray());
    for (const ChangeDay& c : kChangeDays) {
        SCOPED_TRACE(testing::Message() << c.zone << " day");
        checkDaysAround(c.year, c.month, c.day);
    }
}

TEST_F(LocalTimeZones, AChangeOfZoneWhileRunningIsFollowed)
{
    TestEnvironment::setTimeZone("UTC");
    const double summer = 1782000000;  // 2026-06-21, 00:00 UTC
    ASSERT_EQ(LocalTime::split(summer).hour, 0);
    // The zone changes under the program, with no tzset of its own: the
    // conversions follow within a second or so.
    setenv("TZ", "Asia/Tokyo", 1);
    QElapsedTimer waited;
    waited.start();
    while (LocalTime::split(summer).hour != 9 && waited.elapsed() < 60000)
        QThread::msleep(20);
    EXPECT_EQ(LocalTime::split(summer).hour, 9);
    EXPECT_EQ(int64_t(LocalTime::join(2026, 6, 21, 9, 0, 0)), int64_t(summer));
}

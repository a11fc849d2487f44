/*
 * Gives store tests a temporary home folder, a clock they set and helpers that write month files
 * as text. A test writes the months it needs first, then sets the clock and starts a store on
 * them. Moments are passed as seconds since the epoch, made from local date parts.
 */
#pragma once
#include <gtest/gtest.h>

#include "support/RecordingStoreHost.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "store/LocalTime.h"
#include "store/MonthFile.h"
#include "support/TestEnvironment.h"

// Each store test runs in a home folder of its own with a clock it sets.
class StoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        TestEnvironment::pointHomeAt(m_home.path());
        Clock::setCurrent(&clock);
    }
    void TearDown() override
    {
        // The clock dies with the fixture, so the global pointer to it is cleared first.
        Clock::setCurrent(nullptr);
        TestEnvironment::setTimeZone("Europe/London");
    }

    static double local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
    {
        return LocalTime::join(y, mo, d, h, mi, s);
    }
    static QDateTime date(double t) { return QDateTime::fromMSecsSinceEpoch(qint64(t * 1000)); }

    static QString monthPath(int y, int m)
    {
        return Paths::locationFolder() + QStringLiteral("/%1/%2_SkyloomData.slm").arg(y).arg(m);
    }
    static QString yearFolder(int y) { return Paths::locationFolder() + QStringLiteral("/%1").arg(y); }

    // A month data file with the standard header, version 3 and `lines`.
    static void writeMonth(int y, int m, const std::string& lines)
    {
        QDir().mkpath(yearFolder(y));
        QFile f(monthPath(y, m));
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        std::string text(MonthFile::header());
        text += MonthFile::versionLine();
        text += lines;
        f.write(text.data(), qint64(text.size()));
    }

    // One data line "t:DDHHMM <fields>V:<v> \n".
    static std::string line(int day, int hour, int minute, const std::string& fields = "T:1.00 ", int v = 4)
    {
        // line(10, 9, 5) gives "t:100905 T:1.00 V:4 \n". `fields` must end in a space, or V: runs
        // into the last one.
        char t[32];
        std::snprintf(t, sizeof t, "t:%02d%02d%02d ", day, hour, minute);
        return std::string(t) + fields + "V:" + std::to_string(v) + " \n";
    }

    FakeClock clock;

private:
    QTemporaryDir m_home;
};

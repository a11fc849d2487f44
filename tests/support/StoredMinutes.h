#pragma once
// Month-file lines written straight into the test home's location folder,
// for tests that start the program on a store with chosen past minutes.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "platform/Paths.h"
#include "store/LocalTime.h"
#include "store/MonthFile.h"

// Data lines "t:DDHHMM <fields>V:4" for the five minutes around `t`, each in
// the month file of its own month (written with the header when new).
inline void storeMinutesAround(double t, const char* fields)
{
    for (int d = -2; d <= 2; ++d) {
        const LocalTime::Parts p = LocalTime::split(t + d * 60);
        const QString path =
            Paths::locationFolder() + QStringLiteral("/%1/%2_SkyloomData.slm").arg(p.year).arg(p.month);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        const bool fresh = !f.exists();
        ASSERT_TRUE(f.open(QIODevice::Append));
        if (fresh) {
            f.write(MonthFile::header().data(), qint64(MonthFile::header().size()));
            f.write(MonthFile::versionLine().data(), qint64(MonthFile::versionLine().size()));
        }
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "t:%02d%02d%02d ", p.day, p.hour, p.minute);
        f.write(QByteArray(stamp) + fields + "V:4 \n");
    }
}

// Every minute from `first` to `last` (seconds) as one line "t:DDHHMM
// T:<value> V:4" in the month file of its own local month, the months
// written whole (a header and version line first, any earlier file
// replaced): years of history for a test's store. The temperature is
// `temperatureAt` of the minute's local parts, with two decimals.
inline void storeMinutesBetween(double first, double last,
                                const std::function<double(const LocalTime::Parts&)>& temperatureAt)
{
    std::map<std::pair<int, int>, std::string> months;
    for (double t = first; t <= last; t += 60) {
        const LocalTime::Parts p = LocalTime::split(t);
        std::string& text = months[{p.year, p.month}];
        if (text.empty())
            text.append(MonthFile::header()).append(MonthFile::versionLine());
        char line[64];
        std::snprintf(line, sizeof line, "t:%02d%02d%02d T:%.2f V:4 \n", p.day, p.hour, p.minute, temperatureAt(p));
        text += line;
    }
    for (const auto& [month, text] : months) {
        const QString path =
            Paths::locationFolder() + QStringLiteral("/%1/%2_SkyloomData.slm").arg(month.first).arg(month.second);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.data(), qint64(text.size()));
    }
}

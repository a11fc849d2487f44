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

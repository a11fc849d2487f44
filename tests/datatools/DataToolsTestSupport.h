#pragma once
#include "store/ValuesTestSupport.h"

#include "datatools/DataToolsHost.h"
#include "datatools/ExportJob.h"
#include "platform/UserLog.h"
#include "store/LocalTime.h"
#include "weather/DataSelector.h"

#include <QStringList>

#include <functional>
#include <map>
#include <string>

// The data tools' host: the store and the columns the test sets, and the
// pause, resume and refreshes recorded in `calls`.
class FakeDataToolsHost : public DataToolsHost
{
public:
    SkyloomDataManager* store() override { return storeOf; }
    QList<ExportFormat::Column> columns() override { return columnList; }
    void stopAll(bool log) override { calls << QStringLiteral("stopAll %1").arg(log); }
    void runAll(bool log) override { calls << QStringLiteral("runAll %1").arg(log); }
    void updateStats() override { calls << QStringLiteral("updateStats"); }
    void statsThreadUpdate() override { calls << QStringLiteral("statsThreadUpdate"); }
    void forceRedraw(bool stats, bool gauges) override
    {
        calls << QStringLiteral("forceRedraw %1 %2").arg(stats).arg(gauges);
    }

    SkyloomDataManager* storeOf = nullptr;
    QList<ExportFormat::Column> columnList;
    QStringList calls;
};

// Tests of the export and the data browser: a store over month files written
// minute by minute from a rule, in Europe/London, with a clock the test sets.
class DataToolsTest : public ValuesTest
{
protected:
    void SetUp() override
    {
        ValuesTest::SetUp();
        TestEnvironment::setTimeZone("Europe/London");
        UserLog::setSink([this](const QString& text, bool) { log.append(text); });
        // The factory values the program registers.
        setting("Location1InUse", "YES");
        setting("Location1", "My Station");
    }
    void TearDown() override
    {
        UserLog::setSink({});
        ValuesTest::TearDown();
    }

    // The fields of the minute at moment t (a month data file line's fields).
    using Fields = std::function<std::string(double t)>;

    static std::string standardFields(double t)
    {
        const LocalTime::Parts p = LocalTime::split(t);
        const int m = p.hour * 60 + p.minute;
        char text[256];
        std::snprintf(text, sizeof text,
                      "T:%.1f D:5.0 W:10 Pr:1013.25 Wd:%d H:70 Ph:0.5 P:%.2f Wg:20 Ti:20 Hi:45 S:100 U:1 CO21:400 "
                      "Sy1:3 Pm:12.5 Py:300 Ed:1.25 Em:20 Ey:200 C:\"Rain, heavy\" ",
                      10.0 + (m % 100) / 10.0, m % 360, 100.0 + m / 100.0);
        return text;
    }

    // Month data files holding every minute from `from` to `to` (local
    // moments, `to` included), grouped into their months.
    static void writeMinutes(double from, double to, const Fields& fields = standardFields, int validation = 4)
    {
        std::map<std::pair<int, int>, std::string> months;
        for (double t = from; t <= to; t += 60) {
            const LocalTime::Parts p = LocalTime::split(t);
            months[{p.year, p.month}] += line(p.day, p.hour, p.minute, fields(t), validation);
        }
        for (const auto& [ym, text] : months)
            writeMonth(ym.first, ym.second, text);
    }

    // An export spec of the columns given as (channel type, name).
    static ExportSpec spec(std::initializer_list<std::pair<int, const char*>> columns, int64_t from, int64_t to)
    {
        ExportSpec s;
        for (const auto& [ct, name] : columns)
            s.columns.append({ct, ExportFormat::exportableChannelSelector(ct), QString::fromUtf8(name)});
        s.fromIndex = from;
        s.toIndex = to;
        s.locationName = QStringLiteral("My Station");
        s.createdAt = local(2024, 6, 15, 10, 0, 0);
        s.units = Units::current();
        s.locale = QLocale::c();
        return s;
    }

    static std::string run(SkyloomDataManager& dm, const ExportSpec& s)
    {
        std::string out;
        ExportWriter w(dm, s);
        EXPECT_EQ(w.run([&out](const std::string& b) {
            out += b;
            return true;
        }),
                  ExportWriter::Result::Finished);
        return out;
    }

    // The rows of an export after its header line (the preamble and the
    // location line come first).
    static QStringList rowsOf(const std::string& text, QString* header = nullptr)
    {
        const QStringList lines = QString::fromStdString(text).split(QLatin1Char('\n'));
        QStringList rows;
        bool afterHeader = false;
        for (const QString& l : lines) {
            if (afterHeader) {
                if (!l.isEmpty())
                    rows << l;
            } else if (l.startsWith(QLatin1String("Date"))) {
                afterHeader = true;
                if (header)
                    *header = l;
            }
        }
        return rows;
    }

    QStringList log;
};

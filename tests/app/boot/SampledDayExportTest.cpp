// The CSV export of what the program sampled itself: a WeatherLink Live (the
// fake device on loopback, read by the real driver under the controller's own
// station host), a sample every 2 minutes stored by the sampling cycle on the
// program's clock, and the exports over the store the cycle wrote: the daily
// export after midnight and the export window's.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <set>

#include "app/MenuWindows.h"
#include "app/boot/BootTestSupport.h"
#include "datatools/DataExport.h"
#include "station/StationPlugInManager.h"
#include "store/LocalTime.h"
#include "store/MonthFile.h"
#include "store/SkyloomDataManager.h"
#include "support/FakeWeatherLinkLive.h"
#include "support/QuilletPlugin.h"
#include "support/TestEnvironment.h"
#include "weather/DataSelector.h"

namespace {

struct SampledDayExport : BootFixture
{
    FakeWeatherLinkLive device;
    QByteArray zone = TestEnvironment::timeZone();
    QString exports;

    void TearDown() override
    {
        BootFixture::TearDown();
        TestEnvironment::restoreTimeZone(zone);
    }

    // The program's clock in `zone`: the latest 23:`minute`:20 on a day other
    // than the 1st, at least two hours behind the real clock. The driver
    // stamps its updates on the real clock, so each poll stays newer than the
    // program's now. (An export's start before the store's first month plus
    // a margin, as on the 1st, begins at the first stored minute instead.)
    static double lateInTheEvening(const char* zone, int minute)
    {
        TestEnvironment::setTimeZone(zone);
        const double latest = double(QDateTime::currentSecsSinceEpoch()) - 2 * 3600;
        const LocalTime::Parts today = LocalTime::split(latest);
        for (int back = 0;; ++back) {
            const double t = LocalTime::join(today.year, today.month, today.day - back, 23, minute, 20);
            if (t <= latest && LocalTime::split(t).day != 1)
                return t;
        }
    }

    // A start with the driver connected to the device and a sample every
    // 2 minutes, the daily raw export on with `step`.
    void boot(double start, int step)
    {
        timers.setWallClock(start);
        exports = Paths::expand(QStringLiteral("~/exports"));
        pastFirstStart(120);
        Defaults& d = Defaults::sharedInstance();
        d.setBool(false, QStringLiteral("sendAdminEmail"));
        d.setBool(true, QStringLiteral("exportDailyRDCB"));
        d.setInteger(step, QStringLiteral("exportRawDataPeriod"));
        d.setObject(exports, QStringLiteral("SkyloomExportsPath"));
        startOnWeatherLink(device.address());
    }

    // The program's clock on by `seconds` in steps of 10 s.
    void run(double seconds)
    {
        for (double t = 0; t < seconds; t += 10)
            timers.advance(10);
    }

    SkyloomDataManager& store() { return *controller->get_SLdatamanager(); }

    // The moment of the newest stored reading.
    double newestSample()
    {
        QMutexLocker lock(&store().lock());
        return store().getSampleByIndex(0).validation == SampleValidation::Real ? store().getTIofLastSample() : 0;
    }

    // The minutes of day `day` the month file holds readings of (minute of
    // the day), as the program wrote them.
    std::set<int> storedMinutes(const QDate& day)
    {
        MonthData month;
        std::set<int> out;
        const QString path = store().getNewPathForYear(day.year(), day.month(), false);
        if (MonthFile::read(path, day.month(), day.year(), month) != MonthFile::Status::Ok)
            return out;
        for (const SampleSlot& s : month.sampleArray) {
            const LocalTime::Parts p = LocalTime::split(s.time_of_sample);
            if (s.validation == SampleValidation::Real && p.day == day.day())
                out.insert(p.hour * 60 + p.minute);
        }
        return out;
    }

    // The file the export window writes for a period code (0 today, 1
    // yesterday), as the menu item opens it.
    QString exportFromWindow(int period)
    {
        controller->menuWindows().showDataExport();
        auto* window = qobject_cast<DataExport*>(controller->dataExportWindow());
        const QString path = Paths::expand(QStringLiteral("~/window.csv"));
        if (!window)
            return QString();
        window->periodMatrixAction(period);
        window->exportTo(path);
        window->waitForExport();
        return path;
    }

    // The rows of an export file (after its header) and its header.
    static QStringList rowsOf(const QString& path, QString* header = nullptr)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList rows;
        bool afterHeader = false;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (afterHeader && !line.isEmpty())
                rows << QString::fromUtf8(line);
            if (!afterHeader && line.startsWith("Date")) {
                afterHeader = true;
                if (header)
                    *header = QString::fromUtf8(line);
            }
        }
        return rows;
    }

    // The fields of a CSV line (a field in quotes may hold the separator).
    static QStringList fields(const QString& line)
    {
        QStringList out(QString{});
        bool quoted = false;
        for (QChar ch : line) {
            if (ch == u'"')
                quoted = !quoted;
            else if (ch == u',' && !quoted)
                out << QString();
            else
                out.last() += ch;
        }
        return out;
    }

    // The field of each row in the column of the station's channel of a
    // type ("<name>" or "<name> (<units>)").
    QStringList column(const QString& header, const QStringList& rows, int channelType)
    {
        StationPlugInManager* host = controller->getStationPlugInManager();
        const QString name = host->getChannelName(host->findChannelOfType(channelType));
        const qsizetype at = fields(header).indexOf(
            QRegularExpression(QStringLiteral("\\s*%1( \\(.*)?").arg(QRegularExpression::escape(name))));
        QStringList out;
        for (const QString& r : rows)
            out << (at < 0 ? QStringLiteral("no column") : fields(r).value(at));
        return out;
    }
};

}  // namespace

// The sampling cycle takes a sample every 2 minutes at 30 s past the minute
// of the zone's whole hours: even minutes in UTC, odd ones at Kathmandu's
// +05:45. From the first sample, half an hour before midnight, the daily
// export after midnight (every 5 or 10 minutes from 00:01) has a row for each
// step, holding the reading of that step's minute or of the minute before,
// under that reading's minute: one the program stored, with the device's
// values. The export window's "Yesterday" gives the same rows.
TEST_F(SampledDayExport, EachStepOfTheSampledHalfHourHasTheRowOfItsReading)
{
    START_FAKE_WEATHERLINK(device);
    const struct
    {
        int firstMinute;  // past 23:00, of the first sample, 30 s into it
        int step;
        const char* zone;  // its offset puts the samples on even or odd minutes
        const char* rows;  // the readings' minutes, past 23:00
    } cases[] = {
        {28, 10, "UTC", "30 40 50"},
        {29, 10, "Asia/Kathmandu", "31 41 51"},
        {28, 5, "UTC", "30 36 40 46 50 56"},
        {29, 5, "Asia/Kathmandu", "31 35 41 45 51 55"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zone << ", first sample 23:" << c.firstMinute << ", step " << c.step);
        const double start = lateInTheEvening(c.zone, c.firstMinute);
        boot(start, c.step);
        if (HasFatalFailure())
            return;
        const QDate day = QDateTime::fromSecsSinceEpoch(qint64(start)).date();
        for (int i = 0; i < 6 && newestSample() == 0; ++i) {
            timers.advance(10);
            StationTest::waitFor([&] { return newestSample() > 0; }, 1);
        }
        const LocalTime::Parts first = LocalTime::split(newestSample());
        ASSERT_EQ(QTime(first.hour, first.minute, first.second), QTime(23, c.firstMinute, 30));

        // The daily check runs an hour after the one two minutes after the
        // first sample: past half past midnight.
        run(3600 + 3 * 120);
        const QString name = QStringLiteral("SkyloomDailyExport-%1.csv").arg(day.toString(Qt::ISODate));
        QString daily;
        for (QDirIterator it(exports, {name}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            daily = it.next();
        ASSERT_FALSE(daily.isEmpty()) << "no " << name.toStdString();
        QString header;
        const QStringList rows = rowsOf(daily, &header);

        const std::set<int> stored = storedMinutes(day);
        QStringList expected;
        for (const QString& minute : QString::fromLatin1(c.rows).split(u' ')) {
            EXPECT_TRUE(stored.count(23 * 60 + minute.toInt())) << minute.toStdString() << " not stored";
            expected << QDateTime(day, QTime(23, minute.toInt())).toString(Qt::ISODate);
        }
        QStringList times;
        for (const QString& r : rows)
            times << r.section(u',', 0, 0);
        EXPECT_EQ(times.join(u' ').toStdString(), expected.join(u' ').toStdString());

        // The device's 68 F and 50 %, in the user's units.
        const QString temperature = QString::number(store().convert(20.0, kSelTemperature), 'f', 1);
        for (const QString& cell : column(header, rows, 1))
            EXPECT_EQ(cell, temperature);
        for (const QString& cell : column(header, rows, 12))
            EXPECT_EQ(cell, QStringLiteral("50"));

        // The export window over the same store.
        EXPECT_EQ(rowsOf(exportFromWindow(1)).join(u'\n').toStdString(), rows.join(u'\n').toStdString());
        restart();
    }
}

// The device stops sending solar radiation: the station's solar channel
// reads nothing now, yet today's export keeps the column, with the readings
// stored before and empty cells after.
TEST_F(SampledDayExport, AQuantityTheStationStopsSendingKeepsItsColumn)
{
    START_FAKE_WEATHERLINK(device);
    boot(lateInTheEvening("UTC", 0), 10);
    ASSERT_FALSE(HasFatalFailure());
    run(6 * 60);
    device.setReply(QStringLiteral("no_solar.json"));
    StationPlugInManager* host = controller->getStationPlugInManager();
    host->pollSoon();
    ASSERT_TRUE(StationTest::waitFor([host] { return !host->immediateSample().solar_WM2; }));
    ASSERT_FALSE(host->channelExists(23));
    run(10 * 60);

    QString header;
    const QStringList rows = rowsOf(exportFromWindow(0), &header);
    const QStringList solar = column(header, rows, 23);
    ASSERT_EQ(solar.size(), 2);
    EXPECT_EQ(solar.join(u'|').toStdString(), "412|") << header.toStdString();
}

#include "DataToolsTestSupport.h"

#include "datatools/DataViewer.h"
#include "datatools/DataViewerModel.h"
#include "platform/Timers.h"
#include "store/MonthFile.h"
#include "support/Screenshots.h"
#include "weather/WeatherAlgorithms.h"

#include <QTableView>

namespace {

// Fires when the test says so.
class HandTimer : public TimeBaseTimer
{
public:
    explicit HandTimer(std::function<void()>* slot) : m_slot(slot) {}
    void start(double, bool, std::function<void()> fire) override
    {
        *m_slot = std::move(fire);
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    double interval() const override { return 0.2; }
    bool repeats() const override { return false; }

private:
    std::function<void()>* m_slot;
    bool m_active = false;
};

using Edit = DataViewerModel::EditResult;

// 14 June 2024 in the browser: real minutes from 10:00 to 10:09, one
// synthetic minute at 10:10 and one filled minute at 10:11. On 13 June one
// minute holds a temperature and the stand-in for a missing pressure alone.
class Browser : public DataToolsTest
{
protected:
    void SetUp() override
    {
        DataToolsTest::SetUp();
        Timers::setFactory([this] { return std::make_unique<HandTimer>(&fire); });
        std::string lines = line(13, 10, 0, "T:9.0 Pr:0.0000 ");
        for (int m = 0; m < 10; ++m)
            lines += line(14, 10, m, standardFields(local(2024, 6, 14, 10, m)));
        lines += line(14, 10, 10, "T:30 ", 1);
        lines += line(14, 10, 11, "T:31 ", 16);
        writeMonth(2024, 6, lines);
        clock.set(local(2024, 6, 15, 9, 0, 30));
        dm.init(0);
        host.storeOf = &dm;
        model = std::make_unique<DataViewerModel>(host);
        model->setDayStartIndex(date(local(2024, 6, 14, 12, 0)));
    }
    void TearDown() override
    {
        model.reset();
        Timers::setFactory({});
        DataToolsTest::TearDown();
    }
    // The month data file's line of 14 June 10:mm.
    static SampleSlot storedMinute(int minute)
    {
        MonthData back;
        EXPECT_EQ(MonthFile::read(monthPath(2024, 6), 6, 2024, back), MonthFile::Status::Ok);
        return back.sampleArray[size_t(13 * 1440 + 600 + minute)];
    }
    static QByteArray monthBytes()
    {
        QFile f(monthPath(2024, 6));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    SkyloomDataManager dm;
    FakeDataToolsHost host;
    std::unique_ptr<DataViewerModel> model;
    std::function<void()> fire;
    QStringList& calls = host.calls;
};

} // namespace

TEST_F(Browser, ShowsOnlyTheRealMinutesOfTheDay)
{
    ASSERT_EQ(model->rowCount(), 10);
    EXPECT_EQ(*model->value(0, 1), local(2024, 6, 14, 10, 0));
    EXPECT_EQ(*model->value(9, 1), local(2024, 6, 14, 10, 9));
    EXPECT_NEAR(*model->value(3, 2), 10.3, 1e-5);
    EXPECT_EQ(model->data(model->index(0, 0), Qt::DisplayRole).toString(), "10:00");
    model->setDisabled(true);
    EXPECT_FALSE(model->value(3, 2));
    EXPECT_EQ(model->edit(3, 2, "25"), Edit::Ignored);
}

TEST_F(Browser, AnEditOfTheTemperatureSavesTheMinuteAndRecomputesWindChillAndDewPoint)
{
    const double before = *model->value(4, 2);
    // Less than 0.1 degrees: nothing is saved.
    const QByteArray file = monthBytes();
    EXPECT_EQ(model->edit(4, 2, QString::number(before + 0.04)), Edit::Unchanged);
    EXPECT_EQ(monthBytes(), file);

    EXPECT_EQ(model->edit(4, 2, "-3.5"), Edit::Saved);
    const double windchill = WeatherAlgorithms::calcWindChillInC(-3.5, 10);
    const double dewpoint = WeatherAlgorithms::calcDewpointInC(70, -3.5);
    EXPECT_NEAR(*model->value(4, 2), -3.5, 1e-6);
    EXPECT_NEAR(*model->value(4, 3), windchill, 1e-4);
    EXPECT_NEAR(*model->value(4, 4), dewpoint, 1e-4);

    // The month data file: the edited minute with every other value kept.
    const SampleSlot s = storedMinute(4);
    EXPECT_EQ(s.validation, 4);
    EXPECT_FLOAT_EQ(s.values[SampleKey::Temperature], -3.5f);
    // The month data file keeps these to a tenth.
    EXPECT_NEAR(s.values[SampleKey::Windchill], windchill, 0.051);
    EXPECT_NEAR(s.values[SampleKey::Dewpoint], dewpoint, 0.051);
    struct Kept
    {
        int key;
        float value;
    };
    for (const Kept& k : {Kept{SampleKey::CO21, 400}, Kept{SampleKey::Sy1, 3}, Kept{SampleKey::MonthlyRain, 12.5},
                          Kept{SampleKey::YearlyRain, 300}, Kept{SampleKey::DailyET, 1.25},
                          Kept{SampleKey::MonthlyET, 20}, Kept{SampleKey::YearlyET, 200},
                          Kept{SampleKey::TotalRain, 106.04f}, Kept{SampleKey::Pressure, 1013.25f}}) {
        ASSERT_TRUE(s.has(k.key)) << SampleKey::dictionaryKey(k.key);
        EXPECT_FLOAT_EQ(s.values[k.key], k.value) << SampleKey::dictionaryKey(k.key);
    }
    EXPECT_FALSE(s.has(SampleKey::T1));  // a key the minute did not have stays away
    EXPECT_EQ(s.conditions, "Rain, heavy");
    // The store's cached minute shows the edit at once.
    EXPECT_FLOAT_EQ(dm.getSampleByIndex(model->indexOfRow(4)).temperature_C, -3.5f);
}

TEST_F(Browser, AHumidityOfZeroGivesADewPointOfZero)
{
    EXPECT_EQ(model->edit(2, 6, "0"), Edit::Saved);
    EXPECT_EQ(*model->value(2, 4), 0.0);
    EXPECT_FLOAT_EQ(storedMinute(2).values[SampleKey::Dewpoint], 0.0f);
}

TEST_F(Browser, ATextThatIsNotANumberIsRefusedAndSaysWhy)
{
    const QByteArray file = monthBytes();
    for (const char* typed : {"abc", "", "12x", "nan", "inf"}) {
        EXPECT_EQ(model->edit(1, 2, typed), Edit::NotANumber) << typed;
        EXPECT_TRUE(model->lastError().contains("is not a number")) << typed;
    }
    EXPECT_EQ(monthBytes(), file);
    EXPECT_NEAR(*model->value(1, 2), 10.1, 1e-5);
    // The user's decimal comma is read as well.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(model->edit(1, 2, "12,5"), Edit::Saved);
    EXPECT_NEAR(*model->value(1, 2), 12.5, 1e-6);
}

TEST_F(Browser, AnEditTheStoreRefusesChangesNothingInMemory)
{
    // A folder in the place of the month data file: the store cannot save.
    ASSERT_TRUE(QFile::rename(monthPath(2024, 6), monthPath(2024, 6) + ".kept"));
    ASSERT_TRUE(QDir().mkpath(monthPath(2024, 6)));
    EXPECT_EQ(model->edit(5, 2, "33"), Edit::Refused);
    EXPECT_FALSE(model->lastError().isEmpty());
    EXPECT_NEAR(*model->value(5, 2), 10.5, 1e-5);
    EXPECT_FLOAT_EQ(dm.getSampleByIndex(model->indexOfRow(5)).temperature_C, 10.5f);
    model->reload();
    EXPECT_NEAR(*model->value(5, 2), 10.5, 1e-5);
}

TEST_F(Browser, TheWindowPausesTheWeatherWithoutWaitingAndTakesNoEditMeanwhile)
{
    DataViewer viewer(host);
    viewer.setDayStartIndex(date(local(2024, 6, 14, 12, 0)));
    DataViewerModel* m = viewer.model();
    ASSERT_EQ(m->rowCount(), 10);
    ASSERT_TRUE(m->setData(m->index(0, 1), "15", Qt::EditRole));
    EXPECT_EQ(calls, QStringList({"stopAll 0"}));
    EXPECT_EQ(viewer.statusText(), "Saving data");
    EXPECT_FALSE(m->flags(m->index(1, 1)) & Qt::ItemIsEditable);
    EXPECT_EQ(m->edit(1, 2, "16"), Edit::Ignored);

    ASSERT_TRUE(fire);
    fire();
    EXPECT_EQ(calls, QStringList({"stopAll 0", "runAll 0", "updateStats", "statsThreadUpdate", "forceRedraw 1 0"}));
    EXPECT_TRUE(m->flags(m->index(1, 1)) & Qt::ItemIsEditable);
    EXPECT_EQ(viewer.statusText(), "");
    EXPECT_NEAR(*m->value(0, 2), 15, 1e-6);

    // A refusal is told in the status line.
    EXPECT_FALSE(m->setData(m->index(1, 1), "abc", Qt::EditRole));
    EXPECT_TRUE(viewer.statusText().contains("\"abc\" is not a number"));
}
// Each sample pauses and resumes the browser; a hidden one reads no day and
// lays out nothing for it until it shows.
TEST_F(Browser, AHiddenBrowserReadsItsDayWhenItShowsNotAtEachSample)
{
    DataViewer viewer(host);
    viewer.setDayStartIndex(date(local(2024, 6, 14, 12, 0)));
    DataViewerModel* m = viewer.model();
    bool told = false;
    QObject::connect(m, &QAbstractItemModel::modelReset, [&] { told = true; });
    QObject::connect(m, &QAbstractItemModel::dataChanged, [&] { told = true; });
    viewer.disable();
    EXPECT_TRUE(m->isDisabled());
    viewer.enable();
    EXPECT_FALSE(m->isDisabled());
    EXPECT_FALSE(told);
    EXPECT_EQ(m->viewingDate().toLocalTime().date(), QDate(2024, 6, 14));
    viewer.show();
    EXPECT_TRUE(told);
    EXPECT_EQ(m->rowCount(), 10);
}

// A cell of a quantity its minute holds no reading of is empty, never "nan"
// or 0: a key the month line lacks, the line's stand-in for a missing
// pressure, and the day's rain and wind run of a day without such a reading.
TEST_F(Browser, ACellOfAQuantityTheMinuteLacksIsEmpty)
{
    const auto& columns = DataViewerModel::allColumns();
    model->setDayStartIndex(date(local(2024, 6, 13, 12, 0)));
    ASSERT_EQ(model->rowCount(), 1);
    for (size_t c = 0; c < columns.size(); ++c) {
        const QString text = model->data(model->index(0, int(c)), Qt::DisplayRole).toString();
        EXPECT_EQ(text.isEmpty(), columns[c].id != 1 && columns[c].id != 2)
            << columns[c].title << ": " << text.toStdString();
    }
    // The standard minute has no extra temperature, humidity or leaf wetness,
    // and has a monthly rain, a rain counter and a wind speed.
    model->setDayStartIndex(date(local(2024, 6, 14, 12, 0)));
    for (int id : {20, 30, 70})
        EXPECT_FALSE(model->value(0, id)) << id;
    for (int id : {80, 8, 12})
        EXPECT_TRUE(model->value(0, id)) << id;
}

TEST_F(Browser, EachColumnTitleCarriesTheUnitsOfTheMoment)
{
    auto title = [this](int id) {
        for (size_t i = 0; i < DataViewerModel::allColumns().size(); ++i)
            if (DataViewerModel::allColumns()[i].id == id)
                return model->headerData(int(i), Qt::Horizontal, Qt::DisplayRole).toString();
        return QString();
    };
    struct Case
    {
        int temperature, pressure, wind, rain;
        QStringList titles;
    };
    const Case cases[] = {
        {0, 0, 0, 0, {"Time", "Temperature (°C)", "Dew Point (°C)", "Pressure (mb)", "Humidity (%)", "Rain Rate (mm/h)",
                      "Rain Today (mm)", "Wind Direction (°)", "Wind Speed (km/h)", "Wind Run (km)", "UV Index",
                      "Solar Radiation (W/m^2)"}},
        {1, 1, 1, 1, {"Time", "Temperature (°F)", "Dew Point (°F)", "Pressure (inHg)", "Humidity (%)",
                      "Rain Rate (in/h)", "Rain Today (in)", "Wind Direction (°)", "Wind Speed (MPH)",
                      "Wind Run (miles)", "UV Index", "Solar Radiation (W/m^2)"}},
    };
    const int ids[] = {1, 2, 4, 5, 6, 7, 8, 9, 11, 12, 18, 17};
    for (const Case& c : cases) {
        Defaults& d = Defaults::sharedInstance();
        d.setObjects({{"temperatureUnitsMenu", qint64(c.temperature)}, {"dewpointUnitsMenu", qint64(c.temperature)},
                      {"pressureUnitsMenu", qint64(c.pressure)}, {"windspeedUnitsMenu", qint64(c.wind)},
                      {"precipitationUnitsMenu", qint64(c.rain)}});
        Units::set_units();
        for (size_t i = 0; i < std::size(ids); ++i)
            EXPECT_EQ(title(ids[i]), c.titles[int(i)]);
    }
}

using ScreenshotsDataTools = Browser;

TEST_F(ScreenshotsDataTools, DataBrowser)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    DataViewer viewer(host);
    viewer.setDayStartIndex(date(local(2024, 6, 14, 12, 0)));
    EXPECT_FALSE(Screenshots::saveWidget(viewer, QStringLiteral("DataBrowser-Day")).isEmpty());
}

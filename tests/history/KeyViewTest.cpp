// The key panel: its rows at the newest sample and in history, the day's
// statistics, the optional rows, the change texts and its layout.
#include "KeyPanelFixture.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <limits>

#include "platform/Strings.h"
#include "support/FreshSettingsTest.h"

using Row = KeyView::Row;

// With the fixture's cursor left at 0 the panel shows the newest sample, so values carry their
// change in brackets. The labels are compared as one whole list, so a row that is added, dropped
// or moved fails here.
TEST_F(KeyPanelTest, NewestSampleShowsCurrentValuesWithChangesAndTheDaysStatistics)
{
    KeyView view;
    const std::vector<Row> rows = view.rows();
    // Solar Radiation needs channel 23 and U.V. Index appears with channel 24, both in the
    // fixture's channels; Forecast is listed because the fixture's text is not empty.
    EXPECT_EQ(labels(rows), (QStringList{"Time Of Data", "Temperature", "Heat Index", "Wind Chill", "Rel. Humidity",
                                         "Dew Point", "Av. Windspeed", "Wind Gust", "Daily Wind Run", "Pressure",
                                         "Int. Temperature", "Int. Rel. Humidity", "Solar Radiation", "U.V. Index",
                                         "Rain Rate", "Daily Rain", "Conditions", "Forecast", "Sunrise/Sunset"}));
    const Row& first = rows.front();
    EXPECT_EQ(first.value, QStringLiteral("10:00:30"));
    // The first row doubles as the heading of the statistics columns, so its high and average hold
    // titles rather than readings.
    EXPECT_EQ(first.high, QStringLiteral("Daily High"));
    EXPECT_EQ(first.average, QStringLiteral("Daily Average"));

    // 1 January 10:00, one hour after 9:00; the day's extremes are 11.75 at
    // 9:41 and -6.5 at 3:07.
    const Row* t = row(rows, QStringLiteral("Temperature"));
    ASSERT_TRUE(t);
    // The bracket holds the change since 9:00: 4.3 now and a rise of 1.8 put the earlier reading
    // near 2.5. The unit stands in the value alone; the high and low are bare numbers.
    EXPECT_EQ(t->value, QStringLiteral("4.3°C (1.8)"));
    EXPECT_EQ(t->high, QStringLiteral("11.8"));
    EXPECT_EQ(t->low, QStringLiteral("-6.5"));
    EXPECT_EQ(row(rows, QStringLiteral("Daily Rain"))->value, QStringLiteral("1.2 mm (0.4)"));
    // NaN is how the fixture says that no rain was read today. The rows already fetched are a
    // finished copy, so the panel has to be asked again before the change shows.
    rainToday = std::numeric_limits<double>::quiet_NaN();  // today holds no rain reading
    EXPECT_EQ(row(view.rows(), QStringLiteral("Daily Rain"))->value, QStringLiteral("N/A"));
    EXPECT_EQ(row(rows, QStringLiteral("Conditions"))->value, QStringLiteral("Partly cloudy"));
    EXPECT_EQ(row(rows, QStringLiteral("Sunrise/Sunset"))->value, QStringLiteral("Location not set in Preferences"));
    // Until this setting is true the row shows a hint instead of times. Afterwards it joins the
    // three texts of the fixture's sunTexts as rise/set (length).
    setSetting("locationSet", true);
    EXPECT_EQ(row(view.rows(), QStringLiteral("Sunrise/Sunset"))->value, QStringLiteral("08:06/16:02 (7:56)"));
}

TEST_F(KeyPanelTest, HistoryShowsTheSamplesDateNoChangesAndNoForecastOrSunRows)
{
    cursor = indexOf(StatsFixture::at(2025, 12, 31, 9, 0));
    KeyView view;
    const std::vector<Row> rows = view.rows();
    EXPECT_EQ(rows.front().label, QStringLiteral("Historical data"));
    // 31 December 2025 is a Wednesday in ISO week 1 of 2026, so a format using the week's year
    // would print 2026 here.
    EXPECT_EQ(rows.front().value, QStringLiteral("09:00 31-Dec-2025"));  // the calendar year, not the week's
    EXPECT_EQ(row(rows, QStringLiteral("Forecast")), nullptr);
    EXPECT_EQ(row(rows, QStringLiteral("Sunrise/Sunset")), nullptr);
    for (const Row& r : rows) {
        // The first row is skipped because it holds a date, and N/A because no change text follows
        // it. The other rows with statistics end in the single space that fill_delta_str gives for
        // a scrolled view.
        if (&r != &rows.front() && r.hasStatistics && r.value != QLatin1String("N/A")) {
            EXPECT_TRUE(r.value.endsWith(u' ')) << r.label.toStdString() << ": " << r.value.toStdString();
        }
    }
    // Setting 0 selects the 12-hour form with AM or PM. The same view follows the new setting on
    // its next call to rows().
    setSetting("timeUnitsMenu", 0);
    EXPECT_EQ(view.rows().front().value, QStringLiteral("9:00 AM 31-Dec-2025"));
}

TEST_F(KeyPanelTest, ADayWithoutStatisticsShowsNotAvailableInEveryColumn)
{
    cursor = indexOf(StatsFixture::at(2025, 11, 10, 12, 0));
    KeyView view;
    const std::vector<Row> rows = view.rows();
    for (const char* label : {"Temperature", "Pressure", "Rain Rate", "Rel. Humidity"}) {
        const Row* r = row(rows, QLatin1String(label));
        ASSERT_TRUE(r) << label;
        // Comparing the four texts as one list shows all columns of a failing row at once.
        EXPECT_EQ(QStringList({r->value, r->high, r->low, r->average}), QStringList(4, QStringLiteral("N/A"))) << label;
    }
    // The fixture still offers 1.2 mm for today and "Partly cloudy" for the present. N/A proves
    // that these live values do not leak into a day in history.
    EXPECT_EQ(row(rows, QStringLiteral("Daily Rain"))->value, QStringLiteral("N/A"));
    EXPECT_EQ(row(rows, QStringLiteral("Daily Wind Run"))->value, QStringLiteral("N/A"));
    EXPECT_EQ(row(rows, QStringLiteral("Conditions"))->value, QStringLiteral("N/A"));
}

TEST_F(KeyPanelTest, AMinuteWithoutAReadingShowsNotAvailableBesideTheDaysStatistics)
{
    // 31 December 9:00 as a station without a thermometer, barometer, wind
    // vane and rain gauge stores it; the other minutes of the day hold them.
    MonthData december = StatsFixture::months().at(202512);
    // Slots count minutes from the start of the month: 30 full days of 1440 plus 540 minutes is
    // slot 43740, 9:00 on the 31st. The month is a copy, so the generated data shared through
    // months() keeps its readings.
    SampleSlot& minute = december.sampleArray[size_t(30 * 1440 + 9 * 60)];
    for (int key : {SampleKey::Temperature, SampleKey::Pressure, SampleKey::Winddirection, SampleKey::Precipitation})
        minute.remove(key);
    {
        // The writer lives in its own block, so it is gone before the new store opens the folder.
        // Its month is set up first, then replaced by the edited copy, then written to the file.
        SkyloomDataManager writer;
        writer.initialiseMonth(StatsFixture::at(2025, 12, 1, 0, 1), false);
        *writer.monthData1Dict() = december;
        writer.create_pv2_file_from_dict(writer.getNewPathForYear(2025, 12, true));
    }
    // The fixture's source calls store.get() on each request, so the key reads this new store
    // without being registered again.
    store = std::make_unique<SkyloomDataManager>();
    store->init(0);
    makeCache();
    cursor = indexOf(StatsFixture::at(2025, 12, 31, 9, 0));
    KeyView view;
    const std::vector<Row> rows = view.rows();
    // The heat index was not removed itself, yet it must be N/A without a temperature, and the
    // rain rate without precipitation. The highs stay because the day's other minutes still hold
    // readings.
    for (const char* label : {"Temperature", "Heat Index", "Pressure", "Rain Rate"}) {
        const Row* r = row(rows, QLatin1String(label));
        ASSERT_TRUE(r) << label;
        EXPECT_EQ(r->value, QStringLiteral("N/A")) << label;
        EXPECT_NE(r->high, QStringLiteral("N/A")) << label;
    }
    const QString wind = row(rows, QStringLiteral("Av. Windspeed"))->value;
    // The pattern allows a number with one decimal, one unit word and trailing spaces. A leftover
    // "from" with no bearing behind it would not match.
    EXPECT_TRUE(wind.contains(QRegularExpression(QStringLiteral("^\\d+\\.\\d \\S+\\s*$")))) << wind.toStdString();
    EXPECT_NE(row(rows, QStringLiteral("Wind Chill"))->value, QStringLiteral("N/A"));
    for (const Row& r : rows)
        EXPECT_FALSE(r.value.contains(QStringLiteral("nan"), Qt::CaseInsensitive)) << r.label.toStdString();
}

TEST_F(KeyPanelTest, OptionalRowsFollowTheStationsChannelsAndForecast)
{
    struct Case
    {
        QList<int> channels;
        int64_t hardware;
        QString forecast;
        bool solar, uv, forecastRow;
    };
    // Hardware code 1000 hides the solar row even though channel 23 is present, while channel 24
    // alone gives U.V. Index without Solar Radiation. An empty forecast removes its row instead of
    // leaving a blank one.
    const Case cases[] = {
        {{23, 24}, 0, "Rain later", true, true, true},
        {{23, 24}, 1000, "Rain later", false, true, true},  // that station's solar channel is left out
        {{24}, 0, "", false, true, false},
        {{}, 0, "", false, false, false},
    };
    // One view serves all the cases: the source reads the fixture's fields at each call, so the
    // rows must follow them without a new view.
    KeyView view;
    for (const Case& c : cases) {
        channels = c.channels;
        hardwareCode = c.hardware;
        forecast = c.forecast;
        const std::vector<Row> rows = view.rows();
        EXPECT_EQ(row(rows, QStringLiteral("Solar Radiation")) != nullptr, c.solar);
        EXPECT_EQ(row(rows, QStringLiteral("U.V. Index")) != nullptr, c.uv);
        EXPECT_EQ(row(rows, QStringLiteral("Forecast")) != nullptr, c.forecastRow);
    }
}

TEST_F(KeyPanelTest, UnitsChooseDecimalsAndDirectionForm)
{
    KeyView view;
    setSetting("pressureUnitsMenu", 1);
    setSetting("precipitationUnitsMenu", 1);
    setSetting("winddirectionUnitsMenu", 1);
    const std::vector<Row> rows = view.rows();
    const Row* pressure = row(rows, QStringLiteral("Pressure"));
    EXPECT_TRUE(pressure->value.contains(QRegularExpression(QStringLiteral("^\\d+\\.\\d\\d inHg \\("))))
        << pressure->value.toStdString();
    // The closing anchor matters: the high shares the value's two decimals for inHg but must end
    // there, with no unit.
    EXPECT_TRUE(pressure->high.contains(QRegularExpression(QStringLiteral("^\\d+\\.\\d\\d$"))));
    EXPECT_TRUE(row(rows, QStringLiteral("Rain Rate"))->value.startsWith(QStringLiteral("0.00 in/h")));
    // 10:00 is minute 600: a bearing of 150 degrees, SE by S by the compass.
    EXPECT_TRUE(row(rows, QStringLiteral("Av. Windspeed"))->value.contains(QStringLiteral(" from SE by S ")))
        << row(rows, QStringLiteral("Av. Windspeed"))->value.toStdString();
    setSetting("winddirectionUnitsMenu", 0);
    EXPECT_TRUE(row(view.rows(), QStringLiteral("Av. Windspeed"))->value.contains(QStringLiteral(" from 150° ")));
}

using KeyViewText = FreshSettingsTest;

TEST_F(KeyViewText, ChangeTexts)
{
    struct Case
    {
        double change;
        // The selector decides the decimals: 5.6 becomes 6 with selector 9, but 1.234 becomes 1.23
        // with selector 4.
        int selector;
        // When true, the result is a single space whatever the change is.
        bool scrolled;
        const char* text;
    };
    const Case cases[] = {
        {0.44, 1, true, " "},          {10000000, 1, false, "(Cal)"}, {0.44, 1, false, "(0.4)"},
        {-0.44, 1, false, "(-0.4)"},   {1.234, 4, false, "(1.23)"},   {5.6, 9, false, "(6)"},
        {123.4, 17, false, "(123)"},   {0.4, 10, false, "(0.4)"},     {0.3, 7, false, "(0.3)"},
        {0.25, 8, false, "(0.25)"},    // in inches below
        {-0.04, 2, false, "(0.0)"},    {-0.004, 4, false, "(0.00)"}, {-0.3, 9, false, "(0)"},  // no "-0"
        {-0.0, 2, false, "(0.0)"},
    };
    for (const Case& c : cases) {
        // Selector 8 is tested with precipitation in inches, where 0.25 keeps both decimals. The
        // setting is written for each case, so the inches do not carry over to the next one.
        Defaults::sharedInstance().setInteger(c.selector == 8 ? 1 : 0, QStringLiteral("precipitationUnitsMenu"));
        Units::set_units();
        EXPECT_EQ(KeyView::fill_delta_str(c.change, c.selector, c.scrolled), QString::fromUtf8(c.text))
            << c.change << " " << c.selector;
    }
    Units::set_units();
}

TEST_F(KeyPanelTest, ColumnsAtScaleOne)
{
    KeyView view;
    view.setHistText(QStringLiteral("Today"));
    const QSizeF size(560, 420);  // a diagonal of 700
    // The positions below hold at this scale alone, so a different scale ends the test here
    // instead of failing on each column.
    ASSERT_DOUBLE_EQ(KeyView::scaleFor(size), 1.0);
    // -1 marks a column for which no text was found, so a missing column shows up in the
    // comparison.
    double xs[5] = {-1, -1, -1, -1, -1};
    double pitch = 0, lastY = 0;
    for (const KeyView::KeyText& t : view.keyTexts(size)) {
        if (t.row == 0)
            continue;
        xs[t.column] = t.origin.x();
        // The pitch is row 2's label height less row 1's, which relies on keyTexts listing row 1
        // first; otherwise lastY would still be 0.
        if (t.row == 2 && t.column == KeyView::Label)
            pitch = t.origin.y() - lastY;
        if (t.row == 1 && t.column == KeyView::Label)
            lastY = t.origin.y();
    }
    EXPECT_EQ(std::vector<double>(xs, xs + 5), (std::vector<double>{15, 140, 310, 380, 450}));
    EXPECT_NEAR(pitch, 17.6, 0.01);
}

// Every text of the key fits its column at 100% and 200%, day and night,
// for the longest forms the settings give.
TEST_F(KeyPanelTest, NoTextRunsPastItsColumn)
{
    setSetting("locationSet", true);
    conditions = QStringLiteral("Heavy rain with thunder, hail and gales from the south-west through the night");
    KeyView view;
    view.setHistText(QStringLiteral("Historical Conditions"));
    struct Variant
    {
        int pressure, rain, direction, time;
        int64_t cursor;
    };
    // The fields are pressure, rain, direction, time and cursor. Cursor 0 tests the live texts
    // with their changes, while 1500 and 40000 minutes back test the history forms with their
    // longer date.
    const Variant variants[] = {{0, 0, 0, 1, 0}, {1, 1, 1, 0, 0}, {4, 0, 1, 0, 1500}, {1, 1, 0, 0, 40000}};
    for (double dpr : {1.0, 2.0}) {
        // Nothing is painted on this small image; it gives the font metrics a device with the
        // pixel ratio under test.
        QImage device(10, 10, QImage::Format_ARGB32_Premultiplied);
        device.setDevicePixelRatio(dpr);
        for (const Variant& v : variants) {
            setSetting("pressureUnitsMenu", v.pressure);
            setSetting("precipitationUnitsMenu", v.rain);
            setSetting("winddirectionUnitsMenu", v.direction);
            setSetting("timeUnitsMenu", v.time);
            cursor = v.cursor;
            // The second size has a diagonal of 1050, one and a half times the 700 of the first,
            // so fonts and columns are checked at two window sizes.
            for (const QSizeF size : {QSizeF(560, 420), QSizeF(840, 630)}) {
                const auto texts = view.keyTexts(size);
                // An empty list would let the loop below pass without checking a single text.
                ASSERT_FALSE(texts.empty());
                for (const KeyView::KeyText& t : texts) {
                    const double needed = QFontMetricsF(t.font, &device).horizontalAdvance(t.text);
                    EXPECT_LE(needed, t.room) << "\"" << t.text.toStdString() << "\" at scale " << dpr;
                    EXPECT_LE(t.origin.y(), size.height());
                }
            }
        }
    }
}

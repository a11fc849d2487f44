// The list windows and details sheets of the rain edit, snow and day-type
// lists, and their pictures.
#include "StatsFixture.h"

#include "platform/Defaults.h"
#include "stats/StatsListWindows.h"
#include "support/Screenshots.h"
#include "weather/Units.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using StatsFixture::at;

namespace {

// The lists' host: the user log into a test's lines, the recorded rain of a
// day and the oldest stored date a test gives (none: the defaults).
struct ListsHost final : StatsListsHost
{
    void userLog(const QString& text) override
    {
        // With no lines set the text is dropped, so a test that doesn't check the log can use the
        // host as it stands.
        if (lines)
            lines->append(text);
    }
    // Calling an empty std::function throws, so a host without a rain source answers that there is
    // no reading.
    std::optional<double> dayRain(const QDateTime& day) const override { return rain ? rain(day) : std::nullopt; }
    QDateTime oldestDate() const override { return oldest; }

    // Points at the test's own list and does not own it, so that list must live as long as the
    // host is in use.
    QStringList* lines = nullptr;
    std::function<std::optional<double>(const QDateTime&)> rain;
    QDateTime oldest;
};

// Fixture for the window tests. It keeps the host that the rain window reads from and puts the
// precipitation unit back after each test, since a test may switch it to inches.
class StatsWindowsTest : public StatsTest
{
protected:
    void TearDown() override
    {
        // Defaults and units are shared by the whole process. Without this step the inches of one
        // test would change the figures that the next one expects. The setting comes first because
        // set_units is what brings the units in line with it.
        Defaults::sharedInstance().setInteger(0, QStringLiteral("precipitationUnitsMenu"));
        Units::set_units();
        StatsTest::TearDown();
    }
    // Gives the host a reader of the statistics cache. It looks the day up at each call, not when
    // it is made, so it also sees totals that change later. It captures the fixture and must not
    // be used after it.
    std::function<std::optional<double>(const QDateTime&)> dayRain()
    {
        return
            [this](const QDateTime& d) { return cache->dayTotalIfRead(StatsManagerThread::Total::Rain, indexOf(d)); };
    }
    // The rain edit window, shown, its recorded rain from the statistics.
    std::unique_ptr<RainEditController> shownRainWindow()
    {
        // The host is a member of the fixture and not a local here, because the window returned to
        // the test goes on using it. The reader is set before the window is built, so the window
        // never works with a host that has no rain.
        rainHost.rain = dayRain();
        auto window = std::make_unique<RainEditController>(rain, rainHost);
        window->show();
        return window;
    }
    ListsHost rainHost;
};

} // namespace

TEST_F(StatsWindowsTest, RainEditSheetRefusesDuplicatesAndTodayAndKeepsDateOrder)
{
    const auto shown = shownRainWindow();
    RainEditController& window = *shown;
    RainEditDetails* sheet = window.details();

    // A new edit of 15 October shows the recorded rain of that day.
    window.handleNew();
    ASSERT_TRUE(sheet->isVisible());
    // Changing the date is enough to refresh the recorded field; nothing else is called between
    // this line and the check of 1.2.
    sheet->datePicker->setDate(QDate(2025, 10, 15));
    EXPECT_EQ(sheet->actualRainField->text(), QLocale().toString(1.2, 'f', 2));
    sheet->editedRainField->setText(QLocale().toString(2.5, 'f', 2));
    sheet->handleOK();
    EXPECT_FALSE(sheet->isVisible());
    ASSERT_EQ(rain.count(), 1);
    EXPECT_NEAR(rain.rule(0).value("editedValue").toDouble(), 2.5, 1e-9);

    // An older day lands first.
    window.handleNew();
    // Only the date is chosen here. The edited field is left as the sheet filled it, so OK must
    // accept that value too.
    sheet->datePicker->setDate(QDate(2025, 10, 3));
    sheet->handleOK();
    ASSERT_EQ(rain.count(), 2);
    // The 3 October edit was added second but stands at index 0, so the list sorts by date and not
    // by entry. The stored number is an instant, so it is turned into local time before its
    // calendar day is compared.
    EXPECT_EQ(ReferenceDate::toDate(rain.rule(0).value("date").toDouble()).toLocalTime().date(), QDate(2025, 10, 3));
    EXPECT_EQ(window.editBrowser()->count(), 2);

    // The same day again, and today, are refused and the sheet stays open.
    window.handleNew();
    sheet->datePicker->setDate(QDate(2025, 10, 15));
    sheet->handleOK();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->lastMessage(), QStringLiteral("Error: An Edit Already Exists For That Date"));
    sheet->datePicker->setDate(QDate(2026, 1, 1));  // today
    sheet->handleOK();
    EXPECT_TRUE(sheet->lastMessage().startsWith(QStringLiteral("Error: It isn't possible")));
    sheet->handleCancel();
    EXPECT_EQ(rain.count(), 2);
    // Cancelling must also clear the index of the edit in progress; -1 stands for none, as it does
    // when a new edit is handed to ruleFinishedBeingEdited.
    EXPECT_EQ(rain.rule_being_edited, -1);

    // The list file holds both, and a delete asks first.
    const QVariant file = PropertyList::readFile(rain.path());
    EXPECT_EQ(file.toList().size(), 2);
    // Answers Yes only when the question names 3 October. The match is on part of the text: "15
    // Oct 2025" does not contain "3 Oct 2025", but 13 or 23 October would, so take care when
    // changing the dates of this test.
    window.setConfirm([](const QString&, const QString& message) { return message.contains("3 Oct 2025"); });
    window.editBrowser()->setCurrentRow(0);
    window.handleDelete();
    EXPECT_EQ(rain.count(), 1);
    window.handleDelete();  // 15 October: answered No
    EXPECT_EQ(rain.count(), 1);
}

// 10 November has no data: its recorded rain is shown empty, the edit keeps
// no recorded value (nor today's, where the sheet opened) and gives the day
// the edited rain.
TEST_F(StatsWindowsTest, ADayWithoutARainReadingShowsNoRecordedRain)
{
    const auto shown = shownRainWindow();
    RainEditController& window = *shown;
    RainEditDetails* sheet = window.details();
    window.handleNew();
    ASSERT_FALSE(sheet->actualRainField->text().isEmpty());  // today's rain
    // The sheet opened on today's date with a reading. Moving to a day without one has to empty
    // both fields, or today's rain would be saved under 10 November.
    sheet->datePicker->setDate(QDate(2025, 11, 10));
    EXPECT_EQ(sheet->actualRainField->text(), QString());
    EXPECT_EQ(sheet->editedRainField->text(), QString());
    sheet->editedRainField->setText(QLocale().toString(3.0, 'f', 2));
    sheet->handleOK();
    ASSERT_EQ(rain.count(), 1);
    // The key is left out altogether instead of being stored as 0, which would read as a measured
    // dry day.
    EXPECT_FALSE(rain.rule(0).contains("actualValue"));
    EXPECT_TRUE(window.editBrowser()->item(0)->text().contains("Recorded value = N/A. Edited value = 3.00"))
        << window.editBrowser()->item(0)->text().toStdString();
    // With no reading to correct, the edited 3.0 becomes the day's whole total. If the cache had
    // no total, value_or gives NAN, which fails the comparison instead of passing as a number.
    const int64_t day = indexOf(at(2025, 11, 10, 12));
    EXPECT_NEAR(cache->dayTotalIfRead(StatsManagerThread::Total::Rain, day).value_or(NAN), 3.0, 1e-9);
    // Opening the stored edit again must still show an empty recorded field, so the missing value
    // survives the round trip through the list.
    window.editSelected();
    EXPECT_EQ(sheet->actualRainField->text(), QString());
}

TEST_F(StatsWindowsTest, InchesAreShownButMillimetresStored)
{
    // The setting alone changes nothing until set_units has read it. TearDown puts both back.
    Defaults::sharedInstance().setInteger(1, QStringLiteral("precipitationUnitsMenu"));
    Units::set_units();
    // The list takes millimetres whatever unit is shown: 25.4 mm goes in, the window shows 1.00
    // inch, and the edit below must store 25.4 again. The -1 adds a new entry instead of replacing
    // one.
    rain.ruleFinishedBeingEdited(RainEditList::makeEdit(at(2025, 10, 15), 25.4, 25.4), -1);
    ListsHost host;
    host.rain = dayRain();
    RainEditController window(rain, host);
    EXPECT_TRUE(window.editBrowser()->item(0)->text().contains("Recorded value = 1.00"));
    window.editBrowser()->setCurrentRow(0);
    window.editSelected();
    EXPECT_EQ(window.details()->editedRainField->text(), QLocale().toString(1.0, 'f', 2));
    // The date of an existing edit is locked, so changing an edit cannot move it onto a day that
    // already has one.
    EXPECT_FALSE(window.details()->datePicker->isEnabled());
    // OK without typing reads the shown 1.00 back and converts it to millimetres: 1.00 x 25.4 =
    // 25.4. An edit that is only opened and confirmed therefore keeps its value here.
    window.details()->handleOK();
    EXPECT_NEAR(rain.rule(0).value("editedValue").toDouble(), 25.4, 1e-9);
}

TEST_F(StatsWindowsTest, SnowSheetRefusesDaysBeforeTheData)
{
    ListsHost host;
    host.oldest = at(2025, 10, 1, 0, 0);
    SnowEditController window(snow, host);
    window.show();
    window.handleNew();
    SnowEditDetails* sheet = window.details();
    // The sheet has a typed date and a calendar for the same day. This sets the typed one and
    // expects the calendar to follow; the second entry below goes in through the calendar instead.
    sheet->datePickerTextual->setDate(QDate(2025, 11, 3));
    EXPECT_EQ(sheet->datePicker->selectedDate(), QDate(2025, 11, 3));
    sheet->editedSnowField->setText(QLocale().toString(5.0));
    sheet->handleOK();
    ASSERT_EQ(snow.count(), 1);
    window.handleNew();
    sheet->datePicker->setSelectedDate(QDate(2025, 11, 3));
    sheet->handleOK();
    EXPECT_EQ(sheet->lastMessage(), QStringLiteral("Error: An Entry Already Exists For That Date"));
    sheet->handleCancel();
    EXPECT_EQ(snow.count(), 1);
    // Asks for the snow of that single day, starting from 0, so the result is the entry's 5.0 and
    // nothing else. It also shows that the refused duplicate added no depth.
    EXPECT_NEAR(snow.updateSnowWithEdits(0, at(2025, 11, 3), at(2025, 11, 3)), 5.0, 1e-9);
}

TEST_F(StatsWindowsTest, ListFilesThatCannotBeReadAreKeptAside)
{
    {
        // The inner block closes the file before the list reads it, so the broken text is flushed
        // to disk. It breaks off inside an element and cannot be parsed as a whole.
        QFile f(dayTypes.path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("<plist><array><dict><key>channel");
    }
    log.clear();
    ListsHost logged;
    logged.lines = &log;
    // A fresh list is used so that its content comes from the file alone. The host is set before
    // loading, because the loading itself writes the log line.
    DayTypeList again;
    again.setHost(&logged);
    again.initRulesArray();
    EXPECT_TRUE(QFileInfo::exists(dayTypes.path() + ".bad"));
    EXPECT_EQ(again.count(), 0);
    EXPECT_FALSE(log.isEmpty());
    EXPECT_EQ(PropertyList::readFile(dayTypes.path()).toList().size(), 0);
    // Out-of-range day types answer their error values.
    EXPECT_EQ(again.getStatsType(0), -1);
    // The list is empty here, so 0, -1 and 5 are all out of range. They cover the first index, a
    // negative one and one well past the end.
    EXPECT_EQ(again.getOperation(-1), -1);
    EXPECT_EQ(again.getValue(5), 0.0);
}

// Numbers that cannot be used leave out their own entry only: one readable
// entry sits between every two bad ones, and the lists answer from the
// readable ones alone.
TEST_F(StatsWindowsTest, EntriesWithNumbersThatCannotBeUsedAreLeftOutAndTheRestKept)
{
    // One entry serves both lists: rain uses editedValue less actualValue, 3 - 1 = 2, and snow
    // uses val, 2. Each good entry therefore adds 2 to its day in either list.
    const QString good = QStringLiteral("<dict><key>date</key><real>756043200</real>"
                                        "<key>actualValue</key><real>1</real><key>editedValue</key><real>3</real>"
                                        "<key>val</key><real>2</real></dict>");
    // The dates cover numbers far too large either way, nan, infinity, a finite number beyond the
    // usable years, and text where a number belongs.
    const QString badDates[] = {
        QStringLiteral("<real>1e300</real>"), QStringLiteral("<real>-1e300</real>"), QStringLiteral("<real>nan</real>"),
        QStringLiteral("<real>inf</real>"),
        // 40000-01-01, in seconds since 2001
        QStringLiteral("<real>1199286403200</real>"), QStringLiteral("<string>soon</string>")};
    QString rainXml = QStringLiteral("<plist><array>") + good;
    for (const QString& d : badDates)
        rainXml += QStringLiteral("<dict><key>date</key>%1<key>editedValue</key><real>9</real></dict>").arg(d) + good;
    // The date is good but the edited value is not a number. Rain must drop this entry, while
    // snow, which ignores that key, keeps it.
    rainXml += QStringLiteral("<dict><key>date</key><real>756043200</real><key>editedValue</key><real>nan</real></dict>");
    rainXml += QStringLiteral("</array></plist>");

    QString dayXml = QStringLiteral("<plist><array>");
    // These cover a channel out of range, a channel with a fraction, an operator that is not
    // known, an operator out of range, and an infinite value beside a good channel and operator.
    const QString badDays[] = {
        QStringLiteral("<key>channel</key><real>1e300</real><key>operator</key><integer>0</integer>"),
        QStringLiteral("<key>channel</key><real>2.5</real><key>operator</key><integer>0</integer>"),
        QStringLiteral("<key>channel</key><integer>3</integer><key>operator</key><integer>7</integer>"),
        QStringLiteral("<key>channel</key><integer>3</integer><key>operator</key><real>-1e300</real>"),
        QStringLiteral("<key>channel</key><integer>3</integer><key>operator</key><integer>1</integer>"
                       "<key>val</key><real>-inf</real>")};
    for (const QString& d : badDays)
        dayXml += QStringLiteral("<dict>%1</dict>").arg(d);
    dayXml += QStringLiteral("<dict><key>channel</key><integer>-100</integer><key>operator</key><integer>1</integer>"
                             "<key>val</key><real>4</real><key>day_title</key><string>Wet</string></dict>");
    dayXml += QStringLiteral("</array></plist>");

    // ASSERT_TRUE returns from the lambda only. A file that cannot be opened marks the test as
    // failed, but the lines after the call still run.
    const auto write = [](const QString& path, const QString& xml) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(xml.toUtf8());
    };
    write(rain.path(), rainXml);
    write(snow.path(), rainXml);
    write(dayTypes.path(), dayXml);

    log.clear();
    ListsHost logged;
    logged.lines = &log;
    RainEditList rainAgain;
    SnowEditList snowAgain;
    DayTypeList daysAgain;
    for (StatsEditList* list : std::initializer_list<StatsEditList*>{&rainAgain, &snowAgain, &daysAgain}) {
        list->setHost(&logged);
        list->initRulesArray();
    }
    // One good entry leads and one follows each of the six bad dates: 1 + 6 = 7. The last entry,
    // with the nan value, is left out.
    EXPECT_EQ(rainAgain.count(), 7);
    EXPECT_EQ(snowAgain.count(), 8); // snow reads no editedValue
    ASSERT_EQ(daysAgain.count(), 1);
    EXPECT_EQ(daysAgain.getDayTypeString(0), QStringLiteral("Wet"));
    EXPECT_EQ(daysAgain.getOperation(0), 1);
    // One line for each list; no file was set aside.
    EXPECT_EQ(log.size(), 3) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(rain.path() + ".bad"));
    // The seven good rain edits of +2 mm each fall on one local day.
    const QDateTime day = ReferenceDate::toDate(756043200);
    EXPECT_DOUBLE_EQ(rainAgain.updateRainWithEdits(0, day, day), 14.0);
    // Eight entries are counted but the total is 7 x 2 = 14, because the entry kept for its good
    // date has no val and adds nothing.
    EXPECT_DOUBLE_EQ(snowAgain.updateSnowWithEdits(0, day, day), 14.0);
}

// Pictures of the three list windows and their sheets (scripts/screenshots.sh).
namespace {

// Lists of their own in the process's home folder, removed afterwards.
template <typename List>
struct ScratchList
{
    // The file is removed before loading, so entries left by a run that broke off cannot appear in
    // the pictures.
    ScratchList()
    {
        QFile::remove(list.path());
        list.initRulesArray();
    }
    ~ScratchList() { QFile::remove(list.path()); }
    List list;
};

} // namespace

TEST(Screenshots, RainEditWindow)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    // Declared before the host and the window, so it is destroyed after them and the window never
    // outlives its list.
    ScratchList<RainEditList> rain;
    rain.list.ruleFinishedBeingEdited(RainEditList::makeEdit(at(2025, 10, 15), 1.2, 2.0), -1);
    rain.list.ruleFinishedBeingEdited(RainEditList::makeEdit(at(2025, 11, 30), 0.8, 1.5), -1);
    rain.list.ruleFinishedBeingEdited(RainEditList::makeEdit(at(2025, 12, 10), std::nullopt, 3.0), -1);
    ListsHost host;
    RainEditController window(rain.list, host);
    EXPECT_FALSE(Screenshots::saveWidget(window, "RainEditWindow").isEmpty());
    window.editBrowser()->setCurrentRow(0);
    window.editSelected();
    EXPECT_FALSE(Screenshots::saveWidget(*window.details(), "RainEditDetails").isEmpty());
    // The same sheet is used for both pictures, so it is closed before another row is opened in
    // it.
    window.details()->handleCancel();
    window.editBrowser()->setCurrentRow(2);  // 10 December: no rain reading
    window.editSelected();
    EXPECT_FALSE(Screenshots::saveWidget(*window.details(), "RainEditDetailsWithoutReading").isEmpty());
}

TEST(Screenshots, SnowEditWindow)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    ScratchList<SnowEditList> snow;
    snow.list.ruleFinishedBeingEdited(SnowEditList::makeEntry(at(2025, 11, 3), 5), -1);
    snow.list.ruleFinishedBeingEdited(SnowEditList::makeEntry(at(2025, 12, 20), 10), -1);
    ListsHost host;
    host.oldest = at(2025, 10, 1, 0, 0);
    SnowEditController window(snow.list, host);
    EXPECT_FALSE(Screenshots::saveWidget(window, "SnowEditWindow").isEmpty());
    window.editBrowser()->setCurrentRow(0);
    window.editSelected();
    EXPECT_FALSE(Screenshots::saveWidget(*window.details(), "SnowEditDetails").isEmpty());
}

TEST(Screenshots, DayTypeWindow)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    ScratchList<DayTypeList> types;
    types.list.ruleFinishedBeingEdited(DayTypeList::makeRule(-101, 0, 200, "Windy day"), -1);
    types.list.ruleFinishedBeingEdited(DayTypeList::makeRule(501, 0, 30, "Sultry day"), -1);
    ListsHost host;
    DayTypeWindowController window(types.list, host);
    EXPECT_FALSE(Screenshots::saveWidget(window, "DayTypeWindow").isEmpty());
    window.editBrowser()->setCurrentRow(0);
    window.editSelected();
    EXPECT_FALSE(Screenshots::saveWidget(*window.details(), "DayTypeEditDetails").isEmpty());
}

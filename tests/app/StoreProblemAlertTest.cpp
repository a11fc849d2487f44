/*
 * Gives storeProblemAlert one problem of each kind in a table and compares the alert it returns
 * with that row. Only the returned description is read, so no button has to be pressed.
 */
#include <gtest/gtest.h>

#include "app/StoreHostAdapter.h"

// What the user is shown for each problem the store reports, and which
// answers end the program.
TEST(StoreProblemAlert, EachProblemShowsItsAlertAndEndsTheProgramUnlessTheUserGoesOn)
{
    using Kind = StoreProblem::Kind;
    const QString path = QStringLiteral("/data/2025/6_Data.txt");
    const struct
    {
        Kind kind;
        const char* title;
        QStringList buttons;
        // Index in buttons of the answer that lets the program go on, or -1 if there is none: 1
        // for Quit and Initialize, 0 for OK and Quit.
        int goOnButton;
        // True does not rule out going on: the data update ends the program on Quit, but not on
        // OK.
        bool quits;
        const char* messageEnd;
    } cases[] = {
        {Kind::WriteFailed, "Fatal Error.", {"OK"}, -1, true,
         "createLocation - (no path) Couldn't create data set. Skyloom will quit."},
        {Kind::CurrentMonthNoPath, "Fatal Error.", {"OK"}, -1, true,
         "loadCurrentMonthData - (no path) Couldn't create data set. Skyloom will quit."},
        {Kind::CurrentMonthNoFile, "Fatal Error.", {"OK"}, -1, true,
         "loadCurrentMonthData - (no file) Couldn't create data set. Skyloom will quit."},
        {Kind::CacheOutOfMemory, "Fatal Error.", {"OK"}, -1, true, "into cache. Skyloom will quit."},
        {Kind::UnversionedMonthFile, "Corrupt Data Detected!", {"Quit", "Initialize"}, 1, true,
         "press 'Initialize' to create a new data file."},
        {Kind::LaterVersionMonthFile, "Later Version Detected!", {"Quit"}, -1, true,
         "Please run an updated release of Skyloom."},
        {Kind::ForeignTimeZone, "DATA ERROR: Data Time Zone Error.", {"OK"}, 0, false, "Offset is -1 hours."},
        {Kind::DataUpdateNeeded, "Data Update", {"OK", "Quit"}, 0, true, "please be patient."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The -1 is the offset in hours that the time zone message quotes.
        const StoreProblemAlert a = storeProblemAlert({c.kind, path, -1});
        EXPECT_EQ(a.title, c.title);
        EXPECT_EQ(a.buttons, c.buttons);
        EXPECT_EQ(a.goOnButton, c.goOnButton);
        EXPECT_EQ(a.quits, c.quits);
        // Four rows share the title "Fatal Error.", so the end of the message is what tells them
        // apart.
        EXPECT_TRUE(a.message.endsWith(c.messageEnd)) << a.message.toStdString();
        if (c.kind == Kind::UnversionedMonthFile || c.kind == Kind::LaterVersionMonthFile) {
            EXPECT_TRUE(a.message.contains("'" + path + "'"));
        }
    }
}

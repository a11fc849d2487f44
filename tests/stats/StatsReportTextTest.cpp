// The report text: one number formatter in two forms, the empty-value text,
// checked formats, the calendar-year dates and the rich text conventions.
#include <gtest/gtest.h>

#include "platform/Strings.h"
#include "stats/StatsManager.h"
#include "stats/StatsReportText.h"
#include "store/LocalTime.h"
#include "support/TestEnvironment.h"
#include "TestPaths.h"

#include <QLocale>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <cmath>
#include <limits>

namespace {

using Numbers = StatsReportText::Numbers;

// Sets a locale for one test and restores the previous one.
struct LocaleScope
{
    explicit LocaleScope(const QLocale& l) { QLocale::setDefault(l); }
    ~LocaleScope() { QLocale::setDefault(saved); }
    // Member initialisers run before the constructor body, so this copies the old default before
    // setDefault() replaces it, and the destructor puts that copy back.
    QLocale saved = QLocale();
};

TEST(StatsReportText, NumbersFollowTheLocaleInTheWindowAndStayCForFiles)
{
    LocaleScope de(QLocale(QLocale::German, QLocale::Germany));
    struct Case
    {
        double value;
        int decimals;
        const char* local;
        const char* c;
    };
    // Each row holds the value, its decimals and the text expected in both forms: -3.14159 with
    // one decimal gives "-3,1" in German and "-3.1" in C.
    const Case cases[] = {
        {1013.25, 2, "1013,25", "1013.25"},
        {-3.14159, 1, "-3,1", "-3.1"},
        {12345.6, 1, "12345,6", "12345.6"},  // no grouping in either form
        {7, 0, "7", "7"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StatsReportText::number(c.value, c.decimals, Numbers::Local), QString::fromUtf8(c.local));
        EXPECT_EQ(StatsReportText::number(c.value, c.decimals, Numbers::C), QString::fromUtf8(c.c));
    }
    // Through a format as well, with its field width.
    EXPECT_EQ(StatsReportText::format(Numbers::Local, QStringLiteral("[%-9.1f|%.2f]"), 4.5, 1.5),
              QStringLiteral("[4,5      |1,50]"));
    // The width counts characters after formatting: "4.5" is padded on the right with six spaces
    // to fill nine, just as "4,5" is above.
    EXPECT_EQ(StatsReportText::format(Numbers::C, QStringLiteral("[%-9.1f|%.2f]"), 4.5, 1.5),
              QStringLiteral("[4.5      |1.50]"));
}

TEST(StatsReportText, AbsentValuesGiveTheEmptyTextNeverTheMarker)
{
    // Three marker values, a not-a-number and both infinities must all count as absent. The real
    // value -9999, one above the first marker, still has to print.
    const double absent[] = {-10000.0, -1000000.0, -17968.0, std::nan(""), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    for (Numbers n : {Numbers::Local, Numbers::C}) {
        for (double v : absent) {
            EXPECT_EQ(StatsReportText::number(v, 1, n), StatsReportText::emptyValueText()) << v;
            // The same double goes to both placeholders. The empty text keeps the field width, so
            // %5.1f gives four spaces and a dash, while %i gives the bare dash.
            const QString cell = StatsReportText::format(n, QStringLiteral("<%5.1f><%i>"), v, v);
            EXPECT_EQ(cell, QStringLiteral("<    -><->")) << v;
        }
    }
    // Real values near the markers are printed.
    EXPECT_EQ(StatsReportText::number(-9999.0, 0, Numbers::C), QStringLiteral("-9999"));
    EXPECT_EQ(StatsReportText::number(-273.1, 1, Numbers::C), QStringLiteral("-273.1"));
}

TEST(StatsReportText, TranslationsWithOtherPlaceholdersFallBackToTheLiteral)
{
    // The first translation keeps the placeholders of its key, %.1f and then %@, and may be used.
    // The second has %@ where the key has %.1f, so formatting a number with it has to be refused.
    Strings::setTable({{QStringLiteral("\tMax %.1f of %@\n"), QStringLiteral("\tHöchst %.1f (%@)\n")},
                       {QStringLiteral("\tLow %.1f\n"), QStringLiteral("\tTief %@\n")}});
    EXPECT_EQ(StatsReportText::format(Numbers::C, QStringLiteral("\tMax %.1f of %@\n"), 2.5, QStringLiteral("x")),
              QStringLiteral("\tHöchst 2.5 (x)\n"));
    EXPECT_EQ(StatsReportText::format(Numbers::C, QStringLiteral("\tLow %.1f\n"), 1.0), QStringLiteral("\tLow 1.0\n"));
    // This format is not in the table and is used as it stands: %2$@ takes the second argument,
    // %1$@ the first, and %% prints one percent sign.
    EXPECT_EQ(StatsReportText::format(Numbers::C, QStringLiteral("%2$@-%1$@ 100%%"), QStringLiteral("a"),
                                      QStringLiteral("b")),
              QStringLiteral("b-a 100%"));
    // The string table outlives the test, so the real one is loaded again; otherwise later tests
    // would look up their texts in the two entries above.
    Strings::load(QStringLiteral(SKYLOOM_SOURCE_RESOURCES "/strings/Localizable.plist"));
}

TEST(StatsReportText, ARainFigureStandsASpaceApartFromItsUnit)
{
    // The keys below write figure and unit together, as in "%.2f%@", yet the expected texts have a
    // space between them. Loading the resource table here keeps the result independent of the test
    // that ran before.
    Strings::load(QStringLiteral(SKYLOOM_SOURCE_RESOURCES "/strings/Localizable.plist"));
    EXPECT_EQ(StatsReportText::format(Numbers::C, QStringLiteral("\nWettest day on record: %@ with %.2f%@ of rain.\n"),
                                      QStringLiteral("Nov 12, 2025"), 0.06, QStringLiteral("in")),
              QStringLiteral("\nWettest day on record: Nov 12, 2025 with 0.06 in of rain.\n"));
    EXPECT_EQ(StatsReportText::format(Numbers::C, QStringLiteral("\nWettest day on record: %@ with %.1f%@ of rain.\n"),
                                      QStringLiteral("Nov 12, 2025"), 4.6, QStringLiteral("mm")),
              QStringLiteral("\nWettest day on record: Nov 12, 2025 with 4.6 mm of rain.\n"));
    EXPECT_EQ(StatsReportText::format(Numbers::C, QStringLiteral("\n\nRain Days (>%.2f%@)\n"), 0.04, QStringLiteral("in")),
              QStringLiteral("\n\nRain Days (>0.04 in)\n"));
}

TEST(StatsReportText, ReportDatesUseTheCalendarYearAroundNewYear)
{
    // LocalTime::join() below works in local time, so the zone is fixed before any date is made.
    TestEnvironment::setTimeZone("Europe/London");
    StatsManager manager;
    manager.init(StatsManagerContext{});
    // 29-31 December 2025 fall in week 1 of 2026; 1 January 2027 in week 53 of 2026.
    struct Case
    {
        int y, m, d;
        const char* year;
    };
    // A pattern with the week-based year would print 2026 for all three dates, so each one tells
    // the two kinds of year apart.
    const Case cases[] = {{2025, 12, 29, "2025"}, {2025, 12, 31, "2025"}, {2027, 1, 1, "2027"}};
    for (const Case& c : cases) {
        const double t = LocalTime::join(c.y, c.m, c.d, 23, 30);
        for (const DateFormat* f :
             {&manager.date_time_24_formatter, &manager.date_time_12_formatter, &manager.date_formatter}) {
            const QString text = f->format(t);
            EXPECT_TRUE(text.contains(QLatin1String(c.year))) << text.toStdString() << " " << f->pattern().toStdString();
        }
    }
    // Five minutes past midnight must read 00:05 in the 24-hour form, not 24:05 or 12:05.
    EXPECT_EQ(manager.date_time_24_formatter.format(LocalTime::join(2025, 12, 30, 0, 5)),
              QStringLiteral("00:05 30-Dec-2025"));
}

TEST(StatsReportText, RichTextGetsTheBodyFontAndTabStopsOverTheWholeDocument)
{
    QTextDocument doc;
    StatsReportText out(&doc);
    out.appendHeading(QStringLiteral("Heading\n"));
    // The font is set after the heading was written, so the heading keeps its 14 points and just
    // the text added from here on gets 9.
    out.setBodyFont(StatsReportText::bodyFont(true));
    out.add(QStringLiteral("%i\t\t%.1f\n"), 3, 2.5);
    out.setRightTabStops({50.4, 122.4});
    // Text written to a document uses the default locale, so the expected number is built with
    // QLocale() and the test holds on any machine.
    EXPECT_EQ(out.plainText(), QStringLiteral("Heading\n3\t\t%1\n").arg(QLocale().toString(2.5, 'f', 1)));
    EXPECT_EQ(doc.toPlainText(), out.plainText());
    QTextBlock first = doc.begin();
    ASSERT_TRUE(first.isValid());
    EXPECT_EQ(first.begin().fragment().charFormat().font().pointSize(), 14);
    EXPECT_EQ(first.blockFormat().tabPositions().size(), 2);  // the caller's heading too
    const QTextBlock body = first.next();
    EXPECT_EQ(body.begin().fragment().charFormat().font().pointSize(), 9);
    EXPECT_EQ(body.blockFormat().tabPositions().at(1).type, QTextOption::RightTab);
}

} // namespace

// A getData series carries the stored values with the month file's digits
// (no single-precision artefacts), and a minute without a reading is marked
// with -10000, never answered as 0.
#include <gtest/gtest.h>

#include "RemoteTestSupport.h"
#include "remote/DataProcessor.h"

TEST(DataQueries, SeriesCarryTheStoredDigitsAndMarkMinutesWithoutData)
{
    FakeRemoteController c;
    c.existingTypes = {4};
    // As the store answers for Pr:1024.0060, an empty minute and Pr:1023.9990.
    c.storedSeries = {1024.006, -10000, 1023.999};
    int error = 99;
    const OptionalText reply = DataProcessor::sharedInstance().processQuery(
        c, QStringLiteral("getData"), QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("1"), error);
    EXPECT_EQ(error, 0);
    ASSERT_TRUE(reply);
    QStringList reals;
    for (const QString& part : reply->split(QStringLiteral("<real>")).mid(1))
        reals << part.section(QLatin1Char('<'), 0, 0);
    EXPECT_EQ(reals, QStringList({"1024.006", "-10000", "1023.999"})) << reply->toStdString();
}

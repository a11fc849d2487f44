/*
 * Gives text window tests a predictable station and a fixed clock. The fake sources answer channel
 * questions from a constant table and statistics queries from a map that the test fills in
 * beforehand, counting how often each tag is asked. The fixture installs its own clock after the
 * base set-up and takes it away before the base tear-down.
 */
#pragma once
#include "platform/Clock.h"
#include "support/FreshSettingsTest.h"
#include "textwindows/CustomTextWindowDefinition.h"
#include "textwindows/CustomTextWindowManager.h"
#include "textwindows/CustomTextWindowSources.h"

#include <QHash>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>

// Value sources of a station with a few channels; queries answered from a
// table and counted.
class FakeSources : public CustomTextWindowSources
{
public:
    QHash<QString, QString> answers;
    // Mutable because the counting happens inside a const method. Nothing here resets the counts,
    // so they run for the life of the object.
    mutable QHash<QString, int> asked;

    int channelCount() const override { return 5; }
    int channelType(int i) const override { return i >= 0 && i < 5 ? kChannels[i].type : 0; }
    QString channelName(int i) const override
    {
        return i >= 0 && i < 5 ? QString::fromUtf8(kChannels[i].name) : QString();
    }
    // The lowest matching index wins: type 4 gives 2, and a type missing from the table gives -1.
    int firstChannelOfType(int type) const override
    {
        for (int i = 0; i < 5; ++i)
            if (kChannels[i].type == type)
                return i;
        return -1;
    }
    // The flag is ignored, so both of its values give the same text. An index outside the table
    // gives 0.0, not an empty string.
    QString channelValueText(int i, bool) const override
    {
        return i >= 0 && i < 5 ? QString::fromUtf8(kChannels[i].value) : QStringLiteral("0.0");
    }
    QString currentTime() const override { return QStringLiteral("12:34"); }
    QString currentDate() const override { return QStringLiteral("15 Dec 2026 12:34"); }
    QString barometricTrend() const override { return QStringLiteral("Steady"); }
    QString currentConditions() const override { return QStringLiteral("Sunny"); }
    // Each tag has its own count: the first 100 requests are looked up and the 101st gets an empty
    // string. A tag without an entry in answers also gives an empty string.
    QString processStatStringQuery(const QString& tag) const override
    {
        // A runaway expansion ends here rather than hanging the test.
        if (++asked[tag] > 100)
            return QString();
        return answers.value(tag);
    }

private:
    struct Channel { int type; const char* name; const char* value; };
    // The methods above repeat the length 5 as a literal, so a row added or removed here means
    // changing them too.
    static constexpr Channel kChannels[] = {{1, "Temperature", "21.5 °C"}, {12, "Humidity", "60 %"},
                                            {4, "Pressure", "1013.25 hPa"}, {5, "Wind Speed", "3.0 km/h"},
                                            {7, "Wind Direction", "NW"}};
};

// A fresh home with a fixed clock.
class TextWindowTest : public FreshSettingsTest
{
protected:
    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        Clock::setCurrent(&clock);
    }
    void TearDown() override
    {
        // Clock holds a pointer to a member of this fixture, so it is withdrawn before the fixture
        // is destroyed.
        Clock::setCurrent(nullptr);
        FreshSettingsTest::TearDown();
    }

    FakeClock clock{1700000000.25};
};

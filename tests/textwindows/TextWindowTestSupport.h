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
struct FakeSources
{
    QHash<QString, QString> answers;
    QHash<QString, int> asked;
    CustomTextWindowSources sources;

    FakeSources()
    {
        struct Channel { int type; const char* name; const char* value; };
        static const Channel channels[] = {{1, "Temperature", "21.5 °C"}, {12, "Humidity", "60 %"},
                                           {4, "Pressure", "1013.25 hPa"}, {5, "Wind Speed", "3.0 km/h"},
                                           {7, "Wind Direction", "NW"}};
        sources.channelCount = [] { return 5; };
        sources.channelType = [](int i) { return i >= 0 && i < 5 ? channels[i].type : 0; };
        sources.channelName = [](int i) { return i >= 0 && i < 5 ? QString::fromUtf8(channels[i].name) : QString(); };
        sources.firstChannelOfType = [](int type) {
            for (int i = 0; i < 5; ++i)
                if (channels[i].type == type)
                    return i;
            return -1;
        };
        sources.channelValueText = [](int i, bool) {
            return i >= 0 && i < 5 ? QString::fromUtf8(channels[i].value) : QStringLiteral("0.0");
        };
        sources.currentTime = [] { return QStringLiteral("12:34"); };
        sources.currentDate = [] { return QStringLiteral("15 Dec 2026 12:34"); };
        sources.barometricTrend = [] { return QStringLiteral("Steady"); };
        sources.currentConditions = [] { return QStringLiteral("Sunny"); };
        sources.processStatStringQuery = [this](const QString& tag) {
            // A runaway expansion ends here rather than hanging the test.
            if (++asked[tag] > 100)
                return QString();
            return answers.value(tag);
        };
    }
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
        Clock::setCurrent(nullptr);
        FreshSettingsTest::TearDown();
    }

    FakeClock clock{1700000000.25};
};

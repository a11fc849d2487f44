// The control panel window: its day and night background, its closing, and
// the printed graph key.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDateTimeEdit>
#include <QImage>
#include <QPainter>

#include "history/SkyloomControlPanel.h"
#include "history/simpleKey.h"
#include "platform/Defaults.h"
#include "support/FreshSettingsTest.h"

namespace {

// Returns the largest difference of the red, green and blue channels and ignores alpha: (10, 20,
// 30) against (12, 15, 30) gives 5.
int channelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

} // namespace

using ControlPanelTest = FreshSettingsTest;

TEST_F(ControlPanelTest, BackgroundFadesFromDayToNightOnlyWithALocation)
{
    const QSize size(200, 150);
    const QImage day = SkyloomControlPanel::dayPicture(size);
    const QImage night = SkyloomControlPanel::nightPicture(size);
    const QPoint probes[] = {{10, 10}, {100, 60}, {190, 140}, {170, 15}};
    // The two pictures must differ clearly at each probe, or the comparisons below would hold
    // whichever picture came back.
    for (const QPoint& p : probes)
        ASSERT_GT(channelDistance(day.pixel(p), night.pixel(p)), 40) << p.x() << "," << p.y();

    for (const QPoint& p : probes) {
        EXPECT_EQ(SkyloomControlPanel::backgroundPicture(0, true, size).pixel(p), day.pixel(p));
        EXPECT_EQ(SkyloomControlPanel::backgroundPicture(100, true, size).pixel(p), night.pixel(p));
        // Without a location even a full night share of 100 has to give the day picture.
        EXPECT_EQ(SkyloomControlPanel::backgroundPicture(100, false, size).pixel(p), day.pixel(p));
        // Half way: the mean of the two pictures.
        const QRgb half = SkyloomControlPanel::backgroundPicture(50, true, size).pixel(p);
        // Integer division drops the half, so channels 101 and 50 give 75; the tolerance of 2
        // below leaves room for such rounding.
        const QRgb mean = qRgb((qRed(day.pixel(p)) + qRed(night.pixel(p))) / 2,
                               (qGreen(day.pixel(p)) + qGreen(night.pixel(p))) / 2,
                               (qBlue(day.pixel(p)) + qBlue(night.pixel(p))) / 2);
        EXPECT_LE(channelDistance(half, mean), 2) << p.x() << "," << p.y();
        // Opaque: nothing behind the window shows through the sky.
        EXPECT_EQ(qAlpha(half), 255) << p.x() << "," << p.y();
    }
}

TEST_F(ControlPanelTest, ClosingRecordsTheWindowAsClosed)
{
    // Starting from true makes the false read after closing a change that really happened, not
    // just the value of an absent key.
    Defaults::sharedInstance().setBool(true, QStringLiteral("controllerWinOpen"));
    SkyloomControlPanel panel;
    // The second argument is the settings key that must hold a non-empty string once the panel has
    // closed.
    panel.setMyController({}, QStringLiteral("SkyloomTodayWindow21"));
    panel.show();
    EXPECT_TRUE(panel.close());
    EXPECT_FALSE(Defaults::sharedInstance().boolForKey(QStringLiteral("controllerWinOpen")));
    EXPECT_FALSE(Defaults::sharedInstance().stringForKey(QStringLiteral("SkyloomTodayWindow21")).isEmpty());
}

TEST_F(ControlPanelTest, PrintedKeyShowsTheLocationOnlyWhenInUse)
{
    Defaults& d = Defaults::sharedInstance();
    d.setObject(QStringLiteral("Hilltop"), QStringLiteral("Location1"));
    // The colour components are stored as text on a scale of 0 to 1, so these three make the pure
    // red, qRgb(255, 0, 0), looked for in the box.
    d.setObject(QStringLiteral("1.0"), QStringLiteral("Location1ColourRed"));
    d.setObject(QStringLiteral("0.0"), QStringLiteral("Location1ColourGreen"));
    d.setObject(QStringLiteral("0.0"), QStringLiteral("Location1ColourBlue"));
    for (bool inUse : {true, false}) {
        d.setBool(inUse, QStringLiteral("Location1InUse"));
        QImage image(300, 30, QImage::Format_ARGB32);
        // A new QImage has undefined pixels; the white fill is what lets the scan below count
        // anything not white as ink.
        image.fill(Qt::white);
        {
            // The inner scope ends the painter before the pixels are read.
            QPainter p(&image);
            simpleKey::drawKey(p, QRectF(0, 0, 300, 30), QDateTime(QDate(2026, 1, 1), QTime(10, 0)));
        }
        // The colour box: 4 x 5 points, 20 up from the bottom edge.
        EXPECT_EQ(image.pixel(2, 7) == qRgb(255, 0, 0), inUse);
        // The printing line along the bottom has ink either way.
        bool ink = false;
        for (int x = 0; x < 150 && !ink; ++x)
            ink = image.pixel(x, 25) != qRgb(255, 255, 255);
        EXPECT_TRUE(ink);
    }
}

TEST_F(ControlPanelTest, TakingTheWindowDownSendsNoDateFromTheCalendar)
{
    class Counting : public SkyloomControlPanel::Actions
    {
    public:
        void dateAction(const QDateTime&) override { ++dates; }
        int dates = 0;
    } actions;
    int& dates = actions.dates;
    // Allocated on the heap so that the test picks the moment of destruction, while `actions` is
    // still alive to receive a call and be counted afterwards.
    auto* panel = new SkyloomControlPanel;
    panel->setMyController(&actions, QString());
    panel->show();
    panel->activateWindow();
    // The panel is deleted while its calendar has been given the focus, since losing focus is a
    // moment when an edit field can report its value.
    panel->calendarOutlet()->setFocus();
    // Delivers the pending show, activation and focus events before the panel goes.
    QApplication::processEvents();
    delete panel;
    EXPECT_EQ(dates, 0);
}

#pragma once
#include <QDateTime>
#include <QString>

#include <functional>

// The webcam's two night flags. `nighttime` follows the plain sun times;
// `is_dark_for_video` (with WebCamDisableAtNight) is set from one hour after
// sunset to one hour before sunrise.
//
// The sun times are full local dates and times (never minutes of the day, so
// a sunset after 23:00 or a sunrise before 01:00 does not wrap round); a
// polar day is never dark and a polar night always is. Times are compared in
// whole minutes.
class WebcamNight
{
public:
    enum class Sun { Normal, PolarDay, PolarNight };
    struct SunTimes
    {
        QDateTime sunrise;
        QDateTime sunset;
        Sun kind = Sun::Normal;
    };

    static bool isNight(const QDateTime& now, const SunTimes& sun);
    static bool isVideoNight(const QDateTime& now, const SunTimes& sun);

    // One minute's update (processNightTime after start-up). `webcamStatus`
    // 0 or 1 leaves the video flag as it is. Log lines go to `log`.
    void process(const QDateTime& now, const SunTimes& sun, int webcamStatus, bool disableAtNight,
                 const std::function<void(const QString&)>& log);

    bool nightTime() const { return nighttime; }
    bool nightTimeForVideo() const { return is_dark_for_video; }

private:
    bool nighttime = false;
    bool is_dark_for_video = false;
};

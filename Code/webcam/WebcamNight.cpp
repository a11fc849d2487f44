/*
 * Works out from the sun times whether it is dark and keeps both night flags current. The two
 * static tests answer for one moment from their arguments alone, and process() turns their answers
 * into remembered state. The plain flag is recomputed on each call, while the video flag logs only
 * when it changes, so repeated calls in the same state stay quiet.
 */
#include "webcam/WebcamNight.h"

#include "platform/Strings.h"

namespace {

// Whole minutes since 1970: the comparisons run at the resolution of the
// once-a-minute update.
qint64 minutes(const QDateTime& t)
{
    const qint64 s = t.toSecsSinceEpoch();
    // Division truncates towards zero, so negative seconds need the -59 to round down: s = -1
    // gives -60 / 60 = minute -1, not 0.
    return s >= 0 ? s / 60 : (s - 59) / 60;
}

} // namespace

bool WebcamNight::isNight(const QDateTime& now, const SunTimes& sun)
{
    switch (sun.kind) {
    case Sun::PolarDay: return false;
    case Sun::PolarNight: return true;
    case Sun::Normal: break;
    }
    if (!sun.sunrise.isValid() || !sun.sunset.isValid())
        return false;
    const qint64 n = minutes(now);
    return n > minutes(sun.sunset) || n < minutes(sun.sunrise);
}

bool WebcamNight::isVideoNight(const QDateTime& now, const SunTimes& sun)
{
    switch (sun.kind) {
    case Sun::PolarDay: return false;
    case Sun::PolarNight: return true;
    case Sun::Normal: break;
    }
    if (!sun.sunrise.isValid() || !sun.sunset.isValid())
        return false;
    const qint64 n = minutes(now);
    // Both bounds are strict: sunset at 20:15 means dark from 21:16 on, and sunrise at 06:10 means
    // dark up to and including 05:09.
    return n > minutes(sun.sunset.addSecs(3600)) || n < minutes(sun.sunrise.addSecs(-3600));
}

void WebcamNight::process(const QDateTime& now, const SunTimes& sun, int webcamStatus, bool disableAtNight,
                          const std::function<void(const QString&)>& log)
{
    nighttime = isNight(now, sun);
    if (webcamStatus == 0 || webcamStatus == 1)
        return;
    const bool videoNight = isVideoNight(now, sun);
    if (!disableAtNight) {
        if (is_dark_for_video && log)
            log(Strings::get(QStringLiteral("Webcam re-enabled at night-time.")));
        is_dark_for_video = false;
        return;
    }
    if (!videoNight) {
        if (is_dark_for_video) {
            is_dark_for_video = false;
            if (log)
                log(Strings::get(QStringLiteral("Sun has risen - enabling webcam.")));
        }
        return;
    }
    if (!is_dark_for_video) {
        is_dark_for_video = true;
        if (log)
            log(Strings::get(QStringLiteral("Sun has set - disabling webcam for the night.")));
    }
}

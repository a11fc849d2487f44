/*
 * Turns the speed control's value into a tick period and steps the shown moment from the chosen
 * span towards now, wrapping to the start.
 */
#include "imagery/ImageryAnimation.h"

#include <algorithm>
#include <cmath>

double ImageryAnimation::periodForSpeed(double speed)
{
    if (speed < 1.25)
        return 1.0;
    if (speed < 2.25)
        return 0.4;
    if (speed < 3.25)
        return 0.1;
    if (speed < 4.25)
        return 0.05;
    return 0.02;
}

int ImageryAnimation::lengthMinutes(int index)
{
    return index >= 0 && index < int(kLengths.size()) ? kLengths[size_t(index)] : 0;
}

void ImageryAnimation::start(int lengthIndex)
{
    m_start = m_current = lengthMinutes(lengthIndex);
}

int ImageryAnimation::tick()
{
    const int shown = std::max(m_current, 0);
    m_current -= kStepMinutes;
    // A little slack so that 1 / 0.02 counts as 50, not 49.
    const int hold = int(std::trunc(1.0 / m_period + 1e-9));
    // At 0.02 the hold is 50, so -15, -30 and -45 still show 0 and -60 restarts.
    if (m_current < -hold)
        m_current = m_start;
    return shown;
}

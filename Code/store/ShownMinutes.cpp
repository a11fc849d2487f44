/*
 * Tests a minute by turning its fields into a moment and back, but only on days that do not last
 * 86400 seconds.
 */
#include "store/ShownMinutes.h"

namespace LocalTime {

bool ShownMinutes::shows(const Parts& p)
{
    const int key = (p.year * 100 + p.month) * 100 + p.day;
    if (key != m_dayKey) {
        m_dayKey = key;
        const auto [day, fresh] = m_days.try_emplace(key, false);
        if (fresh) {
            const double start = join(p.year, p.month, p.day);
            const double next = join(p.year, p.month, p.day, 23, 59, 59) + 1;
            day->second = next - start != 86400;
        }
        m_dayChangesClock = day->second;
    }
    if (!m_dayChangesClock)
        return true;
    // A skipped minute cannot return as itself: 02:30 in a skipped hour comes back as another
    // time.
    const Parts back = split(join(p.year, p.month, p.day, p.hour, p.minute));
    return back.day == p.day && back.hour == p.hour && back.minute == p.minute;
}

}  // namespace LocalTime

#include "store/ShownMinutes.h"

namespace LocalTime {

bool ShownMinutes::shows(const Parts& p)
{
    const int key = (p.year * 100 + p.month) * 100 + p.day;
    if (key != m_dayKey) {
        m_dayKey = key;
        const double start = join(p.year, p.month, p.day);
        const double next = join(p.year, p.month, p.day, 23, 59, 59) + 1;
        m_dayChangesClock = next - start != 86400;
    }
    if (!m_dayChangesClock)
        return true;
    const Parts back = split(join(p.year, p.month, p.day, p.hour, p.minute));
    return back.day == p.day && back.hour == p.hour && back.minute == p.minute;
}

}  // namespace LocalTime

#pragma once
// The viewer's animation: which moment (minutes before now) each tick shows.
// It steps from the start of the chosen span to now in 15-minute steps, stays
// on the newest picture for floor(trunc(1 / period) / 15) more ticks, then
// starts again.
#include <array>

class ImageryAnimation
{
public:
    // Minutes before now at which an animation of length index 0-15 starts
    // (0: no animation; 15: the newest picture only).
    static constexpr std::array<int, 16> kLengths = {0,      180,    360,    720,     1440,    4320,
                                                     10080,  20160,  43200,  129600,  259200,  525600,
                                                     1051200, 1576800, 2628000, 0};
    static constexpr int kStepMinutes = 15;
    static constexpr double kFirstPeriod = 0.4;

    // The tick period for the speed control's value.
    static double periodForSpeed(double speed);
    // A length index outside 0-15 reads 0.
    static int lengthMinutes(int index);

    double period() const { return m_period; }
    void setPeriod(double seconds) { m_period = seconds; }
    int startIndex() const { return m_start; }
    int currentIndex() const { return m_current; }

    // startAnimation: start and current index from the length table.
    void start(int lengthIndex);
    // The moment (minutes back, never below 0) this tick shows; then steps on.
    int tick();

private:
    double m_period = kFirstPeriod;
    int m_start = 0;
    int m_current = 0;
};

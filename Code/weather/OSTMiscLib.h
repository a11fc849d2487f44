#pragma once

// Small numeric helpers; class operations only.
class OSTMiscLib
{
public:
    OSTMiscLib() = delete;

    // Rounds to a whole number with halves going toward zero: 2.5 gives 2 and
    // -2.5 gives -2, while 2.51 gives 3 and -2.51 gives -3. NaN gives 0;
    // values too large for a 64-bit integer are already whole and come back
    // unchanged.
    static double GVroundf(double x);
};

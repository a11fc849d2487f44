#pragma once

// The periods a change over a period is taken over; each ends now and starts
// an hour, three hours or at today's local midnight before.
enum class ChangePeriod { OneHour, ThreeHours, SinceMidnight };

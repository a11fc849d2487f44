/*
 * Maps an upload's numeric state to the words and button state that stand for it, and a byte count
 * to a short size text. stateText tries three sources in turn: the countdown before the start, the
 * state table, and the text "Error" when neither fits. Nothing is stored between calls, so the
 * functions can be called in any order.
 */
#include "prefs/UploadStatus.h"

#include <iterator>

namespace UploadStatus {

namespace {

struct StateRow
{
    qint64 state;
    const char* wunderground;
    const char* cwop;
    const char* customCGI;
};

// The rows are searched from top to bottom and the states are distinct, so their order is free. A
// state below the countdown limit would not be reached here, because stateText answers those
// first.
constexpr StateRow kStates[] = {
    {100, "Disabled", "Disabled", "Disabled"},
    {200, "Running", "Running", "Running"},
    {201, "Running (Historical)", "Error", "Error"},
    {210, "Transmitting", "Transmitting...", "Transmitting"},
    {211, "Receiving", "Error", "Receiving"},
    {212, "Waiting for response", "Error", "Waiting for response"},
    {250, "Error", "Running (Server 1)", "Error"},
    {251, "Error", "Running (Server 2)", "Error"},
    {252, "Error", "Running (Server 3)", "Error"},
    {253, "Error", "Running (Server 4)", "Error"},
    {254, "Error", "Running (Server 5)", "Error"},
    {255, "Error", "Running (CWOP OK)", "Error"},
    {400, "Data not ready - Retrying.", "Sensor error - will retry.", "Error"},
    {500, "Pwd/I.D. Error", "Station I.D. Error", "Error: No URL"},
    {510, "No Password", "Error", "No Password"},
    {700, "Server busy/unavailable", "Server busy", "Server busy"},
    {710, "No Response", "No Response", "No Response"},
    {711, "No Reply", "No Reply", "No Reply"},
    {712, "No Connection", "No Connection", "No Connection"},
    {720, "Pwd/I.D. Error", "Lat/Long not set", "Error"},
    {730, "Error", "Error", "Server not found. Check your URL above"},
    {731, "Error", "Error", "Malformed URL. Check your URL above"},
    {800, "No Internet?", "No Internet?", "No Internet?"},
    {801, "Error", "Server Busy. Retrying...", "Error"},
    {810, "Error", "Error", "Error - Unexpected response from server"},
};

// States below the limit count down to the start; the remainder is
// (limit - 1) - state.
qint64 countdownLimit(Service service)
{
    switch (service) {
    case Service::Wunderground: return 30;
    case Service::CWOP: return 32;
    case Service::CustomCGI: return 31;
    }
    // Reached only by a value outside the enumeration.
    return 30;
}

} // namespace

QString stateText(Service service, qint64 state)
{
    const qint64 limit = countdownLimit(service);
    if (state == 0)
        return QStringLiteral("Starting...");
    // For Wunderground the limit is 30: state 1 gives 30 - 1 - 1 = 28 and state 29 gives 0. State
    // 30 is past the countdown, has no row, and so ends as "Error".
    if (state < limit)
        return QStringLiteral("Starting in %1...").arg(limit - 1 - state);
    for (const StateRow& row : kStates) {
        if (row.state != state)
            continue;
        switch (service) {
        case Service::Wunderground: return QString::fromLatin1(row.wunderground);
        case Service::CWOP: return QString::fromLatin1(row.cwop);
        case Service::CustomCGI: return QString::fromLatin1(row.customCGI);
        }
    }
    return QStringLiteral("Error");
}

bool startEnabled(qint64 state)
{
    return state == 100;
}

QString bytesText(quint64 bytes)
{
    // The bounds are inclusive: 1024 prints as "1024", 1025 as "1.00 KB", and 1048576 still as
    // "1024.00 KB".
    if (bytes <= 1024)
        return QString::number(bytes);
    if (bytes <= 1048576)
        return QString::asprintf("%.2f KB", double(bytes) / 1024.0);
    if (bytes <= 1073741824)
        return QString::asprintf("%.2f MB", double(bytes) / 1048576.0);
    return QString::asprintf("%.3f GB", double(bytes) / 1073741824.0);
}

} // namespace UploadStatus

#pragma once
#include <QJsonObject>
#include <QString>

class WLLAddress;

// One request for the device's current conditions: GET
// http://<host>:80/v1/current_conditions, waited for on the calling thread.
//
// Each exchange owns its connection, buffer and result, so an exchange given up
// after its wait can never deliver into a later one. The answer counts only
// when it arrives complete within the wait with status 200, stays within
// WLLDecoder::kMaxReplyBytes, and is a JSON object with a "data" object of the
// expected shape.
class WLLHttpExchange
{
public:
    static constexpr int kDefaultWaitMs = 30000;

    struct Result
    {
        bool ok = false;
        int httpStatus = 0;
        QJsonObject data;      // the "data" object when ok
        QString error;         // why it failed
        QByteArray body;       // the bytes received
    };

    // Runs the exchange, pumping the calling thread's events for at most
    // `waitMs`. An invalid address fails at once without network traffic.
    static Result run(const WLLAddress& address, int waitMs = kDefaultWaitMs);
};

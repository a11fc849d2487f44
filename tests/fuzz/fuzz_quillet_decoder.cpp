// Quillet's reading of a WeatherLink Live answer: the JSON check, then the
// decoding into the device record, twice (the record keeps earlier values).
#include "WLLDecoder.h"
#include "WLLHost.h"

#include <QJsonObject>

#include <cstdint>

namespace {

class QuietHost : public WLLHost
{
public:
    void logString(const QString&) override {}
    bool sendAdminEmail(const QString&, const QString&) override { return true; }
    double calcDewpointInC(double humidity, double temperatureC) override { return temperatureC - (100 - humidity) / 5; }
    double GetAngularDiff(double have, double wanted) override { return wanted - have; }
    bool boolSetting(const QString&) override { return false; }
    QString stringSetting(const QString&) override { return QString(); }
    void console(const QString&) override {}
    double now() override { return 1.7e9; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    QJsonObject object;
    if (!WLLDecoder::extractData(body, &object))
        return 0;
    QuietHost host;
    WLLDecoder decoder;
    decoder.decode_data(object, host, [](bool) {});
    decoder.decode_data(object, host, {});
    return 0;
}

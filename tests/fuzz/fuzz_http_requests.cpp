// The remote-control server's request reader with any bytes, cut into
// pieces as a network might deliver them: every step takes no more than it
// was given, a request comes with a target the routing can take (without a
// control byte or a space), and a refusal carries one of the statuses the
// server answers with.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "remote/HttpRequestReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte chooses the piece size (1 to 256 bytes).
    const qsizetype piece = qsizetype(data[0]) + 1;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const qsizetype length = qsizetype(size - 1);
    HttpRequestReader reader;
    qsizetype at = 0;
    int steps = 0;
    while (at < length && ++steps < 100000) {
        const qsizetype given = qMin(piece, length - at);
        const HttpRequestReader::Step step = reader.read(bytes + at, given);
        if (step.used < 0 || step.used > given)
            std::abort();
        at += step.used;
        if (step.outcome == HttpRequestReader::Outcome::Refused) {
            const int s = reader.status();
            if (s != 400 && s != 413 && s != 431 && s != 505)
                std::abort();
            if (reader.read(bytes + at, length - at).outcome != HttpRequestReader::Outcome::Refused)
                std::abort();
            break;
        }
        if (step.outcome == HttpRequestReader::Outcome::Request) {
            const HttpRequestReader::Request& request = reader.request();
            if (request.target.size() > HttpRequestReader::kMaxHeaderBytes || request.method.isEmpty())
                std::abort();
            for (const char c : request.target)
                if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
                    std::abort();
            (void)HttpRequestReader::routedTarget(request.target);
            (void)HttpRequestReader::reason(200);
            continue;
        }
        if (step.used == 0 && given > 0)
            break;  // the reader takes no more of this connection
    }
    return 0;
}

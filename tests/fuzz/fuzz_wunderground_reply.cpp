// The Weather Underground reply: any bytes the service (or anyone in its
// place) answers give one of the reply states.
#include "remote/uploads/wunderground/WundergroundRequest.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const UploadRunState state = WundergroundRequest::classifyReply(body);
    if (state != 200 && state != 711 && state != 720 && state != 990)
        std::abort();
    return 0;
}

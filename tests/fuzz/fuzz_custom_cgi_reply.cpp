// The custom HTTP upload's reply: any bytes the user's server (or anyone in
// its place) answers give one of the reply states.
#include "remote/uploads/customcgi/CustomCGIRequest.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const UploadRunState state = CustomCGIRequest::classifyReply(body);
    if (state != 200 && state != 711 && state != 810 && state != 990)
        std::abort();
    if (state == 200 && !body.contains("OK"))
        std::abort();
    return 0;
}

// The list of upload services: one line per service.
#include "remote/uploads/UploadService.h"

#include "remote/uploads/customcgi/CustomCGIThread.h"
#include "remote/uploads/cwop/CWOPUpdateThread.h"
#include "remote/uploads/wunderground/WundergroundUpdateThread.h"

// The list is built on the first call, which C++ makes thread-safe for a local static, and every
// caller shares it.
const std::vector<const UploadService*>& uploadServices()
{
    static const std::vector<const UploadService*> services{
        &CWOPUpdateThread::uploadService(),
        &WundergroundUpdateThread::uploadService(),
        &CustomCGIThread::uploadService(),
    };
    return services;
}

// A linear search that returns the first match, so a second service with the same id would never
// be found.
const UploadService* uploadService(UploadServiceId id)
{
    for (const UploadService* service : uploadServices())
        if (service->id() == id)
            return service;
    return nullptr;
}

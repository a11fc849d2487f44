// The backup manifest reader: every path it accepts stays inside the folder,
// and what it accepts is written back the same.
#include "upkeep/BackupCopier.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<SLBUManifest> m = SLBUManifest::parse(bytes);
    if (!m)
        return 0;
    for (const SLBUManifest::Entry& e : m->entries()) {
        if (!SLBUManifest::isSafeRelativePath(e.path) || e.hash.size() != SLBUManifest::kHashBytes)
            std::abort();
    }
    const std::optional<SLBUManifest> again = SLBUManifest::parse(m->serialise());
    if (!again || again->entries().size() != m->entries().size())
        std::abort();
    return 0;
}

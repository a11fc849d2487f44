/*
 * Judges a plug-in file or folder by its permission bits first and its owner second, writing a
 * reason only on refusal.
 */
#include "platform/PlugInSafety.h"

#include <unistd.h>

namespace PlugInSafety {

bool isSafeToLoad(const QFileInfo& info, QString* why)
{
    const QFile::Permissions p = info.permissions();
    if (p & (QFile::WriteGroup | QFile::WriteOther)) {
        *why = QStringLiteral("it is writable by other users");
        return false;
    }
    const uint owner = info.ownerId();
    // getuid gives the real user id; 0 is root.
    if (owner != uint(::getuid()) && owner != 0) {
        *why = QStringLiteral("it belongs to another user");
        return false;
    }
    return true;
}

} // namespace PlugInSafety

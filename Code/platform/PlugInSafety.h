#pragma once
#include <QFileInfo>
#include <QString>

// Who may have written plug-in code before the program loads it.
namespace PlugInSafety {

// True when only the user (or root) can have written `info` (a plug-in library
// or the folder that holds it): refused when the group or others may write to
// it, or when someone other than the user or root owns it. `why` receives the
// reason of a refusal.
bool isSafeToLoad(const QFileInfo& info, QString* why);

} // namespace PlugInSafety

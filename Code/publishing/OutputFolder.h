#pragma once
// Files written into the custom web output folder: whole (a temporary file
// renamed into place, so a web server or an upload never sees half a file),
// and never outside that folder.
#include <QByteArray>
#include <QString>

namespace OutputFolder {

enum class SaveResult {
    Saved,
    FolderFailed,  // the output folder could not be made (its parent is missing)
    BadName,       // the name leaves the folder, or its subfolder could not be made
    WriteFailed,
};

// The folder path with one trailing "/".
QString folderPath(const QString& setting);

// The full path of `name` ("/"-separated, relative) inside `folder`; empty
// when the name is absolute or climbs out with "..".
QString fullPath(const QString& folder, const QString& name);

// Makes the output folder when it is missing (not its parents), then the
// subfolders of `name` inside it, then writes `data` atomically.
SaveResult save(const QString& folder, const QString& name, const QByteArray& data);

// Makes the output folder when it is missing (not its parents).
bool ensureFolder(const QString& folder);

} // namespace OutputFolder

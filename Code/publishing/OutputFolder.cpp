/*
 * Builds paths below the output folder and writes files there. save() makes the folder, has the
 * name checked, makes the subfolders and then writes. It stops at the first step that fails, and
 * its result tells which kind of step that was.
 */
#include "publishing/OutputFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace OutputFolder {

QString folderPath(const QString& setting)
{
    QString folder = setting;
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder + QLatin1Char('/');
}

QString fullPath(const QString& folder, const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QChar(0)))
        return {};
    // Whole parts are compared: "img/../a.html" and "img//a.html" are refused, while "a..b.html"
    // passes.
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString& part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return {};
    return folderPath(folder) + name;
}

bool ensureFolder(const QString& folder)
{
    QDir dir(folder);
    if (dir.exists())
        return true;
    // The folder itself, not its parents: a missing parent is the user's
    // setting gone wrong, reported rather than recreated.
    return QDir().mkdir(dir.absolutePath());
}

SaveResult save(const QString& folder, const QString& name, const QByteArray& data)
{
    if (!ensureFolder(folder))
        return SaveResult::FolderFailed;
    const QString path = fullPath(folder, name);
    if (path.isEmpty())
        return SaveResult::BadName;
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    if (slash > 0) {
        const QString sub = folderPath(folder) + name.left(slash);
        if (!QDir().mkpath(sub))
            return SaveResult::BadName;
        // A link inside the output folder must not lead the write elsewhere.
        const QString root = QFileInfo(folder).canonicalFilePath();
        // A canonical path exists only for an existing folder, so this follows mkpath. The added
        // "/" keeps "/srv/web2" from counting as inside "/srv/web"; an empty root would match
        // every absolute path.
        const QString real = QFileInfo(sub).canonicalFilePath();
        if (root.isEmpty() || !real.startsWith(root + QLatin1Char('/')))
            return SaveResult::BadName;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return SaveResult::WriteFailed;
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return SaveResult::WriteFailed;
    }
    // Only commit() puts the new file under its final name; until then an older one stays in
    // place.
    return file.commit() ? SaveResult::Saved : SaveResult::WriteFailed;
}

} // namespace OutputFolder

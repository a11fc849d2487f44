#pragma once
// The user's template folder, read as outside input: only regular files whose
// real place lies inside the folder, no hidden names at any depth, a size
// limit per file, and a file kind decided by its last suffix.
#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace TemplateFolder {

// Files larger than this are not published (logged by the caller).
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;
// Folders nested deeper than this are not entered.
constexpr int kMaxDepth = 32;

struct Entry
{
    QString relativePath;  // "/"-separated, inside the folder
    QString path;          // where to read it (a link's target inside the folder)
};

// Every file to publish, depth first, names in order within each folder.
// Hidden names ("." first) are skipped at every depth, with what they hold;
// symbolic links are followed only to regular files inside the folder, never
// into folders; FIFOs, sockets and devices are skipped. None when `folder` is
// not a folder.
std::optional<std::vector<Entry>> walk(const QString& folder);

// A text template, by the last suffix of the name (case ignored): htm, html,
// htx, css, xml, txt, php, shtml, stm, shtm.
bool isTextTemplate(const QString& name);
// A PHP page: the last suffix is "php" (case ignored).
bool isPhp(const QString& name);

enum class ReadError { None, NotRegular, TooLarge, Unreadable };
// The whole content of a regular file of at most `cap` bytes. Opening never
// blocks (a FIFO put in place after the walk is refused) and never follows a
// link.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 cap = kMaxFileBytes,
                                          ReadError* error = nullptr);

} // namespace TemplateFolder

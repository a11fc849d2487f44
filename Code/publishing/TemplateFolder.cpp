/*
 * Lists the files under a folder and reads one of them back within a size limit. walk resolves the
 * folder to its canonical path once, and walkFolder recurses with that root, appending to one
 * shared vector. The suffix checks look at names alone and open nothing. Listing and reading are
 * separate steps, so readRegularFile tests type and size again on the file it has opened.
 */
#include "publishing/TemplateFolder.h"

#include <QFile>

#include <algorithm>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace TemplateFolder {

namespace {

fs::path toPath(const QString& s) { return fs::path(QFile::encodeName(s).toStdString()); }
QString fromPath(const fs::path& p) { return QFile::decodeName(QByteArray::fromStdString(p.native())); }

// Compares canonical paths as text; the '/' test stops a sibling from passing. With root "/a/web",
// "/a/web2/x" shares the first six characters but has '2' where '/' is needed. The root itself is
// not inside.
bool inside(const fs::path& root, const fs::path& candidate)
{
    const std::string r = root.native();
    const std::string c = candidate.native();
    return c.size() > r.size() && c.compare(0, r.size(), r) == 0 && c[r.size()] == '/';
}

void walkFolder(const fs::path& root, const fs::path& folder, const QString& prefix, int depth,
                std::vector<Entry>& out)
{
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    // Directory iteration has no defined order, so sorting is what makes the listing repeatable.
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
    for (const fs::directory_entry& e : entries) {
        const QString name = fromPath(e.path().filename());
        if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
            continue;
        const QString relative = prefix.isEmpty() ? name : prefix + QLatin1Char('/') + name;
        // Looks at the entry itself, so a link to a folder reaches the symlink branch and is
        // dropped there instead of being entered.
        const fs::file_status own = e.symlink_status(ec);
        if (ec)
            continue;
        if (fs::is_directory(own)) {
            if (depth < kMaxDepth)
                walkFolder(root, e.path(), relative, depth + 1, out);
        } else if (fs::is_regular_file(own)) {
            out.push_back({relative, fromPath(e.path())});
        } else if (fs::is_symlink(own)) {
            // The target's path is stored because readRegularFile refuses to open a link; the
            // relative path keeps the link's own name.
            const fs::path target = fs::canonical(e.path(), ec);
            if (!ec && inside(root, target) && fs::is_regular_file(fs::symlink_status(target, ec)) && !ec)
                out.push_back({relative, fromPath(target)});
        }
    }
}

QString lastSuffix(const QString& name)
{
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to a folder: "a.b/readme" has no suffix.
    if (dot < 0 || dot < slash)
        return {};
    return name.mid(dot + 1).toLower();
}

} // namespace

std::optional<std::vector<Entry>> walk(const QString& folder)
{
    std::error_code ec;
    const fs::path root = fs::canonical(toPath(folder), ec);
    if (ec || !fs::is_directory(root, ec))
        return std::nullopt;
    std::vector<Entry> out;
    walkFolder(root, root, QString(), 0, out);
    return out;
}

bool isTextTemplate(const QString& name)
{
    static const char* const kinds[] = {"htm", "html", "htx", "css", "xml", "txt", "php", "shtml", "stm", "shtm"};
    const QString suffix = lastSuffix(name);
    return std::any_of(std::begin(kinds), std::end(kinds),
                       [&](const char* k) { return suffix == QLatin1String(k); });
}

bool isPhp(const QString& name) { return lastSuffix(name) == QLatin1String("php"); }

std::optional<QByteArray> readRegularFile(const QString& path, qint64 cap, ReadError* error)
{
    auto fail = [error](ReadError e) -> std::optional<QByteArray> {
        if (error)
            *error = e;
        return std::nullopt;
    };
    if (error)
        *error = ReadError::None;
    // O_NOFOLLOW makes a link in the last path component fail with ELOOP, which is reported as
    // NotRegular.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return fail(errno == ELOOP ? ReadError::NotRegular : ReadError::Unreadable);
    struct FdCloser
    {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st{};
    // Asks the open descriptor, so the answer holds for this file even if the path is replaced
    // meanwhile.
    if (::fstat(fd, &st) != 0)
        return fail(ReadError::Unreadable);
    if (!S_ISREG(st.st_mode))
        return fail(ReadError::NotRegular);
    if (st.st_size > cap)
        return fail(ReadError::TooLarge);
    QByteArray data;
    data.resize(qsizetype(st.st_size));
    qsizetype got = 0;
    // One read may return fewer bytes than asked for, so reading goes on until the size seen by
    // fstat is reached. Bytes appended later are not read.
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(ReadError::Unreadable);
        }
        if (n == 0)
            break;  // the file shrank
        got += n;
    }
    data.resize(got);
    return data;
}

} // namespace TemplateFolder

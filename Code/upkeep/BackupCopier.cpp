/*
 * Makes, verifies, restores and prunes dated backup folders on Linux. A backup is built under a
 * hidden name: files unchanged since the newest valid backup become hard links to its copies, the
 * others are copied on several threads, then the manifest of hashes and the marker are written and
 * the folder gets its name. A restore verifies the backup against its manifest, copies it beside
 * the data folder and swaps the two by renaming. The marker's presence is what list() reports as
 * valid, and linking, verifying and the weekly test rely on it.
 */
#include "upkeep/BackupCopier.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QUrl>

#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/PropertyList.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr QCryptographicHash::Algorithm kHash = QCryptographicHash::Blake2b_256;
// 1 MiB per read, and 64 MiB as the largest file held in memory. With at most four copying
// threads, whole reads take roughly 256 MiB together at their peak.
constexpr qint64 kCopyBuffer = 1 << 20;
constexpr qint64 kWholeRead = 64 << 20;
// parse() compares these bytes exactly, newline included, so changing them makes existing
// manifests unreadable and their backups unfit for linking and restoring.
const QByteArray kManifestHeader = QByteArrayLiteral("SLBUManifest 1\n");

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Seconds and nanoseconds in one number: 5 s and 123456789 ns give 5123456789.
qint64 mtimeNs(const struct stat& st)
{
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// lstat describes a link itself, not its target. The two tests below rest on this: a link to a
// folder is not a real folder, and a link to nowhere still exists.
bool lstatPath(const QString& path, struct stat& st)
{
    return ::lstat(native(path).constData(), &st) == 0;
}

bool isRealFolder(const QString& path)
{
    struct stat st;
    return lstatPath(path, st) && S_ISDIR(st.st_mode);
}

bool existsNoFollow(const QString& path)
{
    struct stat st;
    return lstatPath(path, st);
}

// Makes a folder's new entries durable.
void syncFolder(const QString& path)
{
    // A file's own fsync need not save its name in the folder, hence this second step. A failure
    // is ignored.
    const int fd = ::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// write() may take fewer bytes than it is offered, so the loop goes on with the rest: of 10 bytes
// with 4 taken, the next call gets 6 from data + 4. An interrupted call is repeated; any other
// error returns false with errno still set.
bool writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Writes a small file whole and syncs it; false with errno set on failure.
bool writeSyncedFile(const QString& path, const QByteArray& bytes)
{
    const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return false;
    const bool ok = writeAll(fd, bytes.constData(), bytes.size()) && ::fsync(fd) == 0;
    // close() may change errno, and the callers turn errno into the message.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

// A folder of the copy, with the mode of the one it copies (always writable by us).
bool makeFolder(const QString& path, mode_t mode, BackupCopier::Outcome& out)
{
    // The mask drops the file type bits of st_mode, and 0700 is added so that files can be created
    // inside: a source folder of mode 0555 asks for 0755, less the umask.
    if (::mkdir(native(path).constData(), (mode & 07777) | 0700) == 0)
        return true;
    out.error = systemText(errno);
    out.errorPath = path;
    return false;
}

bool setFolderTime(const QString& path, double seconds)
{
    // The first slot is the access time, left alone by UTIME_OMIT; the second is the modification
    // time. 1000.25 becomes 1000 s and 250000000 ns.
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(seconds);
    times[1].tv_nsec = long((seconds - double(times[1].tv_sec)) * 1e9);
    return ::utimensat(AT_FDCWD, native(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// One read buffer per thread, kept between files.
std::vector<char>& copyBuffer()
{
    // Being thread_local, the buffer is not shared by parallel copies. Within a thread each user
    // overwrites it, so its content must not be kept across a call to another user.
    static thread_local std::vector<char> buffer = std::vector<char>(size_t(kCopyBuffer));
    return buffer;
}

// The hash of a whole file; empty when it cannot be read.
QByteArray hashOf(const QString& path)
{
    // An unreadable file gives an empty hash, which differs from any hash parse() accepts, so the
    // caller treats the copy as damaged.
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::vector<char>& buffer = copyBuffer();
    QCryptographicHash hash(kHash);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return {};
        }
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer.data(), n));
    }
    ::close(fd);
    return hash.result();
}

// Whether a copy's modification time is the one its manifest recorded. A file
// system that keeps coarser times (whole microseconds, seconds, two seconds)
// stores the recorded time cut down to its step; a write to the copy moves
// its time past the recorded one.
bool sameRecordedTime(qint64 copyNs, qint64 recordedNs)
{
    if (copyNs == recordedNs)
        return true;
    // Recorded 5123456789 matches a copy at 5123456000 or 5000000000, both earlier by less than
    // two seconds and in whole microseconds. It does not match 5123456700, which is finer than a
    // microsecond, nor any later time.
    return copyNs < recordedNs && recordedNs - copyNs < 2000000000 && copyNs % 1000 == 0;
}

// backup() puts these names on folders it is still building or replacing, and removes leftovers
// with either prefix at its next run.
const QString kPartialPrefix = QStringLiteral(".SLBUPartial_");
const QString kReplacedPrefix = QStringLiteral(".SLBUReplaced_");

} // namespace

// ---- SLBUManifest

bool SLBUManifest::isSafeRelativePath(const QString& path)
{
    // Paths from a manifest are joined to a folder name, so they must stay below it: "a/b" passes,
    // while "/a", "a//b", "a/" and "../a" are refused. A null character would end the path early
    // in the system calls.
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return false;
    // The limit counts UTF-8 bytes, not characters.
    if (path.toUtf8().size() > kMaxPathBytes)
        return false;
    for (const QStringView part : QStringView(path).split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

void SLBUManifest::add(Entry entry)
{
    // The index holds positions, not pointers, because the list may move its entries as it grows.
    // It must be filled first, since the next line moves the path out of the entry.
    m_index.insert(entry.path, int(m_entries.size()));
    m_entries.append(std::move(entry));
}

const SLBUManifest::Entry* SLBUManifest::find(const QString& path) const
{
    // The pointer leads into m_entries, so it must not be kept across a later add().
    const auto it = m_index.constFind(path);
    return it == m_index.cend() ? nullptr : &m_entries[*it];
}

QByteArray SLBUManifest::serialise() const
{
    // One line per entry: hash in hex, size, time, path, parted by single spaces. Percent encoding
    // keeps spaces and newlines in a path from breaking the line, and "/" stays readable: "a b/c"
    // is written as "a%20b/c".
    QByteArray out = kManifestHeader;
    for (const Entry& e : m_entries) {
        out += e.hash.toHex();
        out += ' ';
        out += QByteArray::number(e.size);
        out += ' ';
        out += QByteArray::number(e.mtimeNs);
        out += ' ';
        out += QUrl::toPercentEncoding(e.path, "/");
        out += '\n';
    }
    return out;
}

// Accepts a manifest whole or not at all: the first bad line ends the parse with its number, and
// no partial result is returned.
std::optional<SLBUManifest> SLBUManifest::parse(const QByteArray& bytes, QString* error)
{
    auto fail = [error](const QString& why) -> std::optional<SLBUManifest> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (bytes.size() > kMaxBytes)
        return fail(QStringLiteral("manifest too large"));
    if (!bytes.startsWith(kManifestHeader))
        return fail(QStringLiteral("not a backup manifest"));
    SLBUManifest m;
    qsizetype pos = kManifestHeader.size();
    int lineNumber = 1;
    while (pos < bytes.size()) {
        ++lineNumber;
        // The last line needs its newline too, so a file that ends in the middle of a line is
        // refused.
        const qsizetype end = bytes.indexOf('\n', pos);
        if (end < 0)
            return fail(QStringLiteral("line %1 is cut short").arg(lineNumber));
        const QByteArrayView line(bytes.constData() + pos, end - pos);
        pos = end + 1;
        if (m.m_entries.size() >= kMaxEntries)
            return fail(QStringLiteral("too many entries"));
        const QList<QByteArrayView> fields = [&line] {
            QList<QByteArrayView> out;
            qsizetype start = 0;
            // Three spaces part four fields, and whatever follows the third belongs to the path.
            // With fewer spaces the list comes back empty and fails the count below.
            for (int i = 0; i < 3; ++i) {
                const qsizetype space = line.indexOf(' ', start);
                if (space < 0)
                    return QList<QByteArrayView>();
                out << line.sliced(start, space - start);
                start = space + 1;
            }
            out << line.sliced(start);
            return out;
        }();
        if (fields.size() != 4 || fields[0].size() != 2 * kHashBytes)
            return fail(QStringLiteral("line %1 is malformed").arg(lineNumber));
        Entry e;
        // fromHex() skips characters that are not hex digits, so a bad one has to be caught before
        // decoding.
        for (const char c : fields[0]) {
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return fail(QStringLiteral("line %1 has a bad hash").arg(lineNumber));
        }
        e.hash = QByteArray::fromHex(fields[0].toByteArray());
        bool sizeOk = false, timeOk = false;
        e.size = fields[1].toByteArray().toLongLong(&sizeOk);
        e.mtimeNs = fields[2].toByteArray().toLongLong(&timeOk);
        // toLongLong() also reports overflow through its flag. A negative time is accepted, as it
        // means a moment before 1970; a negative size is not.
        if (!sizeOk || !timeOk || e.size < 0)
            return fail(QStringLiteral("line %1 has a bad number").arg(lineNumber));
        // Percent encoding turns one byte into three characters at most, so a longer field cannot
        // hold a permitted path and need not be decoded.
        if (fields[3].size() > 3 * kMaxPathBytes)
            return fail(QStringLiteral("line %1 has a path too long").arg(lineNumber));
        const QByteArray decoded = QByteArray::fromPercentEncoding(fields[3].toByteArray());
        e.path = QString::fromUtf8(decoded);
        // fromUtf8() replaces invalid bytes, so encoding the result again shows whether the text
        // was proper UTF-8. Two different byte strings thus cannot end up as one path.
        if (e.path.toUtf8() != decoded || !isSafeRelativePath(e.path))
            return fail(QStringLiteral("line %1 has an unsafe path").arg(lineNumber));
        if (m.find(e.path))
            return fail(QStringLiteral("line %1 repeats a path").arg(lineNumber));
        m.add(std::move(e));
    }
    return m;
}

std::optional<SLBUManifest> SLBUManifest::readFile(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return std::nullopt;
    }
    // One byte above the limit is enough for parse() to see that the file is too large, without
    // reading all of it.
    const QByteArray bytes = f.read(kMaxBytes + 1);
    return parse(bytes, error);
}

// ---- The walk of a folder tree, never following links.

struct BackupCopier::Walk
{
    // Other covers links, sockets, devices and the like; backup() and restore() pass over them.
    enum class Kind { Folder, File, Other };
    struct Item
    {
        QString relative;
        Kind kind = Kind::Other;
        qint64 size = 0;
        qint64 mtimeNs = 0;
        mode_t mode = 0;
    };
    // A folder stands before everything inside it, so a copy made in this order finds the parent
    // folder already there.
    std::vector<Item> items;
    QString error;      // the first folder that could not be read
    QString errorPath;
    bool topUnreadable = false;

    explicit Walk(const QString& root)
    {
        // Only a failure at the top sets topUnreadable. One further down leaves its text in error
        // while the walk goes on, so callers must test error as well.
        if (!readFolder(root, QString()))
            topUnreadable = true;
    }

    bool readFolder(const QString& root, const QString& relative)
    {
        const QString path = relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
        DIR* dir = ::opendir(native(path).constData());
        if (!dir) {
            // Keeps the first failure; later ones do not overwrite it.
            if (error.isEmpty()) {
                error = systemText(errno);
                errorPath = path;
            }
            return false;
        }
        // The entries are gathered and the folder closed before going deeper, so a deep tree does
        // not hold one open descriptor per level.
        std::vector<std::pair<QString, struct stat>> entries;
        const int dfd = ::dirfd(dir);
        while (const dirent* d = ::readdir(dir)) {
            if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0)
                continue;
            struct stat st;
            // An entry that vanishes between readdir and this call is passed over.
            // AT_SYMLINK_NOFOLLOW makes a link appear as a link, so it is never entered as a
            // folder.
            if (::fstatat(dfd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            entries.emplace_back(QFile::decodeName(d->d_name), st);
        }
        ::closedir(dir);
        // readdir promises no order; sorting by name makes each walk of an unchanged tree come out
        // alike.
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [name, st] : entries) {
            Item item;
            item.relative = relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
            item.size = qint64(st.st_size);
            item.mtimeNs = mtimeNs(st);
            item.mode = st.st_mode;
            item.kind = S_ISDIR(st.st_mode) ? Kind::Folder : S_ISREG(st.st_mode) ? Kind::File : Kind::Other;
            items.push_back(item);
            if (item.kind == Kind::Folder)
                readFolder(root, item.relative);
        }
        return true;
    }
};

// ---- BackupCopier

BackupCopier::BackupCopier(Hooks hooks) : m_hooks(std::move(hooks))
{
    // The link hook is later called without a test, so it must be set here; the other hooks may
    // stay empty and are tested at each use.
    if (!m_hooks.link)
        m_hooks.link = [](const char* from, const char* to) { return ::link(from, to); };
}

QString BackupCopier::backupName(const QDateTime& moment)
{
    // Fixed English names rather than the locale's, since isBackupName() looks for exactly these.
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The name is in UTC and goes down to the minute: 5 March 2024, 07:09 UTC ends in
    // "Tue_05_Mar_2024_0709". Two backups in one minute share a name, which backup() handles. Qt
    // counts days and months from 1, hence the "- 1" on both tables.
    const QDateTime utc = moment.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    return QString::asprintf("%s%s_%02d_%s_%04d_%02d%02d", kNameToken, days[d.dayOfWeek() - 1], d.day(),
                             months[d.month() - 1], d.year(), t.hour(), t.minute());
}

bool BackupCopier::isBackupName(const QString& name)
{
    // The whole name must fit, unlike in list(), which accepts the token anywhere. backup()
    // removes invalid folders by this test, so a renamed folder is left alone there. Digits are
    // not checked for range.
    static const QRegularExpression pattern(QStringLiteral(
        "^SkyloomBackup_(Mon|Tue|Wed|Thu|Fri|Sat|Sun)_[0-9]{2}_(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)_"
        "[0-9]{4}_[0-9]{4}$"));
    return pattern.match(name).hasMatch();
}

bool BackupCopier::removeTree(const QString& path)
{
    // Removing a path that does not exist counts as success, so callers can clear a name without
    // testing for it first.
    std::error_code ec;
    const std::filesystem::path p(native(path).toStdString());
    std::filesystem::remove_all(p, ec);  // removes links, never what they point to
    return !ec && !existsNoFollow(path);
}

// Copies one regular file and fills entry with its path, size, time and the hash of the bytes
// read, so the manifest describes what was copied. If expectedHash is given, a different hash is a
// failure. After a failure a partial file may remain at the target; the callers remove it.
bool BackupCopier::copyFile(const QString& from, const QString& to, const QString& relative, bool underLock,
                            SLBUManifest::Entry& entry, const QByteArray* expectedHash, Outcome& out, bool syncNow)
{
    // The hook can put an error number in place of the copy; 0 lets it go ahead.
    int failure = m_hooks.copyFault ? m_hooks.copyFault(relative) : 0;
    QString failedPath = from;
    int outFd = -1;
    struct stat st{};
    QCryptographicHash hash(kHash);
    // A file of up to kWholeRead bytes is read whole inside the lock and
    // written after it, so the store waits only for the read.
    std::vector<char> whole;
    bool readWhole = false;

    auto openTarget = [&] {
        // O_EXCL demands that the target does not exist yet, so a leftover must be unlinked before
        // calling. The mode comes from st, which has to be filled by then.
        outFd = ::open(native(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                       st.st_mode & 07777);
        if (outFd < 0) {
            failure = errno;
            failedPath = to;
        }
        return outFd >= 0;
    };
    auto work = [&] {
        // The type is tested on the open descriptor, so the file tested is the file read, even if
        // the name is given to another one meanwhile.
        const int inFd = ::open(native(from).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (inFd < 0) {
            failure = errno;
            return;
        }
        if (::fstat(inFd, &st) != 0 || !S_ISREG(st.st_mode)) {
            failure = S_ISREG(st.st_mode) ? errno : EINVAL;
            ::close(inFd);
            return;
        }
        ::posix_fadvise(inFd, 0, 0, POSIX_FADV_SEQUENTIAL);
        readWhole = st.st_size <= kWholeRead;
        // A file above the limit is written piece by piece while it is read, so its target must be
        // open before the loop, and the lock is held for the whole copy.
        if (!readWhole && !openTarget()) {
            ::close(inFd);
            return;
        }
        std::vector<char>& buffer = copyBuffer();
        // One buffer of spare room lets the last read, which returns 0, have a full buffer to read
        // into: a file of 3000000 bytes gets 4048576.
        if (readWhole)
            whole.resize(size_t(st.st_size) + buffer.size());
        qint64 total = 0;
        for (;;) {
            char* into = buffer.data();
            if (readWhole) {
                // The file may have grown since fstat (not while the lock is held).
                if (whole.size() < size_t(total) + buffer.size())
                    whole.resize(2 * whole.size());
                into = whole.data() + total;
            }
            const ssize_t n = ::read(inFd, into, buffer.size());
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                failure = errno;
                break;
            }
            if (n == 0)
                break;
            total += n;
            // Hashing and writing of a whole read wait until the lock is released.
            if (readWhole)
                continue;
            hash.addData(QByteArrayView(buffer.data(), n));
            if (!writeAll(outFd, buffer.data(), n)) {
                failure = errno;
                failedPath = to;
                break;
            }
        }
        ::close(inFd);
        whole.resize(readWhole ? size_t(total) : 0);
        entry.size = total;
        // The time was taken before the first read. If the file is changed during the copy, its
        // newer time differs from the recorded one and the next backup copies it again.
        entry.mtimeNs = mtimeNs(st);
    };
    if (!failure) {
        // The hook must run the work before it returns, as the lines below use its results.
        if (underLock && m_hooks.underStoreLock)
            m_hooks.underStoreLock(work);
        else
            work();
    }
    // openTarget() sets failure itself, so a target that cannot be opened is reported by the code
    // at the end.
    if (!failure && readWhole && openTarget()) {
        hash.addData(QByteArrayView(whole.data(), qsizetype(whole.size())));
        if (!writeAll(outFd, whole.data(), qint64(whole.size()))) {
            failure = errno;
            failedPath = to;
        }
    }
    if (outFd >= 0) {
        if (!failure) {
            // Set after the last write, since writing would move the time on, and before the sync
            // so that it is saved too. The next backup compares this time with the manifest
            // through sameRecordedTime().
            struct timespec times[2] = {st.st_atim, st.st_mtim};
            if (::futimens(outFd, times) != 0 || (syncNow && ::fsync(outFd) != 0)) {
                failure = errno;
                failedPath = to;
            } else if (!syncNow) {
                // Written back while the other files are copied; synced at the end.
                ::sync_file_range(outFd, 0, 0, SYNC_FILE_RANGE_WRITE);
            }
        }
        ::close(outFd);
    }
    entry.path = relative;
    entry.hash = hash.result();
    // A system error goes before this test, because a copy that stopped halfway would differ in
    // any case and the message would hide the cause.
    if (!failure && expectedHash && entry.hash != *expectedHash) {
        out.error = QStringLiteral("The file does not match the backup's manifest.");
        out.errorPath = from;
        return false;
    }
    if (failure) {
        out.error = systemText(failure);
        out.errorPath = failedPath;
        return false;
    }
    out.bytesWritten += entry.size;
    ++out.copied;
    return true;
}

// One file on its way into the new backup. A task's number is drawn by a single thread in each
// pass, so its fields need no lock. Skipped tasks are left out of the manifest.
struct BackupCopier::CopyTask
{
    QString from, to, relative;
    SLBUManifest::Entry entry;
    // Check: `old` (the previous backup's copy) is hashed and linked when it
    // still matches `entry`, otherwise copied afresh.
    enum class State { Copy, Check, Linked, Copied, Skipped } state = State::Copy;
    QString old;
};

// Goes over the tasks twice: first linking or copying, then syncing the fresh copies. The second
// pass starts only when the first had no failure. Progress begins at doneBefore, the folders
// already made.
bool BackupCopier::copyInParallel(std::vector<CopyTask>& tasks, qint64 doneBefore, qint64 total, Outcome& out)
{
    std::atomic<size_t> next{0};
    std::atomic<qint64> done{doneBefore};
    std::atomic<bool> stop{false};
    std::mutex lock;
    bool failed = false;

    // Runs `each` on every task from several threads; the calling thread
    // reports the progress meanwhile.
    auto runAll = [&](bool report, const std::function<bool(CopyTask&, Outcome&)>& each) {
        // Both passes draw from the same counter, so each has to start it at zero.
        next = 0;
        std::atomic<int> running{0};
        // Between one and four threads, whatever the processor count.
        const int count = std::clamp(QThread::idealThreadCount(), 1, 4);
        std::vector<std::thread> threads;
        for (int k = 0; k < count; ++k) {
            ++running;
            threads.emplace_back([&] {
                Outcome local;
                // next++ hands each number to one thread. After a failure no new task is begun,
                // but those under way run to their end.
                for (size_t i = next++; i < tasks.size() && !stop; i = next++) {
                    if (!each(tasks[i], local)) {
                        std::lock_guard<std::mutex> g(lock);
                        // Several threads may fail before they see stop; the first error is the
                        // one reported.
                        if (!failed) {
                            failed = true;
                            out.error = local.error;
                            out.errorPath = local.errorPath;
                        }
                        stop = true;
                    }
                    ++done;
                }
                // Each thread counts in its own Outcome and adds it here once, so no lock is
                // needed per file.
                std::lock_guard<std::mutex> g(lock);
                out.copied += local.copied;
                out.linked += local.linked;
                out.bytesWritten += local.bytesWritten;
                out.damagedCopies += local.damagedCopies;
                --running;
            });
        }
        // About a hundred reports at most: with 1000 items the step is 10, so going from 37 to 41
        // done is reported and from 41 to 45 is not. The hook is called from the calling thread
        // alone.
        const qint64 step = std::max<qint64>(1, total / 100);
        qint64 shown = -1;
        while (running > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const qint64 now = std::min<qint64>(done, total);
            if (report && m_hooks.progress && now / step != shown / step) {
                shown = now;
                m_hooks.progress(now, total);
            }
        }
        for (std::thread& t : threads)
            t.join();
    };

    runAll(true, [this](CopyTask& t, Outcome& local) {
        if (t.state == CopyTask::State::Check) {
            // Set back to Copy at once, so a hash that differs or a link that fails simply falls
            // through to a fresh copy below.
            t.state = CopyTask::State::Copy;
            if (hashOf(t.old) != t.entry.hash) {
                local.damagedCopies << t.old;
            } else if (m_hooks.link(native(t.old).constData(), native(t.to).constData()) == 0) {
                t.state = CopyTask::State::Linked;
                ++local.linked;
                return true;
            } else {
                ::unlink(native(t.to).constData());
            }
        }
        // Files linked before this call are complete already.
        if (t.state != CopyTask::State::Copy)
            return true;
        // Reads under the store's lock and leaves the sync to the second pass, so the threads need
        // not wait for the disk after each file.
        if (copyFile(t.from, t.to, t.relative, true, t.entry, nullptr, local, false)) {
            t.state = CopyTask::State::Copied;
            return true;
        }
        if (local.errorPath.contains(QLatin1String("DS_Store"))) {
            // The folder views' own files: an error on them does not count.
            ::unlink(native(t.to).constData());
            local.error.clear();
            local.errorPath.clear();
            t.state = CopyTask::State::Skipped;
            return true;
        }
        return false;
    });
    if (failed)
        return false;
    // Every copy reaches the disk before the manifest and the marker are written.
    runAll(false, [](CopyTask& t, Outcome& local) {
        // A linked file shares its data with an older backup's copy, which was synced when it was
        // made.
        if (t.state != CopyTask::State::Copied)
            return true;
        // fsync writes out the file's data whichever descriptor wrote it, so opening it again for
        // reading is enough.
        const int fd = ::open(native(t.to).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 && ::fsync(fd) == 0) {
            ::close(fd);
            return true;
        }
        local.error = systemText(errno);
        local.errorPath = t.to;
        if (fd >= 0)
            ::close(fd);
        return false;
    });
    return !failed;
}

// Returns Good only when every file, the manifest and the marker were written. The checkLinks flag
// decides whether an old copy is hashed before it is linked, or judged by size and time alone,
// which spares reading it.
BackupCopier::Outcome BackupCopier::backup(const QString& dataFolder, const QString& backupRoot, const QString& name,
                                           bool checkLinks)
{
    Outcome out;
    // The second test follows links, so the data folder itself may be a link to a folder; links
    // inside it are not followed.
    if (!isRealFolder(dataFolder) && !QFileInfo(dataFolder).isDir()) {
        out.result = Outcome::Result::DataMissing;
        return out;
    }
    // The tree is read before anything is written, so a missing or unreadable data folder leaves
    // the existing backups untouched.
    const Walk walk(dataFolder);
    if (walk.topUnreadable) {
        out.result = Outcome::Result::Unreadable;
        out.error = walk.error;
        out.errorPath = walk.errorPath;
        return out;
    }
    QDir().mkpath(backupRoot);
    // Folders left by a backup that was cut off are never listed; they go now.
    for (const QFileInfo& fi : QDir(backupRoot).entryInfoList({kPartialPrefix + QLatin1Char('*'),
                                                               kReplacedPrefix + QLatin1Char('*')},
                                                              QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!fi.isSymLink())
            removeTree(fi.filePath());
    }
    // So do copies that failed under a backup's own name (earlier versions
    // left them there): they hold space, and no restore can use them.
    for (const BackupEntry& e : list(backupRoot)) {
        // Both conditions are needed: a valid backup is kept whatever it is called, and an invalid
        // folder is kept unless its name is exactly one that backupName() could give.
        if (!e.valid && isBackupName(QFileInfo(e.path).fileName()))
            removeTree(e.path);
    }

    // Stays empty without a usable earlier backup; find() then returns null for each file and
    // everything is copied.
    SLBUManifest previous;
    const QString previousFolder = newestValidBackup(backupRoot, &previous);
    // Dropping the token keeps list() from finding the unfinished folder, as it looks for the
    // token in the name.
    const QString stem = name.startsWith(QLatin1String(kNameToken)) ? name.mid(int(std::strlen(kNameToken))) : name;
    const QString building = backupRoot + QLatin1Char('/') + kPartialPrefix + stem;
    const QString target = backupRoot + QLatin1Char('/') + name;
    removeTree(building);
    if (::mkdir(native(building).constData(), 0755) != 0) {
        out.result = Outcome::Result::CopyFailed;
        out.error = systemText(errno);
        out.errorPath = target;
        return out;
    }

    // Folders and hard links first, in walk order; the copies then run on
    // several threads.
    const qint64 total = qint64(walk.items.size());
    // 450 items give a step of 4, and fewer than 200 give a step of 1.
    const qint64 step = std::max<qint64>(1, total / 100);
    qint64 done = 0;
    bool good = true;
    if (!walk.error.isEmpty()) {
        // A folder below the top could not be read.
        out.error = walk.error;
        out.errorPath = walk.errorPath;
        good = false;
    }
    // Starts with the top and grows in walk order, so going through it backwards meets each folder
    // after the folders inside it.
    std::vector<QString> folders{building};
    std::vector<CopyTask> files;
    for (const Walk::Item& item : walk.items) {
        if (!good)
            break;
        const QString from = dataFolder + QLatin1Char('/') + item.relative;
        const QString to = building + QLatin1Char('/') + item.relative;
        if (item.kind == Walk::Kind::Folder) {
            if (m_hooks.progress && (++done % step == 0 || done == total))
                m_hooks.progress(done, total);
            good = makeFolder(to, item.mode, out);
            folders.push_back(to);
            continue;
        }
        if (item.kind != Walk::Kind::File) {
            SL_DIAG(QStringLiteral("Backup passes over %1: not a regular file or folder").arg(from));
            continue;
        }
        CopyTask task{from, to, item.relative, {}, CopyTask::State::Copy, {}};
        // Unchanged since the newest valid backup: a hard link to its copy,
        // when that copy is still what its manifest recorded.
        const SLBUManifest::Entry* before = previous.find(item.relative);
        // Size and time to the nanosecond must both equal the previous manifest's before a link is
        // considered.
        if (before && before->size == item.size && before->mtimeNs == item.mtimeNs) {
            const QString old = previousFolder + QLatin1Char('/') + item.relative;
            struct stat st;
            // The old copy is also compared with what its manifest recorded, because a link to a
            // changed copy would carry the damage into the new backup. Such a copy is noted and
            // the file is copied from the data instead.
            if (!lstatPath(old, st) || !S_ISREG(st.st_mode) || qint64(st.st_size) != before->size
                || !sameRecordedTime(mtimeNs(st), before->mtimeNs)) {
                out.damagedCopies << old;
            } else if (checkLinks) {
                // The hash and the link are left to the threads, since reading the old copy takes
                // time.
                task.state = CopyTask::State::Check;
                task.old = old;
                task.entry = *before;
            } else {
                if (m_hooks.link(native(old).constData(), native(to).constData()) == 0) {
                    // The old entry is taken over, hash included, as the linked file is the same
                    // file.
                    task.entry = *before;
                    task.state = CopyTask::State::Linked;
                    ++out.linked;
                } else {
                    const int e = errno;
                    // EPERM, EXDEV and EMLINK mean that the file system has no hard links, that
                    // the copy lies on another one, or that the file has reached its link limit.
                    // They are ordinary, so they are not logged. In every case the task stays a
                    // copy, and the name is cleared for O_EXCL.
                    if (e != EPERM && e != EXDEV && e != EMLINK)
                        SL_DIAG(QStringLiteral("Backup could not link %1 (%2); it is copied").arg(to, systemText(e)));
                    ::unlink(native(to).constData());
                }
            }
        }
        files.push_back(std::move(task));
    }
    if (good)
        good = copyInParallel(files, done, total, out);
    SLBUManifest manifest;
    // Built after the threads have ended, when the entries hold the sizes and hashes of what was
    // read.
    for (const CopyTask& t : files) {
        if (t.state != CopyTask::State::Skipped)
            manifest.add(t.entry);
    }

    bool marker = false;
    if (good) {
        // The innermost folders go first, and all of them before the manifest, so the manifest
        // never describes names that are not yet on disk.
        for (auto it = folders.rbegin(); it != folders.rend(); ++it)
            syncFolder(*it);
        if (!writeSyncedFile(building + QLatin1Char('/') + QLatin1String(kManifestName), manifest.serialise())) {
            out.error = systemText(errno);
            out.errorPath = building + QLatin1Char('/') + QLatin1String(kManifestName);
            good = false;
        }
    }
    if (good) {
        // The marker goes last: a folder holding it holds everything else.
        const QByteArray plist = PropertyList::serialise(QVariantList());
        marker = writeSyncedFile(building + QLatin1Char('/') + QLatin1String(kMarkerName), plist);
        syncFolder(building);
    }

    // Only a whole backup, marker last, ever takes a backup's name.
    const bool replace = good && marker;
    if (replace && existsNoFollow(target)) {
        // Two backups in one minute: the good new one takes the name.
        const QString replaced = backupRoot + QLatin1Char('/') + kReplacedPrefix + stem;
        removeTree(replaced);
        // The older backup is moved aside, not deleted, until the new one has its name. If the
        // second rename fails, the older one is given its name back.
        if (::rename(native(target).constData(), native(replaced).constData()) == 0) {
            if (::rename(native(building).constData(), native(target).constData()) == 0)
                removeTree(replaced);
            else
                ::rename(native(replaced).constData(), native(target).constData());
        }
    } else if (replace) {
        ::rename(native(building).constData(), native(target).constData());
    }
    // Still there if the copy or the marker failed, or if a rename did not go through.
    if (existsNoFollow(building)) {
        // A failed copy goes whole: it would only hold the space the next
        // backup needs.
        removeTree(building);
    }
    // Makes the renames in the backup folder durable.
    syncFolder(backupRoot);
    if (isRealFolder(target))
        setFolderTime(target, Clock::current().now());
    out.folder = target;
    out.result = !good ? Outcome::Result::CopyFailed : !marker ? Outcome::Result::MarkerFailed : Outcome::Result::Good;
    return out;
}

// Compares in both directions: each file found must be in the manifest, and each entry must be
// found with its size and hash. Stops at the first difference and names the path. Nothing is
// written.
BackupCopier::Outcome BackupCopier::verify(const QString& backupFolder)
{
    Outcome out;
    out.folder = backupFolder;
    auto fail = [&out](const QString& why, const QString& path) {
        out.result = Outcome::Result::NotVerified;
        out.error = why;
        out.errorPath = path;
        return out;
    };
    if (!isRealFolder(backupFolder))
        return fail(QStringLiteral("The backup folder is missing."), backupFolder);
    const QString markerPath = backupFolder + QLatin1Char('/') + QLatin1String(kMarkerName);
    const QString manifestPath = backupFolder + QLatin1Char('/') + QLatin1String(kManifestName);
    if (!existsNoFollow(markerPath))
        return fail(QStringLiteral("The backup is not valid."), markerPath);
    QString why;
    const std::optional<SLBUManifest> manifest = SLBUManifest::readFile(manifestPath, &why);
    if (!manifest)
        return fail(QStringLiteral("The backup's manifest cannot be read: %1.").arg(why), manifestPath);

    // Only files the walk found (never through a link) are opened.
    const Walk walk(backupFolder);
    // A folder that cannot be read anywhere in the backup is a failure, as files in it would go
    // unseen.
    if (!walk.error.isEmpty())
        return fail(walk.error, walk.errorPath);
    QSet<QString> found;
    for (const Walk::Item& item : walk.items) {
        // The manifest does not list itself or the marker. Only these two paths at the top are
        // exempt; a file of the same name in a subfolder is checked like the others.
        if (item.kind != Walk::Kind::File || item.relative == QLatin1String(kMarkerName)
            || item.relative == QLatin1String(kManifestName))
            continue;
        if (!manifest->find(item.relative))
            return fail(QStringLiteral("The file is not in the backup's manifest."),
                        backupFolder + QLatin1Char('/') + item.relative);
        found.insert(item.relative);
    }
    std::vector<char>& buffer = copyBuffer();
    for (const SLBUManifest::Entry& e : manifest->entries()) {
        const QString path = backupFolder + QLatin1Char('/') + e.path;
        if (!found.contains(e.path))
            return fail(QStringLiteral("The file is missing from the backup."), path);
        const int fd = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return fail(systemText(errno), path);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        QCryptographicHash hash(kHash);
        qint64 total = 0;
        int error = 0;
        // Works like hashOf(), but also counts the bytes and keeps the error number, so a read
        // failure is told apart from changed content.
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error = n < 0 ? errno : 0;
                break;
            }
            hash.addData(QByteArrayView(buffer.data(), n));
            total += n;
        }
        ::close(fd);
        if (error)
            return fail(systemText(error), path);
        if (total != e.size || hash.result() != e.hash)
            return fail(QStringLiteral("The file does not match the backup's manifest."), path);
    }
    return out;
}

// Leaves the current data alone until a full, synced copy stands beside it; a failure before the
// swap removes that copy. The replaced data is kept under the name ending in "_old".
BackupCopier::Outcome BackupCopier::restore(const QString& backupFolder, const QString& dataFolder)
{
    Outcome out;
    out.folder = dataFolder;
    if (!isRealFolder(backupFolder)) {
        out.result = Outcome::Result::SourceMissing;
        return out;
    }
    // Both lie next to the data folder, so putting the copy in place is a matter of renaming:
    // "/a/data" uses "/a/data_old" and "/a/data_restoring".
    const QString old = dataFolder + QStringLiteral("_old");
    const QString building = dataFolder + QStringLiteral("_restoring");
    // An "_old" folder from a former restore may be the last copy of that data, and its name is
    // needed at the end, so the restore stops before doing anything.
    if (existsNoFollow(old)) {
        out.result = Outcome::Result::RenameFailed;
        out.error = systemText(EEXIST);
        out.errorPath = old;
        return out;
    }
    Outcome checked = verify(backupFolder);
    if (!checked.good())
        return checked;
    // verify() returns only an outcome, so the manifest is read once more for the hashes and times
    // used below.
    const std::optional<SLBUManifest> manifest =
        SLBUManifest::readFile(backupFolder + QLatin1Char('/') + QLatin1String(kManifestName));
    if (!manifest) {
        out.result = Outcome::Result::NotVerified;
        out.errorPath = backupFolder;
        return out;
    }

    // A restore cut off earlier left its temporary folder: it goes first.
    removeTree(building);
    QDir().mkpath(QFileInfo(dataFolder).absolutePath());
    if (::mkdir(native(building).constData(), 0755) != 0) {
        out.result = Outcome::Result::CopyFailed;
        out.error = systemText(errno);
        out.errorPath = building;
        return out;
    }
    const Walk walk(backupFolder);
    const qint64 total = qint64(walk.items.size());
    const qint64 step = std::max<qint64>(1, total / 100);
    qint64 done = 0;
    // An unreadable folder ends the restore, although verify() has just read the same tree.
    bool good = walk.error.isEmpty();
    if (!good) {
        out.error = walk.error;
        out.errorPath = walk.errorPath;
    }
    std::vector<QString> folders{building};
    for (const Walk::Item& item : walk.items) {
        if (!good)
            break;
        if (m_hooks.progress && (++done % step == 0 || done == total))
            m_hooks.progress(done, total);
        // These two belong to the backup and must not end up among the data.
        if (item.relative == QLatin1String(kMarkerName) || item.relative == QLatin1String(kManifestName))
            continue;
        const QString to = building + QLatin1Char('/') + item.relative;
        if (item.kind == Walk::Kind::Folder) {
            good = makeFolder(to, item.mode, out);
            folders.push_back(to);
            continue;
        }
        if (item.kind != Walk::Kind::File)
            continue;
        const SLBUManifest::Entry* expected = manifest->find(item.relative);
        SLBUManifest::Entry entry;
        // The recorded hash is checked again during the copy, so a file that changed after
        // verify() is not restored. No store lock is taken, as the source is the backup, and each
        // file is synced at once.
        if (!expected
            || !copyFile(backupFolder + QLatin1Char('/') + item.relative, to, item.relative, false, entry,
                         &expected->hash, out, true)) {
            if (!expected) {
                out.error = QStringLiteral("The file is not in the backup's manifest.");
                out.errorPath = backupFolder + QLatin1Char('/') + item.relative;
            }
            // As in a backup, errors on these files are forgiven: the partial file is removed and
            // the restore goes on.
            if (out.errorPath.contains(QLatin1String("DS_Store"))) {
                ::unlink(native(to).constData());
                out.error.clear();
                out.errorPath.clear();
                continue;
            }
            good = false;
            break;
        }
        // The restored file carries the data file's own time, as recorded.
        struct timespec times[2];
        // copyFile() gave the file the backup copy's time, which a coarse file system may have
        // cut. The manifest has it in full: 5123456789 becomes 5 s and 123456789 ns.
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = time_t(expected->mtimeNs / 1000000000);
        times[1].tv_nsec = long(expected->mtimeNs % 1000000000);
        ::utimensat(AT_FDCWD, native(to).constData(), times, AT_SYMLINK_NOFOLLOW);
    }
    if (!good) {
        removeTree(building);
        out.result = Outcome::Result::CopyFailed;
        return out;
    }
    // The copy must be on disk before it takes the place of the data.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        syncFolder(*it);

    const QString parent = QFileInfo(dataFolder).absolutePath();
    if (existsNoFollow(dataFolder)) {
        // Swap the two folders in one step, then move the old data aside.
        if (::renameat2(AT_FDCWD, native(building).constData(), AT_FDCWD, native(dataFolder).constData(),
                        RENAME_EXCHANGE)
            == 0) {
            // After the exchange the "_restoring" name holds the old data. A failure here is only
            // logged, because the restored data is already in place.
            if (::rename(native(building).constData(), native(old).constData()) != 0)
                SL_DIAG(QStringLiteral("The replaced data stays in %1: %2").arg(building, systemText(errno)));
        } else {
            // No atomic swap here: two renames, each undone on failure.
            if (::rename(native(dataFolder).constData(), native(old).constData()) != 0) {
                out.result = Outcome::Result::RenameFailed;
                out.error = systemText(errno);
                out.errorPath = dataFolder;
                removeTree(building);
                return out;
            }
            if (::rename(native(building).constData(), native(dataFolder).constData()) != 0) {
                out.result = Outcome::Result::CopyFailed;
                // Read before the rename that puts the old data back, which could change errno.
                out.error = systemText(errno);
                out.errorPath = dataFolder;
                ::rename(native(old).constData(), native(dataFolder).constData());
                removeTree(building);
                return out;
            }
        }
    } else if (::rename(native(building).constData(), native(dataFolder).constData()) != 0) {
        out.result = Outcome::Result::CopyFailed;
        out.error = systemText(errno);
        out.errorPath = dataFolder;
        removeTree(building);
        return out;
    }
    // Makes the renames durable, as both names are in this folder.
    syncFolder(parent);
    return out;
}

// Returns the folders whose names contain the token, newest first, including those without a
// marker. Callers rely on the order to find the newest and must test valid themselves.
QList<BackupEntry> BackupCopier::list(const QString& backupPath)
{
    QList<BackupEntry> out;
    // QDir takes an empty path as the current folder, which must not be searched for backups.
    if (backupPath.isEmpty())
        return out;
    QDir dir(folderPath(backupPath));
    const QFileInfoList infos =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& fi : infos) {
        if (!fi.fileName().contains(QLatin1String(kNameToken)) || fi.isSymLink() || !isRealFolder(fi.filePath()))
            continue;
        BackupEntry e;
        e.path = fi.filePath();
        e.modified = fi.lastModified();
        e.valid = existsNoFollow(e.path + QLatin1Char('/') + QLatin1String(kMarkerName));
        out.append(e);
    }
    // The stable sort keeps the name order among folders of equal time.
    std::stable_sort(out.begin(), out.end(),
                     [](const BackupEntry& a, const BackupEntry& b) { return a.modified > b.modified; });
    return out;
}

int BackupCopier::prune(const QString& backupPath, int numberOfBackups, const QDateTime& now)
{
    // Three minutes short of the full days, so a daily backup that runs slightly early still
    // removes the one that is due: 7 days give 604800 - 180 = 604620 s. A count of 0 or less is
    // taken as 1.
    const qint64 limit = qint64(std::max(1, numberOfBackups)) * 86400 - 180;
    int removed = 0;
    for (const BackupEntry& e : list(backupPath)) {
        // A folder dated after now has a negative age and is kept. Invalid folders age out like
        // valid ones.
        const qint64 age = e.modified.secsTo(now);
        if (age > limit && removeTree(e.path))
            ++removed;
    }
    return removed;
}

QString BackupCopier::folderPath(const QString& setting)
{
    QString path = setting;
    // "/a/b//" becomes "/a/b", while "/" alone is kept.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

bool BackupCopier::firstOfItsWeek(const QString& backupRoot, const QDateTime& now)
{
    int year = 0;
    // Weeks are ISO weeks in local time, and their year can differ from the calendar's: 30
    // December 2024 is in week 1 of 2025. So week and year are both compared, with the year coming
    // from weekNumber().
    const int week = now.toLocalTime().date().weekNumber(&year);
    for (const BackupEntry& e : list(backupRoot)) {
        int y = 0;
        if (e.valid && e.modified.toLocalTime().date().weekNumber(&y) == week && y == year)
            return false;
    }
    return true;
}

QString BackupCopier::newestValidBackup(const QString& backupPath, SLBUManifest* manifest)
{
    // The list is newest first, so the first hit is the answer. A backup whose manifest cannot be
    // read is passed over for the next older one. With no hit the path is empty and the caller's
    // manifest is untouched.
    for (const BackupEntry& e : list(backupPath)) {
        if (!e.valid)
            continue;
        std::optional<SLBUManifest> m =
            SLBUManifest::readFile(e.path + QLatin1Char('/') + QLatin1String(kManifestName));
        if (!m)
            continue;
        if (manifest)
            *manifest = std::move(*m);
        return e.path;
    }
    return {};
}

#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The manifest written into every backup folder beside its copy: one line per
// regular file with its hash, size, modification time and path relative to the
// folder. The backup itself stays a plain copy of the data folder; the manifest
// lets the next backup hard-link what has not changed and lets a restore check
// every byte before it touches the data folder.
//
//   SLBUManifest 1
//   <blake2b-256 hex> <size> <mtime ns> <percent-encoded relative path>
//
// A manifest is read back from a folder anyone could have edited: its size, its
// number of lines and every path are bounded, and a path that would leave the
// backup folder is refused.
class SLBUManifest
{
public:
    static constexpr qint64 kMaxBytes = 64 * 1024 * 1024;
    static constexpr int kMaxEntries = 500000;
    static constexpr int kMaxPathBytes = 4096;
    static constexpr int kHashBytes = 32;

    struct Entry
    {
        QString path;  // relative, '/'-separated
        qint64 size = 0;
        qint64 mtimeNs = 0;
        QByteArray hash;  // kHashBytes raw bytes
    };

    static std::optional<SLBUManifest> parse(const QByteArray& bytes, QString* error = nullptr);
    static std::optional<SLBUManifest> readFile(const QString& path, QString* error = nullptr);
    QByteArray serialise() const;

    void add(Entry entry);
    const Entry* find(const QString& path) const;
    const QList<Entry>& entries() const { return m_entries; }

    // A relative path that stays inside the folder it is joined to.
    static bool isSafeRelativePath(const QString& path);

private:
    QList<Entry> m_entries;
    QHash<QString, int> m_index;
};

// One entry of the backup path that looks like a backup.
struct BackupEntry
{
    QString path;        // full path
    QDateTime modified;  // the folder's modification date: the backup's date
    bool valid = false;  // SLBUCheck present
};

// The file work of backups and restores, with no windows: the walk of the data
// folder, hard links to the newest valid backup for what has not changed,
// hashed and synced copies of the rest, the manifest, the marker, and the
// restore that never leaves the data folder worse than it found it. Every
// method runs on the calling thread and waits for the disk.
//
// A file is linked only when the old copy itself still matches what the old
// manifest recorded (size and modification time; and its hash when the
// backup checks its links): a copy damaged in place is never carried into
// the next backup, it is copied afresh from the data folder and reported.
class BackupCopier
{
public:
    static constexpr const char* kMarkerName = "SLBUCheck";
    static constexpr const char* kManifestName = "SLBUManifest";
    static constexpr const char* kNameToken = "SkyloomBackup_";

    struct Hooks
    {
        // Runs `work` (the read of one data file) under the store's lock.
        std::function<void(const std::function<void()>& work)> underStoreLock;
        // Items done of all items; called about a hundred times a copy.
        std::function<void(qint64 done, qint64 total)> progress;
        // Instead of link(2); tests make it fail.
        std::function<int(const char* from, const char* to)> link;
        // Tests: an errno to fail the copy of the file at this relative path
        // with, 0 for none.
        std::function<int(const QString& relativePath)> copyFault;
    };

    struct Outcome
    {
        enum class Result {
            Good,
            DataMissing,    // no data folder: nothing was done
            Unreadable,     // the data folder's entries cannot be read
            CopyFailed,     // an error stopped the copy
            MarkerFailed,   // copied, but the marker could not be written
            SourceMissing,  // restore: no such backup folder
            NotVerified,    // restore: the backup does not match its manifest
            RenameFailed,   // restore: the data folder could not be moved aside
        };
        Result result = Result::Good;
        QString error;      // the system's text or the verification problem
        QString errorPath;  // the file it concerns
        QString folder;     // the backup folder made, or the data folder restored
        // Copies of the previous backup that no longer matched its manifest
        // (full paths); the data file was copied afresh instead of linked.
        QStringList damagedCopies;
        qint64 linked = 0;
        qint64 copied = 0;
        qint64 bytesWritten = 0;
        bool good() const { return result == Result::Good; }
    };

    explicit BackupCopier(Hooks hooks = {});

    // "SkyloomBackup_Sun_13_Dec_2026_2000" for that moment in UTC, with English
    // names whatever the locale.
    static QString backupName(const QDateTime& moment);
    // Whether `name` is one that backupName() makes.
    static bool isBackupName(const QString& name);

    // Copies `dataFolder` into `backupRoot`/`name`. The copy is built under a
    // temporary name beside it and takes the final name only once it holds its
    // manifest and marker, so a backup of the same name is replaced only by a
    // good one; a failed copy is removed. Before it starts, the folders of
    // `backupRoot` that carry a backup's name (isBackupName) but no marker
    // are removed: failed copies that an earlier version kept.
    // The folder's date is set to the clock's time when the copy ended.
    // With `checkLinks` every file about to be linked is first read whole and
    // its hash compared with the old manifest's (damage that kept the size
    // and the modification time is found then).
    Outcome backup(const QString& dataFolder, const QString& backupRoot, const QString& name,
                   bool checkLinks = false);
    // Whether a backup made at `now` is the first of its week (Monday to
    // Sunday, local time) among the valid backups of `backupRoot`: the
    // backups that check their links.
    static bool firstOfItsWeek(const QString& backupRoot, const QDateTime& now);
    // The backup path without trailing slashes ("/" stays), for joining.
    static QString folderPath(const QString& setting);

    // Checks every file of a backup folder against its manifest: present, same
    // size, same hash; no regular file that the manifest does not name.
    static Outcome verify(const QString& backupFolder);

    // Puts a verified backup in place of `dataFolder`: copied (never linked)
    // into a temporary folder beside it, checked against the manifest, then
    // swapped in. The data it replaced is kept as `dataFolder` + "_old". Until
    // the swap the data folder is untouched; the swap itself is atomic where
    // the file system allows it.
    Outcome restore(const QString& backupFolder, const QString& dataFolder);

    // The entries of `backupPath` whose name holds "SkyloomBackup_": folders
    // only (never a link or a file), newest first; equal dates keep their
    // listing order. An unreadable path gives an empty list.
    static QList<BackupEntry> list(const QString& backupPath);
    // Removes the backup folders older than `numberOfBackups` days less three
    // minutes (at least one day is kept). Links and files are never touched.
    // Returns the number removed.
    static int prune(const QString& backupPath, int numberOfBackups, const QDateTime& now);
    // The newest listed backup with marker and readable manifest; empty when none.
    static QString newestValidBackup(const QString& backupPath, SLBUManifest* manifest = nullptr);

    // Removes a folder tree without following links; false when something stayed.
    static bool removeTree(const QString& path);

private:
    struct Walk;
    // Copies one regular file, hashing what it reads; `syncNow` syncs it at
    // once, otherwise only starts its write-back.
    bool copyFile(const QString& from, const QString& to, const QString& relative, bool underLock,
                  SLBUManifest::Entry& entry, const QByteArray* expectedHash, Outcome& out, bool syncNow);
    // Copies the files of a backup on several threads, in `tasks` order of the manifest.
    struct CopyTask;
    bool copyInParallel(std::vector<CopyTask>& tasks, qint64 doneBefore, qint64 total, Outcome& out);

    Hooks m_hooks;
};

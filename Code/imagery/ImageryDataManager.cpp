/*
 * Files pictures on disk under names that carry their capture time and finds them again by moment.
 * A lookup goes from a date or a number of minutes back to an index entry, and from there to the
 * file's bytes. The index is a vector sorted newest first; the binary searches in lookup and
 * insertion both depend on that order. Insertion writes the file first and touches the index only
 * after the save has succeeded.
 */
#include "imagery/ImageryDataManager.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSaveFile>

#include <algorithm>

#include "imagery/ImageryArchiveName.h"
#include "platform/Clock.h"
#include "platform/UserLog.h"

namespace {

// Newer first; equal times keep their order.
bool intImagerySort(const ImageryDataManager::Entry& a, const ImageryDataManager::Entry& b)
{
    return a.file_create_time > b.file_create_time;
}

} // namespace

ImageryDataManager::ImageryDataManager(int location, const QString& folder)
    : m_location(location),
      m_imageryPath(folder + QStringLiteral("/Imagery/Channel%1/").arg(location + 1))
{
    // mkdir makes a single level, so the location folder must exist already; the channel folder
    // below this one is made later by makeFolder.
    const QString imagery = folder + QStringLiteral("/Imagery");
    if (!QFileInfo::exists(imagery) && !QDir().mkdir(imagery))
        UserLog::post(QStringLiteral("Imagery: ***Error*** Couldn't make directory for imagery files. Path was: %1")
                          .arg(m_imageryPath));
}

bool ImageryDataManager::makeFolder() const
{
    if (QFileInfo(m_imageryPath).isDir() || QDir().mkdir(m_imageryPath))
        return true;
    UserLog::post(QStringLiteral("Imagery: ***Error*** Couldn't make directory for imagery files. Path was: %1")
                      .arg(m_imageryPath));
    return false;
}

void ImageryDataManager::initLocation()
{
    imageryDictionariesArray.clear();
    UserLog::post(QStringLiteral("Imagery: Preparing Imagery for channel %1").arg(m_location + 1));
    // Set before the folder is checked, so that a folder that cannot be made leaves an empty index
    // and later lookups do not scan again.
    m_initted = true;
    if (!makeFolder())
        return;
    ImageryArchiveName::DateReader dates;
    QDirIterator it(m_imageryPath, {QStringLiteral("*Imagery*")}, QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        // The reader gives seconds and the index holds milliseconds; a file whose name carries no
        // valid date is left out.
        if (const std::optional<qint64> t = dates.read(name))
            imageryDictionariesArray.push_back({*t * 1000, name});
    }
    std::stable_sort(imageryDictionariesArray.begin(), imageryDictionariesArray.end(), intImagerySort);
    UserLog::post(QStringLiteral("Imagery: Initialised. %1 imagery files indexed at %2")
                      .arg(imageryDictionariesArray.size())
                      .arg(m_imageryPath));
    if (m_indexListener)
        m_indexListener->stopImagerySpinner();
}

std::optional<QDateTime> ImageryDataManager::getLastImageDate() const
{
    // Being const, this does not build the index: the answer is nothing until a lookup or
    // initLocation has done so.
    if (!m_initted || imageryDictionariesArray.empty())
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(imageryDictionariesArray.front().file_create_time);
}

std::optional<ImageryDataManager::Entry> ImageryDataManager::entryForDate(qint64 t)
{
    if (!m_initted)
        initLocation();
    const auto& list = imageryDictionariesArray;
    if (list.empty())
        return std::nullopt;
    // The first entry (newest first) at or before t.
    const auto at = std::partition_point(list.begin(), list.end(),
                                         [t](const Entry& e) { return e.file_create_time > t; });
    // No entry is newer than t, so the newest one answers, however old it is.
    if (at == list.begin())
        return list.front();
    if (at == list.end())
        return std::nullopt;
    if (at->file_create_time == t)
        return *at;
    // With pictures at 12:30, 12:15 and 12:00, a t of 12:20 stops the search at 12:15 and answers
    // 12:30, the next newer one. Stepping back is valid because the first position was handled
    // above.
    return *(at - 1);
}

std::optional<ImageryDataManager::Entry> ImageryDataManager::entryForIndex(qint64 minutesBack)
{
    // The clock counts in seconds, the index in milliseconds; 180 minutes back is 10800000 ms.
    const qint64 now = qint64(Clock::current().now() * 1000.0);
    return entryForDate(now - minutesBack * 60000);
}

QByteArray ImageryDataManager::readPicture(const Entry& entry) const
{
    QFile file(m_imageryPath + entry.file_name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QByteArray ImageryDataManager::getPictureDataByDate(const QDateTime& date)
{
    const std::optional<Entry> entry = entryForDate(date.toMSecsSinceEpoch());
    return entry ? readPicture(*entry) : QByteArray();
}

QByteArray ImageryDataManager::getPictureDataByIndex(qint64 minutesBack)
{
    const std::optional<Entry> entry = entryForIndex(minutesBack);
    return entry ? readPicture(*entry) : QByteArray();
}

bool ImageryDataManager::insertImage(const QByteArray& data)
{
    return insertImageAtDate(data, Clock::current().nowAsDate());
}

bool ImageryDataManager::insertImageAtDate(const QByteArray& data, const QDateTime& date)
{
    if (!makeFolder())
        return false;
    const QString name = ImageryArchiveName::fileNameFor(date);
    const QString path = m_imageryPath + name;
    // Readers (the viewer, uploads) see the old picture or the new one whole.
    QSaveFile file(path);
    // A short write fails the size check and skips the commit, so an earlier file of the same name
    // stays as it was.
    const bool saved = file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
    if (saved) {
        // The file carries the capture time (Linux keeps no settable
        // creation time: the access time takes it).
        QFile written(path);
        // The times are set by reopening the committed file; a failure here does not make the save
        // fail.
        if (written.open(QIODevice::ReadWrite)) {
            written.setFileTime(date, QFileDevice::FileModificationTime);
            written.setFileTime(date, QFileDevice::FileAccessTime);
        }
    }
    if (!saved) {
        UserLog::post(QStringLiteral("Imagery: ***ERROR*** Couldn't save satellite imagery to disk."));
        return false;
    }
    // Before the first scan there is nothing to update, since the scan will find the new file by
    // its name.
    if (m_initted) {
        const Entry entry{date.toMSecsSinceEpoch(), name};
        // Newest first: before every entry of the same time or older.
        const auto at = std::lower_bound(imageryDictionariesArray.begin(), imageryDictionariesArray.end(), entry,
                              intImagerySort);
        imageryDictionariesArray.insert(at, entry);
    }
    return true;
}

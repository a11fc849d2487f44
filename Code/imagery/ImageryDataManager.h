#pragma once
// The archive of one imagery channel (0-2): the folder
// <location folder>/Imagery/Channel<n>/ with one file per picture (see
// ImageryArchiveName), and a date index of it, newest first.
//
// The index is built once, by a scan of the folder on the first lookup, and
// then kept up to date by insertions. Main thread only (no lock).
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Told when an archive's index has been built (the viewer stops its spinner).
class ImageryIndexListener
{
public:
    virtual ~ImageryIndexListener() = default;
    virtual void stopImagerySpinner() = 0;
};

class ImageryDataManager
{
public:
    struct Entry
    {
        qint64 file_create_time = 0;  // milliseconds since 1970
        QString file_name;
    };

    // `folder` is the location folder ("~/Library/SkyloomData/Location1"
    // expanded); the archive lies under it.
    ImageryDataManager(int location, const QString& folder);

    // Told when the index has been built; null: nobody. The listener is the
    // caller's and outlives this.
    void setIndexListener(ImageryIndexListener* listener) { m_indexListener = listener; }

    int which_location() const { return m_location; }
    QString imageryPath() const { return m_imageryPath; }
    bool initted() const { return m_initted; }

    // Builds the index from the folder.
    void initLocation();
    std::optional<QDateTime> getLastImageDate() const;
    // The entry that answers for moment `t` (ms since 1970): the picture of
    // that moment, else the oldest one newer than it, else the newest when
    // every picture is older; nothing when every one is newer.
    std::optional<Entry> entryForDate(qint64 t);
    std::optional<Entry> entryForIndex(qint64 minutesBack);
    QByteArray getPictureDataByDate(const QDateTime& date);
    QByteArray getPictureDataByIndex(qint64 minutesBack);
    // The data of an entry's file; empty when it cannot be read.
    QByteArray readPicture(const Entry& entry) const;

    // Files the data under the name of `date` (now when not given), whole
    // (written to a temporary file and renamed), with the file's time set to
    // `date`; false when it could not be saved.
    bool insertImage(const QByteArray& data);
    bool insertImageAtDate(const QByteArray& data, const QDateTime& date);

    const std::vector<Entry>& index() const { return imageryDictionariesArray; }

private:
    bool makeFolder() const;

    int m_location;
    QString m_imageryPath;
    std::vector<Entry> imageryDictionariesArray;
    bool m_initted = false;
    ImageryIndexListener* m_indexListener = nullptr;
};

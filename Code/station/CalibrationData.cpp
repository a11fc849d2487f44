/*
 * Keeps the calibration list in two forms: the entries as read, for saving and editing, and a hash
 * from channel to offset for quick lookup. Loading reads the file or builds a default list, and
 * both paths end in setEntries, which swaps the two forms together under the lock. Writing and
 * clearing touch only the file, so a change on disk reaches lookups at the next load.
 */
#include "station/CalibrationData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/Diagnostics.h"
#include "platform/PropertyList.h"

CalibrationData::CalibrationData(QString path, std::function<void(const QString&)> log)
    : m_path(std::move(path)), m_log(std::move(log))
{
}

void CalibrationData::log(const QString& text) const
{
    SL_DIAG(text);
    if (m_log)
        m_log(text);
}

// Refuses types 2, 3, 5, 6, 8 to 11, 15 to 24, 57 to 61 and everything from 500 up; the rest may
// carry an offset. So 4, 7, 14, 25 and 499 pass. The result decides only which channels get a
// default entry, not which offsets are applied.
bool CalibrationData::channelTypeIsAllowedForCalibration(ChannelType t)
{
    if (t >= 500)
        return false;
    switch (t) {
    case 2: case 3: case 5: case 6: case 8: case 9: case 10: case 11:
        return false;
    default:
        break;
    }
    if (t >= 15 && t <= 24)
        return false;
    if (t >= 57 && t <= 61)
        return false;
    return true;
}

// On failure `out` keeps its old content. An empty array counts as a success, so
// loadCalibrationData then keeps an empty list and builds no defaults.
bool CalibrationData::readArray(const QString& path, QVariantList* out, QString* error)
{
    const QVariant v = PropertyList::readFile(path, error);
    if (!v.isValid() || v.typeId() != QMetaType::QVariantList) {
        if (error && v.isValid())
            *error = QStringLiteral("not an array");
        return false;
    }
    *out = v.toList();
    return true;
}

bool CalibrationData::writeArray(const QString& path, const QVariantList& entries)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString error;
    if (!PropertyList::writeFile(path, entries, PropertyList::Format::Xml, false, &error)) {
        log(QStringLiteral("StationPlugInManager: ***WARNING: could not write the calibration file %1: %2")
                .arg(path, error));
        return false;
    }
    return true;
}

void CalibrationData::loadCalibrationData(const QVector<ChannelType>& channelTypes)
{
    QVariantList list;
    QString error;
    if (!readArray(m_path, &list, &error)) {
        if (QFileInfo::exists(m_path)) {
            // Keep the unreadable file for inspection rather than overwrite it.
            const QString bad = m_path + QStringLiteral(".bad");
            // QFile::rename does not replace an existing file, so an older ".bad" has to go first.
            QFile::remove(bad);
            QFile::rename(m_path, bad);
            log(QStringLiteral("StationPlugInManager: ***WARNING: the calibration file could not be read (%1); "
                               "it was moved to %2 and a new one made.")
                    .arg(error, bad));
        }
        list.clear();
        for (int i = 0; i < channelTypes.size(); ++i) {
            if (!channelTypeIsAllowedForCalibration(channelTypes[i]))
                continue;
            QVariantMap entry;
            // The index in the table is stored, not the position in the list. With types {2, 4, 7}
            // the first is skipped and the entries carry chanNum 1 and 2.
            entry.insert(QStringLiteral("chanNum"), qint64(i));
            entry.insert(QStringLiteral("offset"), 0.0);
            entry.insert(QStringLiteral("multiplier"), 1.0);
            list.append(entry);
        }
        // The result is not needed here: if the file cannot be written, the defaults still take
        // effect in memory.
        writeArray(m_path, list);
    }
    setEntries(list);
}

void CalibrationData::setEntries(const QVariantList& entries)
{
    // Built before the lock is taken, so readers wait only for the swap. Entries without chanNum
    // stay in the list but get no offset. Of two entries for one channel the first counts, and an
    // offset that is not a number reads as 0.
    QHash<qint64, double> offsets;
    for (const QVariant& e : entries) {
        const QVariantMap m = e.toMap();
        const QVariant num = m.value(QStringLiteral("chanNum"));
        if (!num.isValid())
            continue;
        const qint64 chan = num.toLongLong();
        if (!offsets.contains(chan))
            offsets.insert(chan, m.value(QStringLiteral("offset")).toDouble());
    }
    QMutexLocker locker(&m_lock);
    m_entries = entries;
    m_offsets = std::move(offsets);
}

QVariantList CalibrationData::entries() const
{
    QMutexLocker locker(&m_lock);
    return m_entries;
}

bool CalibrationData::saveArray()
{
    // entries() holds the lock just for its copy, so lookups do not wait for the disk.
    return writeArray(m_path, entries());
}

void CalibrationData::clearCalibrationData()
{
    if (QFileInfo::exists(m_path)) {
        // The older backup is removed first because rename would fail on it. CalibrationWindow
        // uses the same path for its cancel copy.
        QFile::remove(backupPath());
        if (!QFile::rename(m_path, backupPath()))
            log(QStringLiteral("StationPlugInManager: ***WARNING: could not move the calibration file %1 aside.")
                    .arg(m_path));
    }
    log(QStringLiteral("StationPlugInManager: Station changed, calibration data cleared."));
}

double CalibrationData::getCalibrationOffset(qint64 channel) const
{
    QMutexLocker locker(&m_lock);
    return m_offsets.value(channel, 0.0);
}

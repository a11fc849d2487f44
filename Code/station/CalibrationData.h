#pragma once
// The station driver host's calibration list: one offset per calibrated host
// channel, kept in Calibration.xml in the location folder (an XML property
// list: an array of {chanNum, offset, multiplier} dictionaries).
//
// The list is replaced whole under a lock and looked up under the same lock,
// so readers on any thread see either the old list or the new one. File work
// happens on the main thread.
#include <QHash>
#include <QMutex>
#include <QString>
#include <QVariantList>
#include <QVector>

#include <functional>

#include "StationDriver.h"

class CalibrationData
{
public:
    // `path` is the calibration file; `log` receives user-log lines.
    explicit CalibrationData(QString path, std::function<void(const QString&)> log = {});

    QString path() const { return m_path; }
    QString backupPath() const { return m_path + QStringLiteral(".bak"); }

    // True for the channel types that may carry an offset.
    static bool channelTypeIsAllowedForCalibration(ChannelType type);

    // Reads the file into the list. A missing file, or one that is not an
    // array, is replaced by the default list built from `channelTypes` (the
    // host's channel table, index = host channel index): an entry with offset
    // 0 for every calibratable channel. A file that exists but cannot be read
    // is first moved aside to ".bad".
    void loadCalibrationData(const QVector<ChannelType>& channelTypes);
    // Writes the list to the file atomically; false (and logged) on failure.
    bool saveArray();
    // The station changed: the file is moved to the ".bak" copy (so the old
    // offsets are not lost) and the change is logged. The list in memory stays
    // until the next load.
    void clearCalibrationData();
    // The offset of a host channel index; 0 when it has no entry.
    double getCalibrationOffset(qint64 channel) const;

    // The list as last read.
    QVariantList entries() const;
    // Replaces the list in memory (not the file).
    void setEntries(const QVariantList& entries);

    // Reads `path` as a calibration array. Returns false when the file is
    // missing or is not an array.
    static bool readArray(const QString& path, QVariantList* out, QString* error = nullptr);
    // Writes `entries` to `path` atomically; logs and returns false on failure.
    bool writeArray(const QString& path, const QVariantList& entries);

private:
    void log(const QString& text) const;

    QString m_path;
    std::function<void(const QString&)> m_log;
    mutable QMutex m_lock;
    QVariantList m_entries;
    QHash<qint64, double> m_offsets;
};

#pragma once
#include <QMutex>
#include <QString>
#include <QStringList>

// The user's channel names, kept in a property list whose root is an array of
// strings (element n names channel n). Channels without a stored name show
// their default name. Safe to use from any thread.
class WLLChannelNames
{
public:
    explicit WLLChannelNames(const QString& filePath);

    // Reads the names file. A missing file, or one that is not an array of
    // strings, gives the 59 default names, which are saved at once; a file
    // that exists but cannot be read is first moved aside with ".bad" added.
    // Returns a line for the user log when something was wrong, else empty.
    QString loadChannelNamesArray();
    // The default names of the renamable channels 0 to 58, in index order.
    static QStringList defaultChannelNames();
    // Writes the whole list atomically; false when it could not be written.
    bool saveChannelNamesArray();

    // The list as it is now.
    QStringList getChannelNamesArray() const;
    int count() const;
    // The stored name when there is one, else the default name; a null string
    // outside 0..62.
    QString getChannelName(int index) const;
    // Renames row `index` (0 <= index < count()) and saves; false when the
    // row does not exist or the file could not be written.
    bool setChannelName(int index, const QString& name);

    QString filePath() const { return m_path; }

    // A name made safe for the names file (no control characters).
    static QString cleaned(const QString& name);

private:
    bool saveLocked();

    mutable QMutex m_lock;
    QStringList m_names;
    QString m_path;
};

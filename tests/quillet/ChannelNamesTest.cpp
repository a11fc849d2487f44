/*
 * Exercises the channel name list against real property list files in temporary folders: a first
 * start, a short list, unreadable contents and a rename. Loading comes first and reports trouble
 * through a non-empty result; lookups and renames then work on the loaded list.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "WLLChannelNames.h"

namespace {

// Writes the bytes unaltered, so a test can supply malformed contents as well as a proper list.
QString writeFile(const QTemporaryDir& dir, const QByteArray& bytes)
{
    const QString path = dir.filePath(QStringLiteral("VantageChannelNames1.plist"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace

TEST(QuilletChannelNames, FirstStartWritesTheDefaultNames)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("SkyloomData/VantageChannelNames1.plist"));
    WLLChannelNames names(path);
    // A missing file, here even in a missing folder, is no error: the result is empty.
    EXPECT_TRUE(names.loadChannelNamesArray().isEmpty());

    WLLChannelNames reread(path);
    reread.loadChannelNamesArray();
    const QStringList list = reread.getChannelNamesArray();
    ASSERT_EQ(list.size(), 59);
    EXPECT_EQ(list.first(), "Ext. temperature");
    EXPECT_EQ(list.last(), "Annual E.T.");
    // The list has rows 0 to 58. Indexes 59 to 62 still have names although they are not in the
    // list, and 63 is the first without one.
    EXPECT_EQ(reread.getChannelName(59), "Comms Count");
    EXPECT_EQ(reread.getChannelName(62), "Sensor Errors");
    EXPECT_TRUE(reread.getChannelName(63).isNull());
}

TEST(QuilletChannelNames, AShortListNamesOnlyItsChannels)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<array>
	<string>Garden</string>
	<string>Garden &amp; lawn</string>
	<string>Cellar</string>
</array>
</plist>
)");
    WLLChannelNames names(path);
    EXPECT_TRUE(names.loadChannelNamesArray().isEmpty());
    EXPECT_EQ(names.count(), 3);
    EXPECT_EQ(names.getChannelName(0), "Garden");
    EXPECT_EQ(names.getChannelName(1), "Garden & lawn");
    EXPECT_EQ(names.getChannelName(2), "Cellar");
    // Index 3 is past the three names in the file, so the built-in name answers instead of an
    // empty one.
    EXPECT_EQ(names.getChannelName(3), "Int. humidity");
    EXPECT_EQ(names.getChannelName(62), "Sensor Errors");
}

TEST(QuilletChannelNames, UnreadableFileIsKeptAsideAndDefaultsUsed)
{
    const QByteArray bad[] = {
        "not a property list",
        R"(<plist version="1.0"><dict><key>a</key><string>b</string></dict></plist>)",
        R"(<plist version="1.0"><array><string>a</string><integer>3</integer></array></plist>)",
    };
    // The three contents fail at different depths: no property list, a dictionary in place of the
    // array, and an array with one element that is not a string. Each gets its own folder, so a
    // copy left by one case cannot satisfy the next.
    for (const QByteArray& bytes : bad) {
        SCOPED_TRACE(bytes.constData());
        QTemporaryDir dir;
        const QString path = writeFile(dir, bytes);
        WLLChannelNames names(path);
        EXPECT_FALSE(names.loadChannelNamesArray().isEmpty());
        EXPECT_EQ(names.count(), 59);
        QFile aside(path + QStringLiteral(".bad"));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), bytes);
    }
}

TEST(QuilletChannelNames, RenamedChannelIsSavedWithoutBreakingTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("VantageChannelNames1.plist"));
    WLLChannelNames names(path);
    names.loadChannelNamesArray();
    // The markup must be escaped, or it would split row 5 into two strings. The character 0x01
    // cannot stand in XML 1.0 and is dropped.
    EXPECT_TRUE(names.setChannelName(5, QStringLiteral("Barometer </string><string>x\x01")));
    // Row 59 is one past the end: it can be looked up but not renamed.
    EXPECT_FALSE(names.setChannelName(59, QStringLiteral("no such row")));

    WLLChannelNames reread(path);
    EXPECT_TRUE(reread.loadChannelNamesArray().isEmpty());
    EXPECT_EQ(reread.count(), 59);
    EXPECT_EQ(reread.getChannelName(5), "Barometer </string><string>x");
}

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/PropertyList.h"
#include "support/TestEnvironment.h"

TEST(PropertyList, RoundTripKeepsEveryValueType)
{
    QVariantMap inner{{"n", qint64(-42)}, {"big", qint64(1) << 40}};
    QVariantMap root{
        {"text", QStringLiteral("héllo <&> \"x\"")},
        {"int", qint64(7)},
        {"real", 2.5},
        {"yes", true},
        {"no", false},
        {"data", QByteArray("\x00\x01\xff", 3)},
        {"date", QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)},
        {"list", QVariantList{qint64(1), QStringLiteral("two"), QVariantList{}}},
        {"dict", inner},
    };
    for (auto format : {PropertyList::Format::Xml, PropertyList::Format::Binary}) {
        const QByteArray bytes = PropertyList::serialise(root, format);
        ASSERT_FALSE(bytes.isEmpty());
        const QVariant back = PropertyList::parse(bytes);
        ASSERT_EQ(back.typeId(), QMetaType::QVariantMap);
        const QVariantMap m = back.toMap();
        EXPECT_EQ(m.value("text").toString(), root.value("text").toString());
        EXPECT_EQ(m.value("int").typeId(), QMetaType::LongLong);
        EXPECT_EQ(m.value("int").toLongLong(), 7);
        EXPECT_EQ(m.value("real").typeId(), QMetaType::Double);
        EXPECT_DOUBLE_EQ(m.value("real").toDouble(), 2.5);
        EXPECT_EQ(m.value("yes").typeId(), QMetaType::Bool);
        EXPECT_TRUE(m.value("yes").toBool());
        EXPECT_FALSE(m.value("no").toBool());
        EXPECT_EQ(m.value("data").toByteArray(), QByteArray("\x00\x01\xff", 3));
        EXPECT_EQ(m.value("date").toDateTime().toSecsSinceEpoch(), 1700000000);
        EXPECT_EQ(m.value("list").toList().size(), 3);
        EXPECT_EQ(m.value("dict").toMap().value("n").toLongLong(), -42);
        EXPECT_EQ(m.value("dict").toMap().value("big").toLongLong(), qint64(1) << 40);
    }
}

TEST(PropertyList, MalformedInputIsAnErrorNotACrash)
{
    for (const QByteArray& bad : {QByteArray(), QByteArray("<plist><dict><key>a</key>"),
                                  QByteArray("bplist00\x01\x02", 10), QByteArray("hello")}) {
        QString error;
        EXPECT_FALSE(PropertyList::parse(bad, &error).isValid());
        EXPECT_FALSE(error.isEmpty());
    }
}

namespace {

QByteArray bigEndian(quint64 v, int width)
{
    QByteArray out(width, '\0');
    for (int k = width - 1; k >= 0; --k, v >>= 8)
        out[k] = char(v & 0xff);
    return out;
}

// A binary property list of `objects` (each a marker and its body, with
// references `refSize` bytes wide), the first object the root.
QByteArray binaryPlist(const QList<QByteArray>& objects, int refSize = 1)
{
    QByteArray out("bplist00");
    QList<quint64> offsets;
    for (const QByteArray& o : objects) {
        offsets << quint64(out.size());
        out += o;
    }
    const quint64 table = quint64(out.size());
    const int offsetSize = table > 0xffff ? 4 : 2;
    for (quint64 at : offsets)
        out += bigEndian(at, offsetSize);
    out += QByteArray(6, '\0');
    out += char(offsetSize);
    out += char(refSize);
    out += bigEndian(quint64(objects.size()), 8);
    out += bigEndian(0, 8);
    out += bigEndian(table, 8);
    return out;
}

QByteArray ref(quint64 index, int refSize = 1)
{
    return bigEndian(index, refSize);
}

} // namespace

TEST(PropertyList, HostileBinaryListsAreRefusedBeforeLibplistSeesThem)
{
    const QByteArray yes("\x09", 1);
    // {"A\0": true}: a key with U+0000 inside (libplist asserts on it).
    const QByteArray nulKey = binaryPlist({"\xD1" + ref(1) + ref(2), QByteArray("\x62\x00" "A" "\x00\x00", 5), yes});
    // 100,000 arrays nested in each other.
    QList<QByteArray> nested;
    for (int k = 0; k < 100000; ++k)
        nested << "\xA1" + ref(quint64(k + 1), 4);
    nested << yes;
    const QByteArray deep = binaryPlist(nested, 4);
    // 40 levels of an array holding the next one twice: 2^40 objects when expanded.
    QList<QByteArray> doubling;
    for (int k = 0; k < 40; ++k)
        doubling << "\xA2" + ref(quint64(k + 1)) + ref(quint64(k + 1));
    doubling << yes;
    // An array that holds itself.
    const QByteArray circular = binaryPlist({"\xA1" + ref(0)});
    // Broken pieces: a reference past the end, an object offset into the trailer,
    // a length beyond the bytes, a key that is not a string, an unpaired surrogate.
    const QByteArray outOfRange = binaryPlist({"\xA1" + ref(5), yes});
    QByteArray badOffset = binaryPlist({yes});
    badOffset[8 + 1] = char(0x7f);
    badOffset[8 + 2] = char(0xff);
    const QByteArray longString = binaryPlist({"\x5F\x10\xff" + QByteArray("ab")});
    const QByteArray numberKey = binaryPlist({"\xD1" + ref(1) + ref(2), "\x10\x01", yes});
    const QByteArray surrogate = binaryPlist({"\xD1" + ref(1) + ref(2), QByteArray("\x61\xD8\x00", 3), yes});
    const QByteArray cases[] = {nulKey, deep, binaryPlist(doubling), circular, outOfRange,
                                badOffset, longString, numberKey, surrogate};
    for (const QByteArray& bytes : cases) {
        QString error;
        EXPECT_FALSE(PropertyList::parse(bytes, &error).isValid()) << bytes.left(40).toHex().toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(nulKey.size(), 55);
    EXPECT_GT(deep.size(), 800000);
    // The same shapes, sound, are read.
    const QVariant sound = PropertyList::parse(
        binaryPlist({"\xD1" + ref(1) + ref(2), QByteArray("\x62\x00" "A" "\x00" "B", 5), yes}));
    EXPECT_EQ(sound.toMap().value(QStringLiteral("AB")), QVariant(true));
    QList<QByteArray> shallow;
    for (int k = 0; k < 100; ++k)
        shallow << "\xA1" + ref(quint64(k + 1));
    shallow << yes;
    EXPECT_EQ(PropertyList::parse(binaryPlist(shallow)).typeId(), QMetaType::QVariantList);
}

TEST(PropertyList, DeeplyNestedXmlIsRefused)
{
    QByteArray xml("<?xml version=\"1.0\"?><plist version=\"1.0\">");
    for (int k = 0; k < 100000; ++k)
        xml += "<array>";
    xml += "<true/>";
    for (int k = 0; k < 100000; ++k)
        xml += "</array>";
    xml += "</plist>";
    QString error;
    EXPECT_FALSE(PropertyList::parse(xml, &error).isValid());
    EXPECT_TRUE(error.contains(QLatin1String("nested too deeply"))) << error.toStdString();
    // Empty containers, comments and CDATA do not count as levels.
    QByteArray flat("<plist version=\"1.0\"><array>");
    for (int k = 0; k < 1000; ++k)
        flat += "<array/><dict/><!-- <array> --><string><![CDATA[<dict>]]></string>";
    flat += "</array></plist>";
    EXPECT_EQ(PropertyList::parse(flat).toList().size(), 3000);
}

TEST(PropertyList, WriteFileIsOwnerOnlyWhenAsked)
{
    const QString path = TestEnvironment::home() + "/x.plist";
    ASSERT_TRUE(PropertyList::writeFile(path, QVariantMap{{"a", 1}}, PropertyList::Format::Xml, true));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(PropertyList::readFile(path).toMap().value("a").toLongLong(), 1);
}

// A read takes memory for what the file holds, not for the largest list it
// would accept: a small file read in a fresh process leaves its peak of
// address space within a few megabytes of where it was.
TEST(PropertyList, ReadingASmallFileReservesLittleMemory)
{
    const QString path = TestEnvironment::home() + "/small.plist";
    ASSERT_TRUE(PropertyList::writeFile(path, QVariantMap{{"a", 1}, {"b", QStringLiteral("text")}},
                                        PropertyList::Format::Binary));
    auto peakKiB = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmPeak:", 0) == 0)
                return std::stoll(line.substr(7));
        return -1LL;
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The peak of a forked process starts at its size at the fork.
        const long long before = peakKiB();
        const QVariant v = PropertyList::readFile(path);
        const long long grown = peakKiB() - before;
        _exit(before < 0 ? 3 : v.toMap().value("b").toString() != QStringLiteral("text") ? 2 : grown > 16 * 1024 ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the read reserved more than 16 MiB; 2: wrong content; 3: no VmPeak";
}

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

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

TEST(PropertyList, WriteFileIsOwnerOnlyWhenAsked)
{
    const QString path = TestEnvironment::home() + "/x.plist";
    ASSERT_TRUE(PropertyList::writeFile(path, QVariantMap{{"a", 1}}, PropertyList::Format::Xml, true));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(PropertyList::readFile(path).toMap().value("a").toLongLong(), 1);
}

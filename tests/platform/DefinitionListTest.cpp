#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/DefinitionList.h"
#include "platform/PropertyList.h"

TEST(DefinitionList, EntriesThatAreNotDictionariesAndThosePastTheLimitAreLeftOut)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.plist"));
    const QVariantMap a{{"name", "a"}}, b{{"name", "b"}}, c{{"name", "c"}};
    ASSERT_TRUE(PropertyList::writeFile(path, QVariantList{a, QStringLiteral("stray"), qint64(3), b, c}));

    DefinitionList list({}, 2, {});
    const QVariantList read = list.load(path);
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].toMap(), a);
    EXPECT_EQ(read[1].toMap(), b);
    // A readable file is left as it is.
    EXPECT_EQ(PropertyList::readFile(path).toList().size(), 5);
}

TEST(DefinitionList, AnIdIsTheLargerOfNowAndTheLargestInUsePlusOne)
{
    const struct
    {
        double now;
        std::vector<qint64> ids;
        qint64 expected;
    } cases[] = {
        {1'700'000'000.9, {}, 1'700'000'000},
        {1'700'000'000.0, {5, 1'699'999'999}, 1'700'000'000},
        {1'700'000'000.0, {1'700'000'000, 7}, 1'700'000'001},
        {1'700'000'000.0, {1'700'000'004, 1'700'000'001}, 1'700'000'005},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefinitionList::nextId(c.now, c.ids), c.expected) << c.now << " " << c.ids.size();
}

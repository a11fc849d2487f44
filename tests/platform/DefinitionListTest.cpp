/*
 * Covers the handling shared by the saved lists of custom gauges and custom text windows: which
 * entries of a file are taken, how a new id is chosen and how the messages for the user log are
 * worded. Loading goes through a real property list in a temporary folder, while ids and messages
 * come from static functions that need no file.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/DefinitionList.h"
#include "platform/PropertyList.h"

TEST(DefinitionList, EntriesThatAreNotDictionariesAndThosePastTheLimitAreLeftOut)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.plist"));
    const QVariantMap a{{"name", "a"}}, b{{"name", "b"}}, c{{"name", "c"}};
    // Five entries go in, of which a text and a number are not dictionaries.
    ASSERT_TRUE(PropertyList::writeFile(path, QVariantList{a, QStringLiteral("stray"), qint64(3), b, c}));

    // The 2 is the limit on entries. Stray entries must be skipped before counting: b is fourth in
    // the file but the second dictionary, so it is still taken, and only c falls past the limit.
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
    // The time loses its fraction and is used as it stands if it is above every id in use.
    // Otherwise the id follows the largest one: with 1'700'000'004 taken at time 1'700'000'000 the
    // result is 1'700'000'005. The order of the ids doesn't matter, and with no ids the time alone
    // decides.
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

TEST(DefinitionList, EachKindOfListSpeaksOfItselfInTheUserLog)
{
    const struct
    {
        const char* plural;
        const char* movedAside;
        const char* notCreated;
        const char* saveRefused;
    } cases[] = {
        {"custom gauges",
         "The custom gauges file could not be read (%@); it was moved to %@ and no custom gauges were opened.",
         "ERROR: Could not create custom gauges settings file; custom gauges will not be saved. Is your disk full?",
         "Custom gauges not saved: the unreadable file is kept in place"},
        {"custom text windows",
         "The custom text windows file could not be read (%@); it was moved to %@ and no custom text windows were "
         "opened.",
         "ERROR: Could not create custom text windows settings file; custom text windows will not be saved. Is your "
         "disk full?",
         "Custom text windows not saved: the unreadable file is kept in place"},
    };
    for (const auto& c : cases) {
        // The plural name is worked into each sentence, while the %@ marks must come out
        // unchanged, as the expected texts still contain them.
        const DefinitionList::Texts t = DefinitionList::textsFor(QString::fromLatin1(c.plural), QStringLiteral("x"));
        EXPECT_EQ(t.movedAside, QString::fromLatin1(c.movedAside)) << c.plural;
        EXPECT_EQ(t.notCreated, QString::fromLatin1(c.notCreated)) << c.plural;
        EXPECT_EQ(t.saveRefused, QString::fromLatin1(c.saveRefused)) << c.plural;
        // The plural stands twice in this sentence; arg() replaces both places marked %1 and
        // leaves %@ alone.
        EXPECT_EQ(t.keptInPlace, QStringLiteral("The %1 file could not be read (%@) nor moved aside; no %1 were opened "
                                                "and changes will not be saved.")
                                     .arg(QString::fromLatin1(c.plural)))
            << c.plural;
        EXPECT_EQ(t.notSaved,
                  QStringLiteral("ERROR: Could not save the %1 settings file.").arg(QString::fromLatin1(c.plural)))
            << c.plural;
        // The second argument is passed through as given, independent of the plural.
        EXPECT_EQ(t.kind, QStringLiteral("x"));
    }
}

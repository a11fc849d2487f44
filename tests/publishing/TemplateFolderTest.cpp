// The template folder as outside input.
#include <gtest/gtest.h>

#include "publishing/TemplateFolder.h"
#include "publishing/PublishingTestSupport.h"

#include <sys/stat.h>

namespace {

// Keeps the order of the walk, so a comparison with a list also checks how the entries are sorted.
QStringList names(const std::vector<TemplateFolder::Entry>& entries)
{
    QStringList out;
    for (const auto& e : entries)
        out << e.relativePath;
    return out;
}

} // namespace

using TemplateFolderTest = PublishingTest;

// A dot at the start of any part of the path hides the file: `config` is left out because of
// `.git` above it. Links are judged by where they lead, so alias.htm is listed while leak.txt and
// the folder link `up` are not.
TEST_F(TemplateFolderTest, OnlyRegularFilesInsideTheFolderWithoutHiddenNames)
{
    write(templates + "/index.htm", "page");
    write(templates + "/sub/.git/config", "secret");
    write(templates + "/sub/.hidden.htm", "hidden");
    write(templates + "/.private/a.htm", "hidden");
    write(templates + "/sub/deeper/b.css", "css");
    write(templates + "/img/logo.png", "png");
    write(work.path() + "/outside.txt", "private");
    ASSERT_TRUE(QFile::link(work.path() + "/outside.txt", templates + "/leak.txt"));
    ASSERT_TRUE(QFile::link(work.path(), templates + "/up"));
    ASSERT_TRUE(QFile::link(templates + "/index.htm", templates + "/alias.htm"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(templates + "/pipe.htm").constData(), 0600), 0);

    const auto entries = TemplateFolder::walk(templates);
    // Must hold before `entries` is dereferenced. A missing folder gives an empty optional, not an
    // empty list.
    ASSERT_TRUE(entries);
    EXPECT_EQ(names(*entries), (QStringList{"alias.htm", "img/logo.png", "index.htm", "sub/deeper/b.css"}));
    EXPECT_FALSE(TemplateFolder::walk(work.path() + "/missing"));
}

// Case does not matter, and PHP pages count as text as well. Only the end of the file name
// decides: a.txt.jpg is no text, and the .htm of a folder in sub.htm/photo does not count.
TEST_F(TemplateFolderTest, KindByTheLastSuffix)
{
    const struct
    {
        const char* name;
        bool text;
        bool php;
    } cases[] = {
        {"index.htm", true, false},    {"page.HTML", true, false},   {"notes.TXT", true, false},
        {"style.CSS", true, false},    {"forecast.php", true, true}, {"feed.xml", true, false},
        {"a.shtml", true, false},      {"a.txt.jpg", false, false},  {"x.htm.bak", false, false},
        {"x.php.png", false, false},   {"sub.htm/photo", false, false}, {"README", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TemplateFolder::isTextTemplate(QString::fromLatin1(c.name)), c.text) << c.name;
        EXPECT_EQ(TemplateFolder::isPhp(QString::fromLatin1(c.name)), c.php) << c.name;
    }
}

TEST_F(TemplateFolderTest, ReadingRefusesFifosAndFilesOverTheLimit)
{
    const QString fifo = templates + "/late.htm";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    TemplateFolder::ReadError error;
    // Nobody writes to this FIFO, so a plain blocking open for reading would hang the test.
    EXPECT_FALSE(TemplateFolder::readRegularFile(fifo, 100, &error));  // returns at once
    EXPECT_EQ(error, TemplateFolder::ReadError::NotRegular);

    write(templates + "/big.htm", QByteArray(101, 'x'));
    EXPECT_FALSE(TemplateFolder::readRegularFile(templates + "/big.htm", 100, &error));
    EXPECT_EQ(error, TemplateFolder::ReadError::TooLarge);
    // The limit is inclusive: 101 bytes fail at 100 and are read at 101. A failed read would
    // become an empty array here and fail on its size.
    EXPECT_EQ(TemplateFolder::readRegularFile(templates + "/big.htm", 101).value_or(QByteArray()).size(), 101);
}

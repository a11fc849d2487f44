// The list of web tags: its order, and the tag help page the program shows.
#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include "prefs/WebTagHelp.h"
#include "publishing/PublishingTestSupport.h"
#include "publishing/WebTags.h"

namespace {

QString text(const WebTag& tag) { return tag.name().toString(); }

// A tag written in the help page stands for a family when it is the
// family's opening text or an example of it (opener, argument, closer).
bool writesFamily(const QString& written, const WebTag& family)
{
    const QString opener = text(family);
    const QString closer = QString::fromUtf16(family.closer);
    return written == opener || (written.size() > opener.size() + closer.size() && written.startsWith(opener) &&
                                 written.endsWith(closer));
}

// The tags written in each section of the help page: <tt> texts ending in
// "$", by the title of the <h3> section they stand in.
QMap<QString, QStringList> helpPageTags()
{
    QFile file(WebTagHelp::documentPath(QStringLiteral("CustomWebHelp")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString page = QString::fromUtf8(file.readAll());
    QMap<QString, QStringList> sections;
    static const QRegularExpression heading(QStringLiteral("<h3>(.*?)</h3>"));
    static const QRegularExpression written(QStringLiteral("<tt>([^<]*\\$)</tt>"));
    qsizetype from = 0;
    QString title;
    for (;;) {
        const QRegularExpressionMatch next = heading.match(page, from);
        const qsizetype end = next.hasMatch() ? next.capturedStart() : page.size();
        auto tags = written.globalMatch(page.mid(from, end - from));
        while (tags.hasNext())
            sections[title] << tags.next().captured(1);
        if (!next.hasMatch())
            break;
        title = next.captured(1);
        from = next.capturedEnd();
    }
    return sections;
}

} // namespace

// A tag whose text holds another tag's text is replaced first, or the
// shorter tag would break it ("D$" inside "RSD$").
TEST(WebTagsTest, ATagHoldingAnotherTagsTextComesFirst)
{
    const auto tags = WebTags::all();
    for (size_t later = 0; later < tags.size(); ++later) {
        for (size_t earlier = 0; earlier < later; ++earlier) {
            EXPECT_FALSE(text(tags[later]).contains(text(tags[earlier])))
                << text(tags[later]).toStdString() << " comes after " << text(tags[earlier]).toStdString();
        }
    }
}

// Every tag the help page names is in the list, and every listed tag and
// family is named in its own section of the page.
TEST(WebTagsTest, TheHelpPageDocumentsExactlyTheListedTags)
{
    const QMap<QString, QStringList> sections = helpPageTags();
    ASSERT_FALSE(sections.isEmpty()) << "the help page cannot be read";

    for (auto section = sections.cbegin(); section != sections.cend(); ++section) {
        for (const QString& written : section.value()) {
            const bool listed = WebTags::find(written) != nullptr ||
                                std::ranges::any_of(WebTags::all(), [&](const WebTag& tag) {
                                    return tag.isFamily() && writesFamily(written, tag);
                                });
            EXPECT_TRUE(listed) << written.toStdString() << " in \"" << section.key().toStdString() << "\"";
        }
    }
    for (const WebTag& tag : WebTags::all()) {
        const QStringList inSection = sections.value(WebTags::helpSection(tag.help));
        const bool documented = tag.isFamily() ? std::ranges::any_of(inSection, [&](const QString& written) {
            return writesFamily(written, tag);
        })
                                               : inSection.contains(text(tag));
        EXPECT_TRUE(documented) << text(tag).toStdString() << " not in \""
                                << WebTags::helpSection(tag.help).toStdString() << "\"";
    }
}

// The page being expanded: inserted values are never searched again, the
// search goes forward only, and a page has limits.
#include <gtest/gtest.h>

#include "publishing/WebPage.h"

// The first value spells both tags. Each replace still counts 1: the CT$ inside the inserted value
// is passed over, and only the one from the page itself becomes 21.5.
TEST(WebPage, AValueHoldingATagIsPublishedAsItIs)
{
    WebPage page(QStringLiteral("[JOURNT$] [CT$]"));
    EXPECT_EQ(page.replace(u"JOURNT$", QStringLiteral("was CT$ and JOURNT$")), 1);
    EXPECT_EQ(page.replace(u"CT$", QStringLiteral("21.5")), 1);
    EXPECT_EQ(page.text(), QStringLiteral("[was CT$ and JOURNT$] [21.5]"));
}

// Insert::Template makes inserted text count as part of the page. In the second page "C" is put
// before the remaining "T$", and the CT$ formed across the seam is found and replaced by 20.
TEST(WebPage, TemplateTextInsertedIsExpandedByLaterStages)
{
    WebPage page(QStringLiteral("<NOTE$>"));
    page.replace(u"NOTE$", QStringLiteral("now C"), WebPage::Insert::Template);
    // The tag formed across the inserted notes and the template counts.
    WebPage joined(QStringLiteral("NOTE$T$"));
    joined.replace(u"NOTE$", QStringLiteral("C"), WebPage::Insert::Template);
    EXPECT_EQ(joined.replace(u"CT$", QStringLiteral("20")), 1);
    EXPECT_EQ(joined.text(), QStringLiteral("20"));
    EXPECT_EQ(page.replace(u"C", QStringLiteral("x")), 1);
    EXPECT_EQ(page.text(), QStringLiteral("<now x>"));
}

// Three tags are replaced but the callback runs twice, because the answer for T:1 is reused. Each
// answer spells its own tag, so a search that went back into its answers would not end. The last
// tag has no closing $ and stays as it is.
TEST(WebPage, ArgumentedTagsAreAnsweredOnceAndNeverReenterTheirAnswer)
{
    WebPage page(QStringLiteral("a STAT$T:1$ b STAT$T:1$ c STAT$T:2$ d STAT$open"));
    int asked = 0;
    const int n = page.replaceArgumented(u"STAT$", u"$", [&](const QString& argument) -> std::optional<QString> {
        ++asked;
        return QStringLiteral("STAT$") + argument + QStringLiteral("$");  // answers with its own tag
    });
    EXPECT_EQ(n, 3);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(page.text(), QStringLiteral("a STAT$T:1$ b STAT$T:1$ c STAT$T:2$ d STAT$open"));
    // The text still shows STAT$T, yet contains() says no: it looks at page text and leaves
    // inserted values out.
    EXPECT_FALSE(page.contains(u"STAT$T"));
}

// Without an answer for BAD the search ends there. What was replaced before it stays replaced, and
// the later W(A)$ is left alone although its answer is already known.
TEST(WebPage, NoAnswerStopsTheSearchAndLeavesTheRest)
{
    WebPage page(QStringLiteral("W(A)$ W(BAD)$ W(A)$ W(C)$"));
    page.replaceArgumented(u"W(", u")$", [](const QString& p) -> std::optional<QString> {
        if (p == QLatin1String("BAD"))
            return std::nullopt;
        return p.toLower();
    });
    EXPECT_EQ(page.text(), QStringLiteral("a W(BAD)$ W(A)$ W(C)$"));
}

// A page stops expanding at a limit and reports it through capped(), with the tags left over still
// readable in the text. Both limits are tried: five tags too many, then a text that would grow too
// long.
TEST(WebPage, LimitsLeaveTheRemainingTagsAsWritten)
{
    WebPage many(QStringLiteral("X$").repeated(WebPage::kMaxTags + 5));
    EXPECT_EQ(many.replace(u"X$", QStringLiteral("1")), WebPage::kMaxTags);
    EXPECT_TRUE(many.capped());
    EXPECT_TRUE(many.text().endsWith(QStringLiteral("X$X$X$X$X$")));

    WebPage big(QStringLiteral("A$ B$"));
    // Chosen to end exactly on the limit: kMaxChars - 3 characters plus the remaining " B$" make
    // kMaxChars, which is allowed. Replacing B$ by four characters would add two more, so it is
    // refused.
    const QString huge(WebPage::kMaxChars - 3, QLatin1Char('h'));
    EXPECT_EQ(big.replace(u"A$", huge), 1);
    EXPECT_EQ(big.replace(u"B$", QStringLiteral("more")), 0);
    EXPECT_TRUE(big.capped());
    EXPECT_LE(big.length(), WebPage::kMaxChars);
}

// A $ may stand at the start, in the middle or at the end of a tag, or be absent, and the tag may
// touch other characters on either side. A search that looks for the $ first has to get all of
// these right.
TEST(WebPage, EveryOccurrenceIsFoundWhereverItsDollarStands)
{
    const struct
    {
        const char16_t* page;
        const char16_t* tag;
        const char16_t* text;  // after replacing the tag with "v"
    } cases[] = {
        {u"CT$ xCT$ CT$", u"CT$", u"v xv v"},         // inside a longer word too
        {u"$X$$X$ a$X$", u"$X$", u"vv av"},            // a tag that starts with its '$'
        {u"A$B$C A$B A$B$", u"A$B$", u"vC A$B v"},     // two of them
        {u"W(3) W(", u"W(", u"v3) v"},                 // none at all
        {u"ph\u00e9$ \u00e9$", u"\u00e9$", u"phv v"},  // after any character
        {u"BCT$", u"T$", u"BCv"},
    };
    for (const auto& c : cases) {
        WebPage page(QString::fromUtf16(c.page));
        page.replace(QStringView(c.tag), QStringLiteral("v"));
        EXPECT_EQ(page.text(), QString::fromUtf16(c.text)) << QString::fromUtf16(c.page).toStdString();
        // Nothing may be left over: a tag skipped because it directly follows another would show
        // up here.
        EXPECT_FALSE(page.contains(QStringView(c.tag))) << QString::fromUtf16(c.page).toStdString();
    }
}

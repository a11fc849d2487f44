// Entities of a finished page and escaping of outside texts.
#include <gtest/gtest.h>

#include "publishing/HtmlText.h"

TEST(HtmlText, EveryCharacterOutsideAsciiBecomesItsCodePoint)
{
    const struct
    {
        QString in;
        const char* out;
    } cases[] = {
        {QStringLiteral("caf\u00e9"), "caf&#233;"},
        // the five trends, each its own double arrow
        {QStringLiteral("\u2191\u2197\u2192\u2198\u2193"), "&#8657;&#8663;&#8658;&#8664;&#8659;"},
        {QStringLiteral("a\u2013b\u2014c"), "a&#8211;b&#8212;c"},  // not the C1 codes 150 and 151
        {QStringLiteral("3\u00d74 soft\u00ad"), "3&#215;4 soft&#173;"},
        {QStringLiteral("\u00a1\u00ff"), "&#161;&#255;"},
        {QString::fromUtf8("\xF0\x9F\x8C\xA7"), "&#127783;"},  // outside the basic plane: one entity
        {QStringLiteral("plain <b>ASCII</b> & \"stays\""), "plain <b>ASCII</b> & \"stays\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HtmlText::toAscii(c.in), QByteArray(c.out)) << c.out;
}

TEST(HtmlText, EscapeMakesOutsideTextInert)
{
    EXPECT_EQ(HtmlText::escape(QStringLiteral("<script>alert('x')</script> & \"q\"")),
              QStringLiteral("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;q&quot;"));
}

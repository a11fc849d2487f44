// The stored text of the custom text window items: the RTF subset reader
// and writer.
#include "textwindows/CTWRtf.h"

#include <QColor>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// Two fonts, two colours, bold and italic, a \u with its replacement and a
// Windows-1252 byte, as another writer puts them.
const QByteArray kFixture =
    "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2639\n"
    "{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica-Bold;\\f1\\froman\\fcharset0 Times-Roman;}\n"
    "{\\colortbl;\\red255\\green255\\blue255;\\red200\\green16\\blue32;\\red0\\green0\\blue255;}\n"
    "{\\*\\expandedcolortbl;;}\n"
    "\\pard\\tx560\\pardirnatural\\partightenfactor0\n"
    "\\f0\\b\\fs36 \\cf2 21.5\\uc1\\u8451 ?"
    "\\f1\\b0\\i\\fs24 \\cf3  caf\\'e9}";

// A plain copy of one character's format, so that characters of two documents can be compared
// field by field.
struct Attributes
{
    QString family;
    double size;
    bool bold;
    bool italic;
    QRgb colour;
};

Attributes attributesAt(QTextDocument& document, int position)
{
    QTextCursor cursor(&document);
    // A cursor reports the format of the character before it, so position + 1 reads the character
    // at position. The largest useful position is characterCount() - 2, because the last character
    // counted is the closing paragraph mark.
    cursor.setPosition(position + 1);
    const QTextCharFormat f = cursor.charFormat();
    // value(0) gives an empty name when the format lists no family.
    const QStringList families = f.fontFamilies().toStringList();
    return {families.value(0), f.fontPointSize(), f.fontWeight() >= QFont::Bold, f.fontItalic(),
            f.foreground().color().rgb()};
}

} // namespace

TEST(CTWRtf, FixtureReadsToTheExpectedTextAndFirstCharacterFormat)
{
    QTextDocument document;
    ASSERT_TRUE(CTWRtf::toDocument(kFixture, &document));
    // 8451 in decimal is U+2103, and the byte e9 is the accented e in Windows-1252.
    EXPECT_EQ(document.toPlainText(), QString::fromUtf8("21.5\u2103 caf\u00e9"));
    const QTextCharFormat first = CTWRtf::firstCharFormat(document);
    EXPECT_EQ(first.fontFamilies().toStringList().value(0), QStringLiteral("Helvetica-Bold"));
    // RTF gives sizes in half points, so \fs36 is 18 points and \fs24 further on is 12.
    EXPECT_DOUBLE_EQ(first.fontPointSize(), 18.0);
    EXPECT_EQ(first.fontWeight(), QFont::Bold);
    EXPECT_FALSE(first.fontItalic());
    // The colour table opens with an empty entry 0, so \cf2 is the second colour written out.
    EXPECT_EQ(first.foreground().color(), QColor(200, 16, 32));
    // The replacement character after \u8451 is skipped; the second font
    // and colour apply from the space on.
    const Attributes later = attributesAt(document, 6);
    // Position 6 is the "c": "21.5" fills 0 to 3, the degree sign is 4 and the space is 5.
    EXPECT_EQ(later.family, QStringLiteral("Times-Roman"));
    EXPECT_DOUBLE_EQ(later.size, 12.0);
    EXPECT_FALSE(later.bold);
    EXPECT_TRUE(later.italic);
    EXPECT_EQ(later.colour, QColor(0, 0, 255).rgb());
}

TEST(CTWRtf, WriteThenReadKeepsTextAndEveryCharacterFormat)
{
    QTextDocument original;
    ASSERT_TRUE(CTWRtf::toDocument(kFixture, &original));
    const QByteArray written = CTWRtf::fromDocument(original);
    QTextDocument again;
    ASSERT_TRUE(CTWRtf::toDocument(written, &again));
    ASSERT_EQ(again.toPlainText(), original.toPlainText());
    // The count includes the closing paragraph mark, which has no counterpart in the text, so the
    // loop stops one short of it.
    for (int i = 0; i < original.characterCount() - 1; ++i) {
        const Attributes a = attributesAt(original, i);
        const Attributes b = attributesAt(again, i);
        EXPECT_EQ(a.family, b.family) << i;
        EXPECT_EQ(a.size, b.size) << i;
        EXPECT_EQ(a.bold, b.bold) << i;
        EXPECT_EQ(a.italic, b.italic) << i;
        EXPECT_EQ(a.colour, b.colour) << i;
    }
    // A second round gives the same bytes.
    EXPECT_EQ(CTWRtf::fromDocument(again), written);
}

TEST(CTWRtf, EscapedAndSpecialCharactersSurviveARoundTrip)
{
    QTextDocument document;
    QTextCursor(&document).insertText(QString::fromUtf8("{a\\b} \u00e9\u20ac\U0001F600\tz"));
    QTextDocument again;
    ASSERT_TRUE(CTWRtf::toDocument(CTWRtf::fromDocument(document), &again));
    EXPECT_EQ(again.toPlainText(), document.toPlainText());
}

TEST(CTWRtf, RefusesWhatIsNotRtfOrNestsTooDeeply)
{
    QTextDocument document;
    EXPECT_FALSE(CTWRtf::toDocument("plain text", &document));
    // The group opened by \rtf1 comes on top of the kMaxDepth + 1 braces, so the nesting is past
    // the limit whether or not the outer group counts.
    EXPECT_FALSE(CTWRtf::toDocument("{\\rtf1" + QByteArray(CTWRtf::kMaxDepth + 1, '{') + "x}", &document));
    // Neither refusal may leave part of its text in the document.
    EXPECT_TRUE(document.isEmpty());
    // Unknown destinations, unclosed groups and huge numbers cost nothing.
    ASSERT_TRUE(CTWRtf::toDocument("{\\rtf1{\\*\\unknown secret}{\\info hidden}\\fs99999999999999 \\cf-5 \\u-4064?ok",
                                   &document));
    EXPECT_EQ(document.toPlainText(), QString::fromUtf8("\uF020ok"));
}

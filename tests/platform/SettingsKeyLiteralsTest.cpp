#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include "TestPaths.h"

// A key is named by literal only where settings are declared, stored and
// bound to the preferences' controls; everywhere else code goes through the
// declared Setting. This scans the source tree for a store call whose key
// argument holds a string literal.

namespace {

// The argument text of the call whose '(' is at `open`, split at top-level
// commas; empty when the call is not closed.
QStringList arguments(const QString& text, qsizetype open)
{
    QStringList args;
    int depth = 0;
    QChar quote;
    qsizetype start = open + 1;
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            if (c == u'\\')
                ++i;
            else if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'(' || c == u'[' || c == u'{') {
            ++depth;
        } else if (c == u')' || c == u']' || c == u'}') {
            if (depth-- == 0) {
                args << text.mid(start, i - start);
                return args;
            }
        } else if (c == u',' && depth == 0) {
            args << text.mid(start, i - start);
            start = i + 1;
        }
    }
    return {};
}

// "line: call" for each store call in `text` that names its key by literal.
QStringList literalKeyCalls(const QString& text)
{
    static const QRegularExpression call(QStringLiteral(
        R"((?:\.|->)\s*(objectForKey|stringForKey|boolForKey|integerForKey|doubleForKey|floatForKey|arrayForKey|)"
        R"(dictionaryForKey|dataForKey|removeObjectForKey|setObject|setBool|setInteger|setDouble|setObjects)\s*\()"));
    QStringList found;
    for (auto it = call.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString method = m.captured(1);
        const QStringList args = arguments(text, m.capturedEnd() - 1);
        if (args.isEmpty())
            continue;
        // The key: the only argument of a read, the last of a write, the
        // whole map of setObjects.
        const bool write = method.startsWith(u"set") && method != u"setObjects";
        const QString key = write ? args.last() : args.first();
        if (!key.contains(u'"'))
            continue;
        const qsizetype line = text.left(m.capturedStart()).count(u'\n') + 1;
        found << QStringLiteral("%1: %2(%3)").arg(line).arg(method, args.join(u',').simplified());
    }
    return found;
}

bool mayNameKeys(const QString& relative)
{
    // The declarations and the store itself.
    static const QRegularExpression allowed(QStringLiteral(R"(^platform/(Settings|Defaults))"));
    return allowed.match(relative).hasMatch();
}

} // namespace

TEST(SettingsKeyLiterals, NoStoreCallOutsideTheDeclarationsNamesAKeyByLiteral)
{
    const QDir code(QStringLiteral(SKYLOOM_TEST_FIXTURES "/../../Code"));
    ASSERT_TRUE(code.exists(QStringLiteral("platform/SettingsList.inc"))) << code.path().toStdString();
    QStringList found;
    qsizetype scanned = 0;
    for (QDirIterator it(code.path(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        const QString relative = code.relativeFilePath(path);
        if (mayNameKeys(relative))
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        ++scanned;
        for (const QString& call : literalKeyCalls(QString::fromUtf8(file.readAll())))
            found << relative + QLatin1Char(':') + call;
    }
    EXPECT_GT(scanned, 0);
    EXPECT_TRUE(found.isEmpty()) << "use the declared setting (platform/SettingsList.inc):\n  "
                                 << found.join(QStringLiteral("\n  ")).toStdString();
}

TEST(SettingsKeyLiterals, TheScanSeesALiteralKeyInEachCallForm)
{
    struct Case
    {
        const char* code;
        bool named;
    };
    const Case cases[] = {
        {R"(d.boolForKey(QStringLiteral("kicker"));)", true},
        {R"(Defaults::sharedInstance().stringForKey("Email1");)", true},
        {"d.integerForKey(\n    QStringLiteral(\"Scale\"));", true},  // over two lines
        {R"(d.setObject(value, QStringLiteral("webPath"));)", true},
        {R"(p->setInteger(f(1, 2), QStringLiteral("docsVersion"));)", true},
        {R"(d.removeObjectForKey(QStringLiteral("x"));)", true},
        {R"(d.stringForKey(QStringLiteral("Location%1").arg(n));)", true},
        {R"(d.setObjects({{QStringLiteral("FTPUser"), user}});)", true},
        // A literal value, not key, and keys reached without a literal.
        {R"(d.setObject(QStringLiteral("NO"), m_config.enableKey);)", false},
        {R"(d.boolForKey(key) ? QStringLiteral("OK") : QString();)", false},
        {R"(Settings::NOAAWinOpen.setStored(QStringLiteral("NO"));)", false},
        {R"(d.setObjects({{Settings::FTPUser.key(), user}});)", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!literalKeyCalls(QString::fromUtf8(c.code)).isEmpty(), c.named) << c.code;
}

/*
 * Converts alert rules between the rules file's dictionaries and typed fields, in both directions.
 * Reading takes the known keys into their fields and leaves the rest in extra; writing starts from
 * extra and lays the known fields over it, so unknown keys survive a load and save. Each clause
 * also caches its operand as a number and as folded text when it is read.
 */
#include "alerts/AlertRule.h"

#include <QSet>

#include <cmath>
#include <charconv>
#include <limits>

#include "platform/Defaults.h"

namespace {

const QString kVarmenu = QStringLiteral("varmenu");
const QString kCondMenu = QStringLiteral("varConditionMenu");
const QString kCondVar = QStringLiteral("varConditionVariable");

int toInt(const QVariant& v)
{
    // Clamps before narrowing because a stored number may not fit an int: 3000000000 becomes
    // 2147483647, where a plain cast would turn negative.
    const qint64 n = Defaults::toInteger(v);
    if (n > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (n < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(n);
}

QVariantMap without(QVariantMap map, const QSet<QString>& known)
{
    // erase() already returns the entry after the removed one, so the iterator is advanced only
    // past a key that stays; advancing in both cases would skip entries.
    for (auto it = map.begin(); it != map.end();)
        it = known.contains(it.key()) ? map.erase(it) : std::next(it);
    return map;
}

} // namespace

std::optional<double> leadingNumber(const QString& text)
{
    // A bounded prefix is enough for any number; the operand may be any text.
    const QByteArray prefix = text.left(64).toLatin1();
    const char* p = prefix.constData();
    const char* const end = p + prefix.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v'))
        ++p;
    // from_chars takes a minus sign but neither a plus nor leading white space, so those are
    // stepped over first: " +5" reads as 5.
    if (p < end && *p == '+')
        ++p;
    // Decimal numbers only, read without the locale.
    float value = 0;
    const auto [stop, error] = std::from_chars(p, end, value, std::chars_format::general);
    // from_chars also accepts "inf" and "nan", which isfinite() turns away; a number beyond the
    // range of float, such as 1e50, reports an error and gives none as well.
    if (error != std::errc() || stop == p || !std::isfinite(value))
        return std::nullopt;
    // The number was read with float precision and widening does not restore digits: 0.1 comes
    // back as about 0.1000000015.
    return double(value);
}

void AlertClause::compile()
{
    // Both forms are worked out here once, so testing a rule need not parse the operand again. The
    // folded form matches only text that has been folded too.
    m_number = leadingNumber(varConditionVariable);
    m_folded = varConditionVariable.toCaseFolded();
}

AlertClause AlertClause::fromVariant(const QVariant& value)
{
    AlertClause c;
    const QVariantMap map = value.toMap();
    c.varmenu = toInt(map.value(kVarmenu));
    c.varConditionMenu = toInt(map.value(kCondMenu));
    c.varConditionVariable = Defaults::toText(map.value(kCondVar));
    c.extra = without(map, {kVarmenu, kCondMenu, kCondVar});
    c.compile();
    return c;
}

QVariantMap AlertClause::toVariant() const
{
    QVariantMap map = extra;
    map.insert(kVarmenu, qint64(varmenu));
    map.insert(kCondMenu, qint64(varConditionMenu));
    map.insert(kCondVar, varConditionVariable);
    return map;
}

qint64 AlertRule::clearMinutes() const
{
    // Only a missing time becomes 120: a stored 0 stays 0, and a stored -5 is raised to 0.
    const qint64 m = alertClearMinutes.value_or(kDefaultClearMinutes);
    return m < 0 ? 0 : m;
}

namespace {
// A key that fromVariant() and toVariant() handle has to be listed here too. If emailTextView were
// left out, its text would also land in extra, and a rule whose text was later unset would still
// save the old one.
const char* const kRuleKeys[] = {
    "ruleName", "condition1", "condition2", "condition3", "logical1Menu", "logical2Menu", "emailCheckBox",
    "emailTextView", "launchCheckBox", "launchPath", "alertClearMinutes", "emailClearCheckBox",
    "emailClearTextView", "launchClearCheckBox", "launchClearPath", "alertIsTriggered1", "alertIsTriggered2",
    "alertIsTriggered3"};

const QSet<QString>& ruleKeys()
{
    static const QSet<QString> keys = [] {
        QSet<QString> s;
        for (const char* k : kRuleKeys)
            s.insert(QString::fromLatin1(k));
        return s;
    }();
    return keys;
}
} // namespace

AlertRule AlertRule::fromVariant(const QVariantMap& m)
{
    AlertRule r;
    auto text = [&m](const char* key) { return Defaults::toText(m.value(QString::fromLatin1(key))); };
    auto flag = [&m](const char* key) { return Defaults::toBool(m.value(QString::fromLatin1(key))); };
    // Keeps a missing key apart from an empty text, so that toVariant() can leave the key out
    // again.
    auto optionalText = [&m](const char* key) -> std::optional<QString> {
        const QString k = QString::fromLatin1(key);
        if (!m.contains(k))
            return std::nullopt;
        return Defaults::toText(m.value(k));
    };
    r.ruleName = text("ruleName");
    r.condition1 = AlertClause::fromVariant(m.value(QStringLiteral("condition1")));
    r.condition2 = AlertClause::fromVariant(m.value(QStringLiteral("condition2")));
    r.condition3 = AlertClause::fromVariant(m.value(QStringLiteral("condition3")));
    r.logical1Menu = toInt(m.value(QStringLiteral("logical1Menu")));
    r.logical2Menu = toInt(m.value(QStringLiteral("logical2Menu")));
    r.emailCheckBox = flag("emailCheckBox");
    r.emailTextView = optionalText("emailTextView");
    r.launchCheckBox = flag("launchCheckBox");
    r.launchPath = text("launchPath");
    if (m.contains(QStringLiteral("alertClearMinutes")))
        r.alertClearMinutes = Defaults::toInteger(m.value(QStringLiteral("alertClearMinutes")));
    r.emailClearCheckBox = flag("emailClearCheckBox");
    r.emailClearTextView = optionalText("emailClearTextView");
    r.launchClearCheckBox = flag("launchClearCheckBox");
    r.launchClearPath = text("launchClearPath");
    r.alertIsTriggered1 = flag("alertIsTriggered1");
    r.alertIsTriggered2 = flag("alertIsTriggered2");
    r.alertIsTriggered3 = flag("alertIsTriggered3");
    r.extra = without(m, ruleKeys());
    return r;
}

QVariantMap AlertRule::toVariant() const
{
    QVariantMap m = extra;
    m.insert(QStringLiteral("ruleName"), ruleName);
    m.insert(QStringLiteral("condition1"), condition1.toVariant());
    m.insert(QStringLiteral("condition2"), condition2.toVariant());
    m.insert(QStringLiteral("condition3"), condition3.toVariant());
    m.insert(QStringLiteral("logical1Menu"), qint64(logical1Menu));
    m.insert(QStringLiteral("logical2Menu"), qint64(logical2Menu));
    m.insert(QStringLiteral("emailCheckBox"), qint64(emailCheckBox ? 1 : 0));
    if (emailTextView)
        m.insert(QStringLiteral("emailTextView"), *emailTextView);
    m.insert(QStringLiteral("launchCheckBox"), qint64(launchCheckBox ? 1 : 0));
    m.insert(QStringLiteral("launchPath"), launchPath);
    if (alertClearMinutes)
        m.insert(QStringLiteral("alertClearMinutes"), *alertClearMinutes);
    m.insert(QStringLiteral("emailClearCheckBox"), qint64(emailClearCheckBox ? 1 : 0));
    if (emailClearTextView)
        m.insert(QStringLiteral("emailClearTextView"), *emailClearTextView);
    m.insert(QStringLiteral("launchClearCheckBox"), qint64(launchClearCheckBox ? 1 : 0));
    m.insert(QStringLiteral("launchClearPath"), launchClearPath);
    // The triggered states are written as booleans, unlike the check boxes, which are written as 0
    // or 1.
    m.insert(QStringLiteral("alertIsTriggered1"), alertIsTriggered1);
    m.insert(QStringLiteral("alertIsTriggered2"), alertIsTriggered2);
    m.insert(QStringLiteral("alertIsTriggered3"), alertIsTriggered3);
    return m;
}

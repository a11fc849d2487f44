/*
 * Looks up a program text by its key in one table shared by all threads and fills its printf-style
 * placeholders from a list of QVariants. The table is read from the resource file at the first
 * lookup, unless load() or setTable() has filled it before. formatList() joins the two halves: it
 * fetches the text, compares its placeholders with those of the key, then fills one of them. A
 * single parser serves both the comparison and the filling, so the two number the arguments alike.
 */
#include "platform/Strings.h"

#include "platform/Diagnostics.h"
#include "platform/NumberFormat.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"

#include <fmt/printf.h>

#include <QMap>
#include <QReadWriteLock>

#include <exception>
#include <optional>

namespace Strings {
namespace {

struct Table
{
    QReadWriteLock lock;
    QHash<QString, QString> texts;
    // Kept apart from texts, because an empty table also counts as loaded.
    bool loaded = false;
};

Table& table()
{
    static Table t;
    return t;
}

bool readTable(const QString& path, QHash<QString, QString>& out)
{
    QString error;
    const QVariant root = PropertyList::readFile(path, &error);
    if (root.typeId() != QMetaType::QVariantMap) {
        SL_DIAG(QStringLiteral("String table %1 cannot be read: %2").arg(path, error));
        return false;
    }
    out.clear();
    const QVariantMap map = root.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // An entry of another type is skipped, so get() answers its key as if it were absent.
        if (it.value().typeId() == QMetaType::QString)
            out.insert(it.key(), it.value().toString());
    }
    return true;
}

// The file is read with no lock held, so two threads may both read it; the second check under the
// write lock keeps whichever table came first, one given to setTable() included. A failed read
// also counts as loaded: the keys then stand as texts and the file is not tried again at each
// lookup.
void ensureLoaded()
{
    Table& t = table();
    {
        QReadLocker read(&t.lock);
        if (t.loaded)
            return;
    }
    QHash<QString, QString> texts;
    readTable(Paths::resource(QStringLiteral("strings/Localizable.plist")), texts);
    QWriteLocker write(&t.lock);
    if (!t.loaded) {
        t.texts = std::move(texts);
        t.loaded = true;
    }
}

enum class Kind : char { Object, Integer, Unsigned, Real, Char };

// One printf-style placeholder of a text.
struct Placeholder
{
    qsizetype start = 0;
    qsizetype length = 0;
    int argument = 0;      // 0-based
    Kind kind = Kind::Object;
    QByteArray flags;      // "-+ 0#"
    QByteArray width;
    QByteArray precision;  // with its '.'
    char conversion = '@';
};

// Parses the placeholder that starts at text[pos] == '%'. Returns nothing for
// "%%" and for sequences that are not placeholders (they stay as they are).
std::optional<Placeholder> parseAt(const QString& text, qsizetype pos, int& nextArgument, qsizetype& end)
{
    qsizetype i = pos + 1;
    const qsizetype n = text.size();
    // Answers '\0' past the end, which stops each scan below without a bounds check of its own.
    auto at = [&](qsizetype k) { return k < n ? text.at(k).toLatin1() : '\0'; };
    end = i;
    if (at(i) == '%') {
        end = i + 1;
        return std::nullopt;
    }
    Placeholder p;
    p.start = pos;
    // n$ position
    qsizetype j = i;
    int position = 0;
    // These digits may turn out to be flags and width: "%2$d" gives argument 1, while in "%05d" no
    // '$' follows, so i stays put and "05" is read again below.
    while (at(j) >= '0' && at(j) <= '9')
        position = position * 10 + (at(j++) - '0');
    if (j > i && at(j) == '$' && position > 0 && position < 100) {
        p.argument = position - 1;
        i = j + 1;
    } else {
        p.argument = -1;
    }
    while (QByteArrayView("-+ 0#'").contains(at(i)) && at(i) != '\0') {
        // The grouping flag is accepted but not passed on to the formatter.
        if (at(i) != '\'')
            p.flags += at(i);
        ++i;
    }
    while (at(i) >= '0' && at(i) <= '9')
        p.width += at(i++);
    if (at(i) == '.') {
        p.precision += at(i++);
        while (at(i) >= '0' && at(i) <= '9')
            p.precision += at(i++);
    }
    // Length modifiers are dropped: render() widens integers to 64 bits and adds its own "ll".
    while (QByteArrayView("hlqLzjt").contains(at(i)) && at(i) != '\0')
        ++i;
    const char c = at(i);
    switch (c) {
    case '@': case 's': case 'S':
        p.kind = Kind::Object;
        break;
    case 'd': case 'i': case 'D':
        p.kind = Kind::Integer;
        break;
    case 'u': case 'U': case 'x': case 'X': case 'o': case 'O':
        p.kind = Kind::Unsigned;
        break;
    case 'c': case 'C':
        p.kind = Kind::Char;
        break;
    case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
        p.kind = Kind::Real;
        break;
    default:
        end = pos + 1;
        return std::nullopt;
    }
    p.conversion = c;
    end = i + 1;
    p.length = end - pos;
    // Counted only once the conversion is known, so "%%" or a stray '%' uses up no argument.
    // Explicit positions don't advance the count: "%@ %2$d %d" takes arguments 0, 1 and 1.
    if (p.argument < 0)
        p.argument = nextArgument++;
    return p;
}

QList<Placeholder> placeholders(const QString& text)
{
    QList<Placeholder> out;
    int next = 0;
    qsizetype pos = text.indexOf(QLatin1Char('%'));
    while (pos >= 0) {
        qsizetype end = pos + 1;
        if (auto p = parseAt(text, pos, next, end))
            out.append(*p);
        pos = text.indexOf(QLatin1Char('%'), end);
    }
    return out;
}

// The kind of value each argument position takes; integers of either sign
// count as one kind.
QMap<int, Kind> signature(const QString& text)
{
    QMap<int, Kind> sig;
    for (const Placeholder& p : placeholders(text)) {
        const Kind kind = p.kind == Kind::Unsigned ? Kind::Integer : p.kind;
        sig.insert(p.argument, kind);
    }
    return sig;
}

// Applies precision as a maximum length, then width as a minimum: "%-5.3@" turns "Monday" into
// "Mon" and two spaces.
QString pad(QString s, const Placeholder& p)
{
    if (!p.precision.isEmpty()) {
        bool ok = false;
        const int max = p.precision.mid(1).toInt(&ok);
        // A lone '.' means precision 0 and empties the text.
        if (ok || p.precision.size() == 1)
            s.truncate(ok ? max : 0);
    }
    const int width = p.width.toInt();
    if (width > s.size()) {
        if (p.flags.contains('-'))
            s = s.leftJustified(width);
        else
            s = s.rightJustified(width);
    }
    return s;
}

QString render(const Placeholder& p, const QVariant& value)
{
    const std::string spec = "%" + p.flags.toStdString() + p.width.toStdString() + p.precision.toStdString();
    switch (p.kind) {
    case Kind::Object:
        // An argument missing from the list arrives here as an invalid QVariant.
        return pad(value.isValid() ? value.toString() : QStringLiteral("(null)"), p);
    case Kind::Char: {
        if (value.typeId() == QMetaType::QString)
            return pad(value.toString().left(1), p);
        return pad(QString(QChar(char16_t(value.toLongLong()))), p);
    }
    case Kind::Integer: {
        // The cast cuts the fraction off, as C does; QVariant's own conversion would round 2.7 to
        // 3.
        const long long v = value.typeId() == QMetaType::Double ? static_cast<long long>(value.toDouble())
                                                                : value.toLongLong();
        return QString::fromStdString(fmt::sprintf(spec + "lld", v));
    }
    case Kind::Unsigned: {
        // A negative value wraps around: -1 under "%x" prints sixteen f's.
        const unsigned long long v = static_cast<unsigned long long>(value.toLongLong());
        char conv = p.conversion;
        if (conv == 'U')
            conv = 'u';
        else if (conv == 'O')
            conv = 'o';
        return QString::fromStdString(fmt::sprintf(spec + "ll" + conv, v));
    }
    case Kind::Real: {
        double v = value.toDouble();
        if (p.conversion == 'f' || p.conversion == 'F')
            v = NumberFormat::withoutNegativeZero(v, p.precision.isEmpty() ? 6 : p.precision.mid(1).toInt());
        return QString::fromStdString(fmt::sprintf(spec + p.conversion, v));
    }
    }
    return QString();
}

} // namespace

QString get(const QString& key)
{
    ensureLoaded();
    Table& t = table();
    QReadLocker read(&t.lock);
    const auto it = t.texts.constFind(key);
    return it == t.texts.cend() ? key : it.value();
}

QString fill(const QString& text, const QVariantList& args)
{
    QString out;
    out.reserve(text.size() + 16);
    int next = 0;
    // Everything before this position is already in out. A stray '%' leaves it alone, so that
    // character is copied along with the next plain stretch.
    qsizetype copied = 0;
    qsizetype pos = text.indexOf(QLatin1Char('%'));
    while (pos >= 0) {
        qsizetype end = pos + 1;
        const auto p = parseAt(text, pos, next, end);
        if (p) {
            out += QStringView(text).mid(copied, pos - copied);
            try {
                out += render(*p, args.value(p->argument));
            } catch (const std::exception&) {
                out += QStringView(text).mid(pos, end - pos); // a spec the formatter refuses stays as written
            }
            copied = end;
        } else if (end == pos + 2 && text.at(pos + 1) == QLatin1Char('%')) {
            out += QStringView(text).mid(copied, pos - copied);
            out += QLatin1Char('%');
            copied = end;
        }
        pos = text.indexOf(QLatin1Char('%'), end);
    }
    out += QStringView(text).mid(copied);
    return out;
}

bool placeholdersMatch(const QString& a, const QString& b)
{
    return signature(a) == signature(b);
}

QString formatList(const QString& key, const QVariantList& args)
{
    const QString text = get(key);
    // A translation that takes other arguments than its key is passed over for the key. Reordering
    // is allowed: "%2$@: %1$d" matches "%d %@".
    if (text != key && !placeholdersMatch(text, key))
        return fill(key, args);
    return fill(text, args);
}

bool load(const QString& path)
{
    QHash<QString, QString> texts;
    // On failure the table in use stays as it was.
    if (!readTable(path, texts))
        return false;
    setTable(texts);
    return true;
}

void setTable(const QHash<QString, QString>& texts)
{
    Table& t = table();
    QWriteLocker write(&t.lock);
    t.texts = texts;
    // Keeps ensureLoaded() from replacing this table with the resource file's.
    t.loaded = true;
}

} // namespace Strings

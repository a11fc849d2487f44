/*
 * Runs a small AppleScript-like formula and hands back its last result or an error message. The
 * source goes through three stages: tokenise() cuts it into tokens, Parser builds a tree of
 * statements and expressions, and Machine walks that tree. Parsing is finished before anything
 * runs, so a syntax error means that no query was sent. Value carries the data, from literals in
 * the tokens to the final result, and the helpers before the parser convert, check and describe
 * it. Limits on nesting, list size, text length and steps bound what one formula can use.
 */
#include "synthetic/FormulaEvaluator.h"

#include <QHash>
#include <QStringList>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

// Compilation and running both report failures by throwing ScriptError,
// which never leaves this file: run() turns it into an Error result.

namespace {

// This is 2^29 - 1. Two integers within it multiply to at most about 2.88e17, which fits a qint64,
// so arithmetic() can work in whole numbers first and look at the range afterwards.
constexpr qint64 kMaxInteger = 536870911;   // AppleScript's integer range
// Parser, Machine::eval() and the freeing of the tree all recurse, so this limit is what bounds
// their use of the program stack. It is applied twice: by DepthGuard while parsing and by
// Parser::make() to the finished tree.
constexpr int kMaxDepth = 200;               // nesting of expressions and blocks
constexpr int kMaxTextLength = 100000;
constexpr size_t kMaxListLength = 10000;
// Lists may hold lists: a list is refused when it is nested deeper than this,
// or holds more elements than this counting every nested list's elements as
// often as they appear, so that describing, comparing or freeing any value
// stays cheap.
constexpr int kMaxListDepth = 100;
constexpr qint64 kMaxListElements = 100000;
// Descriptions of values in messages are cut at this length.
constexpr qsizetype kMaxDescriptionLength = 1000;

// Carries the message the user will read. It is thrown through fail() and caught in run().
struct ScriptError
{
    QString message;
};

// Being noreturn, it lets the converters below end in a call to fail() without a return value
// after it.
[[noreturn]] void fail(const QString& message)
{
    throw ScriptError{message};
}

QString quoted(const QString& s)
{
    return QStringLiteral("\u201C") + s + QStringLiteral("\u201D");
}

// ---------------------------------------------------------------------------
// Values

struct ListData;

// A tagged value: `kind` says which one of the fields below counts, and the others keep their
// defaults. A list is held by a shared pointer to constant data, so copying a Value never copies
// the items, and a list cannot change once makeList() has built it.
struct Value
{
    enum Kind { Nothing, Integer, Real, Boolean, Text, List } kind = Nothing;
    qint64 i = 0;
    double r = 0.0;
    bool b = false;
    QString s;
    std::shared_ptr<const ListData> list;

    static Value integer(qint64 v)
    {
        Value x;
        x.kind = Integer;
        x.i = v;
        return x;
    }
    static Value real(double v)
    {
        Value x;
        x.kind = Real;
        x.r = v;
        return x;
    }
    static Value boolean(bool v)
    {
        Value x;
        x.kind = Boolean;
        x.b = v;
        return x;
    }
    static Value text(QString v)
    {
        Value x;
        x.kind = Text;
        x.s = std::move(v);
        return x;
    }
    // number() gives 0.0 for anything that is not a number, so callers test isNumber() or go
    // through asNumber() first.
    bool isNumber() const { return kind == Integer || kind == Real; }
    double number() const { return kind == Integer ? double(i) : r; }
};

// The items of a list value, with its nesting depth (1 for a list of plain
// values) and its element count through every level.
struct ListData
{
    std::vector<Value> items;
    int depth = 1;
    qint64 elements = 0;

    ListData() = default;
    ListData(const ListData&) = delete;
    ListData& operator=(const ListData&) = delete;
    // Frees nested lists one level at a time, never recursing.
    ~ListData();
};

// Left to the default, freeing a list would free its nested lists from inside its own destructor,
// one stack level per nesting. Here the nested lists are moved out to `pending` first, so each
// destructor runs with no lists left below it.
ListData::~ListData()
{
    std::vector<std::shared_ptr<const ListData>> pending;
    auto takeLists = [&pending](std::vector<Value>& values) {
        for (Value& v : values)
            if (v.list)
                pending.push_back(std::move(v.list));
    };
    // The items' pointers are moved, not copied. A copy would leave a second owner behind and
    // use_count() below could never be 1.
    takeLists(items);
    while (!pending.empty()) {
        // Held in a local, the list is freed at the end of this pass, after its own nested lists
        // have been moved to `pending`. Casting the const away is allowed because makeList()
        // creates the object as a non-const ListData.
        std::shared_ptr<const ListData> last = std::move(pending.back());
        pending.pop_back();
        // Only the last owner empties it; its own destructor then finds no lists.
        if (last.use_count() == 1)
            takeLists(const_cast<ListData&>(*last).items);
    }
}

// Makes a list value of `items`, refusing one nested too deeply or too large.
Value makeList(std::vector<Value> items)
{
    auto data = std::make_shared<ListData>();
    // The count starts with the list's own items and adds those of each nested list: {1, {2, 3}}
    // has 2 + 2 = 4 elements and depth 2. Since nested lists are shared, repeating "set x to {x,
    // x}" takes little memory while this count more than doubles each time; the limit stops that
    // growth.
    qint64 elements = qint64(items.size());
    int depth = 1;
    for (const Value& v : items) {
        if (v.kind == Value::List) {
            elements += v.list->elements;
            depth = std::max(depth, v.list->depth + 1);
        }
    }
    if (depth > kMaxListDepth)
        fail(QStringLiteral("The list is nested too deeply."));
    if (elements > kMaxListElements || items.size() > kMaxListLength)
        fail(QStringLiteral("The list grew too long."));
    // The members are filled in while `data` is still non-const; once it is moved into the value
    // it can only be read.
    data->items = std::move(items);
    data->depth = depth;
    data->elements = elements;
    Value v;
    v.kind = Value::List;
    v.list = std::move(data);
    return v;
}

// Stops infinity and NaN at the operation that made them, so 1e308 * 10 is reported as an error
// and does not travel on into later results.
Value checkedReal(double v)
{
    if (!std::isfinite(v))
        fail(QStringLiteral("The result of a numeric operation was too large."));
    return Value::real(v);
}

// A whole-number result stays an integer while it fits; beyond, a real.
Value wholeOrReal(double v)
{
    // 536870911 + 1 gives 536870912, which is over the limit and becomes a real. A NaN fails this
    // comparison as well and is then refused by checkedReal(). Callers pass numbers without a
    // fraction, because the cast would drop one.
    if (std::fabs(v) <= double(kMaxInteger))
        return Value::integer(qint64(v));
    return checkedReal(v);
}

QString realText(double r)
{
    // Fifteen significant digits hide the usual binary residue: 0.1 + 0.2 is written 0.3. A whole
    // real gets ".0" so that it still reads as a real: 4 becomes 4.0, while 1e+20 already has an
    // exponent and stays as it is.
    QString t = QString::number(r, 'g', 15);
    if (!t.contains(QLatin1Char('.')) && !t.contains(QLatin1Char('e')))
        t += QStringLiteral(".0");
    return t;
}

// Writes everything but lists, which describe() walks itself; for a list the answer is an empty
// string.
QString describeScalar(const Value& v)
{
    switch (v.kind) {
    case Value::Nothing: return QStringLiteral("missing value");
    case Value::Integer: return QString::number(v.i);
    case Value::Real: return realText(v.r);
    case Value::Boolean: return v.b ? QStringLiteral("true") : QStringLiteral("false");
    case Value::Text:
        // A text is cut before it is copied into the message, so even one of 100000 characters
        // costs little here.
        return QLatin1Char('"') + v.s.left(kMaxDescriptionLength) + QLatin1Char('"');
    case Value::List: break;
    }
    return QString();
}

// The value as written in a message, cut after kMaxDescriptionLength
// characters; lists are walked without recursion.
QString describe(const Value& v)
{
    struct Open
    {
        const ListData* list;
        size_t next;
    };
    // Stands in for the call stack: one entry per list whose closing brace is still to be written,
    // with the index of its next item.
    std::vector<Open> open;
    QString out;
    auto add = [&](const Value& x) {
        if (x.kind == Value::List) {
            out += QLatin1Char('{');
            open.push_back({x.list.get(), 0});
        } else {
            out += describeScalar(x);
        }
    };
    add(v);
    // The walk ends as soon as the text is over the limit, so a list of 100000 elements is not
    // written out just to be cut down afterwards.
    while (!open.empty() && out.size() <= kMaxDescriptionLength) {
        Open& top = open.back();
        if (top.next == top.list->items.size()) {
            out += QLatin1Char('}');
            open.pop_back();
            continue;
        }
        if (top.next > 0)
            out += QStringLiteral(", ");
        // add() may push onto `open` and so leave `top` dangling. The index is therefore advanced
        // in the argument, before the call, and `top` is not used again in this pass. The item
        // itself lives in the list and is not moved by the push.
        add(top.list->items[top.next++]);
    }
    if (out.size() > kMaxDescriptionLength) {
        out.truncate(kMaxDescriptionLength);
        out += QChar(0x2026);
    }
    return out;
}

// Numbers and booleans turn into their written form, so the real 2 becomes "2.0" and the integer 2
// becomes "2". A missing value or a list is an error.
QString asText(const Value& v)
{
    switch (v.kind) {
    case Value::Text: return v.s;
    case Value::Integer: return QString::number(v.i);
    case Value::Real: return realText(v.r);
    case Value::Boolean: return v.b ? QStringLiteral("true") : QStringLiteral("false");
    default: fail(QStringLiteral("Can\u2019t make %1 into type text.").arg(describe(v)));
    }
}

// Numbers pass unchanged and a text is read as a number when all of it is one, apart from
// surrounding blanks. A boolean, a list or a missing value is refused.
Value asNumber(const Value& v)
{
    if (v.isNumber())
        return v;
    if (v.kind == Value::Text) {
        const QString t = v.s.trimmed();
        bool ok = false;
        // Whole numbers are tried first so that "42" becomes an integer. "600000000" is whole but
        // over the integer limit and becomes a real, and "1e3" fails here and is read below as the
        // real 1000.0.
        const qint64 whole = t.toLongLong(&ok);
        if (ok)
            return std::llabs(whole) <= kMaxInteger ? Value::integer(whole) : Value::real(double(whole));
        const double r = t.toDouble(&ok);
        // QString also reads words such as "inf" and "nan" as numbers; the finite test refuses
        // them.
        if (ok && std::isfinite(r))
            return Value::real(r);
    }
    fail(QStringLiteral("Can\u2019t make %1 into type number.").arg(describe(v)));
}

// Nothing is converted to a boolean: "if 1 then" is an error, and so is the text "true" as a
// condition.
bool asBoolean(const Value& v)
{
    if (v.kind == Value::Boolean)
        return v.b;
    fail(QStringLiteral("Can\u2019t make %1 into type boolean.").arg(describe(v)));
}

// ---------------------------------------------------------------------------
// Tokens

struct Token
{
    enum Type { Number, String, Word, Symbol, Newline, End } type = End;
    QString text;      // words lower-cased; symbols in one canonical form
    QString raw;       // as written
    Value number;
    bool quotedWord = false;   // |name|: never a keyword
};

QString describeToken(const Token& t)
{
    switch (t.type) {
    case Token::Number: return QStringLiteral("number");
    case Token::String: return QStringLiteral("\u201C\"\u201D");
    case Token::Word: return quoted(t.raw);
    case Token::Symbol: return quoted(t.raw);
    case Token::Newline: return QStringLiteral("end of line");
    case Token::End: return QStringLiteral("end of script");
    }
    return QString();
}

// Only 0-9 are digits in a formula; other scripts' digits are not numbers.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Reads the source once from left to right, each branch taking one token, comment or blank and
// moving `i` past it. The result always ends with an End token, which the parser relies on when it
// looks ahead.
std::vector<Token> tokenise(const QString& src)
{
    std::vector<Token> out;
    const qsizetype n = src.size();
    qsizetype i = 0;
    // Past the end this gives a null character, which matches none of the tests below, so looking
    // one or two characters ahead needs no bounds check.
    auto at = [&](qsizetype k) { return k < n ? src.at(k) : QChar(); };
    auto push = [&](Token::Type type, const QString& text, const QString& raw) {
        Token t;
        t.type = type;
        t.text = text;
        t.raw = raw;
        out.push_back(std::move(t));
    };
    while (i < n) {
        const QChar c = src.at(i);
        // Line ends are tested before blanks because isSpace() is true for them too, and they
        // matter: a Newline token ends a statement. CR LF counts as one line end.
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            if (c == QLatin1Char('\r') && at(i + 1) == QLatin1Char('\n'))
                ++i;
            ++i;
            push(Token::Newline, QString(), QString());
            continue;
        }
        if (c.isSpace()) {
            ++i;
            continue;
        }
        // A line continuation joins the next line to this one.
        if (c == QChar(0x00AC)) {
            ++i;
            // Blanks after the sign are skipped but not line ends, so that exactly one line end is
            // swallowed below and a second one still ends the statement.
            while (i < n && at(i).isSpace() && at(i) != QLatin1Char('\n') && at(i) != QLatin1Char('\r'))
                ++i;
            if (at(i) == QLatin1Char('\r'))
                ++i;
            if (at(i) == QLatin1Char('\n'))
                ++i;
            continue;
        }
        // The comment runs up to the line end but leaves it in place, so the statement before it
        // is still ended. It also means that "5--3" is the number 5 followed by a comment; "5 -
        // -3" needs the space.
        if ((c == QLatin1Char('-') && at(i + 1) == QLatin1Char('-')) || c == QLatin1Char('#')) {
            while (i < n && at(i) != QLatin1Char('\n') && at(i) != QLatin1Char('\r'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('(') && at(i + 1) == QLatin1Char('*')) {
            // Block comments nest: in "(* a (* b *) c *)" the depth goes 1, 2, 1, 0 and the
            // comment ends at the last sign. Both characters of a sign are taken together, so
            // "(*)" opens a comment without closing it.
            int depth = 0;
            do {
                if (at(i) == QLatin1Char('(') && at(i + 1) == QLatin1Char('*')) {
                    ++depth;
                    i += 2;
                } else if (at(i) == QLatin1Char('*') && at(i + 1) == QLatin1Char(')')) {
                    --depth;
                    i += 2;
                } else if (i >= n) {
                    fail(QStringLiteral("Expected \u201C*)\u201D but found end of script."));
                } else {
                    ++i;
                }
            } while (depth > 0);
            continue;
        }
        // A sign is never part of the number; the parser makes it a unary operator. A number may
        // start with a point when a digit follows, as in ".5".
        if (isDigit(c) || (c == QLatin1Char('.') && isDigit(at(i + 1)))) {
            const qsizetype start = i;
            bool real = false;
            while (isDigit(at(i)))
                ++i;
            // The point is taken only with a digit after it.
            if (at(i) == QLatin1Char('.') && isDigit(at(i + 1))) {
                real = true;
                ++i;
                while (isDigit(at(i)))
                    ++i;
            }
            // The exponent is taken only when digits really follow, so "2e" is read as the number
            // 2 and the word "e", while "2e5" and "2e+5" are single numbers.
            if ((at(i) == QLatin1Char('e') || at(i) == QLatin1Char('E'))
                && (isDigit(at(i + 1))
                    || ((at(i + 1) == QLatin1Char('+') || at(i + 1) == QLatin1Char('-')) && isDigit(at(i + 2))))) {
                real = true;
                i += 2;
                while (isDigit(at(i)))
                    ++i;
            }
            const QString raw = src.mid(start, i - start);
            Token t;
            t.type = Token::Number;
            t.raw = raw;
            const double v = raw.toDouble();
            if (!std::isfinite(v))
                fail(QStringLiteral("The number %1 is too large.").arg(raw));
            // A point or an exponent makes a real even when the value is whole: "3.0" and "3e0"
            // are reals and "3" is an integer. The range is tested on the double first, so
            // toLongLong() only sees numbers that fit.
            t.number = (!real && v <= double(kMaxInteger)) ? Value::integer(raw.toLongLong()) : Value::real(v);
            out.push_back(std::move(t));
            continue;
        }
        if (c == QLatin1Char('"') || c == QChar(0x201C)) {
            // A curly opening quote is closed only by its curly partner, so straight quotes can
            // stand inside such a text, and the other way round. A text may also run over a line
            // end.
            const QChar close = c == QLatin1Char('"') ? QLatin1Char('"') : QChar(0x201D);
            QString text;
            ++i;
            while (true) {
                if (i >= n)
                    fail(QStringLiteral("Expected \u201C\"\u201D but found end of script."));
                const QChar d = src.at(i);
                if (d == close) {
                    ++i;
                    break;
                }
                // Besides n, t and r, the character after a backslash stands for itself, which is
                // how a text holds its own closing quote or a backslash.
                if (d == QLatin1Char('\\') && i + 1 < n) {
                    const QChar e = src.at(i + 1);
                    i += 2;
                    if (e == QLatin1Char('n'))
                        text += QLatin1Char('\n');
                    else if (e == QLatin1Char('t'))
                        text += QLatin1Char('\t');
                    else if (e == QLatin1Char('r'))
                        text += QLatin1Char('\r');
                    else
                        text += e;
                    continue;
                }
                text += d;
                ++i;
            }
            push(Token::String, text, text);
            continue;
        }
        if (c == QLatin1Char('|')) {
            // Everything up to the next bar belongs to the name, blanks and symbols included. The
            // name is lower-cased like any other word, so |Rain| and rain are the same variable.
            const qsizetype close = src.indexOf(QLatin1Char('|'), i + 1);
            if (close < 0)
                fail(QStringLiteral("Expected \u201C|\u201D but found end of script."));
            const QString name = src.mid(i + 1, close - i - 1);
            push(Token::Word, name.toLower(), name);
            out.back().quotedWord = true;
            i = close + 1;
            continue;
        }
        if (c.isLetter() || c == QLatin1Char('_')) {
            const qsizetype start = i;
            while (at(i).isLetterOrNumber() || at(i) == QLatin1Char('_'))
                ++i;
            // isn't, doesn't
            if ((at(i) == QLatin1Char('\'') || at(i) == QChar(0x2019)) && (at(i + 1) == QLatin1Char('t'))
                && !(at(i + 2).isLetterOrNumber()))
                i += 2;
            QString raw = src.mid(start, i - start);
            QString text = raw.toLower();
            text.replace(QChar(0x2019), QLatin1Char('\''));
            push(Token::Word, text, raw);
            continue;
        }
        // Symbols.
        const QChar d = at(i + 1);
        // Two spellings of an operator are reduced to one here, "<=" to the single sign and the
        // division sign to "/", so the parser has to know only one form of each.
        QString sym;
        qsizetype len = 1;
        if (c == QLatin1Char('<') && d == QLatin1Char('=')) {
            sym = QStringLiteral("\u2264");
            len = 2;
        } else if (c == QLatin1Char('>') && d == QLatin1Char('=')) {
            sym = QStringLiteral("\u2265");
            len = 2;
        } else if (c == QChar(0x00F7)) {
            sym = QStringLiteral("/");
        } else if (c == QChar(0x00D7)) {
            sym = QStringLiteral("*");
        } else if (QStringLiteral("+-*/^&(){},=<>\u2260\u2264\u2265").contains(c)) {
            sym = c;
        } else {
            fail(QStringLiteral("The character %1 is not allowed here.").arg(quoted(QString(c))));
        }
        push(Token::Symbol, sym, src.mid(i, len));
        i += len;
    }
    push(Token::End, QString(), QString());
    return out;
}

// ---------------------------------------------------------------------------
// The syntax tree

enum class Op {
    Literal, Variable, LastResult, QueryResult, QueryResultString,
    Negate, Plus, Not,
    Add, Subtract, Multiply, Divide, Div, Mod, Power, Concat,
    Equal, NotEqual, Less, Greater, LessOrEqual, GreaterOrEqual,
    And, Or, As, ListOf, Round,
};

enum class Coercion { Integer, Real, Number, Text };
enum class Rounding { Nearest, Up, Down, TowardZero, AsTaughtInSchool };

// A node owns its operands through `args`, in the order they were written. A leaf has none and
// keeps its data in `literal` or in `name` and `raw`.
struct Expr
{
    Op op = Op::Literal;
    Value literal;
    QString name;   // variable: lower-cased
    QString raw;    // variable: as written
    int mode = 0;   // Coercion or Rounding
    // The height of the tree below and including this node, 1 for a leaf. make() keeps it up to
    // date.
    int depth = 1;
    std::vector<std::unique_ptr<Expr>> args;
};
using ExprPtr = std::unique_ptr<Expr>;

struct Stmt;
using Block = std::vector<std::unique_ptr<Stmt>>;

// One struct serves every kind of statement, and a kind uses only its own fields. A default one
// has the kind Nothing and does nothing when run, which is what a declaration becomes.
struct Stmt
{
    enum Kind { Set, SetQuery, Evaluate, If, Repeat, ExitRepeat, Return, Nothing } kind = Nothing;
    QString name;                      // Set: the variable, lower-cased
    ExprPtr expr;                      // Set / SetQuery / Evaluate / Return value (may be null)
    std::vector<ExprPtr> conditions;   // If: one per branch
    std::vector<Block> blocks;         // If: one per branch, then the else block when present
    enum RepeatMode { Forever, Times, While, Until, With } repeatMode = Forever;
    ExprPtr from, to, by;              // Repeat: Times uses `from`; While/Until `from` as the test
    Block body;
};

// A phrase of comparison words and the operator it stands for.
struct Phrase
{
    QStringList words;
    Op op;
};

// The phrases have to be written the way tokenise() delivers them: lower case, straight
// apostrophes and the single signs for less-or-equal and its like. Their order does not matter,
// since matchComparison() takes the longest match.
const std::vector<Phrase>& comparisonPhrases()
{
    static const std::vector<Phrase> phrases = [] {
        std::vector<Phrase> p;
        auto add = [&p](const char* words, Op op) {
            // Each word becomes an entry of its own and is compared with one token, so the number
            // of words is also the number of tokens to skip.
            p.push_back({QString::fromUtf8(words).split(QLatin1Char(' ')), op});
        };
        add("=", Op::Equal);
        add("\u2260", Op::NotEqual);
        add("<", Op::Less);
        add(">", Op::Greater);
        add("\u2264", Op::LessOrEqual);
        add("\u2265", Op::GreaterOrEqual);
        add("is", Op::Equal);
        add("equals", Op::Equal);
        add("equal to", Op::Equal);
        add("is equal to", Op::Equal);
        add("is equal", Op::Equal);
        add("is not", Op::NotEqual);
        add("isn't", Op::NotEqual);
        add("is not equal to", Op::NotEqual);
        add("isn't equal to", Op::NotEqual);
        add("does not equal", Op::NotEqual);
        add("doesn't equal", Op::NotEqual);
        add("is less than", Op::Less);
        add("less than", Op::Less);
        add("comes before", Op::Less);
        add("is greater than", Op::Greater);
        add("greater than", Op::Greater);
        add("comes after", Op::Greater);
        add("is less than or equal to", Op::LessOrEqual);
        add("less than or equal to", Op::LessOrEqual);
        add("is not greater than", Op::LessOrEqual);
        add("isn't greater than", Op::LessOrEqual);
        add("does not come after", Op::LessOrEqual);
        add("doesn't come after", Op::LessOrEqual);
        add("is greater than or equal to", Op::GreaterOrEqual);
        add("greater than or equal to", Op::GreaterOrEqual);
        add("is not less than", Op::GreaterOrEqual);
        add("isn't less than", Op::GreaterOrEqual);
        add("does not come before", Op::GreaterOrEqual);
        add("doesn't come before", Op::GreaterOrEqual);
        return p;
    }();
    return phrases;
}

// Separates the two precedence levels of comparison: these four are read by parseRelational() and
// bind tighter than equality.
bool isRelational(Op op)
{
    return op == Op::Less || op == Op::Greater || op == Op::LessOrEqual || op == Op::GreaterOrEqual;
}

// These words cannot name a variable unless they are written between bars. Words that have a
// meaning in one place only, such as "query", "integer" or "toward", are not in the list and
// remain free as names.
const QStringList& reservedWords()
{
    static const QStringList words = {
        QStringLiteral("set"), QStringLiteral("to"), QStringLiteral("if"), QStringLiteral("then"),
        QStringLiteral("else"), QStringLiteral("end"), QStringLiteral("repeat"), QStringLiteral("while"),
        QStringLiteral("until"), QStringLiteral("times"), QStringLiteral("with"), QStringLiteral("from"),
        QStringLiteral("by"), QStringLiteral("return"), QStringLiteral("exit"), QStringLiteral("tell"),
        QStringLiteral("application"), QStringLiteral("and"), QStringLiteral("or"), QStringLiteral("not"),
        QStringLiteral("div"), QStringLiteral("mod"), QStringLiteral("is"), QStringLiteral("as"),
        QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("pi"), QStringLiteral("result"),
        QStringLiteral("copy"), QStringLiteral("get"), QStringLiteral("local"), QStringLiteral("global"),
        QStringLiteral("round"), QStringLiteral("rounding"), QStringLiteral("of"), QStringLiteral("equals"),
        QStringLiteral("equal"), QStringLiteral("less"), QStringLiteral("greater"), QStringLiteral("than"),
        QStringLiteral("comes"), QStringLiteral("does"), QStringLiteral("isn't"), QStringLiteral("doesn't"),
    };
    return words;
}

// A recursive descent parser with one method per precedence level, from parseOr(), the loosest,
// down to parsePrimary(). Each method leaves the position on the first token it does not use. A
// failure is thrown and ends the parse, so the counters need no repair on that path.
class Parser
{
public:
    explicit Parser(std::vector<Token> tokens) : m_t(std::move(tokens)) {}

    Block parseScript()
    {
        Block b = parseBlock();
        // parseBlock() also stops at "end" and "else". At the top level nothing is open that they
        // could close, so either of them is an error here.
        if (peek().type != Token::End)
            fail(QStringLiteral("Expected end of script but found %1.").arg(describeToken(peek())));
        return b;
    }

private:
    const Token& peek(size_t ahead = 0) const
    {
        // Looking past the last token gives the End token again, so phrases can be tested several
        // words ahead without checking the length.
        const size_t k = std::min(m_pos + ahead, m_t.size() - 1);
        return m_t[k];
    }
    const Token& next() { return m_t[std::min(m_pos++, m_t.size() - 1)]; }
    bool isWord(const char* w, size_t ahead = 0) const
    {
        // A word between bars is never a keyword, and neither is a text in quotes with the same
        // letters.
        const Token& t = peek(ahead);
        return t.type == Token::Word && !t.quotedWord && t.text == QLatin1String(w);
    }
    bool isSymbol(const char* s) const
    {
        return peek().type == Token::Symbol && peek().text == QString::fromUtf8(s);
    }
    bool atLineEnd() const { return peek().type == Token::Newline || peek().type == Token::End; }
    void expectWord(const char* w)
    {
        if (!isWord(w))
            fail(QStringLiteral("Expected %1 but found %2.")
                     .arg(quoted(QString::fromLatin1(w)), describeToken(peek())));
        next();
    }
    void expectLineEnd()
    {
        if (!atLineEnd())
            fail(QStringLiteral("Expected end of line but found %1.").arg(describeToken(peek())));
    }

    // Counts the nesting of the methods that can reach themselves again, and counts back when the
    // method returns. A pair of parentheses costs two levels, one in parseExpression() and one in
    // parsePrimary(), so the limit of 200 is reached after fewer than 100 pairs.
    struct DepthGuard
    {
        explicit DepthGuard(int& d) : depth(d)
        {
            if (++depth > kMaxDepth)
                fail(QStringLiteral("The formula is nested too deeply."));
        }
        ~DepthGuard() { --depth; }
        int& depth;
    };

    ExprPtr make(Op op, std::vector<ExprPtr> args = {})
    {
        auto e = std::make_unique<Expr>();
        e->op = op;
        // Chains such as 1 + 1 + 1 are built by a loop, so DepthGuard does not see them grow, yet
        // each operator puts the tree so far one level further down. This height catches them;
        // without it, running or freeing a long sum would recurse once per operator.
        for (const ExprPtr& a : args)
            e->depth = std::max(e->depth, a->depth + 1);
        if (e->depth > kMaxDepth)
            fail(QStringLiteral("The formula is nested too deeply."));
        e->args = std::move(args);
        return e;
    }
    ExprPtr binary(Op op, ExprPtr a, ExprPtr b)
    {
        std::vector<ExprPtr> args;
        args.push_back(std::move(a));
        args.push_back(std::move(b));
        return make(op, std::move(args));
    }
    ExprPtr unary(Op op, ExprPtr a)
    {
        std::vector<ExprPtr> args;
        args.push_back(std::move(a));
        return make(op, std::move(args));
    }

    // --- statements ---------------------------------------------------------

    // Statements up to the end of the script or a line starting with "end" or "else".
    Block parseBlock()
    {
        DepthGuard guard(m_depth);
        Block block;
        while (true) {
            while (peek().type == Token::Newline)
                next();
            if (peek().type == Token::End || isWord("end") || isWord("else"))
                return block;
            block.push_back(parseStatement(false));
            expectLineEnd();
        }
    }

    // The word after "end" may be left out, so both "end" and "end repeat" close a repeat. Any
    // other word there fails the test for the line end.
    void parseEnd(const char* what)
    {
        if (!isWord("end"))
            fail(QStringLiteral("Expected \u201Cend\u201D but found %1.").arg(describeToken(peek())));
        next();
        if (isWord(what))
            next();
        expectLineEnd();
    }

    QString parseVariableName()
    {
        // The reference stays good after next(), because the tokens are never changed once the
        // parser has them.
        const Token& t = peek();
        if (t.type != Token::Word || (!t.quotedWord && reservedWords().contains(t.text)))
            fail(QStringLiteral("Expected a variable name but found %1.").arg(describeToken(t)));
        next();
        return t.text;
    }

    // The target of set / copy: a variable, or Query inside a tell to Skyloom.
    std::unique_ptr<Stmt> assignment(const Token& target, ExprPtr value)
    {
        auto s = std::make_unique<Stmt>();
        s->expr = std::move(value);
        // Outside a tell, or between bars, "query" is an ordinary variable. Inside one, setting it
        // sends the query, and the two answer words are refused as targets.
        if (m_tellDepth > 0 && target.type == Token::Word && !target.quotedWord) {
            if (target.text == QLatin1String("query")) {
                s->kind = Stmt::SetQuery;
                return s;
            }
            if (target.text == QLatin1String("queryresult") || target.text == QLatin1String("queryresultstring"))
                fail(QStringLiteral("Can\u2019t set %1: it can only be read.").arg(target.raw));
        }
        if (target.type != Token::Word || (!target.quotedWord && reservedWords().contains(target.text)))
            fail(QStringLiteral("Expected a variable name but found %1.").arg(describeToken(target)));
        s->kind = Stmt::Set;
        s->name = target.text;
        return s;
    }

    // `oneLine` is true for a statement that follows "then", "else" or "to" on the same line. A
    // repeat is refused there, as is an if or tell that would need lines of its own.
    std::unique_ptr<Stmt> parseStatement(bool oneLine)
    {
        if (isWord("set")) {
            next();
            const Token& target = next();
            expectWord("to");
            return assignment(target, parseExpression());
        }
        if (isWord("copy")) {
            next();
            ExprPtr value = parseExpression();
            expectWord("to");
            return assignment(next(), std::move(value));
        }
        if (isWord("get")) {
            next();
            auto s = std::make_unique<Stmt>();
            s->kind = Stmt::Evaluate;
            s->expr = parseExpression();
            return s;
        }
        if (isWord("return")) {
            next();
            auto s = std::make_unique<Stmt>();
            s->kind = Stmt::Return;
            // In "if a then return else set x to 1" the "else" belongs to the if, so it must not
            // be taken as the start of a value.
            if (!atLineEnd() && !isWord("else"))
                s->expr = parseExpression();
            return s;
        }
        if (isWord("exit")) {
            next();
            if (isWord("repeat"))
                next();
            // Because this is settled while parsing, an ExitRepeat flow always has a loop around
            // it when the formula runs.
            if (m_repeatDepth == 0)
                fail(QStringLiteral("\u201Cexit repeat\u201D can only be used inside a repeat."));
            auto s = std::make_unique<Stmt>();
            s->kind = Stmt::ExitRepeat;
            return s;
        }
        // Declarations are checked for valid names and otherwise have no effect: all variables
        // share one table in Machine. Reading a declared variable before it is set is still an
        // error.
        if (isWord("local") || isWord("global")) {
            next();
            parseVariableName();
            while (isSymbol(",")) {
                next();
                parseVariableName();
            }
            return std::make_unique<Stmt>();
        }
        if (isWord("if"))
            return parseIf(oneLine);
        if (isWord("tell"))
            return parseTell(oneLine);
        if (isWord("repeat")) {
            if (oneLine)
                fail(QStringLiteral("A repeat cannot be written on one line."));
            return parseRepeat();
        }
        if (isWord("end") || isWord("else") || isWord("then"))
            fail(QStringLiteral("Expected a statement but found %1.").arg(describeToken(peek())));
        auto s = std::make_unique<Stmt>();
        s->kind = Stmt::Evaluate;
        s->expr = parseExpression();
        return s;
    }

    // Fills `conditions` and `blocks` in parallel. An else adds a block without a condition, and
    // Machine recognises it by that. The word "then" may be left out.
    std::unique_ptr<Stmt> parseIf(bool oneLine)
    {
        DepthGuard guard(m_depth);
        next();   // if
        auto s = std::make_unique<Stmt>();
        s->kind = Stmt::If;
        s->conditions.push_back(parseExpression());
        if (isWord("then"))
            next();
        // Something left on the line means the one-line form. An else goes to the nearest if: in
        // "if a then if b then x else y" the inner call has already taken it when the outer one
        // looks.
        if (!atLineEnd()) {
            // if c then statement [else statement]
            Block then;
            then.push_back(parseStatement(true));
            s->blocks.push_back(std::move(then));
            if (isWord("else")) {
                next();
                Block otherwise;
                otherwise.push_back(parseStatement(true));
                s->blocks.push_back(std::move(otherwise));
            }
            return s;
        }
        if (oneLine)
            fail(QStringLiteral("Expected a statement but found end of line."));
        s->blocks.push_back(parseBlock());
        while (isWord("else")) {
            next();
            if (isWord("if")) {
                next();
                s->conditions.push_back(parseExpression());
                if (isWord("then"))
                    next();
                expectLineEnd();
                s->blocks.push_back(parseBlock());
                continue;
            }
            expectLineEnd();
            s->blocks.push_back(parseBlock());
            // Nothing may follow a plain else, so a second else is left for parseEnd(), which
            // reports it.
            break;
        }
        parseEnd("if");
        return s;
    }

    // The form is told from the word after "repeat"; nothing at all means an endless loop.
    // Whatever is neither while, until nor with must be a count followed by "times".
    std::unique_ptr<Stmt> parseRepeat()
    {
        DepthGuard guard(m_depth);
        next();   // repeat
        auto s = std::make_unique<Stmt>();
        s->kind = Stmt::Repeat;
        if (isWord("while") || isWord("until")) {
            s->repeatMode = isWord("while") ? Stmt::While : Stmt::Until;
            next();
            s->from = parseExpression();
        } else if (isWord("with")) {
            next();
            s->repeatMode = Stmt::With;
            s->name = parseVariableName();
            expectWord("from");
            s->from = parseExpression();
            expectWord("to");
            s->to = parseExpression();
            if (isWord("by")) {
                next();
                s->by = parseExpression();
            }
        } else if (!atLineEnd()) {
            s->repeatMode = Stmt::Times;
            s->from = parseExpression();
            expectWord("times");
        }
        expectLineEnd();
        // Raised only around the body, which is where "exit repeat" is allowed.
        ++m_repeatDepth;
        s->body = parseBlock();
        --m_repeatDepth;
        parseEnd("repeat");
        return s;
    }

    std::unique_ptr<Stmt> parseTell(bool oneLine)
    {
        DepthGuard guard(m_depth);
        next();   // tell
        if (!isWord("application"))
            fail(QStringLiteral("Only application \u201CSkyloom\u201D can be told here."));
        next();
        if (peek().type != Token::String)
            fail(QStringLiteral("Expected the application\u2019s name but found %1.").arg(describeToken(peek())));
        const QString app = next().text;
        if (app.compare(QLatin1String("Skyloom"), Qt::CaseInsensitive) != 0)
            fail(QStringLiteral("Only application \u201CSkyloom\u201D can be told here, not %1.").arg(quoted(app)));
        // While this is above 0, the words query, queryresult and queryresultstring have their
        // special meaning. That is decided during parsing, so Machine needs to know nothing about
        // tells.
        ++m_tellDepth;
        auto s = std::make_unique<Stmt>();
        s->kind = Stmt::If;   // a tell runs its block once: an if whose test is true
        s->conditions.push_back(make(Op::Literal));
        s->conditions.back()->literal = Value::boolean(true);
        if (isWord("to")) {
            next();
            Block one;
            one.push_back(parseStatement(true));
            s->blocks.push_back(std::move(one));
        } else {
            if (oneLine)
                fail(QStringLiteral("Expected \u201Cto\u201D but found %1.").arg(describeToken(peek())));
            expectLineEnd();
            s->blocks.push_back(parseBlock());
            parseEnd("tell");
        }
        --m_tellDepth;
        return s;
    }

    // --- expressions --------------------------------------------------------

    ExprPtr parseExpression()
    {
        // Entered again for each parenthesis and list item, so the nesting is counted here.
        DepthGuard guard(m_depth);
        return parseOr();
    }

    ExprPtr parseOr()
    {
        // The loop makes "a or b or c" lean to the left, as (a or b) or c. The other binary levels
        // work in the same way, except for the power.
        ExprPtr e = parseAnd();
        while (isWord("or")) {
            next();
            e = binary(Op::Or, std::move(e), parseAnd());
        }
        return e;
    }

    ExprPtr parseAnd()
    {
        ExprPtr e = parseNot();
        while (isWord("and")) {
            next();
            e = binary(Op::And, std::move(e), parseNot());
        }
        return e;
    }

    ExprPtr parseNot()
    {
        // "not" stands above the comparisons, so "not a = b" means not (a = b). On the right of a
        // comparison it needs parentheses, since parsePrimary() refuses the bare word.
        if (isWord("not")) {
            DepthGuard guard(m_depth);
            next();
            return unary(Op::Not, parseNot());
        }
        return parseEquality();
    }

    // The longest comparison phrase at the current token, and its length.
    const Phrase* matchComparison(size_t* length) const
    {
        const Phrase* best = nullptr;
        for (const Phrase& p : comparisonPhrases()) {
            // Only a longer phrase can replace the best one. For "x is not less than 3" the
            // matches are "is", then "is not", then "is not less than", and the last one gives
            // greater-or-equal. Taking the first match would leave "not less than" unread.
            if (best && p.words.size() <= best->words.size())
                continue;
            bool match = true;
            for (int k = 0; k < p.words.size() && match; ++k) {
                const Token& t = peek(size_t(k));
                match = (t.type == Token::Word && !t.quotedWord) || t.type == Token::Symbol;
                match = match && t.text == p.words[k];
            }
            if (match)
                best = &p;
        }
        if (best)
            *length = size_t(best->words.size());
        return best;
    }

    ExprPtr parseEquality()
    {
        ExprPtr e = parseRelational();
        size_t n = 0;
        while (const Phrase* p = matchComparison(&n)) {
            // parseRelational() has already taken every relational phrase at this place, so what
            // follows is an equality. "1 < 2 = true" therefore compares the outcome of 1 < 2 with
            // true.
            if (isRelational(p->op))
                break;
            m_pos += n;
            e = binary(p->op, std::move(e), parseRelational());
        }
        return e;
    }

    ExprPtr parseRelational()
    {
        ExprPtr e = parseAs();
        size_t n = 0;
        while (const Phrase* p = matchComparison(&n)) {
            if (!isRelational(p->op))
                break;
            m_pos += n;
            e = binary(p->op, std::move(e), parseAs());
        }
        return e;
    }

    // A coercion binds looser than joining and arithmetic: "1" & 2 as integer turns the joined
    // "12" into 12. Several can follow each other and apply from left to right.
    ExprPtr parseAs()
    {
        ExprPtr e = parseConcat();
        while (isWord("as")) {
            next();
            const Token& t = next();
            Coercion c;
            if (t.text == QLatin1String("integer"))
                c = Coercion::Integer;
            else if (t.text == QLatin1String("real"))
                c = Coercion::Real;
            else if (t.text == QLatin1String("number"))
                c = Coercion::Number;
            else if (t.text == QLatin1String("text") || t.text == QLatin1String("string"))
                c = Coercion::Text;
            else
                fail(QStringLiteral("Expected integer, real, number or text but found %1.").arg(describeToken(t)));
            e = unary(Op::As, std::move(e));
            e->mode = int(c);
        }
        return e;
    }

    ExprPtr parseConcat()
    {
        ExprPtr e = parseAdditive();
        while (isSymbol("&")) {
            next();
            e = binary(Op::Concat, std::move(e), parseAdditive());
        }
        return e;
    }

    // Stands below "&" in the chain of calls, so sums are worked out before joining: "a" & 1 + 2
    // gives "a3".
    ExprPtr parseAdditive()
    {
        ExprPtr e = parseMultiplicative();
        while (isSymbol("+") || isSymbol("-")) {
            const Op op = next().text == QLatin1String("+") ? Op::Add : Op::Subtract;
            e = binary(op, std::move(e), parseMultiplicative());
        }
        return e;
    }

    ExprPtr parseMultiplicative()
    {
        ExprPtr e = parsePower();
        while (true) {
            Op op;
            if (isSymbol("*"))
                op = Op::Multiply;
            else if (isSymbol("/"))
                op = Op::Divide;
            else if (isWord("div"))
                op = Op::Div;
            else if (isWord("mod"))
                op = Op::Mod;
            else
                return e;
            next();
            e = binary(op, std::move(e), parsePower());
        }
    }

    // ^ is right-associative, and binds looser than a unary minus: -2 ^ 2 is 4.0.
    ExprPtr parsePower()
    {
        ExprPtr base = parseUnary();
        if (!isSymbol("^"))
            return base;
        DepthGuard guard(m_depth);
        next();
        // The right side calls this method again, which is what groups to the right: 2 ^ 3 ^ 2 is
        // 2 ^ 9 = 512.0. It also goes through parseUnary(), so 2 ^ -1 works and gives 0.5.
        return binary(Op::Power, std::move(base), parsePower());
    }

    ExprPtr parseUnary()
    {
        // Signs may be repeated, as in "- -3", and each one costs a level of nesting.
        if (isSymbol("-") || isSymbol("+")) {
            DepthGuard guard(m_depth);
            const Op op = next().text == QLatin1String("-") ? Op::Negate : Op::Plus;
            return unary(op, parseUnary());
        }
        return parsePrimary();
    }

    // Reads a single operand. The order of the word tests matters: true, false, pi, result and
    // round are reserved words too, so they must be recognised before the general refusal of
    // reserved words.
    ExprPtr parsePrimary()
    {
        DepthGuard guard(m_depth);
        const Token& t = peek();
        if (t.type == Token::Number) {
            next();
            ExprPtr e = make(Op::Literal);
            e->literal = t.number;
            return e;
        }
        if (t.type == Token::String) {
            next();
            ExprPtr e = make(Op::Literal);
            e->literal = Value::text(t.text);
            return e;
        }
        if (isSymbol("(")) {
            next();
            ExprPtr e = parseExpression();
            if (!isSymbol(")"))
                fail(QStringLiteral("Expected \u201C)\u201D but found %1.").arg(describeToken(peek())));
            next();
            return e;
        }
        if (isSymbol("{")) {
            next();
            std::vector<ExprPtr> items;
            if (!isSymbol("}")) {
                items.push_back(parseExpression());
                while (isSymbol(",")) {
                    next();
                    items.push_back(parseExpression());
                }
            }
            if (!isSymbol("}"))
                fail(QStringLiteral("Expected \u201C}\u201D but found %1.").arg(describeToken(peek())));
            next();
            return make(Op::ListOf, std::move(items));
        }
        if (t.type == Token::Word && !t.quotedWord) {
            if (t.text == QLatin1String("true") || t.text == QLatin1String("false")) {
                next();
                ExprPtr e = make(Op::Literal);
                e->literal = Value::boolean(t.text == QLatin1String("true"));
                return e;
            }
            if (t.text == QLatin1String("pi")) {
                next();
                ExprPtr e = make(Op::Literal);
                e->literal = Value::real(std::numbers::pi);
                return e;
            }
            if (t.text == QLatin1String("result")) {
                next();
                return make(Op::LastResult);
            }
            if (t.text == QLatin1String("round"))
                return parseRound();
            // Outside a tell these two words fall through to the end and become plain variables.
            if (m_tellDepth > 0 && t.text == QLatin1String("queryresult")) {
                next();
                return make(Op::QueryResult);
            }
            if (m_tellDepth > 0 && t.text == QLatin1String("queryresultstring")) {
                next();
                return make(Op::QueryResultString);
            }
            if (reservedWords().contains(t.text))
                fail(QStringLiteral("Expected an expression but found %1.").arg(describeToken(t)));
        }
        if (t.type == Token::Word) {
            next();
            ExprPtr e = make(Op::Variable);
            e->name = t.text;
            e->raw = t.raw;
            return e;
        }
        fail(QStringLiteral("Expected an expression but found %1.").arg(describeToken(t)));
    }

    // round x [rounding up | down | toward zero | to nearest | as taught in school]
    ExprPtr parseRound()
    {
        next();
        ExprPtr e = unary(Op::Round, parseConcat());
        Rounding mode = Rounding::Nearest;
        if (isWord("rounding")) {
            next();
            if (isWord("up")) {
                next();
                mode = Rounding::Up;
            } else if (isWord("down")) {
                next();
                mode = Rounding::Down;
            } else if (isWord("toward") && isWord("zero", 1)) {
                m_pos += 2;
                mode = Rounding::TowardZero;
            } else if (isWord("to") && isWord("nearest", 1)) {
                m_pos += 2;
                mode = Rounding::Nearest;
            } else if (isWord("as") && isWord("taught", 1) && isWord("in", 2) && isWord("school", 3)) {
                m_pos += 4;
                mode = Rounding::AsTaughtInSchool;
            } else {
                fail(QStringLiteral("Expected up, down, toward zero, to nearest or as taught in school but "
                                    "found %1.")
                         .arg(describeToken(peek())));
            }
        }
        e->mode = int(mode);
        return e;
    }

    std::vector<Token> m_t;
    size_t m_pos = 0;
    int m_depth = 0;
    int m_tellDepth = 0;
    int m_repeatDepth = 0;
};

// ---------------------------------------------------------------------------
// Running

class Machine
{
public:
    Machine(const FormulaEvaluator::QueryHook& query, qint64 budget) : m_query(query), m_budget(budget) {}

    // Tells the enclosing blocks how a statement ended. ExitRepeat is used up by the nearest loop,
    // while Return passes through every level and ends the script.
    enum class Flow { Normal, ExitRepeat, Return };

    Flow exec(const Block& block)
    {
        for (const auto& s : block) {
            const Flow f = exec(*s);
            if (f != Flow::Normal)
                return f;
        }
        return Flow::Normal;
    }

    // What the last statement with a value left behind, or Nothing if no such statement ran.
    Value result() const { return m_result; }
    bool queryFailed() const { return m_queryFailed; }
    qint64 steps() const { return m_steps; }

private:
    void step() { spend(1); }
    // Each statement, expression node and loop pass costs a step, as does each comparison for
    // equality. "set x to 1 + 2" costs 4: the statement, the sum and the two numbers.
    void spend(qint64 steps)
    {
        m_steps += steps;
        if (m_steps > m_budget) {
            // The count is pinned so that steps() reports at most the budget plus one, however
            // large the last expense was.
            m_steps = m_budget + 1;
            fail(QStringLiteral("The formula was stopped after %1 steps: it ran too long.").arg(m_budget));
        }
    }

    Flow exec(const Stmt& s)
    {
        step();
        switch (s.kind) {
        case Stmt::Set: {
            Value v = eval(*s.expr);
            // The value is copied into the table first and only then moved into the result. In the
            // other order the table would get an emptied value.
            m_vars.insert(s.name, v);
            m_result = std::move(v);
            return Flow::Normal;
        }
        case Stmt::SetQuery: {
            // The query has to be text, so a number is converted and a list is an error. The text
            // sent also becomes the result; the answer is kept apart, for the two answer words.
            Value v = Value::text(asText(eval(*s.expr)));
            runQuery(v.s);
            m_result = std::move(v);
            return Flow::Normal;
        }
        case Stmt::Evaluate:
            m_result = eval(*s.expr);
            return Flow::Normal;
        case Stmt::Return:
            m_result = s.expr ? eval(*s.expr) : Value();
            return Flow::Return;
        case Stmt::ExitRepeat:
            return Flow::ExitRepeat;
        case Stmt::If:
            for (size_t k = 0; k < s.blocks.size(); ++k) {
                // There is at most one more block than conditions, and the extra one is the else:
                // past the last condition it runs without a test. The conditions after the first
                // true one are not evaluated.
                if (k >= s.conditions.size() || asBoolean(eval(*s.conditions[k])))
                    return exec(s.blocks[k]);
            }
            return Flow::Normal;
        case Stmt::Repeat:
            return repeat(s);
        case Stmt::Nothing:
            return Flow::Normal;
        }
        return Flow::Normal;
    }

    // One pass of a loop body; true when the loop should end, with `flow` set.
    bool body(const Stmt& s, Flow* flow)
    {
        // Charged even when the body is empty. Without it, an endless repeat with no statements
        // would never use up the budget.
        step();
        const Flow f = exec(s.body);
        // The exit ends here and `flow` stays Normal, so the statements after the loop go on
        // running.
        if (f == Flow::ExitRepeat)
            return true;
        if (f == Flow::Return) {
            *flow = Flow::Return;
            return true;
        }
        return false;
    }

    Flow repeat(const Stmt& s)
    {
        Flow flow = Flow::Normal;
        switch (s.repeatMode) {
        case Stmt::Forever:
            while (!body(s, &flow)) {}
            break;
        case Stmt::Times: {
            const Value n = asNumber(eval(*s.from));
            // A count with a fraction goes to the nearest whole number, halves to the even one:
            // 2.5 gives two passes and 3.5 gives four. Zero or less gives none. Counting in a
            // double allows counts beyond the range of qint64, which the budget then cuts short.
            const double count = n.kind == Value::Integer ? double(n.i) : std::nearbyint(n.r);
            for (double k = 0; k < count; ++k)
                if (body(s, &flow))
                    break;
            break;
        }
        case Stmt::While:
            while (asBoolean(eval(*s.from)))
                if (body(s, &flow))
                    break;
            break;
        case Stmt::Until:
            while (!asBoolean(eval(*s.from)))
                if (body(s, &flow))
                    break;
            break;
        case Stmt::With: {
            // The bounds and the step are read once, before the first pass, so changing their
            // variables inside the loop has no effect on it.
            const Value a = asNumber(eval(*s.from));
            const Value b = asNumber(eval(*s.to));
            const Value c = s.by ? asNumber(eval(*s.by)) : Value::integer(1);
            const bool whole = a.kind == Value::Integer && b.kind == Value::Integer && c.kind == Value::Integer;
            const double step = c.number();
            // The sign of the step picks the direction: 1 to 10 by 4 gives 1, 5, 9, and 5 to 1 by
            // -2 gives 5, 3, 1. Without "by" the step is 1, so 5 to 1 makes no pass.
            for (double x = a.number(); step >= 0 ? x <= b.number() : x >= b.number(); x += step) {
                // The counter is `x`, not the variable. The body may set the variable, but the
                // next pass overwrites it, and after the loop it keeps the last value it had.
                m_vars.insert(s.name, whole ? wholeOrReal(x) : Value::real(x));
                if (body(s, &flow))
                    break;
            }
            break;
        }
        }
        return flow;
    }

    void runQuery(const QString& query)
    {
        FormulaEvaluator::QueryAnswer answer;
        if (m_query)
            answer = m_query(query);
        // A failed query does not stop the formula; it puts the fixed failure value and text in
        // place of an answer, and the script can go on. The flag is never cleared again, so one
        // failure marks the whole run even if later queries succeed.
        if (!answer.ok) {
            answer.value = FormulaEvaluator::kFailedQueryValue;
            answer.text = FormulaEvaluator::failedQueryText();
            m_queryFailed = true;
        }
        m_queryValue = answer.value;
        m_queryText = answer.text;
        m_haveQuery = true;
    }

    void needQuery()
    {
        if (!m_haveQuery) {
            // Reading an answer before asking a question reads a failed query.
            m_queryValue = FormulaEvaluator::kFailedQueryValue;
            m_queryText = FormulaEvaluator::failedQueryText();
            m_queryFailed = true;
            m_haveQuery = true;
        }
    }

    // Computes a node from its operands by recursion, whose depth is bounded because make() limits
    // the height of the tree. Operands are converted to the kind the operator needs before it is
    // applied.
    Value eval(const Expr& e)
    {
        step();
        switch (e.op) {
        case Op::Literal:
            return e.literal;
        case Op::Variable: {
            const auto it = m_vars.constFind(e.name);
            if (it == m_vars.cend())
                fail(QStringLiteral("The variable %1 is not defined.").arg(e.raw));
            return it.value();
        }
        case Op::LastResult:
            return m_result;
        case Op::QueryResult:
            needQuery();
            return Value::real(m_queryValue);
        case Op::QueryResultString:
            needQuery();
            return Value::text(m_queryText);
        case Op::Negate: {
            const Value v = asNumber(eval(*e.args[0]));
            return v.kind == Value::Integer ? Value::integer(-v.i) : Value::real(-v.r);
        }
        case Op::Plus:
            return asNumber(eval(*e.args[0]));
        case Op::Not:
            return Value::boolean(!asBoolean(eval(*e.args[0])));
        case Op::And:
            // The right side is evaluated only when the left one does not settle the answer, so "x
            // > 0 and 10 / x > 1" does not divide when x is 0. The same holds for "or" below.
            return Value::boolean(asBoolean(eval(*e.args[0])) && asBoolean(eval(*e.args[1])));
        case Op::Or:
            return Value::boolean(asBoolean(eval(*e.args[0])) || asBoolean(eval(*e.args[1])));
        case Op::Add:
        case Op::Subtract:
        case Op::Multiply:
        case Op::Divide:
        case Op::Div:
        case Op::Mod:
        case Op::Power:
            return arithmetic(e.op, asNumber(eval(*e.args[0])), asNumber(eval(*e.args[1])));
        case Op::Concat:
            return concat(eval(*e.args[0]), eval(*e.args[1]));
        case Op::Equal:
            return Value::boolean(equal(eval(*e.args[0]), eval(*e.args[1])));
        case Op::NotEqual:
            return Value::boolean(!equal(eval(*e.args[0]), eval(*e.args[1])));
        case Op::Less:
        case Op::Greater:
        case Op::LessOrEqual:
        case Op::GreaterOrEqual: {
            const int c = compare(eval(*e.args[0]), eval(*e.args[1]));
            switch (e.op) {
            case Op::Less: return Value::boolean(c < 0);
            case Op::Greater: return Value::boolean(c > 0);
            case Op::LessOrEqual: return Value::boolean(c <= 0);
            default: return Value::boolean(c >= 0);
            }
        }
        case Op::As:
            return coerce(eval(*e.args[0]), Coercion(e.mode));
        case Op::ListOf: {
            std::vector<Value> items;
            items.reserve(e.args.size());
            for (const ExprPtr& a : e.args)
                items.push_back(eval(*a));
            return makeList(std::move(items));
        }
        case Op::Round:
            return round(asNumber(eval(*e.args[0])), Rounding(e.mode));
        }
        return Value();
    }

    // Two integers are worked out exactly as whole numbers, and the result stays an integer while
    // it fits. As soon as one side is real, the result is a real, apart from "div".
    static Value arithmetic(Op op, const Value& a, const Value& b)
    {
        const bool whole = a.kind == Value::Integer && b.kind == Value::Integer;
        const double x = a.number();
        const double y = b.number();
        auto byZero = [&] {
            fail(QStringLiteral("Can\u2019t divide %1 by zero.").arg(describe(a)));
        };
        switch (op) {
        case Op::Add: return whole ? wholeOrReal(double(a.i + b.i)) : checkedReal(x + y);
        case Op::Subtract: return whole ? wholeOrReal(double(a.i - b.i)) : checkedReal(x - y);
        case Op::Multiply: return whole ? wholeOrReal(double(a.i * b.i)) : checkedReal(x * y);
        case Op::Divide:
            // Both kinds of zero are caught, the integer and the real. For "div" and "mod" of
            // integers this must come first, because dividing by zero is undefined for whole
            // numbers in C++.
            if (y == 0)
                byZero();
            // Division always gives a real, even when it comes out even: 6 / 3 is 2.0.
            return checkedReal(x / y);
        case Op::Div:
            if (y == 0)
                byZero();
            // Integer division drops the fraction, as trunc() does for reals, so both round toward
            // zero: -7 div 2 is -3, and 7.5 div 2 is 3.
            if (whole)
                return Value::integer(a.i / b.i);
            return wholeOrReal(std::trunc(x / y));
        case Op::Mod:
            if (y == 0)
                byZero();
            // The remainder takes the sign of the left side, for integers and for fmod() alike: -7
            // mod 2 is -1 and 7.5 mod 2 is 1.5.
            if (whole)
                return Value::integer(a.i % b.i);
            return checkedReal(std::fmod(x, y));
        case Op::Power: {
            const double p = std::pow(x, y);
            // pow() gives NaN when there is no real answer, as for a negative number raised to
            // 0.5. That gets a message of its own before checkedReal() would call the result too
            // large.
            if (std::isnan(p))
                fail(QStringLiteral("Can\u2019t raise %1 to the power %2.").arg(describe(a), describe(b)));
            return checkedReal(p);
        }
        default:
            break;
        }
        return Value();
    }

    Value concat(const Value& a, const Value& b)
    {
        // The left side decides the kind of result: "a" & 1 is the text "a1", while 1 & "a" is the
        // list {1, "a"}.
        if (a.kind == Value::Text) {
            QString s = a.s + asText(b);
            if (s.size() > kMaxTextLength)
                fail(QStringLiteral("The text grew too long."));
            return Value::text(std::move(s));
        }
        // Lists are joined item by item and a single value counts as one item, so {1} & {2, 3}
        // gives {1, 2, 3}. To add a list as one item it has to be wrapped: {1} & {{2, 3}}. The
        // length is tested before any memory is reserved.
        const size_t count = (a.kind == Value::List ? a.list->items.size() : 1)
                             + (b.kind == Value::List ? b.list->items.size() : 1);
        if (count > kMaxListLength)
            fail(QStringLiteral("The list grew too long."));
        std::vector<Value> items;
        items.reserve(count);
        auto append = [&](const Value& v) {
            if (v.kind == Value::List)
                items.insert(items.end(), v.list->items.begin(), v.list->items.end());
            else
                items.push_back(v);
        };
        append(a);
        append(b);
        // Copying the elements costs a step each.
        spend(qint64(count));
        return makeList(std::move(items));
    }

    // Each pair of elements compared costs a step, so comparing large lists
    // stays within the budget; the depth of lists is bounded when they are made.
    bool equal(const Value& a, const Value& b)
    {
        step();
        // Numbers are compared by value whatever their kind, so 1 = 1.0 is true. Otherwise
        // different kinds are simply unequal, not an error: "1" = 1 is false.
        if (a.isNumber() && b.isNumber())
            return a.number() == b.number();
        if (a.kind != b.kind)
            return false;
        switch (a.kind) {
        case Value::Nothing: return true;
        case Value::Boolean: return a.b == b.b;
        case Value::Text: return a.s.compare(b.s, Qt::CaseInsensitive) == 0;
        case Value::List: {
            const std::vector<Value>& x = a.list->items;
            const std::vector<Value>& y = b.list->items;
            // Two values that share one list need no walk.
            if (a.list == b.list)
                return true;
            // The stored element counts tell many different lists apart at once, before any items
            // are compared.
            if (x.size() != y.size() || a.list->elements != b.list->elements)
                return false;
            for (size_t k = 0; k < x.size(); ++k)
                if (!equal(x[k], y[k]))
                    return false;
            return true;
        }
        default: return false;
        }
    }

    // Texts compare with texts, numbers with numbers; the right side takes
    // the left side's kind.
    static int compare(const Value& a, const Value& b)
    {
        // "10" < 9 compares the texts "10" and "9" and is true, while 10 < "9" compares numbers
        // and is false. Case is ignored, as in equal(). A left side that is neither text nor
        // number is an error.
        if (a.kind == Value::Text) {
            const int c = a.s.compare(asText(b), Qt::CaseInsensitive);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        if (!a.isNumber())
            fail(QStringLiteral("Can\u2019t compare %1 with %2.").arg(describe(a), describe(b)));
        const double x = a.number();
        const double y = asNumber(b).number();
        return x < y ? -1 : (x > y ? 1 : 0);
    }

    // Carries out "as". Each branch goes through asText() or asNumber(), so a value that cannot be
    // converted fails with their message.
    static Value coerce(const Value& v, Coercion c)
    {
        switch (c) {
        case Coercion::Text:
            return Value::text(asText(v));
        case Coercion::Number:
            return asNumber(v);
        case Coercion::Real:
            return Value::real(asNumber(v).number());
        case Coercion::Integer: {
            const Value n = asNumber(v);
            if (n.kind == Value::Integer)
                return n;
            const double r = std::nearbyint(n.r);   // to nearest, halves to even
            // Asked for an integer, a number out of range is an error here, where arithmetic would
            // go over to a real.
            if (std::fabs(r) > double(kMaxInteger))
                fail(QStringLiteral("Can\u2019t make %1 into type integer.").arg(describe(n)));
            return Value::integer(qint64(r));
        }
        }
        return v;
    }

    // Integers need no rounding. Of the modes, Nearest turns 2.5 into 2 and AsTaughtInSchool turns
    // it into 3; for -2.5, Up and TowardZero give -2, Down and AsTaughtInSchool give -3. A result
    // over the integer limit stays a real.
    static Value round(const Value& n, Rounding mode)
    {
        if (n.kind == Value::Integer)
            return n;
        double r = n.r;
        switch (mode) {
        case Rounding::Nearest: r = std::nearbyint(r); break;
        case Rounding::Up: r = std::ceil(r); break;
        case Rounding::Down: r = std::floor(r); break;
        case Rounding::TowardZero: r = std::trunc(r); break;
        case Rounding::AsTaughtInSchool: r = std::round(r); break;
        }
        return wholeOrReal(r);
    }

    // Only a reference, so the evaluator's hook has to outlive the machine; run() makes sure of
    // that by keeping the machine local.
    const FormulaEvaluator::QueryHook& m_query;
    qint64 m_budget;
    qint64 m_steps = 0;
    QHash<QString, Value> m_vars;
    Value m_result;
    bool m_haveQuery = false;
    double m_queryValue = 0.0;
    QString m_queryText;
    bool m_queryFailed = false;
};

} // namespace

FormulaEvaluator::FormulaEvaluator(QueryHook query, qint64 stepBudget)
    : m_query(std::move(query)), m_budget(stepBudget)
{
}

// Never lets a script's failure out as an exception: it comes back as an Error result with the
// message in `text`. Numbers and booleans come back in `value`, texts in `text`, and a list or a
// missing value only by its type.
FormulaEvaluator::Result FormulaEvaluator::run(const QString& source) const
{
    Result out;
    if (source.size() > kMaxSourceLength) {
        out.type = ResultType::Error;
        out.text = QStringLiteral("The formula is too long.");
        return out;
    }
    // Made outside the try block so that the catch can still read how many steps were used and
    // whether a query failed. After a syntax error these are 0 and false, since nothing has run.
    Machine machine(m_query, m_budget);
    try {
        Parser parser(tokenise(source));
        const Block script = parser.parseScript();
        // The returned flow can be ignored: a "return" and reaching the last line both leave their
        // value in the machine's result.
        machine.exec(script);
    } catch (const ScriptError& e) {
        out.type = ResultType::Error;
        out.text = e.message;
        out.queryFailed = machine.queryFailed();
        out.steps = machine.steps();
        return out;
    }
    const Value v = machine.result();
    out.queryFailed = machine.queryFailed();
    out.steps = machine.steps();
    switch (v.kind) {
    case Value::Nothing: out.type = ResultType::Nothing; break;
    case Value::List: out.type = ResultType::List; break;
    case Value::Integer:
        out.type = ResultType::Integer;
        out.value = double(v.i);
        break;
    case Value::Real:
        if (!std::isfinite(v.r)) {
            // A query's answer is the only number that arrives unchecked.
            out.type = ResultType::Error;
            out.text = QStringLiteral("The result of a numeric operation was too large.");
            break;
        }
        out.type = ResultType::Real;
        out.value = v.r;
        break;
    case Value::Boolean:
        out.type = ResultType::Boolean;
        out.value = v.b ? 1.0 : 0.0;
        break;
    case Value::Text:
        out.type = ResultType::Text;
        out.text = v.s;
        break;
    }
    return out;
}

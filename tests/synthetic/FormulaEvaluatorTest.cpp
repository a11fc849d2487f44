// The formula language: arithmetic with AppleScript's integer and real
// rules, comparisons, if and repeat, queries to Skyloom, and everything else
// refused.
#include <QStringList>
#include <gtest/gtest.h>

#include "synthetic/FormulaEvaluator.h"

namespace {

using Type = FormulaEvaluator::ResultType;

// Runs short formulas through FormulaEvaluator and checks the type, value or text of the Result
// that comes back. Plain cases sit in tables that share one parameterised test, which makes a
// fresh evaluator for each case, so no variable carries over. The bounds on nesting, list size and
// steps have tests of their own, as do queries, which the evaluator passes to a callback given to
// its constructor. A refused formula comes back as a Result of type Error with the message in its
// text.
struct Case
{
    const char* formula;
    Type type;
    double value;        // Integer, Real, Boolean
    const char* text;    // Error: a part of the message; Text: the text
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of Case. Without it a failing case would be shown as raw bytes instead of its
// formula.
std::ostream& operator<<(std::ostream& os, const Case& c)
{
    return os << c.formula;
}

// The three lists below instantiate this one fixture, so a new group of cases needs only a list
// with a prefix of its own.
class FormulaTable : public ::testing::TestWithParam<Case>
{
};

// Nothing and List cases are checked by type alone; their value and text fields are never
// compared.
TEST_P(FormulaTable, GivesTheExpectedResult)
{
    const Case& c = GetParam();
    const FormulaEvaluator::Result r = FormulaEvaluator().run(QString::fromUtf8(c.formula));
    // A wrong type ends the test here, because the field compared next depends on it. The text is
    // printed since it holds the message when a formula failed unexpectedly.
    ASSERT_EQ(int(r.type), int(c.type)) << r.text.toStdString();
    // A Boolean result carries its truth in value, as 1 or 0.
    if (c.type == Type::Integer || c.type == Type::Real || c.type == Type::Boolean) {
        EXPECT_DOUBLE_EQ(r.value, c.value);
    } else if (c.type == Type::Error) {
        // A fragment is enough, so a case can name just the part of the message that matters to
        // it.
        EXPECT_TRUE(r.text.contains(QString::fromUtf8(c.text))) << r.text.toStdString();
    } else if (c.type == Type::Text) {
        EXPECT_EQ(r.text, QString::fromUtf8(c.text));
    }
}

// "/" and "^" give a Real even for whole operands, while div cuts towards zero: -7 div 2 is -3,
// and -7 mod 3 is then -1. Powers group from the right, so 2 ^ 3 ^ 2 is 2 ^ 9 = 512, but the minus
// sign binds tighter, so -2 ^ 2 is 4. 536870911 is still an Integer; one more gives a Real. "as
// integer" rounds halves to the even neighbour (2.5 to 2, 3.5 to 4), unlike the school rule, which
// takes 2.5 to 3.
INSTANTIATE_TEST_SUITE_P(
    Arithmetic, FormulaTable,
    ::testing::Values(
        Case{"5 * -1", Type::Integer, -5, ""},
        Case{"1 + 2 * 3", Type::Integer, 7, ""},
        Case{"(1 + 2) * 3", Type::Integer, 9, ""},
        Case{"6 / 2", Type::Real, 3.0, ""},
        Case{"7 / 2", Type::Real, 3.5, ""},
        Case{"7 div 2", Type::Integer, 3, ""},
        Case{"-7 div 2", Type::Integer, -3, ""},
        Case{"7.9 div 2", Type::Integer, 3, ""},
        Case{"-7 mod 3", Type::Integer, -1, ""},
        Case{"7.5 mod 2", Type::Real, 1.5, ""},
        Case{"2 ^ 3", Type::Real, 8.0, ""},
        Case{"2 ^ 3 ^ 2", Type::Real, 512.0, ""},
        Case{"-2 ^ 2", Type::Real, 4.0, ""},
        Case{"1.5 + 1.5", Type::Real, 3.0, ""},
        Case{"536870911 + 1", Type::Real, 536870912.0, ""},
        Case{"2.5 as integer", Type::Integer, 2, ""},
        Case{"3.5 as integer", Type::Integer, 4, ""},
        Case{"round 2.5 rounding as taught in school", Type::Integer, 3, ""},
        Case{"round 7 / 2 rounding down", Type::Integer, 3, ""},
        Case{"\"2.5\" + 1", Type::Real, 3.5, ""},
        Case{"set X to 2\nx * 3", Type::Integer, 6, ""},
        Case{"-- first\n(* a (* nested *) block *)\n# hash\n4 -- tail", Type::Integer, 4, ""},
        Case{"set a to 1 + \u00AC\n 2\na", Type::Integer, 3, ""},
        Case{"1 / 0", Type::Error, 0, "Can\u2019t divide 1 by zero."},
        Case{"5 mod 0", Type::Error, 0, "by zero"},
        Case{"10.0 ^ 400", Type::Error, 0, "too large"},
        Case{"\"abc\" * 2", Type::Error, 0, "Can\u2019t make \"abc\" into type number."}));

// Texts compare without regard to case, but a number never equals a text, although arithmetic
// would convert "2.5". "not" binds tighter than "or": not (1 = 1) or 1 + 1 = 2 is false or true,
// hence 1, where negating the whole line would give 0. A condition must be a real boolean; 1 is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Comparisons, FormulaTable,
    ::testing::Values(
        Case{"3 = 3.0", Type::Boolean, 1, ""},
        Case{"3 \u2260 4", Type::Boolean, 1, ""},
        Case{"3 is not 3", Type::Boolean, 0, ""},
        Case{"3 isn't 4", Type::Boolean, 1, ""},
        Case{"3 <= 3 and 4 >= 5", Type::Boolean, 0, ""},
        Case{"3 \u2264 3 or 4 \u2265 5", Type::Boolean, 1, ""},
        Case{"2 is less than 3", Type::Boolean, 1, ""},
        Case{"2 comes after 3", Type::Boolean, 0, ""},
        Case{"3 is greater than or equal to 3", Type::Boolean, 1, ""},
        Case{"4 is less than or equal to 3", Type::Boolean, 0, ""},
        Case{"4 is not less than 4", Type::Boolean, 1, ""},
        Case{"not (1 = 1) or 1 + 1 = 2", Type::Boolean, 1, ""},
        Case{"\"Rain\" = \"rain\"", Type::Boolean, 1, ""},
        Case{"3 = \"3\"", Type::Boolean, 0, ""},
        Case{"if 1 then 2", Type::Error, 0, "Can\u2019t make 1 into type boolean."}));

// A script's result is that of the last statement that gave one, or of "return". The counted loop
// by -3 adds 10 + 7 + 4 + 1 = 22, and the "until" loop runs through 1, 3, 9, 27, 81. Even a loop
// with an empty body uses up steps, so it ends with an error and does not hang. Thirty doublings
// of a text would reach 2^30 characters, so its length has a bound apart from the steps.
INSTANTIATE_TEST_SUITE_P(
    Statements, FormulaTable,
    ::testing::Values(
        Case{"if 3 > 2 then\n  set v to 1\nelse\n  set v to 2\nend if\nv", Type::Integer, 1, ""},
        Case{"set t to 15\nif t < 0 then\n 1\nelse if t < 10 then\n 2\nelse\n 3\nend if", Type::Integer, 3, ""},
        Case{"if 2 \u2265 3 then 10 else 20", Type::Integer, 20, ""},
        Case{"if 2 > 3 then set x to 1\n7", Type::Integer, 7, ""},
        Case{"set s to 0\nrepeat with i from 1 to 10\n  set s to s + i\nend repeat\ns", Type::Integer, 55, ""},
        Case{"set s to 0\nrepeat with i from 10 to 1 by -3\n set s to s + i\nend repeat\ns", Type::Integer, 22,
             ""},
        Case{"set n to 0\nrepeat\n  set n to n + 1\n  if n = 4 then exit repeat\nend repeat\nn", Type::Integer, 4,
             ""},
        Case{"set n to 1\nrepeat 3 times\n set n to n * 2\nend repeat\nn", Type::Integer, 8, ""},
        Case{"set n to 1\nrepeat until n > 50\n set n to n * 3\nend repeat\nn", Type::Integer, 81, ""},
        Case{"return 7\n8", Type::Integer, 7, ""},
        Case{"set x to 4\nrepeat while true\n  return x * 2\nend repeat", Type::Integer, 8, ""},
        Case{"", Type::Nothing, 0, ""},
        Case{"return", Type::Nothing, 0, ""},
        Case{"{1, 2}", Type::List, 0, ""},
        Case{"1 & 2", Type::List, 0, ""},
        Case{"\"T=\" & 21.5", Type::Text, 0, "T=21.5"},
        Case{"repeat\nend repeat", Type::Error, 0, "stopped after 200000 steps"},
        Case{"set n to 0\nrepeat while n < 1\nend repeat", Type::Error, 0, "stopped after"},
        Case{"set x to (1 + ", Type::Error, 0, "Expected an expression but found end of script."},
        Case{"if 1 = 1 then\n 2\n", Type::Error, 0, "Expected \u201Cend\u201D"},
        Case{"set 5 to 1", Type::Error, 0, "Expected a variable name"},
        Case{"Param2 + 1", Type::Error, 0, "The variable Param2 is not defined."},
        Case{"exit repeat", Type::Error, 0, "only be used inside a repeat"},
        Case{"do shell script \"rm -rf ~\"", Type::Error, 0, "Expected end of line"},
        Case{"tell application \"Finder\"\n 1\nend tell", Type::Error, 0, "Only application"},
        Case{"tell me to 1", Type::Error, 0, "Only application"},
        Case{"set s to \"x\"\nrepeat 30 times\n set s to s & s\nend repeat", Type::Error, 0,
             "text grew too long"},
        // A real result is finite; only ASCII digits make numbers.
        Case{"1e300 div 1e-300", Type::Error, 0, "too large"},
        Case{"1e300 * 1e300 div 1", Type::Error, 0, "too large"},
        Case{"\u0663 + 1", Type::Error, 0, "not allowed"},
        Case{"1\u0663", Type::Error, 0, "not allowed"}));

// Getting any Result back is half of the check: a stack overflow would end the whole test process.
TEST(FormulaEvaluator, DeepNestingIsRefusedRatherThanOverflowingTheStack)
{
    const QString deep = QString(5000, QLatin1Char('(')) + QStringLiteral("1") + QString(5000, QLatin1Char(')'));
    EXPECT_EQ(FormulaEvaluator().run(deep).type, Type::Error);
    // Depth does not need parentheses. A flat run of 5000 additions counts as nesting too and is
    // refused with the same kind of message.
    QString chain = QStringLiteral("1");
    for (int i = 0; i < 5000; ++i)
        chain += QStringLiteral(" + 1");
    const auto r = FormulaEvaluator().run(chain);
    EXPECT_EQ(r.type, Type::Error);
    EXPECT_TRUE(r.text.contains(QStringLiteral("nested too deeply")));
}

TEST(FormulaEvaluator, ListsAreBoundedInDepthAndSizeWhenTheyAreMade)
{
    // A generous budget: the bounds of lists must hold on their own.
    const FormulaEvaluator evaluator({}, 20000000);
    // Hides the Case of the tables within this test. Each formula here must fail, so only the
    // message is given.
    struct Case
    {
        const char* formula;
        const char* error;
    };
    // {x} adds a level each round, so 49000 rounds pass the depth bound. {x, x} never has more
    // than two elements at its top, but doubles what lies below: 40 rounds would make 2^40
    // innermost lists. The size bound therefore has to count nested elements. The same holds for x
    // & {x}, which is only 41 long at the top after 40 rounds.
    const Case cases[] = {
        {"set x to {}\nrepeat 49000 times\n set x to {x}\nend repeat\nx", "nested too deeply"},
        {"set x to {}\nrepeat 49000 times\n set x to {x}\nend repeat\nx + 1", "nested too deeply"},
        {"set x to {}\nrepeat 40 times\n set x to {x, x}\nend repeat\nx = x", "grew too long"},
        {"set x to {}\nrepeat 40 times\n set x to {x, x}\nend repeat\nx as text", "grew too long"},
        {"set x to {1}\nrepeat 40 times\n set x to x & {x}\nend repeat\nx", "grew too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        const auto r = evaluator.run(QString::fromUtf8(c.formula));
        EXPECT_EQ(int(r.type), int(Type::Error));
        EXPECT_TRUE(r.text.contains(QLatin1String(c.error))) << r.text.toStdString();
    }
    // Within the bounds, nesting still works and messages stay short.
    const auto nested = evaluator.run(QStringLiteral("set x to 1\nrepeat 90 times\n set x to {x}\nend repeat\nx as text"));
    // Ninety levels are allowed, so the error comes from turning the list into text, and its
    // message quotes the list.
    EXPECT_EQ(int(nested.type), int(Type::Error));
    // Written out, the list is 90 braces, a 1 and 90 braces, 181 characters in all, which leaves
    // ample room for the words around it.
    EXPECT_LE(nested.text.size(), 1200);
    EXPECT_TRUE(nested.text.contains(QLatin1String("{{{{1}}}}"))) << nested.text.toStdString();
}

TEST(FormulaEvaluator, ComparingListsCostsStepsPerElement)
{
    // Two equal lists of about 6000 elements each (built apart), compared 200 times.
    const QString formula = QStringLiteral("set a to {1}\nset b to {1}\nrepeat 11 times\n set a to {a, a}\n"
                                           " set b to {b, b}\nend repeat\nset n to 0\n"
                                           "repeat 200 times\n if a = b then set n to n + 1\nend repeat\nn");
    // Counting inner lists, each list has 3 * 2^11 - 2 = 6142 elements, so 200 comparisons visit
    // about 1.2 million. That is over this budget and well under the one below. If a comparison
    // cost a single step, the script would finish within both.
    const auto limited = FormulaEvaluator({}, 400000).run(formula);
    EXPECT_EQ(int(limited.type), int(Type::Error));
    EXPECT_TRUE(limited.text.contains(QLatin1String("stopped after"))) << limited.text.toStdString();
    const auto ample = FormulaEvaluator({}, 20000000).run(formula);
    EXPECT_EQ(int(ample.type), int(Type::Integer)) << ample.text.toStdString();
    // A count of 200 also shows that every comparison found the lists equal.
    EXPECT_EQ(ample.value, 200);
}

TEST(FormulaEvaluator, TheStepBudgetIsSettable)
{
    const QString loop = QStringLiteral("set n to 0\nrepeat 1000 times\n set n to n + 1\nend repeat\nn");
    // A hundred steps cannot cover 1000 rounds. The empty first argument means that no query
    // function is given.
    EXPECT_EQ(FormulaEvaluator({}, 100).run(loop).type, Type::Error);
    const auto r = FormulaEvaluator({}, 100000).run(loop);
    EXPECT_EQ(r.type, Type::Integer);
    EXPECT_EQ(r.value, 1000);
}

// --- queries ------------------------------------------------------------

TEST(FormulaEvaluatorQueries, ATellToSkyloomReachesTheQueryService)
{
    // The callback captures this list by reference, so it is declared before the evaluator and
    // outlives it.
    QStringList asked;
    FormulaEvaluator e([&](const QString& q) {
        asked << q;
        return FormulaEvaluator::QueryAnswer{true, 12.5, QStringLiteral("12.5")};
    });
    // The query text is an expression, joined by "&" before it is sent. Variables set inside the
    // tell block are still there after it, and the names are matched without regard to case.
    const auto r = e.run(QStringLiteral("tell application \"Skyloom\"\n"
                                        "  set Query to \"STAT$(\" & \"temp,max,today)\"\n"
                                        "  set hi to QueryResult\n"
                                        "  set label to queryresultstring\n"
                                        "end tell\n"
                                        "if label = \"12.5\" then hi * 2"));
    ASSERT_EQ(r.type, Type::Real) << r.text.toStdString();
    EXPECT_EQ(r.value, 25.0);
    EXPECT_FALSE(r.queryFailed);
    // One entry only: reading the number and then the text of the answer does not ask again.
    EXPECT_EQ(asked, QStringList{QStringLiteral("STAT$(temp,max,today)")});

    // The answer has to last from one tell statement to the next within a script.
    const auto oneLine = e.run(QStringLiteral("tell application \"Skyloom\" to set Query to \"STAT$(x)\"\n"
                                              "tell application \"Skyloom\" to get QueryResult"));
    EXPECT_EQ(oneLine.value, 12.5);
}

TEST(FormulaEvaluatorQueries, AFailedOrUnansweredQueryReadsTheFailedValuesAndIsFlagged)
{
    const QString formula = QStringLiteral("tell application \"Skyloom\"\n set Query to \"STAT$(bad)\"\n"
                                           " set t to QueryResultString\n QueryResult\nend tell");
    // A default-made QueryAnswer counts as a failure, and so does having no query function at all,
    // as in the evaluator below.
    FormulaEvaluator refusing([](const QString&) { return FormulaEvaluator::QueryAnswer{}; });
    const FormulaEvaluator unanswered;
    for (const FormulaEvaluator* e : std::initializer_list<const FormulaEvaluator*>{&refusing, &unanswered}) {
        const auto r = e->run(formula);
        EXPECT_EQ(r.type, Type::Real);
        EXPECT_EQ(r.value, FormulaEvaluator::kFailedQueryValue);
        EXPECT_TRUE(r.queryFailed);
    }
    // This script sets no Query at all; reading the answer still gives the failed text and raises
    // the flag.
    const auto text = refusing.run(QStringLiteral("tell application \"Skyloom\" to get QueryResultString"));
    EXPECT_EQ(text.text, QStringLiteral("N/A"));
    EXPECT_TRUE(text.queryFailed);
}

TEST(FormulaEvaluatorQueries, QueryNamesMeanNothingOutsideATellAndCannotBeSetInside)
{
    FormulaEvaluator e([](const QString&) { return FormulaEvaluator::QueryAnswer{true, 1, QStringLiteral("1")}; });
    // Outside a tell the name is an ordinary variable that nobody has set, hence the message.
    EXPECT_TRUE(e.run(QStringLiteral("QueryResult")).text.contains(QStringLiteral("not defined")));
    EXPECT_EQ(e.run(QStringLiteral("tell application \"Skyloom\" to set QueryResult to 3")).type, Type::Error);
}

} // namespace

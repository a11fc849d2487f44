#pragma once
// The evaluator of synthetic channel formulas.
//
// A formula is written in the small part of AppleScript that such formulas
// use:
//   set X to expr / copy expr to X / get expr / an expression on its own
//   integers and reals with + - * / div mod ^, unary minus, parentheses;
//     integer results stay integers (within AppleScript's ±536870911),
//     `/` and `^` always give a real
//   comparisons (= ≠ < > ≤ ≥ <= >= and the word forms: is, is not, isn't,
//     equals, is less than, comes before, is not greater than ...) with
//     and / or / not; true, false, pi; text in quotes and `&`; lists {a, b}
//   expr as integer | real | number | text | string;  round expr [rounding ...]
//   if ... then ... [else if ... then ...] [else ...] end if, and the
//     one-line form  if c then statement [else statement]
//   repeat [n times | while c | until c | with i from a to b [by c]]
//     ... end repeat, and exit repeat
//   return [expr]; comments: -- and # to the end of the line, (* ... *)
//   tell application "Skyloom" ... end tell (or tell ... to statement),
//     inside which `set Query to "STAT$..."` asks the program's query
//     service and QueryResult / QueryResultString read its answer
// Identifiers are case-insensitive. Nothing else runs: there are no
// commands, no files, no other applications (a tell to another application
// is an error), and every run stops once it has taken its step budget.
//
// Logic only; safe to use on any thread (the query hook decides its own).
#include <QString>

#include <functional>

class FormulaEvaluator
{
public:
    // The query service's answer to one STAT$ query.
    struct QueryAnswer
    {
        bool ok = false;      // false: the query failed
        double value = 0.0;   // its number
        QString text;         // its text
    };
    using QueryHook = std::function<QueryAnswer(const QString& query)>;

    // What a failed query (or a query with no service) reads as.
    static constexpr double kFailedQueryValue = -1000000.0;
    static QString failedQueryText() { return QStringLiteral("N/A"); }

    static constexpr qint64 kDefaultStepBudget = 200000;
    // Longer sources are refused unparsed.
    static constexpr int kMaxSourceLength = 100000;

    enum class ResultType {
        Error,     // did not compile or failed while running: `text` is the message
        Nothing,   // the script gave no result
        List,
        Integer,   // `value` holds it (a 32-bit whole number)
        Real,      // `value` holds it
        Boolean,   // `value` is 1 or 0
        Text,      // `text` holds it
    };

    struct Result
    {
        ResultType type = ResultType::Nothing;
        double value = 0.0;
        QString text;
        // At least one query of the run failed (or there was no query service).
        bool queryFailed = false;
        // Steps the run took.
        qint64 steps = 0;
    };

    explicit FormulaEvaluator(QueryHook query = {}, qint64 stepBudget = kDefaultStepBudget);

    void setQueryHook(QueryHook query) { m_query = std::move(query); }
    void setStepBudget(qint64 steps) { m_budget = steps; }
    qint64 stepBudget() const { return m_budget; }

    // Compiles `source` and runs it once.
    Result run(const QString& source) const;

private:
    QueryHook m_query;
    qint64 m_budget;
};

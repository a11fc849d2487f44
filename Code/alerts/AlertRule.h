#pragma once
// One custom alert rule as the program keeps it: the rule's dictionary from
// the rules file compiled into typed fields, with every key the program does
// not know kept aside so that a save writes it back unchanged.
#include <QString>
#include <QVariantMap>

#include <optional>

// One condition of a rule.
struct AlertClause
{
    int varmenu = 0;                 // row of the quantity menu; 0 is the conditions text
    int varConditionMenu = 0;        // the operator, 0-7
    QString varConditionVariable;    // the operand as typed
    QVariantMap extra;               // keys of the clause the program does not know

    // The operand as a number: read from the start of the text after leading
    // white space, anything after the number ignored ("12abc" is 12); none
    // when the text does not begin with a number.
    std::optional<double> operandNumber() const { return m_number; }
    // The operand in lower case, for the text operators.
    const QString& operandFolded() const { return m_folded; }

    static AlertClause fromVariant(const QVariant& value);
    QVariantMap toVariant() const;
    // Recomputes the cached operand forms after varConditionVariable changed.
    void compile();

private:
    std::optional<double> m_number;
    QString m_folded;
};

struct AlertRule
{
    QString ruleName;
    AlertClause condition1, condition2, condition3;
    int logical1Menu = 0;            // 0 not used, 1 AND, other OR
    int logical2Menu = 0;
    bool emailCheckBox = false;
    std::optional<QString> emailTextView;
    bool launchCheckBox = false;
    QString launchPath;
    std::optional<qint64> alertClearMinutes;   // missing reads as 120
    bool emailClearCheckBox = false;
    std::optional<QString> emailClearTextView;
    bool launchClearCheckBox = false;
    QString launchClearPath;
    bool alertIsTriggered1 = false;
    bool alertIsTriggered2 = false;
    bool alertIsTriggered3 = false;
    QVariantMap extra;               // keys of the rule the program does not know
    // Which rule of the array this is, for the editor to find it again after
    // other rules were deleted or moved; given by the rules controller, never
    // saved (0: none).
    quint64 uid = 0;

    static constexpr qint64 kDefaultClearMinutes = 120;
    // The clear time in minutes, never below 0.
    qint64 clearMinutes() const;
    const AlertClause& condition(int n) const { return n == 1 ? condition1 : n == 2 ? condition2 : condition3; }

    static AlertRule fromVariant(const QVariantMap& map);
    QVariantMap toVariant() const;
};

// The number at the start of a text, as the operand fields read it.
std::optional<double> leadingNumber(const QString& text);

#pragma once
// The request target of a remote-control request, split into its parts.
#include <QString>
#include <QStringList>

#include <optional>

struct RequestPath
{
    // Decodes the target's percent escapes once (as UTF-8) and splits it at
    // every "/": component 0 is the text before the leading "/", 1 the
    // domain, 2 the command, 3 to 5 the parameters; later components are
    // ignored.
    static RequestPath split(const QString& target);

    // The number of components, at most 6.
    int count() const { return int(components.size()); }
    QString domain() const { return component(1).value_or(QString()); }
    std::optional<QString> command() const { return component(2); }
    std::optional<QString> p1() const { return component(3); }
    std::optional<QString> p2() const { return component(4); }
    std::optional<QString> p3() const { return component(5); }
    // A missing component is absent, not empty.
    std::optional<QString> component(int i) const;

    QStringList components;
};

// Reads a parameter as a text scanner reads a decimal integer: white space
// skipped, an optional sign, the digits up to the first other character;
// absent or not a number gives 0. None when the number does not fit in 32
// bits: such a request is refused, never answered for a number cut short.
std::optional<int> scanInteger(const std::optional<QString>& text);

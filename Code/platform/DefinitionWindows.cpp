/*
 * Supplies the default host behaviour, the delete question and the list lookups for managers of
 * user definitions. The lookups treat a definition as a dictionary inside a QVariant and convert
 * it at each access, so they hold no state. Changes go through merge(), which edits the caller's
 * list in place.
 */
#include "platform/DefinitionWindows.h"

#include "platform/Diagnostics.h"
#include "platform/Strings.h"

#include <QCoreApplication>

#include <algorithm>

void DefinitionsHost::logEntry(const QString& text)
{
    SL_DIAG(text);
}

void DefinitionsHost::drainRunLoop()
{
    QCoreApplication::processEvents();
}

namespace Definitions {

bool confirmDelete(DefinitionsHost& host, const QString& titleKey, const QString& textKey, const QString& builtIn,
                   const QString& name)
{
    QString text = Strings::get(textKey);
    // A table text whose placeholders differ from the built-in one could not take the name
    // properly, so the built-in text is used.
    if (!Strings::placeholdersMatch(text, builtIn))
        text = builtIn;
    const int answer = host.alert(Strings::get(titleKey), Strings::fill(text, {name}),
                                  {Strings::get(QStringLiteral("Cancel")), Strings::get(QStringLiteral("OK"))});
    // Index 1 is OK; the host's default answer, 0, means Cancel.
    return answer == 1;
}

qint64 idOf(const QVariant& definition, const QString& idKey)
{
    // A missing id reads as 0, so indexOf() with id 0 finds the first entry without one.
    return definition.toMap().value(idKey).toLongLong();
}

int indexOf(const QVariantList& list, const QString& idKey, qint64 id)
{
    for (int i = 0; i < list.size(); ++i)
        if (idOf(list.at(i), idKey) == id)
            return i;
    return -1;
}

std::vector<qint64> ids(const QVariantList& list, const QString& idKey)
{
    std::vector<qint64> out;
    for (const QVariant& d : list)
        out.push_back(idOf(d, idKey));
    return out;
}

QStringList texts(const QVariantList& list, const QString& key)
{
    QStringList out;
    for (const QVariant& d : list)
        out.append(d.toMap().value(key).toString());
    return out;
}

bool hasText(const QVariantList& list, const QString& key, const QString& value)
{
    return std::any_of(list.begin(), list.end(),
                       [&](const QVariant& d) { return d.toMap().value(key).toString() == value; });
}

void merge(QVariantList& list, int index, const QVariantMap& values, const QStringList& removed)
{
    // toMap() gives a copy, hence the write-back below; `index` must be valid.
    QVariantMap d = list.at(index).toMap();
    for (auto it = values.begin(); it != values.end(); ++it)
        d.insert(it.key(), it.value());
    // Removal comes last, so a key in both arguments ends up absent.
    for (const QString& key : removed)
        d.remove(key);
    list[index] = d;
}

} // namespace Definitions

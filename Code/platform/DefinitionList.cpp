/*
 * Loads and saves a capped list of dictionaries in a property-list file, and keeps a file it
 * cannot understand from being overwritten. load() sorts the outcome of read() into loaded,
 * missing or unreadable; the last two lead to writing an empty list, unless the bad file had to
 * stay where it is. That case sets a flag which load() and save() share, and from then on save()
 * refuses. Entries are filtered in entriesOf(), which touches no file or member.
 */
#include "platform/DefinitionList.h"

#include "platform/Diagnostics.h"
#include "platform/PropertyList.h"
#include "platform/Strings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

DefinitionList::DefinitionList(Texts texts, int maxEntries, Context context)
    : m_texts(std::move(texts)), m_maxEntries(maxEntries), m_context(std::move(context))
{
}

DefinitionList::Texts DefinitionList::textsFor(const QString& plural, const QString& kind)
{
    Texts t;
    // Only %1 is filled here, at both places; the %@ marks stay for Strings::format() once the
    // error and path are known. With "custom gauges" the text ends "and no custom gauges were
    // opened."
    t.movedAside = QStringLiteral("The %1 file could not be read (%@); it was moved to %@ and no %1 were opened.")
                       .arg(plural);
    t.keptInPlace = QStringLiteral("The %1 file could not be read (%@) nor moved aside; no %1 were opened and "
                                   "changes will not be saved.")
                        .arg(plural);
    t.notCreated = QStringLiteral("ERROR: Could not create %1 settings file; %1 will not be saved. Is your disk full?")
                       .arg(plural);
    t.notSaved = QStringLiteral("ERROR: Could not save the %1 settings file.").arg(plural);
    QString capitalised = plural;
    if (!capitalised.isEmpty())
        capitalised[0] = capitalised[0].toUpper();
    t.saveRefused = QStringLiteral("%1 not saved: the unreadable file is kept in place").arg(capitalised);
    t.kind = kind;
    return t;
}

void DefinitionList::log(const QString& text) const
{
    if (m_context.userLog)
        m_context.userLog(text);
    else
        SL_DIAG(text);
}

DefinitionList::Read DefinitionList::read(const QString& path, QVariantList* entries, QString* error) const
{
    if (!QFileInfo::exists(path))
        return Read::Missing;
    const QVariant root = PropertyList::readFile(path, error);
    if (root.typeId() != QMetaType::QVariantList) {
        // A valid root of another type gets its own error text; with an invalid root, the error
        // stays as readFile() left it.
        if (root.isValid())
            *error = QStringLiteral("not a list");
        return Read::Unreadable;
    }
    // The optional holds a value here, since the root was just found to be a list.
    const std::optional<Entries> read = entriesOf(root, m_maxEntries, m_context.readable);
    *entries = read->entries;
    if (read->leftOut)
        SL_DIAG(QStringLiteral("%1: entries that are not %2 definitions, or past %3, were left out")
                    .arg(path, m_texts.kind, QString::number(m_maxEntries)));
    if (read->unreadable > 0)
        log(Strings::format(QStringLiteral("%@ %@ definitions in '%@' hold values that cannot be used; they were "
                                           "left out and the others kept."),
                            QString::number(read->unreadable), m_texts.kind, path));
    return Read::Loaded;
}

std::optional<DefinitionList::Entries> DefinitionList::entriesOf(
    const QVariant& content, int maxEntries, const std::function<bool(const QVariantMap&)>& readable)
{
    if (content.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    Entries out;
    for (const QVariant& entry : content.toList()) {
        // The limit counts accepted entries, so refused ones use up no place. With maxEntries 2
        // and dictionaries A, B (refused), C, D, the result is A and C; D only sets leftOut,
        // without being passed to `readable`.
        if (entry.typeId() != QMetaType::QVariantMap || out.entries.size() >= maxEntries) {
            out.leftOut = true;
            continue;
        }
        if (readable && !readable(entry.toMap())) {
            ++out.unreadable;
            continue;
        }
        out.entries.append(entry);
    }
    return out;
}

QVariantList DefinitionList::load(const QString& path)
{
    QVariantList entries;
    QString error;
    switch (read(path, &entries, &error)) {
    case Read::Loaded: return entries;
    case Read::Missing: break;
    case Read::Unreadable: {
        // Keep the user's file: move it aside, and never write over it.
        QString aside = path + QStringLiteral(".bad");
        // Looks for an unused name, so files set aside by earlier runs survive.
        for (int n = 1; QFileInfo::exists(aside); ++n)
            aside = path + QStringLiteral(".bad%1").arg(n);
        if (QFile::rename(path, aside)) {
            log(Strings::format(m_texts.movedAside, error, aside));
        } else {
            // Nothing in this class clears the flag again, so the block lasts as long as the
            // object.
            m_saveBlocked = true;
            log(Strings::format(m_texts.keptInPlace, error));
        }
        break;
    }
    }
    // After a successful move the path is free, so the empty list replaces nothing.
    if (!m_saveBlocked && !save(path, {}))
        log(Strings::get(m_texts.notCreated));
    return {};
}

bool DefinitionList::save(const QString& path, const QVariantList& entries)
{
    if (m_saveBlocked) {
        SL_DIAG(m_texts.saveRefused);
        return false;
    }
    if (m_context.prepareFolder)
        m_context.prepareFolder();
    else
        QDir().mkpath(QFileInfo(path).absolutePath());
    QString error;
    if (!PropertyList::writeFile(path, entries, PropertyList::Format::Xml, false, &error)) {
        SL_DIAG(QStringLiteral("Could not write %1: %2").arg(path, error));
        // The user log gets this text at the first failure of a series only; a successful save
        // resets the flag, while diagnostics record each failed write.
        if (!m_lastSaveFailed)
            log(Strings::get(m_texts.notSaved));
        m_lastSaveFailed = true;
        return false;
    }
    m_lastSaveFailed = false;
    return true;
}

// With now 1000.9 and ids 5 and 1000, the start is 1000, 5 changes nothing and 1000 raises it to
// 1001. `now` must fit a qint64.
qint64 DefinitionList::nextId(double now, const std::vector<qint64>& ids)
{
    qint64 id = qint64(std::trunc(now));
    for (qint64 used : ids)
        if (used < std::numeric_limits<qint64>::max())
            id = std::max(id, used + 1);
    return id;
}

QString DefinitionList::firstFree(const std::function<QString(int n)>& candidate,
                                  const std::function<bool(const QString& name)>& taken)
{
    // The loop has no upper bound: `candidate` must vary with n and `taken` must refuse at some
    // point, or it does not return.
    for (int n = 1;; ++n) {
        const QString name = candidate(n);
        if (!taken(name))
            return name;
    }
}

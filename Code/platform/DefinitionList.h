#pragma once
// A list of the user's definitions (custom graphs, custom gauges, ...) kept
// in one property-list file: an array of dictionaries, read whole at start
// and rewritten whole, atomically, after every change.
//
// An unreadable file is never written over: it is moved aside to `.bad`
// (`.bad1`, `.bad2`, ... when that is taken) and the list starts empty; when
// it cannot be moved, nothing is saved for the rest of the run. The texts
// for the user log come from the owner, so that each kind of list speaks of
// itself.
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

class DefinitionList
{
public:
    // The user log's texts (string-table keys).
    struct Texts
    {
        QString movedAside;   // unreadable, moved: "%@" the reader's error, "%@" where it went
        QString keptInPlace;  // unreadable and not moved: "%@" the reader's error
        QString notCreated;   // the empty file of a fresh start could not be written
        QString notSaved;     // a save failed (said once until a save succeeds)
        QString saveRefused;  // diagnostics only: a save refused while the bad file is kept
        QString kind;         // diagnostics only: "graph", "gauge" ...
    };
    // The texts of a list of `plural` ("custom gauges"), each entry called
    // `kind` in the diagnostics.
    static Texts textsFor(const QString& plural, const QString& kind);
    struct Context
    {
        // A line for the user log. Missing: the diagnostics log only.
        std::function<void(const QString& text)> userLog;
        // Makes sure the file's folder exists before a save. Missing: the
        // folder is made here.
        std::function<void()> prepareFolder;
        // Whether a definition read from the file can be used; one that
        // cannot is left out (the others are kept) and the load says so once
        // in the user log. Missing: every dictionary is used.
        std::function<bool(const QVariantMap& definition)> readable;
    };

    // The definitions of a file's content: its dictionaries in order, up to
    // `maxEntries`, without those `readable` refuses. Nothing when the
    // content is not an array.
    struct Entries
    {
        QVariantList entries;
        int unreadable = 0;   // dictionaries `readable` refused
        bool leftOut = false; // other items, or dictionaries past the limit
    };
    static std::optional<Entries> entriesOf(const QVariant& content, int maxEntries,
                                            const std::function<bool(const QVariantMap&)>& readable);

    DefinitionList(Texts texts, int maxEntries, Context context);

    // The dictionaries of the file at `path`, in file order: entries that are
    // not dictionaries, and those past the limit, are left out. A missing
    // file starts an empty one; an unreadable file is set aside (see above)
    // and the list starts empty.
    QVariantList load(const QString& path);
    // Writes the whole list. False on failure, and while an unreadable file
    // is kept in place.
    bool save(const QString& path, const QVariantList& entries);
    bool saveBlocked() const { return m_saveBlocked; }

    // The larger of `now` (whole seconds) and the largest id in use plus one.
    static qint64 nextId(double now, const std::vector<qint64>& ids);
    // The first of candidate(1), candidate(2), ... that is not taken.
    static QString firstFree(const std::function<QString(int n)>& candidate,
                             const std::function<bool(const QString& name)>& taken);

private:
    enum class Read { Loaded, Missing, Unreadable };
    Read read(const QString& path, QVariantList* entries, QString* error) const;
    void log(const QString& text) const;

    Texts m_texts;
    int m_maxEntries;
    Context m_context;
    bool m_saveBlocked = false;
    bool m_lastSaveFailed = false;
};

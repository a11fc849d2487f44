#pragma once
// What the managers of the user's definitions (custom gauges, graphs, text
// windows) share besides their file (DefinitionList): the host they ask of
// the program, the factory of their windows, the windows themselves kept in
// step with the definitions, the delete question, and the lookups in a list
// of dictionaries.
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <vector>

// What a definitions manager takes from the rest of the program. Each
// method's own body is the answer without a program around it; tests
// override what they need.
class DefinitionsHost
{
public:
    virtual ~DefinitionsHost() = default;
    // A line for the user log. Own: the diagnostics log only.
    virtual void logEntry(const QString& text);
    // A modal critical alert; answers the index of the button chosen.
    // Own: none shown, the first button (the safe answer).
    virtual int alert(const QString& /*title*/, const QString& /*message*/, const QStringList& /*buttons*/)
    {
        return 0;
    }
    // Lets the run loop handle pending events while the windows are made.
    // Own: QCoreApplication::processEvents.
    virtual void drainRunLoop();
};

// Makes the window of a definition (already in the list) and sets it up.
template <typename Window, typename Manager, typename Definition>
class DefinitionWindowFactory
{
public:
    virtual ~DefinitionWindowFactory() = default;
    virtual std::unique_ptr<Window> makeWindow(Manager& manager, const Definition& definition, bool isNew) = 0;
};

// The windows of a list of definitions, in list order while they are made;
// a definition whose window could not be made holds an empty place. Windows
// are found by their definition's unique id (Window::unique_id()).
template <typename Window>
class DefinitionWindows
{
public:
    size_t size() const { return m_windows.size(); }
    void clear() { m_windows.clear(); }
    void append(std::unique_ptr<Window> window) { m_windows.push_back(std::move(window)); }

    int indexOf(qint64 id) const
    {
        for (size_t i = 0; i < m_windows.size(); ++i)
            if (m_windows[i] && m_windows[i]->unique_id() == id)
                return int(i);
        return -1;
    }
    Window* find(qint64 id) const
    {
        const int i = indexOf(id);
        return i < 0 ? nullptr : m_windows[size_t(i)].get();
    }
    // The first window made for which `f` holds, or null.
    template <typename F>
    Window* findIf(F f) const
    {
        for (const auto& w : m_windows)
            if (w && f(*w))
                return w.get();
        return nullptr;
    }
    // Each window made, in order.
    template <typename F>
    void forEach(F f) const
    {
        for (const auto& w : m_windows)
            if (w)
                f(*w);
    }
    // Takes out the window of the definition with `id`, at `listIndex` in
    // the list that is about to lose it: its own window, or the empty place
    // standing at that index. The caller kills what it gets.
    std::unique_ptr<Window> take(qint64 id, int listIndex)
    {
        std::unique_ptr<Window> gone;
        const int w = indexOf(id);
        if (w >= 0) {
            gone = std::move(m_windows[size_t(w)]);
            m_windows.erase(m_windows.begin() + w);
        } else if (listIndex >= 0 && size_t(listIndex) < m_windows.size() && !m_windows[size_t(listIndex)]) {
            m_windows.erase(m_windows.begin() + listIndex);
        }
        return gone;
    }
    // Kills every window and forgets them.
    void killAll()
    {
        for (auto& w : m_windows)
            if (w)
                w->kill();
        m_windows.clear();
    }

private:
    std::vector<std::unique_ptr<Window>> m_windows;
};

namespace Definitions {

// Asks whether the definition `name` may be deleted, Cancel or OK: the text
// under `textKey` ("%@" the name) unless the string table's has other
// placeholders than `builtIn`, under the title `titleKey`. True for OK.
bool confirmDelete(DefinitionsHost& host, const QString& titleKey, const QString& textKey, const QString& builtIn,
                   const QString& name);

// Lookups in a list of dictionaries whose unique ids are under `idKey`.
qint64 idOf(const QVariant& definition, const QString& idKey);
int indexOf(const QVariantList& list, const QString& idKey, qint64 id);
std::vector<qint64> ids(const QVariantList& list, const QString& idKey);
// The values under `key`, as text, in list order.
QStringList texts(const QVariantList& list, const QString& key);
// Whether a dictionary has `value` under `key`.
bool hasText(const QVariantList& list, const QString& key, const QString& value);
// Sets `values` in the dictionary at `index` and takes `removed` out of it.
void merge(QVariantList& list, int index, const QVariantMap& values, const QStringList& removed = {});

} // namespace Definitions

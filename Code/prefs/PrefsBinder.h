#pragma once
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <vector>

#include "prefs/PrefsRow.h"

class QWidget;

// What a group's notifier is told after its keys were written.
struct PrefsEdit
{
    QString group;
    QString sender;          // object name of the control the user changed
    QVariantMap previous;    // every written key as it read before the write
    QVariantMap written;     // every written key and its new value
};

// Ties the rows of a table to the controls of a window. fill() shows the
// settings in the controls without writing anything; the binder listens only
// to the user's edits (a click, a chosen item, a finished entry, a released
// slider). An edit of any control of a group reads every control of that
// group (and of the groups it writes along), writes all their keys with one
// save, and then calls the group's notifier.
class PrefsBinder : public QObject
{
    Q_OBJECT
public:
    using Notifier = std::function<void(const PrefsEdit&)>;

    PrefsBinder(QWidget* window, std::vector<PrefsRow> rows, QObject* parent = nullptr);

    // `alsoWrites` are groups whose keys are written with this group's, in
    // the same save, when a control of this group is edited.
    void addGroup(const QString& group, Notifier notifier, const QStringList& alsoWrites = {});

    // Connects the controls' edit signals (once).
    void listen();
    // Shows the stored values in the controls of every row, or of one group.
    void fill();
    void fillGroup(const QString& group);
    void fillRow(const QString& key);
    // Writes one group as an edit of `sender` would, and notifies.
    void writeGroup(const QString& group, const QString& sender = QString());
    // Shows and writes the path chosen for a Path row.
    void choosePath(const QString& key, const QString& path);

    // The control of that object name (nullptr when the window has none).
    QWidget* control(const QString& name) const;
    const std::vector<PrefsRow>& rows() const { return m_rows; }

private:
    struct Group
    {
        Notifier notifier;
        QStringList alsoWrites;
    };

    void onEdit(const QString& group, const QString& sender);
    void show(const PrefsRow& row);
    // Adds the row's keys and values as its controls hold them now.
    // `edited`: the row holds the control the user changed.
    void read(const PrefsRow& row, QVariantMap* out, bool edited = true) const;
    // Writes a Secret row's field to the keychain.
    void storeSecret(const PrefsRow& row);

    QPointer<QWidget> m_window;
    std::vector<PrefsRow> m_rows;
    QHash<QString, Group> m_groups;
    bool m_listening = false;
    bool m_filling = false;
};

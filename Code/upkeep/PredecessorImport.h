#pragma once
#include <QString>

// The one-time import of the predecessor product's data folder (~/Library/PVXData)
// and preferences, offered at start-up when that folder exists and the
// program's own data folder does not. The copy is converted in place: old
// location folders dropped, feature files renamed, imagery moved under
// Channel1, month files renamed to the program's names, and the preferences
// copied over the program's own (their passwords move into the keychain).
class PredecessorImport
{
public:
    enum class Choice { Import, Skip, Quit };
    enum class Result { NotOffered, Skipped, Imported, Quit, Failed };

    // The windows of the import and what it asks of the program. The
    // defaults use message boxes and a progress window, end the program with
    // exit() and keep passwords in the keychain.
    class Ui
    {
    public:
        virtual ~Ui() = default;
        // A critical alert with the buttons "Import" (default), "Skip Import", "Quit".
        virtual Choice ask(const QString& title, const QString& message);
        // An alert with one button.
        virtual void alert(const QString& title, const QString& message, const QString& button);
        // The progress window: opened with a title, then status, path line and bar.
        virtual void openProgress(const QString& title);
        virtual void status(const QString& status);
        virtual void pathLine(const QString& path);
        virtual void progress(qint64 value, qint64 maximum);
        virtual void closeProgress();
        // Stops the restart script, posts the quit notification and ends the
        // program (quitKicker, displayQuitNotification, exit).
        virtual void quit();
        // Stores a password taken from the imported preferences in the
        // keychain under `account`; false when it could not be stored.
        virtual bool storeSecret(const QString& account, const QString& secret);
    };

    // With the default windows.
    PredecessorImport();
    // `ui` is not owned and outlives the import.
    explicit PredecessorImport(Ui& ui);

    // The import: returns Imported when the data were imported (the caller
    // then asks the user to restart: restartAlert()).
    Result processUpdateFromSkyloom();
    // "Restart Skyloom": shown after an import; then the program ends.
    void restartAlert();

    // YES from the second call in a run on (the store's one notice per run).
    static bool have_done_update_dialog();
    // The store calls it during its conversion; nothing to show here.
    static void showLoadingWindow(const QString&) {}

    // Settings keys of the predecessor's preferences that hold passwords, and
    // the keychain account each moves to.
    static const QList<QPair<QString, QString>>& secretKeys();

private:
    bool copyTree(const QString& from, const QString& to, qint64& done, qint64 total, qint64 pace);
    Result importError(const QString& error, const QString& path);
    Result copyError(const QString& error, const QString& path);
    bool importPreferences(QString* error);
    Choice ask(const QString& title, const QString& message);
    void alert(const QString& title, const QString& message, const QString& button);
    void quit();

    static Ui& defaultUi();

    Ui& m_ui;
};

#pragma once
#include <QString>

#include <functional>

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

    // The windows of the import. Each is optional; the defaults use message
    // boxes and a progress window.
    struct Ui
    {
        // A critical alert with the buttons "Import" (default), "Skip Import", "Quit".
        std::function<Choice(const QString& title, const QString& message)> ask;
        // An alert with one button.
        std::function<void(const QString& title, const QString& message, const QString& button)> alert;
        // The progress window: opened with a title, then status, path line and bar.
        std::function<void(const QString& title)> openProgress;
        std::function<void(const QString& status)> status;
        std::function<void(const QString& path)> pathLine;
        std::function<void(qint64 value, qint64 maximum)> progress;
        std::function<void()> closeProgress;
        // Stops the restart script, posts the quit notification and ends the
        // program (quitKicker, displayQuitNotification, exit).
        std::function<void()> quit;
        // Stores a password taken from the imported preferences in the
        // keychain under `account`; false when it could not be stored.
        std::function<bool(const QString& account, const QString& secret)> storeSecret;
    };

    explicit PredecessorImport(Ui ui = Ui());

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

    Ui m_ui;
};

/*
 * Offers to take over the older program's data folder on a start where this program has none yet,
 * then copies and converts it. processUpdateFromSkyloom leads through the stages in a fixed order:
 * questions, copyTree, clean-up, the imagery move, the renaming of month files, and
 * importPreferences. The conversion works on the copied folder, so copying must be finished first.
 * Questions, alerts, progress, password storage and quitting go through the Ui object, whose
 * default versions use message boxes, one shared progress window and the keychain. copyError and
 * importError end the import early.
 */
#include "upkeep/PredecessorImport.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include <atomic>

#include "mail/MailManager.h"
#include "platform/Defaults.h"
#include "platform/Diagnostics.h"
#include "platform/Keychain.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"

namespace {

// Shared by the whole process, so the answer does not depend on which importer object asks.
std::atomic<bool> g_haveDoneUpdateDialog{false};

QString tr(const char* key)
{
    return MailManager::localized(QString::fromUtf8(key));
}

// Counts files, folders and links at every depth, hidden ones included, but not the folder itself.
// The filters match those of copyTree, so its running count can be measured against this total.
// Linked folders are counted as one entry and not entered.
qint64 countEntries(const QString& folder)
{
    qint64 n = 0;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

// The default progress window.
struct ProgressWindow
{
    QDialog* dialog = nullptr;
    QLabel* status = nullptr;
    QLabel* path = nullptr;
    QProgressBar* bar = nullptr;

    void open(const QString& title)
    {
        // Without a QApplication no widget may be created. The pointers then stay null, and the Ui
        // methods that test them do nothing, so the import can run with no window.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return;
        dialog = new QDialog;
        dialog->setObjectName(QStringLiteral("backupWin"));
        dialog->setWindowTitle(title);
        auto* layout = new QVBoxLayout(dialog);
        status = new QLabel;
        path = new QLabel;
        // Plain text keeps a path holding characters such as < or & from being read as markup.
        path->setTextFormat(Qt::PlainText);
        bar = new QProgressBar;
        layout->addWidget(status);
        layout->addWidget(bar);
        layout->addWidget(path);
        dialog->resize(520, 140);
        dialog->show();
        pump();
    }
    // The import runs in one long call, so the window is painted only when events are handled
    // here. User input is held back, so no click or key press can start something else while files
    // are half converted.
    static void pump() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }
    void close()
    {
        delete dialog;
        dialog = nullptr;
    }
};

ProgressWindow g_progress;

} // namespace

void PredecessorImport::Ui::openProgress(const QString& title) { g_progress.open(title); }

void PredecessorImport::Ui::status(const QString& s)
{
    if (g_progress.status) {
        g_progress.status->setText(s);
        ProgressWindow::pump();
    }
}

void PredecessorImport::Ui::pathLine(const QString& p)
{
    if (g_progress.path) {
        g_progress.path->setText(p);
        ProgressWindow::pump();
    }
}

void PredecessorImport::Ui::progress(qint64 value, qint64 maximum)
{
    if (g_progress.bar) {
        // QProgressBar counts in int, so larger values are cut to INT_MAX. This runs for each
        // entry and handles no events itself; the status and path lines do that.
        g_progress.bar->setMaximum(int(qMin<qint64>(maximum, INT_MAX)));
        g_progress.bar->setValue(int(qMin<qint64>(value, INT_MAX)));
    }
}

void PredecessorImport::Ui::closeProgress() { g_progress.close(); }

bool PredecessorImport::Ui::storeSecret(const QString& account, const QString& secret)
{
    return Keychain::sharedInstance().writePassword(account, secret) == Keychain::Status::Success;
}

PredecessorImport::Ui& PredecessorImport::defaultUi()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static Ui defaults;
    return defaults;
}

PredecessorImport::PredecessorImport() : m_ui(defaultUi()) {}

PredecessorImport::PredecessorImport(Ui& ui) : m_ui(ui) {}

// Each pair holds the key in the older program's preferences, then the keychain account its value
// goes to. importPreferences also strips every key listed here from the settings it writes, so a
// new password setting has to be added here to be kept out of the file.
const QList<QPair<QString, QString>>& PredecessorImport::secretKeys()
{
    static const QList<QPair<QString, QString>> keys{
        {QStringLiteral("emailPassword"), QStringLiteral("emailPassword")},
        {QStringLiteral("wundergroundStationPwd"), QStringLiteral("wundergroundStationPwd")},
        {QStringLiteral("wundergroundCameraKey"), QStringLiteral("wundergroundCameraKey")},
        {QStringLiteral("CWOPPassword"), QStringLiteral("CWOPPassword")},
    };
    return keys;
}

bool PredecessorImport::have_done_update_dialog()
{
    // Sets the flag and returns its former value in one step: the first caller gets false, later
    // ones get true, even when two threads ask together.
    return g_haveDoneUpdateDialog.exchange(true);
}

PredecessorImport::Choice PredecessorImport::ask(const QString& title, const QString& message)
{
    return m_ui.ask(title, message);
}

PredecessorImport::Choice PredecessorImport::Ui::ask(const QString& title, const QString& message)
{
    QMessageBox box(QMessageBox::Critical, title, message);
    QPushButton* import = box.addButton(tr("Import"), QMessageBox::AcceptRole);
    QPushButton* skip = box.addButton(tr("Skip Import"), QMessageBox::RejectRole);
    box.addButton(tr("Quit"), QMessageBox::DestructiveRole);
    box.setDefaultButton(import);
    box.exec();
    // Escape counts as Skip Import, the only button with the reject role. Whatever is neither
    // Import nor Skip ends as Quit.
    if (box.clickedButton() == import)
        return Choice::Import;
    if (box.clickedButton() == skip)
        return Choice::Skip;
    return Choice::Quit;
}

void PredecessorImport::alert(const QString& title, const QString& message, const QString& button)
{
    m_ui.alert(title, message, button);
}

void PredecessorImport::Ui::alert(const QString& title, const QString& message, const QString& button)
{
    QMessageBox box(QMessageBox::Critical, title, message);
    box.addButton(button, QMessageBox::AcceptRole);
    box.exec();
}

void PredecessorImport::quit() { m_ui.quit(); }

void PredecessorImport::Ui::quit()
{
    // std::exit does not come back, so pending diagnostics have to be written out first.
    Diagnostics::flush();
    std::exit(0);
}

PredecessorImport::Result PredecessorImport::processUpdateFromSkyloom()
{
    const QString oldFolder = Paths::predecessorDataFolder();
    const QString newFolder = Paths::dataFolder();
    // An existing data folder of this program rules the import out, so old files are never mixed
    // into data already there. It also means that nothing before this test may create that folder.
    if (!QFileInfo(oldFolder).isDir() || QFileInfo(newFolder).isDir())
        return Result::NotOffered;

    Choice choice = ask(tr("Do You Wish To Import?"),
                        MailManager::formatText(QStringLiteral("ImportPVXDataString"),
                                                QStringLiteral("Skyloom found the data of PVX in %@. "
                                                               "Import them into %@?"),
                                                {oldFolder, newFolder}));
    // Skipping has to be confirmed. Choosing Import at the second question goes on with the
    // import, and Quit at either question ends in the branch below.
    if (choice == Choice::Skip) {
        choice = ask(tr("Sure You Dont Wish To Import?"),
                     MailManager::formatText(QStringLiteral("NoImport1"),
                                             QStringLiteral("The data of PVX in %@ will not be available in "
                                                            "Skyloom, which starts with an empty data folder %@."),
                                             {oldFolder, newFolder}));
        if (choice == Choice::Skip)
            return Result::Skipped;
    }
    if (choice == Choice::Quit) {
        quit();
        // Reached only with a Ui whose quit() returns; the caller then still learns the outcome.
        return Result::Quit;
    }

    // Copy.
    m_ui.openProgress(tr("Import: PVX Data"));
    m_ui.status(tr("Building Import Plan..."));
    m_ui.pathLine(QString());
    m_ui.pathLine(QStringLiteral("Importing data to %1.").arg(newFolder));
    const qint64 total = countEntries(oldFolder);
    // The path line changes about 200 times over the copy: 5000 entries give every 25th. Below 200
    // entries the division gives 0, and qMax makes it 1, because copyTree divides by the pace.
    const qint64 pace = qMax<qint64>(1, total / 200);
    m_ui.progress(0, total);
    qint64 done = 0;
    if (!QDir().mkpath(newFolder))
        return copyError(QStringLiteral("The folder could not be made."), newFolder);
    // copyTree has already shown the error and called quit(), so only the result is passed on.
    if (!copyTree(oldFolder, newFolder, done, total, pace))
        return Result::Failed;

    // Clean up.
    m_ui.status(tr("Importing..."));
    m_ui.pathLine(QStringLiteral("Cleaning up..."));
    QDir data(newFolder);
    // A folder that does not exist counts as removed, so data with a single location passes
    // through unchanged.
    QDir(data.filePath(QStringLiteral("Location2"))).removeRecursively();
    QDir(data.filePath(QStringLiteral("Location3"))).removeRecursively();
    static const char* const renames[][2] = {
        {"PVXCustomGraphs.plist", "SkyloomCustomGraphs.plist"},
        {"PVX rules.plist", "Skyloom rules.plist"},
        {"PVX_Maintenance_schedule.rtf", "Skyloom_Maintenance_schedule.rtf"},
        {"PVXCurrentConditionsRules.plist", "SkyloomCurrentConditionsRules.plist"},
    };
    // The results are ignored on purpose of the data's variety: a file the older program never
    // wrote makes its rename return false, and the import goes on.
    for (const auto& r : renames)
        QFile::rename(data.filePath(QString::fromLatin1(r[0])), data.filePath(QString::fromLatin1(r[1])));
    QFile::remove(data.filePath(QStringLiteral("PVXDecoders.plist")));

    // Phase 1: the imagery moves under Channel1.
    m_ui.status(tr("Processing (Phase 1)..."));
    const QString imagery = data.filePath(QStringLiteral("Location1/Imagery"));
    // The names are listed before Channel1 is made; listed afterwards, Channel1 would be among
    // them and would be moved into itself.
    const QStringList imageryEntries =
        QDir(imagery).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (!imageryEntries.isEmpty()) {
        const qint64 imageryTotal = countEntries(imagery);
        m_ui.progress(0, imageryTotal);
        const QString channel = imagery + QStringLiteral("/Channel1");
        if (!QDir().mkdir(channel))
            return importError(QStringLiteral("The folder could not be made."), channel);
        // Each top-level entry moves with everything inside it.
        qint64 moved = 0;
        for (const QString& name : imageryEntries) {
            const QString from = imagery + QLatin1Char('/') + name;
            const QString to = channel + QLatin1Char('/') + name;
            // Renaming a folder carries its whole content along, so no walk through the subfolders
            // is needed.
            if (!QDir().rename(from, to))
                return importError(QStringLiteral("The item could not be moved."), from);
            // Counted at the new place, since the old path is gone. A folder with 12 files adds
            // 13, a single file adds 1, which is how imageryTotal was counted.
            moved += 1 + (QFileInfo(to).isDir() ? countEntries(to) : 0);
            m_ui.progress(moved, imageryTotal);
            if (moved % 20 == 0)
                m_ui.pathLine(to);
        }
    }

    // Phase 2: month files take the program's names.
    m_ui.status(tr("Processing (Phase 2)..."));
    QStringList files;
    {
        // The paths are collected before the first rename, so the iterator does not walk folders
        // whose entries are changing under it.
        QDirIterator it(newFolder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
    }
    const qint64 all = countEntries(newFolder);
    m_ui.progress(0, all);
    qint64 seen = 0;
    for (const QString& path : std::as_const(files)) {
        ++seen;
        m_ui.progress(seen, all);
        if (seen % 30 == 0)
            m_ui.pathLine(path);
        const QFileInfo info(path);
        // Links keep their names and are not followed.
        if (info.isSymLink())
            continue;
        const QString name = info.fileName();
        QString newName;
        // Only the matching part of the name changes, so a leading month stays: "2009-03
        // PVX_Data.pv2.hrs" becomes "2009-03 SkyloomData.slm.hrs". Files with other endings are
        // left alone.
        if (name.endsWith(QLatin1String(".pv2.hrs")))
            newName = QString(name).replace(QStringLiteral("PVX_Data.pv2.hrs"), QStringLiteral("SkyloomData.slm.hrs"));
        else if (name.endsWith(QLatin1String(".pv2")))
            newName = QString(name).replace(QStringLiteral("PVX_Data.pv2"), QStringLiteral("SkyloomData.slm"));
        else
            continue;
        // The ending matched but the replaced part was absent, as in "notes.pv2". Such a file is
        // deleted from the new folder.
        if (newName == name) {
            QFile::remove(path);
            continue;
        }
        // QFile::rename does not overwrite, so a file already bearing the new name ends the import
        // here as an error.
        if (!QFile::rename(path, info.dir().filePath(newName)))
            return importError(QStringLiteral("The file could not be renamed."), path);
    }

    // Preferences.
    QString prefsError;
    // Failed preferences do not undo the data import: the user is told why, and the method still
    // ends with Imported.
    if (!importPreferences(&prefsError))
        alert(QStringLiteral("Skyloom"),
              MailManager::formatText(QStringLiteral("Couldn't import PVX's preferences (Error: %@). You will need to setup Skyloom."),
                                      QStringLiteral("Couldn't import PVX's preferences (Error: %@). You will need to setup Skyloom."),
                                      {prefsError}),
              QStringLiteral("OK"));

    m_ui.closeProgress();
    Defaults& d = Defaults::sharedInstance();
    QVariantMap factory = d.registeredDefaults();
    factory.insert(QStringLiteral("SkyloomImportComplete"), QStringLiteral("NO"));
    d.registerDefaults(factory);

    alert(tr("Import Complete"), tr("No FTP Import"), tr("OK"));
    return Result::Imported;
}

// Shows its message and then quits through the Ui; the default one ends the process, so nothing
// after a call to this would run.
void PredecessorImport::restartAlert()
{
    alert(tr("Restart Skyloom"), tr("Please quit and restart Skyloom to complete the data import"), tr("Quit"));
    quit();
}

// Copies depth first, in name order, into a folder that must already exist. The count `done` is
// shared by reference through the recursion, so progress covers the whole tree. False means the
// error has already been reported; outer levels just pass it up, so the user sees one alert.
bool PredecessorImport::copyTree(const QString& from, const QString& to, qint64& done, qint64 total, qint64 pace)
{
    const QFileInfoList entries = QDir(from).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        ++done;
        m_ui.progress(done, total);
        if (done % pace == 0)
            m_ui.pathLine(entry.filePath());
        bool ok;
        // Links are tested first because isDir() is also true for a link to a folder. The link
        // itself is recreated, which keeps the copy from descending into places outside the tree
        // or round in a loop.
        if (entry.isSymLink())
            ok = QFile::link(entry.symLinkTarget(), target);
        else if (entry.isDir())
            ok = QDir().mkdir(target);
        else
            ok = QFile::copy(entry.filePath(), target);
        if (!ok) {
            copyError(QStringLiteral("The item could not be copied."), entry.filePath());
            return false;
        }
        // The target folder was made just above, which meets this method's own precondition for
        // the next level.
        if (entry.isDir() && !entry.isSymLink() && !copyTree(entry.filePath(), target, done, total, pace))
            return false;
    }
    return true;
}

// Closes the progress window before the alert so the two do not stand together, then quits. The
// result serves callers whose Ui returns from quit().
PredecessorImport::Result PredecessorImport::copyError(const QString& error, const QString& path)
{
    SL_DIAG(QStringLiteral("Import: copy failed: %1 %2").arg(error, path));
    m_ui.closeProgress();
    alert(QStringLiteral("Skyloom"),
          MailManager::formatText(QStringLiteral("File backup error: %@ with file: %@."),
                                  QStringLiteral("File backup error: %@ with file: %@."), {error, path}),
          QStringLiteral("Quit"));
    quit();
    return Result::Failed;
}

PredecessorImport::Result PredecessorImport::importError(const QString& error, const QString& path)
{
    SL_DIAG(QStringLiteral("Import: conversion failed: %1 %2").arg(error, path));
    m_ui.closeProgress();
    alert(QStringLiteral("Skyloom"),
          MailManager::formatText(QStringLiteral("File import error: %@ with file: %@."),
                                  QStringLiteral("File import error: %@ with file: %@."), {error, path}),
          QStringLiteral("Quit"));
    // The next start offers the import again.
    QDir(Paths::dataFolder()).removeRecursively();
    // Has to come after the removal above, because the default quit() ends the process and the
    // folder would stay.
    quit();
    return Result::Failed;
}

bool PredecessorImport::importPreferences(QString* error)
{
    const QString source = Paths::predecessorPreferencesFile();
    const QString target = Paths::preferencesFile();
    QString readError;
    const QVariant prefs = PropertyList::readFile(source, &readError);
    // Covers both an unreadable file, where the reader's message is passed on, and a readable one
    // whose top level is something else, such as an array. Nothing has been written or stored by
    // then.
    if (prefs.typeId() != QMetaType::QVariantMap) {
        *error = readError.isEmpty() ? QStringLiteral("not a dictionary") : readError;
        return false;
    }
    // Passwords never stay in the settings: they move into the keychain.
    QVariantMap values = prefs.toMap();
    for (const auto& [key, account] : secretKeys()) {
        const QString secret = Defaults::toText(values.value(key));
        // Removed before the value is looked at, so neither an empty password nor one the keychain
        // refuses can reach the new file.
        values.remove(key);
        if (secret.isEmpty())
            continue;
        const bool kept = m_ui.storeSecret(account, secret);
        // A refused password does not stop the import. The log names the key and not the secret.
        if (!kept)
            SL_DIAG(QStringLiteral("Import: the password of %1 could not be kept; enter it again in the preferences.")
                        .arg(key));
    }
    QDir().mkpath(QFileInfo(target).absolutePath());
    // The imported values replace this program's preferences file as a whole; earlier settings in
    // it are not merged.
    QFile::remove(target);
    QString writeError;
    if (!PropertyList::writeFile(target, values, PropertyList::Format::Xml, true, &writeError)) {
        *error = writeError;
        return false;
    }
    // Comes after the successful write, so that the reload finds the imported file.
    Defaults::sharedInstance().reload();
    return true;
}

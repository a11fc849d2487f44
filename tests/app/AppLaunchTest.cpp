// Starts the real program offscreen on an empty home folder and checks what a
// first launch leaves on disk.
#include "TestPaths.h"
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <sys/stat.h>

#include "platform/Paths.h"
#include "support/TestEnvironment.h"

namespace {

// Joins all files of the log folder, so the caller need not know their names. A folder that does
// not exist yet gives an empty text, which lets the test ask before the program has made it.
QString logText()
{
    QString all;
    const QDir dir(Paths::logFolder());
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files)) {
        QFile file(f.absoluteFilePath());
        if (file.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(file.readAll());
    }
    return all;
}

// Asks every 100 ms and once more after the deadline, so a condition that came true during the
// last sleep still counts.
template <typename Pred>
bool waitFor(Pred pred, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (pred())
            return true;
        QThread::msleep(100);
    }
    return pred();
}

} // namespace

TEST(AppLaunch, FirstLaunchMakesFoldersOwnerOnlySettingsAndLaunchLine)
{
    QProcess app;
    app.setProgram(QStringLiteral(SKYLOOM_BUILD_DIR "/skyloom"));
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start();
    ASSERT_TRUE(app.waitForStarted(10000));

    // The program runs in its own process, so its progress can be seen only by what it leaves on
    // disk.
    const bool launched = waitFor([] { return logText().contains("----------LAUNCH------------"); }, 30000);
    const QString prefs = Paths::preferencesFile();
    const bool settingsWritten = waitFor([&] { return QFileInfo::exists(prefs); }, 10000);

    app.terminate();                      // SIGTERM starts the normal quit
    // The program is stopped before any result is checked, so a failed assertion does not leave it
    // running.
    if (!app.waitForFinished(20000)) {
        app.kill();
        app.waitForFinished(5000);
    }

    EXPECT_TRUE(launched) << "no launch line in " << Paths::logFolder().toStdString();
    ASSERT_TRUE(settingsWritten);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(prefs).constData(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    for (const QString& folder : {Paths::expand("~/Library/Application Support/SkyloomCustomWeb"),
                                  Paths::expand("~/Library/Application Support/SkyloomMedia/Pictures"),
                                  Paths::expand("~/Library/Application Support/SLWeb"),
                                  Paths::expand("~/Library/SkyloomBackups")})
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
}

// The program's command line: --help prints the options and ends, an unknown
// option or argument is refused with the usage text; neither touches a file.
#include "TestPaths.h"
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

struct ProgramRun
{
    // Stays -1 when the program cannot be started or does not finish in time, so a test that
    // expects 0 or 2 fails instead of passing on an empty result.
    int exitCode = -1;
    QString out;
    QString err;
    QStringList filesMade;
};

// Runs the program with `arguments` in an empty home folder of its own.
ProgramRun runProgram(const QStringList& arguments)
{
    // The folder is deleted when this function returns, so filesMade holds paths to report, not
    // files that can still be opened.
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    // These replace any XDG paths inherited from the system environment, which would otherwise
    // lead the program out of the temporary home and past the file check below.
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(SKYLOOM_BUILD_DIR "/skyloom"), arguments);
    ProgramRun r;
    if (!p.waitForFinished(20000)) {
        // The second wait lets the killed process end before p is destroyed.
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    // Hidden is needed to find dot files. Only files are listed, so a directory created without a
    // file in it does not count.
    QDirIterator it(home.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        r.filesMade << it.next();
    return r;
}

} // namespace

TEST(CommandLine, HelpPrintsTheOptionsAndEnds)
{
    const ProgramRun r = runProgram({QStringLiteral("--help")});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* option : {"--help", "--verbose", "--safe-mode"})
        EXPECT_TRUE(r.out.contains(QLatin1String(option))) << option << "\n" << r.out.toStdString();
    EXPECT_TRUE(r.filesMade.isEmpty()) << r.filesMade.join(u'\n').toStdString();
}

TEST(CommandLine, UnknownOptionsAndArgumentsAreRefusedWithTheUsage)
{
    for (const QStringList& args : {QStringList{QStringLiteral("--bogus")}, QStringList{QStringLiteral("extra")}}) {
        const ProgramRun r = runProgram(args);
        EXPECT_EQ(r.exitCode, 2) << args.first().toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String("--safe-mode"))) << r.err.toStdString();
        // The refusal must name the offending word: "--bogus" is looked for as "bogus", while
        // "extra" has no dashes to remove and is looked for whole.
        EXPECT_TRUE(r.err.contains(QString(args.first()).remove(QStringLiteral("--")))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.filesMade.isEmpty()) << r.filesMade.join(u'\n').toStdString();
    }
}

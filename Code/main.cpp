#include <QApplication>
#include <QCommandLineParser>
#include <QWidget>

#include <cstdio>

#include "app/ProcessSignals.h"
#include "app/SkyloomController.h"
#include "platform/SingleInstance.h"

namespace {

// Brings the program's windows forward, when a later start asks for it.
void bringWindowsForward()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        if (w->isMinimized())
            w->showNormal();
        w->raise();
        w->activateWindow();
    }
}

void print(FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Skyloom"));
    QApplication::setOrganizationDomain(QStringLiteral("ostrel.com"));
    // The program ends only through its quit sequence.
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Skyloom, the weather station program."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows these options and ends."));
    parser.addOption(help);
    parser.addOption({QStringLiteral("verbose"), QStringLiteral("Logs in detail (as Shift held at start).")});
    parser.addOption({QStringLiteral("safe-mode"),
                      QStringLiteral("Starts without the weather processes (as Ctrl held at start).")});
    if (!parser.parse(QApplication::arguments())) {
        print(stderr, parser.errorText() + u'\n' + parser.helpText());
        return 2;
    }
    if (parser.isSet(help)) {
        print(stdout, parser.helpText());
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        print(stderr, QStringLiteral("Unknown argument: %1\n").arg(parser.positionalArguments().first())
                          + parser.helpText());
        return 2;
    }

    // One copy per user: a later start hands over to the running one and ends
    // before anything is read or written.
    SingleInstance instance;
    switch (instance.acquire()) {
    case SingleInstance::Result::AlreadyRunning:
        print(stderr, QStringLiteral("Skyloom is already running.\n"));
        SingleInstance::askRunningCopyToComeForward();
        return 1;
    case SingleInstance::Result::LockUnavailable:
        print(stderr, QStringLiteral("Skyloom could not make its lock file %1; another copy may be running.\n")
                          .arg(instance.lockPath()));
        break;
    case SingleInstance::Result::Acquired:
        break;
    }
    instance.publish(bringWindowsForward);

    SkyloomController controller;
    controller.installRemoteServers();
    ProcessSignals::install([&controller]() { controller.terminateFromSignal(); });
    // A start that ends the program on purpose (an alert said so) ends here.
    if (!controller.start(QApplication::arguments()))
        return 0;
    return app.exec();
}

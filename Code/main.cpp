#include <QApplication>

#include "app/ProcessSignals.h"
#include "app/SkyloomController.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Skyloom"));
    QApplication::setOrganizationDomain(QStringLiteral("ostrel.com"));
    // The program ends only through its quit sequence.
    QApplication::setQuitOnLastWindowClosed(false);
    SkyloomController controller;
    ProcessSignals::install([&controller]() { controller.terminateFromSignal(); });
    // A start that ends the program on purpose (an alert said so) ends here.
    if (!controller.start(QApplication::arguments()))
        return 0;
    return app.exec();
}

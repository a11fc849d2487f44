#include <QApplication>

#include "core/SkyloomController.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Skyloom"));
    QApplication::setOrganizationDomain(QStringLiteral("ostrel.com"));
    SkyloomController controller;
    if (!controller.start(QApplication::arguments()))
        return 1;
    return app.exec();
}

/*
 * Constructs the controller under its QObject parent; start() returns true whatever arguments it
 * receives.
 */
#include "core/SkyloomController.h"

SkyloomController::SkyloomController(QObject* parent) : QObject(parent) {}

SkyloomController::~SkyloomController() = default;

bool SkyloomController::start(const QStringList& arguments)
{
    Q_UNUSED(arguments);
    return true;
}

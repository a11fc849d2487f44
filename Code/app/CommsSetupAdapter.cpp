/*
 * Passes each request of the set-up window straight to the controller; alerts go with a fourth
 * argument of true.
 */
#include "app/CommsSetupAdapter.h"

#include "app/SkyloomController.h"

int CommsSetupAdapter::alert(const QString& title, const QString& message, const QStringList& buttons)
{
    return m_c.alert(title, message, buttons, true);
}

void CommsSetupAdapter::startContinueToBoot() { m_c.startContinueToBoot(); }

void CommsSetupAdapter::terminate() { m_c.terminate(); }

#pragma once
// The controller as the communications set-up window's controller: its
// critical alerts, going on with the boot, and the program's normal quit.
// The window keeps it; the controller outlives the window.
#include "station/CommsSetupWindow.h"

class SkyloomController;

class CommsSetupAdapter final : public CommsSetupWindow::Controller
{
public:
    explicit CommsSetupAdapter(SkyloomController& controller) : m_c(controller) {}

    int alert(const QString& title, const QString& message, const QStringList& buttons) override;
    void startContinueToBoot() override;
    void terminate() override;

private:
    SkyloomController& m_c;
};

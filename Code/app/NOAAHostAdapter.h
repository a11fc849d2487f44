#pragma once
// The controller as the climate reports' host: the user log (from any
// thread, never waiting for the main thread), the start-up state and the
// climate report worker.
#include "stats/NOAAManager.h"

class SkyloomController;

class NOAAHostAdapter final : public NOAAHost
{
public:
    explicit NOAAHostAdapter(SkyloomController& controller) : m_controller(controller) {}

    void userLog(const QString& text) override;
    bool ready() const override;
    void requestString(int reportType) override;
    void requestProcessing(int msgid) override;

private:
    SkyloomController& m_controller;
};

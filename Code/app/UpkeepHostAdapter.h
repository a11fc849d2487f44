#pragma once
// The controller as the upkeep tasks' host: its user log and the store's
// check of the data folder.
#include "upkeep/UpkeepHost.h"

class SkyloomController;

class UpkeepHostAdapter final : public UpkeepHost
{
public:
    explicit UpkeepHostAdapter(SkyloomController& controller) : m_controller(controller) {}

    void userLog(const QString& text) override;
    void ensureDataFolder() override;

private:
    SkyloomController& m_controller;
};

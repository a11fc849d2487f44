#pragma once
#include <QString>

#include "upkeep/UpkeepHost.h"

// Moves data folders of the older layout, in which each location's folder in
// the data folder was named after the location (settings Location1 to
// Location3), to the fixed names Location1 to Location3. Runs once per start,
// before the store exists; does nothing when there is nothing to move.
class upgradeAssistant
{
public:
    static upgradeAssistant& sharedInstance();

    // The user log. Not owned; it stays until replaced (none: no log).
    void setHost(UpkeepHost* host) { m_host = host; }

    void run();
    void doVersion120();
    // 1 when a move was tried for that location (0 to 2), else 0.
    int upgradePath(int location);
    // Data folder + "/" + the location's name; "" for other numbers and for a
    // name that is not a plain folder name.
    QString getOldDataPath(int location) const;
    // Data folder + "/Location1" (2, 3); "" for other numbers.
    QString getNewDataPath(int location) const;

private:
    upgradeAssistant() = default;
    void log(const QString& text) const;

    UpkeepHost* m_host = nullptr;
};

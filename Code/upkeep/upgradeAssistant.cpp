/*
 * Renames up to three location folders in the data folder from the names held in settings to fixed
 * ones. run() leads to doVersion120(), which lets location 0 decide whether anything happens and
 * then has upgradePath() handle each location by itself, so one without an old folder is skipped
 * while the others move. After at least one attempt the location names are copied to a second
 * settings group.
 */
#include "upkeep/upgradeAssistant.h"

#include <QDir>
#include <QFileInfo>

#include "platform/UserLog.h"
#include "mail/MailManager.h"
#include "platform/Diagnostics.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

upgradeAssistant& upgradeAssistant::sharedInstance()
{
    static upgradeAssistant instance;
    return instance;
}

void upgradeAssistant::log(const QString& text) const
{
    if (m_host)
        m_host->userLog(text);
    else
        UserLog::post(text);
}

void upgradeAssistant::run()
{
    doVersion120();
}

QString upgradeAssistant::getOldDataPath(int location) const
{
    // Locations count from 0 here but from 1 in the settings and folder names: location 2 reads
    // LocationN 3 and maps to Location3.
    if (location < 0 || location > 2)
        return QString();
    const QString name = Settings::LocationN.get(location + 1);
    // A location name is a folder name inside the data folder, nothing else.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QChar(0)))
        return QString();
    return Paths::dataFolder() + QLatin1Char('/') + name;
}

QString upgradeAssistant::getNewDataPath(int location) const
{
    if (location < 0 || location > 2)
        return QString();
    return Paths::dataFolder() + QStringLiteral("/Location%1").arg(location + 1);
}

int upgradeAssistant::upgradePath(int location)
{
    const QString from = getOldDataPath(location);
    const QString to = getNewDataPath(location);
    // A location already named like its new folder, such as "Location2" for location 1, needs no
    // move and is not counted.
    if (from.isEmpty() || to.isEmpty() || from == to || !QFileInfo(from).isDir())
        return 0;
    if (QDir().rename(from, to))
        log(MailManager::formatText(QStringLiteral("Updated Location %@ to 1.20 spec"),
                                    QStringLiteral("Updated Location %@ to 1.20 spec"), {location + 1}));
    else
        log(MailManager::formatText(QStringLiteral("Error: Couldn't update  Location %@ to 1.20 spec"),
                                    QStringLiteral("Error: Couldn't update  Location %@ to 1.20 spec"), {location + 1}));
    return 1;
}

void upgradeAssistant::doVersion120()
{
    const QString old0 = getOldDataPath(0);
    // Once location 0 has been moved its old folder is gone, so later starts end here without
    // logging.
    if (old0.isEmpty() || !QFileInfo(old0).isDir() || QFileInfo::exists(getNewDataPath(0)))
        return;
    log(MailManager::localized(QStringLiteral("Update120")));
    int counted = 0;
    for (int i = 0; i < 3; ++i)
        counted += upgradePath(i);
    if (counted > 0) {
        for (int i = 1; i <= 3; ++i)
            Settings::LocationNsearch.setStored(i, Settings::LocationN.value(i));
    }
    log(MailManager::localized(QStringLiteral("Update complete")));
}

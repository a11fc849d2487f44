/*
 * Forwards settings reads and writes to the shared Defaults store, through a QObject parented to
 * the application object.
 */
#include "platform/DefaultsBridge.h"

#include <QCoreApplication>

#include "platform/Defaults.h"

void DefaultsBridge::install()
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application there is nowhere to publish; a later call keeps the first bridge.
    if (!app || app->property(kPropertyName).value<QObject*>())
        return;
    auto* bridge = new DefaultsBridge(app);
    app->setProperty(kPropertyName, QVariant::fromValue<QObject*>(bridge));
}

QVariant DefaultsBridge::objectForKey(const QString& key) const
{
    return Defaults::sharedInstance().objectForKey(key);
}

void DefaultsBridge::setObject(const QVariant& value, const QString& key)
{
    Defaults::sharedInstance().setObject(value, key);
}

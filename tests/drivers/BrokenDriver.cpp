// A Qt plug-in that loads but whose root object is not a station driver.
#include <QObject>
#include <QtPlugin>

class NotADriver : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.ostrel.skyloom.NotADriver/1")
};

#include "BrokenDriver.moc"

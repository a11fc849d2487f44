/*
 * Answers the gauge menus' questions about channels from the controller's plug-in host. The host
 * is looked up again at each question, and with no controller or no host the answer is the "no
 * channel" one.
 */
#include "gauges/CustomGaugeChannels.h"

#include "app/SkyloomController.h"
#include "plugins/AppPlugInManager.h"
#include "station/ChannelInterface.h"

#include <QPointer>

CustomGaugeChannels CustomGaugeChannels::fromController(SkyloomController* controller)
{
    // Becomes null when the controller is destroyed, so a later question does not reach a dead
    // object.
    QPointer<SkyloomController> c(controller);
    auto host = [c]() -> AppPlugInManager* { return c ? c->getAppPlugInManager() : nullptr; };
    CustomGaugeChannels s;
    s.numberOfChannels = [host]() -> qint64 {
        AppPlugInManager* h = host();
        return h ? h->channels().getNumberOfChannels() : 0;
    };
    s.firstChannelOfType = [host](int type) -> qint64 {
        AppPlugInManager* h = host();
        return h ? h->channels().getFirstChannelOfType(ChannelType(type)) : -1;
    };
    s.channelName = [host](qint64 channel) {
        AppPlugInManager* h = host();
        return h ? h->channels().getChannelLocalisedName(channel) : QString();
    };
    s.channelType = [host](qint64 channel) {
        AppPlugInManager* h = host();
        // A negative index, such as the -1 of firstChannelOfType, is answered here without asking
        // the host.
        return h && channel >= 0 ? int(h->channels().getChannelType(channel)) : -1;
    };
    s.isOfType = [host](int a, int b) {
        AppPlugInManager* h = host();
        return h && h->channels().channelType(ChannelType(a), ChannelType(b));
    };
    return s;
}

#pragma once
#include <QtGlobal>

class WLLChannelNames;

// What the driver's settings window and channel names sheet ask of the driver.
class WLLDriverControls
{
public:
    virtual ~WLLDriverControls() = default;

    // The transmitter battery mask (bit 0 the main transmitter) and the console
    // voltage.
    virtual void getStationVoltages(quint8* batteryMask, float* consoleVolts) = 0;
    // The transmitters the station has reported so far (bit 0 the main one).
    virtual quint16 transmittersHeard() = 0;
    virtual void startPowerTest() = 0;
    // Pauses polling, waiting for a poll in progress; true once paused.
    virtual bool stopUpdateThread() = 0;
    // Ends one pause.
    virtual void startUpdateThread() = 0;
    virtual WLLChannelNames& channelNames() = 0;
    // The setting SendPowerEmail.
    virtual bool powerEmailSetting() = 0;
    virtual void setPowerEmailSetting(bool on) = 0;
};

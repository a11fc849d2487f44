#pragma once
#include <QString>

// What the driver's logic needs from the program that loaded it: the user log,
// administrator mail, two weather formulas, the settings it reads, the
// diagnostics console and the time. The plug-in answers these through the
// station driver host; tests give their own.
class WLLHost
{
public:
    virtual ~WLLHost() = default;

    // A line in the user log.
    virtual void logString(const QString& text) = 0;
    // Mails the administrator; true when the mail was accepted for sending.
    virtual bool sendAdminEmail(const QString& body, const QString& subject) = 0;
    // Dew point in C from humidity (%) and temperature (C).
    virtual double calcDewpointInC(double humidity, double temperatureC) = 0;
    // Signed difference in degrees from direction `have` to `wanted`.
    virtual double GetAngularDiff(double have, double wanted) = 0;
    // A boolean setting of the program (YES/NO).
    virtual bool boolSetting(const QString& key) = 0;
    // A text setting of the program; empty when absent.
    virtual QString stringSetting(const QString& key) = 0;
    // A diagnostics line (not the user log).
    virtual void console(const QString& text) = 0;
    // Seconds since 1970.
    virtual double now() = 0;
};

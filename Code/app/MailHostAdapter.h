#pragma once
// The controller as the mail service's host: the mail-failure flag, and what
// the composed mails read from the store, the driver host and the statistics.
// The log, the password and the string table keep the service's own answers.
// The controller owns it; on destruction it takes itself off the service.
#include "mail/MailManager.h"

class SkyloomController;

class MailHostAdapter final : public MailHost
{
public:
    explicit MailHostAdapter(SkyloomController& controller) : m_c(controller) {}
    ~MailHostAdapter() override;

    void setEmailFail(bool failed) override;
    std::optional<double> dataConvertedAtIndex(int selector, qint64 index) override;
    int units(int selector) override;
    double currentTemperatureInUnits(bool fahrenheit) override;
    double realTimeDataConverted(int selector) override;
    QString unitsString(int selector) override;
    QString currentConditions(int location) override;
    QString currentForecast() override;
    QString currentShortForecast() override;
    QString dailyRecordsAttachmentPath() override;
    QString monthlyRecordsAttachmentPath() override;

private:
    SkyloomController& m_c;
};

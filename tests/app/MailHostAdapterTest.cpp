// The controller as the mail service's host: before there is a store or a
// station, what the mails read comes in the service's missing forms (-10000,
// ""), never as a number standing in; a failed send reaches the controller's
// flag; and the host leaves the service when it goes.
#include <gtest/gtest.h>

#include "app/MailHostAdapter.h"
#include "app/SkyloomController.h"
#include "mail/MailManager.h"
#include "support/FreshSettingsTest.h"

using MailHostAdapterTest = FreshSettingsTest;

TEST_F(MailHostAdapterTest, MissingStoreAndStationGiveTheMissingFormsAndTheHostLeavesWhenItGoes)
{
    SkyloomController controller;
    const MailHost* gone = nullptr;
    {
        MailHostAdapter host(controller);
        gone = &host;
        MailManager::setHost(&host);
        MailHost& mail = MailManager::host();
        EXPECT_EQ(&mail, &host);
        EXPECT_EQ(mail.dataConvertedAtIndex(1, 0), std::nullopt);
        EXPECT_EQ(mail.currentTemperatureInUnits(false), -10000.0);
        EXPECT_EQ(mail.currentTemperatureInUnits(true), -10000.0);
        EXPECT_EQ(mail.realTimeDataConverted(7), -10000.0);
        EXPECT_EQ(mail.currentForecast(), QString());
        EXPECT_EQ(mail.currentShortForecast(), QString());
        EXPECT_EQ(mail.dailyRecordsAttachmentPath(), QString());

        mail.setEmailFail(true);
        EXPECT_TRUE(controller.email_fail.load());
        mail.setEmailFail(false);
        EXPECT_FALSE(controller.email_fail.load());
    }
    // The service is back on its own answers, not on the adapter that went.
    EXPECT_NE(&MailManager::host(), gone);
    EXPECT_EQ(MailManager::host().dataConvertedAtIndex(1, 0), std::nullopt);
}

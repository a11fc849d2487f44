#pragma once
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/Defaults.h"
#include "support/TestEnvironment.h"

// A test that starts from its own empty home folder and an empty settings
// store, and puts both back afterwards.
class FreshSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previousHome = TestEnvironment::home();
        ASSERT_TRUE(m_home.isValid());
        TestEnvironment::pointHomeAt(m_home.path());
        Defaults::sharedInstance().registerDefaults({});
        Defaults::sharedInstance().reload();
    }
    void TearDown() override
    {
        TestEnvironment::pointHomeAt(m_previousHome);
        Defaults::sharedInstance().registerDefaults({});
        Defaults::sharedInstance().reload();
    }

    QTemporaryDir m_home;
    QString m_previousHome;
};

#pragma once
#include "StoreTestSupport.h"

#include "platform/Defaults.h"
#include "platform/Strings.h"
#include "store/SkyloomDataManager.h"
#include "weather/Units.h"

#include <QLocale>

// Store tests that also change settings, the string table or the locale, and
// put them back afterwards.
class ValuesTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        m_locale = QLocale();
        Defaults::sharedInstance().reload();
        Units::set_units();
    }
    void TearDown() override
    {
        Defaults& d = Defaults::sharedInstance();
        for (const QString& key : d.userValues().keys())
            d.removeObjectForKey(key);
        Units::set_units();
        Strings::setTable({});
        QLocale::setDefault(m_locale);
        StoreTest::TearDown();
    }

    static void setting(const char* key, const QVariant& value)
    {
        Defaults::sharedInstance().setObject(value, QString::fromLatin1(key));
        Units::set_units();
    }

    // A data line for the local minute of moment `t`.
    static std::string lineAt(double t, const std::string& fields, int v = 4)
    {
        const LocalTime::Parts p = LocalTime::split(t);
        return line(p.day, p.hour, p.minute, fields, v);
    }

    static constexpr double kNoValue = SkyloomDataManager::kNoValue;

private:
    QLocale m_locale;
};

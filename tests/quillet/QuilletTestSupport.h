#pragma once
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "support/FakeWeatherLinkLive.h"
#include "WLLHost.h"
#include "WLLStation.h"

// A host that records what the driver logs and mails, with settings and a
// clock set by the test.
class RecordingHost : public WLLHost
{
public:
    struct Mail
    {
        QString body;
        QString subject;
    };

    void logString(const QString& text) override { logs.append(text); }
    bool sendAdminEmail(const QString& body, const QString& subject) override
    {
        mails.append({body, subject});
        return mailAccepted;
    }
    double calcDewpointInC(double humidity, double temperatureC) override
    {
        dewpointCalls.append({humidity, temperatureC});
        return temperatureC - (100.0 - humidity) / 5.0;
    }
    double GetAngularDiff(double have, double wanted) override
    {
        double d = wanted - have;
        while (d > 180.0)
            d -= 360.0;
        while (d <= -180.0)
            d += 360.0;
        return d;
    }
    bool boolSetting(const QString& key) override { return bools.value(key, false); }
    QString stringSetting(const QString& key) override { return strings.value(key); }
    void console(const QString& text) override { consoleLines.append(text); }
    double now() override { return time; }

    QStringList logs;
    QList<Mail> mails;
    QStringList consoleLines;
    QList<QPair<double, double>> dewpointCalls;
    QHash<QString, bool> bools;
    QHash<QString, QString> strings;
    bool mailAccepted = true;
    double time = 1765700000.0;
};

// A connection that answers each fetch from a queue and records the actions
// the recovery takes. An empty queue entry means a failed fetch.
class ScriptedLink : public WLLLink
{
public:
    bool isOpen() override { return open; }
    bool fetch(QJsonObject* data) override
    {
        ++fetches;
        if (answers.isEmpty())
            return false;
        const QJsonObject next = answers.takeFirst();
        if (next.isEmpty())
            return false;
        *data = next;
        return true;
    }
    void sleep() override { actions.append(QStringLiteral("sleep")); open = false; }
    void pause() override { actions.append(QStringLiteral("pause")); }
    void awake() override { actions.append(QStringLiteral("awake")); open = awakeSucceeds; }
    bool resetSLABS() override
    {
        actions.append(QStringLiteral("reset"));
        if (resetSucceeds)
            open = true;
        return resetSucceeds;
    }

    QList<QJsonObject> answers;
    QStringList actions;
    int fetches = 0;
    bool open = true;
    bool awakeSucceeds = true;
    bool resetSucceeds = true;
};

namespace QuilletTest {

// The bytes of tests/fixtures/quillet/<name>.
QByteArray fixture(const QString& name);
// The "data" object of a fixture (which must be a good answer).
QJsonObject fixtureData(const QString& name);
// A "data" object holding the given condition records.
QJsonObject dataWith(const QList<QJsonObject>& records);
// A main transmitter record with ordinary readings; `changes` overrides members.
QJsonObject mainRecord(const QJsonObject& changes = {});

} // namespace QuilletTest

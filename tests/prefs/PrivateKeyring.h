#pragma once
// A real gnome-keyring (its Secret Service only) on a private D-Bus, with its
// keyrings in a temporary folder, unlocked with a password fed on its
// standard input. The keyring library caches its bus connection for the whole
// process, so one keyring serves every test of a process.
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include "support/PrivateBus.h"

class PrivateKeyring
{
public:
    // The process's keyring, started on first use; nullptr when it cannot
    // run, problem() then saying why.
    static PrivateKeyring* shared();
    static QString problem() { return s_problem; }

    ~PrivateKeyring();

    // secret-tool with `arguments` against this keyring; its standard output.
    QString secretTool(const QStringList& arguments, const QByteArray& input = {}, int* exitCode = nullptr) const;
    // How many items of the service "Skyloom" the keyring holds for `account`.
    int itemCount(const QString& account) const;
    // The stored password of `account` as secret-tool reads it.
    QString lookup(const QString& account) const;

    // Locks the default collection, and unlocks it again with its password.
    bool lock();
    bool unlock();

private:
    PrivateKeyring() = default;
    bool start();

    std::unique_ptr<PrivateBus> m_bus;
    QTemporaryDir m_home;
    QProcess m_daemon;
    QProcessEnvironment m_env;
    QString m_problem;
    static QString s_problem;
};

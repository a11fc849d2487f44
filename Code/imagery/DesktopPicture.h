#pragma once
// Makes a picture file the desktop picture through the desktop portal
// (org.freedesktop.portal.Wallpaper.SetWallpaperFile), which hands the file
// to the desktop by its open file descriptor and asks the user the first time.
//
// The call is asynchronous and never waits for the user. With no bus, no
// portal, or a refusal, the first failure of the run is logged once (the
// file stays written); later ones are silent.
#include <QDBusConnection>
#include <QString>

#include <atomic>
#include <memory>

class DesktopPicture
{
public:
    explicit DesktopPicture(const QDBusConnection& bus = QDBusConnection::sessionBus());

    static constexpr int kTimeoutMs = 10000;

    // SetDesktopPicture: sends the file; false when it could not be sent
    // (the reply, or the user's answer, comes later).
    bool SetDesktopPicture(const QString& path);

private:
    void failed(const QString& why) const;

    QDBusConnection m_bus;
    // Shared with the replies still pending, which may outlive this object.
    std::shared_ptr<std::atomic<bool>> m_failureLogged = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<int> m_requests = std::make_shared<int>(0);
};

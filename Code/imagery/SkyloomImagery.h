#pragma once
// The imagery service: three channels, each fetched from its own address on
// its own schedule by a fetcher thread, archived on arrival, shown by the
// viewer and optionally made the desktop picture. Main thread only.
#include <QByteArray>
#include <QString>

#include <array>
#include <memory>

#include "platform/MessagePort.h"

class ImageryDataManager;
class TimeBaseTimer;

// What the imagery service reaches of the rest of the program, on the main
// thread. Each default is the answer with nothing behind it: no ports, no
// archives, no viewer, no desktop.
class SkyloomImageryHost
{
public:
    virtual ~SkyloomImageryHost() = default;
    virtual PortRef getIFThreadPort(int location)
    {
        Q_UNUSED(location);
        return {};
    }
    virtual PortRef getMainThreadPort() { return {}; }
    virtual ImageryDataManager* getImageryDataManager(int location)
    {
        Q_UNUSED(location);
        return nullptr;
    }
    virtual void forceRedraw() {}   // the viewer, when it exists
    // Asks the desktop to show the file as its picture.
    virtual void SetDesktopPicture(const QString& path) { Q_UNUSED(path); }
};

class SkyloomImagery
{
public:
    // The update-rate table (seconds by rate index 0-7).
    static constexpr std::array<int, 8> kUpdateRates = {900, 1800, 3600, 7200, 14400, 28800, 43200, 86400};
    // Seconds before the first fetch of every channel.
    static constexpr double kFirstFetchSeconds = 60.0;
    // The prefix of the desktop-picture files in the temporary folder.
    static constexpr const char* kDesktopPictureName = "SkyloomDesktopPicture";

    // `host` is the caller's and outlives the service.
    explicit SkyloomImagery(SkyloomImageryHost& host);
    ~SkyloomImagery();

    // ---- Settings, bounded: stored values out of range read as below.
    // `imageryUpdateMenu<n>` clamped to 0-7; a channel outside 0-2 reads 0.
    static int updateRateIndex(int location);
    static int getImageryUpdateRateInSeconds(int location);
    // `imageryLocation`: outside 0-2 reads 0.
    static int imageryLocation();
    // `animationlength`: outside 0-15 reads 0.
    static int animationLength();

    // ---- Fetching
    // One-shot timers of the three channels, kFirstFetchSeconds ahead.
    void initImageryTimers();
    // A channel's timer fired: re-arm it with the channel's rate, then fetch.
    void updateImagery(int location);
    void fetchImageryForLocation(int location);
    // Asks the channel's fetcher for the address when the channel is on and
    // the address may be fetched; otherwise sends nothing.
    void fetchAndStoreImage(const QString& address, int location);
    // A download arrived (112): files it when it is a picture, makes it the
    // desktop picture when that channel feeds it, redraws the viewer.
    void imageryIsReady(const QByteArray& data, int location);

    // ---- The desktop picture
    // Writes the picture into the temporary folder under a new name and asks
    // the desktop to show it. False when it could not be written.
    bool setDesktopPicture(const QByteArray& data);
    // The newest picture of the channel, or the colour bars when it has none.
    void directSetDesktopImage(int location);
    // The temporary folder of the desktop pictures, ending in "/".
    static QString desktopPictureFolder();
    // Removes our own desktop-picture files from `folder` (ending in "/"):
    // one level, names starting with kDesktopPictureName, links removed
    // rather than followed, anything else left alone.
    static void deleteAllFilesAt(const QString& folder);

private:
    SkyloomImageryHost& m_host;
    std::array<std::unique_ptr<TimeBaseTimer>, 3> m_timers;
    // The address of each channel last refused (not http or https), logged once.
    std::array<QString, 3> m_refusedAddress;
};

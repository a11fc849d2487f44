/*
 * Runs three picture channels from timer to archive. Each channel has a one-shot timer that leads
 * to updateImagery(), which arms it again and posts the address and channel number to that
 * channel's fetcher port. The bytes return through imageryIsReady(), which files them, may make
 * them the desktop picture and redraws the viewer. Channels count from 0 here while the numbered
 * settings count from 1, hence the `location + 1` in the lookups. directSetDesktopImage() skips
 * the fetch and takes its picture from the archive.
 */
#include "imagery/SkyloomImagery.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <QUrl>

#include <cstring>

#include "imagery/ColourBars.h"
#include "imagery/ImageryDataManager.h"
#include "imagery/PictureDownload.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/ThreadMessageId.h"
#include "platform/Timers.h"
#include "platform/UserLog.h"

namespace {

// The file suffix of a picture's format ("jpg" when unknown).
QString pictureSuffix(const QByteArray& data)
{
    // The format is read from the bytes themselves, so the address plays no part: PNG data gives
    // "png", JPEG data "jpeg", which is shortened to "jpg".
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer).toLower();
    if (format.isEmpty() || format == "jpeg")
        return QStringLiteral("jpg");
    return QString::fromLatin1(format);
}

} // namespace

SkyloomImagery::SkyloomImagery(SkyloomImageryHost& host) : m_host(host) {}

SkyloomImagery::~SkyloomImagery() = default;

int SkyloomImagery::updateRateIndex(int location)
{
    if (location < 0 || location > 2)
        return 0;
    // A stored 9 becomes index 7 (86400 s) and a stored -3 becomes 0 (900 s), so the table lookup
    // stays in range.
    const qint64 index = Settings::imageryUpdateMenuN.get(location + 1);
    return int(std::clamp<qint64>(index, 0, qint64(kUpdateRates.size()) - 1));
}

int SkyloomImagery::getImageryUpdateRateInSeconds(int location)
{
    return kUpdateRates[size_t(updateRateIndex(location))];
}

int SkyloomImagery::imageryLocation()
{
    const qint64 location = Settings::imageryLocation.get();
    return location >= 0 && location <= 2 ? int(location) : 0;
}

int SkyloomImagery::animationLength()
{
    const qint64 length = Settings::animationlength.get();
    return length >= 0 && length <= 15 ? int(length) : 0;
}

void SkyloomImagery::initImageryTimers()
{
    for (int location = 0; location < 3; ++location) {
        m_timers[size_t(location)] = Timers::make();
        m_timers[size_t(location)]->start(kFirstFetchSeconds, false, [this, location] { updateImagery(location); });
    }
}

void SkyloomImagery::updateImagery(int location)
{
    if (location < 0 || location > 2)
        return;
    std::unique_ptr<TimeBaseTimer>& timer = m_timers[size_t(location)];
    // A channel updated before initImageryTimers() ran gets its timer here.
    if (!timer)
        timer = Timers::make();
    // Armed before the fetch, which can return early (channel off, address refused, no port); the
    // schedule goes on regardless. The rate is read on each round, so a changed setting counts
    // from the next arming.
    timer->stop();
    timer->start(getImageryUpdateRateInSeconds(location), false, [this, location] { updateImagery(location); });
    fetchImageryForLocation(location);
}

void SkyloomImagery::fetchImageryForLocation(int location)
{
    if (location < 0 || location > 2)
        return;
    fetchAndStoreImage(Settings::imageryURLN.get(location + 1), location);
}

void SkyloomImagery::fetchAndStoreImage(const QString& address, int location)
{
    if (location < 0 || location > 2 || !Settings::imageryOnN.get(location + 1))
        return;
    const QUrl url(address.trimmed());
    // An empty address is refused without a log line.
    if (!PictureDownload::allowedAddress(url)) {
        // Said once for each address the channel is given.
        if (!address.trimmed().isEmpty() && m_refusedAddress[size_t(location)] != address) {
            // Only the latest refused address is held per channel, so switching from one bad
            // address to another and back logs the first one again.
            m_refusedAddress[size_t(location)] = address;
            UserLog::post(QStringLiteral("Imagery channel %1: only http and https addresses are fetched; %2 is not.")
                              .arg(location + 1)
                              .arg(PictureDownload::forLog(url)));
        }
        return;
    }
    const PortRef port = m_host.getIFThreadPort(location);
    if (port.isNull())
        return;
    const qint64 channel = location;
    QByteArray channelBytes(sizeof(channel), Qt::Uninitialized);
    // The channel travels as the eight raw bytes of a qint64 in the machine's own byte order. The
    // fetcher returns them untouched, so the reader of the reply must unpack them the same way.
    std::memcpy(channelBytes.data(), &channel, sizeof(channel));
    const PortRef reply = m_host.getMainThreadPort();
    port.send(kIFThreadFetchImage, {address.trimmed().toUtf8(), channelBytes}, reply);
}

void SkyloomImagery::imageryIsReady(const QByteArray& data, int location)
{
    if (data.isEmpty() || location < 0 || location > 2)
        return;
    // Bytes that fail this test stop here, before the archive, the desktop or the viewer is
    // touched.
    if (!PictureDownload::isPicture(data))
        return;
    if (ImageryDataManager* manager = m_host.getImageryDataManager(location))
        manager->insertImage(data);
    // The setting is the channel number plus one, so 0 matches no channel.
    if (Settings::desktopImageMenu.get() == location + 1)
        setDesktopPicture(data);
    m_host.forceRedraw();
}

QString SkyloomImagery::desktopPictureFolder()
{
    return Paths::expand(Settings::webPath.get()) + QStringLiteral("/SkyloomTemp/");
}

void SkyloomImagery::deleteAllFilesAt(const QString& folder)
{
    const QDir dir(folder);
    // Folders are listed too, so that links to folders turn up; the loop below passes over real
    // ones.
    const QFileInfoList items =
        dir.entryInfoList({QString::fromLatin1(kDesktopPictureName) + u'*'},
                          QDir::Files | QDir::Dirs | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& item : items) {
        // A link is removed itself, whatever it points at; a real folder stays.
        if (item.isSymLink() || (item.isFile() && !item.isDir()))
            QFile::remove(item.absoluteFilePath());
    }
}

bool SkyloomImagery::setDesktopPicture(const QByteArray& data)
{
    const QString folder = desktopPictureFolder();
    // mkdir() also fails when the folder exists, hence the isDir() test first. It makes one level
    // only, so the parent folder must already be there.
    if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder)) {
        UserLog::post(QStringLiteral("***Error*** Couldn't make directory for temporary picture files. Path was: %1")
                          .arg(folder));
        return false;
    }
    // Must come before the write: the new file has the same prefix and would be removed as well.
    deleteAllFilesAt(folder);
    // PNG data at 14:05:09 local time gives "SkyloomDesktopPicture140509.png".
    const QString file = folder + QString::fromLatin1(kDesktopPictureName)
                         + Clock::current().nowAsDate().toLocalTime().toString(QStringLiteral("HHmmss")) + u'.'
                         + pictureSuffix(data);
    QSaveFile out(file);
    // QSaveFile puts the file under its final name only in commit(), so a failed write leaves no
    // half picture there.
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit()) {
        UserLog::post(QStringLiteral("***Error*** Couldn't write temporary picture file. File was: %1").arg(file));
        return false;
    }
    m_host.SetDesktopPicture(file);
    return true;
}

void SkyloomImagery::directSetDesktopImage(int location)
{
    ImageryDataManager* manager = location >= 0 && location <= 2 ? m_host.getImageryDataManager(location) : nullptr;
    if (manager) {
        // The archive is set up on first use, before it is asked for its newest date.
        if (!manager->initted())
            manager->initLocation();
        if (const std::optional<QDateTime> last = manager->getLastImageDate()) {
            const QByteArray data = manager->getPictureDataByDate(*last);
            if (!data.isEmpty()) {
                setDesktopPicture(data);
                return;
            }
        }
    }
    // Reached for a channel outside 0-2, a missing archive, an archive without a newest date, or
    // an empty picture.
    setDesktopPicture(ColourBars::jpeg());
}

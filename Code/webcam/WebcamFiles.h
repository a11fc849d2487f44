#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>

// The webcam's files: the bounded reading of picture files that another
// program or thread writes, the atomic writing of the webcam's pictures, and
// the placeholder picture.
namespace WebcamFiles {

// The largest picture file read, and the largest decoded picture (bytes of a
// 32-bit picture).
constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;
constexpr qint64 kMaxDecodedBytes = 256LL * 1024 * 1024;

enum class ReadResult { Read, Missing, Rejected };

// The modification time of a regular file, invalid when `path` is missing or
// not a regular file (a FIFO, a device, a folder). Never opens the file.
QDateTime regularFileModified(const QString& path);

// Reads a regular file of at most kMaxFileBytes without blocking: anything
// else (FIFO, device, folder, larger file) is Rejected before a byte is read.
ReadResult readRegularFile(const QString& path, QByteArray* data);

// Decodes a picture whose decoded size is at most kMaxDecodedBytes; null
// otherwise, when the data is no picture, or when a JPEG did not decode
// whole. A JPEG is whole only when libjpeg delivered every row without a
// warning of coded data cut short (a camera that closes its file early may
// still put an end marker after the cut) and a progressive one brought every
// coefficient to its last bit.
QImage decodeBounded(const QByteArray& data);

// Both: the picture in a bounded regular file, or null.
QImage readPicture(const QString& path);

// Writes `data` to `folder` + `name` through a temporary file and a rename,
// making `folder` (that level only) when missing.
enum class SaveResult { Saved, FolderFailed, WriteFailed };
SaveResult save(const QString& folder, const QString& name, const QByteArray& data);

// The web work folder: `webPath` expanded, then "/SLWeb".
QString webWorkFolder();

// "noimage_sl.jpg": the picture shown when the source gives none (drawn here).
QImage placeholder();

// JPEG of a picture at a quality of 0-100; empty on failure.
QByteArray jpeg(const QImage& picture, int quality = 90);

} // namespace WebcamFiles

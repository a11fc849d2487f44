#pragma once
// Shared by the imagery tests: a picture in a file, the picture server peer,
// and a capture of the user log.
#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>

#include "TestPaths.h"
#include "platform/UserLog.h"
#include "support/PortPeer.h"

// Handles events until `done` answers true or `ms` have passed.
template <typename Done>
bool waitUntil(Done done, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A small picture of one colour, as `format` bytes.
inline QByteArray pictureBytes(QColor colour = Qt::red, const char* format = "JPEG", QSize size = {64, 48})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data;
}

inline bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// tests/peers/picture_server.py serving a folder that holds picture.jpg.
class PictureServer
{
public:
    PictureServer()
    {
        m_picture = pictureBytes(Qt::blue);
        writeFile(m_folder.filePath(QStringLiteral("picture.jpg")), m_picture);
        m_up = m_peer.start(QStringLiteral("python3"),
                            {QStringLiteral(SKYLOOM_TEST_PEERS "/picture_server.py"), m_folder.path()});
    }
    bool isUp() const { return m_up; }
    // Why the server is not up.
    QString problem() const { return m_peer.problem(); }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_peer.port()).arg(path);
    }
    const QByteArray& picture() const { return m_picture; }
    QString folder() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    QByteArray m_picture;
    PortPeer m_peer;
    bool m_up = false;
};

// Collects what goes to the user log while it lives.
class UserLogCapture
{
public:
    UserLogCapture()
    {
        UserLog::setSink([this](const QString& text, bool) {
            QMutexLocker lock(&m_mutex);
            m_lines << text;
        });
    }
    ~UserLogCapture() { UserLog::setSink({}); }
    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    QStringList matching(const QString& part) const { return lines().filter(part); }

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
};

#pragma once
// One bounded download of a picture from an address the user typed (imagery
// channels, the remote webcam). The address and everything the server sends
// are outside input:
// - only http and https addresses are fetched; any other scheme (file:,
//   data:, ftp: ...) is refused before a request is made, and so is a
//   redirect to one, or from https to http;
// - TLS certificates are verified (never ignored);
// - at most kMaxRedirects redirects;
// - a transfer that receives nothing for `transferTimeoutMs` is cut, and so
//   is any transfer still running at `deadlineMs`;
// - a body larger than the cap is cut at the cap (the result is a failure);
// - diagnostics never carry the address's user name, password or query.
//
// download() is synchronous: it runs a local event loop on the calling
// thread (a worker thread; the main thread must never call it).
#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;

class PictureDownload
{
public:
    static constexpr qint64 kWebcamCap = 32LL * 1024 * 1024;
    static constexpr qint64 kImageryCap = 64LL * 1024 * 1024;
    static constexpr int kMaxRedirects = 5;
    // The most memory (MiB) a picture may take when it is decoded.
    static constexpr int kDecodeLimitMiB = 256;

    struct Limits
    {
        qint64 cap = kImageryCap;
        int transferTimeoutMs = 30000;
        int deadlineMs = 120000;
    };

    enum class Outcome {
        Ok,
        Refused,       // not an http or https address, or a redirect to a less safe one
        Failed,        // network, TLS or HTTP error
        TooLarge,      // the body passed the cap
        TimedOut,      // nothing arrived for the transfer timeout, or the deadline passed
    };

    struct Result
    {
        Outcome outcome = Outcome::Failed;
        QByteArray data;   // the body when Ok, else empty
        QString error;     // why it failed, safe to log
        bool ok() const { return outcome == Outcome::Ok; }
    };

    explicit PictureDownload(Limits limits);
    ~PictureDownload();
    PictureDownload(const PictureDownload&) = delete;
    PictureDownload& operator=(const PictureDownload&) = delete;

    Result download(const QUrl& url);
    Result download(const QString& address) { return download(QUrl(address.trimmed())); }

    // Whether an address may be fetched: http or https with a host.
    static bool allowedAddress(const QUrl& url);
    // The address as it may appear in a log: no user name, password, query
    // or fragment.
    static QString forLog(const QUrl& url);
    // Whether `data` decodes as a picture within the decode limit.
    static bool isPicture(const QByteArray& data);

private:
    Limits m_limits;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

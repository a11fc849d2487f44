#include "WLLHttpExchange.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "WLLAddress.h"
#include "WLLDecoder.h"

WLLHttpExchange::Result WLLHttpExchange::run(const WLLAddress& address, int waitMs)
{
    Result result;
    if (!address.isValid()) {
        result.error = QStringLiteral("no valid address");
        return result;
    }

    QNetworkAccessManager nam;
    nam.setProxy(QNetworkProxy::NoProxy);   // the device is on the local network
    nam.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);

    QNetworkRequest request(address.conditionsUrl());
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded;charset=UTF-8"));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    QNetworkReply* reply = nam.get(request);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    bool tooLarge = false;
    QByteArray body;

    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > WLLDecoder::kMaxReplyBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        body += reply->read(WLLDecoder::kMaxReplyBytes + 1 - body.size());
        if (body.size() > WLLDecoder::kMaxReplyBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);

    timer.start(waitMs);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();

    if (!tooLarge && reply->bytesAvailable() > 0)
        body += reply->read(WLLDecoder::kMaxReplyBytes + 1 - body.size());
    if (body.size() > WLLDecoder::kMaxReplyBytes)
        tooLarge = true;

    result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = body;
    const QNetworkReply::NetworkError netError = reply->error();
    const QString netErrorText = reply->errorString();
    reply->disconnect();
    delete reply;

    if (timedOut) {
        result.error = QStringLiteral("no answer within %1 seconds").arg(waitMs / 1000.0);
        return result;
    }
    if (tooLarge) {
        result.error = QStringLiteral("answer larger than %1 bytes").arg(WLLDecoder::kMaxReplyBytes);
        return result;
    }
    if (netError != QNetworkReply::NoError && result.httpStatus == 0) {
        result.error = netErrorText;
        return result;
    }
    if (result.httpStatus != 200) {
        result.error = QStringLiteral("HTTP status %1").arg(result.httpStatus);
        return result;
    }
    if (netError != QNetworkReply::NoError) {
        // Status 200 but the transfer broke off (for example a short body).
        result.error = netErrorText;
        return result;
    }
    QString why;
    if (!WLLDecoder::extractData(body, &result.data, &why)) {
        result.error = why;
        return result;
    }
    result.ok = true;
    return result;
}

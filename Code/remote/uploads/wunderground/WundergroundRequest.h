#pragma once
#include <QByteArray>
#include <QString>

#include "remote/uploads/UploadHost.h"
#include "weather/WeatherSample.h"

// The Weather Underground station update: the query of one upload and the
// meaning of the service's reply. No state, no network: the worker
// (WundergroundUpdateThread) sends what this builds.
namespace WundergroundRequest {

struct Identity
{
    QString stationID;
    QString password;
};

struct Options
{
    bool realTime = false;
    double realTimeInterval = 2.5;  // seconds, sent as rtfreq
    bool uploadIndoor = false;
};

// Whether the sample holds any quantity the upload sends (the inside ones
// only with `uploadIndoor`): without one a request would carry no reading.
bool carriesReading(const WeatherSample& sample, const Options& options);

// The query (everything after the "?"): the ID and password percent-encoded
// as UTF-8, the date in UTC, the sample's fields, the software name and the
// action. A field whose value the sample does not hold is left out.
QByteArray buildQuery(const Identity& identity, const WeatherSample& sample, double dateUtc,
                      const Options& options);

// The part of a query that a diagnostics line may show: from "dateutc" to
// the end (never the ID or password).
QByteArray loggableQuery(const QByteArray& query);

// Replies are read up to this many bytes; a reply that reaches it is not one
// the service sends.
constexpr int kMaxReplyBytes = 100;

// The state a whole reply body gives: 200 accepted, 720 ID or password
// rejected, 711 not UTF-8, 990 anything else (100 bytes or more included).
UploadRunState classifyReply(const QByteArray& body);

} // namespace WundergroundRequest

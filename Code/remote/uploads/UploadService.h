#pragma once
#include <QString>

#include <memory>
#include <vector>

#include "remote/uploads/UploadHost.h"

class UploadWorker;

// The figures of one service's worker loop.
struct UploadWorkerConfig
{
    QString enableKey;          // the setting that turns the service on ("wundergroundEnabled")
    int countdownLimit = 29;    // the start countdown runs to this state
    int helloId = 0;            // ThreadMessageId of the hello
    int aliveId = 0;            // ThreadMessageId of the alive message; 0: none
    double aliveSeconds = 0;
    double freshSeconds = 720;  // a station record older than this is not uploaded
    // A worker with alive messages is watched by the controller's health
    // check, which relaunches it when it stays silent between two checks. The
    // checks it may stay silent, counted, before the administrator hears of
    // it; -1: not counted, the administrator hears at the first.
    int quietChecks = -1;
};

// One upload service: what the controller and the shared worker loop need to
// know of it. The service's own worker (a subclass of UploadWorker in the
// service's folder) builds its requests from the samples and reads the
// replies; this says what it is and makes that worker.
class UploadService
{
public:
    virtual ~UploadService() = default;

    // Which service it is: the reports carry it.
    virtual UploadServiceId id() const = 0;
    // Its name, as its worker's thread and the logs show it.
    virtual QString name() const = 0;
    // The setting that turns it on and the figures of its worker loop.
    virtual UploadWorkerConfig config() const = 0;
    // A new worker of the service (its addresses and certificates read from
    // the environment). `host` is owned by the caller and outlives the worker.
    virtual std::unique_ptr<UploadWorker> makeWorker(UploadHost& host) const = 0;
};

// Every upload service of the program, in the order the health check
// watches them. Weather Underground, CWOP and custom HTTP have their places
// in the controller's start-up chain; a further service starts after custom
// HTTP, in list order.
const std::vector<const UploadService*>& uploadServices();
// The service of an id; null for none.
const UploadService* uploadService(UploadServiceId id);

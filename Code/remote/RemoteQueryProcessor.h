#pragma once
// A processor of one domain of the remote-control protocol (web tags,
// discovery, data, images). The connection hands it the command and up to
// three parameters (absent when the request has no such component) and the
// controller; it answers with a reply text, or none and a negative code.
#include <QString>

#include <optional>

class RemoteController;

using OptionalText = std::optional<QString>;

// The code of an answer that could not be made in time (what it needs was
// busy) though asking again may give it: the server answers 503 with
// Retry-After.
constexpr int kRemoteBusy = -1000;

class RemoteQueryProcessor
{
public:
    virtual ~RemoteQueryProcessor() = default;
    // `error` is set to 0 or a negative code. Runs on one of the server's
    // threads; several requests may be answered at once.
    virtual OptionalText processQuery(RemoteController& controller, const QString& command, const OptionalText& p1,
                                      const OptionalText& p2, const OptionalText& p3, int& error) = 0;
};

#pragma once
#include <QString>

// The texts of the upload status display: the state of each observation
// upload as the preferences window shows it, and byte counts.
namespace UploadStatus {

enum class Service { Wunderground, CWOP, CustomCGI };

// The state text of `state` (an UploadRunState) for `service`.
QString stateText(Service service, qint64 state);
// Whether the start button is enabled at `state` (the stop button is the
// opposite): only while the upload is disabled.
bool startEnabled(qint64 state);
// "%i" up to 1024 bytes, then kilobytes, megabytes and gigabytes.
QString bytesText(quint64 bytes);

} // namespace UploadStatus

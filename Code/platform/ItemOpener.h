#pragma once
// Opens a document or application that the user chose (an alert's item):
// an executable file is run directly, a ".desktop" file is launched through
// `gio launch`, anything else is handed to `xdg-open`. Never through a
// shell: the path is one argument. Only absolute paths of existing items are
// opened; every failure (refused path, a program that cannot start or that
// reports failure) gives a line in the user log.
//
// Call from a thread with an event loop: the exit of the helper program is
// checked there, without waiting for it.
#include <QString>

#include <functional>

namespace ItemOpener {

// Told why an item could not be opened (on the calling thread, at once or
// when the helper program reports failure).
using Failed = std::function<void(const QString& why)>;

// Starts opening `path`; false (and logged) when it could not be started.
bool open(const QString& path, Failed failed = {});
// Starts opening a web or mail address with the desktop's program for it.
bool openUrl(const QString& url, Failed failed = {});

} // namespace ItemOpener

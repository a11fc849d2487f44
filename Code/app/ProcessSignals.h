#pragma once
#include <functional>

// Process signals: SIGPIPE is ignored (a broken pipe is an error return, not
// the end of the program); SIGTERM and SIGINT call `onQuit` on the main
// thread's event loop. Call once, from the main thread, after the
// application object exists.
namespace ProcessSignals {
void install(std::function<void()> onQuit);
}

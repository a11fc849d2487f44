#pragma once
// Runs a piece of work on the main thread for a worker and waits for it, at
// most a time limit. Work that touches windows or views (pictures of graphs,
// dials and gauges) must run there. A call that is not served in time, or
// whose caller gives up (`stop` answers true), returns false; the main thread
// then skips the work if it gets to it. On the main thread (or without an
// application) the work runs at once.
#include <functional>

namespace MainThreadHop {

bool call(const std::function<void()>& work, int limitMs, const std::function<bool()>& stop = {});

} // namespace MainThreadHop

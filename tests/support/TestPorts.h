#pragma once
// Loopback ports for the tests that must name a port themselves. Linux hands
// out the ports of its ephemeral range (32768-60999) to every outgoing
// connection and to every listener on port 0, so a port probed free there may
// be taken by another process before a test binds it again. These come from
// below that range, where only a process that names a port takes it; each
// test process starts at a place of its own, so that tests run side by side
// seldom meet, and a caller whose port was taken all the same asks for the
// next block.
#include <QHostAddress>
#include <QTcpServer>

#include <unistd.h>

namespace TestPorts {

constexpr int kFirst = 20000;
constexpr int kEphemeral = 32768;  // the first port of Linux's ephemeral range

// The first of `count` consecutive loopback ports that were free just now:
// from this process's own place, or from the port after the block that
// starts at `after`. 0 when none was found.
inline quint16 freeBlock(int count, quint16 after = 0)
{
    const int span = kEphemeral - kFirst;
    int base = after != 0 ? after + count : kFirst + int(::getpid() * 7919 % span);
    for (int tries = 0; tries < 1000; ++tries, base += count) {
        if (base < kFirst || base + count > kEphemeral)
            base = kFirst;
        bool free = true;
        for (int p = base; p < base + count && free; ++p) {
            QTcpServer probe;
            free = probe.listen(QHostAddress::LocalHost, quint16(p));
        }
        if (free)
            return quint16(base);
    }
    return 0;
}

// A loopback port with nothing listening on it.
inline quint16 closedPort()
{
    return freeBlock(1);
}

}  // namespace TestPorts

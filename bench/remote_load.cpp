// A keep-alive load client for scripts/bench-remote.sh that, unlike wrk, can
// send from chosen loopback addresses: each connection asks for PATH, reads
// the whole answer and asks again, for SECONDS. Prints the answers a second.
//   bench_remote_load PORT SECONDS PATH ADDRESS:CONNECTIONS [ADDRESS:CONNECTIONS...]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <http_parser.h>

namespace {

// The parser's data pointer and the epoll event both hold this object's address, so the vector of
// connections must not grow or move once the first one has started.
struct Connection
{
    int fd = -1;
    std::string source;
    http_parser parser{};
    // Set by the parser's callback when an answer is complete, and cleared by the main loop once
    // it has counted it.
    bool done = false;
};

long long answers = 0;
long long failures = 0;

// Returns a connected, non-blocking socket whose local end is the source address, or -1 with the
// socket already closed. The bind has to come before the connect, or the system would choose the
// source address itself.
int open(const std::string& source, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &local.sin_addr);
    // Sends each small request at once instead of letting the system hold it back to join it with
    // later data.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(uint16_t(port));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The socket is still blocking here, so the connect returns its final result; it turns
    // non-blocking only afterwards, for the polling loop.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    return fd;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s PORT SECONDS PATH ADDRESS:CONNECTIONS...\n", argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const double seconds = std::atof(argv[2]);
    // HTTP/1.1 keeps a connection open by default, so the same text can be sent again on it
    // without a further header.
    const std::string request = std::string("GET ") + argv[3] + " HTTP/1.1\r\nHost: bench\r\n\r\n";
    std::vector<Connection> connections;
    for (int i = 4; i < argc; ++i) {
        const std::string spec = argv[i];
        const auto colon = spec.find(':');
        const int count = std::atoi(spec.substr(colon + 1).c_str());
        for (int k = 0; k < count; ++k)
            connections.push_back({-1, spec.substr(0, colon)});
    }
    http_parser_settings settings;
    http_parser_settings_init(&settings);
    // The callback captures nothing, as a C function pointer requires, and finds its connection
    // through the parser's data. Pausing makes the parser return right after the message, so the
    // main loop can count it before any more bytes are parsed.
    settings.on_message_complete = [](http_parser* p) {
        static_cast<Connection*>(p->data)->done = true;
        http_parser_pause(p, 1);
        return 0;
    };
    const int poller = ::epoll_create1(0);
    // Opens the socket, registers it and sends the first request. If the open fails, the
    // connection is counted as a failure and never reaches the poller, so it takes no further part
    // in the run.
    auto start = [&](Connection& c) {
        c.fd = open(c.source, port);
        if (c.fd < 0) {
            ++failures;
            return;
        }
        http_parser_init(&c.parser, HTTP_RESPONSE);
        c.parser.data = &c;
        epoll_event e{};
        // Level-triggered: bytes that one read leaves behind are reported again by the next wait.
        e.events = EPOLLIN;
        e.data.ptr = &c;
        ::epoll_ctl(poller, EPOLL_CTL_ADD, c.fd, &e);
        ::send(c.fd, request.data(), request.size(), MSG_NOSIGNAL);
    };
    // Closing the socket also takes it out of the poller, so the new one can be registered afresh.
    auto restart = [&](Connection& c) {
        ::close(c.fd);
        ++failures;
        start(c);
    };
    for (Connection& c : connections)
        start(c);
    const auto begin = std::chrono::steady_clock::now();
    const auto end = begin + std::chrono::duration<double>(seconds);
    std::vector<epoll_event> events(connections.size());
    char buffer[65536];
    while (std::chrono::steady_clock::now() < end) {
        // The 100 ms limit lets the loop check the end time even when no answers arrive.
        const int n = ::epoll_wait(poller, events.data(), int(events.size()), 100);
        for (int i = 0; i < n; ++i) {
            Connection& c = *static_cast<Connection*>(events[i].data.ptr);
            const ssize_t got = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (got <= 0) {
                restart(c);
                continue;
            }
            size_t at = 0;
            // An answer may span several reads: the parser keeps its state between them and the
            // loop just ends when the bytes run out. If 1000 bytes arrive and the answer ends at
            // 600, it is counted, and the next turn lifts the pause and parses the other 400.
            while (at < size_t(got)) {
                if (HTTP_PARSER_ERRNO(&c.parser) == HPE_PAUSED)
                    http_parser_pause(&c.parser, 0);
                at += http_parser_execute(&c.parser, &settings, buffer + at, size_t(got) - at);
                if (c.done) {
                    c.done = false;
                    ++answers;
                    ::send(c.fd, request.data(), request.size(), MSG_NOSIGNAL);
                } else if (HTTP_PARSER_ERRNO(&c.parser) != HPE_OK) {
                    restart(c);
                    break;
                }
            }
        }
    }
    // Uses the time really taken, since the last wait can run past the end: 50,000 answers in
    // 10.05 s print as 4975 a second.
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::printf("%zu connections: %.0f answers/s, %lld connections lost or refused\n", connections.size(),
                double(answers) / took, failures);
    return 0;
}

// A tiny HTTP/1.1 server on 127.0.0.1 that serves fixed answers by path, for
// the update tests. One connection at a time; "Connection: close" always.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testhost {

// What one path answers; handle() copies it under the lock, so a route set mid-answer does not
// change a reply already in progress.
struct Route {
    int status = 200;
    std::string body;
    bool stall = false;  // accept the request and never answer
    bool hold = false;   // answer only once release() was called
    int trickle_ms = 0;  // when set, the body goes out one byte at a time, this far apart
};

// What the host saw of one request: the path from its request line and the value of an Accept
// header, empty when there was none.
struct Request {
    std::string path;
    std::string accept;
};

// One thread, started in the constructor, accepts and answers connections one after another; the
// test's thread reaches it only through routes_ and requests_ under mu_, and through two pipes
// whose readable ends wake its polls.
class ReleaseHost {
public:
    ReleaseHost() {
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        // addr was zeroed, so port 0 lets the kernel pick a free port, which getsockname reads
        // back.
        if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listen_fd_, 8) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
            ::pipe(stop_) != 0 || ::pipe(release_) != 0)
            throw std::runtime_error("test host: cannot listen");
        port_ = ntohs(addr.sin_port);
        // Started last, once every descriptor it polls is open.
        thread_ = std::thread([this] { serve(); });
    }
    ~ReleaseHost() {
        // A byte on the stop pipe wakes every poll the serving thread can be in, and it returns;
        // join waits for that before the descriptors are closed.
        char b = 1;
        (void)!::write(stop_[1], &b, 1);
        thread_.join();
        ::close(listen_fd_);
        ::close(stop_[0]);
        ::close(stop_[1]);
        ::close(release_[0]);
        ::close(release_[1]);
    }
    ReleaseHost(const ReleaseHost&) = delete;
    ReleaseHost& operator=(const ReleaseHost&) = delete;

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    void set(const std::string& path, Route route) {
        std::lock_guard<std::mutex> lock(mu_);
        // Replaces any earlier route for the same path; a path matches the request line's text
        // exactly, query string included.
        routes_[path] = std::move(route);
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mu_);
        routes_.clear();
        requests_.clear();
    }
    // Held answers go out, now and from then on.
    void release() {
        // The byte is never read, so the pipe stays readable and every later held answer goes out
        // at once too.
        char b = 1;
        (void)!::write(release_[1], &b, 1);
    }
    // Returns a copy, so a test can poll it from another thread while requests keep arriving.
    std::vector<Request> requests() {
        std::lock_guard<std::mutex> lock(mu_);
        return requests_;
    }

private:
    // Waits up to timeout_ms (-1 for no limit) for the stop pipe or, when given, other_fd; true
    // only when stop was signalled, whatever other_fd did.
    bool stopping(int timeout_ms, int other_fd = -1) {
        pollfd fds[2] = {{stop_[0], POLLIN, 0}, {other_fd, POLLIN, 0}};
        ::poll(fds, other_fd >= 0 ? 2 : 1, timeout_ms);
        return fds[0].revents != 0;
    }

    // A second client waits in the listen backlog of 8 until handle() returns for the first.
    void serve() {
        for (;;) {
            pollfd fds[2] = {{stop_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}};
            ::poll(fds, 2, -1);
            if (fds[0].revents) return;
            int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            bool stop = handle(fd);
            ::close(fd);
            if (stop) return;
        }
    }

    // Answers one connection; true when the host is being stopped.
    bool handle(int fd) {
        std::string head;
        char buf[4096];
        // Reads until the blank line that ends the headers, or until 64 KiB have arrived; any
        // request body is not read. Silence of 5 s or a close drops the connection unanswered.
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) return false;
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return false;
            head.append(buf, static_cast<size_t>(n));
        }
        Request req;
        auto sp1 = head.find(' ');
        auto sp2 = head.find(' ', sp1 + 1);
        // The path is the text between the first two spaces, e.g. GET /assets/1 HTTP/1.1 gives
        // /assets/1; it stays empty when the line has fewer spaces.
        if (sp1 != std::string::npos && sp2 != std::string::npos) req.path = head.substr(sp1 + 1, sp2 - sp1 - 1);
        // Both spellings are tried; when both occur, the lowercase header wins because it is read
        // second.
        for (std::string key : {"\r\nAccept: ", "\r\naccept: "}) {
            auto a = head.find(key);
            if (a != std::string::npos) req.accept = head.substr(a + key.size(), head.find("\r\n", a + 2) - a - key.size());
        }
        // Unknown paths answer 404 with a JSON message, and the request is still recorded.
        Route route{404, "{\"message\":\"Not Found\"}"};
        {
            std::lock_guard<std::mutex> lock(mu_);
            requests_.push_back(req);
            auto it = routes_.find(req.path);
            if (it != routes_.end()) route = it->second;
        }
        // Nothing is sent; the wait ends when stop fires or the client's close makes the socket
        // readable, and only stop returns true.
        if (route.stall) return stopping(-1, fd);  // until the client gives up
        if (route.hold) {
            // Waits for the release pipe, the stop pipe or the client's socket, whichever comes
            // first.
            pollfd fds[3] = {{stop_[0], POLLIN, 0}, {release_[0], POLLIN, 0}, {fd, POLLIN, 0}};
            ::poll(fds, 3, -1);
            if (fds[0].revents) return true;
            if (!fds[1].revents) return false;  // the client gave up
        }
        // Content-Length names the whole body even when trickling, so the client waits for every
        // byte.
        std::string out = "HTTP/1.1 " + std::to_string(route.status) + " X\r\nContent-Length: " +
                          std::to_string(route.body.size()) + "\r\nConnection: close\r\n\r\n";
        if (!route.trickle_ms) out += route.body;
        if (!send_all(fd, out)) return false;
        // Each byte waits trickle_ms before it goes out; 4096 bytes at 100 ms would take about 410
        // s.
        for (char c : route.trickle_ms ? route.body : std::string()) {
            // Until the client gives up (its close makes the socket readable) or the host stops.
            pollfd fds[2] = {{stop_[0], POLLIN, 0}, {fd, POLLIN, 0}};
            ::poll(fds, 2, route.trickle_ms);
            if (fds[0].revents) return true;
            if (fds[1].revents || !send_all(fd, std::string(1, c))) return false;
        }
        return false;
    }

    // Loops over partial sends; MSG_NOSIGNAL turns a closed peer into an error return instead of
    // SIGPIPE.
    static bool send_all(int fd, const std::string& out) {
        size_t off = 0;
        while (off < out.size()) {
            ssize_t n = ::send(fd, out.data() + off, out.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return false;
            off += static_cast<size_t>(n);
        }
        return true;
    }

    int listen_fd_ = -1;
    // The destructor writes to the second end; the first is polled wherever the serving thread
    // waits.
    int stop_[2] = {-1, -1};
    int release_[2] = {-1, -1};  // readable once released
    int port_ = 0;
    std::thread thread_;
    std::mutex mu_;
    std::map<std::string, Route> routes_;
    std::vector<Request> requests_;
};

}  // namespace testhost

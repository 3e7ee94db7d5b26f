#include "studio/http_service.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <thread>

namespace plinkfold::studio {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kReadPiece = 64 << 10;
constexpr std::chrono::milliseconds kAcceptPause{100};
// Free memory the allocator may keep once every worker is idle; past it, it goes back to the
// system (a burst of large compiles would otherwise stay resident).
constexpr size_t kKeptFreeBytes = 32 << 20;

const char* Reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 413:
        return "Content Too Large";
    case 422:
        return "Unprocessable Content";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

bool TokenChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::string Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return std::string(s);
}

// No line end may reach the answer's head from a value.
std::string HeaderSafe(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != '\r' && c != '\n' && c != '\0') out += c;
    return out;
}

std::string AnswerBytes(const httplib::Response& res, bool keepAlive) {
    std::string out = "HTTP/1.1 " + std::to_string(res.status) + " " + Reason(res.status) + "\r\n";
    for (const auto& [name, value] : res.headers) {
        if (::strcasecmp(name.c_str(), "Content-Length") == 0 ||
            ::strcasecmp(name.c_str(), "Connection") == 0)
            continue; // set below
        out += HeaderSafe(name) + ": " + HeaderSafe(value) + "\r\n";
    }
    const bool body = res.status != 204 && res.status != 304 && res.status >= 200;
    if (body) out += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    if (body) out += res.body;
    return out;
}

enum class Stage { Idle, Reading, Busy, Writing, Lingering };

struct Connection {
    int fd = -1;
    Stage stage = Stage::Idle;
    Clock::time_point since, deadline;
    std::string in;       // read, not yet taken by a request
    size_t scanned = 0;   // how far the search for the headers' end has looked
    size_t headerEnd = 0; // past the blank line; 0 while the headers are incomplete
    size_t bodyLength = 0;
    bool keepAlive = true;
    httplib::Request request;
    std::string out;
    size_t sent = 0;
};

struct Route {
    std::string method;
    std::regex pattern;
    HttpService::Handler handler;
};

struct Job {
    uint64_t id = 0;
    httplib::Request request;
    bool keepAlive = false;
    bool costly = false;
};

struct Done {
    uint64_t id;
    std::string bytes;
    bool keepAlive;
};

} // namespace

struct HttpService::Impl {
    explicit Impl(HttpLimits l) : limits(l) {}

    HttpLimits limits;
    std::vector<Route> routes;
    Filter filter;
    Finish finish;
    int listener = -1;
    int wake = -1;
    Clock::time_point acceptAgain{};
    std::atomic<bool> stopping{false};

    std::map<uint64_t, Connection> connections;
    uint64_t nextId = 1;

    std::mutex mutex; // guards the queue, the answers made and `active`
    std::condition_variable work;
    std::deque<Job> queue;
    std::vector<Done> done;
    size_t active = 0, costlyActive = 0;
    bool quit = false;
    std::vector<std::string> costly; // paths whose answers may take long

    // Costly answers take all workers but one, which stays for the quick ones.
    size_t CostlyShare() const {
        return std::max<size_t>(1, limits.workers) - (limits.workers > 1 ? 1 : 0);
    }
    std::vector<std::thread> workers;

    void Wake() const {
        const uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wake, &one, sizeof one);
    }
    void Worker();
    httplib::Response Dispatch(httplib::Request& req) const;
    void Accept(Clock::time_point now);
    void Close(uint64_t id);
    void Read(uint64_t id, Connection& c, Clock::time_point now);
    void Parse(uint64_t id, Connection& c, Clock::time_point now);
    bool ParseHead(Connection& c, int& status, std::string& message) const;
    void Refuse(Connection& c, int status, const std::string& message, Clock::time_point now);
    void StartWriting(Connection& c, std::string bytes, bool keepAlive, Clock::time_point now);
    void Write(uint64_t id, Connection& c, Clock::time_point now);
    void Expire(uint64_t id, Connection& c, Clock::time_point now);
    void Loop();
};

HttpService::HttpService(HttpLimits limits) : impl_(std::make_unique<Impl>(limits)) {
    impl_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

HttpService::~HttpService() {
    if (impl_->listener >= 0) ::close(impl_->listener);
    for (auto& [id, c] : impl_->connections)
        ::close(c.fd);
    if (impl_->wake >= 0) ::close(impl_->wake);
}

void HttpService::Get(const std::string& pattern, Handler handler) {
    impl_->routes.push_back({"GET", std::regex(pattern), std::move(handler)});
}

void HttpService::Post(const std::string& pattern, Handler handler) {
    impl_->routes.push_back({"POST", std::regex(pattern), std::move(handler)});
}

void HttpService::SetFilter(Filter filter) {
    impl_->filter = std::move(filter);
}

void HttpService::SetCostly(std::vector<std::string> paths) {
    impl_->costly = std::move(paths);
}

void HttpService::SetFinish(Finish finish) {
    impl_->finish = std::move(finish);
}

int HttpService::Bind(const std::string& host, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1) {
        errno = EINVAL;
        return -1;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    socklen_t n = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), n) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    if (impl_->listener >= 0) ::close(impl_->listener);
    impl_->listener = fd;
    return ntohs(a.sin_port);
}

void HttpService::Run() {
    impl_->Loop();
}

void HttpService::Stop() {
    impl_->stopping = true;
    impl_->Wake();
}

void HttpService::Impl::Worker() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex);
            // The first job waiting, past costly ones while their share of the workers is busy.
            auto next = queue.end();
            work.wait(lock, [&] {
                next = std::find_if(queue.begin(), queue.end(), [&](const Job& j) {
                    return !j.costly || costlyActive < CostlyShare();
                });
                return quit || next != queue.end();
            });
            if (quit) return;
            job = std::move(*next);
            queue.erase(next);
            ++active;
            if (job.costly) ++costlyActive;
        }
        std::string bytes;
        try {
            httplib::Response res = Dispatch(job.request);
            if (stopping) job.keepAlive = false;
            bytes = AnswerBytes(res, job.keepAlive);
        } catch (const std::bad_alloc&) {
            job.keepAlive = false;
            httplib::Response res;
            res.status = 503;
            res.set_content("the studio is out of memory for this request", "text/plain");
            bytes = AnswerBytes(res, false);
        }
        job.request = {}; // the body goes before the answer waits to be sent
        bool idle = false;
        {
            std::lock_guard lock(mutex);
            done.push_back({job.id, std::move(bytes), job.keepAlive});
            idle = --active == 0 && queue.empty();
            if (job.costly) --costlyActive;
        }
        if (job.costly) work.notify_all(); // a costly job waiting may go now
        Wake();
        if (idle && mallinfo2().fordblks > kKeptFreeBytes) ::malloc_trim(0);
    }
}

httplib::Response HttpService::Impl::Dispatch(httplib::Request& req) const {
    httplib::Response res;
    bool pathKnown = false;
    for (const Route& r : routes) {
        if (!std::regex_match(req.path, req.matches, r.pattern)) continue;
        pathKnown = true;
        if (r.method != req.method) continue;
        try {
            r.handler(req, res);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            res = {};
            res.status = 500;
            res.set_content(std::string("the studio failed: ") + e.what(), "text/plain");
        } catch (...) {
            res = {};
            res.status = 500;
            res.set_content("the studio failed", "text/plain");
        }
        if (res.status == -1) res.status = 200;
        if (finish) finish(req, res);
        return res;
    }
    res.status = pathKnown ? 405 : 404;
    if (finish) finish(req, res);
    return res;
}

void HttpService::Impl::Accept(Clock::time_point now) {
    for (int i = 0; i < 16; ++i) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors: the waiting connection stays in the backlog for a while
            // rather than the loop spinning on it.
            if (errno == EMFILE || errno == ENFILE) acceptAgain = now + kAcceptPause;
            return;
        }
        if (connections.size() >= limits.connections) {
            // Room is made by the connection that has waited longest for its request.
            auto oldest = connections.end();
            for (auto it = connections.begin(); it != connections.end(); ++it) {
                const Stage s = it->second.stage;
                if (s != Stage::Idle && s != Stage::Reading && s != Stage::Lingering) continue;
                if (oldest == connections.end() || it->second.since < oldest->second.since)
                    oldest = it;
            }
            if (oldest == connections.end()) {
                ::close(fd);
                continue;
            }
            Close(oldest->first);
        }
        Connection c;
        c.fd = fd;
        c.since = now;
        c.deadline = now + limits.idle;
        connections.emplace(nextId++, std::move(c));
    }
}

void HttpService::Impl::Close(uint64_t id) {
    auto it = connections.find(id);
    if (it == connections.end()) return;
    ::close(it->second.fd);
    connections.erase(it);
}

void HttpService::Impl::Read(uint64_t id, Connection& c, Clock::time_point now) {
    char buf[kReadPiece];
    const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (n <= 0) return Close(id);
    if (c.stage == Stage::Lingering) return; // read only to be dropped
    c.in.append(buf, static_cast<size_t>(n));
    Parse(id, c, now);
}

// The request line and headers of `c.in` up to `c.headerEnd` into `c.request`; false with the
// refusal's status and message.
bool HttpService::Impl::ParseHead(Connection& c, int& status, std::string& message) const {
    std::string_view head(c.in.data(), c.headerEnd - 4);
    std::vector<std::string_view> lines;
    for (size_t at = 0;;) {
        const size_t end = head.find("\r\n", at);
        lines.push_back(head.substr(at, end == std::string_view::npos ? end : end - at));
        if (end == std::string_view::npos) break;
        at = end + 2;
    }
    status = 431;
    if (lines.size() - 1 > limits.headerCount) {
        message = "more than " + std::to_string(limits.headerCount) + " headers";
        return false;
    }
    status = 400;
    message = "the request is not HTTP/1.1";
    httplib::Request& req = c.request;
    const std::string_view line = lines[0];
    const size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
    if (sp1 == std::string_view::npos || sp2 == sp1) return false;
    req.method = std::string(line.substr(0, sp1));
    req.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
    req.version = std::string(line.substr(sp2 + 1));
    if (req.method.empty() || !std::all_of(req.method.begin(), req.method.end(), TokenChar) ||
        req.target.empty() || req.target[0] != '/' ||
        (req.version != "HTTP/1.1" && req.version != "HTTP/1.0"))
        return false;
    for (char ch : req.target)
        if (static_cast<unsigned char>(ch) <= ' ' || ch == 0x7f) return false;
    const size_t query = req.target.find('?');
    req.path = httplib::detail::decode_url(req.target.substr(0, query), false);
    if (query != std::string::npos)
        httplib::detail::parse_query_text(req.target.substr(query + 1), req.params);
    message = "a header is malformed";
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string_view h = lines[i];
        const size_t colon = h.find(':');
        if (colon == 0 || colon == std::string_view::npos) return false;
        if (!std::all_of(h.begin(), h.begin() + static_cast<long>(colon), TokenChar)) return false;
        for (char ch : h)
            if (ch == '\r' || ch == '\n' || ch == '\0') return false;
        req.headers.emplace(std::string(h.substr(0, colon)), Trim(h.substr(colon + 1)));
    }
    if (req.has_header("Transfer-Encoding")) {
        status = 501;
        message = "the studio takes a body only with its Content-Length";
        return false;
    }
    c.bodyLength = 0;
    if (req.has_header("Content-Length")) {
        const std::string length = req.get_header_value("Content-Length");
        if (req.get_header_value_count("Content-Length") != 1 || length.empty() ||
            length.size() > 18 || !std::all_of(length.begin(), length.end(), [](char d) {
                return d >= '0' && d <= '9';
            })) {
            message = "the Content-Length is malformed";
            return false;
        }
        c.bodyLength = std::stoull(length);
    }
    if (c.bodyLength > limits.bodyBytes) {
        status = 413;
        message = "the request is larger than the studio takes";
        return false;
    }
    const std::string connection = req.get_header_value("Connection");
    c.keepAlive = req.version == "HTTP/1.1" ? connection.find("close") == std::string::npos
                                            : connection.find("keep-alive") != std::string::npos;
    return true;
}

void HttpService::Impl::Parse(uint64_t id, Connection& c, Clock::time_point now) {
    if (c.in.empty()) return;
    if (c.stage == Stage::Idle) {
        c.stage = Stage::Reading;
        c.since = now;
        c.deadline = now + limits.request; // for the whole request, however it trickles in
    }
    if (c.headerEnd == 0) {
        const size_t from = c.scanned > 3 ? c.scanned - 3 : 0;
        const size_t end = c.in.find("\r\n\r\n", from);
        c.scanned = c.in.size();
        if (end == std::string::npos || end + 4 > limits.headerBytes) {
            if (c.in.size() > limits.headerBytes || end != std::string::npos)
                Refuse(c, 431,
                       "the request's headers pass " + std::to_string(limits.headerBytes >> 10) +
                           " KiB",
                       now);
            return;
        }
        c.headerEnd = end + 4;
        c.request = {};
        int status = 400;
        std::string message;
        if (!ParseHead(c, status, message)) return Refuse(c, status, message, now);
        // The filter sees the request before its body is read: a refused one costs no more.
        if (filter) {
            httplib::Response res;
            if (filter(c.request, res)) {
                if (finish) finish(c.request, res);
                c.keepAlive = false;
                StartWriting(c, AnswerBytes(res, false), false, now);
                return;
            }
        }
        if (c.request.get_header_value("Expect") == "100-continue" && c.bodyLength > 0) {
            static constexpr std::string_view kGoOn = "HTTP/1.1 100 Continue\r\n\r\n";
            [[maybe_unused]] auto n = ::send(c.fd, kGoOn.data(), kGoOn.size(), MSG_NOSIGNAL);
        }
    }
    if (c.in.size() < c.headerEnd + c.bodyLength) return;
    c.request.body = c.in.substr(c.headerEnd, c.bodyLength);
    c.in.erase(0, c.headerEnd + c.bodyLength);
    c.headerEnd = c.scanned = 0;
    c.stage = Stage::Busy;
    {
        std::lock_guard lock(mutex);
        const bool isCostly =
            std::find(costly.begin(), costly.end(), c.request.path) != costly.end();
        queue.push_back({id, std::move(c.request), c.keepAlive, isCostly});
    }
    c.request = {};
    work.notify_one();
}

void HttpService::Impl::Refuse(Connection& c, int status, const std::string& message,
                               Clock::time_point now) {
    httplib::Response res;
    res.status = status;
    res.set_content("refused: " + message + "\n", "text/plain");
    StartWriting(c, AnswerBytes(res, false), false, now);
}

void HttpService::Impl::StartWriting(Connection& c, std::string bytes, bool keepAlive,
                                     Clock::time_point now) {
    c.stage = Stage::Writing;
    c.keepAlive = keepAlive && !stopping;
    c.out = std::move(bytes);
    c.sent = 0;
    c.since = now;
    c.deadline = now + limits.answer;
}

void HttpService::Impl::Write(uint64_t id, Connection& c, Clock::time_point now) {
    while (c.sent < c.out.size()) {
        const ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Close(id);
        c.sent += static_cast<size_t>(n);
    }
    std::string().swap(c.out);
    if (c.keepAlive) {
        c.stage = Stage::Idle;
        c.since = now;
        c.deadline = now + limits.idle;
        Parse(id, c, now); // a request sent behind the last one
        return;
    }
    if (stopping) return Close(id);
    // Closed only after reading what the client still sends, so that it sees the answer
    // rather than a reset.
    ::shutdown(c.fd, SHUT_WR);
    c.stage = Stage::Lingering;
    c.in.clear();
    c.deadline = now + limits.linger;
}

void HttpService::Impl::Expire(uint64_t id, Connection& c, Clock::time_point now) {
    if (c.stage == Stage::Reading && !stopping)
        return Refuse(c, 408, "the request did not arrive in time", now);
    if (c.stage != Stage::Busy) Close(id);
}

void HttpService::Impl::Loop() {
    for (size_t i = 0; i < std::max<size_t>(1, limits.workers); ++i)
        workers.emplace_back([this] { Worker(); });
    bool stopSeen = false;
    std::vector<pollfd> fds;
    std::vector<uint64_t> ids;
    for (;;) {
        auto now = Clock::now();
        if (stopping && !stopSeen) {
            stopSeen = true;
            ::close(listener);
            listener = -1;
            std::vector<Job> dropped;
            {
                std::lock_guard lock(mutex);
                for (Job& j : queue)
                    dropped.push_back(std::move(j));
                queue.clear();
            }
            for (const Job& j : dropped)
                Close(j.id);
            for (auto it = connections.begin(); it != connections.end();) {
                Connection& c = it->second;
                if (c.stage == Stage::Busy || c.stage == Stage::Writing) {
                    c.keepAlive = false;
                    c.deadline = std::min(c.deadline, now + limits.linger);
                    ++it;
                } else {
                    ::close(c.fd);
                    it = connections.erase(it);
                }
            }
        }
        if (stopSeen && connections.empty()) break;

        fds.clear();
        ids.clear();
        fds.push_back({wake, POLLIN, 0});
        const bool accepting = listener >= 0 && now >= acceptAgain;
        if (accepting) fds.push_back({listener, POLLIN, 0});
        auto next = listener >= 0 && !accepting ? acceptAgain : now + std::chrono::hours(1);
        for (auto& [id, c] : connections) {
            if (c.stage != Stage::Busy) next = std::min(next, c.deadline);
            short events = c.stage == Stage::Writing ? POLLOUT
                           : c.stage == Stage::Busy  ? 0
                                                     : POLLIN;
            if (events == 0) continue;
            fds.push_back({c.fd, events, 0});
            ids.push_back(id);
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now);
        const int timeout = static_cast<int>(std::clamp<long long>(wait.count() + 1, 0, 3600000));
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
        now = Clock::now();

        if ((fds[0].revents & POLLIN) != 0) {
            uint64_t count = 0;
            [[maybe_unused]] auto n = ::read(wake, &count, sizeof count);
        }
        std::vector<Done> answers;
        {
            std::lock_guard lock(mutex);
            answers.swap(done);
        }
        for (Done& d : answers) {
            auto it = connections.find(d.id);
            if (it == connections.end()) continue;
            StartWriting(it->second, std::move(d.bytes), d.keepAlive, now);
            Write(d.id, it->second, now);
        }
        const size_t first = accepting ? 2 : 1;
        if (accepting && (fds[1].revents & POLLIN) != 0) Accept(now);
        for (size_t i = first; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            const uint64_t id = ids[i - first];
            auto it = connections.find(id);
            if (it == connections.end() || it->second.fd != fds[i].fd) continue;
            Connection& c = it->second;
            if (c.stage == Stage::Writing)
                Write(id, c, now);
            else if (c.stage != Stage::Busy)
                Read(id, c, now);
        }
        for (auto it = connections.begin(); it != connections.end();) {
            const uint64_t id = it->first;
            Connection& c = it->second;
            ++it; // Expire may close it
            if (c.stage != Stage::Busy && c.deadline <= now) Expire(id, c, now);
        }
    }
    {
        std::lock_guard lock(mutex);
        quit = true;
    }
    work.notify_all();
    for (std::thread& t : workers)
        t.join();
    workers.clear();
}

} // namespace plinkfold::studio

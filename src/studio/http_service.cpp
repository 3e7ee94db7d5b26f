/*
 * Serves HTTP with one event-loop thread and a pool of workers. The loop admits a connection as a
 * Session, which reads a request, lets the filter refuse it on its head alone and queues a Job. A
 * Worker runs the handler through Dispatch and posts the answer back to the loop, where the
 * Session writes it and waits for the next request or closes. Session state is used only on the
 * loop and needs no lock; the queue and worker counts are shared under the Service's mutex.
 * Routes, hooks and costly paths are read without a lock, so they must be set before Run.
 */
#include "studio/http_service.h"

#include <malloc.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

namespace plinkfold::studio {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using Tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;

namespace {

using Clock = std::chrono::steady_clock;
using WorkGuard = asio::executor_work_guard<asio::io_context::executor_type>;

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

// No line end may reach the answer's head from a value.
std::string HeaderSafe(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != '\r' && c != '\n' && c != '\0') out += c;
    return out;
}

// The answer as sent: its headers in their order, then its length and whether the connection
// stays.
http::response<http::string_body> AnswerOf(httplib::Response& res, bool keepAlive) {
    http::response<http::string_body> out;
    out.version(11);
    out.result(static_cast<unsigned>(res.status));
    out.reason(Reason(res.status));
    for (const auto& [name, value] : res.headers) {
        const std::string safeName = HeaderSafe(name);
        if (safeName.empty() || beast::iequals(safeName, "Content-Length") ||
            beast::iequals(safeName, "Connection"))
            continue; // set below
        out.insert(safeName, HeaderSafe(value));
    }
    // HTTP gives 1xx, 204 and 304 answers no body, so a body set with one of them is dropped and
    // no length is announced.
    if (res.status != 204 && res.status != 304 && res.status >= 200) {
        out.set(http::field::content_length, std::to_string(res.body.size()));
        out.body() = std::move(res.body);
    }
    out.set(http::field::connection, keepAlive ? "keep-alive" : "close");
    return out;
}

// The way round is Idle, Reading, Busy, Writing and back to Idle, or on to Lingering when the
// connection is not kept. A refusal goes from Reading straight to Writing. Admit and BeginStop
// choose by the stage which sessions they may close, and the request deadline acts only in
// Reading, so a new step must set it.
enum class Stage { Idle, Reading, Busy, Writing, Lingering };

// Dispatch tries routes in the order they were added and takes the first whose pattern matches the
// whole decoded path and whose method is equal, so a narrower pattern belongs before a wider one.
struct Route {
    std::string method;
    std::regex pattern;
    HttpService::Handler handler;
};

struct Session;

// A request on its way from the loop to a worker. It shares ownership of its session, so the
// connection object outlives the wait even if the map lets go of it; running keeps loop.run from
// returning before the answer has been posted.
struct Job {
    std::shared_ptr<Session> session;
    httplib::Request request;
    bool keepAlive = false;
    bool costly = false;
    std::unique_ptr<WorkGuard> running; // the event loop waits for the answer
};

// What the connections share: the routes, the event loop and the workers.
struct Service {
    explicit Service(HttpLimits l) : limits(l) {}

    HttpLimits limits;
    std::vector<Route> routes;
    HttpService::Filter filter;
    HttpService::Finish finish;
    std::vector<std::string> costly; // paths whose answers may take long

    // The event loop: every socket, timer and answer written; one thread, Run's.
    asio::io_context loop{1};
    Tcp::acceptor acceptor{loop};
    asio::steady_timer acceptAgain{loop};
    std::optional<WorkGuard> serving{loop.get_executor()}; // until Stop
    // stopping is set by Stop at once, on whatever thread calls it; stopSeen is the loop's own
    // mark that BeginStop has run.
    std::atomic<bool> stopping{false};
    bool stopSeen = false;
    std::map<uint64_t, std::shared_ptr<Session>> sessions;
    uint64_t nextId = 1;

    std::mutex mutex; // guards the queue and the counts of busy workers
    std::condition_variable work;
    std::deque<Job> queue;
    size_t active = 0, costlyActive = 0;
    bool quit = false;
    std::vector<std::thread> workers;

    // Costly answers take all workers but one, which stays for the quick ones.
    size_t CostlyShare() const {
        // With 4 workers the share is 3; with 1, or with 0 counted as 1, it is 1, since a lone
        // worker must take costly jobs too.
        return std::max<size_t>(1, limits.workers) - (limits.workers > 1 ? 1 : 0);
    }
    void Worker();
    httplib::Response Dispatch(httplib::Request& req) const;
    void Accept();
    void Admit(Tcp::socket socket);
    void Enqueue(Job job);
    void BeginStop();
};

// One connection, on the event loop only: it waits for a request, reads it within its
// deadline, hands it to a worker and writes the answer.
struct Session : std::enable_shared_from_this<Session> {
    Session(Service& s, Tcp::socket socket, uint64_t i)
        : service(s), stream(std::move(socket)), deadline(s.loop), id(i), since(Clock::now()) {}

    Service& service;
    beast::tcp_stream stream;
    beast::flat_buffer buffer; // read, not yet taken by a request
    std::optional<http::request_parser<http::string_body>> parser;
    // The whole request's deadline, from its first byte to its last; on it the read is
    // cancelled and answered with 408 (the stream's own timeout would only close it).
    asio::steady_timer deadline;
    uint64_t id;
    Stage stage = Stage::Idle;
    Clock::time_point since;
    bool closed = false, late = false, keepAlive = false;
    httplib::Request request;
    http::response<http::string_body> answer;

    void Await();
    void ReadHead();
    void OnHead(ErrorCode ec);
    void ReadBody();
    void OnBody(ErrorCode ec);
    // False with the refusal's status and message: the head in `parser` into `request`.
    bool TakeHead(int& status, std::string& message);
    void ReadFailed(ErrorCode ec);
    void Refuse(int status, const std::string& message);
    void Write(httplib::Response res, bool keep);
    void OnWritten(ErrorCode ec);
    void Linger();
    void WindDown();
    void Close();
};

void Session::Await() {
    stage = Stage::Idle;
    since = Clock::now();
    if (buffer.size() > 0) return ReadHead(); // a request sent behind the last one
    // An idle connection that times out fails the read and is closed without an answer, as no
    // request was begun.
    stream.expires_after(service.limits.idle);
    stream.async_read_some(buffer.prepare(kReadPiece),
                           [self = shared_from_this()](ErrorCode ec, size_t n) {
                               if (self->closed) return;
                               if (ec) return self->Close();
                               self->buffer.commit(n);
                               self->ReadHead();
                           });
}

void Session::ReadHead() {
    stage = Stage::Reading;
    since = Clock::now();
    late = false;
    stream.expires_never(); // the deadline below holds for the whole request
    deadline.expires_after(service.limits.request);
    deadline.async_wait([self = shared_from_this()](ErrorCode ec) {
        if (ec || self->closed || self->stage != Stage::Reading) return;
        self->late = true;
        self->stream.socket().cancel(ec);
    });
    // A parser serves one message, so each request gets a new one; bytes already read stay in
    // buffer.
    parser.emplace();
    parser->header_limit(
        static_cast<uint32_t>(std::min<size_t>(service.limits.headerBytes, UINT32_MAX)));
    parser->body_limit(service.limits.bodyBytes);
    http::async_read_header(
        stream, buffer, *parser,
        [self = shared_from_this()](ErrorCode ec, size_t) { self->OnHead(ec); });
}

void Session::ReadFailed(ErrorCode ec) {
    // Tested first, because a read cancelled by the deadline comes back as a plain abort, which
    // the tests below would take for a lost connection. While stopping, no 408 is sent.
    if (late && !service.stopping) return Refuse(408, "the request did not arrive in time");
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
        return Refuse(431, "the request's headers pass " +
                               std::to_string(service.limits.headerBytes >> 10) + " KiB");
    if (ec == http::error::body_limit)
        return Refuse(413, "the request is larger than the studio takes");
    if (ec == http::error::bad_content_length)
        return Refuse(400, "the Content-Length is malformed");
    if (ec == http::error::bad_method || ec == http::error::bad_target ||
        ec == http::error::bad_version)
        return Refuse(400, "the request is not HTTP/1.1");
    // The parser's remaining errors share one category. end_of_stream and partial_message are in
    // it too, but they mean that the client closed, before or inside a request, so there is nobody
    // to answer.
    if (ec.category() == http::make_error_code(http::error::bad_field).category() &&
        ec != http::error::end_of_stream && ec != http::error::partial_message)
        return Refuse(400, "a header is malformed");
    Close(); // the client went, or the connection failed
}

void Session::OnHead(ErrorCode ec) {
    if (closed) return;
    // late counts even without an error: the deadline can pass just as the read succeeds.
    if (ec || late) return ReadFailed(ec);
    int status = 400;
    std::string message;
    if (!TakeHead(status, message)) return Refuse(status, message);
    // The filter sees the request before its body is read: a refused one costs no more.
    if (service.filter) {
        httplib::Response res;
        if (service.filter(request, res)) {
            if (service.finish) service.finish(request, res);
            // The body is still unread and its bytes would be taken for the next request, so the
            // connection is not kept.
            return Write(std::move(res), false);
        }
    }
    // The client holds its body back until told to go on, and ReadBody starts only once the line
    // is written. With no body to come, is_done is already true and nothing is sent.
    if (request.get_header_value("Expect") == "100-continue" && !parser->is_done()) {
        static constexpr std::string_view kGoOn = "HTTP/1.1 100 Continue\r\n\r\n";
        asio::async_write(stream, asio::buffer(kGoOn.data(), kGoOn.size()),
                          [self = shared_from_this()](ErrorCode e, size_t) {
                              if (self->closed) return;
                              if (e) return self->Close();
                              self->ReadBody();
                          });
        return;
    }
    ReadBody();
}

bool Session::TakeHead(int& status, std::string& message) {
    const auto& head = parser->get();
    // The refusal's status and message are set ahead of the tests they belong to, so a bare return
    // false carries the last pair set; keep to that order when adding a test.
    status = 431;
    if (static_cast<size_t>(std::distance(head.begin(), head.end())) > service.limits.headerCount) {
        message = "more than " + std::to_string(service.limits.headerCount) + " headers";
        return false;
    }
    status = 400;
    message = "the request is not HTTP/1.1";
    request = {};
    request.method = std::string(head.method_string());
    request.target = std::string(head.target());
    if (head.version() != 11 && head.version() != 10) return false;
    request.version = head.version() == 11 ? "HTTP/1.1" : "HTTP/1.0";
    if (request.target.empty() || request.target[0] != '/') return false;
    // Compared as unsigned, so bytes from 0x80 up pass; as a signed char they would be negative
    // and count as control characters.
    for (char ch : request.target)
        if (static_cast<unsigned char>(ch) <= ' ' || ch == 0x7f) return false;
    const size_t query = request.target.find('?');
    // For "/a%20b+c?x=1" the path is "/a b+c" and params holds x=1. With no '?' query is npos, and
    // substr takes the whole target. The filter, the costly list and the routes all see the
    // decoded path.
    request.path = httplib::detail::decode_url(request.target.substr(0, query), false);
    if (query != std::string::npos)
        httplib::detail::parse_query_text(request.target.substr(query + 1), request.params);
    message = "a header is malformed";
    for (const auto& field : head) {
        const std::string_view value(field.value().data(), field.value().size());
        if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
            return false;
        request.headers.emplace(std::string(field.name_string()), std::string(value));
    }
    if (request.has_header("Transfer-Encoding")) {
        status = 501;
        message = "the studio takes a body only with its Content-Length";
        return false;
    }
    if (request.get_header_value_count("Content-Length") > 1) {
        message = "the Content-Length is malformed";
        return false;
    }
    keepAlive = head.keep_alive();
    return true;
}

void Session::ReadBody() {
    if (parser->is_done()) return OnBody({});
    http::async_read(stream, buffer, *parser,
                     [self = shared_from_this()](ErrorCode ec, size_t) { self->OnBody(ec); });
}

void Session::OnBody(ErrorCode ec) {
    if (closed) return;
    if (ec || late) return ReadFailed(ec);
    deadline.cancel();
    request.body = std::move(parser->get().body());
    parser.reset();
    // The session starts no read while Busy, so one connection has at most one request with the
    // workers; requests sent behind it wait in buffer or in the socket until Await.
    stage = Stage::Busy;
    Job job;
    job.costly = std::find(service.costly.begin(), service.costly.end(), request.path) !=
                 service.costly.end();
    job.session = shared_from_this();
    job.request = std::move(request);
    job.keepAlive = keepAlive;
    job.running = std::make_unique<WorkGuard>(service.loop.get_executor());
    request = {};
    service.Enqueue(std::move(job));
}

// Ends the connection after the answer, since what is left of a refused request cannot be told
// from the start of another.
void Session::Refuse(int status, const std::string& message) {
    httplib::Response res;
    res.status = status;
    res.set_content("refused: " + message + "\n", "text/plain");
    Write(std::move(res), false);
}

// A worker's answer arrives here by a post to the loop, a refusal by a direct call. Once stopping
// is set, keep is overruled and the write gets the linger time instead of the answer time. The
// answer is held in a member because async_write uses it until OnWritten runs.
void Session::Write(httplib::Response res, bool keep) {
    if (closed) return;
    deadline.cancel();
    parser.reset();
    stage = Stage::Writing;
    since = Clock::now();
    keepAlive = keep && !service.stopping;
    answer = AnswerOf(res, keepAlive);
    stream.expires_after(service.stopping ? service.limits.linger : service.limits.answer);
    http::async_write(stream, answer,
                      [self = shared_from_this()](ErrorCode ec, size_t) { self->OnWritten(ec); });
}

void Session::OnWritten(ErrorCode ec) {
    if (closed) return;
    if (ec) return Close();
    answer = {};
    // Asked again, as Stop may have come while the answer was being written.
    if (keepAlive && !service.stopping) return Await();
    if (service.stopping) return Close();
    // Closed only after reading what the client still sends, so that it sees the answer
    // rather than a reset.
    stream.socket().shutdown(Tcp::socket::shutdown_send, ec);
    stage = Stage::Lingering;
    since = Clock::now();
    buffer.clear();
    stream.expires_after(service.limits.linger);
    Linger();
}

// The timeout set in OnWritten holds across the repeated reads, so a client that keeps sending is
// cut off after limits.linger in all. Nothing is committed to buffer, which therefore does not
// grow.
void Session::Linger() {
    stream.async_read_some(buffer.prepare(kReadPiece),
                           [self = shared_from_this()](ErrorCode ec, size_t) {
                               if (self->closed) return;
                               if (ec) return self->Close();
                               self->Linger(); // read only to be dropped
                           });
}

// On stop: an answer being made or written is still sent, within the linger time.
void Session::WindDown() {
    keepAlive = false;
    // A Busy session has no write to bound yet: Write will see stopping and use the linger time
    // itself. A write already going was started with limits.answer, so deadline, unused since
    // Write cancelled it, cuts it short.
    if (stage != Stage::Writing) return;
    deadline.expires_after(service.limits.linger);
    deadline.async_wait([self = shared_from_this()](ErrorCode ec) {
        if (!ec) self->Close();
    });
}

// A second call does nothing. The map lets go of the session here, but handlers still pending hold
// it until they have run; that is why they test closed before going on.
void Session::Close() {
    if (closed) return;
    closed = true;
    deadline.cancel();
    stream.close();
    service.sessions.erase(id);
}

} // namespace

struct HttpService::Impl : Service {
    using Service::Service;
};

HttpService::HttpService(HttpLimits limits) : impl_(std::make_unique<Impl>(limits)) {}

HttpService::~HttpService() = default;

void HttpService::Get(const std::string& pattern, Handler handler) {
    impl_->routes.push_back({"GET", std::regex(pattern), std::move(handler)});
}

void HttpService::Post(const std::string& pattern, Handler handler) {
    impl_->routes.push_back({"POST", std::regex(pattern), std::move(handler)});
}

// The filter runs on the loop, before the body is read: while it works no other connection moves,
// so it has to be quick.
void HttpService::SetFilter(Filter filter) {
    impl_->filter = std::move(filter);
}

void HttpService::SetCostly(std::vector<std::string> paths) {
    impl_->costly = std::move(paths);
}

// finish runs on a worker after a handler and on the loop after a filter's refusal, so it can be
// running on several threads at once.
void HttpService::SetFinish(Finish finish) {
    impl_->finish = std::move(finish);
}

// Returns the port bound, which matters for port 0, where the system picks one, or -1 with errno
// set. The host must be an IPv4 address in digits: "localhost" gives EINVAL, since no name is
// looked up.
int HttpService::Bind(const std::string& host, int port) {
    ErrorCode ec;
    const auto address = asio::ip::make_address_v4(host, ec);
    if (ec || port < 0 || port > 65535) {
        errno = EINVAL;
        return -1;
    }
    // Opened here for its close-on-exec flag; SO_REUSEADDR only, never SO_REUSEPORT.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    Tcp::acceptor acceptor(impl_->loop);
    acceptor.assign(Tcp::v4(), fd, ec);
    if (!ec) acceptor.set_option(Tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind({address, static_cast<uint16_t>(port)}, ec);
    if (!ec) acceptor.listen(64, ec);
    Tcp::endpoint bound;
    if (!ec) bound = acceptor.local_endpoint(ec);
    if (ec) {
        ErrorCode ignored;
        acceptor.close(ignored);
        if (!acceptor.is_open() && ec.category() == boost::system::system_category())
            errno = ec.value();
        else
            errno = EINVAL;
        return -1;
    }
    impl_->acceptor = std::move(acceptor);
    return bound.port();
}

// Blocks until Stop has been carried out: loop.run returns when neither handlers nor work guards
// are left, and only then are the workers told to quit and joined.
void HttpService::Run() {
    Service& s = *impl_;
    for (size_t i = 0; i < std::max<size_t>(1, s.limits.workers); ++i)
        s.workers.emplace_back([&s] { s.Worker(); });
    if (!s.stopping) s.Accept();
    s.loop.run();
    {
        std::lock_guard lock(s.mutex);
        // Set under the mutex, so that a worker between testing quit and going to sleep cannot
        // miss the notify below.
        s.quit = true;
    }
    s.work.notify_all();
    for (std::thread& t : s.workers)
        t.join();
    s.workers.clear();
}

// Can be called from a handler or another thread: it only sets the flag and posts, and the closing
// itself is done on the loop.
void HttpService::Stop() {
    impl_->stopping = true;
    asio::post(impl_->loop, [s = impl_.get()] { s->BeginStop(); });
}

void Service::Accept() {
    if (!acceptor.is_open()) return;
    acceptor.async_accept([this](ErrorCode ec, Tcp::socket socket) {
        if (stopSeen || !acceptor.is_open()) return;
        if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
            ec == asio::error::no_memory || ec.value() == ENFILE) {
            // Out of descriptors: the waiting connection stays in the backlog for a while
            // rather than the loop spinning on it.
            acceptAgain.expires_after(kAcceptPause);
            acceptAgain.async_wait([this](ErrorCode e) {
                if (!e) Accept();
            });
            return;
        }
        if (!ec) Admit(std::move(socket));
        Accept();
    });
}

void Service::Admit(Tcp::socket socket) {
    if (sessions.size() >= limits.connections) {
        // Room is made by the connection that has waited longest for its request.
        std::shared_ptr<Session> oldest;
        for (const auto& [id, s] : sessions) {
            if (s->stage != Stage::Idle && s->stage != Stage::Reading &&
                s->stage != Stage::Lingering)
                continue;
            if (!oldest || s->since < oldest->since) oldest = s;
        }
        if (!oldest) return; // the socket closes as it goes
        oldest->Close();
    }
    const uint64_t id = nextId++;
    auto session = std::make_shared<Session>(*this, std::move(socket), id);
    sessions.emplace(id, session);
    session->Await();
}

void Service::Enqueue(Job job) {
    {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(job));
    }
    work.notify_one();
}

void Service::BeginStop() {
    if (stopSeen) return;
    stopSeen = true;
    ErrorCode ec;
    acceptor.close(ec);
    acceptAgain.cancel();
    // Jobs no worker has taken are given up and their sessions closed. Dropping them also frees
    // their work guards, without which loop.run would wait for answers that never come.
    std::deque<Job> dropped;
    {
        std::lock_guard lock(mutex);
        dropped.swap(queue);
    }
    for (Job& j : dropped)
        j.session->Close();
    dropped.clear();
    // A copy, because Close erases from sessions and would spoil a loop over the map itself.
    std::vector<std::shared_ptr<Session>> all;
    for (const auto& [id, s] : sessions)
        all.push_back(s);
    for (const auto& s : all) {
        if (s->stage == Stage::Busy || s->stage == Stage::Writing)
            s->WindDown();
        else
            s->Close();
    }
    serving.reset(); // the loop ends once the answers being made are sent
}

void Service::Worker() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex);
            // The first job waiting, past costly ones while their share of the workers is busy.
            auto next = queue.end();
            // The predicate runs under the lock and leaves its find in next, which stays valid
            // because the lock is held until the erase. With a share of 3, three costly jobs
            // running and costly, costly, quick in the queue, next is the quick one.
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
        httplib::Response res;
        try {
            res = Dispatch(job.request);
        } catch (const std::bad_alloc&) {
            job.keepAlive = false;
            res = {};
            res.status = 503;
            res.set_content("the studio is out of memory for this request", "text/plain");
        }
        job.request = {}; // the body goes before the answer waits to be sent
        // Posted before running is let go: the other way round, the loop could run out of work and
        // return with the answer unsent.
        asio::post(loop,
                   [session = std::move(job.session), answer = std::move(res),
                    keep = job.keepAlive]() mutable { session->Write(std::move(answer), keep); });
        job.running.reset();
        bool idle = false;
        {
            std::lock_guard lock(mutex);
            idle = --active == 0 && queue.empty();
            if (job.costly) --costlyActive;
        }
        if (job.costly) work.notify_all(); // a costly job waiting may go now
        if (idle && mallinfo2().fordblks > kKeptFreeBytes) ::malloc_trim(0);
    }
}

httplib::Response Service::Dispatch(httplib::Request& req) const {
    httplib::Response res;
    bool pathKnown = false;
    for (const Route& r : routes) {
        // Matched here, on the request the handler gets, since matches refers into req.path and a
        // later move of the request could leave it dangling.
        if (!std::regex_match(req.path, req.matches, r.pattern)) continue;
        pathKnown = true;
        if (r.method != req.method) continue;
        try {
            r.handler(req, res);
        } catch (const std::bad_alloc&) {
            // Passed on to Worker, which answers 503 and does not keep the connection.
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
    // A path that a route matches under another method gives 405: with only a POST route for "/x",
    // a GET of "/x" is 405 and of "/y" 404.
    res.status = pathKnown ? 405 : 404;
    if (finish) finish(req, res);
    return res;
}

} // namespace plinkfold::studio

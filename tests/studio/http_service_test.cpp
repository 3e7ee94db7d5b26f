// The serving under the studio against clients that misbehave: sockets that trickle or stall,
// requests with too many or too large headers, more connections than it keeps; meanwhile a
// well-behaved client is still answered. All on 127.0.0.1, every wait bounded.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "studio/http_service.h"

namespace plinkfold::studio {
namespace {

using namespace std::chrono_literals;

// A client socket that sends what it is told and reads what comes back.
class RawSocket {
  public:
    // Connects over loopback with a blocking socket, and throws if that fails so that no test goes
    // on with a dead connection.
    explicit RawSocket(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            throw std::runtime_error("cannot connect");
    }
    ~RawSocket() { ::close(fd_); }
    // A copy would close the same descriptor a second time.
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    // False once the server has closed the connection.
    bool Send(const std::string& bytes) const {
        // Without MSG_NOSIGNAL, sending on a connection the server has closed would raise SIGPIPE
        // and end the whole test program. A partial send also counts as failure.
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    // What arrives within `wait`, up to the end of the connection.
    std::string Read(std::chrono::milliseconds wait) const {
        std::string got;
        pollfd p{fd_, POLLIN, 0};
        // The wait starts afresh after each piece, so it bounds the silence between pieces, not
        // the total. On a connection that stays open the call therefore lasts at least the full
        // wait; a close ends it early.
        while (::poll(&p, 1, static_cast<int>(wait.count())) > 0) {
            char buf[4096];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }

    // True once the server has closed the connection, within `wait`, with nothing sent.
    bool Closed(std::chrono::milliseconds wait) const {
        pollfd p{fd_, POLLIN, 0};
        char c = 0;
        // A closed connection polls as readable and recv then gives 0, or -1 after a reset. If a
        // byte arrives instead, it is consumed and the answer is false, so read any pending
        // response first.
        return ::poll(&p, 1, static_cast<int>(wait.count())) > 0 && ::recv(fd_, &c, 1, 0) <= 0;
    }

  private:
    int fd_ = -1;
};

// Runs a real HttpService on its own thread for each test. Start registers the handlers, binds,
// and only then launches Run, so the port is known before a client connects. The handlers and the
// test body share the slow counters, which are atomic because they are touched from different
// threads. TearDown stops the service and joins the thread before the members are destroyed.
class HttpServiceTest : public ::testing::Test {
  protected:
    void Start(HttpLimits limits, std::vector<std::string> costly = {}) {
        service = std::make_unique<HttpService>(limits);
        service->SetCostly(std::move(costly));
        service->Get("/hello", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("hello " + req.get_param_value("name"), "text/plain");
        });
        service->Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.body, "text/plain");
        });
        // The flag goes up before the sleep, so a test can wait until the handler is really
        // running; the count rises only after it.
        service->Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            slowStarted = true;
            std::this_thread::sleep_for(300ms);
            ++slowDone;
            res.set_content("done", "text/plain");
        });
        // Port 0 lets the system choose a free port, so test runs side by side do not collide.
        port = service->Bind("127.0.0.1", 0);
        ASSERT_GT(port, 0);
        thread = std::thread([this] { service->Run(); });
    }
    void TearDown() override {
        if (service) service->Stop();
        // Not joinable if Start failed before launching the thread, or if the test has already
        // joined it.
        if (thread.joinable()) thread.join();
    }
    // A well-behaved client's request, answered with its body.
    void ExpectAnswered() const {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(10, 0);
        auto r = client.Get("/hello?name=you");
        // Stops here when there was no response at all, as the lines below read through it.
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->body, "hello you");
    }
    static std::string StatusLine(const std::string& answer) {
        // Without a line end, find gives npos and the whole text comes back, so an empty answer
        // simply fails the comparison.
        return answer.substr(0, answer.find("\r\n"));
    }

    std::unique_ptr<HttpService> service;
    int port = 0;
    std::thread thread;
    std::atomic<bool> slowStarted{false};
    std::atomic<int> slowDone{0};
};

TEST_F(HttpServiceTest, StalledAndTricklingSocketsDoNotStopTheService) {
    Start({});
    // Holding the sockets here keeps them open for the whole test. Their last header line is never
    // finished, so the service keeps waiting for more.
    std::vector<std::unique_ptr<RawSocket>> stalled;
    for (int i = 0; i < 40; ++i) { // ten times the workers
        stalled.push_back(std::make_unique<RawSocket>(port));
        ASSERT_TRUE(stalled.back()->Send("GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nX-a: "));
    }
    for (int i = 0; i < 10; ++i)
        ExpectAnswered();
    // A request whose body never comes holds no worker either.
    RawSocket body(port);
    ASSERT_TRUE(body.Send("POST /echo HTTP/1.1\r\nContent-Length: 100\r\n\r\nabc"));
    ExpectAnswered();
}

TEST_F(HttpServiceTest, ARequestHasADeadlineForTheWholeOfItNotEachRead) {
    HttpLimits limits;
    // At a byte every 25 ms, about twelve bytes fit in before the deadline. A limit that restarted
    // with each read would never run out.
    limits.request = 300ms;
    Start(limits);
    RawSocket trickle(port);
    ASSERT_TRUE(trickle.Send("GET /hello HTTP/1.1\r\nX-a: "));
    std::string answer;
    // Gives up after 400 rounds of 25 ms, about 10 s, if no answer comes.
    for (int i = 0; i < 400 && answer.empty(); ++i) { // a byte every 25 ms: each read is quick
        trickle.Send("a");
        answer = trickle.Read(25ms);
    }
    EXPECT_EQ(StatusLine(answer), "HTTP/1.1 408 Request Timeout");
    ExpectAnswered();
}

TEST_F(HttpServiceTest, AConnectionWithoutARequestIsClosedAfterItsIdleTime) {
    HttpLimits limits;
    // Longer than the 500 ms read below, so the answered connection is still within its idle time
    // when that read returns.
    limits.idle = 1000ms;
    Start(limits);
    RawSocket silent(port), answered(port);
    ASSERT_TRUE(answered.Send("GET /hello?name=a HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(StatusLine(answered.Read(500ms)), "HTTP/1.1 200 OK");
    EXPECT_TRUE(silent.Closed(10s));
    EXPECT_TRUE(answered.Closed(10s)); // idle again once answered
    ExpectAnswered();
}

TEST_F(HttpServiceTest, HeadersAreBoundedInCountAndBytes) {
    Start({});
    // The header lines are placed between a fixed request line and the closing blank line. A
    // repeated Content-Length is refused even when both values agree, and 1e3 is refused because a
    // length must be plain digits. The NUL is appended as a char, since inside a literal it would
    // cut the string short.
    const struct {
        std::string headers, status;
    } cases[] = {
        {std::string(), "HTTP/1.1 200 OK"},
        {[] {
             std::string h;
             // With the Connection line that the loop below adds, this makes 61 headers, which
             // must still pass.
             for (int i = 0; i < 60; ++i)
                 h += "X-" + std::to_string(i) + ": v\r\n";
             return h;
         }(),
         "HTTP/1.1 200 OK"},
        {[] {
             std::string h;
             // 66 headers with the Connection line, which must be refused although they are small
             // in bytes.
             for (int i = 0; i < 65; ++i)
                 h += "X-" + std::to_string(i) + ": v\r\n";
             return h;
         }(),
         "HTTP/1.1 431 Request Header Fields Too Large"},
        {"X-big: " + std::string(17 << 10, 'b') + "\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large"},
        {"Transfer-Encoding: chunked\r\n", "HTTP/1.1 501 Not Implemented"},
        {"Content-Length: 1e3\r\n", "HTTP/1.1 400 Bad Request"},
        {"Content-Length: 99999999999\r\n", "HTTP/1.1 413 Content Too Large"},
        {"Content-Length: 0\r\nContent-Length: 0\r\n", "HTTP/1.1 400 Bad Request"},
        {std::string("X-nul: a") + '\0' + "b\r\n", "HTTP/1.1 400 Bad Request"},
        {"No colon\r\n", "HTTP/1.1 400 Bad Request"},
        {" X-folded: v\r\n", "HTTP/1.1 400 Bad Request"},
    };
    for (const auto& c : cases) {
        // A fresh connection per case keeps a refused request from affecting the next. Asking for
        // close lets Read finish at the end of the connection instead of sitting out its 2 s.
        RawSocket s(port);
        ASSERT_TRUE(s.Send("GET /hello HTTP/1.1\r\nConnection: close\r\n" + c.headers + "\r\n"));
        EXPECT_EQ(StatusLine(s.Read(2000ms)), c.status) << c.headers.substr(0, 40);
    }
    // Millions of short headers are refused once the bound is passed, at no cost past it: the
    // answer comes while the client is still sending.
    RawSocket flood(port);
    ASSERT_TRUE(flood.Send("GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    // A thousand headers per block, so the 3000 rounds below could send up to three million.
    const std::string block = [] {
        std::string b;
        for (int i = 0; i < 1000; ++i)
            b += "X-aaaaaaaaaaaaaaaaaaaa: bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\r\n";
        return b;
    }();
    std::string answer;
    for (int i = 0; i < 3000 && answer.empty(); ++i) {
        // A failed send means the server has already closed; the answer may still be waiting to be
        // read after the loop.
        if (!flood.Send(block)) break;
        // A zero wait only looks for an answer, so the sending does not pause.
        answer = flood.Read(0ms);
    }
    if (answer.empty()) answer = flood.Read(2000ms);
    EXPECT_EQ(StatusLine(answer), "HTTP/1.1 431 Request Header Fields Too Large");
    ExpectAnswered();
}

TEST_F(HttpServiceTest, PastTheConnectionBoundTheLongestWaitingMakesRoom) {
    HttpLimits limits;
    // Thirty idle sockets and one real client compete for 8 places. The vector keeps its ends
    // open, so a close seen on the oldest must come from the server.
    limits.connections = 8;
    Start(limits);
    std::vector<std::unique_ptr<RawSocket>> idle;
    for (int i = 0; i < 30; ++i)
        idle.push_back(std::make_unique<RawSocket>(port));
    ExpectAnswered();
    // The first of them were closed for the newer ones.
    EXPECT_TRUE(idle.front()->Closed(10s));
}

TEST_F(HttpServiceTest, KeepsTheConnectionAndAnswersRequestsSentBehindEachOther) {
    Start({});
    RawSocket s(port);
    // Four requests in a single send: the service has to find where each ends and answer in order.
    // The 404 and 405 must not end the connection; only the last request asks for that, which also
    // lets Read return promptly.
    ASSERT_TRUE(s.Send("POST /echo HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc"
                       "GET /hello?name=b%20c HTTP/1.1\r\n\r\n"
                       "GET /nothing HTTP/1.1\r\n\r\n"
                       "POST /hello HTTP/1.1\r\nConnection: close\r\n\r\n"));
    const std::string got = s.Read(2000ms);
    // Comparing the whole text also pins the order of the headers and rules out extra ones. The
    // %20 arrives as a space, making "hello b c" 9 bytes long.
    EXPECT_EQ(got, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 3\r\n"
                   "Connection: keep-alive\r\n\r\nabc"
                   "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n"
                   "Connection: keep-alive\r\n\r\nhello b c"
                   "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: keep-alive\r\n\r\n"
                   "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n"
                   "Connection: close\r\n\r\n");
}

TEST_F(HttpServiceTest, CostlyRequestsLeaveAWorkerForTheQuickOnes) {
    HttpLimits limits;
    // With two workers and four slow requests, both would be busy if nothing held the costly ones
    // back.
    limits.workers = 2;
    Start(limits, {"/slow"});
    std::vector<std::unique_ptr<RawSocket>> slow;
    for (int i = 0; i < 4; ++i) {
        slow.push_back(std::make_unique<RawSocket>(port));
        ASSERT_TRUE(slow.back()->Send("GET /slow HTTP/1.1\r\nConnection: close\r\n\r\n"));
    }
    // Waits up to 10 s for the first slow handler to start; before that, a quick answer would
    // prove nothing.
    for (int i = 0; i < 1000 && !slowStarted; ++i)
        std::this_thread::sleep_for(10ms);
    ExpectAnswered();
    EXPECT_LT(slowDone, 4); // answered without waiting for the costly ones
    // Held back does not mean dropped: all four still get their answer. One at a time they need
    // about 1.2 s, well within the 3 s wait.
    for (const auto& s : slow)
        EXPECT_EQ(StatusLine(s->Read(3000ms)), "HTTP/1.1 200 OK");
}

TEST_F(HttpServiceTest, StopFinishesTheAnswerBeingMadeAndClosesTheRest) {
    Start({});
    std::vector<std::unique_ptr<RawSocket>> stalled;
    for (int i = 0; i < 10; ++i) {
        stalled.push_back(std::make_unique<RawSocket>(port));
        ASSERT_TRUE(stalled.back()->Send("GET /hello HTTP/1.1\r\n"));
    }
    RawSocket slow(port);
    ASSERT_TRUE(slow.Send("GET /slow HTTP/1.1\r\n\r\n"));
    for (int i = 0; i < 1000 && !slowStarted; ++i) // until a worker has it
        std::this_thread::sleep_for(10ms);
    // Stopping before the handler had started could catch the slow request still unanswered, and
    // the test is about one already being worked on.
    service->Stop();
    thread.join(); // returns: the stalled sockets do not hold it
    const std::string answer = slow.Read(2000ms);
    EXPECT_EQ(StatusLine(answer), "HTTP/1.1 200 OK");
    // The request did not ask for a close, and HTTP/1.1 keeps connections by default, so this
    // header comes from the service shutting down. The body follows it complete.
    EXPECT_NE(answer.find("Connection: close\r\n\r\ndone"), std::string::npos);
    EXPECT_TRUE(stalled.front()->Closed(10s));
}

} // namespace
} // namespace plinkfold::studio

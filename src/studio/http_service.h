// The HTTP/1.1 serving under the studio, on Boost.Beast and Boost.Asio: one event loop does all
// the reading and writing and a few workers run the handlers, so that no client, however slow,
// holds more than its own connection. A connection has a deadline before a request's first
// byte, one for the whole request (not each read) and one for writing the answer; the request
// line and headers are bounded in bytes and in count, the body in bytes, and past the
// connection bound the connection idle or reading longest makes room. Requests and answers
// are handed to the routes as cpp-httplib's Request and Response, routed by method and
// pattern.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <httplib.h>

namespace plinkfold::studio {

struct HttpLimits {
    size_t headerBytes = 16 << 10; // the request line and every header
    size_t headerCount = 64;
    size_t bodyBytes = 1 << 20;
    size_t connections = 128;
    size_t workers = 4;
    std::chrono::milliseconds idle{5000};     // before a request's first byte
    std::chrono::milliseconds request{10000}; // from its first byte to its last
    std::chrono::milliseconds answer{30000};  // to write the answer
    std::chrono::milliseconds linger{1000};   // to read what follows a refusal before closing
};

class HttpService {
  public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    // Runs before routing; true: it answered, the route is not run.
    using Filter = std::function<bool(const httplib::Request&, httplib::Response&)>;
    using Finish = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit HttpService(HttpLimits limits);
    ~HttpService();
    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

    // Routes: `pattern` matches the whole path; its groups are in the request's matches.
    void Get(const std::string& pattern, Handler handler);
    void Post(const std::string& pattern, Handler handler);
    void SetFilter(Filter filter);
    // Requests for these paths may take long (a compile): they get all workers but one, so
    // that quick ones (the next piece of audio) are never queued behind them.
    void SetCostly(std::vector<std::string> paths);
    // Runs after every handler and filter (headers every answer carries).
    void SetFinish(Finish finish);

    // Listens on `host` (numeric IPv4) at `port`, 0: a free one. The port is this server's
    // alone (SO_REUSEADDR only, for a restart over connections closing). The port, or -1 with
    // errno set.
    int Bind(const std::string& host, int port);
    // Serves until stop(); the answers being made are finished and sent first.
    void Run();
    // Safe from any thread and before run().
    void Stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace plinkfold::studio

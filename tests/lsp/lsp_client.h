// A language client for the server's tests: plinkfold-lsp run as a child process, spoken to
// over its standard input and output as an editor speaks to it.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../unit/child_process.h"

namespace plinkfold::lsp::testing {

using nlohmann::json;

class LspClient {
  public:
    explicit LspClient(const std::string& program, const std::vector<std::string>& args = {}) {
        const plinkfold::testing::ChildPipes child =
            plinkfold::testing::SpawnWithPipes(program, args, {true, true, false});
        pid_ = child.pid;
        to_ = child.ends[0];
        from_ = child.ends[1];
        ::signal(SIGPIPE, SIG_IGN);
    }
    ~LspClient() {
        if (to_ >= 0) ::close(to_);
        if (from_ >= 0) ::close(from_);
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    LspClient(const LspClient&) = delete;
    LspClient& operator=(const LspClient&) = delete;

    // Sends bytes as they are.
    void Raw(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(to_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }
    void Send(const json& message) {
        const std::string body = message.dump();
        Raw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    }
    void Notify(const std::string& method, const json& params) {
        Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
    }
    // Sends a request and returns its response; notifications that come first are kept.
    json Request(const std::string& method, const json& params) {
        const int id = ++lastId_;
        Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
        return Wait([id](const json& m) { return m.contains("id") && m["id"] == id; });
    }
    // The next message that `match` takes (earlier ones kept); null after 20 s.
    json Wait(const std::function<bool(const json&)>& match) {
        for (auto it = kept_.begin(); it != kept_.end(); ++it) {
            if (match(*it)) {
                json m = *it;
                kept_.erase(it);
                return m;
            }
        }
        for (;;) {
            auto m = Read();
            if (!m) return nullptr;
            if (match(*m)) return *m;
            kept_.push_back(*m);
        }
    }
    // The diagnostics published for a URI next.
    json Diagnostics(const std::string& uri) {
        json m = Wait([&uri](const json& n) {
            return n.value("method", "") == "textDocument/publishDiagnostics" &&
                   n["params"]["uri"] == uri;
        });
        return m.is_null() ? m : m["params"]["diagnostics"];
    }
    // Closes the server's input and waits for it to end: its exit status, or nullopt when
    // it did not end within 10 s.
    std::optional<int> Finish() {
        ::close(to_);
        to_ = -1;
        for (int i = 0; i < 1000; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = status;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            ::usleep(10000);
        }
        return std::nullopt;
    }

  private:
    bool Fill(size_t want) {
        while (buffer_.size() < want) {
            pollfd p{from_, POLLIN, 0};
            if (::poll(&p, 1, 20000) <= 0) return false;
            char chunk[65536];
            ssize_t n = ::read(from_, chunk, sizeof chunk);
            if (n <= 0) return false;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
        return true;
    }
    std::optional<json> Read() {
        size_t end;
        while ((end = buffer_.find("\r\n\r\n")) == std::string::npos)
            if (!Fill(buffer_.size() + 1)) return std::nullopt;
        const std::string header = buffer_.substr(0, end);
        const size_t at = header.find("Content-Length: ");
        if (at == std::string::npos) return std::nullopt;
        const size_t length = std::stoul(header.substr(at + 16));
        if (!Fill(end + 4 + length)) return std::nullopt;
        json m = json::parse(buffer_.substr(end + 4, length));
        buffer_.erase(0, end + 4 + length);
        return m;
    }

    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    int lastId_ = 0;
    std::optional<int> status_;
    std::string buffer_;
    std::vector<json> kept_;
};

} // namespace plinkfold::lsp::testing

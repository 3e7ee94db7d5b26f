// plinkfold-studio as a musician runs it: the file and port it refuses, with a clear message
// and status 1, and a clean stop on Ctrl-C.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <regex>

#include "studio_fixture.h"

namespace plinkfold::studio {
namespace {

using testing::Child;
using testing::TempDir;

// A port of 127.0.0.1 that this test holds open.
class HeldPort {
  public:
    // The address is zeroed, so sin_port stays 0 and the kernel picks a free port when the socket
    // is bound. No fixed number is needed, and parallel runs of the test do not collide.
    HeldPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // n is both input and output: bind takes it as the size of the address, and getsockname
        // writes back the length it filled in.
        socklen_t n = sizeof a;
        // The order matters: getsockname can report the chosen port only after bind. A socket that
        // could not be opened leaves fd_ at -1, which makes bind fail and so ends in the same
        // exception.
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), n) != 0 || ::listen(fd_, 1) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            throw std::runtime_error("cannot hold a port");
        port_ = ntohs(a.sin_port);
    }
    ~HeldPort() { ::close(fd_); }
    int Port() const { return port_; }

  private:
    int fd_ = -1, port_ = 0;
};

TEST(Program, WhatCannotBeServedGetsAMessageAndStatusOne) {
    TempDir dir;
    std::filesystem::create_directory(dir.At("songs"));
    dir.Write("song.mml", "; a song\n");
    // Lives until the end of the test, so the port is still taken when the case that names it
    // runs.
    HeldPort held;
    const std::string port = std::to_string(held.Port());
    // Arguments and the exact text expected on stderr. Paths are relative to dir: songs exists
    // there as a folder, while none is deliberately never created.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"songs"}, "plinkfold-studio: songs is a folder: name the file to edit\n"},
        {{"none/song.mml"},
         "plinkfold-studio: cannot create none/song.mml: there is no folder none\n"},
        {{"--port", port, "song.mml"},
         "plinkfold-studio: cannot listen on 127.0.0.1 port " + port + ": it is in use\n"},
        {{"--port", "0", "song.mml"},
         "plinkfold-studio: --port needs a port number (1 to 65535), not 0\n"},
        {{"a.mml", "b.mml"},
         "plinkfold-studio: one FILE at a time\n"
         "Usage: plinkfold-studio [--port N] FILE\n"},
        {{"--open", "song.mml"},
         "plinkfold-studio: unknown option --open\n"
         "Usage: plinkfold-studio [--port N] FILE\n"},
        {{},
         "Usage: plinkfold-studio [--port N] FILE\n"
         "Try 'plinkfold-studio --help' for the options.\n"},
    };
    for (const auto& c : cases) {
        // A fresh process for each case, started in dir so that the messages show the short
        // relative names.
        Child studio(PLINKFOLD_STUDIO_BIN, c.args, dir.At(""));
        EXPECT_EQ(studio.Wait(), 1) << c.message;
        EXPECT_EQ(studio.Err(), c.message);
        EXPECT_EQ(studio.Out(), "");
    }
}

TEST(Program, ServesTheFileUntilCtrlCAndStopsCleanly) {
    TempDir dir;
    Child studio(PLINKFOLD_STUDIO_BIN, {"new.mml"}, dir.At(""));
    // This line marks the end of startup; the address searched for below has to be in the output
    // by then.
    ASSERT_TRUE(studio.WaitForOutput("Ctrl-C stops the studio\n")) << studio.Out() << studio.Err();
    std::smatch m;
    const std::regex address(R"(open http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32})\n)");
    ASSERT_TRUE(std::regex_search(studio.Out(), m, address)) << studio.Out();
    EXPECT_EQ(studio.Out().substr(0, studio.Out().find('\n')),
              "plinkfold-studio: editing new.mml (a new file: saving makes it)");
    httplib::Client client("127.0.0.1", std::stoi(m[1].str()));
    // The page takes its token in the query, while the save below sends the same token in a
    // header.
    auto page = client.Get(("/?token=" + m[2].str()).c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    // The first save makes the file.
    auto saved = client.Post("/api/save", {{"X-Plinkfold-Token", m[2].str()}},
                             R"({"text": "; new\n", "base": "none"})", "application/json");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->status, 200) << saved->body;
    EXPECT_EQ(TempDir::Read(dir.At("new.mml")), "; new\n");

    // Sockets that stall in their headers hold neither the page nor the stop.
    std::vector<int> stalled;
    // Each connection sends a request line and the start of one header, but never the blank line
    // that ends the headers, so the server cannot complete any of the twenty requests.
    for (int i = 0; i < 20; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(std::stoi(m[1].str())));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        const std::string part = "GET / HTTP/1.1\r\nX-a: ";
        // MSG_NOSIGNAL turns a connection closed by the peer into a failed assertion instead of a
        // SIGPIPE that would kill the whole test program.
        ASSERT_EQ(::send(fd, part.data(), part.size(), MSG_NOSIGNAL), ssize_t(part.size()));
        stalled.push_back(fd);
    }
    auto again = client.Get(("/?token=" + m[2].str()).c_str());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);

    // The stalled sockets are closed only after Wait returns. Closing them earlier would let the
    // server finish with them and the stop would prove nothing.
    studio.Signal(SIGINT);
    EXPECT_EQ(studio.Wait(), 0);
    for (int fd : stalled)
        ::close(fd);
    EXPECT_NE(studio.Out().find("\nplinkfold-studio: stopped\n"), std::string::npos);
    EXPECT_EQ(studio.Err(), "");
    // The saved file is all that may remain: a leftover temporary or lock file would show up in
    // this list.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"new.mml"});
}

// Without --port the port comes from the file's name, the same each run (so the page's
// address, and the edits the browser keeps for it, stay the same), as --help says.
TEST(Program, TheDefaultPortIsMadeFromTheFileNameAsHelpSays) {
    TempDir dir;
    dir.Write("song.mml", "; a song\n");
    // Runs one studio from start to stop and gives back its port, or an empty string if no address
    // was printed. Waiting for the exit matters: a studio still holding the port would push the
    // next run for the same name to a free one.
    auto portOf = [&](const std::string& file) {
        Child studio(PLINKFOLD_STUDIO_BIN, {file}, dir.At(""));
        EXPECT_TRUE(studio.WaitForOutput("Ctrl-C stops the studio\n")) << studio.Err();
        std::smatch m;
        // A copy, because the match keeps iterators into the searched string and is read after the
        // studio has stopped.
        const std::string out = studio.Out();
        const bool found = std::regex_search(out, m, std::regex(R"(127\.0\.0\.1:(\d+)/)"));
        studio.Signal(SIGINT);
        EXPECT_EQ(studio.Wait(), 0);
        return found ? m[1].str() : std::string();
    };
    const std::string first = portOf("song.mml");
    // Two runs that both failed to print an address would compare equal below, so an empty result
    // ends the test here.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(portOf("song.mml"), first);
    EXPECT_NE(portOf("other.mml"), first);
    Child help(PLINKFOLD_STUDIO_BIN, {"--help"}, dir.At(""));
    EXPECT_EQ(help.Wait(), 0);
    EXPECT_NE(help.Out().find("(default: a port made from the file's\n"
                              "               name, the same each run, or a free one when that "
                              "is taken)"),
              std::string::npos)
        << help.Out();
}

TEST(Program, ASecondStudioForTheSameFileOrPortIsRefused) {
    TempDir dir;
    dir.Write("song.mml", "; a song\n");
    dir.Write("other.mml", "; another\n");
    // Stays running through all the cases below, holding both song.mml and its port.
    Child first(PLINKFOLD_STUDIO_BIN, {"song.mml"}, dir.At(""));
    ASSERT_TRUE(first.WaitForOutput("Ctrl-C stops the studio\n")) << first.Out() << first.Err();
    std::smatch m;
    const std::string out = first.Out();
    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(127\.0\.0\.1:(\d+)/)")));
    const std::string port = m[1].str();
    // The first two cases give no port, so the refusal comes from the file. The third names a
    // different file with the first studio's port, so only the port can be the reason.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"song.mml"},
         "plinkfold-studio: another plinkfold-studio is editing song.mml: use its page, or stop "
         "it first\n"},
        {{"./song.mml"}, // the same file by another name
         "plinkfold-studio: another plinkfold-studio is editing ./song.mml: use its page, or "
         "stop it first\n"},
        {{"--port", port, "other.mml"},
         "plinkfold-studio: cannot listen on 127.0.0.1 port " + port + ": it is in use\n"},
    };
    for (const auto& c : cases) {
        Child second(PLINKFOLD_STUDIO_BIN, c.args, dir.At(""));
        EXPECT_EQ(second.Wait(), 1) << c.message;
        EXPECT_EQ(second.Err(), c.message);
        EXPECT_EQ(second.Out(), "");
    }
    // The first studio must have exited before the next one starts, or that one would meet the
    // same refusals as the cases above.
    first.Signal(SIGINT);
    EXPECT_EQ(first.Wait(), 0);
    // Once the first has stopped, the file and the port are free again.
    Child again(PLINKFOLD_STUDIO_BIN, {"--port", port, "song.mml"}, dir.At(""));
    EXPECT_TRUE(again.WaitForOutput("Ctrl-C stops the studio\n")) << again.Err();
    again.Signal(SIGINT);
    EXPECT_EQ(again.Wait(), 0);
}

} // namespace
} // namespace plinkfold::studio

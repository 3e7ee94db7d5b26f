/*
 * Runs the studio from its command line: reads the options, opens the workspace, claims the file
 * against a second studio, binds a port and serves until stopped. The order matters: the claim
 * comes before the server, and the signal watch before the server's threads, which inherit its
 * blocked signals. A signal reaches Server::Stop() through the watch's thread, upon which Run()
 * returns and the locals are undone in reverse, the watch before the server it calls. The file's
 * absolute name feeds two hashes, one for the claim and one for the preferred port.
 */
#include "studio/program.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

#include "base/files.h"
#include "base/numbers.h"
#include "base/text.h"
#include "base/version.h"
#include "studio/server.h"
#include "studio/workspace.h"

namespace plinkfold::studio {

namespace {

constexpr const char* kUsage = "Usage: plinkfold-studio [--port N] FILE";
// Preferred ports run from 20000 to 29999.
constexpr int kPortBase = 20000, kPortSpan = 10000;

// Calls `onSignal` from a thread of its own when SIGINT, SIGTERM or SIGHUP arrives. The
// signals are blocked from construction on, in this thread and every thread started after
// it, and read from a signalfd: no handler runs, so nothing is limited to what a handler may
// do.
class SignalWatch {
  public:
    // Blocking comes first, since a signal that arrives unblocked would take its default action
    // and end the process. Both descriptors exist before the thread that polls them starts.
    // `onSignal` runs on that thread and is called again if another signal comes.
    explicit SignalWatch(std::function<void()> onSignal) {
        sigemptyset(&set_);
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&set_, sig);
        pthread_sigmask(SIG_BLOCK, &set_, &old_);
        signals_ = ::signalfd(-1, &set_, SFD_CLOEXEC);
        // Lets the destructor wake the thread, which otherwise waits in poll without a time limit.
        wake_ = ::eventfd(0, EFD_CLOEXEC);
        thread_ = std::thread([this, onSignal = std::move(onSignal)] {
            pollfd fds[2] = {{signals_, POLLIN, 0}, {wake_, POLLIN, 0}};
            for (;;) {
                if (::poll(fds, 2, -1) < 0) {
                    if (errno == EINTR) continue;
                    return;
                }
                // The wake is looked at first, so a signal arriving together with the destructor's
                // wake no longer calls `onSignal`.
                if ((fds[1].revents & POLLIN) != 0) return;
                if ((fds[0].revents & POLLIN) != 0) {
                    signalfd_siginfo info{};
                    // Reading takes the signal off the queue; left there, it would make poll
                    // return at once again and again.
                    if (::read(signals_, &info, sizeof info) == sizeof info) onSignal();
                }
            }
        });
    }
    ~SignalWatch() {
        const uint64_t one = 1;
        // Without the wake the join below would wait for ever, so a failed write ends the process
        // instead.
        if (::write(wake_, &one, sizeof one) != sizeof one) std::abort();
        // The thread must be gone before its descriptors are closed, as their numbers could be
        // reused while it still polls them.
        thread_.join();
        ::close(signals_);
        ::close(wake_);
        // Restores the mask of the thread that runs the destructor, so the watch should be made
        // and destroyed on the same thread.
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

  private:
    sigset_t set_{}, old_{};
    int signals_ = -1, wake_ = -1;
    std::thread thread_;
};

// Port 0 is refused here because to Bind it means a free port, which a user gets by leaving the
// option out.
std::optional<int> PortNumber(const std::string& text) {
    auto n = DigitsNumber(text, 5);
    if (!n || *n < 1 || *n > 65535) return std::nullopt;
    return static_cast<int>(*n);
}

} // namespace

namespace {

// The file's name from the root, links resolved where it exists.
std::string AbsoluteName(const std::string& path) {
    std::string absolute = path;
    // Given a null buffer, realpath allocates the result, which has to be freed here. It fails for
    // a file that does not exist yet, and the name is then joined to the working directory without
    // resolving links.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        absolute = real;
        std::free(real);
    } else if (!path.empty() && path[0] != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) != nullptr) absolute = std::string(cwd) + "/" + path;
    }
    return absolute;
}

// The claim of one studio on one file: a socket in the kernel's abstract namespace named
// after the file, which a second studio for that file cannot bind and which goes with the
// process however it ends (nothing is left on disk).
class FileClaim {
  public:
    // The name holds the user's id, so two users on the same file do not collide. It is at most 17
    // + 10 + 1 + 16 = 44 bytes, which fits in sun_path behind the leading zero.
    explicit FileClaim(const std::string& path) {
        uint64_t h = 14695981039346656037ull; // FNV-1a
        for (unsigned char c : AbsoluteName(path)) {
            h ^= c;
            h *= 1099511628211ull;
        }
        const std::string name =
            Strprintf("plinkfold-studio-%u-%016llx", static_cast<unsigned>(::getuid()),
                      static_cast<unsigned long long>(h));
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path + 1, name.data(), name.size()); // sun_path[0] == 0: abstract
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // An abstract name is as long as the size says, not ended by a zero byte. Passing sizeof a
        // would make the padding part of the name.
        const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), size) != 0) {
            // errno is read before close, which could change it. Failures other than an address in
            // use leave Taken() false, so the studio starts without a claim.
            taken_ = errno == EADDRINUSE;
            ::close(fd_);
            fd_ = -1;
        }
    }
    // Closing the socket frees the name, so the claim must live as long as the file is being
    // edited.
    ~FileClaim() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileClaim(const FileClaim&) = delete;
    FileClaim& operator=(const FileClaim&) = delete;
    // Another studio holds the file.
    bool Taken() const { return taken_; }

  private:
    int fd_ = -1;
    bool taken_ = false;
};

} // namespace

// The same absolute name gives the same port in each run, so the page's address can stay the same.
// Two files may share a port, since there are 10000 of them; Run() then falls back to a free one.
int PreferredPort(const std::string& path) {
    uint32_t h = 2166136261u; // FNV-1a
    for (unsigned char c : AbsoluteName(path)) {
        h ^= c;
        h *= 16777619u;
    }
    return kPortBase + static_cast<int>(h % kPortSpan);
}

int Program::Fail(const std::string& message) {
    std::fprintf(err_, "plinkfold-studio: %s\n", message.c_str());
    return 1;
}

// Arguments are taken in order: --help and --version return as soon as they are met, and an error
// before them wins. A repeated --port replaces the earlier one.
int Program::Run(const std::vector<std::string>& args) {
    std::optional<int> port;
    std::optional<std::string> file;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help") {
            std::fprintf(out_,
                         "%s\n"
                         "Serves the studio, a live editor of one MML song, to the browser on "
                         "this machine:\n"
                         "open the address it prints. FILE need not exist yet; the first save "
                         "makes it.\n"
                         "  --port N     listen on port N of 127.0.0.1 (default: a port made "
                         "from the file's\n"
                         "               name, the same each run, or a free one when that is "
                         "taken)\n"
                         "  --help       print the options and exit\n"
                         "  --version    print the version and exit\n"
                         "Ctrl-C stops it. Exit status: 0 after a stop, 1 on any error.\n",
                         kUsage);
            return 0;
        }
        if (a == "--version") {
            std::fprintf(out_, "plinkfold-studio %s\n", ProgramVersion());
            return 0;
        }
        // rfind with position 0 tests for a prefix, and the 7 below is the length of "--port=".
        if (a == "--port" || a.rfind("--port=", 0) == 0) {
            std::string value;
            if (a == "--port") {
                if (i + 1 >= args.size()) return Fail("--port needs a port number (1 to 65535)");
                // Moves the loop past the value, so that it is not taken for the FILE.
                value = args[++i];
            } else {
                value = a.substr(7);
            }
            port = PortNumber(value);
            if (!port) return Fail("--port needs a port number (1 to 65535), not " + value);
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            std::fprintf(err_, "plinkfold-studio: unknown option %s\n%s\n", a.c_str(), kUsage);
            return 1;
        } else if (file) {
            std::fprintf(err_, "plinkfold-studio: one FILE at a time\n%s\n", kUsage);
            return 1;
        } else {
            file = a;
        }
    }
    if (!file) {
        std::fprintf(err_, "%s\nTry 'plinkfold-studio --help' for the options.\n", kUsage);
        return 1;
    }
    std::string error;
    std::optional<Workspace> workspace = Workspace::Open(*file, error);
    if (!workspace) return Fail(error);

    // Held by a local until Run() returns, which keeps the file claimed while the server serves.
    const FileClaim claim(*file);
    if (claim.Taken())
        return Fail("another plinkfold-studio is editing " + *file +
                    ": use its page, or stop it first");

    Server server(*workspace, NewToken());
    // Before the server starts its threads, so that they all leave the signals to the watch.
    SignalWatch watch([&server] { server.Stop(); });
    // A port asked for by number must be had, or the start fails. The preferred one is a
    // convenience, so when it cannot be bound, whatever the reason, a free port is tried.
    if (port) {
        if (!server.Bind(*port, error)) return Fail(error);
    } else if (!server.Bind(PreferredPort(*file), error) && !server.Bind(0, error)) {
        return Fail(error);
    }
    std::fprintf(out_,
                 "plinkfold-studio: editing %s%s\n"
                 "  open %s\n"
                 "  Ctrl-C stops the studio\n",
                 file->c_str(), IsRegularFile(*file) ? "" : " (a new file: saving makes it)",
                 server.Address().c_str());
    // Output to a pipe or a file is usually buffered in full, and Run() blocks, so without the
    // flush the address might not be seen until the stop.
    std::fflush(out_);
    server.Run();
    std::fprintf(out_, "plinkfold-studio: stopped\n");
    std::fflush(out_);
    return 0;
}

} // namespace plinkfold::studio

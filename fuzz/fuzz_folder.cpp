#include "fuzz_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace plinkfold::fuzz {

namespace {

std::string& Folder() {
    static std::string path;
    return path;
}

void RemoveFolder() {
    std::error_code ec;
    if (!Folder().empty()) std::filesystem::remove_all(Folder(), ec);
}

void AbsolutePaths(int argc, char** argv) {
    static std::vector<std::string> storage; // argv keeps pointing into it
    storage.reserve(static_cast<size_t>(argc) + 1);
    // The program itself too: -fork and -jobs start it again from the private folder.
    if (argc > 0 && std::string_view(argv[0]).find('/') != std::string_view::npos &&
        argv[0][0] != '/') {
        storage.push_back((std::filesystem::current_path() / argv[0]).string());
        argv[0] = storage.back().data();
    }
    static const char* const kPathOptions[] = {
        "-artifact_prefix=", "-exact_artifact_path=", "-dict="};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string prefix;
        std::string path = arg;
        if (!arg.empty() && arg[0] == '-') {
            path.clear();
            for (const char* opt : kPathOptions) {
                if (arg.rfind(opt, 0) == 0) {
                    prefix = opt;
                    path = arg.substr(prefix.size());
                }
            }
        }
        if (path.empty() || path[0] == '/') continue;
        // The artifact prefix may end in a partial file name: only its folder must exist.
        storage.push_back(prefix + (std::filesystem::current_path() / path).string());
        argv[i] = storage.back().data();
    }
}

// A process of its own removes the folder once this one has ended in any way (a crash, a
// sanitizer's report, a timeout, a kill), when the pipe's last writer is gone.
void WatchFolder() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return;
    }
    if (pid == 0) {
        ::close(fds[1]);
        const int null = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd <= 2; ++fd)
            ::dup2(null, fd);
        char c;
        while (::read(fds[0], &c, 1) != 0 && errno == EINTR) {
        }
        std::error_code ec;
        std::filesystem::remove_all(Folder(), ec);
        ::_exit(0);
    }
    ::close(fds[0]); // the write end stays open, unseen, until this process ends
}

} // namespace

const std::string& EnterPrivateFolder(int* argc, char*** argv) {
    if (!Folder().empty()) return Folder();
    if (argc != nullptr && argv != nullptr) AbsolutePaths(*argc, *argv);
    std::string templ = (std::filesystem::temp_directory_path() / "plinkfold-fuzz-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr || ::chdir(templ.c_str()) != 0) {
        std::perror("plinkfold fuzz: private folder");
        std::abort();
    }
    Folder() = templ;
    std::atexit(RemoveFolder);
    WatchFolder();
    return Folder();
}

void WriteFile(const std::string& name, std::string_view bytes) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
        std::fclose(f) != 0) {
        std::perror(name.c_str());
        std::abort();
    }
}

void EmptyFolder(const std::vector<std::string>& keep) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(".", ec)) {
        std::string name = entry.path().filename().string();
        if (std::find(keep.begin(), keep.end(), name) != keep.end()) continue;
        std::filesystem::remove_all(entry.path(), ec);
    }
}

} // namespace plinkfold::fuzz

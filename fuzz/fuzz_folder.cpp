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

// -fork and -jobs start the program again by the name it was started with, from the private
// folder: a relative name (which libFuzzer does not let the harness change) is made to lead
// there to the program. Its first component is kept when the folder is emptied.
std::string& ProgramLink() {
    static std::string name;
    return name;
}

void LinkProgram(int argc, char** argv) {
    if (argc < 1 || argv[0][0] == '/' ||
        std::string_view(argv[0]).find('/') == std::string_view::npos)
        return;
    bool restarts = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view a(argv[i]);
        restarts = restarts || a.rfind("-fork=", 0) == 0 || a.rfind("-jobs=", 0) == 0;
    }
    if (!restarts) return;
    ProgramLink() = argv[0];
}

void MakeProgramLink(const std::filesystem::path& absolute) {
    if (ProgramLink().empty()) return;
    std::error_code ec;
    std::filesystem::path link(ProgramLink());
    if (link.has_parent_path()) std::filesystem::create_directories(link.parent_path(), ec);
    std::filesystem::create_symlink(absolute, link, ec);
    ProgramLink() = link.begin()->string();
}

void RemoveFolder() {
    std::error_code ec;
    if (!Folder().empty()) std::filesystem::remove_all(Folder(), ec);
}

void AbsolutePaths(int argc, char** argv) {
    static std::vector<std::string> storage; // argv keeps pointing into it
    storage.reserve(static_cast<size_t>(argc));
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
    std::filesystem::path program;
    if (argc != nullptr && argv != nullptr) {
        AbsolutePaths(*argc, *argv);
        LinkProgram(*argc, *argv);
        if (!ProgramLink().empty()) program = std::filesystem::absolute(ProgramLink());
    }
    std::string templ = (std::filesystem::temp_directory_path() / "plinkfold-fuzz-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr || ::chdir(templ.c_str()) != 0) {
        std::perror("plinkfold fuzz: private folder");
        std::abort();
    }
    Folder() = templ;
    std::atexit(RemoveFolder);
    WatchFolder();
    MakeProgramLink(program);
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
        if (!ProgramLink().empty() && name == ProgramLink()) continue;
        std::filesystem::remove_all(entry.path(), ec);
    }
}

} // namespace plinkfold::fuzz

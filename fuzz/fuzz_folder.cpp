#include "fuzz_folder.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace plinkfold::fuzz {

namespace {

std::string& folder() {
    static std::string path;
    return path;
}

void removeFolder() {
    std::error_code ec;
    if (!folder().empty()) std::filesystem::remove_all(folder(), ec);
}

} // namespace

const std::string& enterPrivateFolder() {
    if (!folder().empty()) return folder();
    std::string templ = (std::filesystem::temp_directory_path() / "plinkfold-fuzz-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr || ::chdir(templ.c_str()) != 0) {
        std::perror("plinkfold fuzz: private folder");
        std::abort();
    }
    folder() = templ;
    std::atexit(removeFolder);
    return folder();
}

void writeFile(const std::string& name, std::string_view bytes) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
        std::fclose(f) != 0) {
        std::perror(name.c_str());
        std::abort();
    }
}

void emptyFolder(const std::vector<std::string>& keep) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(".", ec)) {
        std::string name = entry.path().filename().string();
        if (std::find(keep.begin(), keep.end(), name) != keep.end()) continue;
        std::filesystem::remove_all(entry.path(), ec);
    }
}

} // namespace plinkfold::fuzz

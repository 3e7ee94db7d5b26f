// A private temporary folder for one test, removed with its content afterwards.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace plinkfold::image {

// Ties a uniquely named folder to the object's lifetime: the constructor creates it, At and Write
// work inside it, and the destructor deletes it. Copying is ruled out, since two owners would
// delete the same folder.
class ScratchDir {
  public:
    ScratchDir() {
        std::string templ =
            (std::filesystem::temp_directory_path() / "plinkfold-image-XXXXXX").string();
        // mkdtemp overwrites the X's in place, so templ holds the real name afterwards.
        if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = templ;
    }
    ~ScratchDir() {
        // With an error code remove_all reports failure without throwing, which a destructor must
        // not do.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return path_; }
    // The path of `name` in the folder.
    std::string At(const std::string& name) const { return path_ + "/" + name; }
    void Write(const std::string& name, std::string_view bytes) const {
        std::ofstream f(At(name), std::ios::binary);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

  private:
    std::string path_;
};

} // namespace plinkfold::image

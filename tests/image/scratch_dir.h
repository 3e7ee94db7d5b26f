// A private temporary folder for one test, made the working folder while the test runs (the
// compiler writes sngInit.c into the working folder); removed with its content afterwards.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace plinkfold::image {

class ScratchDir {
  public:
    ScratchDir() : old_(std::filesystem::current_path()) {
        std::string templ =
            (std::filesystem::temp_directory_path() / "plinkfold-image-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = templ;
        std::filesystem::current_path(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    static void Write(const std::string& name, std::string_view bytes) {
        std::ofstream f(name, std::ios::binary);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

  private:
    std::filesystem::path old_;
    std::filesystem::path path_;
};

} // namespace plinkfold::image

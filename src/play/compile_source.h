// An MML source compiled for playing: the compiler's own compile run, writing into a folder
// of the caller's, and the song image read back from what it wrote.
#pragma once

#include <optional>
#include <string>

#include "driver/settings.h"
#include "image/image.h"

namespace plinkfold::play {

// A private folder under the system's temporary folder, removed with its contents; path()
// is "" when it could not be made.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

struct CompiledSource {
    bool compiled = false;             // false: the messages say why
    std::string messages;              // what the compiler printed
    std::optional<std::string> output; // the assembler file written (none for an empty song)
};

// Compiles `source` with `settings`, whose outputFolder names where the files go.
CompiledSource compileSource(const std::string& source, const Settings& settings);

// The song image of a compiled assembler file, with its second file when the song was split.
image::Image loadCompiledSong(const std::string& asmPath);

} // namespace plinkfold::play

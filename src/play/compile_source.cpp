/*
 * Runs the compiler inside the player: compileSource() writes into the caller's folder and
 * collects the messages, and loadCompiledSong() reads the result back. A TempFolder used for the
 * output must outlive both steps.
 */
#include "play/compile_source.h"

#include <cstdlib>
#include <filesystem>

#include "driver/compile_run.h"
#include "driver/file_names.h"
#include "output/writer.h"

namespace plinkfold::play {

TempFolder::TempFolder() {
    std::error_code ec;
    std::string base = std::filesystem::temp_directory_path(ec).string();
    if (ec) base = "/tmp";
    std::string templ = base + "/plinkfold-play-XXXXXX";
    // mkdtemp() puts the chosen name into templ itself, so path_ is copied only afterwards.
    if (::mkdtemp(templ.data()) != nullptr) path_ = templ;
}

TempFolder::~TempFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

CompiledSource compileSource(const std::string& source, const Settings& settings) {
    CompiledSource out;
    Counters counters;
    {
        Console capture(&out.messages);
        try {
            CompileRun run(settings, counters, capture);
            // Any result but 1 counts as failure.
            out.compiled = run.ProcessFile(source) == 1;
        } catch (const OutputLimitAbort&) {
            out.compiled = false;
        }
    }
    std::string asmName = inFolder(settings.outputFolder, outputNameFor(source));
    // Success without a file leaves output empty.
    if (out.compiled && isRegularFile(asmName)) out.output = asmName;
    return out;
}

image::Image loadCompiledSong(const std::string& asmPath) {
    std::string second = secondOutputName(asmPath);
    return image::loadSongImage(asmPath,
                                isRegularFile(second) ? std::optional(second) : std::nullopt);
}

} // namespace plinkfold::play

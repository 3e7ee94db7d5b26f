/*
 * Compiles one source in memory by driving a single CompileRun over a sink made for images. The
 * files read and the stopped flag are taken even after a failure, but the image, bars and init
 * path only on success. No file text is rendered until File is asked for a name.
 */
#include "compile/compile.h"

#include "compile/compile_run.h"
#include "output/sink.h"
#include "song/counters.h"
#include "tables/init_file.h"

namespace plinkfold {

std::optional<std::string> CompileResult::File(const std::string& name) const {
    for (const ImageFile& f : image.files)
        if (f.name == name) return Render(f);
    if (image.init && name == initPath) return RenderInitFile(image);
    return std::nullopt;
}

CompileResult Compile(const std::string& path, FileSystem& fs, const Settings& settings,
                      StatementSink* statements) {
    CompileResult out;
    Counters counters;
    ImageOnlySink sink;
    // The run reports into out.diagnostics as it works, so out is declared before it.
    CompileRun run(settings, counters, fs, sink, out.diagnostics);
    if (statements != nullptr) {
        run.SetKeepStatements(false);
        run.SetStatementSink(statements);
    }
    out.compiled = run.ProcessFile(path) == 1;
    out.filesRead = run.FilesRead();
    out.stopped = run.Stopped();
    if (out.compiled) {
        out.image = run.TakeImage();
        out.bars = run.TakeBars();
        out.initPath = InitFilePath(settings);
    }
    return out;
}

} // namespace plinkfold

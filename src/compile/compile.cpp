#include "compile/compile.h"

#include "compile/compile_run.h"
#include "output/sink.h"
#include "song/counters.h"

namespace plinkfold {

const std::string* CompileResult::File(const std::string& name) const {
    auto it = files.find(name);
    return it == files.end() ? nullptr : &it->second;
}

CompileResult Compile(const std::string& path, FileSystem& fs, const Settings& settings) {
    CompileResult out;
    Counters counters;
    MemoryOutputSink sink;
    CompileRun run(settings, counters, fs, sink, out.diagnostics);
    out.compiled = run.ProcessFile(path) == 1;
    out.filesRead = run.FilesRead();
    out.stopped = run.Stopped();
    if (out.compiled) {
        out.image = run.TakeImage();
        out.bars = run.TakeBars();
        out.files = sink.Files();
    }
    return out;
}

} // namespace plinkfold

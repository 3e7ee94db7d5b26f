// Checks that the files of a compile run resolve: every symbol referenced by LOW(), HIGH(),
// BANK(), an equate, a .dw line or the init file's include lines is defined exactly once
// across them; every defined name is a symbol the assembler takes; every .db operand is a byte
// or a LOW/HIGH reference; each file fits its bank page, and a first file followed by a
// second fills its page.
//
// usage: check_output [-b BANK] FIRST.asm [SECOND.asm]
//        check_output --init sngInit.c
//        check_output --produced FOLDER FILE...   (the files a command line produced there,
//                                                  grouped into compile runs)
// Prints one line per problem; exit status 0 when there is none, 1 otherwise, 2 on misuse.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/image.h"
#include "run_groups.h"
#include "song_files.h"

using namespace plinkfold::image;

namespace {

int Usage() {
    std::fputs("usage: check_output [-b BANK] FIRST.asm [SECOND.asm]\n"
               "       check_output --init sngInit.c\n"
               "       check_output --produced FOLDER FILE...\n",
               stderr);
    return 2;
}

// Prints the problems; returns their number. Beyond what the image finds: a file continued
// by one placed right after its page must fill the page, else bytes that no file writes lie
// between them and code running on reads them.
size_t Report(const Image& img) {
    for (const Problem& p : img.ProblemList())
        std::printf("%s\n", Describe(p).c_str());
    size_t n = img.ProblemCount();
    if (n > img.ProblemList().size()) std::printf("(%zu more)\n", n - img.ProblemList().size());
    for (const Segment& a : img.Segments()) {
        for (const Segment& b : img.Segments()) {
            if (b.origin != a.origin + plinkfold::format::kPageSize ||
                a.bytes.size() >= plinkfold::format::kPageSize)
                continue;
            std::printf("%s: size: fills %zu of its %u bytes, so $%04zX-$%04X hold nothing while "
                        "%s goes on at $%04X\n",
                        a.path.c_str(), a.bytes.size(), plinkfold::format::kPageSize,
                        a.origin + a.bytes.size(), b.origin - 1, b.path.c_str(), b.origin);
            ++n;
        }
    }
    return n;
}

int Produced(const std::string& folder, const std::vector<std::string>& files) {
    std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    std::vector<std::string> includes;
    for (const std::string& f : files) {
        if (f == "sngInit.c" || f == "./sngInit.c")
            for (const InitInclude& inc : ReadInitFile(base + "sngInit.c").includes)
                includes.push_back(inc.file);
    }
    auto pageBytes = [&base](const std::string& f) { return ReadAsmFile(base + f).Size(); };
    size_t problems = 0;
    for (const RunGroup& g : GroupRuns(files, includes, pageBytes)) {
        if (g.init) {
            problems += Report(LoadSongImageFromInit(base + *g.init));
        } else {
            std::optional<std::string> second;
            if (g.asmFiles.size() > 1) second = base + g.asmFiles[1];
            problems += Report(LoadSongImage(base + g.asmFiles[0], second));
        }
    }
    return problems == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Usage();
    if (args[0] == "--produced") {
        if (args.size() < 2) return Usage();
        return Produced(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
    }
    if (args[0] == "--init") {
        if (args.size() != 2) return Usage();
        return Report(LoadSongImageFromInit(args[1])) == 0 ? 0 : 1;
    }
    int32_t bank = plinkfold::format::kDefaultBank;
    if (args[0] == "-b") {
        if (args.size() < 2) return Usage();
        bank = static_cast<int32_t>(std::strtol(args[1].c_str(), nullptr, 10));
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty() || args.size() > 2) return Usage();
    std::optional<std::string> second;
    if (args.size() == 2) second = args[1];
    return Report(LoadSongImage(args[0], second, bank)) == 0 ? 0 : 1;
}

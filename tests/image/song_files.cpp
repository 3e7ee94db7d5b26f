/*
 * Reads the assembler files of a run, pairs each with a bank and an origin, and hands them to
 * LinkSong. The placing comes either from the caller or from an init file's include lines. In the
 * second case problems found on the way join the init file's own list, which goes to the linker
 * too.
 */
#include "song_files.h"

#include <set>

namespace plinkfold::image {

Image LoadSongImage(const std::string& first, const std::optional<std::string>& second,
                    int32_t bank) {
    std::vector<PlacedFile> files;
    files.push_back({ReadAsmFile(first), bank, format::kFirstOrigin});
    if (second) files.push_back({ReadAsmFile(*second), bank + 1, format::kSecondOrigin});
    return LinkSong(std::move(files));
}

Image LoadSongImageFromInit(const std::string& initPath) {
    InitFile init = ReadInitFile(initPath);
    size_t slash = initPath.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : initPath.substr(0, slash + 1);
    std::vector<PlacedFile> files;
    std::set<std::string> seen;
    for (const InitInclude& inc : init.includes) {
        if (!seen.insert(inc.file).second) {
            init.problems.push_back({ProblemKind::Duplicate, init.path, inc.line,
                                     "\"" + inc.file + "\" is included again"});
            continue;
        }
        std::string path = !inc.file.empty() && inc.file[0] == '/' ? inc.file : folder + inc.file;
        AsmFile f = ReadAsmFile(path);
        // Such a file has nothing to place, so the problem is reported at the include line that
        // names it.
        if (!f.problems.empty() && f.problems.front().kind == ProblemKind::File) {
            init.problems.push_back(
                {ProblemKind::File, init.path, inc.line,
                 "the include line names \"" + inc.file + "\", which cannot be read"});
            continue;
        }
        files.push_back({std::move(f), inc.bank, inc.origin});
    }
    // Skipped when a problem is already listed, so that one is not followed by this vaguer one.
    if (init.includes.empty() && init.problems.empty())
        init.problems.push_back({ProblemKind::File, init.path, 0, "includes no song file"});
    return LinkSong(std::move(files), &init);
}

} // namespace plinkfold::image

// Which files of a folder belong to which compile run, for the output checker.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plinkfold::image {

// The files of one compile run: either an init file (whose include lines name its assembler
// files) or one assembler file with, after a page split, its second file.
struct RunGroup {
    std::optional<std::string> init;
    std::vector<std::string> asmFiles; // empty when `init` is set: the init file names them
};

// Groups the files a command line produced (paths relative to one folder):
// - sngInit.c describes the last run that wrote it; the files its include lines name
//   (`initIncludes`) belong to it;
// - every other X.asm is a run of its own, with X2.asm as its second file when X.asm fills
//   its page as the first file of a split does (`pageBytes` tells how many bytes a file
//   assembles to).
// Files that are neither .asm nor sngInit.c are left out.
std::vector<RunGroup> GroupRuns(const std::vector<std::string>& produced,
                                const std::vector<std::string>& initIncludes,
                                const std::function<uint32_t(const std::string&)>& pageBytes);

} // namespace plinkfold::image

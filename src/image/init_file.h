// The init file (sngInit.c) read for what ties it to the song data: the include lines that
// place the assembler files in banks, the labels it defines before them, and every symbol its
// inline assembly refers to with LOW(), HIGH() or BANK().
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "image/problem.h"

namespace plinkfold::image {

// One `.include` line of the init file, with the bank and origin in force there.
struct InitInclude {
    std::string file; // as written between the quotes
    int32_t bank = 0;
    uint32_t origin = 0;
    long line = 0;
};

// A label defined in the init file's assembly (such as _sngBank1), at the bank and origin in
// force where it stands.
struct InitLabel {
    std::string name;
    int32_t bank = 0;
    uint32_t origin = 0;
    long line = 0;
};

enum class RefKind { Low, High, Bank };

struct InitReference {
    RefKind kind;
    std::string symbol;
    long line = 0;
};

struct InitFile {
    std::string path;
    std::vector<InitInclude> includes;
    std::vector<InitLabel> labels;
    std::vector<InitReference> references;
    Problems problems;
};

InitFile ParseInit(std::string_view text, const std::string& path);
InitFile ReadInitFile(const std::string& path);

} // namespace plinkfold::image

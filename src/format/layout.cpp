#include "format/layout.h"

#include <cstdio>

namespace plinkfold::format {

std::string drumEntryName(int entry) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "perc%03d", entry);
    return buf;
}

} // namespace plinkfold::format

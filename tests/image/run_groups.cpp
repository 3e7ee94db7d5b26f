/*
 * Sorts the produced files into compile runs. A set of claimed names keeps a file out of a second
 * group: the init file's includes are claimed first, then the assembler files in sorted order, a
 * full one taking its second file along. Names are compared without their leading "./".
 */
#include "run_groups.h"

#include <algorithm>
#include <set>

#include "image/image.h"

namespace plinkfold::image {

namespace {

bool EndsWith(const std::string& s, const std::string& suffix) {
    // The length test must come first, or the subtraction below would wrap for a short name.
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string Normal(std::string p) {
    while (p.compare(0, 2, "./") == 0)
        p.erase(0, 2);
    return p;
}

} // namespace

std::vector<RunGroup> GroupRuns(const std::vector<std::string>& produced,
                                const std::vector<std::string>& initIncludes,
                                const std::function<uint32_t(const std::string&)>& pageBytes) {
    std::vector<RunGroup> groups;
    std::set<std::string> claimed;
    std::vector<std::string> asmFiles;
    bool init = false;
    for (const std::string& raw : produced) {
        std::string p = Normal(raw);
        if (p == "sngInit.c") init = true;
        if (EndsWith(p, ".asm")) asmFiles.push_back(p);
    }
    if (init) {
        groups.push_back({std::string("sngInit.c"), {}});
        for (const std::string& inc : initIncludes)
            claimed.insert(Normal(inc));
    }
    // '.' sorts before '2', so a.asm comes up before a2.asm and can still claim it; unsorted,
    // a2.asm could become a run of its own.
    std::sort(asmFiles.begin(), asmFiles.end());
    std::set<std::string> present(asmFiles.begin(), asmFiles.end());
    for (const std::string& f : asmFiles) {
        if (claimed.count(f) != 0) continue;
        claimed.insert(f);
        RunGroup g;
        g.asmFiles.push_back(f);
        std::string second = f.substr(0, f.size() - 4) + "2.asm";
        if (present.count(second) != 0 && claimed.count(second) == 0 &&
            pageBytes(f) >= plinkfold::format::kPageSize) {
            g.asmFiles.push_back(second);
            claimed.insert(second);
        }
        groups.push_back(std::move(g));
    }
    return groups;
}

} // namespace plinkfold::image

// The demo grown to a long song for the benchmarks: each channel's loop body (the lines
// between its `NAME_top:` label and the jump back to it) written `times` times.
#pragma once

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace plinkfold::bench {

inline std::string Grown(const std::string& demo, int times) {
    std::istringstream in(demo);
    std::string out, line;
    std::vector<std::string> body;
    bool inBody = false;
    const std::regex top(R"(^(\w+_top):)"), back(R"(^\s*/\w+_top/)");
    while (std::getline(in, line)) {
        if (inBody && std::regex_search(line, back)) {
            for (int i = 0; i < times; ++i)
                for (const std::string& b : body)
                    out += b + "\n";
            body.clear();
            inBody = false;
        } else if (inBody) {
            body.push_back(line);
            continue;
        } else if (std::regex_search(line, top)) {
            inBody = true;
        }
        out += line + "\n";
    }
    return out;
}

} // namespace plinkfold::bench

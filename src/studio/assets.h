// The page's files, built into the program (src/studio/web, the CodeMirror editor and the
// language reference, docs/language.md): the studio needs nothing installed beside it.
#pragma once

#include <string_view>

namespace plinkfold::studio {

struct Asset {
    std::string_view name; // as the page asks for it: "studio.js", "codemirror/codemirror.js"
    std::string_view type; // its media type
    std::string_view data;
};

// The file of that name, or null.
const Asset* FindAsset(std::string_view name);

} // namespace plinkfold::studio

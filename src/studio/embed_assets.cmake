# Writes a C++ file that holds the page's files as byte arrays (see assets.h).
# cmake -DOUT=assets.cpp -DFILES="name=path|name=path|..." -P embed_assets.cmake
string(REPLACE "|" ";" FILES "${FILES}")
set(body "")
set(table "")
set(n 0)
foreach(entry ${FILES})
  string(FIND "${entry}" "=" eq)
  string(SUBSTRING "${entry}" 0 ${eq} name)
  math(EXPR from "${eq} + 1")
  string(SUBSTRING "${entry}" ${from} -1 path)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  get_filename_component(ext "${name}" LAST_EXT)
  if(ext STREQUAL ".html")
    set(type "text/html; charset=utf-8")
  elseif(ext STREQUAL ".css")
    set(type "text/css; charset=utf-8")
  elseif(ext STREQUAL ".js")
    set(type "text/javascript; charset=utf-8")
  elseif(ext STREQUAL ".md")
    set(type "text/plain; charset=utf-8")
  else()
    message(FATAL_ERROR "embed_assets: no media type for ${name}")
  endif()
  string(APPEND body "const unsigned char asset${n}[] = {\n${bytes}0};\n")
  string(APPEND table "    {\"${name}\", \"${type}\", {reinterpret_cast<const char*>(asset${n}), ${size}}},\n")
  math(EXPR n "${n} + 1")
endforeach()
file(WRITE "${OUT}.tmp" "// Made by embed_assets.cmake from the page's files; do not edit.
#include <algorithm>
#include <iterator>

#include \"studio/assets.h\"

namespace plinkfold::studio {

namespace {

${body}
const Asset kAssets[] = {
${table}};

} // namespace

const Asset* FindAsset(std::string_view name) {
    auto it = std::find_if(std::begin(kAssets), std::end(kAssets),
                           [&](const Asset& a) { return a.name == name; });
    return it == std::end(kAssets) ? nullptr : &*it;
}

} // namespace plinkfold::studio
")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")

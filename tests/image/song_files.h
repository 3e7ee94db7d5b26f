// The files of a compile run on disk linked into a song image, for the checks and tests that
// read what the compiler wrote.
#pragma once

#include <optional>
#include <string>

#include "image/image.h"

namespace plinkfold::image {

// The files of one compile run: the first at $8000 of `bank`, the second at $A000 of bank + 1.
Image LoadSongImage(const std::string& first,
                    const std::optional<std::string>& second = std::nullopt,
                    int32_t bank = format::kDefaultBank);

// The files that an init file's include lines name (relative to the init file's folder),
// placed by its .bank and .org lines.
Image LoadSongImageFromInit(const std::string& initPath);

} // namespace plinkfold::image

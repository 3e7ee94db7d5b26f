#include "base/warnings.h"

namespace plinkfold {

std::optional<Warning> WarningNamed(std::string_view name) {
    for (size_t i = 0; i < kWarningCount; ++i)
        if (kWarningNames[i] == name) return static_cast<Warning>(i);
    return std::nullopt;
}

} // namespace plinkfold

// The named warnings: what a compile adds on top of the compiler's own messages to catch
// mistakes where they are made. Each can be turned on and off by name.
#pragma once

#include <array>
#include <bitset>
#include <optional>
#include <string_view>

namespace plinkfold {

enum class Warning {
    UndefinedLabel,    // a jump to a label that nothing defines
    DuplicateName,     // a name the output defines twice
    BadName,           // a name the assembler cannot take as a symbol
    UnclosedRepeat,    // a [ or { still open at the end of its code
    StrayClose,        // a ] or } without its opening
    LengthOverflow,    // a length that its byte cannot hold
    MarkerValue,       // a value written as the byte of a table marker
    MissingInstrument, // an instrument number the file does not define
    TimeBase,          // a macro called in another time base than it was compiled in
    UnknownSection,    // a line that looks like a section keyword but is none
};

inline constexpr size_t kWarningCount = 10;

// The names, in the order of the enumeration: -Wundefined-label and so on.
inline constexpr std::array<std::string_view, kWarningCount> kWarningNames = {
    "undefined-label", "duplicate-name", "bad-name",           "unclosed-repeat", "stray-close",
    "length-overflow", "marker-value",   "missing-instrument", "time-base",       "unknown-section",
};

constexpr std::string_view WarningName(Warning w) {
    return kWarningNames[static_cast<size_t>(w)];
}

std::optional<Warning> WarningNamed(std::string_view name);

// Which warnings are on: all of them unless turned off.
class WarningSet {
  public:
    WarningSet() { on_.set(); }
    bool Has(Warning w) const { return on_.test(static_cast<size_t>(w)); }
    void Set(Warning w, bool on) { on_.set(static_cast<size_t>(w), on); }
    void SetAll(bool on) { on ? on_.set() : on_.reset(); }

  private:
    std::bitset<kWarningCount> on_;
};

} // namespace plinkfold

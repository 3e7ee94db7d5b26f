/*
 * Looks warnings up in the kWarnings table and applies command-line options to a WarningSet.
 * Options take effect in the order they are given, so a later -Wall turns back on what an earlier
 * -Wno-NAME turned off. The name list and the help text are built from the same table.
 */
#include "base/warnings.h"

#include <algorithm>

namespace plinkfold {

std::optional<Warning> WarningNamed(std::string_view name) {
    for (const WarningInfo& w : kWarnings)
        if (w.name == name) return w.id;
    return std::nullopt;
}

WarningSet::WarningSet() {
    for (const WarningInfo& w : kWarnings)
        on_.set(Index(w.id), w.onByDefault);
}

// Setting one of the two bits clears the other, so the last option for a name wins. Removing the
// error status leaves the warning itself on or off as it was.
void WarningSet::SetError(Warning w, bool error) {
    error_.set(Index(w), error);
    noError_.set(Index(w), !error);
    if (error) Set(w, true);
}

// A warning's own setting outranks the general one, so -Wno-error=NAME holds whether it comes
// before or after -Werror.
bool WarningSet::IsError(Warning w) const {
    if (error_.test(Index(w))) return true;
    return allErrors_ && !noError_.test(Index(w));
}

WarningOption ApplyWarningOption(std::string_view arg, WarningSet& set, bool& noWarnings) {
    if (arg == "-w") {
        noWarnings = true;
        set.SetAll(false);
        return WarningOption::Taken;
    }
    if (arg.substr(0, 2) != "-W") return WarningOption::NotOne;
    if (arg == "-Wall") {
        noWarnings = false;
        set.SetAll(true);
        return WarningOption::Taken;
    }
    if (arg == "-Werror") {
        set.SetAllErrors(true);
        return WarningOption::Taken;
    }
    constexpr std::string_view kError = "-Werror=", kNoError = "-Wno-error=", kNo = "-Wno-";
    std::string_view name = arg.substr(2);
    enum { On, Off, Error, NoError } what = On;
    // The longer prefix must be tried before -Wno-: otherwise -Wno-error=bad-name would be looked
    // up as "error=bad-name" and refused as unknown.
    if (arg.substr(0, kError.size()) == kError) {
        what = Error;
        name = arg.substr(kError.size());
    } else if (arg.substr(0, kNoError.size()) == kNoError) {
        what = NoError;
        name = arg.substr(kNoError.size());
    } else if (arg.substr(0, kNo.size()) == kNo) {
        what = Off;
        name = arg.substr(kNo.size());
    }
    auto w = WarningNamed(name);
    if (!w) return WarningOption::UnknownName;
    switch (what) {
    case On:
    case Off:
        set.Set(*w, what == On);
        break;
    case Error:
    case NoError:
        set.SetError(*w, what == Error);
        break;
    }
    return WarningOption::Taken;
}

std::string WarningNameList() {
    std::string names;
    for (const WarningInfo& w : kWarnings)
        names += (names.empty() ? "" : ", ") + std::string(w.name);
    return names;
}

std::string WarningHelp() {
    std::string text;
    for (const WarningInfo& w : kWarnings) {
        std::string line = "  " + std::string(w.name);
        // Pads to column 22 so the descriptions line up, with at least one space after a longer
        // name.
        line.resize(std::max<size_t>(line.size() + 1, 22), ' ');
        text += line + std::string(w.about) + (w.onByDefault ? "" : " (off by default)") + "\n";
    }
    return text;
}

} // namespace plinkfold

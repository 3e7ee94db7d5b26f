// What the studio's page is told about a compiled text, as JSON: the messages with their
// lines, the tracks, and the summary and piano roll of the track shown.
#pragma once

#include <nlohmann/json.hpp>

#include "studio/compiled_text.h"

namespace plinkfold::studio {

// The answer to an edit:
//   {"song": bool, "problem": "...", "diagnostics": [...], "tracks": [...], "track": N,
//    "summary": {...} | null, "roll": {...} | null, "instruments": {...} | null}
// A diagnostic is {"severity": "error" | "warning" | "info", "text", "file", "line",
// "column", "from": "compiler" | "player" | "studio"}; line and column are 0 when it has no place.
// A roll note is [tick, length, held, note, volume, mode, tied, line, column, file,
// fileLine, silent] (note -1: a rest; line 0: not in the edited file, but at line fileLine
// of the roll's "files"[file], an included file; column 0: no place; silent 1: a note the
// chip gets at output level 0 all along, by its volume or its envelope). "instruments" is
// instrumentsAnswer (instruments.h) when there is a song. The roll carries at most
// kMaxAnswerNotes notes: those before its "shownUntil" tick (its "endTick" when all are
// there); past the bound a warning "from": "studio" says so. A track whose run took longer
// than its compile's RunTime() has its summary and roll end where the run got to, and a
// warning "from": "studio" says so.
inline constexpr size_t kMaxAnswerNotes = 100000;

nlohmann::json CompileAnswer(const CompiledText& compiled, int track);

} // namespace plinkfold::studio

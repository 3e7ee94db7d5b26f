/*
 * Checks a compiled song for mistakes that show only once the whole source is known: clashing or
 * unfit labels, jumps to nowhere, and instruments or drums that do not exist. CheckSong gathers
 * the source's labels and the compiler's own, compares the recorded jumps and uses with them, and
 * collects the warnings in Findings. They reach the Reporter in reading order at the end,
 * whichever check made them. CheckPrefix separately judges the label prefix given on the command
 * line.
 */
#include "compile/checks.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "format/layout.h"
#include "format/notes.h"

namespace plinkfold {

namespace fmt = format;

namespace {

using Place = std::optional<SourcePosition>;

std::string Where(const Place& at) {
    if (!at) return "(no place)";
    return at->file + ":" + std::to_string(at->line);
}

// The labels the compiler writes of its own, with what they are.
std::vector<std::pair<std::string, std::string>>
CompilerLabels(const Song& song, const Instruments& inst, const Settings& settings) {
    // The conditions here decide which names count as taken, so they have to follow what the
    // output really defines. A label missing from this list makes a jump to it look undefined and
    // hides a clash with a source name; one too many does the reverse.
    std::vector<std::pair<std::string, std::string>> out;
    auto add = [&out](std::string_view name, const char* what) {
        out.emplace_back(std::string(name), what);
    };
    if (settings.header) add(fmt::kHeaderLabel, "the song header");
    if (!inst.waves.empty()) add(fmt::kWaveTable, "the wave table");
    if (!inst.pitches.empty()) add(fmt::kPitchTable, "the pitch envelope table");
    if (!inst.freqs.empty()) add(fmt::kFreqTable, "the volume envelope table");
    if (!inst.modus.empty()) add(fmt::kModuTable, "the modulation table");
    // The drum entries count only when the song has a kit, while the drum index below counts
    // either way.
    if (inst.DrumTable)
        for (int d = 0; d < fmt::kDrums; ++d)
            out.emplace_back(fmt::DrumEntryName(d), "a drum of the kit");
    add(fmt::kPitchIndex, "the pitch envelope index");
    add(fmt::kFreqIndex, "the volume envelope index");
    add(fmt::kModuIndex, "the modulation index");
    add(fmt::kDrumTable, "the drum index");
    if (!song.MMLTracks.empty() || settings.header) add(fmt::kTempoLabel, "the tempo equate");
    add(fmt::kWaveBase, "the wave base equate");
    add(fmt::kWaveCount, "the wave count equate");
    add(fmt::kTrackIndex, "the track index table");
    if (!settings.header) {
        add(fmt::kFirstBankLabel, "the bank label of sngInit.c");
        add(fmt::kSecondBankLabel, "the second bank label of sngInit.c");
    }
    return out;
}

// Every name of the source that the output defines as a label, with where it stands.
std::vector<SourceFacts::Name> SourceLabels(const Song& song, const Instruments& inst) {
    // Starts from the names recorded in the song's facts and adds the instruments, each with the
    // word that messages use for its kind.
    std::vector<SourceFacts::Name> out = song.facts.names;
    // Waves, modulation tables and pitch envelopes without data get no label.
    for (const Wave& w : inst.waves)
        if (w.HasData()) out.push_back({w.name, w.at, "wave"});
    for (const Freq& f : inst.freqs)
        out.push_back({f.name, f.at, "volume envelope"});
    for (const Modu& m : inst.modus)
        if (m.HasData()) out.push_back({m.name, m.at, "modulation table"});
    for (const Pitch& p : inst.pitches)
        if (p.HasData()) out.push_back({p.name, p.at, "pitch envelope"});
    return out;
}

// Where a place stands in reading order: the file's place among the files read, then line and
// column; no place comes last.
using PlaceKey = std::tuple<size_t, long, long>;
PlaceKey KeyOfPlace(const std::vector<std::string>& files, const Place& at) {
    // SIZE_MAX is above any file's index, so findings without a place sort behind all others.
    if (!at) return {SIZE_MAX, 0, 0};
    auto f = std::find(files.begin(), files.end(), at->file);
    // A file that is not in the list gets the index files.size(): after every file read, but still
    // before findings without a place.
    return {static_cast<size_t>(f - files.begin()), at->line, at->column};
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string Lowered(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Warnings made at the end, put in the order of their places before they are reported.
class Findings {
  public:
    // Keeps a reference, not a copy: the file list must outlive this object.
    explicit Findings(const std::vector<std::string>& files) : files_(files) {}
    void Add(Warning w, std::string text, Place at) {
        // The key is computed before the place is moved from, because the elements of a braced
        // list are evaluated from left to right.
        items_.push_back({KeyOfPlace(files_, at), w, std::move(text), std::move(at)});
    }
    void Report(Reporter& r) {
        // A stable sort keeps findings at the same place in the order the checks added them.
        std::stable_sort(items_.begin(), items_.end(),
                         [](const Item& a, const Item& b) { return a.key < b.key; });
        // Texts and places are moved out, so a second call would report emptied items.
        for (Item& i : items_)
            r.Warn(i.warning, std::move(i.text), std::move(i.at));
    }

  private:
    struct Item {
        PlaceKey key;
        Warning warning;
        std::string text;
        Place at;
    };
    const std::vector<std::string>& files_;
    std::vector<Item> items_;
};

} // namespace

bool CheckPrefix(const Settings& settings, Reporter& report) {
    if (!settings.header || !settings.labelPrefix) return true;
    // Tries the prefix on a label the compiler writes itself, so a fault found here concerns the
    // prefix and not some name of the song.
    const std::string example = *settings.labelPrefix + "_" + std::string(fmt::kTrackIndex);
    auto fault = fmt::SymbolFault(example);
    // A fault about length is let through here. It is recognised by the word "longer" in its text,
    // so rewording that message in SymbolFault would change what this function returns.
    if (!fault || fault->find("longer") != std::string::npos) return true;
    report.Warn(Warning::BadName,
                Strprintf("-h=%s makes every label unfit for the assembler: %s %s",
                          Printable(*settings.labelPrefix).c_str(), Printable(example).c_str(),
                          fault->c_str()),
                std::nullopt);
    return false;
}

// Works in passes that depend on each other: the label pass fills the maps that the jump pass
// searches, and nothing is reported until the last line. With checkNames false only the test for
// unfit names is skipped; duplicates, jumps and instruments are still checked.
void CheckSong(const Song& song, const Instruments& inst, const Settings& settings,
               const std::vector<std::string>& filesRead, bool checkNames, Reporter& report) {
    Findings found(filesRead);
    std::vector<SourceFacts::Name> labels = SourceLabels(song, inst);
    // Sorted by place so that the earliest definition in reading order enters the map first, and
    // each later one is reported as the repeat.
    std::stable_sort(labels.begin(), labels.end(),
                     [&filesRead](const SourceFacts::Name& a, const SourceFacts::Name& b) {
                         return KeyOfPlace(filesRead, a.at) < KeyOfPlace(filesRead, b.at);
                     });
    const auto own = CompilerLabels(song, inst, settings);
    // The prefix counts only when a name is tested for the assembler. Duplicates and jumps are
    // compared without it.
    const std::string prefix =
        settings.header && settings.labelPrefix ? *settings.labelPrefix + "_" : std::string();

    // Names defined twice, and names the assembler cannot take.
    std::map<std::string, const SourceFacts::Name*> first;
    std::map<std::string, std::string> lowerNames; // for jumps that differ only in case
    for (const SourceFacts::Name& n : labels) {
        // emplace keeps an existing entry, so of several spellings that differ only in case the
        // earliest is the one suggested.
        lowerNames.emplace(Lowered(n.name), n.name);
        if (checkNames) {
            if (auto fault = fmt::SymbolFault(prefix + n.name))
                found.Add(Warning::BadName,
                          Strprintf("The %s name \"%s\" %s: the assembler cannot take it as a "
                                    "label",
                                    n.what, Printable(n.name).c_str(), fault->c_str()),
                          n.at);
        }
        auto mine =
            std::find_if(own.begin(), own.end(), [&n](const auto& o) { return o.first == n.name; });
        if (mine != own.end()) {
            found.Add(Warning::DuplicateName,
                      Strprintf("The %s name \"%s\" is the name of %s, which the compiler "
                                "writes too: the label is defined twice",
                                n.what, Printable(n.name).c_str(), mine->second.c_str()),
                      n.at);
            // The name stays out of the first map, but a jump to it still counts as defined, since
            // the jump pass searches the compiler's labels as well.
            continue;
        }
        // The entry stays with the first definition, so a third one is also reported against the
        // first, not the second.
        auto [it, fresh] = first.emplace(n.name, &n);
        if (!fresh)
            found.Add(Warning::DuplicateName,
                      Strprintf("\"%s\" is defined again, as a %s: it is already the %s at %s",
                                Printable(n.name).c_str(), n.what, it->second->what,
                                Where(it->second->at).c_str()),
                      n.at);
    }

    // Jumps to labels that nothing defines, compared as the assembler compares.
    for (const SourceFacts::Jump& j : song.facts.jumps) {
        if (first.count(j.label) != 0) continue;
        if (std::any_of(own.begin(), own.end(), [&j](const auto& o) { return o.first == j.label; }))
            continue;
        std::string text =
            Strprintf("Jump to \"%s\", a label that no line of the song defines", j.label.c_str());
        // A jump to LOOP where the song defines only Loop finds it here, as both become "loop".
        // Only names from the source are suggested, not the compiler's own.
        if (auto close = lowerNames.find(Lowered(j.label)); close != lowerNames.end())
            text +=
                Strprintf(": did you mean \"%s\"? Labels differ in case", close->second.c_str());
        found.Add(Warning::UndefinedLabel, text, j.at);
    }

    // Instrument numbers select by place in their tables, which hold only what has data.
    auto withData = [](const auto& list) {
        return static_cast<int32_t>(
            std::count_if(list.begin(), list.end(), [](const auto& r) { return r.HasData(); }));
    };
    using Kind = SourceFacts::Instrument;
    for (const SourceFacts::InstrumentUse& u : song.facts.instrumentUses) {
        struct Words {
            const char* command;
            const char* kind;
            int32_t count;
            const char* counted;
        };
        // Volume envelopes are counted whole, as they get a label with or without data; the other
        // kinds count only entries with data.
        Words w = u.kind == Kind::Waveform ? Words{"@", "wave", withData(inst.waves), " with data"}
                  : u.kind == Kind::VolumeEnvelope
                      ? Words{"@E", "volume envelope", static_cast<int32_t>(inst.freqs.size()), ""}
                  : u.kind == Kind::ModulationTable
                      ? Words{"^ME", "modulation table", withData(inst.modus), " with data"}
                      : Words{"^PE", "pitch envelope", withData(inst.pitches), " with data"};
        // Numbering starts at 0: with four waves of which one is empty the count is 3, so @2
        // passes and @3 is reported.
        if (u.number < w.count) continue;
        // Words the count to fit: "no wave with data", "one wave with data, numbered 0", or for
        // three "3 of them with data, numbered 0 to 2".
        std::string has = w.count == 0   ? Strprintf("no %s%s", w.kind, w.counted)
                          : w.count == 1 ? Strprintf("one %s%s, numbered 0", w.kind, w.counted)
                                         : Strprintf("%d of them%s, numbered 0 to %d", w.count,
                                                     w.counted, w.count - 1);
        found.Add(Warning::MissingInstrument,
                  Strprintf("%s%d selects %s %d, but the song has %s", w.command, u.number, w.kind,
                            u.number, has.c_str()),
                  u.at);
    }
    for (const SourceFacts::DrumUse& d : song.facts.drumUses) {
        // The pitch class indexes the name table directly, without a range check, so it must
        // already be a valid index.
        const char* name = fmt::kNoteNames[static_cast<size_t>(d.pitchClass)];
        if (!inst.DrumTable) {
            found.Add(Warning::MissingInstrument,
                      Strprintf("A note in drum mode (@M1) plays drum %s, but the song has no "
                                ".PERC drum kit",
                                name),
                      d.at);
            // Without a kit there are no counts to look up below, and DrumTable must not be
            // dereferenced.
            continue;
        }
        // The kit counts its drums by entry, not by pitch class, so the note's slot is translated
        // first.
        int entry = fmt::DrumEntryOfSlot(d.pitchClass);
        if (inst.DrumTable->drumCount[static_cast<size_t>(entry)] == 0)
            found.Add(Warning::MissingInstrument,
                      Strprintf("A note in drum mode (@M1) plays drum %s (%s), which the .PERC "
                                "kit leaves empty",
                                name, fmt::DrumEntryName(entry).c_str()),
                      d.at);
    }
    found.Report(report);
}

} // namespace plinkfold

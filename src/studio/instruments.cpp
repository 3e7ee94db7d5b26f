/*
 * Turns a song's compiled tables into JSON for a page and writes the MML that sounds one
 * instrument alone. InstrumentsAnswer builds a map from address to name and hands it to the
 * readers. Waves have a fixed number of samples, while envelopes, value tables and drums are
 * walked from a start address to an end mark, an unreadable byte or an item bound. AuditionText
 * goes the other way: it checks a request against the same tables and appends a track of text,
 * which its caller has to compile.
 */
#include "studio/instruments.h"

#include <algorithm>
#include <map>

#include "base/text.h"
#include "format/layout.h"
#include "format/notes.h"

namespace plinkfold::studio {

using nlohmann::json;

namespace {

constexpr int kItemsMax = 4096; // far more than a table holds: one without its end

// An instrument's own name: the last label at its address (a table's label comes first).
class Names {
  public:
    // A later label at the same address replaces an earlier one, so the name found depends on the
    // order in which Symbols() lists them.
    explicit Names(const play::SongView& song) {
        for (const image::Symbol& s : song.Image().Symbols())
            if (s.isLabel) last_[static_cast<uint32_t>(s.value)] = s.name;
    }
    // An address without a label gives an empty name, not an error.
    std::string At(uint32_t address) const {
        auto it = last_.find(address);
        return it == last_.end() ? std::string() : it->second;
    }

  private:
    std::map<uint32_t, std::string> last_;
};

// Two's complement by hand: 0x7F stays 127, 0x80 gives 128 - 256 = -128 and 0xFE gives -2.
int Signed(uint8_t b) {
    return b < 0x80 ? b : b - 0x100;
}

json Waves(const play::SongView& song, const Names& names) {
    json list = json::array();
    for (size_t i = 0; i < song.Waves().size(); ++i) {
        const uint32_t at = song.Waves()[i];
        json steps = json::array();
        // An unreadable byte counts as 0, so the number of steps stays fixed. The mask keeps the
        // low five bits: 0xFF becomes 31.
        for (int s = 0; s < format::kWaveSamples; ++s)
            steps.push_back(song.ByteAt(at + static_cast<uint32_t>(s)).value_or(0) & 0x1F);
        list.push_back({{"index", i}, {"name", names.At(at)}, {"steps", std::move(steps)}});
    }
    return list;
}

// An item is three bytes: a kind or a tick count, then a 16-bit word. An envelope with no items
// still gets its entry, so list position and index agree.
json Envelopes(const play::SongView& song, const Names& names) {
    json list = json::array();
    for (size_t i = 0; i < song.Envelopes().size(); ++i) {
        const uint32_t start = song.Envelopes()[i];
        json items = json::array();
        uint32_t at = start;
        for (int n = 0; n < kItemsMax; ++n, at += 3) {
            auto b = song.ByteAt(at);
            auto w = song.WordAt(at + 1);
            if (!b || !w || *b == format::kEnvelopeEnd) break;
            // Steps are signed, so the word 0xFFFE is -2; a level takes the unsigned word instead.
            const int value = static_cast<int16_t>(*w);
            if (*b == format::kEnvelopeLevel)
                items.push_back({"L", *w, 0});
            else if (*b == format::kEnvelopeRelease)
                items.push_back({"R", value, 0});
            else
                items.push_back({"D", *b, value});
        }
        list.push_back({{"index", i}, {"name", names.At(start)}, {"items", std::move(items)}});
    }
    return list;
}

// Modulations and pitch envelopes share this layout, one signed byte a value, so one reader serves
// both.
json ValueTables(const play::SongView& song, const Names& names,
                 const std::vector<uint32_t>& tables) {
    json list = json::array();
    for (size_t i = 0; i < tables.size(); ++i) {
        json values = json::array();
        for (uint32_t at = tables[i]; values.size() < kItemsMax; ++at) {
            auto b = song.ByteAt(at);
            // The end mark is compared as the raw byte, before Signed() could turn it into a
            // negative number.
            if (!b || *b == format::kValueTableEnd) break;
            values.push_back(Signed(*b));
        }
        list.push_back(
            {{"index", i}, {"name", names.At(tables[i])}, {"values", std::move(values)}});
    }
    return list;
}

// A drum is a run of words of one or two bytes. Envelope, wave and pan are settings of the drum as
// a whole, where a later word replaces an earlier one; tones and noises are kept in order as its
// steps.
json Drums(const play::SongView& song, const Names& names) {
    json list = json::array();
    if (!song.Drums()) return list;
    for (int slot = 0; slot < format::kDrums; ++slot) {
        const uint32_t start = (*song.Drums())[static_cast<size_t>(slot)];
        json drum = {{"slot", slot},
                     {"note", format::kNoteNames[static_cast<size_t>(slot)]},
                     {"name", names.At(start)},
                     {"envelope", nullptr},
                     {"wave", nullptr},
                     {"pan", nullptr}};
        json steps = json::array();
        uint32_t at = start;
        for (int n = 0; n < kItemsMax; ++n) {
            auto b = song.ByteAt(at);
            if (!b) break;
            const format::DrumWord kind = format::DrumWordOf(*b);
            if (kind == format::DrumWord::End) break;
            // Noise is the one kind that carries its value in its own byte, so the walk moves on
            // by one here and by two below.
            if (kind == format::DrumWord::Noise) {
                steps.push_back({"N", *b & 0x1F});
                at += 1;
                continue;
            }
            auto arg = song.ByteAt(at + 1);
            if (!arg) break;
            // The argument is stepped over for kinds not picked out below too; otherwise it would
            // be read as the next word.
            at += 2;
            // The low four bits of the word go above the argument: 3 and 0x20 make 0x320, which is
            // 800.
            if (kind == format::DrumWord::Tone) steps.push_back({"T", ((*b & 0x0F) << 8) | *arg});
            if (kind == format::DrumWord::Envelope) drum["envelope"] = *arg;
            if (kind == format::DrumWord::Wave) drum["wave"] = *arg;
            if (kind == format::DrumWord::Pan) drum["pan"] = {*arg >> 4, *arg & 0x0F};
        }
        // A slot with no steps, envelope or wave is left out even if it sets a pan. List positions
        // can therefore differ from slots, which is why an entry carries its slot.
        if (steps.empty() && drum["envelope"].is_null() && drum["wave"].is_null()) continue;
        drum["steps"] = std::move(steps);
        list.push_back(std::move(drum));
    }
    return list;
}

} // namespace

json InstrumentsAnswer(const play::SongView& song) {
    const Names names(song);
    return {{"waves", Waves(song, names)},
            {"envelopes", Envelopes(song, names)},
            {"modulations", ValueTables(song, names, song.Modulations())},
            {"pitches", ValueTables(song, names, song.PitchEnvelopes())},
            {"drums", Drums(song, names)}};
}

// The index is checked before it is written into the text. For an envelope with index 2, note 9,
// octave 4 and length 4, in a song with waves, the last line becomes "V31 P15,15 @0 @E2 O4a4 r1".
// On nullopt `error` is set; on success it is left as it was.
std::optional<std::string> AuditionText(const std::string& text, const Audition& a,
                                        const play::SongView& song, std::string& error) {
    static constexpr const char* kNotes[] = {"c",  "c+", "d",  "d+", "e",  "f",
                                             "f+", "g",  "g+", "a",  "a+", "b"};
    auto count = [](size_t n) { return static_cast<int>(n); };
    // Envelopes, modulations and pitches are heard through wave 0 when the song has one; with no
    // waves, "@0" would name an entry that does not exist.
    const bool waves = !song.Waves().empty();
    std::string settings;
    int channel = 1;
    if (a.kind == "wave" && a.index >= 0 && a.index < count(song.Waves().size())) {
        settings = Strprintf("@%d", a.index);
    } else if (a.kind == "envelope" && a.index >= 0 && a.index < count(song.Envelopes().size())) {
        settings = Strprintf("%s@E%d", waves ? "@0 " : "", a.index);
    } else if (a.kind == "modulation" && a.index >= 0 &&
               a.index < count(song.Modulations().size())) {
        settings = Strprintf("%s^ME%d ^MD1", waves ? "@0 " : "", a.index);
    } else if (a.kind == "pitch" && a.index >= 0 && a.index < count(song.PitchEnvelopes().size())) {
        settings = Strprintf("%s^PE%d ^PD1", waves ? "@0 " : "", a.index);
    } else if (a.kind == "drum" && song.Drums() && a.index >= 0 && a.index < format::kDrums) {
        settings = "@M1";
        channel = 6;
    } else {
        error = "no such instrument";
        return std::nullopt;
    }
    static constexpr int kLengths[] = {1, 2, 4, 8, 16, 32};
    // These checks hold for a drum as well, though its note is then taken from the slot.
    if (std::find(std::begin(kLengths), std::end(kLengths), a.length) == std::end(kLengths) ||
        a.note < 0 || a.note > 11 || a.octave < 1 || a.octave > 7) {
        error = "the note is out of range";
        return std::nullopt;
    }
    // This indexes kNotes, so kDrums must not exceed its twelve names.
    const int note = a.kind == "drum" ? a.index : a.note;
    // The note and then a rest of a whole note, in which the release is heard.
    return text + Strprintf("\n.TRACK %s\n.CHANNEL 0\n  T120\n.CHANNEL %d %s_ch\n"
                            "  V31 P15,15 %s O%d %s%d r1\n",
                            kAuditionTrack, channel, kAuditionTrack, settings.c_str(), a.octave,
                            kNotes[note], a.length);
}

} // namespace plinkfold::studio

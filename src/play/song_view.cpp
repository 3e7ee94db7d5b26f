/*
 * Turns a linked memory image into the tables of a song: tracks with their channel addresses,
 * tempo, instrument lists, drums and waves. Make() works in a fixed order: it sorts places_ and
 * labels_, then settles prefix_, and only then reads tables, because Symbol() needs the prefix,
 * ExtentEnd() needs places_ and LabelAt() needs labels_. A bad track table ends the build with
 * nullopt and a text in `error`, while an absent instrument table just leaves its list empty.
 */
#include "play/song_view.h"

#include <algorithm>

#include "format/layout.h"

namespace plinkfold::play {

namespace {

constexpr size_t kProblemsShown = 5;

// The first problems, then how many more there are; after `head`.
std::string DescribeProblems(std::string head, const image::Image& image) {
    const image::Problems& problems = image.ProblemList();
    std::string& s = head;
    for (size_t i = 0; i < problems.size() && i < kProblemsShown; ++i) {
        if (i != 0) s += "\n";
        image::DescribeTo(s, problems[i]);
    }
    // With 8 problems, five are shown and then "(3 more)".
    if (image.ProblemCount() > kProblemsShown)
        s += "\n(" + std::to_string(image.ProblemCount() - kProblemsShown) + " more)";
    return s;
}

// The prefix under which the song's tables are labelled: "" when TRACK_IX exists, else the
// one NAME of a NAME_TRACK_IX label.
std::optional<std::string> FindPrefix(const image::Image& img) {
    if (img.Find(format::kTrackIndex) != nullptr) return std::string();
    std::optional<std::string> found;
    std::string tail = "_";
    tail += format::kTrackIndex;
    for (const image::Symbol& s : img.Symbols()) {
        // The strict comparison leaves out a bare "_TRACK_IX", whose prefix would be empty.
        if (s.name.size() > tail.size() &&
            s.name.compare(s.name.size() - tail.size(), tail.size(), tail) == 0) {
            if (found) return std::nullopt; // ambiguous: the caller must name it
            found = s.name.substr(0, s.name.size() - tail.size());
        }
    }
    return found;
}

} // namespace

const image::Symbol* SongView::Symbol(std::string_view name) const {
    std::string full = prefix_.empty() ? std::string() : prefix_ + "_";
    full += name;
    return image_.Find(full);
}

// The first address past the data that starts at `address`: the end of its segment, or the next
// definition if that comes sooner. In a segment up to $5000 with a label at $4106, a table at
// $4100 ends at $4106. An address outside the segments gives itself back, so IndexEntries() then
// reads nothing.
uint32_t SongView::ExtentEnd(uint32_t address) const {
    uint32_t end = address;
    for (const image::Segment& seg : image_.Segments()) {
        if (address >= seg.origin && address < seg.origin + seg.bytes.size())
            end = seg.origin + static_cast<uint32_t>(seg.bytes.size());
    }
    // upper_bound passes over definitions at `address` itself, so a table's own label does not end
    // it at once.
    auto next = std::upper_bound(places_.begin(), places_.end(), static_cast<int64_t>(address));
    if (next != places_.end() && *next < end) end = static_cast<uint32_t>(*next);
    return end;
}

// The addresses an index table lists: a label followed by LOW/HIGH pairs up to the next
// definition; an equate (the $0000 of an empty kind) lists nothing.
std::vector<uint32_t> SongView::IndexEntries(std::string_view name) const {
    std::vector<uint32_t> out;
    const image::Symbol* s = Symbol(name);
    if (s == nullptr || !s->isLabel) return out;
    uint32_t at = static_cast<uint32_t>(s->value);
    uint32_t end = ExtentEnd(at);
    // Both bytes of a pair must lie before `end`: of 5 bytes, two words are read and the odd byte
    // is ignored.
    for (; at + 1 < end; at += 2) {
        if (auto w = WordAt(at)) out.push_back(*w);
    }
    return out;
}

const std::pair<uint32_t, uint32_t>* SongView::FirstLabel(uint32_t address) const {
    auto it = std::lower_bound(labels_.begin(), labels_.end(), address,
                               [](const auto& l, uint32_t a) { return l.first < a; });
    return it == labels_.end() || it->first != address ? nullptr : &*it;
}

// Comparing with the last address alone drops duplicates, as labels_ is sorted and equal addresses
// stand together.
std::vector<uint32_t> SongView::LabelAddresses() const {
    std::vector<uint32_t> out;
    out.reserve(labels_.size());
    for (const auto& label : labels_)
        if (out.empty() || out.back() != label.first) out.push_back(label.first);
    return out;
}

// labels_ holds indices into the symbols rather than pointers, so they stay good when the view is
// moved.
std::string SongView::LabelAt(uint32_t address) const {
    const auto* label = FirstLabel(address);
    return label == nullptr ? std::string() : image_.Symbols()[label->second].name;
}

std::optional<SongView> SongView::Make(image::Image image, const std::optional<std::string>& prefix,
                                       std::string& error) {
    if (!image.Ok()) {
        // The first problem alone picks the wording, however many others follow.
        const image::ProblemKind k = image.ProblemList().front().kind;
        bool foreign = k == image::ProblemKind::Syntax || k == image::ProblemKind::Operand ||
                       k == image::ProblemKind::BadName;
        error =
            DescribeProblems(foreign ? "is not a compiled song: " : "does not assemble: ", image);
        return std::nullopt;
    }
    SongView v(std::move(image));
    const auto& symbols = v.image_.Symbols();
    v.places_.reserve(symbols.size());
    for (uint32_t i = 0; i < symbols.size(); ++i) {
        // Equates go into places_ too, so one that stands after a table also ends it in
        // ExtentEnd(); labels_ takes labels only.
        v.places_.push_back(symbols[i].place);
        if (symbols[i].isLabel) v.labels_.emplace_back(static_cast<uint32_t>(symbols[i].value), i);
    }
    std::sort(v.places_.begin(), v.places_.end());
    // By address, the first defined of each address first.
    std::stable_sort(v.labels_.begin(), v.labels_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    // A given prefix is taken as it is, even when empty; the check for the track index label below
    // catches one that does not fit.
    if (prefix) {
        v.prefix_ = *prefix;
    } else if (auto found = FindPrefix(v.image_)) {
        v.prefix_ = *found;
    } else {
        error = "is not a compiled song: no track index table (TRACK_IX) found; if it was "
                "compiled with -h=NAME, give --prefix NAME";
        return std::nullopt;
    }
    const image::Symbol* trackIx = v.Symbol(format::kTrackIndex);
    if (trackIx == nullptr || !trackIx->isLabel) {
        error = "is not a compiled song: no label ";
        if (!v.prefix_.empty()) error += v.prefix_ + "_";
        error += format::kTrackIndex;
        return std::nullopt;
    }
    std::vector<uint32_t> tables = v.IndexEntries(format::kTrackIndex);
    if (tables.empty()) {
        error = "has an empty track index table: the song has no track";
        return std::nullopt;
    }
    for (size_t i = 0; i < tables.size(); ++i) {
        TrackEntry t;
        t.index = static_cast<int>(i);
        t.table = tables[i];
        t.name = v.LabelAt(t.table);
        auto mask = v.ByteAt(t.table);
        if (!mask) {
            error = "track index entry " + std::to_string(i) + " points at unplaced memory";
            return std::nullopt;
        }
        t.mask = *mask;
        t.subTrack = (*mask & format::kSubTrackBit) != 0;
        // After the mask byte comes one word for each channel whose bit is set, with no gaps. With
        // channels 1 and 3 set, their words are at table + 1 and table + 3, and go to channels[0]
        // and channels[2].
        uint32_t at = t.table + 1;
        for (int ch = 0; ch < format::kSoundChannels; ++ch) {
            if ((*mask & format::ChannelBit(ch + 1)) == 0) continue;
            auto w = v.WordAt(at);
            if (!w) {
                error = "the channel table of track " + std::to_string(i) + " is cut short";
                return std::nullopt;
            }
            t.channels[static_cast<size_t>(ch)] = *w;
            at += 2;
        }
        v.tracks_.push_back(std::move(t));
    }

    if (const image::Symbol* tempo = v.Symbol(format::kTempoLabel))
        v.tempo_ = static_cast<int>(tempo->value);
    v.envelopes_ = v.IndexEntries(format::kFreqIndex);
    v.modulations_ = v.IndexEntries(format::kModuIndex);
    v.pitchEnvelopes_ = v.IndexEntries(format::kPitchIndex);
    std::vector<uint32_t> drums = v.IndexEntries(format::kDrumTable);
    // A table shorter than kDrums counts as none, since the copy needs that many entries; entries
    // past that number are dropped.
    if (drums.size() >= format::kDrums) {
        std::array<uint32_t, format::kDrums> d{};
        std::copy_n(drums.begin(), format::kDrums, d.begin());
        v.drums_ = d;
    }
    // The wave address table stands between the WAVE_BASE and N_WAVES equates.
    const image::Symbol* base = v.Symbol(format::kWaveBase);
    const image::Symbol* count = v.Symbol(format::kWaveCount);
    if (base != nullptr && count != nullptr && base->value != 0) {
        // The bounds are where the two equates stand, not their values: places $4200 and $4206
        // give three addresses.
        for (int64_t at = base->place; at + 1 < count->place; at += 2) {
            if (auto w = v.WordAt(static_cast<uint32_t>(at))) v.waves_.push_back(*w);
        }
    }
    return v;
}

} // namespace plinkfold::play

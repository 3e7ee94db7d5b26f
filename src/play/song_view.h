// A compiled song as the sound driver sees it: the memory image of its assembler file(s)
// and the tables that the init routine (or the -h header block) hands to the driver.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "format/layout.h"
#include "image/image.h"

namespace plinkfold::play {

// One entry of the track index table.
struct TrackEntry {
    int index = 0;
    uint32_t table = 0; // address of its channel table
    std::string name;   // the label at that address
    bool subTrack = false;
    uint8_t mask = 0;
    // Start address of sound channels 1 to 6 (index 0 to 5); none where the mask has no bit.
    std::array<std::optional<uint32_t>, 6> channels{};
};

class SongView {
  public:
    // Builds the view of a linked image; `prefix` is the -h label prefix ("" for none), or
    // nullopt to find it from the labels. Returns nullopt and sets `error` when the image is
    // not a compiled song or its tables cannot be found.
    static std::optional<SongView>
    Make(image::Image image, const std::optional<std::string>& prefix, std::string& error);

    std::optional<uint8_t> ByteAt(uint32_t address) const { return image_.ByteAt(address); }
    std::optional<uint16_t> WordAt(uint32_t address) const { return image_.WordAt(address); }
    // The first label defined at an address, or "".
    std::string LabelAt(uint32_t address) const;
    // Every address with a label, in order.
    std::vector<uint32_t> LabelAddresses() const;

    const std::string& Prefix() const { return prefix_; }
    const std::vector<TrackEntry>& Tracks() const { return tracks_; }
    // The song tempo handed to the driver at start (0: none).
    int Tempo() const { return tempo_; }
    // Instrument entries by place: the address of the n-th wave with data, volume envelope,
    // modulation table and pitch envelope.
    const std::vector<uint32_t>& Waves() const { return waves_; }
    const std::vector<uint32_t>& Envelopes() const { return envelopes_; }
    const std::vector<uint32_t>& Modulations() const { return modulations_; }
    const std::vector<uint32_t>& PitchEnvelopes() const { return pitchEnvelopes_; }
    // Drum entries from C upwards, when the song has a percussion table.
    const std::optional<std::array<uint32_t, format::kDrums>>& Drums() const { return drums_; }
    const image::Image& Image() const { return image_; }

  private:
    explicit SongView(image::Image image) : image_(std::move(image)) {}
    const image::Symbol* Symbol(std::string_view name) const;
    std::vector<uint32_t> IndexEntries(std::string_view name) const;
    uint32_t ExtentEnd(uint32_t address) const;
    // The first label defined at an address, or null.
    const std::pair<uint32_t, uint32_t>* FirstLabel(uint32_t address) const;

    image::Image image_;
    std::string prefix_;
    std::vector<TrackEntry> tracks_;
    int tempo_ = 0;
    std::vector<uint32_t> waves_, envelopes_, modulations_, pitchEnvelopes_;
    std::optional<std::array<uint32_t, format::kDrums>> drums_;
    std::vector<std::pair<uint32_t, uint32_t>> labels_; // (address, label's symbol) by address
    std::vector<int64_t> places_;                       // sorted places of every definition
};

} // namespace plinkfold::play

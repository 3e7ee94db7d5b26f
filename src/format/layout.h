// Where the sound data stands and what its tables are called: the table labels, the channel
// mask, the drum kit, the instrument table markers, the bank pages and their origins.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plinkfold::format {

// Labels of the song's tables. With -h=NAME each is written and referred to as NAME_label.
inline constexpr std::string_view kHeaderLabel = "hdr";
inline constexpr std::string_view kTrackIndex = "TRACK_IX";
inline constexpr std::string_view kPitchIndex = "PITCH_IX";
inline constexpr std::string_view kFreqIndex = "FREQ_IX";
inline constexpr std::string_view kModuIndex = "MODU_IX";
inline constexpr std::string_view kDrumTable = "DRUM_TAB";
inline constexpr std::string_view kTempoLabel = "TEMPO";
inline constexpr std::string_view kWaveCount = "N_WAVES";
inline constexpr std::string_view kWaveBase = "WAVE_BASE";
inline constexpr std::string_view kWaveTable = "WAVE_TAB";
inline constexpr std::string_view kFreqTable = "FREQ_TAB";
inline constexpr std::string_view kModuTable = "MODU_TAB";
inline constexpr std::string_view kPitchTable = "PITCH_TAB";

// A symbol of the target's assembler: a letter or '_', then letters, digits and '_', at most
// kMaxSymbolLength characters. What is wrong with `name` as a symbol, or nullopt.
inline constexpr size_t kMaxSymbolLength = 31;
std::optional<std::string> SymbolFault(std::string_view name);

// The init routine's file, written in the working folder unless -h is given.
inline constexpr std::string_view kInitFileName = "sngInit.c";
// The init file's labels at the start of the song's first and second bank.
inline constexpr std::string_view kFirstBankLabel = "_sngBank1";
inline constexpr std::string_view kSecondBankLabel = "_sngBank2";

// Channel tables: a mask byte with bit n - 1 for each sound channel n of 1 to 6 the track
// has, and $80 for a sub-track, then the channels' addresses in channel order.
inline constexpr int kSoundChannels = 6;
inline constexpr int kSubTrackBit = 0x80;
constexpr int ChannelBit(int channel) {
    return channel >= 1 && channel <= kSoundChannels ? 1 << (channel - 1) : 0;
}

// The drum kit: twelve entries named from A (perc000) up to G#; DRUM_TAB lists them from C.
inline constexpr int kDrums = 12;
std::string DrumEntryName(int entry);
constexpr int DrumEntryOfSlot(int slot) {
    return (slot + 3) % kDrums;
}
// Drum command words: the kind in the high byte's high nibble (a word whose high byte is 0
// is written as its low byte alone: a noise word); each entry ends with kDrumEnd.
inline constexpr int32_t kDrumToneWord = 0xB000;
inline constexpr int32_t kDrumEnvelopeWord = 0xC000;
inline constexpr int32_t kDrumPanWord = 0xD000;
inline constexpr int32_t kDrumWaveWord = 0xE000;
inline constexpr int kDrumEnd = 0xF0;
enum class DrumWord { Noise, Tone, Envelope, Pan, Wave, End };
constexpr DrumWord DrumWordOf(int firstByte) {
    switch (firstByte & 0xF0) {
    case 0xB0:
        return DrumWord::Tone;
    case 0xC0:
        return DrumWord::Envelope;
    case 0xD0:
        return DrumWord::Pan;
    case 0xE0:
        return DrumWord::Wave;
    case 0xF0:
        return DrumWord::End;
    default:
        return DrumWord::Noise;
    }
}

// Volume envelopes: items marked by their first byte, then the end marker.
inline constexpr int kEnvelopeRelease = 0xFB; // release word follows
inline constexpr int kEnvelopeLevel = 0xFC;   // level word follows
inline constexpr int kEnvelopeEnd = 0xFF;     // any other byte: a decay time, rate word follows
// Modulation tables and pitch envelopes end with this byte.
inline constexpr int kValueTableEnd = 0x80;
inline constexpr int kWaveSamples = 32;

// Bank pages: the first file at $8000 of bank b, the second at $A000 of bank b + 1.
inline constexpr uint32_t kPageSize = 0x2000;
inline constexpr uint32_t kFirstOrigin = 0x8000;
inline constexpr uint32_t kSecondOrigin = 0xA000;
inline constexpr int32_t kDefaultBank = 9;
// The name of the second output file of a split: the first's with "2" before its ".asm".
std::string SecondFileName(const std::string& outputName);
// Each output file fills its page: kPageSize bytes at most, and exactly that when a second
// file follows.
} // namespace plinkfold::format

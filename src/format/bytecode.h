// The byte values of channel data: notes and rests in $00 to $CF, commands $D0 to $FF.
#pragma once

namespace plinkfold::format {

// Note values: the high nibble is the pitch class, 0 a rest.
inline constexpr int kRest = 0x00;
inline constexpr int kC = 0x10, kCs = 0x20, kD = 0x30, kDs = 0x40, kE = 0x50, kF = 0x60, kFs = 0x70,
                     kG = 0x80, kGs = 0x90, kA = 0xA0, kAs = 0xB0, kB = 0xC0;

inline constexpr int kTimeBase = 0xD0;   // operand: time base 0-15; also the first command byte
inline constexpr int kOctaveBase = 0xD0; // $D1-$D7: absolute octave (byte = $D0 + octave)
inline constexpr int kOctaveUp = 0xD8;
inline constexpr int kOctaveDown = 0xD9;
inline constexpr int kTie = 0xDA;
inline constexpr int kTempo = 0xDB;
inline constexpr int kVolume = 0xDC;
inline constexpr int kPan = 0xDD;
inline constexpr int kOnOffRatio = 0xDE;
inline constexpr int kVolumeChange = 0xDF;
inline constexpr int kSectionReturn = 0xE1;
inline constexpr int kSectionStart = 0xE2;
inline constexpr int kRepeatStart = 0xE3;
inline constexpr int kRepeatEnd = 0xE4;
inline constexpr int kWave = 0xE5;
inline constexpr int kEnvelope = 0xE6;
inline constexpr int kModulation = 0xE7;
inline constexpr int kModDelay = 0xE8;
inline constexpr int kModCorrection = 0xE9;
inline constexpr int kPitchEnvelope = 0xEA;
inline constexpr int kPitchDelay = 0xEB;
inline constexpr int kDetune = 0xEC;
inline constexpr int kSweepChange = 0xED;
inline constexpr int kSweepTime = 0xEE;
inline constexpr int kJump = 0xEF;
inline constexpr int kCall = 0xF0;
inline constexpr int kReturn = 0xF1;
inline constexpr int kTransposeAbsolute = 0xF2;
inline constexpr int kTransposeRelative = 0xF3;
inline constexpr int kTransposeAll = 0xF4;
inline constexpr int kFadeVolume = 0xF5;
inline constexpr int kFadeRight = 0xF6;
inline constexpr int kFadeLeft = 0xF7;
inline constexpr int kMode = 0xF8;
inline constexpr int kFadeOut = 0xF9;
inline constexpr int kEnd = 0xFF;

// True for the absolute octave commands $D1-$D7.
constexpr bool IsOctaveCommand(int op) {
    return op > kOctaveBase && op < kOctaveUp;
}

// The pan operand: the left level in the high nibble, the right in the low one.
constexpr int PanByte(int left, int right) {
    return ((left << 4) & 0xFF) | (right & 0x0F);
}

} // namespace plinkfold::format

#include "tables/init_file.h"

#include "format/layout.h"

namespace plinkfold {

namespace {

// One banner line: "/*", the text padded to 64 characters, "*/".
std::string bannerLine(const std::string& text) {
    std::string content = text.substr(0, 64);
    content.resize(64, ' ');
    return "/*" + content + "*/\n";
}

std::string banner() {
    const std::string rule = "/*" + std::string(64, '-') + "*/\n";
    std::string b;
    b += rule;
    b += bannerLine(" sngInit.c - song initialisation for the PC Engine sound BIOS");
    b += bannerLine(" Written by plinkfold from the song's MML source.");
    b += bannerLine(" Do not edit: compile the song again to change it.");
    b += rule;
    b += bannerLine(" Call sngInit() once before the first track is played.");
    b += rule;
    b += bannerLine(" sngInit() hands psg_bios the bank of the song data, the track");
    b += bannerLine(" index table, the waveforms, the pitch envelopes, the volume");
    b += bannerLine(" envelopes, the modulation tables, the percussion table and the");
    b += bannerLine(" song tempo. The includes after it place the song data in ROM.");
    b += bannerLine(" The song tables are in the .asm file(s) included below.");
    b += rule;
    b += bannerLine(" Enjoy making music!");
    b += bannerLine(" Share the sounds and effects you make with other musicians.");
    b += rule;
    b += "\n\n";
    return b;
}

std::string registerBlock(const char* rule, const char* title, const char* function,
                          std::string_view label) {
    const std::string l(label);
    std::string s = std::string(rule) + title + ";\n";
    s += strprintf("\tlda\t#%s\n\tsta\t<_dh\n\n", function);
    s += "\tlda\t#LOW(" + l + ")\n\tsta\t<_al\n";
    s += "\tlda\t#HIGH(" + l + ")\n\tsta\t<_ah\n";
    s += "\tjsr\tpsg_bios\n\n";
    return s;
}

} // namespace

std::string Gen(const Song& song, const Instruments& inst, const std::string& outputName,
                const std::optional<std::string>& second, int32_t bank, Reporter& report) {
    std::string s = banner();
    s += "sngInit()\n{\n#asm\n";

    s += ";-----------------\n; set bank values \n;\n";
    s += "\tlda \t#$03\n\tsta\t<_dh\n";
    const std::string firstBank(format::kFirstBankLabel), secondBank(format::kSecondBankLabel);
    s += "\tlda\t#BANK(" + firstBank + ")\n\tsta\t<_al\n";
    s += second ? "\tlda\t#BANK(" + secondBank + ")\n\tsta\t<_ah\n" : "\tstz\t<_ah\n";
    s += "\tjsr\tpsg_bios\n\n";

    s += ";--------------------------------\n; set track index table location \n;\n";
    s += "\tlda    #$04\n\tsta    <_dh\n";
    const std::string trackIx(format::kTrackIndex);
    s += "\tlda\t#LOW(" + trackIx + ")\n\tsta\t<_al\n\tlda\t#HIGH(" + trackIx + ")\n\tsta\t<_ah\n";
    s += "\tjsr\tpsg_bios\n\n";

    if (!inst.waves.empty()) {
        if (const Wave* w = inst.firstWaveWithData()) {
            s += registerBlock(";--------------------\n", "; register wave forms\n", "5", w->name);
        } else {
            s += ";--------------------\n; register wave forms\n;\n\tlda\t#5\n\tsta\t<_dh\n\n";
        }
    }
    if (!inst.pitches.empty())
        s += registerBlock(";--------------------------\n", "; register pitch envelopes \n", "8",
                           format::kPitchIndex);
    if (!inst.freqs.empty())
        s += registerBlock(";--------------------\n", "; register envelopes \n", "6",
                           format::kFreqIndex);
    if (!inst.modus.empty())
        s += registerBlock(";--------------------\n", "; register modulation \n", "7",
                           format::kModuIndex);
    if (inst.DrumTable)
        s += registerBlock(";--------------------\n", "; register percussion \n", "9",
                           format::kDrumTable);
    int32_t tempo =
        song.songTempo([&report](int32_t t) { report.tracef("genSetTempo: Tempo Is %d\n", t); });
    if (tempo != 0) {
        s += ";--------------------\n; Set Tempo \n;\n\tlda\t#10\n\tsta\t<_dh\n\n";
        s += strprintf("\tlda\t#%d\n\tsta\t<_al\n", tempo & 0xFF);
        s += "\tjsr\tpsg_bios\n\n";
    }
    s += "#endasm\n}\n";
    s += "/*---------------------------------*/\n";
    s += "/* includes for song data          */\n";
    s += "/*---------------------------------*/\n\n";
    s += "#asm\n";
    auto include = [&s](int32_t b, uint32_t org, const std::string& label,
                        const std::string& file) {
        s += "    .data\n";
        s += strprintf("    .bank   %d\n", b);
        s += strprintf("    .org    $%04X\n", org);
        s += label + ":\n";
        s += strprintf("    .include  %c%s%c\n", 34, file.c_str(), 34);
        s += "    .code\n\n";
    };
    include(bank, format::kFirstOrigin, firstBank, outputName);
    if (second) include(bank + 1, format::kSecondOrigin, secondBank, *second);
    s += "#endasm\n";
    return s;
}

} // namespace plinkfold

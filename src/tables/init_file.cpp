#include "tables/init_file.h"

#include "format/layout.h"

namespace plinkfold {

namespace {

// One banner line: "/*", the text padded to 64 characters, "*/".
std::string BannerLine(const std::string& text) {
    std::string content = text.substr(0, 64);
    content.resize(64, ' ');
    return "/*" + content + "*/\n";
}

std::string Banner() {
    const std::string rule = "/*" + std::string(64, '-') + "*/\n";
    std::string b;
    b += rule;
    b += BannerLine(" sngInit.c - song initialisation for the PC Engine sound BIOS");
    b += BannerLine(" Written by plinkfold from the song's MML source.");
    b += BannerLine(" Do not edit: compile the song again to change it.");
    b += rule;
    b += BannerLine(" Call sngInit() once before the first track is played.");
    b += rule;
    b += BannerLine(" sngInit() hands psg_bios the bank of the song data, the track");
    b += BannerLine(" index table, the waveforms, the pitch envelopes, the volume");
    b += BannerLine(" envelopes, the modulation tables, the percussion table and the");
    b += BannerLine(" song tempo. The includes after it place the song data in ROM.");
    b += BannerLine(" The song tables are in the .asm file(s) included below.");
    b += rule;
    b += BannerLine(" Enjoy making music!");
    b += BannerLine(" Share the sounds and effects you make with other musicians.");
    b += rule;
    b += "\n\n";
    return b;
}

std::string RegisterBlock(const char* rule, const char* title, const char* function,
                          std::string_view label) {
    const std::string l(label);
    std::string s = std::string(rule) + title + ";\n";
    s += Strprintf("\tlda\t#%s\n\tsta\t<_dh\n\n", function);
    s += "\tlda\t#LOW(" + l + ")\n\tsta\t<_al\n";
    s += "\tlda\t#HIGH(" + l + ")\n\tsta\t<_ah\n";
    s += "\tjsr\tpsg_bios\n\n";
    return s;
}

} // namespace

std::string Gen(const Song& song, const Instruments& inst, const std::string& outputName,
                const std::optional<std::string>& second, int32_t bank, Reporter& report) {
    std::string s = Banner();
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
        if (const Wave* w = inst.FirstWaveWithData()) {
            s += RegisterBlock(";--------------------\n", "; register wave forms\n", "5", w->name);
        } else {
            s += ";--------------------\n; register wave forms\n;\n\tlda\t#5\n\tsta\t<_dh\n\n";
        }
    }
    if (!inst.pitches.empty())
        s += RegisterBlock(";--------------------------\n", "; register pitch envelopes \n", "8",
                           format::kPitchIndex);
    if (!inst.freqs.empty())
        s += RegisterBlock(";--------------------\n", "; register envelopes \n", "6",
                           format::kFreqIndex);
    if (!inst.modus.empty())
        s += RegisterBlock(";--------------------\n", "; register modulation \n", "7",
                           format::kModuIndex);
    if (inst.DrumTable)
        s += RegisterBlock(";--------------------\n", "; register percussion \n", "9",
                           format::kDrumTable);
    int32_t tempo =
        song.SongTempo([&report](int32_t t) { report.Tracef("genSetTempo: Tempo Is %d\n", t); });
    if (tempo != 0) {
        s += ";--------------------\n; Set Tempo \n;\n\tlda\t#10\n\tsta\t<_dh\n\n";
        s += Strprintf("\tlda\t#%d\n\tsta\t<_al\n", tempo & 0xFF);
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
        s += Strprintf("    .bank   %d\n", b);
        s += Strprintf("    .org    $%04X\n", org);
        s += label + ":\n";
        s += Strprintf("    .include  %c%s%c\n", 34, file.c_str(), 34);
        s += "    .code\n\n";
    };
    include(bank, format::kFirstOrigin, firstBank, outputName);
    if (second) include(bank + 1, format::kSecondOrigin, secondBank, *second);
    s += "#endasm\n";
    return s;
}

} // namespace plinkfold

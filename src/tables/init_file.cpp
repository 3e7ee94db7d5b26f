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

InitTables InitTablesOf(const Song& song, const Instruments& inst, Reporter& report) {
    InitTables t;
    t.waves = !inst.waves.empty();
    if (const Wave* w = inst.FirstWaveWithData()) t.firstWave = w->name;
    t.pitches = !inst.pitches.empty();
    t.freqs = !inst.freqs.empty();
    t.modus = !inst.modus.empty();
    t.drums = inst.DrumTable != nullptr;
    t.tempo = song.SongTempo([&report](int32_t v) { report.Trace("genSetTempo: Tempo Is %d", v); });
    return t;
}

std::string RenderInitFile(const SongImage& image) {
    const InitTables& init = *image.init;
    const bool split = image.files.size() > 1;
    std::string s = Banner();
    s += "sngInit()\n{\n#asm\n";

    s += ";-----------------\n; set bank values \n;\n";
    s += "\tlda \t#$03\n\tsta\t<_dh\n";
    const std::string firstBank(format::kFirstBankLabel), secondBank(format::kSecondBankLabel);
    s += "\tlda\t#BANK(" + firstBank + ")\n\tsta\t<_al\n";
    s += split ? "\tlda\t#BANK(" + secondBank + ")\n\tsta\t<_ah\n" : "\tstz\t<_ah\n";
    s += "\tjsr\tpsg_bios\n\n";

    s += ";--------------------------------\n; set track index table location \n;\n";
    s += "\tlda    #$04\n\tsta    <_dh\n";
    const std::string trackIx(format::kTrackIndex);
    s += "\tlda\t#LOW(" + trackIx + ")\n\tsta\t<_al\n\tlda\t#HIGH(" + trackIx + ")\n\tsta\t<_ah\n";
    s += "\tjsr\tpsg_bios\n\n";

    if (init.waves) {
        if (init.firstWave) {
            s += RegisterBlock(";--------------------\n", "; register wave forms\n", "5",
                               *init.firstWave);
        } else {
            s += ";--------------------\n; register wave forms\n;\n\tlda\t#5\n\tsta\t<_dh\n\n";
        }
    }
    const struct {
        bool registered;
        const char* rule;
        const char* title;
        const char* function;
        std::string_view label;
    } blocks[] = {
        {init.pitches, ";--------------------------\n", "; register pitch envelopes \n", "8",
         format::kPitchIndex},
        {init.freqs, ";--------------------\n", "; register envelopes \n", "6", format::kFreqIndex},
        {init.modus, ";--------------------\n", "; register modulation \n", "7",
         format::kModuIndex},
        {init.drums, ";--------------------\n", "; register percussion \n", "9",
         format::kDrumTable},
    };
    for (const auto& block : blocks)
        if (block.registered)
            s += RegisterBlock(block.rule, block.title, block.function, block.label);
    if (init.tempo != 0) {
        s += ";--------------------\n; Set Tempo \n;\n\tlda\t#10\n\tsta\t<_dh\n\n";
        s += Strprintf("\tlda\t#%d\n\tsta\t<_al\n", init.tempo & 0xFF);
        s += "\tjsr\tpsg_bios\n\n";
    }
    s += "#endasm\n}\n";
    s += "/*---------------------------------*/\n";
    s += "/* includes for song data          */\n";
    s += "/*---------------------------------*/\n\n";
    s += "#asm\n";
    for (size_t i = 0; i < image.files.size() && i < 2; ++i) {
        const ImageFile& f = image.files[i];
        s += "    .data\n";
        s += Strprintf("    .bank   %d\n", f.bank);
        s += Strprintf("    .org    $%04X\n", f.origin);
        s += (i == 0 ? firstBank : secondBank) + ":\n";
        s += Strprintf("    .include  %c%s%c\n", 34, f.name.c_str(), 34);
        s += "    .code\n\n";
    }
    s += "#endasm\n";
    return s;
}

} // namespace plinkfold

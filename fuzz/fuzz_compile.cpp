// A whole compile run on the fuzzer's bytes as the source file song.mml, in a private folder
// (include lines can then only name files that do not exist, the source itself, or the
// output being written). The input's size picks the options: plain, -v, -h=x, or a bank
// (now and then one out of range, which must end the run with status 2 and write nothing).
//
// Beyond crashes, leaks and undefined behaviour, a run is a finding when it breaks what
// every run must keep:
// - the exit status is 0 or 1 (2 for a bank out of range), and the source is unchanged;
// - a run that succeeded and wrote song.asm also wrote sngInit.c (unless -h), and its files
//   read back as assembler text of the known forms: every .db operand a byte or a LOW/HIGH
//   reference, each file within its 8192-byte page, the init file's include lines naming them.
//   (Symbols that no file defines or that two define are not findings: a jump to a label
//   that no line defines, or two instruments of one name, are written as the source says.)
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "compile/program.h"
#include "fuzz_folder.h"
#include "image/image.h"
#include "play/render.h"
#include "play/song_plan.h"
#include "play/song_source.h"
#include "play/song_view.h"
#include "song_files.h"

namespace {

using plinkfold::image::Image;
using plinkfold::image::ProblemKind;

bool Exists(const char* name) {
    struct stat st {};
    return ::stat(name, &st) == 0;
}

[[noreturn]] void Finding(const std::string& what, const std::string& console) {
    std::fprintf(stderr, "plinkfold fuzz finding: %s\n--- console:\n%s\n", what.c_str(),
                 console.substr(0, 4000).c_str());
    std::abort();
}

void CheckImage(const Image& img, const std::string& console) {
    for (const auto& p : img.ProblemList()) {
        switch (p.kind) {
        case ProblemKind::Undefined:
        case ProblemKind::Duplicate:
        case ProblemKind::BadName:
            break;
        default:
            Finding("output does not read back: " + Describe(p), console);
        }
    }
}

// The preview player on the song: planning and a short render must neither crash nor hang.
void PlaySong(Image img) {
    std::string error;
    auto song = plinkfold::play::SongView::Make(std::move(img), std::nullopt, error);
    if (!song) return;
    const uint64_t limit = plinkfold::play::kChipClock * 2;
    for (const auto& t : song->Tracks()) {
        (void)plinkfold::play::PlanTrack(*song, t.index, 2, limit);
        if (t.index == 0)
            plinkfold::play::RenderFrames(*song, 0, plinkfold::play::kChipClock / 20, 8000);
        if (t.index >= 3) break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    plinkfold::fuzz::EnterPrivateFolder(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    plinkfold::fuzz::EmptyFolder();
    std::string source(reinterpret_cast<const char*>(data), size);
    plinkfold::fuzz::WriteFile("song.mml", source);

    std::vector<std::string> args;
    int mode = static_cast<int>(size % 4);
    if (mode == 1) args.push_back("-v");
    if (mode == 2) args.push_back("-h=x");
    // A bank from the input's size, now and then one the compiler refuses (exit status 2).
    if (mode == 3) args.push_back("-b" + std::to_string(static_cast<int>(size % 300) - 20));
    args.push_back("song.mml");

    std::string console;
    int status = 0;
    {
        plinkfold::Console out(&console);
        status = plinkfold::Program(out).Run(args);
    }
    const bool badBank = mode == 3 && (size % 300 < 20 || size % 300 > 274);
    if (status != (badBank ? 2 : status == 0 ? 0 : 1) || (badBank && Exists("song.asm")))
        Finding("exit status " + std::to_string(status), console);
    if (auto now = plinkfold::ReadWholeFile("song.mml"); !now || *now != source)
        Finding("the source file was changed", console);
    if (status != 0 || !Exists("song.asm")) return 0;
    Image img;
    if (mode == 2) {
        if (Exists("sngInit.c")) Finding("-h wrote sngInit.c", console);
        img = plinkfold::play::ReadCompiledSong("song.asm").image;
    } else {
        if (!Exists("sngInit.c")) Finding("a successful run wrote no sngInit.c", console);
        img = plinkfold::image::LoadSongImageFromInit("sngInit.c");
    }
    CheckImage(img, console);
    PlaySong(std::move(img));
    return 0;
}

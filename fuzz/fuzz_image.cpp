// The song image reader on arbitrary text: the fuzzer's bytes as an assembler file, and
// (split at the first NUL byte) as an init file naming it. Reading must never crash, and
// every name must find its first definition. A text that links is also played by the preview
// player's driver model, which must neither crash nor hang on whatever bytes it meets.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_folder.h"
#include "image/image.h"
#include "play/render.h"
#include "play/song_plan.h"
#include "play/song_view.h"
#include "song_files.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    plinkfold::fuzz::EnterPrivateFolder(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace plinkfold::image;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t nul = text.find('\0');
    std::string_view asmText = nul == std::string_view::npos ? text : text.substr(0, nul);
    std::string_view initText =
        nul == std::string_view::npos ? std::string_view() : text.substr(nul + 1);

    const AsmFile parsed = ParseAsm(asmText, "a.asm");
    {
        std::vector<PlacedFile> one;
        one.push_back({parsed, plinkfold::format::kDefaultBank, plinkfold::format::kFirstOrigin});
        std::string error;
        if (auto song =
                plinkfold::play::SongView::Make(LinkSong(std::move(one)), std::nullopt, error)) {
            for (const auto& t : song->Tracks()) {
                if (t.index >= 2) break;
                (void)plinkfold::play::PlanTrack(*song, t.index, 2, plinkfold::play::kChipClock);
                (void)plinkfold::play::RenderFrames(*song, t.index,
                                                    plinkfold::play::kChipClock / 50, 8000);
            }
        }
    }

    std::vector<PlacedFile> files;
    files.push_back({parsed, plinkfold::format::kDefaultBank, plinkfold::format::kFirstOrigin});
    files.push_back({ParseAsm(asmText, "b.asm"), plinkfold::format::kDefaultBank + 1,
                     plinkfold::format::kSecondOrigin});
    Image two = LinkSong(std::move(files));
    for (const Symbol& s : two.Symbols())
        if (two.Find(s.name) != &s) __builtin_trap(); // the first definition of each name

    if (!initText.empty()) {
        plinkfold::fuzz::EmptyFolder();
        plinkfold::fuzz::WriteFile("a.asm", asmText);
        plinkfold::fuzz::WriteFile("sngInit.c", initText);
        Image img = LoadSongImageFromInit("sngInit.c");
        for (uint32_t a = 0x7FFF; a < 0x8004; ++a)
            (void)img.ByteAt(a);
    }
    return 0;
}

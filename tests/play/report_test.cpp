// The listing's readable form of each command, from the bytes of a song.
#include <gtest/gtest.h>

#include "image/image.h"
#include "play/report.h"
#include "play/song_view.h"

namespace plinkfold::play {
namespace {

// A song holding the bytes under test at `code`, $8005 (after a one-entry track index at
// $8000 and its channel table).
SongView BytesSong(const std::string& bytes) {
    std::string text = "TRACK_IX:\n\t.db LOW(t)\n\t.db HIGH(t)\nt:\n\t.db $01\n\t.db LOW(code)\n"
                       "\t.db HIGH(code)\ncode:\n" +
                       bytes + "end:\n";
    std::vector<image::PlacedFile> files;
    files.push_back({image::ParseAsm(text, "x.asm"), format::kDefaultBank, format::kFirstOrigin});
    std::string error;
    auto view = SongView::Make(image::LinkSong(std::move(files)), std::nullopt, error);
    if (!view) throw std::runtime_error(error);
    return std::move(*view);
}

TEST(Listing, EachCommandReadsAsItsNameAndOperand) {
    struct Case {
        const char* bytes;
        int timeBase, octave;
        const char* text;
        uint32_t size;
    };
    const Case cases[] = {
        {"\t.db $10\n\t.db $30\n", 0, 4, "C4 48", 2},
        {"\t.db $b3\n", 12, 5, "A#5 48", 1}, // (3 + 1) * 12 ticks
        {"\t.db $00\n\t.db $00\n", 0, 4, "rest 256", 2},
        {"\t.db $d5\n", 0, 4, "octave 5", 1},
        {"\t.db $dd\n\t.db $fb\n", 0, 4, "pan 15,11", 2},
        {"\t.db $ec\n\t.db $fd\n", 0, 4, "detune -3", 2},
        {"\t.db $e3\n\t.db $00\n", 0, 4, "repeat 0", 2},
        {"\t.db $da\n", 0, 4, "tie", 1},
        {"\t.db $ef\n\t.db LOW(end)\n\t.db HIGH(end)\n", 0, 4, "jump $8008 end", 3},
        {"\t.db $f0\n\t.db $00\n\t.db $80\n", 0, 4, "call $8000 TRACK_IX", 3},
        {"\t.db $fa\n", 0, 4, "unknown $FA", 1},
        {"\t.db $dc\n", 0, 4, "(cut short)", 0},
        {"\t.db $10\n", 0, 4, "(cut short)", 0},            // a note's length byte missing
        {"\t.db $ef\n\t.db $00\n", 0, 4, "(cut short)", 0}, // half an address
    };
    for (const Case& c : cases) {
        SongView song = BytesSong(c.bytes);
        uint32_t size = 99;
        std::string text = DescribeCommand(song, 0x8005, c.timeBase, c.octave, size);
        EXPECT_EQ(text, c.text) << c.bytes;
        EXPECT_EQ(size, c.size) << c.bytes;
    }
}

} // namespace
} // namespace plinkfold::play

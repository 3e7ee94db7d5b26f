// The server's pieces in process: a change not compiled while a newer one waits, and what the
// source index counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/protocol.h"
#include "lsp/server.h"
#include "lsp/source_index.h"

namespace plinkfold::lsp {
namespace {

TEST(LspServer, AChangeWithANewerOneWaitingIsNotCompiled) {
    std::vector<json> sent;
    Server server([&sent](const std::string& body) { sent.push_back(json::parse(body)); }, {});
    server.Handle(
        {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", json::object()}});
    const std::string uri = "file:///nowhere/song.mml";
    server.Handle(
        {{"jsonrpc", "2.0"},
         {"method", "textDocument/didOpen"},
         {"params", {{"textDocument", {{"uri", uri}, {"version", 1}, {"text", ".TRAK\n"}}}}}});
    const size_t before = sent.size();
    // A newer text waits: nothing is compiled or published.
    server.Publish([&uri](const std::string& u) { return u == uri; });
    EXPECT_EQ(sent.size(), before);
    // Once none waits, the last text is.
    server.Publish();
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(sent.back()["method"], "textDocument/publishDiagnostics");
    EXPECT_EQ(sent.back()["params"]["version"], 1);
    EXPECT_FALSE(sent.back()["params"]["diagnostics"].empty());
}

TEST(LspServer, InstrumentsTakePlacesOnlyWithData) {
    const std::string text = ".WAVE 0 empty\n.WAVE 1 full\n 1 2 3\n.ENVELOPE\n.ADSR 0 a\n L 100\n"
                             ".TRACK 0 t\n.CHANNEL 1 lead\n  @0 @E0 c\n";
    SourceIndex index("/nowhere/song.mml", text, [](const std::string&) { return std::nullopt; });
    const Section* wave = index.Instrument(Selects::Wave, 0);
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->name, "full");
    EXPECT_EQ(wave->values, (std::vector<long>{1, 2, 3}));
    ASSERT_NE(index.Instrument(Selects::Envelope, 0), nullptr);
    EXPECT_EQ(index.Instrument(Selects::Wave, 1), nullptr);
    // The channel's commands select them.
    const Token* at = index.TokenAt(0, 8, 3);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->selects, Selects::Wave);
    EXPECT_EQ(at->value, 0);
}

TEST(LspServer, PositionsCountUtf16Units) {
    // "é" is two bytes and one unit, "𝄞" four bytes and two units.
    LineTable lines("; \xC3\xA9 \xF0\x9D\x84\x9E c\nx");
    EXPECT_EQ(lines.ByteColumn(0, 3), 4);
    EXPECT_EQ(lines.ByteColumn(0, 6), 9);
    EXPECT_EQ(lines.Character(0, 9), 6);
    EXPECT_EQ(lines.ByteColumn(0, 1000), static_cast<long>(lines.Line(0).size()));
    EXPECT_EQ(lines.Line(5), "");
    EXPECT_EQ(PathOfUri("file:///a%20b/song.mml"), "/a b/song.mml");
    EXPECT_EQ(PathOfUri("http://x/y"), std::nullopt);
    EXPECT_EQ(UriOfPath("/a b/song.mml"), "file:///a%20b/song.mml");
}

} // namespace
} // namespace plinkfold::lsp

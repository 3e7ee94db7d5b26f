// The server end to end, as an editor drives it: plinkfold-lsp run as a child process.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "../unit/temp_dir.h"
#include "lsp/protocol.h"
#include "lsp_client.h"

namespace plinkfold::lsp::testing {
namespace {

using plinkfold::testing::TempDir;

// Drives the language server through whole sessions: each test writes songs to a TempDir, starts
// the server through LspClient, initialises it, opens documents and compares the replies with
// fixed places in the text. Requests block until their response arrives, while diagnostics come
// unasked and are fetched by URI. Most places refer to kSong, whose lines are numbered from 0
// beside it, so an edit there moves the expected lines and columns. Later tests cover fixes,
// included files, malformed messages, the exit status and the export commands.
std::string Wave() {
    std::string w = ".WAVE 0 w_sq\n ";
    // One square period, 16 samples of 28 and 16 of 3, kept on a single line so that the line
    // numbers of kSong hold.
    for (int i = 0; i < 32; ++i)
        w += i < 16 ? " 28" : " 3";
    return w + "\n";
}

// A song with a mistake that still plays: a note too long for its length byte.
const std::string kSong = Wave() +                // lines 0-1
                          ".TRACK 0 tune\n"       // 2
                          ".CHANNEL 0\n"          // 3
                          "  T120 L8\n"           // 4
                          "riff=c d e f\n"        // 5
                          ".CHANNEL 1 lead\n"     // 6
                          "  @0 V20 O4\n"         // 7
                          "top:\n"                // 8
                          "  c4 d e (riff) c1.\n" // 9
                          "  /top/\n"             // 10
                          ".CHANNEL 2 bass\n"     // 11
                          "  c\n";                // 12

json At(const std::string& uri, int line, int character) {
    return {{"textDocument", {{"uri", uri}}},
            {"position", {{"line", line}, {"character", character}}}};
}

// Waits for the response, so whatever a test sends next reaches a server that has finished
// initialising; a request sent earlier is refused with -32002.
json Initialise(LspClient& client) {
    return client.Request(
        "initialize",
        {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", json::object()}});
}

TEST(LspProtocol, AnEditorsSessionFromStartToShutdown) {
    TempDir dir;
    const std::string uri = UriOfPath(dir.Write("song.mml", kSong));
    LspClient client(PLINKFOLD_LSP_BIN);
    json init = Initialise(client);
    ASSERT_TRUE(init.contains("result")) << init;
    const json& caps = init["result"]["capabilities"];
    EXPECT_EQ(caps["textDocumentSync"]["change"], 1); // full text
    EXPECT_TRUE(caps["hoverProvider"].get<bool>());
    client.Notify("initialized", json::object());
    // Each change of the text in this test is followed by one Diagnostics call. Messages passed
    // over are kept and looked at first, so a set left unread would be taken for the answer to the
    // next change.
    client.Notify(
        "textDocument/didOpen",
        {{"textDocument", {{"uri", uri}, {"languageId", "mml"}, {"version", 1}, {"text", kSong}}}});

    // The mistake at its place, with its name as the code.
    json diagnostics = client.Diagnostics(uri);
    // The mistake is c1. at characters 16 to 18, the end of the range being exclusive. A quarter
    // note is 48 ticks, so a whole note is 192 and a dotted one 288, more than the 255 a byte
    // holds. Severity 2 is a warning.
    ASSERT_EQ(diagnostics.size(), 1u) << diagnostics;
    EXPECT_EQ(diagnostics[0]["code"], "length-overflow");
    EXPECT_EQ(diagnostics[0]["severity"], 2);
    EXPECT_EQ(diagnostics[0]["range"]["start"]["line"], 9);
    EXPECT_EQ(diagnostics[0]["range"]["start"]["character"], 16);
    EXPECT_EQ(diagnostics[0]["range"]["end"]["character"], 19);

    // A note: its pitch, its length in ticks and seconds, and where it starts.
    json hover = client.Request("textDocument/hover", At(uri, 9, 2));
    const std::string text = hover["result"]["contents"]["value"];
    EXPECT_NE(text.find("**C4**"), std::string::npos) << text;
    EXPECT_NE(text.find("48 ticks, 0.254 s"), std::string::npos) << text;
    EXPECT_NE(text.find("starts at tick 0"), std::string::npos) << text;
    // The second note starts after the first.
    hover = client.Request("textDocument/hover", At(uri, 9, 5));
    // The first note, c4, takes 48 ticks, so d starts at tick 48.
    EXPECT_NE(hover["result"]["contents"]["value"].get<std::string>().find("**D4**"),
              std::string::npos);
    EXPECT_NE(hover["result"]["contents"]["value"].get<std::string>().find("starts at tick 48"),
              std::string::npos);
    // A command's reference line and range; the wave that @0 selects.
    hover = client.Request("textDocument/hover", At(uri, 7, 6));
    // Character 6 lies inside V20, not at its start, so the server has to find the command around
    // the position.
    EXPECT_NE(hover["result"]["contents"]["value"].get<std::string>().find("Values: 0-31"),
              std::string::npos);
    // Character 3 is the 0 of @0; the answer must carry the name that the .WAVE line gives wave 0.
    hover = client.Request("textDocument/hover", At(uri, 7, 3));
    EXPECT_NE(hover["result"]["contents"]["value"].get<std::string>().find("w_sq"),
              std::string::npos);

    // The macro call goes to the macro's line, the jump to its label.
    json definition = client.Request("textDocument/definition", At(uri, 9, 11));
    EXPECT_EQ(definition["result"]["uri"], uri);
    EXPECT_EQ(definition["result"]["range"]["start"]["line"], 5);
    EXPECT_EQ(client.Request("textDocument/definition",
                             At(uri, 10, 3))["result"]["range"]["start"]["line"],
              8);
    json references = client.Request("textDocument/references", At(uri, 5, 1));
    EXPECT_EQ(references["result"].size(), 2u) << references;

    // Completion after "(" offers the macro.
    json completion = client.Request("textDocument/completion", At(uri, 9, 10));
    // The list may hold other items too; the test asks just that riff is among them.
    bool riff = false;
    for (const json& item : completion["result"]["items"])
        riff = riff || item["label"] == "riff";
    EXPECT_TRUE(riff) << completion;

    // A jump whose label differs in case, typed in: its did-you-mean as a fix.
    std::string typo = kSong;
    // The new name is as long as the old one, so the other positions stay put. The file on disk
    // keeps the right spelling; the change reaches the server through didChange alone.
    typo.replace(typo.find("/top/"), 5, "/Top/");
    // The change carries no range, so its text replaces the whole document. json::array is spelled
    // out because nested braces of key and value pairs would otherwise be read as an object.
    client.Notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", 2}}},
                                             {"contentChanges", json::array({{{"text", typo}}})}});
    // Stays null unless the warning turns up. It is picked by its code, as the overlong note is
    // still in the text and has a warning of its own.
    json jump;
    for (const json& d : client.Diagnostics(uri))
        if (d.value("code", "") == "undefined-label") jump = d;
    ASSERT_FALSE(jump.is_null());
    EXPECT_EQ(jump["range"]["start"]["line"], 10);
    // The diagnostic goes back to the server in the context, the way an editor asks for the fixes
    // of one warning.
    json actions = client.Request("textDocument/codeAction",
                                  {{"textDocument", {{"uri", uri}}},
                                   {"range", jump["range"]},
                                   {"context", {{"diagnostics", json::array({jump})}}}});
    ASSERT_EQ(actions["result"].size(), 1u) << actions;
    const json& edit = actions["result"][0]["edit"]["changes"][uri][0];
    EXPECT_EQ(edit["newText"], "top");
    EXPECT_EQ(edit["range"]["start"]["line"], 10);
    EXPECT_EQ(edit["range"]["start"]["character"], 3);
    EXPECT_EQ(edit["range"]["end"]["character"], 6);

    // Applying it clears the warning.
    client.Notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", 3}}},
                                             {"contentChanges", json::array({{{"text", kSong}}})}});
    for (const json& d : client.Diagnostics(uri))
        EXPECT_NE(d.value("code", ""), "undefined-label") << d;

    // The order counts: exit after an answered shutdown ends the server with status 0, while exit
    // without it gives 1.
    EXPECT_TRUE(client.Request("shutdown", nullptr)["result"].is_null());
    client.Notify("exit", nullptr);
    EXPECT_EQ(client.Finish(), 0);
}

TEST(LspProtocol, ASecondNamePointsAtTheFirst) {
    TempDir dir;
    const std::string song = ".TRACK 0 tune\n.CHANNEL 1 lead\n  V20 c\n.CHANNEL 2 tune\n  V20 d\n";
    const std::string uri = UriOfPath(dir.Write("d.mml", song));
    LspClient client(PLINKFOLD_LSP_BIN);
    Initialise(client);
    client.Notify("textDocument/didOpen",
                  {{"textDocument", {{"uri", uri}, {"version", 1}, {"text", song}}}});
    json diagnostics = client.Diagnostics(uri);
    ASSERT_EQ(diagnostics.size(), 1u) << diagnostics;
    const json& duplicate = diagnostics[0];
    EXPECT_EQ(duplicate["code"], "duplicate-name");
    EXPECT_EQ(duplicate["range"]["start"]["line"], 3);
    ASSERT_TRUE(duplicate.contains("relatedInformation")) << duplicate;
    EXPECT_EQ(duplicate["relatedInformation"][0]["location"]["uri"], uri);
    EXPECT_EQ(duplicate["relatedInformation"][0]["location"]["range"]["start"]["line"], 0);
}
// The fixes that the warnings' did-you-means name, each on the line the warning stands on.
TEST(LspProtocol, TheDidYouMeansAreFixes) {
    // The line counts from 0 within the song, and the two strings are the text to be replaced and
    // its replacement.
    struct Case {
        std::string song;
        int line;
        std::string from, to;
    } cases[] = {
        {".TRACK 0 t\n.CHANEL 1 lead\n  V20 c d e\n", 1, ".CHANEL", ".CHANNEL"},
        {".TRACK 0 t\n.CHANNEL 1 lead\n  V20 c d # e f\n", 2, "#", ";"},
        {".TRACK 0 t\n.CHANNEL 1 lead\nloop:\n  V20 c d e\n  /Loop/\n", 4, "Loop", "loop"},
    };
    TempDir dir;
    LspClient client(PLINKFOLD_LSP_BIN);
    Initialise(client);
    int n = 0;
    for (const Case& c : cases) {
        // One server handles all the songs, so each gets a file name of its own, k1.mml to k3.mml;
        // the URI then tells their diagnostics apart.
        const std::string uri = UriOfPath(dir.Write("k" + std::to_string(++n) + ".mml", c.song));
        client.Notify("textDocument/didOpen",
                      {{"textDocument", {{"uri", uri}, {"version", 1}, {"text", c.song}}}});
        json diagnostics = client.Diagnostics(uri);
        // The range is an empty one at the start of the line, though "#" and "Loop" stand further
        // right. The fix must be offered for the line as a whole, not just under the cursor.
        json actions = client.Request("textDocument/codeAction",
                                      {{"textDocument", {{"uri", uri}}},
                                       {"range",
                                        {{"start", {{"line", c.line}, {"character", 0}}},
                                         {"end", {{"line", c.line}, {"character", 0}}}}},
                                       {"context", {{"diagnostics", diagnostics}}}});
        ASSERT_EQ(actions["result"].size(), 1u) << c.song << actions << diagnostics;
        const json& edit = actions["result"][0]["edit"]["changes"][uri][0];
        EXPECT_EQ(edit["newText"], c.to) << c.song;
        const long start = edit["range"]["start"]["character"];
        const long end = edit["range"]["end"]["character"];
        EXPECT_EQ(edit["range"]["start"]["line"], c.line);
        // Measures the replaced span rather than the new text: for ".CHANEL" it is 7 characters,
        // although the replacement has 8.
        EXPECT_EQ(end - start, static_cast<long>(c.from.size())) << c.song;
    }
}

TEST(LspProtocol, DiagnosticsOfAnIncludedFileGoToThatFile) {
    TempDir dir;
    // This file is not opened in the client; the server comes upon it through the .INCLUDE line of
    // main.mml.
    dir.Write("part.mml", "  V20 c d /nowhere/\n");
    const std::string song = ".TRACK 0 t\n.CHANNEL 1 lead\n.INCLUDE \"part.mml\"\n";
    const std::string uri = UriOfPath(dir.Write("main.mml", song));
    LspClient client(PLINKFOLD_LSP_BIN);
    Initialise(client);
    client.Notify("textDocument/didOpen",
                  {{"textDocument", {{"uri", uri}, {"version", 1}, {"text", song}}}});
    json diagnostics = client.Diagnostics(UriOfPath(dir.At("part.mml")));
    ASSERT_EQ(diagnostics.size(), 1u) << diagnostics;
    EXPECT_EQ(diagnostics[0]["code"], "undefined-label");
    EXPECT_EQ(diagnostics[0]["range"]["start"]["line"], 0);
}

// Messages no editor should send: each is answered as the protocol says, or dropped when it
// is a notification, and the server goes on.
TEST(LspProtocol, BadMessagesAreAnsweredAndTheServerGoesOn) {
    TempDir dir;
    const std::string uri = UriOfPath(dir.Write("s.mml", kSong));
    LspClient client(PLINKFOLD_LSP_BIN);
    // Before initialising, a request is refused.
    EXPECT_EQ(client.Request("textDocument/hover", At(uri, 0, 0))["error"]["code"], -32002);
    Initialise(client);
    // Sends a body as it is, since Send could write nothing but well-formed JSON. The length is
    // right, so the server stays in step with the stream. The reply is found by its error member
    // because a broken request may have no id to match.
    auto error = [&client](const std::string& body) {
        client.Raw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        return client.Wait([](const json& m) { return m.contains("error"); })["error"]["code"];
    };
    EXPECT_EQ(error("{\"jsonrpc\": \"2.0\", \"id\": 1, \"meth"), -32700); // cut JSON
    EXPECT_EQ(error("[1, 2]"), -32600);                                   // a batch
    EXPECT_EQ(error("\"text\""), -32600);
    // The id is an object, which JSON-RPC does not allow, so the shutdown must not be carried out.
    // The next two requests show that: they get -32601 and -32602, not the -32600 that follows a
    // shutdown.
    EXPECT_EQ(error("{\"jsonrpc\":\"2.0\",\"id\":{},\"method\":\"shutdown\"}"), -32600);
    EXPECT_EQ(client.Request("no/such/method", json::object())["error"]["code"], -32601);
    EXPECT_EQ(client.Request("textDocument/hover", {{"textDocument", 7}})["error"]["code"], -32602);
    // A header block with no Content-Length, so there is no body to read; the messages after it
    // must still be understood.
    client.Raw("Content-Type: x\r\n\r\n");
    EXPECT_EQ(client.Wait([](const json& m) { return m.contains("error"); })["error"]["code"],
              -32600);
    // Notifications with nonsense get no answer; unknown ones are ignored.
    client.Notify("textDocument/didOpen", {{"textDocument", 3}});
    client.Notify("textDocument/didChange",
                  {{"textDocument", {{"uri", "file:///nowhere.mml"}}}, {"contentChanges", 5}});
    client.Notify("$/somethingNew", json::object());

    // Positions outside the text, and a document that is not open, have no answer.
    client.Notify("textDocument/didOpen",
                  {{"textDocument", {{"uri", uri}, {"version", 1}, {"text", kSong}}}});
    // A line that is not a number makes the parameters invalid and gives an error, whereas the
    // well-formed positions below that match nothing get a result.
    EXPECT_EQ(
        client.Request("textDocument/hover", {{"textDocument", {{"uri", uri}}},
                                              {"position", {{"line", "x"}}}})["error"]["code"],
        -32602);
    // Negative and far too large numbers, a document that was not opened and a URI that is not a
    // file. Hover, definition and completion must each answer with a result, which may be null,
    // and not an error.
    for (const json& at : {At(uri, -1, 0), At(uri, 5000, 2), At(uri, 9, 100000), At(uri, 9, -5),
                           At("file:///not/open.mml", 0, 0), At("http://example/x.mml", 0, 0)}) {
        json r = client.Request("textDocument/hover", at);
        EXPECT_TRUE(r.contains("result")) << r;
        r = client.Request("textDocument/definition", at);
        EXPECT_TRUE(r.contains("result")) << r;
        r = client.Request("textDocument/completion", at);
        EXPECT_TRUE(r.contains("result")) << r;
    }
    // A document larger than the server compiles says so, and nothing is compiled.
    const std::string huge(2 << 20, 'c');
    const std::string big = UriOfPath(dir.At("big.mml"));
    client.Notify("textDocument/didOpen",
                  {{"textDocument", {{"uri", big}, {"version", 1}, {"text", huge}}}});
    json diagnostics = client.Diagnostics(big);
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_NE(diagnostics[0]["message"].get<std::string>().find("larger than"), std::string::npos);
    EXPECT_TRUE(client.Request("textDocument/hover", At(big, 0, 3))["result"].is_null());

    // After shutdown requests are refused; exit ends it.
    client.Request("shutdown", nullptr);
    EXPECT_EQ(client.Request("textDocument/hover", At(uri, 9, 2))["error"]["code"], -32600);
    // A frame too long for the server is answered at once and its body skipped.
    client.Raw("Content-Length: 99999999999\r\n\r\n");
    // No body follows the header, so a server that waited for the announced bytes before answering
    // would leave this without a reply.
    EXPECT_EQ(client.Wait([](const json& m) { return m.contains("error"); })["error"]["code"],
              -32600);
    // No exit was sent: closing the input ends the server, and the status is 0 because shutdown
    // came before.
    EXPECT_EQ(client.Finish(), 0);
}

TEST(LspProtocol, ExitWithoutShutdownAndTheEndOfInputEndTheServer) {
    {
        LspClient client(PLINKFOLD_LSP_BIN);
        Initialise(client);
        client.Notify("exit", nullptr);
        EXPECT_EQ(client.Finish(), 1);
    }
    {
        LspClient client(PLINKFOLD_LSP_BIN);
        // Announces 10 bytes and sends 4, so the input ends in the middle of a body when Finish
        // closes it. Without a shutdown the status is 1.
        client.Raw("Content-Length: 10\r\n\r\n{\"js");
        EXPECT_EQ(client.Finish(), 1);
    }
}

TEST(LspProtocol, ExportsWriteTheFilesThePlayerWrites) {
    TempDir dir;
    const std::string path = dir.Write("song.mml", kSong);
    const std::string uri = UriOfPath(path);
    // The exports need the player, so the server is told where its program is.
    LspClient client(PLINKFOLD_LSP_BIN, {"--player", PLINKFOLD_PLAY_BIN});
    Initialise(client);
    client.Notify("textDocument/didOpen",
                  {{"textDocument", {{"uri", uri}, {"version", 1}, {"text", kSong}}}});
    // With the URI as sole argument the output goes beside the song under its own name, song.wav;
    // the VGM export below names its file in a second argument.
    json r = client.Request("workspace/executeCommand",
                            {{"command", "plinkfold.exportWav"}, {"arguments", {uri}}});
    ASSERT_TRUE(r.contains("result")) << r;
    EXPECT_EQ(r["result"]["file"], dir.At("song.wav"));
    // A plain WAV header takes 44 bytes, so a larger file holds sound data as well.
    EXPECT_GT(std::filesystem::file_size(dir.At("song.wav")), 44u);
    r = client.Request("workspace/executeCommand", {{"command", "plinkfold.exportVgm"},
                                                    {"arguments", {uri, dir.At("out.vgm")}}});
    ASSERT_TRUE(r.contains("result")) << r;
    std::ifstream vgm(dir.At("out.vgm"), std::ios::binary);
    std::string magic(4, '\0');
    vgm.read(magic.data(), 4);
    EXPECT_EQ(magic, "Vgm ");
    // Nothing plays, so there is nothing to stop; an unknown command is refused.
    r = client.Request("workspace/executeCommand", {{"command", "plinkfold.stop"}});
    EXPECT_EQ(r["result"]["stopped"], false);
    EXPECT_EQ(client.Request("workspace/executeCommand", {{"command", "rm"}})["error"]["code"],
              -32602);
    // The output path is the song itself, so the export has to be refused or it would overwrite
    // its source.
    EXPECT_EQ(
        client.Request("workspace/executeCommand", {{"command", "plinkfold.exportWav"},
                                                    {"arguments", {uri, path}}})["error"]["code"],
        -32602);
}

} // namespace
} // namespace plinkfold::lsp::testing

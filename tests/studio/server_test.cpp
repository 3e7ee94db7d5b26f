// The studio's server through an HTTP client: the page and the compile answers, the token and
// Host checks, saving with and without a conflict, the bound on a request, playing and export.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "studio/answers.h"
#include "studio/server.h"
#include "studio_fixture.h"

namespace plinkfold::studio {
namespace {

using nlohmann::json;
using testing::TempDir;

const char* const kSong = ".TRACK 0 tune\n"
                          ".CHANNEL 1 lead\n"
                          "  V24 O4 c4 e4 g4 > c4\n"
                          ".CHANNEL 2 bass\n"
                          "  V24 O2 c2 g2\n";

class ServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path = dir.Write("song.mml", kSong);
        std::string error;
        workspace.emplace(*Workspace::Open(path, error));
        Serve(kRunTime);
    }
    void TearDown() override { StopServing(); }
    // (Re)starts the server, a track's run taking at most `runTime`.
    void Serve(std::chrono::milliseconds runTime) {
        StopServing();
        server = std::make_unique<Server>(*workspace, token, runTime);
        std::string error;
        ASSERT_TRUE(server->Bind(0, error)) << error;
        thread = std::thread([this] { server->Run(); });
        client = std::make_unique<httplib::Client>("127.0.0.1", server->Port());
        client->set_default_headers({{"X-Plinkfold-Token", token}});
        // A costly compile under a sanitizer on a loaded machine takes its time: the client's
        // wait is a safety net only.
        client->set_read_timeout(kPatience);
    }
    void StopServing() {
        if (!server) return;
        server->Stop();
        thread.join();
        server.reset();
    }
    static constexpr std::chrono::seconds kPatience{600};
    httplib::Result Post(const std::string& route, const json& body) {
        return client->Post(route.c_str(), body.dump(), "application/json");
    }
    json PostJson(const std::string& route, const json& body, int status = 200) {
        auto r = Post(route, body);
        EXPECT_TRUE(r);
        if (!r) return {};
        EXPECT_EQ(r->status, status) << r->body;
        return json::parse(r->body);
    }

    TempDir dir;
    std::string path;
    std::string token = NewToken();
    std::optional<Workspace> workspace;
    std::unique_ptr<Server> server;
    std::thread thread;
    std::unique_ptr<httplib::Client> client;
};

TEST_F(ServerTest, ThePageAndItsFilesComeWithTheToken) {
    EXPECT_EQ(token.size(), 32u);
    EXPECT_NE(NewToken(), token);
    auto page = client->Get(("/?token=" + token).c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<meta name=\"plinkfold-token\" content=\"" + token + "\">"),
              std::string::npos);
    EXPECT_EQ(page->body.find("@TOKEN@"), std::string::npos);
    for (const char* file : {"studio.js", "roll.js", "mml-mode.js", "studio.css",
                             "codemirror/codemirror.js", "codemirror/codemirror.css"}) {
        auto r = client->Get(("/static/" + std::string(file) + "?token=" + token).c_str());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200) << file;
        EXPECT_GT(r->body.size(), 500u) << file;
    }
    auto missing = client->Get(("/static/nothere.js?token=" + token).c_str());
    EXPECT_EQ(missing->status, 404);
}

TEST_F(ServerTest, RequestsWithoutTheTokenOrFromAnotherHostAreRefused) {
    const std::string at = ":" + std::to_string(server->Port());
    const struct {
        std::string path, token, host;
        int status;
    } cases[] = {
        {"/?token=" + token, "", "127.0.0.1" + at, 200},
        {"/?token=" + token, "", "localhost" + at, 200},
        {"/", "", "127.0.0.1" + at, 403},
        {"/?token=" + std::string(32, '0'), "", "127.0.0.1" + at, 403},
        {"/static/studio.js", "", "127.0.0.1" + at, 403},
        {"/?token=" + token, "", "rebound.example" + at, 403}, // DNS rebinding
        {"/?token=" + token, "", "127.0.0.1:1", 403},
        {"/api/file", token, "127.0.0.1" + at, 200},
        {"/api/file", "", "127.0.0.1" + at, 403},
        {"/api/file?token=" + token, "", "127.0.0.1" + at, 403}, // the API takes the header
        {"/api/file", token + "0", "127.0.0.1" + at, 403},
        {"/api/file", token, "rebound.example" + at, 403},
    };
    httplib::Client bare("127.0.0.1", server->Port());
    for (const auto& c : cases) {
        httplib::Headers headers = {{"Host", c.host}};
        if (!c.token.empty()) headers.emplace("X-Plinkfold-Token", c.token);
        auto r = bare.Get(c.path.c_str(), headers);
        ASSERT_TRUE(r) << c.path;
        EXPECT_EQ(r->status, c.status) << c.path << " token [" << c.token << "] host " << c.host;
    }
}

TEST_F(ServerTest, AGoodSourceAnswersWithItsSummaryAndRoll) {
    json a = PostJson("/api/compile", {{"text", kSong}, {"track", 0}});
    EXPECT_TRUE(a["song"]);
    EXPECT_EQ(a["diagnostics"], json::array());
    EXPECT_EQ(a["tracks"], json::parse(R"([{"index":0,"name":"tune","subTrack":false}])"));
    const json& s = a["summary"];
    ASSERT_EQ(s["channels"].size(), 2u);
    EXPECT_EQ(s["channels"][0]["name"], "lead");
    EXPECT_EQ(s["channels"][0]["endTick"], 192);
    EXPECT_NEAR(s["bpm"].get<double>(), 75.3, 0.05); // no song tempo: the driver's rate
    const json& lead = a["roll"]["channels"][0];
    ASSERT_EQ(lead["notes"].size(), 4u);
    // e4 of line 3: its place just past the letter, in the edited file; heard (silent 0)
    EXPECT_EQ(lead["notes"][1], json::parse("[48, 48, 48, 52, 24, 0, 0, 3, 14, -1, 0, 0]"));
    EXPECT_EQ(a["roll"]["endTick"], 192);
    // Nothing was written beside the source.
    EXPECT_EQ(TempDir::Read(path), kSong);
    EXPECT_FALSE(std::filesystem::exists(dir.At("song.asm")));
}

TEST_F(ServerTest, ASongWithBarLinesAnswersWithItsBars) {
    // A pickup of a quarter, then bars of a whole note, the last one after the last bar line:
    // the roll's bars and the summary's text.
    json a = PostJson(
        "/api/compile",
        {{"text", ".TRACK 0 tune\n.CHANNEL 1 lead\n  V24 L4 g | c d e f | c1\n"}, {"track", 0}});
    EXPECT_EQ(a["roll"]["bars"], json::parse("[0, 48, 240, 432]"));
    EXPECT_NE(a["summary"]["text"].get<std::string>().find("(7.17 s, bar 4) to its end"),
              std::string::npos)
        << a["summary"]["text"];
}

TEST_F(ServerTest, ABadSourceAnswersWithItsMessagesAndWhatCompiled) {
    std::string bad = kSong;
    bad.replace(bad.find("V24"), 3, "V40"); // line 3
    bad += "  @E9 c4\n";                    // line 6: an envelope the song lacks
    json a = PostJson("/api/compile", {{"text", bad}, {"track", 0}});
    EXPECT_TRUE(a["song"]);
    ASSERT_EQ(a["diagnostics"].size(), 3u) << a["diagnostics"].dump();
    const json& error = a["diagnostics"][0];
    EXPECT_EQ(error["severity"], "error");
    EXPECT_EQ(error["line"], 3);
    EXPECT_EQ(error["column"], 5);
    EXPECT_EQ(error["file"], path);
    EXPECT_EQ(error["text"], "Error: Volume 40: Out Of Range [0-31]");
    const json& named = a["diagnostics"][1]; // the compiler's warning, by its name
    EXPECT_EQ(named["from"], "compiler");
    EXPECT_EQ(named["severity"], "warning");
    EXPECT_EQ(named["name"], "missing-instrument");
    EXPECT_EQ(named["line"], 6);
    // The message's own text, not its console form.
    EXPECT_EQ(named["text"].get<std::string>().find("Warning:"), std::string::npos);
    EXPECT_EQ(named["text"].get<std::string>().find("[-W"), std::string::npos);
    const json& warning = a["diagnostics"][2];
    EXPECT_EQ(warning["from"], "player");
    EXPECT_EQ(warning["severity"], "warning");
    EXPECT_EQ(warning["line"], 6);
    EXPECT_EQ(warning["text"], "channel 2 selects volume envelope 9, but the song has 0");
    EXPECT_EQ(warning["name"], "missing-entry"); // -Wno-missing-entry in the player
    EXPECT_EQ(a["roll"]["channels"][0]["notes"].size(), 4u);

    // A text with no song data says so, and there is nothing to play.
    json none = PostJson("/api/compile", {{"text", "; nothing yet\n"}});
    EXPECT_FALSE(none["song"]);
    EXPECT_EQ(none["problem"], "the text holds no song data");
    EXPECT_TRUE(none["roll"].is_null());
    json play = PostJson("/api/play", {{"text", "; nothing yet\n"}}, 422);
    EXPECT_EQ(play["error"], "the text holds no song data");
}

TEST_F(ServerTest, SaveWritesTheFileAndAChangeOnDiskIsAConflict) {
    json file = json::parse(client->Get("/api/file")->body);
    EXPECT_EQ(file["text"], kSong);
    EXPECT_EQ(file["name"], "song.mml");
    EXPECT_EQ(file["key"], path); // the name from the root, for the edits the page keeps
    const std::string edited = std::string(kSong) + "  c8\n";
    json saved = PostJson("/api/save", {{"text", edited}, {"base", file["version"]}});
    EXPECT_EQ(TempDir::Read(path), edited);

    dir.Write("song.mml", "; changed by another program\n");
    json changed = json::parse(client->Get("/api/file?text=0")->body);
    EXPECT_NE(changed["version"], saved["version"]);
    EXPECT_EQ(changed["text"], "");
    json conflict =
        PostJson("/api/save", {{"text", edited + "  d8\n"}, {"base", saved["version"]}}, 409);
    EXPECT_TRUE(conflict["conflict"]);
    EXPECT_EQ(conflict["version"], changed["version"]);
    EXPECT_EQ(TempDir::Read(path), "; changed by another program\n");
    PostJson("/api/save",
             {{"text", edited + "  d8\n"}, {"base", saved["version"]}, {"force", true}});
    EXPECT_EQ(TempDir::Read(path), edited + "  d8\n");
}

TEST_F(ServerTest, AFileWithCrlfLineEndsIsEditedWithLfAndSavedWithCrlf) {
    const std::string crlf = "; song\r\nc d e\r\n";
    dir.Write("song.mml", crlf);
    json file = json::parse(client->Get("/api/file")->body);
    EXPECT_EQ(file["text"], "; song\nc d e\n"); // as the editor holds it: unchanged by loading
    EXPECT_EQ(file["version"], VersionOf(crlf));
    json saved = PostJson("/api/save", {{"text", "; song\nc d e f\n"}, {"base", file["version"]}});
    EXPECT_EQ(TempDir::Read(path), "; song\r\nc d e f\r\n");
    EXPECT_EQ(saved["version"], json::parse(client->Get("/api/file?text=0")->body)["version"]);
}

TEST_F(ServerTest, ASourceLargerThanTheBoundIsRefused) {
    const std::string big(kMaxSourceBytes + 1, ';');
    json a = PostJson("/api/compile", {{"text", big}}, 413);
    EXPECT_EQ(a["error"], "the text is larger than the studio takes (1 MiB)");
    PostJson("/api/save", {{"text", big}, {"base", "x"}, {"force", true}}, 413);
    EXPECT_EQ(TempDir::Read(path), kSong);
    // A body past the request bound is refused before it is read.
    auto r =
        client->Post("/api/compile", std::string(kMaxRequestBytes + 1, ' '), "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 413);
    EXPECT_EQ(Post("/api/compile", "a JSON string")->status, 400);
    EXPECT_EQ(client->Post("/api/compile", "{", "application/json")->status, 400);
}

TEST_F(ServerTest, TheServersPortIsItsAlone) {
    Server second(*workspace, NewToken());
    std::string error;
    EXPECT_FALSE(second.Bind(server->Port(), error));
    EXPECT_EQ(error, "cannot listen on 127.0.0.1 port " + std::to_string(server->Port()) +
                         ": it is in use");
    // Every request still reaches the first server.
    for (int i = 0; i < 20; ++i) {
        auto r = client->Get("/api/file?text=0");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
    }
}

TEST_F(ServerTest, NumbersAreTakenOnlyAsWholeNumbersInRange) {
    for (const char* field : {"track", "rate", "frames", "fromTick", "muted"}) {
        for (const json& bad : {json(1e300), json(-1e300), json(1.5), json("1"),
                                json::parse("18446744073709551616")}) {
            json body = {{"text", kSong}};
            body[field] = bad;
            auto r = Post("/api/play", body);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status, 400) << field << " " << bad.dump();
        }
    }
    EXPECT_EQ(Post("/api/compile", {{"text", kSong}, {"track", 1e300}})->status, 400);
    EXPECT_EQ(Post("/api/play/next", {{"id", 1e300}})->status, 400);
    EXPECT_EQ(Post("/api/play/next", {{"id", -1}})->status, 400);
    EXPECT_EQ(Post("/api/play/stop", {{"id", 1e300}})->status, 400);
    // Whole numbers in range are taken, and the rate and piece length still clamped.
    auto ok = Post("/api/play", {{"text", kSong}, {"rate", 1000000000}, {"frames", 0}});
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->get_header_value("X-Play-Rate"), "192000");
}

TEST_F(ServerTest, ACostlySongIsBoundedInItsAnswerAndDoesNotStopTheServer) {
    // The bound on notes is checked here, so however slowly the run goes it is not cut by time.
    Serve(std::chrono::hours(1));
    // A few hundred bytes that play notes of a 64th for the whole of the plan.
    std::string costly = ".TRACK 0 busy\n";
    for (int ch = 1; ch <= 2; ++ch)
        costly += ".CHANNEL " + std::to_string(ch) + " c" + std::to_string(ch) +
                  "\n  T255 [255 [255 [255 c64 d64 e64 f64 g64 a64 b64 > c64 < ]]]\n";
    json a = PostJson("/api/compile", {{"text", costly}});
    size_t notes = 0;
    for (const json& ch : a["roll"]["channels"])
        notes += ch["notes"].size();
    EXPECT_GT(notes, kMaxAnswerNotes * 9 / 10);
    EXPECT_LE(notes, kMaxAnswerNotes);
    const uint64_t until = a["roll"]["shownUntil"];
    EXPECT_LT(until, a["roll"]["endTick"].get<uint64_t>());
    for (const json& ch : a["roll"]["channels"])
        EXPECT_LT(ch["notes"].back()[0].get<uint64_t>(), until);
    ASSERT_FALSE(a["diagnostics"].empty());
    const json& said = a["diagnostics"].back();
    EXPECT_EQ(said["from"], "studio");
    EXPECT_EQ(said["text"], "the roll shows the first 100000 notes, up to tick " +
                                std::to_string(until) + " of " + a["roll"]["endTick"].dump() +
                                "; playing and export take the whole song");
    // A short song's roll is whole.
    EXPECT_EQ(PostJson("/api/compile", {{"text", kSong}})["roll"]["shownUntil"], 192);

    // Costly compiles from many clients at once: a request for the file is still answered.
    std::vector<std::thread> busy;
    std::atomic<int> answered{0};
    for (int i = 0; i < 8; ++i) {
        busy.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", server->Port());
            c.set_read_timeout(kPatience);
            json body = {{"text", costly + "; " + std::to_string(i) + "\n"}};
            auto r = c.Post("/api/compile", {{"X-Plinkfold-Token", token}}, body.dump(),
                            "application/json");
            if (r && r->status == 200) ++answered;
        });
    }
    auto file = client->Get("/api/file?text=0");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200);
    for (std::thread& t : busy)
        t.join();
    EXPECT_EQ(answered, 8);
}

TEST_F(ServerTest, ARunThatTakesLongerThanACompileMayIsCutWhereItGotToAndSaysSo) {
    // Seconds of driver work in 4 KB: every tick each channel runs 150 volume commands before
    // its note, for the whole of the plan. Its run is given 20 ms, a small share of that on
    // any machine.
    std::string slow = ".TRACK 0 slow\n";
    std::string volumes;
    for (int i = 0; i < 150; ++i)
        volumes += " V" + std::to_string(i % 32);
    for (int ch = 1; ch <= 6; ++ch)
        slow += ".CHANNEL " + std::to_string(ch) + " c" + std::to_string(ch) +
                "\n  T255 [255 [255 [255" + volumes + " c192 ]]]\n";
    Serve(std::chrono::milliseconds(20));
    const json a = PostJson("/api/compile", {{"text", slow}});
    ASSERT_TRUE(a["song"]);
    const uint64_t end = a["roll"]["endTick"];
    EXPECT_GT(end, 0u);
    EXPECT_TRUE(a["summary"]["limited"]);
    EXPECT_EQ(a["summary"]["endTick"], end);
    for (const json& ch : a["roll"]["channels"]) {
        ASSERT_FALSE(ch["notes"].empty());
        EXPECT_LT(ch["notes"].back()[0].get<uint64_t>(), end);
    }
    ASSERT_FALSE(a["diagnostics"].empty());
    const json& said = a["diagnostics"].back();
    EXPECT_EQ(said["from"], "studio");
    EXPECT_EQ(said["severity"], "warning");
    const std::string text = said["text"];
    const std::string start = "the song's run took longer than a compile may take (0.02 s): "
                              "the summary and the roll stop at tick " +
                              std::to_string(end) + " (";
    EXPECT_EQ(text.rfind(start, 0), 0u) << text;
    EXPECT_NE(text.find(" s into the song); export takes the whole song"), std::string::npos)
        << text;

    // The server goes on answering: the file, a song that runs in time (no such message),
    // and playing the cut song.
    auto file = client->Get("/api/file?text=0");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200);
    const json quick = PostJson("/api/compile", {{"text", kSong}});
    EXPECT_EQ(quick["roll"]["endTick"], 192);
    for (const json& d : quick["diagnostics"])
        EXPECT_NE(d["from"], "studio") << d.dump();
    auto played = Post("/api/play", {{"text", slow}, {"frames", 4410}, {"loop", false}});
    ASSERT_TRUE(played);
    EXPECT_EQ(played->status, 200) << played->body;
}

uint32_t Le32(const std::string& b, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

TEST_F(ServerTest, PlayingSendsAudioPiecesWithTheirTicks) {
    auto first = Post(
        "/api/play",
        {{"text", kSong}, {"rate", 48000}, {"frames", 2400}, {"fromTick", 48}, {"loop", false}});
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 200) << first->body;
    const std::string id = first->get_header_value("X-Play-Id");
    const std::string& b = first->body;
    const uint32_t frames = Le32(b, 0), flags = Le32(b, 4), marks = Le32(b, 8);
    EXPECT_EQ(frames, 2400u);
    EXPECT_EQ(flags, 0u);
    ASSERT_GT(marks, 0u);
    EXPECT_EQ(Le32(b, 12), 0u);  // the first mark: frame 0...
    EXPECT_EQ(Le32(b, 16), 48u); // ...at tick 48
    ASSERT_EQ(b.size(), 12 + 8 * marks + 8 * frames);
    float peak = 0;
    for (size_t at = 12 + 8 * marks; at < b.size(); at += 4) {
        float f = 0;
        std::memcpy(&f, b.data() + at, 4);
        peak = std::max(peak, std::fabs(f));
    }
    EXPECT_GT(peak, 0.03f);

    auto next = Post("/api/play/next", {{"id", std::stoull(id)}, {"frames", 4800}});
    ASSERT_EQ(next->status, 200);
    EXPECT_EQ(Le32(next->body, 0), 4800u);
    auto stop = Post("/api/play/stop", {{"id", std::stoull(id)}});
    EXPECT_EQ(stop->status, 204);
    EXPECT_EQ(Post("/api/play/next", {{"id", std::stoull(id)}})->status, 404);
}

TEST_F(ServerTest, APieceIsAtMostTwoSecondsAtThePlaybacksRate) {
    auto first = Post("/api/play", {{"text", kSong}, {"rate", 8000}, {"frames", 100000}});
    ASSERT_EQ(first->status, 200) << first->body;
    EXPECT_EQ(Le32(first->body, 0), 16000u);
    const auto id = std::stoull(first->get_header_value("X-Play-Id"));
    auto next = Post("/api/play/next", {{"id", id}, {"frames", 100000}});
    ASSERT_EQ(next->status, 200);
    EXPECT_EQ(Le32(next->body, 0), 16000u);
}

TEST_F(ServerTest, ExportSendsTheWavAndVgmFiles) {
    auto wav = Post("/api/export", {{"text", kSong}, {"format", "wav"}});
    ASSERT_EQ(wav->status, 200);
    EXPECT_EQ(wav->body.substr(0, 4), "RIFF");
    EXPECT_EQ(wav->get_header_value("Content-Disposition"), "attachment; filename=\"song.wav\"");
    auto vgm = Post("/api/export", {{"text", kSong}, {"format", "vgm"}});
    ASSERT_EQ(vgm->status, 200);
    EXPECT_EQ(vgm->body.substr(0, 4), "Vgm ");
    EXPECT_EQ(Post("/api/export", {{"text", kSong}, {"format", "mp3"}})->status, 400);
    EXPECT_EQ(Post("/api/export", {{"text", kSong}, {"track", 5}})->status, 422);
}

// A song with one of each kind of instrument, for the panel and for hearing them alone.
const char* const kInstruments = ".WAVE 0 w_ramp\n"
                                 "  0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n"
                                 "  16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31\n"
                                 ".ENVELOPE\n"
                                 ".ADSR 0 e_pluck\n"
                                 "  L 31744 D 10,-640 R -2048\n"
                                 ".MOD 0 m_vib\n"
                                 "  0 2 -2\n"
                                 ".PITCH 0 p_up\n"
                                 "  0 -4 -8\n"
                                 ".PERC 0 kit\n"
                                 "C: E0 W0 T600 T900\n"
                                 "D: E0 N26 N22 P15,12\n"
                                 ".TRACK 0 tune\n"
                                 ".CHANNEL 1 lead\n"
                                 "  @0 @E0 V24 O4 c4 e4\n";

// The audio of a chunk: its samples, interleaved stereo.
std::vector<float> ChunkSamples(const std::string& b) {
    const uint32_t frames = Le32(b, 0), marks = Le32(b, 8);
    std::vector<float> out(2 * frames);
    if (b.size() == 12 + 8 * marks + 8 * frames)
        std::memcpy(out.data(), b.data() + 12 + 8 * marks, 8 * frames);
    return out;
}

// The frame after the last one that is heard (above -60 dB).
size_t HeardUntil(const std::vector<float>& s) {
    for (size_t i = s.size(); i > 0; --i)
        if (std::fabs(s[i - 1]) > 0.001f) return i / 2;
    return 0;
}

TEST_F(ServerTest, TheAnswerHoldsTheInstrumentsAsTheDriverReadsThem) {
    json a = PostJson("/api/compile", {{"text", kInstruments}});
    ASSERT_TRUE(a["song"]) << a.dump();
    const json& i = a["instruments"];
    ASSERT_EQ(i["waves"].size(), 1u);
    EXPECT_EQ(i["waves"][0]["name"], "w_ramp");
    ASSERT_EQ(i["waves"][0]["steps"].size(), 32u);
    EXPECT_EQ(i["waves"][0]["steps"][31], 31);
    EXPECT_EQ(i["envelopes"][0]["name"], "e_pluck");
    // the release stands first in the driver's table
    EXPECT_EQ(i["envelopes"][0]["items"],
              json::parse(R"([["R",-2048,0],["L",31744,0],["D",10,-640]])"));
    EXPECT_EQ(i["modulations"][0]["values"], json::parse("[0,2,-2]"));
    EXPECT_EQ(i["pitches"][0]["values"], json::parse("[0,-4,-8]"));
    ASSERT_EQ(i["drums"].size(), 2u);
    EXPECT_EQ(i["drums"][0]["note"], "C");
    EXPECT_EQ(i["drums"][0]["envelope"], 0);
    EXPECT_EQ(i["drums"][0]["wave"], 0);
    EXPECT_EQ(i["drums"][0]["steps"], json::parse(R"([["T",600],["T",900]])"));
    EXPECT_EQ(i["drums"][1]["note"], "D");
    EXPECT_EQ(i["drums"][1]["pan"], json::parse("[15,12]"));
    EXPECT_EQ(i["drums"][1]["steps"], json::parse(R"([["N",26],["N",22]])"));
    // and a roll note knows its place: "c4" of line 16 has its letter at column 17, and its
    // place is just past the letter (the page finds the letter back from there)
    const json& first = a["roll"]["channels"][0]["notes"][0];
    EXPECT_EQ(first[7], 16);
    EXPECT_EQ(first[8], 18);
}

// A note of an included file is in no line of the edited text: the roll names the file and
// its line, and the page lights the include line.
TEST_F(ServerTest, ANoteOfAnIncludedFileNamesItsFileAndLine) {
    dir.Write("verse.mml", "  c4 d4\n");
    json a =
        PostJson("/api/compile",
                 {{"text", ".TRACK 0 t\n.CHANNEL 1 a\n  V24 O4 e4\n.INCLUDE \"verse.mml\"\n"}});
    ASSERT_TRUE(a["song"]) << a.dump();
    const json& roll = a["roll"];
    ASSERT_EQ(roll["files"].size(), 1u);
    EXPECT_EQ(std::filesystem::path(roll["files"][0].get<std::string>()).filename(), "verse.mml");
    const json& notes = roll["channels"][0]["notes"];
    ASSERT_GE(notes.size(), 3u);
    EXPECT_EQ(notes[0][7], 3); // e4: line 3 of the text
    EXPECT_EQ(notes[0][9], -1);
    EXPECT_EQ(notes[1][7], 0); // c4: line 1 of verse.mml
    EXPECT_EQ(notes[1][9], 0);
    EXPECT_EQ(notes[1][10], 1);
    EXPECT_EQ(notes[2][10], 1);
}

TEST_F(ServerTest, AnInstrumentIsHeardOnItsOwnForTheLengthAsked) {
    struct Case {
        const char* kind;
        int index;
    };
    for (const Case& c : {Case{"wave", 0}, Case{"envelope", 0}, Case{"modulation", 0},
                          Case{"pitch", 0}, Case{"drum", 0}, Case{"drum", 2}}) {
        auto r = Post("/api/audition", {{"text", kInstruments},
                                        {"kind", c.kind},
                                        {"index", c.index},
                                        {"note", 9},
                                        {"octave", 4},
                                        {"length", 4},
                                        {"rate", 8000}});
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << c.kind << " " << r->body;
        EXPECT_EQ(Le32(r->body, 4), 1u) << c.kind; // the whole note in one piece
        const auto s = ChunkSamples(r->body);
        float peak = 0;
        for (float f : s)
            peak = std::max(peak, std::fabs(f));
        EXPECT_GT(peak, 0.03f) << c.kind << " " << c.index;
    }
    // A whole note sounds longer than a sixteenth.
    auto heard = [&](int length) {
        auto r = Post("/api/audition", {{"text", kInstruments},
                                        {"kind", "wave"},
                                        {"index", 0},
                                        {"length", length},
                                        {"rate", 8000}});
        return r && r->status == 200 ? HeardUntil(ChunkSamples(r->body)) : 0;
    };
    const size_t whole = heard(1), sixteenth = heard(16);
    EXPECT_GT(whole, sixteenth + 6000) << whole << " " << sixteenth;
    EXPECT_EQ(
        Post("/api/audition", {{"text", kInstruments}, {"kind", "wave"}, {"index", 3}})->status,
        400);
    EXPECT_EQ(
        Post("/api/audition", {{"text", kInstruments}, {"kind", "drum"}, {"index", 12}})->status,
        400);
    EXPECT_EQ(
        Post("/api/audition", {{"text", kInstruments}, {"kind", "wave"}, {"length", 3}})->status,
        400);
    EXPECT_EQ(Post("/api/audition", {{"text", ".TRAK\n"}, {"kind", "wave"}})->status, 422);
}

} // namespace
} // namespace plinkfold::studio

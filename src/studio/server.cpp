/*
 * Serves the studio's page and its JSON API through an HttpService bound to 127.0.0.1. The Server
 * constructor registers the routes, with Allowed as the filter in front of them. A posted text
 * goes from the JSON body through TextOf into the compile cache, and the result feeds the compile
 * answer, playbacks, exports and auditions; a BadRequest thrown in a handler wrapped by Handle
 * becomes the error answer. Playbacks outlive their request in a small table guarded by
 * playbackMutex, while a mutex per slot guards the rendering. Bind must succeed before Address is
 * handed out, since both it and the Host check use the bound port.
 */
#include "studio/server.h"

#include <httplib.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/text.h"
#include "studio/answers.h"
#include "studio/assets.h"
#include "studio/compiled_text.h"
#include "studio/http_service.h"
#include "studio/instruments.h"
#include "studio/playback.h"

namespace plinkfold::studio {

using nlohmann::json;

std::string NewToken() {
    std::random_device random; // the kernel's random source
    std::string token;
    // Four draws of 32 bits, padded to eight digits, so the length is 32 whatever the values are;
    // unpadded, a draw of 0x2a would add two digits instead of eight.
    for (int i = 0; i < 4; ++i)
        token += Strprintf("%08x", static_cast<unsigned>(random()));
    return token;
}

namespace {

// What one connection may cost: the request's headers, body and time.
HttpLimits Limits() {
    HttpLimits l;
    // Just the body limit is set here; the rest keep the defaults of HttpLimits. TextOf checks the
    // text again once it is unescaped.
    l.bodyBytes = kMaxRequestBytes;
    return l;
}

constexpr const char* kTokenHeader = "X-Plinkfold-Token";
// A fifth playback pushes out the one used longest ago; asking for the next chunk of that one is
// then answered with 404.
constexpr size_t kPlaybacksKept = 4;
constexpr uint32_t kMinRate = 8000, kMaxRate = 192000;

// The time taken does not show how many leading characters were right: diff gathers the differing
// bits of all pairs and is zero only when every pair is equal. Only a wrong length returns early.
bool SameToken(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned diff = 0; // every character compared, whatever differs
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Cuts at the last dot, so "tune.v2.txt" gives "tune.v2". A name whose only dot comes first, such
// as ".tune", stays whole, as nothing would be left of it.
std::string WithoutExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Writes the lowest byte first by shifting, so the result does not depend on the machine's byte
// order: 0x01020304 goes out as 04 03 02 01.
void Put32(std::string& out, uint32_t v) {
    const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
    out.append(b, 4);
}

std::string ChunkBytes(const Chunk& c) {
    std::string out;
    // c.frames holds single samples, left and right in turn, so two of them make a frame. A chunk
    // of 4410 frames with 2 marks takes 12 + 8 * 2 + 4 * 8820 = 35308 bytes, which is what is
    // reserved.
    const size_t frames = c.frames.size() / 2;
    out.reserve(12 + 8 * c.marks.size() + 4 * c.frames.size());
    Put32(out, static_cast<uint32_t>(frames));
    Put32(out, c.ended ? 1u : 0u);
    Put32(out, static_cast<uint32_t>(c.marks.size()));
    for (const auto& [frame, tick] : c.marks) {
        Put32(out, frame);
        // The tick has 64 bits but its place in the chunk 32: a larger one is held at UINT32_MAX,
        // where a plain cast would wrap it round to a small tick.
        Put32(out, static_cast<uint32_t>(std::min<uint64_t>(tick, UINT32_MAX)));
    }
    for (float f : c.frames) {
        uint32_t bits = 0;
        // Copies the bit pattern of the float; reading it through a uint32_t pointer would break
        // the aliasing rules.
        std::memcpy(&bits, &f, 4);
        Put32(out, bits);
    }
    return out;
}

// A request body that does not say what it must: answered with 400.
struct BadRequest {
    // The HTTP status to answer with: besides 400, the code here throws 404 (no such playback),
    // 413 (text too large) and 422 (the text gives nothing to play).
    int status;
    std::string message;
};

// Parses with exceptions off, so malformed JSON comes back as a discarded value. Valid JSON that
// is not an object, such as [1], is refused too, because Field looks its members up by name.
json ParseBody(const httplib::Request& req) {
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) throw BadRequest{400, "the body is not JSON"};
    return body;
}

// A missing or null member gives the fallback, but one of the wrong type is refused, so a mistake
// in the request is not silently replaced by a default.
template <class T> T Field(const json& body, const char* name, T fallback) {
    auto it = body.find(name);
    if (it == body.end() || it->is_null()) return fallback;
    // bool counts as integral in C++ but std::in_range does not take it, so it goes the other way
    // with the strings. The JSON library keeps non-negative integers as unsigned and negative ones
    // as signed, so the value is read in the form it is held in: -1 for a uint32_t fails the range
    // check, and 18446744073709551615 is not mistaken for -1.
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        // Only an integer the type holds: a fraction or 1e300 would convert with undefined
        // behaviour.
        const bool fits = it->is_number_unsigned()
                              ? std::in_range<T>(it->get<uint64_t>())
                              : it->is_number_integer() && std::in_range<T>(it->get<int64_t>());
        if (!fits)
            throw BadRequest{400, std::string("\"") + name + "\" is not a whole number in range"};
        return it->is_number_unsigned() ? static_cast<T>(it->get<uint64_t>())
                                        : static_cast<T>(it->get<int64_t>());
    } else {
        // Handle catches BadRequest alone, so the library's own type error has to be turned into
        // one here.
        try {
            return it->get<T>();
        } catch (const json::exception&) {
            throw BadRequest{400, std::string("\"") + name + "\" has the wrong type"};
        }
    }
}

std::string TextOf(const json& body) {
    auto text = Field<std::string>(body, "text", "");
    if (text.size() > kMaxSourceBytes)
        throw BadRequest{413, "the text is larger than the studio takes (1 MiB)"};
    return text;
}

// The sample rate asked for, within what a playback takes.
uint32_t RateOf(const json& body) {
    // A rate that fits uint32_t but is out of bounds is moved to the nearest bound, not refused:
    // 4000 becomes 8000 and 500000 becomes 192000. One that does not fit, such as -1, is refused
    // by Field.
    return std::clamp<uint32_t>(Field<uint32_t>(body, "rate", 44100), kMinRate, kMaxRate);
}

// The song of a compiled text; without one, the request is answered with why.
const play::SongView& SongOf(const CompiledText& compiled) {
    // The reference returned belongs to `compiled`, so callers hold their shared_ptr for as long
    // as they use the song.
    if (compiled.Song() == nullptr) throw BadRequest{422, compiled.Problem()};
    return *compiled.Song();
}

void AnswerJson(httplib::Response& res, const json& j, int status = 200) {
    res.status = status;
    // Bytes that are not valid UTF-8, as a path may contain, are written as the replacement
    // character; by default dump would throw on them.
    res.set_content(j.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void AnswerError(httplib::Response& res, int status, const std::string& message) {
    AnswerJson(res, {{"error", message}}, status);
}

} // namespace

// What the handlers share. They capture `this`, so the object must not move, and Server keeps it
// behind a pointer. The workspace is held by reference and must outlive the server.
struct Server::Impl {
    Impl(Workspace& w, std::string t, std::chrono::milliseconds r)
        : workspace(w), token(std::move(t)), runTime(r), cache(w.Path(), r) {}

    // The mutex guards the rendering of one playback. `used` is guarded by playbackMutex instead,
    // as it is read while looking for the oldest slot.
    struct Slot {
        std::mutex mutex;
        std::unique_ptr<Playback> playback;
        uint64_t used = 0;
    };

    Workspace& workspace;
    std::string token;
    std::chrono::milliseconds runTime;
    CompileCache cache;
    HttpService http{Limits()};
    int port = 0;

    std::mutex playbackMutex;
    std::map<uint64_t, std::shared_ptr<Slot>> playbacks;
    // Ids start at 1, so 0 never names a kept playback: it is the fallback for a missing id, and
    // what an audition sends. clock is no time but a counter raised at each use, so the lowest
    // `used` is the slot left alone longest.
    uint64_t nextId = 1, clock = 0;

    void Routes();
    bool Allowed(const httplib::Request& req, httplib::Response& res) const;
    // Compiles the text and checks that there is something to play before the caller does any
    // rendering. SongOf is called for its exception alone; its result is dropped.
    std::shared_ptr<const CompiledText> CompiledSong(const json& body, int& track) {
        auto compiled = cache.Get(TextOf(body));
        track = Field<int>(body, "track", 0);
        SongOf(*compiled);
        if (compiled->Track(track) == nullptr)
            throw BadRequest{422, "the song has no track " + std::to_string(track)};
        return compiled;
    }
    // Holds the table's lock for the lookup only. The caller then takes the slot's own mutex, so a
    // long render does not hold up requests for other playbacks.
    std::shared_ptr<Slot> FindSlot(uint64_t id) {
        std::lock_guard lock(playbackMutex);
        auto it = playbacks.find(id);
        if (it == playbacks.end()) return nullptr;
        it->second->used = ++clock;
        return it->second;
    }
    uint64_t Keep(std::unique_ptr<Playback> p) {
        auto s = std::make_shared<Slot>();
        s->playback = std::move(p);
        std::lock_guard lock(playbackMutex);
        s->used = ++clock;
        // Makes room before adding, so the table never holds more than four. With `used` at 7, 3,
        // 9 and 5, the slot with 3 goes.
        if (playbacks.size() >= kPlaybacksKept) {
            auto oldest = std::min_element(
                playbacks.begin(), playbacks.end(),
                [](const auto& a, const auto& b) { return a.second->used < b.second->used; });
            // Drops the table's share alone: a request still rendering from this slot has its own
            // shared_ptr and finishes.
            playbacks.erase(oldest);
        }
        const uint64_t id = nextId++;
        playbacks.emplace(id, std::move(s));
        return id;
    }
    // Runs a handler, turning a bad request into its answer.
    template <class F> auto Handle(F f) {
        return [f](const httplib::Request& req, httplib::Response& res) {
            try {
                f(req, res);
            } catch (const BadRequest& e) {
                AnswerError(res, e.status, e.message);
            }
        };
    }
};

// Returns true when the request may go on; otherwise the 403 is already in `res`. The filter set
// in Routes returns the opposite.
bool Server::Impl::Allowed(const httplib::Request& req, httplib::Response& res) const {
    // Only this machine's own names for the server: a page of another site whose name was
    // made to point here (DNS rebinding) sends its own name.
    const std::string host = req.get_header_value("Host");
    // Appended, not ":" + to_string(...): gcc 12 at -O3 sees a false overlap in that form.
    std::string at = ":";
    at += std::to_string(port);
    auto refuse = [&res](const std::string& why) {
        res.status = 403;
        res.set_content("refused: " + why, "text/plain");
        return false;
    };
    // The port has to match as well: bound to 8123, "localhost:8123" passes, while "localhost" or
    // another port does not.
    if (host != "127.0.0.1" + at && host != "localhost" + at)
        return refuse("the studio answers only requests to 127.0.0.1" + at);
    // Opening an address cannot add a header, so the page and its files carry the token in the
    // query; calls to the API carry it in the header. rfind from position 0 can match at the start
    // only, which makes it a prefix test.
    const bool api = req.path.rfind("/api/", 0) == 0;
    const std::string given =
        api ? req.get_header_value(kTokenHeader) : req.get_param_value("token");
    if (!SameToken(given, token))
        return refuse("open the address that plinkfold-studio printed, with its token");
    return true;
}

void Server::Impl::Routes() {
    http.SetFilter(
        [this](const httplib::Request& req, httplib::Response& res) { return !Allowed(req, res); });
    // The four routes that look a text up in the compile cache, and so may have to compile it.
    http.SetCostly({"/api/compile", "/api/play", "/api/export", "/api/audition"});
    http.SetFinish([](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        res.set_header("X-Content-Type-Options", "nosniff");
        // The page's address has the token in its query; this keeps the browser from passing it on
        // in a Referer header.
        res.set_header("Referrer-Policy", "no-referrer");
        res.set_header("X-Frame-Options", "DENY");
        // Scripts run only when loaded from this server, so one written inline in the page would
        // be blocked; styles may be inline.
        res.set_header("Content-Security-Policy",
                       "default-src 'self'; img-src 'self' data:; style-src 'self' "
                       "'unsafe-inline'; frame-ancestors 'none'");
    });

    http.Get("/", [this](const httplib::Request&, httplib::Response& res) {
        const Asset* page = FindAsset("index.html");
        std::string html(page->data);
        // Fills the token in on a copy of the page made for this answer. 7 is the length of the
        // marker. The search goes on from where the token was put in, and a token in hex digits
        // cannot contain the marker again.
        for (size_t at = 0; (at = html.find("@TOKEN@", at)) != std::string::npos;)
            html.replace(at, 7, token);
        res.set_content(html, std::string(page->type));
    });
    http.Get(R"(/static/([a-z0-9/._-]+))", [](const httplib::Request& req, httplib::Response& res) {
        const Asset* a = FindAsset(req.matches[1].str());
        if (a == nullptr) {
            res.status = 404;
            return;
        }
        res.set_content(a->data.data(), a->data.size(), std::string(a->type));
    });

    http.Get("/api/file", [this](const httplib::Request& req, httplib::Response& res) {
        std::string error;
        auto disk = workspace.Read(error);
        if (!disk) return AnswerError(res, 500, error);
        const bool withText = req.get_param_value("text") != "0"; // ?text=0: the version only
        // The version is that of the bytes on disk, while the text has its line ends changed, so
        // the page must send this version back as `base` and cannot work it out from the text.
        AnswerJson(res,
                   {{"exists", disk->exists},
                    {"text", withText ? EditorLineEnds(disk->text) : ""}, // saving restores them
                    {"version", disk->version},
                    {"name", BaseName(workspace.Path())},
                    {"path", workspace.Path()},
                    {"key", AbsolutePath(workspace.Path())}});
    });

    http.Post("/api/compile", Handle([this](const httplib::Request& req, httplib::Response& res) {
                  const json body = ParseBody(req);
                  // SongOf is not called here, so a text without a song goes to CompileAnswer too
                  // and is not refused with 422.
                  auto compiled = cache.Get(TextOf(body));
                  AnswerJson(res, CompileAnswer(*compiled, Field<int>(body, "track", 0)));
              }));

    http.Post("/api/save", Handle([this](const httplib::Request& req, httplib::Response& res) {
                  const json body = ParseBody(req);
                  auto r = workspace.Save(TextOf(body), Field<std::string>(body, "base", ""),
                                          Field<bool>(body, "force", false));
                  switch (r.status) {
                  case Workspace::SaveStatus::Saved:
                      return AnswerJson(res, {{"version", r.version}});
                  case Workspace::SaveStatus::Conflict:
                      return AnswerJson(res, {{"conflict", true}, {"version", r.version}}, 409);
                  case Workspace::SaveStatus::Failed:
                      return AnswerError(res, 500, r.error);
                  }
              }));

    // The body is binary, so the id travels in a header.
    auto sendChunk = [](httplib::Response& res, const Chunk& c, uint64_t id) {
        res.set_header("X-Play-Id", std::to_string(id));
        res.set_content(ChunkBytes(c), "application/octet-stream");
    };
    // Without "frames", a tenth of a second: at 44100 that is 4410 frames, and a request is held
    // between 64 and 88200.
    auto framesOf = [](const json& body, uint32_t rate) {
        const auto frames = Field<uint32_t>(body, "frames", rate / 10);
        return std::clamp<uint32_t>(frames, 64, 2 * rate); // two seconds at most
    };

    http.Post(
        "/api/play",
        Handle([this, sendChunk, framesOf](const httplib::Request& req, httplib::Response& res) {
            const json body = ParseBody(req);
            int track = 0;
            auto compiled = CompiledSong(body, track);
            const uint32_t rate = RateOf(body);
            const auto muted = Field<ChannelMask>(body, "muted", 0);
            auto playback =
                std::make_unique<Playback>(compiled, track, Field<uint64_t>(body, "fromTick", 0),
                                           Field<bool>(body, "loop", true), rate, muted);
            // Rendered before Keep: no other request can know the playback yet, so no lock is
            // needed, and if something throws up to here the table is unchanged.
            const Chunk first = playback->Next(framesOf(body, rate), muted);
            const uint64_t id = Keep(std::move(playback));
            sendChunk(res, first, id);
            // The rate after clamping, which may differ from the one asked for.
            res.set_header("X-Play-Rate", std::to_string(rate));
        }));
    http.Post("/api/play/next", Handle([this, sendChunk, framesOf](const httplib::Request& req,
                                                                   httplib::Response& res) {
                  const json body = ParseBody(req);
                  const auto id = Field<uint64_t>(body, "id", 0);
                  auto s = FindSlot(id);
                  if (!s) throw BadRequest{404, "no such playback"};
                  // Two requests for the same playback render one after the other. FindSlot has
                  // released playbackMutex by now, so the two locks are not held together.
                  std::lock_guard lock(s->mutex);
                  // the rate the playback was made with bounds the frames asked for
                  sendChunk(res,
                            s->playback->Next(framesOf(body, s->playback->Rate()),
                                              Field<ChannelMask>(body, "muted", 0)),
                            id);
              }));
    http.Post("/api/play/stop", Handle([this](const httplib::Request& req, httplib::Response& res) {
                  const json body = ParseBody(req);
                  std::lock_guard lock(playbackMutex);
                  // An id that is unknown or already pushed out erases nothing and still gets 204,
                  // so stopping twice does no harm.
                  playbacks.erase(Field<uint64_t>(body, "id", 0));
                  res.status = 204;
              }));

    http.Post("/api/export", Handle([this](const httplib::Request& req, httplib::Response& res) {
                  const json body = ParseBody(req);
                  int track = 0;
                  auto compiled = CompiledSong(body, track);
                  const auto format = Field<std::string>(body, "format", "wav");
                  const auto muted = Field<ChannelMask>(body, "muted", 0);
                  const std::string name = WithoutExtension(BaseName(workspace.Path()));
                  std::vector<uint8_t> bytes;
                  if (format == "wav")
                      bytes = ExportWav(*compiled, track, muted);
                  else if (format == "vgm")
                      bytes = ExportVgm(*compiled, track, muted, name);
                  else
                      throw BadRequest{400, "the format is wav or vgm"};
                  // The format is "wav" or "vgm" by now, anything else having thrown above. For
                  // "tune.txt", track 0 as wav gives "tune.wav" and track 2 as vgm gives
                  // "tune-2.vgm".
                  const std::string file =
                      name +
                      (track == 0 ? std::string()
                                  : std::string("-").append(std::to_string(track))) +
                      "." + format;
                  res.set_header("Content-Disposition", "attachment; filename=\"" + file + "\"");
                  res.set_content(reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                                  format == "wav" ? "audio/wav" : "application/octet-stream");
              }));

    // One instrument on its own: the text with a track that plays one note of it, rendered
    // whole through the same models as a playback (a few seconds at most).
    http.Post("/api/audition",
              Handle([this, sendChunk](const httplib::Request& req, httplib::Response& res) {
                  const json body = ParseBody(req);
                  auto compiled = cache.Get(TextOf(body));
                  const play::SongView& song = SongOf(*compiled);
                  Audition a;
                  a.kind = Field<std::string>(body, "kind", "");
                  a.index = Field<int>(body, "index", 0);
                  a.note = Field<int>(body, "note", 0);
                  a.octave = Field<int>(body, "octave", 4);
                  a.length = Field<int>(body, "length", 4);
                  std::string error;
                  auto text = AuditionText(compiled->Text(), a, song, error);
                  if (!text) throw BadRequest{400, error};
                  // Compiled directly and not through the cache, as this text is made for one
                  // note.
                  auto heard =
                      std::make_shared<const CompiledText>(workspace.Path(), *text, runTime);
                  const play::SongView& alone = SongOf(*heard);
                  const int track = static_cast<int>(alone.Tracks().size()) - 1;
                  // The added track is expected last. If another one is there, it would be played
                  // in place of the instrument, so the request is refused.
                  if (alone.Tracks().back().name != kAuditionTrack)
                      throw BadRequest{422, "the instrument cannot be played on its own"};
                  const uint32_t rate = RateOf(body);
                  Playback playback(heard, track, 0, false, rate, 0);
                  // Asks for up to four seconds in one chunk, 176400 frames at 44100; the
                  // two-second limit of framesOf is not applied. The playback is local and never
                  // enters the table, hence the id 0.
                  sendChunk(res, playback.Next(4 * rate, 0), 0);
              }));
}

Server::Server(Workspace& workspace, std::string token, std::chrono::milliseconds runTime)
    : impl_(std::make_unique<Impl>(workspace, std::move(token), runTime)) {
    impl_->Routes();
}

// Defined here, where Impl is complete: the unique_ptr could not delete it from the header.
Server::~Server() = default;

bool Server::Bind(int port, std::string& error) {
    const int bound = impl_->http.Bind("127.0.0.1", port);
    if (bound > 0) {
        // The port really bound, which differs from the one asked for when that was 0.
        impl_->port = bound;
        return true;
    }
    // With port 0 no particular port was asked for, so the message names none and gives the
    // system's reason.
    error =
        port == 0 ? "cannot listen on 127.0.0.1: " + ReasonText(errno)
        : errno == EADDRINUSE
            ? "cannot listen on 127.0.0.1 port " + std::to_string(port) + ": it is in use"
            : "cannot listen on 127.0.0.1 port " + std::to_string(port) + ": " + ReasonText(errno);
    return false;
}

int Server::Port() const {
    return impl_->port;
}

std::string Server::Address() const {
    // Meaningful only after Bind has succeeded; until then the port in it is 0.
    return "http://127.0.0.1:" + std::to_string(impl_->port) + "/?token=" + impl_->token;
}

void Server::Run() {
    impl_->http.Run();
}

void Server::Stop() {
    impl_->http.Stop();
}

} // namespace plinkfold::studio

// The studio's HTTP server: the page and its API, for the browser on this machine only. It
// listens on 127.0.0.1, answers only requests that carry the run's token (in the address's
// query for the page and its files, in the X-Plinkfold-Token header for the API) and whose
// Host is 127.0.0.1 or localhost at its port, and never takes a file name from the page.
//
//   GET  /?token=T, /static/NAME?token=T      the page and its files
//   GET  /api/file                            {exists, text, version, name}
//   POST /api/compile  {text, track}          compileAnswer (answers.h)
//   POST /api/save     {text, base, force}    {version} | 409 {conflict, version}
//   POST /api/play     {text, track, fromTick, loop, rate, frames, muted}   a chunk, X-Play-Id
//   POST /api/play/next {id, frames, muted}   the next chunk
//   POST /api/play/stop {id}
//   POST /api/export   {text, track, format: "wav" | "vgm", muted}   the file
//   POST /api/audition {text, kind, index, note, octave, length, rate}   one chunk: a note of
//                      one instrument alone (instruments.h)
//
// A chunk (little-endian): u32 frames, u32 flags (1: the end), u32 marks, then per mark u32
// frame and u32 roll tick, then the frames as interleaved stereo f32.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "studio/compiled_text.h"
#include "studio/workspace.h"

namespace plinkfold::studio {

// The largest request body taken: a text of the largest size, escaped as JSON.
inline constexpr size_t kMaxRequestBytes = 2 * kMaxSourceBytes + (64 << 10);

// A fresh token of 128 random bits, as 32 hex digits.
std::string NewToken();

class Server {
  public:
    // A track's run for its summary and roll may take `runTime` (CompiledText).
    Server(Workspace& workspace, std::string token, std::chrono::milliseconds runTime = kRunTime);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds 127.0.0.1 at `port` (0: any free one); false with `error`.
    bool Bind(int port, std::string& error);
    int Port() const;
    // The page's address, with the token.
    std::string Address() const;
    // Serves until stop(); the requests being answered are finished first.
    void Run();
    // Safe from any thread, also before run() has started listening.
    void Stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace plinkfold::studio

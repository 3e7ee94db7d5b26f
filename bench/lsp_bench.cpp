// The language server's speeds and memory, in process, one core:
//   an edit to its diagnostics: the time from a full-text change of the document to the
//   publication of its diagnostics, on examples/demo.mml (goal: at most 20 ms) and on the
//   largest song the server takes: a text of its full bound (1 MiB) whose song data fills
//   the two pages (goal: at most 100 ms);
//   memory over 10,000 edits of the demo: the resident size after the first 1,000 and after
//   all of them (goal: flat, within 4 MiB).
// Prints the figures and ends with exit status 1 when a goal is missed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "lsp/analysis.h"
#include "lsp/server.h"

namespace {

using plinkfold::lsp::json;
using Clock = std::chrono::steady_clock;

std::string DemoText() {
    std::ifstream f(PLINKFOLD_SOURCE_DIR "/examples/demo.mml", std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The largest song: `notes` eighth notes over the six channels, padded with comment lines to
// the server's bound.
std::string LargeSong(int notes) {
    std::string s = ".TRACK 0 big\n.CHANNEL 0\n  T120 V20 L8\n";
    static const char* kNotes[] = {"c", "d", "e", "f", "g", "a", "b", "r"};
    for (int ch = 1; ch <= 6; ++ch) {
        s += ".CHANNEL " + std::to_string(ch) + "\n";
        for (int i = 0; i < notes / 6; ++i) {
            s += kNotes[i % 8];
            s += (i % 16 == 15) ? "\n" : " ";
        }
        s += "\n";
    }
    std::string pad = "; a comment line of the largest song, as long as the others are\n";
    while (s.size() + pad.size() < plinkfold::lsp::kMaxDocumentBytes - 64)
        s += pad;
    return s;
}

long ResidentKiB() {
    std::ifstream f("/proc/self/statm");
    long pages = 0, resident = 0;
    f >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Session {
    std::string uri = "file://" PLINKFOLD_SOURCE_DIR "/examples/bench-song.mml";
    int published = 0;
    plinkfold::lsp::Server server{[this](const std::string& body) {
                                      if (body.find("publishDiagnostics") != std::string::npos)
                                          ++published;
                                  },
                                  plinkfold::lsp::ServerOptions{}};
    int version = 0;
    Session(const std::string& text) {
        server.Handle({{"jsonrpc", "2.0"},
                       {"id", 1},
                       {"method", "initialize"},
                       {"params", {{"capabilities", json::object()}}}});
        server.Handle(
            {{"jsonrpc", "2.0"},
             {"method", "textDocument/didOpen"},
             {"params",
              {{"textDocument", {{"uri", uri}, {"version", ++version}, {"text", text}}}}}});
        server.Publish();
    }
    // One change and the publication it makes: the seconds it took.
    double Edit(const std::string& text) {
        const auto start = Clock::now();
        server.Handle({{"jsonrpc", "2.0"},
                       {"method", "textDocument/didChange"},
                       {"params",
                        {{"textDocument", {{"uri", uri}, {"version", ++version}}},
                         {"contentChanges", json::array({{{"text", text}}})}}}});
        server.Publish();
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
};

struct Figures {
    double median = 0, p95 = 0, max = 0;
};
Figures Times(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return {t[t.size() / 2], t[t.size() * 95 / 100], t.back()};
}

// Each edit changes the text and its diagnostics, as typing does: a misspelt keyword comes
// and goes at the end, so that every edit publishes.
std::string Edited(const std::string& text, int n) {
    return text + (n % 2 == 0 ? ".TRAK\n" : "\n");
}

} // namespace

int main() {
    bool ok = true;
    const std::string demo = DemoText();
    {
        Session s(demo);
        std::vector<double> times;
        const int before = s.published;
        for (int i = 0; i < 200; ++i)
            times.push_back(s.Edit(Edited(demo, i)));
        Figures f = Times(times);
        std::printf("demo song (%zu bytes): edit to diagnostics median %.2f ms, 95%% %.2f ms, max "
                    "%.2f ms (goal 20 ms)\n",
                    demo.size(), f.median * 1e3, f.p95 * 1e3, f.max * 1e3);
        ok = ok && f.p95 <= 0.020 && s.published - before == 200;
    }
    {
        // The most notes whose song data still fits the two pages.
        int notes = 6000;
        for (;;) {
            plinkfold::lsp::Analysis a("/tmp/largest.mml", LargeSong(notes + 300), {});
            if (a.Song() == nullptr) break;
            notes += 300;
        }
        const std::string big = LargeSong(notes);
        Session s(big);
        std::vector<double> times;
        for (int i = 0; i < 20; ++i)
            times.push_back(
                s.Edit(big.substr(0, big.size() - 1) + (i % 2 != 0 ? "x" : "y") + "\n"));
        Figures f = Times(times);
        std::printf("largest song (%zu bytes, %d notes): edit to diagnostics median %.2f ms, 95%% "
                    "%.2f ms, max %.2f ms (goal 100 ms)\n",
                    big.size(), notes, f.median * 1e3, f.p95 * 1e3, f.max * 1e3);
        ok = ok && f.p95 <= 0.100;
    }
    {
        Session s(demo);
        long after1000 = 0;
        for (int i = 0; i < 10000; ++i) {
            s.Edit(Edited(demo, i));
            if (i == 999) after1000 = ResidentKiB();
        }
        const long after10000 = ResidentKiB();
        std::printf("memory over 10000 edits of the demo: %ld KiB after 1000, %ld KiB after 10000 "
                    "(goal: within 4096 KiB), %d publications\n",
                    after1000, after10000, s.published);
        ok = ok && after10000 - after1000 <= 4096;
    }
    std::printf(ok ? "lsp goals: met\n" : "lsp goals: MISSED\n");
    return ok ? 0 : 1;
}

// Songs for the player's tests: MML text compiled in memory by the compiler and read back as
// the driver sees it, plus measurements on rendered frames.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "compile/compile.h"
#include "play/song_source.h"
#include "play/song_view.h"

namespace plinkfold::play::testing {

// Compiles `mml` (as song.mml) and returns the song; fails the test when it does not compile.
// With `header`, compiles with -h=NAME and reads the song with `readPrefix`.
inline SongView CompileSong(const std::string& mml, std::string* messages = nullptr,
                            std::optional<std::string> header = std::nullopt,
                            std::optional<std::string> readPrefix = std::nullopt) {
    MemoryFileSystem files;
    files.Add("song.mml", mml);
    Settings settings;
    settings.silent = true;
    if (header) {
        settings.header = true;
        settings.labelPrefix = *header;
    }
    CompileResult compiled = Compile("song.mml", files, settings);
    if (messages != nullptr) *messages = compiled.diagnostics.Text();
    EXPECT_TRUE(compiled.compiled) << compiled.diagnostics.Text();
    if (compiled.image.files.empty()) throw std::runtime_error("song wrote no song data");
    std::string error;
    auto view = SongView::Make(SongFilesOf(compiled).image, readPrefix, error);
    if (!view) throw std::runtime_error("song does not load: " + error);
    return std::move(*view);
}

// One side of interleaved stereo frames.
inline std::vector<double> Side(const std::vector<float>& frames, int which, size_t from = 0,
                                size_t to = SIZE_MAX) {
    std::vector<double> out;
    for (size_t i = from; 2 * i + 1 < frames.size() && i < to; ++i)
        out.push_back(frames[2 * i + static_cast<size_t>(which)]);
    return out;
}

inline double Rms(const std::vector<double>& x) {
    double mean = 0;
    for (double v : x)
        mean += v;
    mean /= static_cast<double>(std::max<size_t>(x.size(), 1));
    double sum = 0;
    for (double v : x)
        sum += (v - mean) * (v - mean);
    return std::sqrt(sum / static_cast<double>(std::max<size_t>(x.size(), 1)));
}

inline double DB(double ratio) {
    return 20.0 * std::log10(ratio);
}

// Frequency from rising crossings of the mean, interpolated, over the whole signal.
inline double MeasuredFrequency(const std::vector<double>& x, double rate) {
    double mean = 0;
    for (double v : x)
        mean += v;
    mean /= static_cast<double>(x.size());
    std::optional<double> first;
    double last = 0;
    int crossings = 0;
    for (size_t i = 1; i < x.size(); ++i) {
        double a = x[i - 1] - mean, b = x[i] - mean;
        if (a < 0 && b >= 0) {
            double t = static_cast<double>(i - 1) + a / (a - b);
            if (!first)
                first = t;
            else
                ++crossings;
            last = t;
        }
    }
    if (!first || crossings == 0) return 0;
    return crossings * rate / (last - *first);
}

} // namespace plinkfold::play::testing

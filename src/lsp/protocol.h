// The base protocol of the language server: messages framed by a Content-Length header, file
// URIs, and positions counted in UTF-16 code units as the protocol counts them.
#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plinkfold::lsp {

// The largest message read; a longer one is skipped and answered with an error. A document of
// the largest size the server compiles fits many times over, escaped.
inline constexpr size_t kMaxMessageBytes = 16 << 20;

// Reads framed messages from a stream.
class MessageReader {
  public:
    explicit MessageReader(std::istream& in) : in_(in) {}
    enum class Status { Message, Bad, End };
    struct Result {
        Status status = Status::End;
        std::string body; // the message, or what was wrong with the frame
    };
    // The next message; Bad for a frame without a length or one too long (answered at once,
    // its body skipped on the next call); End at the end of the input or at a frame cut short.
    Result Next();

  private:
    std::istream& in_;
    size_t skip_ = 0; // the body of a message too long, skipped before the next
};

// The frame of a message body.
std::string Frame(std::string_view body);

// The path of a file: URI, decoded; nullopt for another scheme.
std::optional<std::string> PathOfUri(std::string_view uri);
std::string UriOfPath(std::string_view path);

// The start of every line of a text (byte offsets), for converting positions.
class LineTable {
  public:
    explicit LineTable(std::string_view text);
    long Lines() const { return static_cast<long>(starts_.size()); }
    // The text of a line, without its line end ("" past the end).
    std::string_view Line(long line) const;
    // A protocol character (UTF-16 units) of a line as a byte column, clamped to the line.
    long ByteColumn(long line, long character) const;
    // A byte column of a line in UTF-16 units.
    long Character(long line, long byteColumn) const;

  private:
    std::string_view text_;
    std::vector<size_t> starts_;
};

} // namespace plinkfold::lsp

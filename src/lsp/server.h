// The language server: the documents the editor has open, compiled as they change, and the
// answers to the editor's requests. Messages come in as JSON texts and go out through a
// callback, so the same server runs on standard input and output or inside a test.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lsp/analysis.h"
#include "lsp/song_player.h"

namespace plinkfold::lsp {

using nlohmann::json;

struct ServerOptions {
    std::string player = DefaultPlayer(); // plinkfold-play
};

class Server {
  public:
    using Send = std::function<void(const std::string& body)>;
    Server(Send send, ServerOptions options);

    // Handles one message: its text as it came, or already parsed.
    void HandleText(std::string_view body);
    void Handle(const json& message);
    // A frame that carried no message: answered with an error.
    void BadFrame(const std::string& why);
    // Compiles and publishes each document changed since the last call, except those for
    // which `newerWaits` says that a newer text is already waiting.
    void Publish(const std::function<bool(const std::string& uri)>& newerWaits = {});

    bool Exited() const { return exited_; }
    // 0 after shutdown then exit, 1 after exit alone.
    int ExitCode() const { return shutdown_ ? 0 : 1; }

  private:
    struct Document {
        std::string uri, path, text;
        long version = 0;
        bool dirty = true;
        std::shared_ptr<const Analysis> analysis;
    };
    // The analysis that reads a document and the document's place among its files.
    struct Context {
        std::shared_ptr<const Analysis> analysis;
        int file = 0;
        const Document* document = nullptr;
    };

    void Request(const json& id, const std::string& method, const json& params);
    void Notification(const std::string& method, const json& params);
    void Reply(const json& id, json result);
    void Error(const json& id, int code, const std::string& message);
    void Notify(const std::string& method, json params);

    void Open(const json& params);
    void Change(const json& params);
    void Close(const json& params);
    // Marks for a new compile every document whose last compile read `path`.
    void MarkReaders(const std::string& path);
    void Compile(Document& d);
    std::optional<Context> ContextOf(const json& params);
    // The byte position of a protocol position in a context's file.
    std::optional<std::pair<long, long>> PositionOf(const Context& c, const json& position) const;
    json Range(const SourceIndex& index, int file, long line, long start, long end) const;
    json Location(const SourceIndex& index, int file, long line, long start, long end) const;

    json Initialize(const json& params);
    json Hover(const Context& c, long line, long column);
    json Definition(const Context& c, long line, long column);
    json References(const Context& c, long line, long column, bool declaration);
    json Symbols(const Context& c);
    json Folding(const Context& c);
    json SemanticTokens(const Context& c);
    json Completion(const Context& c, long line, long column);
    json CodeActions(const Context& c, long firstLine, long lastLine);
    void ExecuteCommand(const json& id, const json& params);

    json DiagnosticsOf(const Analysis& a, const std::string& path) const;

    Send send_;
    ServerOptions options_;
    SongPlayer player_;
    bool initialized_ = false, shutdown_ = false, exited_ = false;
    std::map<std::string, Document> documents_; // by URI
    std::map<std::string, json> published_;     // the diagnostics last sent, by URI
};

// Runs the server on `in` and `out` until exit or the end of the input: messages are read
// on a thread of their own, so that a change is not compiled while a newer one waits.
// Returns the exit status.
int RunServer(std::istream& in, std::ostream& out, ServerOptions options);

} // namespace plinkfold::lsp

/*
 * Answers a language client's JSON-RPC messages about open songs: it keeps the documents' texts,
 * compiles them to analyses, and builds hovers, definitions, outlines, completions, quick fixes
 * and diagnostics from those. RunServer reads messages into a queue on a second thread, handles
 * them one at a time on the calling thread, and publishes diagnostics after a message is handled.
 * Edits just mark documents dirty; ContextOf or Publish compiles them later. Requests are refused
 * before initialize and after shutdown, and exit ends the loop. Inside, lines count from 0 and
 * columns count bytes, and positions are converted from and to UTF-16 units at the edges.
 */
#include "lsp/server.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "base/files.h"
#include "base/text.h"
#include "base/version.h"
#include "lsp/protocol.h"
#include "lsp/reference.h"

namespace plinkfold::lsp {

namespace {

// The protocol's error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kServerNotInitialized = -32002;
// For a well-formed request whose work failed, as when the song does not compile or the player
// returns an error. Wrong arguments get kInvalidParams instead.
constexpr int kRequestFailed = -32803;

constexpr size_t kMaxPlayedShown = 1000; // roll notes looked at for one hover

// The order is part of what the client receives: a semantic token carries an index into this list,
// so TypeOf has to return the matching place. A note, for example, is sent as 5, which is
// "enumMember" here.
const std::vector<std::string> kTokenTypes = {"keyword",  "number",     "class",     "comment",
                                              "string",   "enumMember", "parameter", "property",
                                              "operator", "function",   "variable"};
// Modifiers travel as bits by place in this list, so "declaration" is bit 0 and SemanticTokens
// sends it as 1.
const std::vector<std::string> kTokenModifiers = {"declaration"};

int TypeOf(TokenKind k) {
    switch (k) {
    case TokenKind::Keyword:
        return 0;
    case TokenKind::Number:
        return 1;
    case TokenKind::Name:
        return 2;
    case TokenKind::Comment:
        return 3;
    case TokenKind::String:
        return 4;
    case TokenKind::Note:
        return 5;
    case TokenKind::Rest:
        return 6;
    case TokenKind::Command:
        return 7;
    case TokenKind::Operator:
        return 8;
    case TokenKind::Macro:
        return 9;
    case TokenKind::Label:
        return 10;
    }
    // Reached just for a value that the switch does not list, which is then coloured as a number.
    // A new kind needs its own case and, if no listed type fits, a new entry at the end of
    // kTokenTypes.
    return 1;
}

const std::vector<std::string> kCommandNames = {"plinkfold.play", "plinkfold.playFromCursor",
                                                "plinkfold.stop", "plinkfold.exportWav",
                                                "plinkfold.exportVgm"};

// A position's number, which must be a whole number.
long Whole(const json& j) {
    // The throw ends up in Handle: a request is answered with "bad parameters", a notification is
    // dropped without an answer.
    if (!j.is_number_integer() && !j.is_number_unsigned())
        throw std::invalid_argument("not a whole number");
    const auto v = j.get<int64_t>();
    // Clamps before narrowing, so the value fits a long of 32 bits too. A line of -7 becomes -1,
    // which PositionOf still refuses as negative, and one of 5000000000 becomes 1073741824, past
    // the end of a document of the size compiled here.
    return static_cast<long>(std::clamp<int64_t>(v, -1, 1L << 30));
}

// Strips the end alone, so the indentation of a data line survives in the hover's text block. Tabs
// at the end stay as well.
std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

// A wave's 32 samples (0-31) drawn in text, eight rows high.
std::string DrawWave(const std::vector<long>& values) {
    std::string out;
    for (int row = 7; row >= 0; --row) {
        // A row stands for a step of four, from 28 at the top down to 0. A sample of 13 is drawn
        // in the rows 0, 4, 8 and 12, and a sample of 0 still marks the bottom row, so the wave
        // has no gaps there.
        const long level = row * 4;
        out += Strprintf("%2ld |", level);
        for (long v : values)
            out += v >= level ? '#' : ' ';
        out += '\n';
    }
    // Three blanks put the corner under the bar of the rows above, whose level takes two places
    // and a blank.
    out += "   +" + std::string(values.size(), '-') + '\n';
    return out;
}

std::string SectionWord(SectionKind k) {
    return std::string(KeywordText(k));
}

// The token at the cursor, or the one that ends just before it.
const Token* TokenUnder(const SourceIndex& ix, int file, long line, long column) {
    const Token* t = ix.TokenAt(file, line, column);
    // A cursor right behind a word stands at the token's end, which is one past its last byte. For
    // a token over the columns 4 to 6 and a cursor at 7, the second look at 6 finds it. A token
    // that starts at the cursor wins over the one that ends there.
    if (t == nullptr && column > 0) t = ix.TokenAt(file, line, column - 1);
    return t;
}

std::string ValuesText(const std::vector<long>& values) {
    std::string out;
    for (long v : values) {
        if (!out.empty()) out += ' ';
        out += std::to_string(v);
    }
    return out;
}

} // namespace

// The player is built from the member options_, since the parameter has been moved from by then.
// Members are initialised in the order of their declaration, so options_ has to be declared before
// player_.
Server::Server(Send send, ServerOptions options)
    : send_(std::move(send)), options_(std::move(options)), player_(options_.player) {}

// The replace handler writes a replacement character for bytes that are not valid UTF-8. With the
// default handler, dump would throw on a song text in another encoding and the client would get no
// result. Error and Notify do the same.
void Server::Reply(const json& id, json result) {
    send_(json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}.dump(
        -1, ' ', false, json::error_handler_t::replace));
}

void Server::Error(const json& id, int code, const std::string& message) {
    send_(json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}}
              .dump(-1, ' ', false, json::error_handler_t::replace));
}

void Server::Notify(const std::string& method, json params) {
    send_(json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}}.dump(
        -1, ' ', false, json::error_handler_t::replace));
}

// The id is null because the message was not read, so there is no id to answer to.
void Server::BadFrame(const std::string& why) {
    Error(nullptr, kInvalidRequest, why);
}

void Server::HandleText(std::string_view body) {
    // The last argument turns exceptions off: text that is not JSON comes back as a discarded
    // value, tested next.
    json message = json::parse(body.begin(), body.end(), nullptr, false);
    if (message.is_discarded()) {
        Error(nullptr, kParseError, "the message is not JSON");
        return;
    }
    Handle(message);
}

void Server::Handle(const json& message) {
    if (exited_) return;
    if (message.is_array()) {
        // Batches are not part of the protocol.
        Error(nullptr, kInvalidRequest, "a batch of messages is not taken");
        return;
    }
    if (!message.is_object()) {
        Error(nullptr, kInvalidRequest, "a message must be an object");
        return;
    }
    auto idIt = message.find("id");
    auto methodIt = message.find("method");
    // Missing params become an empty object, so a handler that reads a required field with at()
    // throws, and the request is answered as bad parameters.
    const json params = message.contains("params") ? message["params"] : json::object();
    if (methodIt == message.end() || !methodIt->is_string()) {
        // A response to a request of ours (we send none), or nonsense.
        if (idIt == message.end() || message.contains("result") || message.contains("error"))
            return;
        Error(*idIt, kInvalidRequest, "a request without a method");
        return;
    }
    const std::string method = *methodIt;
    if (idIt == message.end()) {
        try {
            Notification(method, params);
        } catch (const std::exception&) {
            // A notification gets no answer, whatever is wrong with it.
        }
        return;
    }
    const json id = *idIt;
    // An id of another type, null included, cannot be echoed as a valid one, so the answer carries
    // a null id. The request itself is not run.
    if (!id.is_string() && !id.is_number_integer() && !id.is_number_unsigned()) {
        Error(nullptr, kInvalidRequest, "a request's id must be a number or a string");
        return;
    }
    // Handlers read fields with at() and get() and leave the checking to this catch. A handler
    // therefore has to do whatever may throw before it replies; a throw after the reply would give
    // the client two answers to one id.
    try {
        Request(id, method, params);
    } catch (const std::exception& e) {
        Error(id, kInvalidParams, std::string("bad parameters: ") + e.what());
    }
}

void Server::Notification(const std::string& method, const json& params) {
    // Tested ahead of the state check below, so exit is obeyed before initialize and after
    // shutdown too. It just sets the flag; RunServer sees it after Handle returns and leaves its
    // loop.
    if (method == "exit") {
        exited_ = true;
        return;
    }
    if (!initialized_ || shutdown_) return;
    if (method == "textDocument/didOpen")
        Open(params);
    else if (method == "textDocument/didChange")
        Change(params);
    else if (method == "textDocument/didClose")
        Close(params);
    // initialized, didSave, $/cancelRequest, $/setTrace and the rest need nothing.
}

void Server::Request(const json& id, const std::string& method, const json& params) {
    if (method == "initialize") {
        // A second initialize is refused in any later state, after shutdown too, because this test
        // comes before the test of shutdown_.
        if (initialized_) {
            Error(id, kInvalidRequest, "the server is initialised already");
            return;
        }
        initialized_ = true;
        Reply(id, Initialize(params));
        return;
    }
    if (!initialized_) {
        Error(id, kServerNotInitialized, "the server is not initialised yet");
        return;
    }
    if (shutdown_) {
        Error(id, kInvalidRequest, "the server is shutting down");
        return;
    }
    if (method == "shutdown") {
        shutdown_ = true;
        // Playback ends with shutdown and not with exit, since the process may go on for a while
        // until the client sends exit.
        player_.Stop();
        Reply(id, nullptr);
        return;
    }
    if (method == "workspace/executeCommand") {
        ExecuteCommand(id, params);
        return;
    }
    // Tested before the document is looked up, so an unknown method is answered as such and not as
    // bad parameters. A method added here also needs its own branch below: whatever reaches the
    // end of this function is answered as a request for references.
    static const std::set<std::string> kDocumentRequests = {
        "textDocument/hover",        "textDocument/definition",
        "textDocument/references",   "textDocument/documentSymbol",
        "textDocument/foldingRange", "textDocument/semanticTokens/full",
        "textDocument/completion",   "textDocument/codeAction"};
    if (kDocumentRequests.count(method) == 0) {
        Error(id, kMethodNotFound, "no such method: " + method);
        return;
    }
    auto c = ContextOf(params);
    // Methods whose result is a list answer "nothing" with an empty list, the others with null.
    // Semantic tokens need an object with an empty data list, made separately.
    const bool listAnswer =
        method == "textDocument/documentSymbol" || method == "textDocument/foldingRange" ||
        method == "textDocument/codeAction" || method == "textDocument/references";
    if (!c) {
        if (method == "textDocument/semanticTokens/full")
            Reply(id, json{{"data", json::array()}});
        else
            Reply(id, listAnswer ? json::array() : json(nullptr));
        return;
    }
    if (method == "textDocument/documentSymbol") return Reply(id, Symbols(*c));
    if (method == "textDocument/foldingRange") return Reply(id, Folding(*c));
    if (method == "textDocument/semanticTokens/full") return Reply(id, SemanticTokens(*c));
    // Handled before the position is read, because a code action request carries a range and no
    // position. Just the lines of the range count; the characters are ignored.
    if (method == "textDocument/codeAction") {
        const json& range = params.at("range");
        const long first = Whole(range.at("start").at("line"));
        const long last = Whole(range.at("end").at("line"));
        return Reply(id, CodeActions(*c, first, last));
    }
    auto at = PositionOf(*c, params.at("position"));
    if (!at) {
        Reply(id, listAnswer ? json::array() : json(nullptr));
        return;
    }
    if (method == "textDocument/hover") return Reply(id, Hover(*c, at->first, at->second));
    if (method == "textDocument/definition")
        return Reply(id, Definition(*c, at->first, at->second));
    if (method == "textDocument/completion")
        return Reply(id, Completion(*c, at->first, at->second));
    // The definition is included unless the client's context says otherwise, so a request without
    // a context gets the full list.
    bool declaration = true;
    if (params.contains("context") && params["context"].is_object() &&
        params["context"].contains("includeDeclaration"))
        declaration = params["context"]["includeDeclaration"].get<bool>();
    Reply(id, References(*c, at->first, at->second, declaration));
}

json Server::Initialize(const json& /*params*/) {
    json legend = {{"tokenTypes", kTokenTypes}, {"tokenModifiers", kTokenModifiers}};
    // What is promised here has to match the code below: the trigger characters are the openers
    // that Completion looks at, and the legend and command list come from the same vectors that
    // TypeOf and ExecuteCommand rely on. UTF-16 is named because LineTable converts columns to
    // those units.
    json capabilities = {
        {"positionEncoding", "utf-16"},
        {"textDocumentSync", {{"openClose", true}, {"change", 1}}},
        {"hoverProvider", true},
        {"definitionProvider", true},
        {"referencesProvider", true},
        {"documentSymbolProvider", true},
        {"foldingRangeProvider", true},
        {"semanticTokensProvider", {{"legend", legend}, {"full", true}}},
        {"completionProvider", {{"triggerCharacters", {".", "@", "^", "(", "/"}}}},
        {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}},
        {"executeCommandProvider", {{"commands", kCommandNames}}},
    };
    return {{"capabilities", capabilities},
            {"serverInfo", {{"name", "plinkfold-lsp"}, {"version", ProgramVersion()}}}};
}

// --- documents

void Server::Open(const json& params) {
    const json& doc = params.at("textDocument");
    const std::string uri = doc.at("uri").get<std::string>();
    // A URI that is not a file leaves the path empty. The document is kept and its edits are
    // followed, but Compile gives it no analysis, so it gets no diagnostics of its own.
    auto path = PathOfUri(uri);
    Document d;
    d.uri = uri;
    d.path = path ? AbsolutePath(*path) : std::string();
    d.text = doc.at("text").get<std::string>();
    if (doc.contains("version") && doc["version"].is_number_integer()) d.version = doc["version"];
    // Copied out first, because d is moved into the map before the path is needed. An open of a
    // URI that is already there replaces the old document whole.
    const std::string opened = d.path;
    documents_[uri] = std::move(d);
    MarkReaders(opened);
}

// Looks through the files read by the last analysis, so a document without one is passed over. It
// only sets the flag; the compile comes with the next request or Publish.
void Server::MarkReaders(const std::string& path) {
    // Songs that include this file see its new text.
    for (auto& [u, other] : documents_)
        if (other.analysis && std::count(other.analysis->FilesRead().begin(),
                                         other.analysis->FilesRead().end(), path))
            other.dirty = true;
}

void Server::Change(const json& params) {
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    auto it = documents_.find(uri);
    // A change for a document that was not opened has no text to apply to and is ignored.
    if (it == documents_.end()) return;
    Document& d = it->second;
    // Changes are applied in order, each to the text that the one before left. The line table
    // views d.text and is out of date after a replace, so it is built anew for each range edit.
    for (const json& change : params.at("contentChanges")) {
        if (!change.contains("range")) {
            d.text = change.at("text").get<std::string>();
            continue;
        }
        // An edit of a range, for a client that sends them anyway.
        LineTable lines(d.text);
        auto offset = [&](const json& p) {
            const long line = std::clamp(Whole(p.at("line")), 0L, lines.Lines() - 1);
            const long column = lines.ByteColumn(line, std::max(0L, Whole(p.at("character"))));
            return static_cast<size_t>(lines.Line(line).data() - d.text.data() + column);
        };
        const size_t from = offset(change["range"].at("start"));
        // Keeps the end from falling before the start; the unsigned length to - from would
        // otherwise wrap to a huge number and the replace would delete the rest of the text.
        const size_t to = std::max(from, offset(change["range"].at("end")));
        d.text.replace(from, to - from, change.at("text").get<std::string>());
    }
    if (params["textDocument"].contains("version") &&
        params["textDocument"]["version"].is_number_integer())
        d.version = params["textDocument"]["version"];
    // No compile here: a run of quick edits just sets the flag again, and the text is compiled
    // once when a result is needed.
    d.dirty = true;
    MarkReaders(d.path);
}

// Once the document is gone, its URI drops out of the next round of diagnostics unless an open
// song still reports on that file. Publish then sends an empty list for it if it had published
// one, which clears the client's display.
void Server::Close(const json& params) {
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    documents_.erase(uri);
    Publish();
}

void Server::Compile(Document& d) {
    // Cleared first and in any case, so a document without a path or of too great a size is not
    // tried again until it changes.
    d.dirty = false;
    if (d.path.empty() || d.text.size() > kMaxDocumentBytes) {
        d.analysis.reset();
        return;
    }
    // The texts of the other open documents go along by path, so that an included file is read as
    // it stands in the editor, saved or not. Documents without a path or over the size limit are
    // left out.
    std::map<std::string, std::string> open;
    for (const auto& [u, other] : documents_)
        if (&other != &d && !other.path.empty() && other.text.size() <= kMaxDocumentBytes)
            open[other.path] = other.text;
    d.analysis = std::make_shared<const Analysis>(d.path, d.text, open);
}

// newerWaits tells whether another change of a document is already queued. Such a document stays
// dirty and its old analysis serves for this round: with five queued edits of one song, Publish
// compiles it after the fifth. Without the function, as from Close, the dirty documents are all
// compiled.
void Server::Publish(const std::function<bool(const std::string& uri)>& newerWaits) {
    for (auto& [uri, d] : documents_)
        if (d.dirty && !(newerWaits && newerWaits(uri))) Compile(d);
    // Diagnostics by file: from each song, not from a file that an open song includes.
    std::set<std::string> included;
    // Starts at 1 because the first file read is the song itself. The comparison with the song's
    // own path keeps a song that is read again through an include from counting as included, which
    // would silence it.
    for (const auto& [uri, d] : documents_)
        if (d.analysis)
            for (size_t i = 1; i < d.analysis->FilesRead().size(); ++i)
                if (d.analysis->FilesRead()[i] != d.path)
                    included.insert(d.analysis->FilesRead()[i]);
    // Built in full before anything is sent. An open document gets an entry even when it has no
    // problems, so that the comparison with published_ below can tell "now empty" from "not looked
    // at".
    std::map<std::string, json> now;
    for (const auto& [uri, d] : documents_) {
        now.emplace(uri, json::array());
        if (d.path.empty()) continue;
        // There is no analysis for such a document, so this one message at its start is the whole
        // list.
        if (d.text.size() > kMaxDocumentBytes) {
            now[uri].push_back(
                {{"range",
                  {{"start", {{"line", 0}, {"character", 0}}},
                   {"end", {{"line", 0}, {"character", 0}}}}},
                 {"severity", 1},
                 {"source", "plinkfold"},
                 {"message",
                  Strprintf("The document is larger than %zu bytes, the most the server compiles",
                            kMaxDocumentBytes)}});
            continue;
        }
        // A file that an open song includes is not judged alone, as it may use macros or
        // instruments that the song defines elsewhere. Its problems come from the song's analysis.
        if (!d.analysis || included.count(d.path) != 0) continue;
        // Collects the files that this song's problems lie in, included ones too. A problem
        // without a position is put on the song itself.
        std::set<std::string> files;
        for (const Diagnostic& diag : d.analysis->Diagnostics().items)
            files.insert(diag.position ? diag.position->file : d.path);
        // Two songs that include one file may both report the same problem in it, so an item equal
        // to one already listed is dropped. For a file that is not open, now has no entry yet and
        // the new value is null, hence the switch to an array.
        for (const std::string& f : files) {
            json list = DiagnosticsOf(*d.analysis, f);
            json& into = now[UriOfPath(f)];
            if (into.is_null()) into = json::array();
            for (json& item : list)
                if (std::find(into.begin(), into.end(), item) == into.end()) into.push_back(item);
        }
    }
    for (auto& [uri, list] : now) {
        // An unchanged list is not sent again, and an empty list is not sent for a URI that has
        // nothing published. A URI that had problems and now has none passes both tests, and its
        // empty list clears them.
        auto it = published_.find(uri);
        if (it != published_.end() && it->second == list) continue;
        if (it == published_.end() && list.empty()) continue;
        json params = {{"uri", uri}, {"diagnostics", list}};
        if (auto d = documents_.find(uri); d != documents_.end())
            params["version"] = d->second.version;
        Notify("textDocument/publishDiagnostics", params);
        published_[uri] = list;
    }
    // Covers URIs that were published before but have no entry this time, such as closed documents
    // and included files without problems left. They are cleared with an empty list and forgotten,
    // and erase returns the next iterator, so the loop advances just in the other branch.
    for (auto it = published_.begin(); it != published_.end();) {
        if (now.count(it->first) == 0) {
            Notify("textDocument/publishDiagnostics",
                   {{"uri", it->first}, {"diagnostics", json::array()}});
            it = published_.erase(it);
        } else {
            ++it;
        }
    }
}

json Server::DiagnosticsOf(const Analysis& a, const std::string& path) const {
    const SourceIndex& index = a.Index();
    // Stays -1 when the index does not hold the path, as may be with a file that could not be
    // read. The range then comes from the diagnostic's own numbers, with no line table to clamp or
    // convert them.
    int file = -1;
    for (size_t i = 0; i < index.files.size(); ++i)
        if (index.files[i] == path) file = static_cast<int>(i);
    const LineTable* lines = file >= 0 ? &index.lines[static_cast<size_t>(file)] : nullptr;
    json out = json::array();
    static const std::regex kAlready("already the .* at (.+):([0-9]+)");
    // Tells whether the last error or warning went into this list. A note that follows is then
    // joined to it; after an error in another file the note is dropped, so it cannot stick to the
    // wrong message.
    bool lastHere = false;
    for (const Diagnostic& d : a.Diagnostics().items) {
        if (d.severity == Severity::Note) {
            // The system's reason belongs to the error before it.
            if (lastHere && !out.empty()) {
                std::string& message = out.back()["message"].get_ref<std::string&>();
                message += "\n" + Trimmed(d.text);
            }
            continue;
        }
        if (d.severity != Severity::Error && d.severity != Severity::Warning) continue;
        const std::string file2 = d.position ? d.position->file : a.Path();
        lastHere = file2 == path;
        if (!lastHere) continue;
        long line = d.position ? std::max(0L, d.position->line - 1) : 0;
        long start = d.position ? std::max(0L, d.position->column - 1) : 0;
        long end = start;
        if (lines) {
            line = std::min(line, lines->Lines() - 1);
            const std::string_view text = lines->Line(line);
            start = std::min<long>(start, static_cast<long>(text.size()));
            // Marks the whole token under the problem. A comment token is passed over, as it may
            // cover the rest of the line.
            if (const Token* t = index.TokenAt(file, line, start);
                t != nullptr && t->kind != TokenKind::Comment) {
                start = t->start;
                end = t->end;
            } else {
                // Without a token, marks up to the next blank: in "  xyz 4" from column 2 the
                // range is 2 to 5. If the start is itself a blank, the range runs to the end of
                // the line so that there is something to see.
                end = start;
                while (end < static_cast<long>(text.size()) &&
                       text[static_cast<size_t>(end)] != ' ' &&
                       text[static_cast<size_t>(end)] != '\t')
                    ++end;
                if (end == start) end = static_cast<long>(text.size());
            }
        }
        json item = {{"range", file >= 0 ? Range(index, file, line, start, end)
                                         : json{{"start", {{"line", line}, {"character", start}}},
                                                {"end", {{"line", line}, {"character", end}}}}},
                     {"severity", d.severity == Severity::Error ? 1 : 2},
                     {"source", "plinkfold"},
                     {"message", Trimmed(d.text)}};
        if (!d.warning.empty()) item["code"] = d.warning;
        std::smatch m;
        if (d.warning == "duplicate-name" && std::regex_search(d.text, m, kAlready)) {
            const std::string firstFile = AbsolutePath(m[1].str());
            const long firstLine = std::stol(m[2].str()) - 1;
            int ff = -1;
            // The message may give a full path or a bare file name, so both are compared. If
            // several files fit, the last one in the index is taken.
            for (size_t i = 0; i < index.files.size(); ++i)
                if (index.files[i] == firstFile ||
                    std::filesystem::path(index.files[i]).filename() == m[1].str())
                    ff = static_cast<int>(i);
            if (ff >= 0) {
                const LineTable& fl = index.lines[static_cast<size_t>(ff)];
                const long len = static_cast<long>(fl.Line(firstLine).size());
                item["relatedInformation"] =
                    json::array({{{"location", Location(index, ff, firstLine, 0, len)},
                                  {"message", "the first definition"}}});
            }
        }
        out.push_back(std::move(item));
    }
    return out;
}

// --- positions

std::optional<Server::Context> Server::ContextOf(const json& params) {
    // Requests read the newest text: a dirty document is compiled here, even if more changes wait
    // in the queue.
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    auto it = documents_.find(uri);
    if (it == documents_.end()) return std::nullopt;
    Document& d = it->second;
    if (d.dirty) Compile(d);
    // A file that an open song includes is read in the song's context.
    for (auto& [u, other] : documents_) {
        // The other documents have to be up to date too, since an edit may have added or removed
        // an include. The first open song found that includes this file supplies the context, with
        // the file's place in that song's index, so macros and instruments defined in the song are
        // found.
        if (&other == &d) continue;
        if (other.dirty) Compile(other);
        if (!other.analysis) continue;
        const auto& files = other.analysis->Index().files;
        for (size_t i = 1; i < files.size(); ++i)
            if (files[i] == d.path) return Context{other.analysis, static_cast<int>(i), &d};
    }
    // No analysis means a document without a path or over the size limit. Callers turn this into
    // an empty answer, ExecuteCommand into an error.
    if (!d.analysis) return std::nullopt;
    // File 0 is the song itself. The pointer refers into documents_, so a Context is good for the
    // request at hand and not beyond a change to that map.
    return Context{d.analysis, 0, &d};
}

std::optional<std::pair<long, long>> Server::PositionOf(const Context& c,
                                                        const json& position) const {
    const long line = Whole(position.at("line"));
    const long character = Whole(position.at("character"));
    const LineTable& lines = c.analysis->Index().lines[static_cast<size_t>(c.file)];
    // A line outside the text gives no position, while a character past the end of its line is
    // clamped to the end by ByteColumn.
    if (line < 0 || line >= lines.Lines() || character < 0) return std::nullopt;
    return std::make_pair(line, lines.ByteColumn(line, character));
}

// Takes byte columns and gives UTF-16 ones. After "aé" the byte column is 3, as é takes two bytes
// in UTF-8, and the character sent is 2.
json Server::Range(const SourceIndex& index, int file, long line, long start, long end) const {
    const LineTable& lines = index.lines[static_cast<size_t>(file)];
    return {{"start", {{"line", line}, {"character", lines.Character(line, start)}}},
            {"end", {{"line", line}, {"character", lines.Character(line, end)}}}};
}

json Server::Location(const SourceIndex& index, int file, long line, long start, long end) const {
    return {{"uri", UriOfPath(index.files[static_cast<size_t>(file)])},
            {"range", Range(index, file, line, start, end)}};
}

// --- hover

namespace {

// The time base (^D) in force at a token: the last ^D before it in its channel, else that of
// channel 0 of its track.
long TimeBaseAt(const SourceIndex& ix, const Token& t) {
    const Section* s = ix.SectionAt(t.file, t.line);
    if (s == nullptr) return 0;
    // -1 means that no ^D has been seen, which has to be kept apart from a ^D 0.
    long base = -1;
    for (const Token& other : ix.tokens) {
        // Compares addresses, so t must be the index's own token and not a copy; with a copy the
        // walk would not stop and would take in later ^D commands. It relies on the tokens
        // standing in reading order.
        if (&other == &t) break;
        if (other.file == s->file && other.line >= s->line && other.kind == TokenKind::Command &&
            other.text == "^D")
            base = other.value.value_or(0);
    }
    if (base >= 0) return base;
    if (s->kind == SectionKind::Channel && s->parent >= 0) {
        for (const Section& ch : ix.sections) {
            if (ch.kind != SectionKind::Channel || ch.parent != s->parent || ch.number != 0L)
                continue;
            // Channel 0 is walked to its end, so the last ^D in it counts, wherever it stands.
            for (const Token& other : ix.tokens)
                if (other.file == ch.file && other.line > ch.line && other.line <= ch.lastLine &&
                    other.kind == TokenKind::Command && other.text == "^D")
                    base = other.value.value_or(0);
        }
    }
    return std::max(0L, base);
}

std::string InstrumentText(const Section& s, Selects kind) {
    const char* command = kind == Selects::Wave         ? "@"
                          : kind == Selects::Envelope   ? "@E"
                          : kind == Selects::Modulation ? "^ME"
                                                        : "^PE";
    // Two numbers may appear here: the place, which is what the command takes, and the number
    // written in the heading. The text "@3 selects .WAVE 7 lead" means that @3 plays the block
    // headed 7.
    std::string out = Strprintf("**%s%d** selects `%s%s%s` (line %ld)\n\n", command, s.place,
                                SectionWord(s.kind).c_str(),
                                s.number ? (" " + std::to_string(*s.number)).c_str() : "",
                                s.name.empty() ? "" : (" " + s.name).c_str(), s.line + 1);
    if (s.kind == SectionKind::Wave) {
        out += Strprintf("```text\n%s```\n%zu samples: %s", DrawWave(s.values).c_str(),
                         s.values.size(), ValuesText(s.values).c_str());
    } else if (s.kind == SectionKind::Adsr) {
        out += "```text\n";
        for (const std::string& l : s.dataLines)
            out += Trimmed(l) + "\n";
        out += "```";
    } else {
        out += Strprintf("%zu values: %s", s.values.size(), ValuesText(s.values).c_str());
    }
    return out;
}

std::string DrumText(const Drum& d) {
    return Strprintf("**drum %d (%s)** of the `.PERC` kit (line %ld)\n\n```text\n%s\n```", d.number,
                     PitchClassName(d.number).c_str(), d.line + 1, Trimmed(d.text).c_str());
}

// The table's texts are string views, and %s needs a terminated string, so they are copied into
// temporaries that live until the call is done.
std::string CommandText(const CommandReference& r) {
    std::string out =
        Strprintf("`%s` — %s", std::string(r.syntax).c_str(), std::string(r.what).c_str());
    if (!r.range.empty()) out += Strprintf(". Values: %s", std::string(r.range).c_str());
    return out;
}

} // namespace

json Server::Hover(const Context& c, long line, long column) {
    const SourceIndex& ix = c.analysis->Index();
    const Token* t = TokenUnder(ix, c.file, line, column);
    if (t == nullptr) return nullptr;
    // Collects the markdown; a branch that finds nothing to say leaves it empty, and the answer is
    // then null instead of an empty box.
    std::string md;
    const Section* section = ix.SectionAt(t->file, t->line);
    switch (t->kind) {
    case TokenKind::Note:
    case TokenKind::Rest: {
        // In the drum kit a note letter heads a drum's line, so it is looked up as a drum number
        // and not searched for among the played notes.
        if (section != nullptr && section->kind == SectionKind::Perc) {
            if (const Drum* d = ix.DrumNumbered(t->value.value_or(-1))) md = DrumText(*d);
            break;
        }
        // Asks how the compiled song plays this token, which the text alone does not tell: a note
        // in a macro or a repeat may sound many times, in different octaves or modes.
        auto played = c.analysis->Played(*t, kMaxPlayedShown);
        if (played.empty()) {
            md = t->kind == TokenKind::Rest
                     ? "**rest**"
                     : "**" + PitchClassName(static_cast<int>(t->value.value_or(-1))) + "**";
            md += c.analysis->Song() != nullptr ? ": no track plays it"
                                                : ": the song did not compile, so nothing plays it";
            break;
        }
        const PlayedNote& p = played.front();
        // The mode in force when the note sounds decides whether it is a drum. The short heading
        // stands if the kit has no such drum; otherwise the drum's own text replaces it.
        if (p.note.mode == 1 && !p.note.IsRest()) {
            md = Strprintf("**drum %d (%s)**", p.note.note, PitchClassName(p.note.note).c_str());
            if (const Drum* d = ix.DrumNumbered(p.note.note)) md = DrumText(*d);
            md += "\n\n";
        } else if (p.note.IsRest()) {
            md = "**rest**\n\n";
        } else {
            md = Strprintf("**%s** (note %d%s)\n\n", play::RollNoteName(p.note).c_str(),
                           p.note.note, p.note.mode == 2 ? ", noise" : "");
        }
        md +=
            Strprintf("- length: %u ticks, %.3f s at %.1f quarter notes a minute, time base %ld\n",
                      p.note.length, p.seconds, p.beatsPerMinute, TimeBaseAt(ix, *t));
        md += Strprintf("- starts at tick %llu (%.3f s) of track %d, channel %d",
                        static_cast<unsigned long long>(p.note.tick), p.startSeconds, p.track,
                        p.channel);
        // A count that reaches the limit may have been cut off there, hence "at least".
        if (played.size() > 1)
            md += Strprintf("\n- played %s%zu times; the first shown",
                            played.size() >= kMaxPlayedShown ? "at least " : "", played.size());
        break;
    }
    case TokenKind::Command:
    case TokenKind::Operator: {
        // Letters inside other sections, such as drum lines, get no command reference. A token
        // outside of any section still gets one.
        if (section != nullptr && section->kind != SectionKind::Channel) break;
        const CommandReference* r = CommandNamed(t->text);
        if (r == nullptr) break;
        md = CommandText(*r);
        if (t->selects != Selects::None) {
            // A selecting command without a number keeps its reference text, with no instrument
            // below it.
            if (!t->value) break;
            if (const Section* s = ix.Instrument(t->selects, *t->value))
                md += "\n\n" + InstrumentText(*s, t->selects);
            else
                md += Strprintf("\n\nThe song defines no such instrument (%ld)", *t->value);
        }
        break;
    }
    case TokenKind::Macro: {
        // The reference of the call is shown just when the name is unknown, followed by the
        // reason; a macro that is found replaces it with its definition.
        md = CommandText(*CommandNamed("("));
        if (const lsp::Definition* d = ix.Macro(t->text))
            md = Strprintf("**macro %s** (line %ld)\n\n```text\n%s=%s\n```", d->name.c_str(),
                           d->line + 1, d->name.c_str(), d->body.c_str());
        else
            md += Strprintf("\n\nNo macro is named \"%s\"", t->text.c_str());
        break;
    }
    case TokenKind::Label: {
        if (const lsp::Definition* d = ix.Label(t->text))
            md = Strprintf("**label %s** (line %ld)", d->name.c_str(), d->line + 1);
        else
            md = Strprintf("No label line defines \"%s\"", t->text.c_str());
        break;
    }
    case TokenKind::Keyword: {
        // Taken from the line itself and upper-cased, so a keyword typed in small letters still
        // matches the table.
        std::string word(ix.lines[static_cast<size_t>(t->file)].Line(t->line).substr(
            static_cast<size_t>(t->start), static_cast<size_t>(t->end - t->start)));
        // The cast to unsigned char matters: toupper is undefined for the negative values that
        // bytes above 127 have where char is signed.
        std::transform(word.begin(), word.end(), word.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
        for (const KeywordReference& k : Keywords())
            if (k.keyword == word)
                md = Strprintf("`%s` — %s", word.c_str(), std::string(k.what).c_str());
        break;
    }
    default:
        break;
    }
    if (md.empty()) return nullptr;
    return {{"contents", {{"kind", "markdown"}, {"value", md}}},
            {"range", Range(ix, t->file, t->line, t->start, t->end)}};
}

// --- definitions and references

json Server::Definition(const Context& c, long line, long column) {
    const SourceIndex& ix = c.analysis->Index();
    const Token* t = TokenUnder(ix, c.file, line, column);
    if (t == nullptr) return nullptr;
    if (t->kind == TokenKind::Macro || t->kind == TokenKind::Label) {
        const lsp::Definition* d =
            t->kind == TokenKind::Macro ? ix.Macro(t->text) : ix.Label(t->text);
        if (d == nullptr) return nullptr;
        return Location(ix, d->file, d->line, d->start, d->end);
    }
    if (t->kind == TokenKind::Command && t->selects != Selects::None && t->value) {
        const Section* s = ix.Instrument(t->selects, *t->value);
        if (s == nullptr) return nullptr;
        // A section without a name has no name range to jump to, so its whole heading line is the
        // target.
        return s->name.empty()
                   ? Location(ix, s->file, s->line, 0,
                              static_cast<long>(
                                  ix.lines[static_cast<size_t>(s->file)].Line(s->line).size()))
                   : Location(ix, s->file, s->line, s->nameStart, s->nameEnd);
    }
    if (t->kind == TokenKind::Note) {
        // A note leads somewhere just when it is a drum. If the song plays it, the mode of its
        // first playing decides; if nothing plays it, the token's own drumMode does, so the jump
        // still works in a song that does not compile.
        std::optional<long> drum;
        auto played = c.analysis->Played(*t, 1);
        if (!played.empty() && played.front().note.mode == 1)
            drum = played.front().note.note;
        else if (played.empty() && t->drumMode)
            drum = t->value;
        if (!drum) return nullptr;
        const Drum* d = ix.DrumNumbered(*drum);
        if (d == nullptr) return nullptr;
        return Location(
            ix, d->file, d->line, 0,
            static_cast<long>(ix.lines[static_cast<size_t>(d->file)].Line(d->line).size()));
    }
    return nullptr;
}

json Server::References(const Context& c, long line, long column, bool declaration) {
    const SourceIndex& ix = c.analysis->Index();
    json out = json::array();
    const Token* t = TokenUnder(ix, c.file, line, column);
    if (t == nullptr) return out;
    if (t->kind == TokenKind::Macro || t->kind == TokenKind::Label) {
        // Names are compared exactly and within one kind, so a label and a macro of the same name
        // stay apart. Definitions are tokens too and are left out when the client does not want
        // them.
        for (const Token& other : ix.tokens)
            if (other.kind == t->kind && other.text == t->text &&
                (declaration || !other.definition))
                out.push_back(Location(ix, other.file, other.line, other.start, other.end));
        return out;
    }
    if (t->kind == TokenKind::Command && t->selects != Selects::None && t->value) {
        if (declaration)
            if (const Section* s = ix.Instrument(t->selects, *t->value))
                out.push_back(Location(ix, s->file, s->line, s->nameStart, s->nameEnd));
        // Both the kind of instrument and the number have to agree: @3 finds other uses of
        // waveform 3 but not @E3.
        for (const Token& other : ix.tokens)
            if (other.kind == TokenKind::Command && other.selects == t->selects &&
                other.value == t->value)
                out.push_back(Location(ix, other.file, other.line, other.start, other.end));
    }
    return out;
}

// --- outline, folding, highlighting

json Server::Symbols(const Context& c) {
    const SourceIndex& ix = c.analysis->Index();
    json out = json::array();
    std::map<int, size_t> placed; // section index -> place in `out` (tracks and envelopes)
    auto symbol = [&](const Section& s) {
        const LineTable& lines = ix.lines[static_cast<size_t>(s.file)];
        std::string name = SectionWord(s.kind);
        if (s.number) name += " " + std::to_string(*s.number);
        if (!s.name.empty()) name += " " + s.name;
        // Stays as set for the kinds that the switch does not name, among them the .ADSR blocks.
        int kind = 14;
        switch (s.kind) {
        case SectionKind::Track:
        case SectionKind::SubTrack:
            kind = 2;
            break;
        case SectionKind::Channel:
            kind = 5;
            break;
        case SectionKind::Wave:
            kind = 18;
            break;
        case SectionKind::Envelope:
            kind = 3;
            break;
        case SectionKind::Perc:
            kind = 23;
            break;
        default:
            break;
        }
        // Keeps the end from falling before the heading. The protocol wants the selection inside
        // the range, so the range runs from column 0 to the end of its last line.
        const long last = std::max(s.line, s.lastLine);
        json range = {
            {"start", {{"line", s.line}, {"character", 0}}},
            {"end",
             {{"line", last},
              {"character", lines.Character(last, static_cast<long>(lines.Line(last).size()))}}}};
        json selection = s.name.empty() ? Range(ix, s.file, s.line, 0,
                                                static_cast<long>(lines.Line(s.line).size()))
                                        : Range(ix, s.file, s.line, s.nameStart, s.nameEnd);
        json sym = {{"name", name},
                    {"kind", kind},
                    {"range", range},
                    {"selectionRange", selection},
                    {"children", json::array()}};
        if (s.place >= 0) sym["detail"] = Strprintf("place %d", s.place);
        return sym;
    };
    for (size_t i = 0; i < ix.sections.size(); ++i) {
        const Section& s = ix.sections[i];
        if (s.file != c.file) continue;
        json sym = symbol(s);
        // Macros and labels become children of the channel whose lines hold them. The heading line
        // itself is excluded, the last line included.
        if (s.kind == SectionKind::Channel) {
            for (const lsp::Definition& m : ix.macros)
                if (m.file == s.file && m.line > s.line && m.line <= s.lastLine)
                    sym["children"].push_back(
                        {{"name", m.name},
                         {"kind", 12},
                         {"detail", m.body},
                         {"range", Range(ix, m.file, m.line, m.start, m.end)},
                         {"selectionRange", Range(ix, m.file, m.line, m.start, m.end)}});
            for (const lsp::Definition& l : ix.labels)
                if (l.file == s.file && l.line > s.line && l.line <= s.lastLine)
                    sym["children"].push_back(
                        {{"name", l.name},
                         {"kind", 20},
                         {"range", Range(ix, l.file, l.line, l.start, l.end)},
                         {"selectionRange", Range(ix, l.file, l.line, l.start, l.end)}});
        }
        // Relies on a parent standing before its children in the index. A section whose parent
        // lies in another file finds no entry here and is listed at the top level. The map keeps
        // places and not pointers, since out moves its elements as it grows.
        auto parent = placed.find(s.parent);
        if (s.parent >= 0 && parent != placed.end()) {
            json& p = out[parent->second];
            p["children"].push_back(std::move(sym));
            // The parent's range holds its children.
            const json& end = p["children"].back()["range"]["end"];
            if (end["line"].get<long>() > p["range"]["end"]["line"].get<long>())
                p["range"]["end"] = end;
            continue;
        }
        if (s.kind == SectionKind::Track || s.kind == SectionKind::SubTrack ||
            s.kind == SectionKind::Envelope)
            placed[static_cast<int>(i)] = out.size();
        out.push_back(std::move(sym));
    }
    return out;
}

json Server::Folding(const Context& c) {
    const SourceIndex& ix = c.analysis->Index();
    const LineTable& lines = ix.lines[static_cast<size_t>(c.file)];
    json out = json::array();
    // A line counts as blank if it is empty, has just blanks and tabs, or starts with a semicolon
    // after them.
    auto blank = [&](long l) {
        for (char ch : lines.Line(l))
            if (ch != ' ' && ch != '\t') return ch == ';';
        return true;
    };
    std::map<int, long> ends; // tracks and envelopes fold over their channels and blocks
    for (size_t i = 0; i < ix.sections.size(); ++i) {
        const Section& s = ix.sections[i];
        if (s.file != c.file) continue;
        long last = s.lastLine;
        // Trailing blank and comment lines stay out of the fold and remain visible, as they often
        // belong to the section that follows. The heading line is the lower limit.
        while (last > s.line && blank(last))
            --last;
        // A section raises its parent's end as well as its own, in either order, because the
        // maximum is taken both times. A track whose channels end at 9 and 17 folds to 17.
        if (s.parent >= 0) ends[s.parent] = std::max(ends[s.parent], last);
        ends[static_cast<int>(i)] = std::max(ends[static_cast<int>(i)], last);
    }
    for (const auto& [i, last] : ends) {
        const Section& s = ix.sections[static_cast<size_t>(i)];
        // Drops one-line regions, which have nothing to fold, and parents that lie in another file
        // but got an entry through their children.
        if (s.file == c.file && last > s.line)
            out.push_back({{"startLine", s.line}, {"endLine", last}, {"kind", "region"}});
    }
    return out;
}

json Server::SemanticTokens(const Context& c) {
    const SourceIndex& ix = c.analysis->Index();
    const LineTable& lines = ix.lines[static_cast<size_t>(c.file)];
    std::vector<long> data;
    long lastLine = 0, lastStart = 0;
    for (const Token& t : ix.tokens) {
        if (t.file != c.file || t.end <= t.start) continue;
        const long start = lines.Character(t.line, t.start);
        const long length = lines.Character(t.line, t.end) - start;
        // The steps cannot be negative, so a token that lies before the last one sent is left out.
        // Sending it would shift the tokens after it.
        if (t.line < lastLine || (t.line == lastLine && start < lastStart)) continue;
        data.push_back(t.line - lastLine);
        data.push_back(t.line == lastLine ? start - lastStart : start);
        data.push_back(length);
        data.push_back(TypeOf(t.kind));
        data.push_back(t.definition ? 1 : 0);
        lastLine = t.line;
        lastStart = start;
    }
    return {{"data", data}};
}

// --- completion

json Server::Completion(const Context& c, long line, long column) {
    const SourceIndex& ix = c.analysis->Index();
    const LineTable& lines = ix.lines[static_cast<size_t>(c.file)];
    // Just the text up to the cursor decides what is offered; what follows it is neither looked at
    // nor replaced.
    const std::string before(lines.Line(line).substr(0, static_cast<size_t>(column)));
    json items = json::array();
    auto edit = [&](long from) { return Range(ix, c.file, line, from, column); };
    // The edit replaces the text from the given column to the cursor. The filter text is the full
    // new text, because the client compares it with what stands in that range, opener included
    // where the range starts at one.
    auto add = [&](const std::string& label, int kind, const std::string& detail,
                   const std::string& documentation, const std::string& text, long from) {
        json item = {{"label", label},
                     {"kind", kind},
                     {"detail", detail},
                     {"filterText", text},
                     {"textEdit", {{"range", edit(from)}, {"newText", text}}}};
        if (!documentation.empty())
            item["documentation"] = {{"kind", "markdown"}, {"value", documentation}};
        items.push_back(std::move(item));
    };
    // A dot as the first character, with no blank since, means that a keyword is being typed. The
    // edit starts at the dot, so ".WA" becomes ".WAVE" and not ".WA.WAVE".
    const size_t firstNonBlank = before.find_first_not_of(" \t");
    // Section keywords at the start of a line.
    if (firstNonBlank != std::string::npos && before[firstNonBlank] == '.' &&
        before.find_first_of(" \t", firstNonBlank) == std::string::npos) {
        for (const KeywordReference& k : Keywords())
            add(std::string(k.keyword), 14, std::string(k.what), {}, std::string(k.keyword),
                static_cast<long>(firstNonBlank));
        return {{"isIncomplete", false}, {"items", items}};
    }
    // The word being typed and what opens it.
    size_t word = before.size();
    // Walks back over letters, digits and underscores to the start of the word, so the byte before
    // it shows what was opened. At the start of the line there is none and the opener is 0.
    while (word > 0 &&
           (std::isalnum(static_cast<unsigned char>(before[word - 1])) || before[word - 1] == '_'))
        --word;
    const char opener = word > 0 ? before[word - 1] : 0;
    // The bracket is already typed, so the edit starts behind it and adds the closing one: "(ba"
    // with a macro bass becomes "(bass)". Labels work the same way with the slash.
    if (opener == '(') {
        for (const lsp::Definition& m : ix.macros)
            add(m.name, 3, m.name + "=" + m.body, {}, m.name + ")", static_cast<long>(word));
        return {{"isIncomplete", false}, {"items", items}};
    }
    if (opener == '/') {
        for (const lsp::Definition& l : ix.labels)
            add(l.name, 18, Strprintf("label, line %ld", l.line + 1), {}, l.name + "/",
                static_cast<long>(word));
        return {{"isIncomplete", false}, {"items", items}};
    }
    // Instrument numbers after their commands.
    static const std::regex kInstrument("(@E|@|\\^ME|\\^PE)([0-9]*)$", std::regex::icase);
    std::smatch m;
    // The match takes the command and the digits typed so far, and the edit replaces both. In
    // "V9@E1" it starts at byte 2, so choosing @E12 replaces "@E1". The commands offered further
    // below are added to the same list.
    if (std::regex_search(before, m, kInstrument)) {
        std::string command = m[1].str();
        std::transform(command.begin(), command.end(), command.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
        const Selects kind = command == "@"     ? Selects::Wave
                             : command == "@E"  ? Selects::Envelope
                             : command == "^ME" ? Selects::Modulation
                                                : Selects::PitchEnvelope;
        const long from = static_cast<long>(m.position(0));
        for (const Section& s : ix.sections) {
            if (s.place < 0) continue;
            // Places are counted within a kind, so a waveform and an envelope can both have place
            // 3. Asking the index and comparing addresses keeps just the sections that this
            // command selects.
            if (ix.Instrument(kind, s.place) != &s) continue;
            const std::string text = command + std::to_string(s.place);
            add(text, 12,
                SectionWord(s.kind) + (s.number ? " " + std::to_string(*s.number) : "") +
                    (s.name.empty() ? "" : " " + s.name),
                InstrumentText(s, kind), text, from);
        }
    }
    // Commands with their reference line, and macro calls.
    const bool caret = opener == '^' || (word < before.size() && before[word] == '^');
    long from = column;
    // After "^" or "@" the edit starts at that sign, as the command's letters contain it.
    // Otherwise the command is inserted at the cursor and nothing is replaced.
    if (opener == '^' || opener == '@') from = static_cast<long>(word - 1);
    for (const CommandReference& r : Commands()) {
        if ((opener == '^' || opener == '@') && r.letters.front() != opener) continue;
        // These two need a name, which a bare sign would lack. Macro calls are offered whole
        // below, and labels once the slash is typed.
        if (r.letters == "/" || r.letters == "(") continue;
        std::string text(r.letters);
        add(text, 24,
            std::string(r.syntax) + (r.range.empty() ? "" : "  (" + std::string(r.range) + ")"),
            CommandText(r), text, from);
    }
    if (!caret && opener != '@')
        for (const lsp::Definition& mac : ix.macros)
            add("(" + mac.name + ")", 3, mac.name + "=" + mac.body, {}, "(" + mac.name + ")",
                column);
    return {{"isIncomplete", false}, {"items", items}};
}

// --- code actions

json Server::CodeActions(const Context& c, long firstLine, long lastLine) {
    const SourceIndex& ix = c.analysis->Index();
    const std::string& path = ix.files[static_cast<size_t>(c.file)];
    const LineTable& lines = ix.lines[static_cast<size_t>(c.file)];
    json out = json::array();
    // A label of the wrong case names both in quotes; the other did-you-means start with
    // the word they would change.
    static const std::regex kQuoted("\"([^\"]+)\"[^\"]*did you mean \"([^\"]+)\"");
    // Takes the first word of the message and the suggestion before the question mark: ".WAEV is
    // unknown, did you mean .WAVE?" gives .WAEV and .WAVE. The fixes hang on the wording of the
    // messages, so a reworded one silently loses its fix.
    static const std::regex kLeading("^(\\S+) .*did you mean ([^ ?]+)\\?");
    static const std::regex kJoined("followed by the name (\\S+);");
    // Built by the same function as the published diagnostics, so the one attached to a fix
    // matches what the client already shows.
    for (const json& d : DiagnosticsOf(*c.analysis, path)) {
        const long line = d["range"]["start"]["line"];
        if (line < firstLine || line > lastLine) continue;
        const std::string message = d["message"];
        std::smatch m;
        std::string from, to;
        // The quoted form is tried first, as a message with quotes could also fit the looser
        // pattern, which would then take its first word for the name.
        if (std::regex_search(message, m, kQuoted) || std::regex_search(message, m, kLeading)) {
            from = m[1].str();
            to = m[2].str();
        } else {
            continue;
        }
        // A keyword run into its name gets the blank between them.
        if (std::regex_search(message, m, kJoined)) to += " " + m[1].str();
        const std::string_view text = lines.Line(line);
        // The occurrence nearest the diagnostic.
        const long near = lines.ByteColumn(line, d["range"]["start"]["character"].get<long>());
        size_t best = std::string::npos;
        // The word may stand more than once in the line. With hits at 2 and 14 and the diagnostic
        // at 12, the distances are 10 and 2 and the second is taken; on a tie the earlier one
        // stays. Without a hit there is no fix.
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
            if (best == std::string::npos ||
                std::labs(static_cast<long>(at) - near) < std::labs(static_cast<long>(best) - near))
                best = at;
        if (best == std::string::npos) continue;
        json change = {{"range", Range(ix, c.file, line, static_cast<long>(best),
                                       static_cast<long>(best + from.size()))},
                       {"newText", to}};
        out.push_back({{"title", "Change " + from + " to " + to},
                       {"kind", "quickfix"},
                       {"isPreferred", true},
                       {"diagnostics", json::array({d})},
                       {"edit", {{"changes", {{UriOfPath(path), json::array({change})}}}}}});
    }
    return out;
}

// --- commands

void Server::ExecuteCommand(const json& id, const json& params) {
    const std::string command = params.at("command").get<std::string>();
    const json arguments = params.contains("arguments") ? params["arguments"] : json::array();
    if (std::find(kCommandNames.begin(), kCommandNames.end(), command) == kCommandNames.end()) {
        Error(id, kInvalidParams, "no such command: " + command);
        return;
    }
    // Comes before the arguments are checked, since stopping needs no document.
    if (command == "plinkfold.stop") {
        Reply(id, {{"stopped", player_.Stop()}});
        return;
    }
    if (!arguments.is_array() || arguments.empty() || !arguments[0].is_string()) {
        Error(id, kInvalidParams, command + " takes the document's URI");
        return;
    }
    // Wraps the URI in the shape of a request's params, so the lookup and the compile are the same
    // as for a hover.
    auto c = ContextOf({{"textDocument", {{"uri", arguments[0]}}}});
    if (!c) {
        Error(id, kInvalidParams, "the document is not open, or too large");
        return;
    }
    const Analysis& root = *c->analysis;
    // For an included file this is the song that includes it, so play and export work from either
    // document.
    const std::string& song = root.Path();
    // The text that was analysed and not the file on disk, so unsaved edits are heard and
    // exported.
    auto songText = [&]() { return root.Index().texts[0]; };
    if (root.Song() == nullptr) {
        Error(id, kRequestFailed, "the song does not compile to song data: see its diagnostics");
        return;
    }
    int track = 0;
    double from = 0;
    if (command == "plinkfold.playFromCursor" && arguments.size() > 1) {
        auto at = PositionOf(*c, arguments[1]);
        if (at) {
            const SourceIndex& ix = root.Index();
            // The track around the cursor is the fallback, played from its start if no played note
            // follows.
            if (const Section* s = ix.SectionAt(c->file, at->first))
                track = root.TrackOf(*s).value_or(0);
            // The first note at or after the cursor that a track plays.
            for (const Token& t : ix.tokens) {
                if (t.file != c->file || (t.kind != TokenKind::Note && t.kind != TokenKind::Rest))
                    continue;
                // Skips tokens that end at or before the cursor, but takes the one it stands in:
                // with the cursor at 5, a note over 3 to 5 is passed over and one over 4 to 7 is
                // chosen. Notes that nothing plays are passed over too.
                if (t.line < at->first || (t.line == at->first && t.end <= at->second)) continue;
                auto played = root.Played(t, 1);
                if (played.empty()) continue;
                track = played.front().track;
                from = played.front().startSeconds;
                break;
            }
        }
    } else if ((command == "plinkfold.play") && arguments.size() > 1 &&
               arguments[1].is_number_integer()) {
        track = arguments[1];
    }
    if (command == "plinkfold.play" || command == "plinkfold.playFromCursor") {
        std::string error = player_.Play(song, songText(), track, from);
        // The player reports failure by a text, so an empty string means success. Export below
        // follows the same rule.
        if (!error.empty())
            Error(id, kRequestFailed, error);
        else
            Reply(id, {{"track", track}, {"from", from}});
        return;
    }
    const bool vgm = command == "plinkfold.exportVgm";
    // Just the two export commands get this far. Without a second argument the file lands beside
    // the song, tune.mml giving tune.vgm or tune.wav.
    std::string out = std::filesystem::path(song).replace_extension(vgm ? ".vgm" : ".wav").string();
    if (arguments.size() > 1 && arguments[1].is_string())
        out = AbsolutePath(arguments[1].get<std::string>());
    if (arguments.size() > 2 && arguments[2].is_number_integer()) track = arguments[2];
    // Checked after the argument is applied, so it covers both the default name and a chosen one,
    // before anything is written.
    if (out == song) {
        Error(id, kInvalidParams, "the export would overwrite the song");
        return;
    }
    std::string error = player_.Export(song, songText(), track, vgm, out);
    if (!error.empty())
        Error(id, kRequestFailed, error);
    else
        Reply(id, {{"file", out}});
}

// --- the loop

namespace {

// What the reader hands over: a parsed message, a bad frame with its reason in why, or the end of
// the input. A message that is not JSON arrives as Bad with the marker "parse".
struct Incoming {
    enum class Kind { Message, Bad, End } kind = Kind::End;
    json message;
    std::string why;
};

// Shared by both threads; items may be touched just with the mutex held.
struct Queue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Incoming> items;
};

// Looks at raw messages that Handle has not checked yet, so each level is tested for presence and
// type before it is read.
bool IsChangeOf(const Incoming& in, const std::string& uri) {
    if (in.kind != Incoming::Kind::Message || !in.message.is_object()) return false;
    auto method = in.message.find("method");
    if (method == in.message.end() || *method != "textDocument/didChange") return false;
    auto params = in.message.find("params");
    if (params == in.message.end() || !params->is_object()) return false;
    auto doc = params->find("textDocument");
    return doc != params->end() && doc->is_object() && doc->value("uri", json()) == uri;
}

} // namespace

int RunServer(std::istream& in, std::ostream& out, ServerOptions options) {
    // Reading must not flush the output from the reader's thread.
    in.tie(nullptr);
    auto queue = std::make_shared<Queue>();
    // The reader may be blocked in a read when the server exits: it owns its share of the
    // queue and is left to end with the process.
    std::thread reader([queue, &in]() {
        MessageReader messages(in);
        for (;;) {
            MessageReader::Result r = messages.Next();
            Incoming item;
            if (r.status == MessageReader::Status::Message) {
                item.kind = Incoming::Kind::Message;
                // Parsed on the reader's thread, so that the test for waiting changes can look
                // into queued messages without parsing them again.
                item.message = json::parse(r.body, nullptr, false);
                if (item.message.is_discarded()) {
                    item.kind = Incoming::Kind::Bad;
                    item.why = "parse";
                }
            } else if (r.status == MessageReader::Status::Bad) {
                item.kind = Incoming::Kind::Bad;
                item.why = r.body;
            }
            // Noted before the item is moved into the queue, as its kind should not be read
            // afterwards.
            const bool end = item.kind == Incoming::Kind::End;
            {
                std::lock_guard lock(queue->mutex);
                queue->items.push_back(std::move(item));
            }
            queue->ready.notify_one();
            if (end) return;
        }
    });
    // The detached thread holds a reference to the input and may still be reading when RunServer
    // returns, so the stream has to live until the process ends.
    reader.detach();
    // Output is written on the calling thread alone, so frames cannot mix. The flush sends a
    // message at once instead of leaving it in the buffer while the client waits.
    Server server([&out](const std::string& body) { out << Frame(body) << std::flush; },
                  std::move(options));
    for (;;) {
        Incoming item;
        {
            std::unique_lock lock(queue->mutex);
            // The condition is checked before the wait and after each wake-up, so an item queued
            // earlier is not missed and a wake-up without an item does no harm.
            queue->ready.wait(lock, [&] { return !queue->items.empty(); });
            item = std::move(queue->items.front());
            queue->items.pop_front();
        }
        if (item.kind == Incoming::Kind::End) return server.ExitCode();
        if (item.kind == Incoming::Kind::Bad) {
            // The body sent on is one control character, which is not JSON, so HandleText answers
            // with the parse error. The error thus goes out from this thread and not from the
            // reader's.
            if (item.why == "parse")
                server.HandleText("\x01");
            else
                server.BadFrame(item.why);
        } else {
            server.Handle(item.message);
        }
        // Tested before publishing, so nothing more is sent once the client has said exit.
        if (server.Exited()) return server.ExitCode();
        // Runs after the block above has released the mutex; taking it while it is still held
        // would lock up, as a std::mutex cannot be taken twice by one thread.
        server.Publish([&](const std::string& uri) {
            std::lock_guard lock(queue->mutex);
            return std::any_of(queue->items.begin(), queue->items.end(),
                               [&](const Incoming& i) { return IsChangeOf(i, uri); });
        });
    }
}

} // namespace plinkfold::lsp

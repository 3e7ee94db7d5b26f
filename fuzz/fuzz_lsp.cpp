// The language server's message loop on the fuzzer's bytes, read as the frames an editor
// sends: every message handled and every changed document compiled and published, as the
// server does between messages. The player is one that does not exist, so that no command
// starts a program. A finding is a crash, a leak, undefined behaviour, a hang, or an answer
// that is not a well-formed JSON-RPC message.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "lsp/protocol.h"
#include "lsp/server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using plinkfold::lsp::json;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    plinkfold::lsp::MessageReader reader(in);
    plinkfold::lsp::ServerOptions options;
    options.player = "/nonexistent/plinkfold-play";
    plinkfold::lsp::Server server(
        [](const std::string& body) {
            json answer = json::parse(body, nullptr, false);
            if (answer.is_discarded() || !answer.is_object() ||
                answer.value("jsonrpc", "") != "2.0") {
                std::fprintf(stderr, "plinkfold fuzz finding: a malformed answer: %s\n",
                             body.c_str());
                std::abort();
            }
        },
        options);
    for (;;) {
        auto r = reader.Next();
        if (r.status == plinkfold::lsp::MessageReader::Status::End) break;
        if (r.status == plinkfold::lsp::MessageReader::Status::Bad)
            server.BadFrame(r.body);
        else
            server.HandleText(r.body);
        if (server.Exited()) break;
        server.Publish();
    }
    return 0;
}

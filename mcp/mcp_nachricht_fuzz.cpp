// JSON-RPC messages as any local client can post them, inside an open
// session, through the checks of the envelope, the session and the methods.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "mcp/endpunkt.hpp"
#include "mcp/testdata/testquelle.hpp"

namespace {

using namespace kelvo;

const std::string kSchluessel(64, 'f');

struct Umgebung {
    std::shared_ptr<mcp::test::Testquelle> quelle = std::make_shared<mcp::test::Testquelle>();
    std::shared_ptr<mcp::McpServerState> zustand =
        std::make_shared<mcp::McpServerState>(kSchluessel, "127.0.0.1:1", quelle);
    std::deque<std::function<void()>> gepostet;
    std::string sitzung;

    mcp::Ablauf ablauf() {
        return {.posten = [this](std::function<void()> f) { gepostet.push_back(std::move(f)); },
                .spaeter = [](mcp::Uhr::duration, std::function<void()>) {}};
    }
    std::string kopf() const {
        return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:1\r\nAuthorization: Bearer " + kSchluessel +
               "\r\nContent-Type: application/json\r\nAccept: application/json, "
               "text/event-stream\r\nmcp-session-id: " +
               sitzung + "\r\nmcp-protocol-version: 2025-11-25\r\n\r\n";
    }
    void senden(std::string koerper) {
        auto k = platform::anfragekopf_lesen(kopf());
        mcp::mcp_http_post(zustand, *k, std::move(koerper), ablauf(), [this](mcp::HttpAntwort a) {
            for (auto& [n, w] : a.kopfzeilen) {
                if (n == "mcp-session-id") sitzung = w;
            }
        });
        while (!gepostet.empty()) {
            auto f = std::move(gepostet.front());
            gepostet.pop_front();
            f();
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Umgebung u;
    // A fresh session now and then, so that used ids do not fill it.
    static int runden = 0;
    if (runden++ % 1000 == 0) {
        u.sitzung.clear();
        u.senden(
            R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"f","version":"1"}}})");
        u.senden(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    }
    u.senden(std::string(reinterpret_cast<const char*>(data), size));
    // Calls of "warten" are answered at once, so none piles up.
    u.quelle->freigeben(nullptr);
    return 0;
}

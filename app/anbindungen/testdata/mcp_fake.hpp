#pragma once

// For tests only: a scripted MCP server over Streamable HTTP on platform::HttpTestserver, for
// what a real server does not show (cursor pages, many tools, requests from the server, old
// protocol versions, bad bytes). Every POST and DELETE is recorded; `antwort` decides the
// answer to each JSON-RPC message (the default answers like a plain server: initialize with a
// session id, the notification with 202, tools/list with `werkzeuge`, tools/call with an echo).

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/netz/http_testserver.hpp"

namespace kelvo::app::test {

struct McpAnfrage {
    std::string methode;  // HTTP method
    httplib::Headers kopf;
    nlohmann::json nachricht;  // null for a DELETE
};

struct McpAntwort {
    int status = 200;
    std::string typ = "application/json";
    std::string body{};
    httplib::Headers kopf{};
};

inline McpAntwort json_antwort(const nlohmann::json& id, nlohmann::json ergebnis) {
    return {
        .body =
            nlohmann::json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(ergebnis)}}.dump()};
}

inline McpAntwort strom_antwort(const std::string& ereignisse) {
    return {.typ = "text/event-stream", .body = ereignisse};
}

class McpFake {
  public:
    using Skript = std::function<McpAntwort(const nlohmann::json& nachricht)>;

    McpFake() {
        auto& s = server_.server();
        s.Post("/mcp", [this](const httplib::Request& r, httplib::Response& a) {
            auto n = nlohmann::json::parse(r.body, nullptr, false);
            {
                std::lock_guard l(m_);
                anfragen_.push_back({"POST", r.headers, n});
            }
            const auto antwort = skript_ ? skript_(n) : standard(n);
            a.status = antwort.status;
            for (const auto& [k, v] : antwort.kopf) a.set_header(k, v);
            if (!antwort.body.empty()) a.set_content(antwort.body, antwort.typ);
        });
        s.Delete("/mcp", [this](const httplib::Request& r, httplib::Response&) {
            std::lock_guard l(m_);
            anfragen_.push_back({"DELETE", r.headers, nullptr});
        });
        server_.starten();
    }

    [[nodiscard]] std::string adresse() const { return server_.basis() + "/mcp"; }
    void skript(Skript s) { skript_ = std::move(s); }
    [[nodiscard]] std::vector<McpAnfrage> anfragen() {
        std::lock_guard l(m_);
        return anfragen_;
    }

    std::vector<nlohmann::json> werkzeuge;
    std::string version = "2025-11-25";

    McpAntwort standard(const nlohmann::json& n) {
        const auto methode = n.value("method", "");
        if (methode == "initialize") {
            auto a = json_antwort(n["id"], {{"protocolVersion", version},
                                            {"capabilities", nlohmann::json::object()}});
            a.kopf.emplace("Mcp-Session-Id", "sitzung-1");
            return a;
        }
        if (methode == "notifications/initialized") return {.status = 202};
        if (methode == "tools/list") return json_antwort(n["id"], {{"tools", werkzeuge}});
        if (methode == "tools/call")
            return json_antwort(n["id"],
                                {{"content", {{{"type", "text"}, {"text", n["params"].dump()}}}}});
        return {.status = 400};
    }

  private:
    platform::HttpTestserver server_;
    std::mutex m_;
    std::vector<McpAnfrage> anfragen_;
    Skript skript_;
};

}  // namespace kelvo::app::test

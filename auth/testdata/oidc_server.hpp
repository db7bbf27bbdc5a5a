#pragma once

// Test helper: the OAuth server of oidc_server.mjs under Node on 127.0.0.1.
// It runs while the object lives; closing its input ends it, also when the
// test process dies.

#include <cstdlib>
#include <string>

#include "platform/netz/http_client.hpp"
#include "platform/testdata/begleitprozess.hpp"

namespace kelvo::auth::test {

class OidcServer {
  public:
    // "kel" or "ms".
    explicit OidcServer(const char* form)
        : prozess_({"node", skript(), form}, true),
          port_(prozess_.erste_zeile().empty() ? 0 : std::stoi(prozess_.erste_zeile())) {}

    OidcServer(const OidcServer&) = delete;
    OidcServer& operator=(const OidcServer&) = delete;

    [[nodiscard]] bool bereit() const { return port_ > 0; }
    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] std::string basis() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // The next answer of the token endpoint, instead of the server's own.
    void naechste_antwort(int status, const std::string& body,
                          const std::string& typ = "application/json") const {
        const auto j = "{\"status\":" + std::to_string(status) + ",\"body\":" + zitieren(body) +
                       ",\"type\":" + zitieren(typ) + "}";
        (void)platform::HttpKlient().post_json(basis() + "/_test/antwort", j);
    }

  private:
    static std::string skript() {
        const char* quelle = std::getenv("KELVO_SOURCE_DIR");
        return std::string(quelle ? quelle : "..") + "/auth/testdata/oidc_server.mjs";
    }

    static std::string zitieren(const std::string& s) {
        std::string aus = "\"";
        for (const char c : s) {
            if (c == '"' || c == '\\') aus.push_back('\\');
            if (c == '\n') {
                aus += "\\n";
                continue;
            }
            if (c == '\r') {
                aus += "\\r";
                continue;
            }
            aus.push_back(c);
        }
        return aus + "\"";
    }

    platform::test::Begleitprozess prozess_;
    int port_ = 0;
};

}  // namespace kelvo::auth::test

#pragma once

// Test helper: the OAuth server of oidc_server.mjs under Node on 127.0.0.1.
// It runs while the object lives; closing its input ends it, also when the
// test process dies.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/http_client.hpp"

extern char** environ;

namespace kelvo::auth::test {

class OidcServer {
  public:
    // "kel" or "ms".
    explicit OidcServer(const char* form) {
        const char* quelle = std::getenv("KELVO_SOURCE_DIR");
        const std::string skript = std::string(quelle ? quelle : "..") + "/auth/testdata/oidc_server.mjs";
        int eingabe[2], ausgabe[2];
        if (::pipe2(eingabe, O_CLOEXEC) != 0) return;
        if (::pipe2(ausgabe, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t aktionen;
        posix_spawn_file_actions_init(&aktionen);
        posix_spawn_file_actions_adddup2(&aktionen, eingabe[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&aktionen, ausgabe[1], STDOUT_FILENO);
        const int nichts = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (nichts >= 0) posix_spawn_file_actions_adddup2(&aktionen, nichts, STDERR_FILENO);
        std::string node = "node";
        std::string f = form;
        char* argumente[] = {node.data(), const_cast<char*>(skript.c_str()), f.data(), nullptr};
        const int r = ::posix_spawnp(&pid_, "node", &aktionen, nullptr, argumente, environ);
        posix_spawn_file_actions_destroy(&aktionen);
        if (nichts >= 0) ::close(nichts);
        ::close(eingabe[0]);
        ::close(ausgabe[1]);
        eingabe_ = eingabe[1];
        if (r != 0) {
            pid_ = -1;
            ::close(ausgabe[0]);
            return;
        }
        std::string zeile;
        char c = 0;
        while (::read(ausgabe[0], &c, 1) == 1 && c != '\n') zeile.push_back(c);
        ::close(ausgabe[0]);
        if (c == '\n' && !zeile.empty()) port_ = std::stoi(zeile);
    }

    ~OidcServer() {
        if (eingabe_ >= 0) ::close(eingabe_);
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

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

    pid_t pid_ = -1;
    int eingabe_ = -1;
    int port_ = 0;
};

}  // namespace kelvo::auth::test

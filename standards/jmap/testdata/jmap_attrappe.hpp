#pragma once

// Test helper: a JMAP server that does what Cyrus will not (redirect chains, odd sessions,
// faulty method answers), over HTTPS with the test certificate on 127.0.0.1. The session sits
// behind a 301 from /.well-known/jmap to /jmap with relative service addresses, as Cyrus does;
// method calls go to `methode`, which answers one call's arguments (or a whole body).

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/netz/http_testserver.hpp"
#include "platform/testdata/tls_zertifikat.hpp"

namespace kelvo::jmap::test {

struct Aufruf {
    std::string methode;    // HTTP method
    std::string pfad;       // as sent, query included
    std::string anmeldung;  // the Authorization header
    nlohmann::json body;    // a posted JSON request, else null
};

class JmapAttrappe {
  public:
    explicit JmapAttrappe(const platform::test::TlsZertifikat& z) : server_(z) {
        auto& s = server_.server();
        s.Get("/.well-known/jmap", [this](const httplib::Request& q, httplib::Response& a) {
            merken(q);
            a.status = 301;
            a.set_header("Location", "/jmap");
        });
        s.Get("/jmap", [this](const httplib::Request& q, httplib::Response& a) {
            merken(q);
            std::lock_guard l(mutex_);
            a.set_content(sitzung.dump(), "application/json");
        });
        s.Post("/jmap/", [this](const httplib::Request& q, httplib::Response& a) {
            merken(q);
            const auto anfrage = nlohmann::json::parse(q.body);
            const auto& aufruf = anfrage["methodCalls"][0];
            nlohmann::json antwort;
            {
                std::lock_guard l(mutex_);
                antwort = methode(aufruf[0].get<std::string>(), aufruf[1]);
            }
            if (antwort.is_object() && antwort.contains("methodResponses")) {
                a.set_content(antwort.dump(), "application/json");
                return;
            }
            if (antwort.is_object() && !antwort.contains("accountId")) antwort["accountId"] = "u1";
            a.set_content(nlohmann::json{{"methodResponses", {{aufruf[0], antwort, "kelvo"}}},
                                         {"sessionState", "s"}}
                              .dump(),
                          "application/json");
        });
        s.Post(R"(/jmap/upload/.*)", [this](const httplib::Request& q, httplib::Response& a) {
            merken(q);
            std::lock_guard l(mutex_);
            hochgeladen.push_back(q.body);
            a.set_content(hochladen.dump(), "application/json");
        });
        s.Get(R"(/jmap/download/.*)", [this](const httplib::Request& q, httplib::Response& a) {
            merken(q);
            std::lock_guard l(mutex_);
            a.set_content(blob, "message/rfc822");
        });
        // The event source: its status and parts, then open until the client goes.
        s.Get("/jmap/eventsource/", [this](const httplib::Request& q, httplib::Response& a) {
            merken(q);
            std::lock_guard l(mutex_);
            a.status = ereignis_status;
            if (ereignis_status != 200) return;
            a.set_chunked_content_provider(
                "text/event-stream", [this, teile = ereignisse, geschrieben = false](
                                         std::size_t, httplib::DataSink& sink) mutable {
                    if (!geschrieben) {
                        geschrieben = true;
                        for (const auto& t : teile)
                            if (!sink.write(t.data(), t.size())) return false;
                    }
                    std::unique_lock warte(halt_mutex_);
                    halt_.wait_for(warte, std::chrono::milliseconds(50), [this] { return ende_; });
                    return !ende_ && sink.is_writable();
                });
        });
        server_.starten();
    }
    ~JmapAttrappe() {
        {
            std::lock_guard l(halt_mutex_);
            ende_ = true;
        }
        halt_.notify_all();
    }
    JmapAttrappe(const JmapAttrappe&) = delete;
    JmapAttrappe& operator=(const JmapAttrappe&) = delete;

    static nlohmann::json cyrus_sitzung() {
        const nlohmann::json leer = nlohmann::json::object();
        return {
            {"capabilities",
             {{"urn:ietf:params:jmap:core", {{"maxObjectsInGet", 30}, {"maxObjectsInSet", 100}}},
              {"urn:ietf:params:jmap:mail", leer},
              {"urn:ietf:params:jmap:submission", leer}}},
            {"accounts",
             {{"u1",
               {{"name", "max"},
                {"isReadOnly", false},
                {"accountCapabilities",
                 {{"urn:ietf:params:jmap:mail", leer},
                  {"urn:ietf:params:jmap:submission", leer}}}}}}},
            {"primaryAccounts", {{"urn:ietf:params:jmap:mail", "u1"}}},
            {"apiUrl", "/jmap/"},
            {"uploadUrl", "/jmap/upload/{accountId}/"},
            {"downloadUrl", "/jmap/download/{accountId}/{blobId}/{name}?accept={type}"}};
    }

    [[nodiscard]] std::string basis() const { return server_.basis() + "/"; }
    [[nodiscard]] int port() const { return server_.port(); }
    httplib::Server& server() { return server_.server(); }

    [[nodiscard]] std::vector<Aufruf> aufrufe() {
        std::lock_guard l(mutex_);
        return aufrufe_;
    }
    // The posted method names, in order.
    [[nodiscard]] std::vector<std::string> methoden() {
        std::vector<std::string> namen;
        for (const auto& a : aufrufe()) {
            if (!a.body.is_null()) namen.push_back(a.body["methodCalls"][0][0].get<std::string>());
        }
        return namen;
    }
    void vergessen() {
        std::lock_guard l(mutex_);
        aufrufe_.clear();
    }

    nlohmann::json sitzung = cyrus_sitzung();
    std::function<nlohmann::json(const std::string&, const nlohmann::json&)> methode =
        [](const std::string&, const nlohmann::json&) { return nlohmann::json::object(); };
    std::string blob;
    // The answer to an upload, and the bytes of every upload.
    nlohmann::json hochladen = {
        {"accountId", "u1"}, {"blobId", "b1"}, {"type", "message/rfc822"}, {"size", 1}};
    std::vector<std::string> hochgeladen;
    long ereignis_status = 200;
    std::vector<std::string> ereignisse;

  private:
    void merken(const httplib::Request& q) {
        std::lock_guard l(mutex_);
        nlohmann::json body = nlohmann::json::parse(q.body, nullptr, false);
        aufrufe_.push_back({q.method, q.target, q.get_header_value("Authorization"),
                            body.is_discarded() ? nlohmann::json() : body});
    }

    std::mutex mutex_;
    std::vector<Aufruf> aufrufe_;
    std::mutex halt_mutex_;
    std::condition_variable halt_;
    bool ende_ = false;
    // Last: it stops (and joins its handlers) before the members above go.
    platform::HttpTestserver server_;
};

}  // namespace kelvo::jmap::test

#pragma once

// For tests only: the OpenDataLoader service on platform::HttpTestserver (https with a test
// certificate, or plain http on a given host) answering as the service's request table says:
// POST <base>/jobs, GET <base>/jobs/<id>, GET <base>/jobs/<id>/result?format=… . What each
// answers is set per test; every request is recorded (method, target, headers, body), so a
// test counts uploads. A form's parts are recorded as lines "name|filename|type|content". A stalled
// answer waits until the fake is released or dropped.

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/netz/http_testserver.hpp"

namespace kelvo::mitarbeiter::test {

struct OdlAnfrage {
    std::string methode;
    std::string pfad;
    std::string format;  // the result's query parameter
    std::string autorisierung;
    std::string inhaltsart;
    std::string body;
};

// One answer: status, body and an optional Location; `stocken` holds it back.
struct OdlAntwort {
    int status = 200;
    std::string body;
    std::string ort{};
    bool stocken = false;
};

class DataloaderFake {
  public:
    explicit DataloaderFake(const platform::test::TlsZertifikat& z) : server_(z) { einrichten(); }
    explicit DataloaderFake(std::string host = "127.0.0.1") : server_(std::move(host)) {
        einrichten();
    }
    DataloaderFake(const DataloaderFake&) = delete;
    DataloaderFake& operator=(const DataloaderFake&) = delete;
    ~DataloaderFake() { loslassen(); }

    // The base address with the service's path.
    [[nodiscard]] std::string basis() const { return server_.basis() + "/v1/dataloader"; }

    void einreichung(OdlAntwort a) { setzen(einreichung_, std::move(a)); }
    void status(OdlAntwort a) { setzen(status_, std::move(a)); }
    void markdown(OdlAntwort a) { setzen(markdown_, std::move(a)); }
    void json(OdlAntwort a) { setzen(json_, std::move(a)); }

    [[nodiscard]] std::vector<OdlAnfrage> anfragen() {
        std::lock_guard l(m_);
        return anfragen_;
    }
    [[nodiscard]] int uploads() {
        std::lock_guard l(m_);
        int n = 0;
        for (const auto& a : anfragen_) n += a.methode == "POST" ? 1 : 0;
        return n;
    }
    // Ends every stalled answer.
    void loslassen() {
        {
            std::lock_guard l(m_);
            los_ = true;
        }
        cv_.notify_all();
    }

  private:
    void setzen(OdlAntwort& ziel, OdlAntwort a) {
        std::lock_guard l(m_);
        ziel = std::move(a);
    }

    void einrichten() {
        auto& s = server_.server();
        // A form's parts as "name|filename|type|content" lines.
        s.Post("/v1/dataloader/jobs", [this](const httplib::Request& r, httplib::Response& a) {
            std::string teile;
            for (const auto& [name, teil] : r.files)
                teile += name + "|" + teil.filename + "|" + teil.content_type + "|" + teil.content +
                         "\n";
            antworten(r, a, einreichung_, r.files.empty() ? r.body : teile);
        });
        s.Get(R"(/v1/dataloader/jobs/([^/]+)/result)",
              [this](const httplib::Request& r, httplib::Response& a) {
                  antworten(r, a, r.get_param_value("format") == "json" ? json_ : markdown_);
              });
        s.Get(
            R"(/v1/dataloader/jobs/([^/]+))",
            [this](const httplib::Request& r, httplib::Response& a) { antworten(r, a, status_); });
        server_.starten();
    }

    void antworten(const httplib::Request& r, httplib::Response& a, const OdlAntwort& welche,
                   std::optional<std::string> body = std::nullopt) {
        std::unique_lock l(m_);
        anfragen_.push_back({r.method, r.path, r.get_param_value("format"),
                             r.get_header_value("Authorization"),
                             r.get_header_value("Content-Type"), body ? *body : r.body});
        const OdlAntwort antwort = welche;
        if (antwort.stocken) cv_.wait(l, [this] { return los_; });
        a.status = antwort.status;
        if (!antwort.ort.empty()) a.set_header("Location", antwort.ort);
        a.set_content(antwort.body, "application/json");
    }

    platform::HttpTestserver server_;
    std::mutex m_;
    std::condition_variable cv_;
    bool los_ = false;
    std::vector<OdlAnfrage> anfragen_;
    OdlAntwort einreichung_{202, R"({"job_id":"j1"})"};
    OdlAntwort status_{200, R"({"status":"running"})"};
    OdlAntwort markdown_{200, "# Bericht\n\nInhalt"};
    OdlAntwort json_{200, R"({"seiten":1})"};
};

}  // namespace kelvo::mitarbeiter::test

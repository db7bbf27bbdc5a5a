#pragma once

// For tests only: a REST system on platform::HttpTestserver that records every request
// (method, raw target, headers, body) and answers by path: /api/kunden/… the JSON of the
// request's own query, /api/echo the body "x <key> y" with the key it got, /api/leer 204,
// /api/weiter 301, /api/abgelehnt 401, /api/verboten 403, /api/kaputt 500, /api/gross/<n> a
// JSON string of n bytes in all, /api/stumm nothing for 3 s, /api/text no JSON.

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/netz/http_testserver.hpp"

namespace kelvo::app::test {

struct Anfrage {
    std::string methode;
    std::string ziel;
    httplib::Headers kopf;
    std::string body;
};

class RestFake {
  public:
    explicit RestFake(std::string host = "127.0.0.1") : server_(std::move(host)) {
        auto& s = server_.server();
        const auto merken = [this](const httplib::Request& r) {
            std::lock_guard l(m_);
            anfragen_.push_back({r.method, r.target, r.headers, r.body});
        };
        const auto alles = [this, merken](const httplib::Request& r, httplib::Response& a) {
            merken(r);
            antworten(r, a);
        };
        s.Get(".*", alles);
        s.Post(".*", alles);
        s.Put(".*", alles);
        s.Patch(".*", alles);
        s.Delete(".*", alles);
        server_.starten();
    }

    [[nodiscard]] std::string basis() const { return server_.basis() + "/api/"; }
    [[nodiscard]] std::vector<Anfrage> anfragen() {
        std::lock_guard l(m_);
        return anfragen_;
    }

  private:
    static void antworten(const httplib::Request& r, httplib::Response& a) {
        const std::string& p = r.path;
        if (p.starts_with("/api/kunden/")) {
            a.set_content(
                R"({"daten":{"treffer":[{"t":"Anna","u":"https://crm.example/1","n":7}]}})",
                "application/json");
        } else if (p == "/api/echo") {
            std::string k = r.get_header_value("Authorization");
            if (k.starts_with("Bearer ")) k = k.substr(7);
            a.set_content("{\"text\":\"x " + k + " y\",\"" + k + "\":1}", "application/json");
        } else if (p == "/api/leer") {
            a.status = 204;
        } else if (p == "/api/weiter") {
            a.status = 301;
            a.set_header("Location", "/api/kunden/x");
        } else if (p == "/api/abgelehnt") {
            a.status = 401;
            a.set_content(R"({"fehler":"geheim"})", "application/json");
        } else if (p == "/api/verboten") {
            a.status = 403;
        } else if (p == "/api/kaputt") {
            a.status = 500;
        } else if (p.starts_with("/api/gross/")) {
            const auto n = std::stoul(p.substr(11));
            a.set_content("\"" + std::string(n - 2, 'a') + "\"", "application/json");
        } else if (p == "/api/stumm") {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            a.set_content("{}", "application/json");
        } else if (p == "/api/text") {
            a.set_content("{} {}", "application/json");
        } else {
            a.set_content(r.body.empty() ? "{}" : r.body, "application/json");
        }
    }

    platform::HttpTestserver server_;
    std::mutex m_;
    std::vector<Anfrage> anfragen_;
};

}  // namespace kelvo::app::test

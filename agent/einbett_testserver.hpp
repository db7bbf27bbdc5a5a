#pragma once

// For tests only: a fake OpenAI-compatible endpoint on loopback, for
// embeddings and, with `strom(...)`, for streamed chat answers.
// By default it answers POST <basis>/embeddings with one vector of `breite`
// components per input text (derived from the text, so equal texts get equal
// vectors) and a usage of 3 tokens per text. A test replaces the answer with
// `antworten(...)` to send short answers, wrong widths, errors or slow
// answers, and reads back what the client sent. `chat(...)` answers a chat
// request with one text and its usage.

#include <httplib.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/netz/http_testserver.hpp"

namespace kelvo::agent {

struct EinbettAnfrage {
    std::string pfad;
    std::string methode;
    std::string body;
    std::string authorization;  // empty when the header was absent
    bool mit_authorization = false;
    std::string content_type;
};

class EinbettTestserver {
  public:
    using Antwort = std::function<void(const nlohmann::json& anfrage, httplib::Response&)>;

    explicit EinbettTestserver(std::size_t breite = 4, std::string host = "127.0.0.1")
        : breite_(breite), server_(std::move(host), true) {
        const auto behandeln = [this](const httplib::Request& req, httplib::Response& res) {
            Antwort antwort;
            {
                std::lock_guard lock(mutex_);
                anfragen_.push_back(
                    {req.path, req.method, req.body, req.get_header_value("Authorization"),
                     req.has_header("Authorization"), req.get_header_value("Content-Type")});
                antwort = pfadantworten_.contains(req.path) ? pfadantworten_[req.path] : antwort_;
            }
            const auto json = nlohmann::json::parse(req.body, nullptr, false);
            if (antwort) {
                antwort(json, res);
            } else {
                res.set_content(vektoren_fuer(json, breite_).dump(), "application/json");
            }
        };
        server_.server().Post(".*", behandeln);
        server_.server().Get(".*", behandeln);
        server_.starten();
    }

    // The base URL as a user would enter it (the client appends "/embeddings").
    [[nodiscard]] std::string basis() const { return server_.basis() + "/v1"; }
    [[nodiscard]] int port() const { return server_.port(); }

    void antworten(Antwort antwort) {
        std::lock_guard lock(mutex_);
        antwort_ = std::move(antwort);
    }
    // The answer to requests for one path (such as "/v1/search/tools"), before `antworten`.
    void antworten(std::string pfad, Antwort antwort) {
        std::lock_guard lock(mutex_);
        pfadantworten_[std::move(pfad)] = std::move(antwort);
    }

    [[nodiscard]] std::vector<EinbettAnfrage> anfragen() const {
        std::lock_guard lock(mutex_);
        return anfragen_;
    }

    // How often each text of the embedding requests so far came.
    [[nodiscard]] std::map<std::string, int> eingaben() const {
        std::map<std::string, int> texte;
        for (const auto& a : anfragen()) {
            const auto anfrage = nlohmann::json::parse(a.body);
            for (const auto& t : anfrage.at("input")) ++texte[t.get<std::string>()];
        }
        return texte;
    }

    // A deterministic vector of the text: equal texts, equal vectors.
    static std::vector<float> vektor_fuer(const std::string& text, std::size_t breite) {
        std::vector<float> v(breite);
        std::uint64_t h = 1469598103934665603ull;
        for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
        for (std::size_t i = 0; i < breite; ++i) {
            h = h * 6364136223846793005ull + 1442695040888963407ull;
            v[i] = static_cast<float>(static_cast<std::int64_t>(h >> 33) % 2001 - 1000) / 1000.0f;
        }
        return v;
    }

    // The regular answer to a request: one item per input, `index` in order.
    static nlohmann::json vektoren_fuer(const nlohmann::json& anfrage, std::size_t breite,
                                        std::size_t weglassen = 0) {
        nlohmann::json data = nlohmann::json::array();
        std::size_t n = 0;
        if (anfrage.is_object() && anfrage.contains("input") && anfrage["input"].is_array()) {
            const auto& input = anfrage["input"];
            n = input.size();
            for (std::size_t i = 0; i + weglassen < n; ++i) {
                const std::string text = input[i].is_string() ? input[i].get<std::string>() : "";
                data.push_back({{"object", "embedding"},
                                {"index", i},
                                {"embedding", vektor_fuer(text, breite)}});
            }
        }
        return {{"object", "list"},
                {"data", data},
                {"model", "test"},
                {"usage", {{"prompt_tokens", 3 * n}, {"total_tokens", 3 * n}}}};
    }

    // Answers with fewer vectors than texts.
    static Antwort zu_wenige(std::size_t breite, std::size_t weglassen) {
        return [=](const nlohmann::json& a, httplib::Response& res) {
            res.set_content(vektoren_fuer(a, breite, weglassen).dump(), "application/json");
        };
    }

    static Antwort mit_status(int status, std::string body) {
        return [=](const nlohmann::json&, httplib::Response& res) {
            res.status = status;
            res.set_content(body, "text/plain");
        };
    }

    static Antwort roh(std::string body, std::string typ = "application/json") {
        return [=](const nlohmann::json&, httplib::Response& res) { res.set_content(body, typ); };
    }

    static Antwort langsam(std::chrono::milliseconds dauer, std::size_t breite) {
        return [=](const nlohmann::json& a, httplib::Response& res) {
            std::this_thread::sleep_for(dauer);
            res.set_content(vektoren_fuer(a, breite).dump(), "application/json");
        };
    }

    // A chat answer streamed part by part: `pause` before every part after the
    // first; with `abbrechen` the connection is cut after the last part instead
    // of ending the body.
    static Antwort strom(std::vector<std::string> teile, std::chrono::milliseconds pause = {},
                         bool abbrechen = false) {
        return [=](const nlohmann::json&, httplib::Response& res) {
            auto i = std::make_shared<std::size_t>(0);
            res.set_chunked_content_provider("text/event-stream",
                                             [=](std::size_t, httplib::DataSink& sink) {
                                                 if (*i >= teile.size()) {
                                                     if (abbrechen) return false;
                                                     sink.done();
                                                     return true;
                                                 }
                                                 if (*i > 0) std::this_thread::sleep_for(pause);
                                                 const std::string& teil = teile[(*i)++];
                                                 return sink.write(teil.data(), teil.size());
                                             });
        };
    }

    // Server-sent events of a chat answer: one `data:` line per event, then [DONE].
    static std::string ereignisse(const std::vector<nlohmann::json>& liste) {
        std::string text;
        for (const auto& e : liste) text += "data: " + e.dump() + "\n\n";
        return text + "data: [DONE]\n\n";
    }

    // A chat answer of one text part and a usage event, streamed whole.
    static Antwort chat(const std::string& inhalt, std::uint32_t eingabe = 11,
                        std::uint32_t ausgabe = 7) {
        return strom({ereignisse(
            {{{"choices", {{{"delta", {{"content", inhalt}}}}}}},
             {{"choices", nlohmann::json::array()},
              {"usage", {{"prompt_tokens", eingabe}, {"completion_tokens", ausgabe}}}}})});
    }

    // The messages of the last request: {system, user}.
    [[nodiscard]] std::pair<std::string, std::string> letzte_nachrichten() const {
        std::lock_guard lock(mutex_);
        if (anfragen_.empty()) return {};
        const auto j = nlohmann::json::parse(anfragen_.back().body, nullptr, false);
        if (!j.is_object() || !j.contains("messages") || j["messages"].size() != 2) return {};
        return {j["messages"][0].value("content", ""), j["messages"][1].value("content", "")};
    }

    // The JSON schema and the answer budget of the last request.
    [[nodiscard]] nlohmann::json letzte_anfrage() const {
        std::lock_guard lock(mutex_);
        if (anfragen_.empty()) return {};
        return nlohmann::json::parse(anfragen_.back().body, nullptr, false);
    }

  private:
    std::size_t breite_;
    mutable std::mutex mutex_;
    Antwort antwort_;
    std::map<std::string, Antwort> pfadantworten_;
    std::vector<EinbettAnfrage> anfragen_;
    // Last, so that its thread stops before the members its handler uses go.
    platform::HttpTestserver server_;
};

}  // namespace kelvo::agent

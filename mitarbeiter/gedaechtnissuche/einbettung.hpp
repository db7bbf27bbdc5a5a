#pragma once

// The memory search's embedding calls: the query's embedding asked for ahead, each call's usage
// booked, and the text a stored vector is spelled in.

#include <expected>
#include <future>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "agent/einbettung.hpp"
#include "mitarbeiter/gedaechtnissuche/gedaechtnissuche.hpp"

namespace kelvo::mitarbeiter {

using Einbettantwort = std::expected<agent::Einbettungen, agent::ModellFehler>;

// One embedding call's usage booked, its vectors or the search's notice.
[[nodiscard]] Ergebnis<std::vector<std::vector<float>>> einbettung_gebucht(const Suchzugang& zugang,
                                                                           Einbettantwort antwort);

// A vector as it is stored: a JSON array of numbers, each with a fraction or an exponent.
[[nodiscard]] std::string vektor_text(const std::vector<float>& v);

// The query's embedding asked for as soon as the topic is known to hold statements, so that its
// answer travels while they are read and the archive is searched by words. Its usage is booked on
// the searching thread when the answer is taken, or when the search ends early without it.
class Frageeinbettung {
  public:
    Frageeinbettung(const Suchzugang& zugang, std::string_view frage)
        : zugang_(zugang), frage_(frage) {
        const auto anfragen = [this] {
            return agent::einbetten(zugang_.klient, std::span(&frage_, 1));
        };
        try {
            antwort_ = std::async(std::launch::async, anfragen);
        } catch (const std::system_error&) {
            // No thread to be had: asked for when the answer is taken.
            antwort_ = std::async(std::launch::deferred, anfragen);
        }
    }
    Frageeinbettung(const Frageeinbettung&) = delete;
    Frageeinbettung& operator=(const Frageeinbettung&) = delete;
    ~Frageeinbettung() {
        if (!antwort_.valid()) return;
        // Never throws out of a search that is already failing.
        try {
            (void)abholen();
        } catch (...) {
        }
    }

    // Waits for the answer; only once.
    Ergebnis<std::vector<std::vector<float>>> abholen() {
        return einbettung_gebucht(zugang_, antwort_.get());
    }

  private:
    const Suchzugang& zugang_;
    const std::string frage_;
    std::future<Einbettantwort> antwort_;
};

}  // namespace kelvo::mitarbeiter

#pragma once

// The outcome of one co-worker tool call: the tool ran and gave a JSON value,
// it did not run or failed (a kind the step decides on and a German text for
// the model and the user), or
// the core was not free in time and nothing was done (the caller tries again
// later and never reports that as a failure).

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "app/laufzeit/appfehler.hpp"
#include "app/werkzeugruf/werkzeugfehler.hpp"
#include "core/gesperrt.hpp"
#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"

namespace kelvo::mitarbeiter {

struct KernBesetzt {
    friend bool operator==(const KernBesetzt&, const KernBesetzt&) = default;
};

// How long a step waits for the core before it is put off: background batches (the index
// drain, the embedding, a first sync) give way to a waiter between their steps, where one
// attempt found the core held nearly every time while they ran.
inline constexpr std::chrono::milliseconds kKernfrist{1'000};

// The core for a step: waits at most `kKernfrist`, counted as waiting meanwhile; none when it
// stays held that long.
template <class T>
std::optional<std::expected<typename core::Gesperrt<T>::Zugriff, core::Vergiftet>> kern_abwarten(
    core::Gesperrt<T>& kern) {
    return kern.versuchen_bis(std::chrono::milliseconds(2), kKernfrist);
}

struct Werkzeugausgang {
    std::variant<nlohmann::json, kontext::Mitarbeiterfehler, KernBesetzt> inhalt;

    [[nodiscard]] static Werkzeugausgang wert(nlohmann::json w) { return {std::move(w)}; }
    [[nodiscard]] static Werkzeugausgang fehler(kontext::Mitarbeiterfehler f) {
        return {std::move(f)};
    }
    // A failure of no kind of its own.
    [[nodiscard]] static Werkzeugausgang ohne_art(std::string text) {
        return fehler(kontext::Mitarbeiterfehler(std::move(text)));
    }
    [[nodiscard]] static Werkzeugausgang kern_besetzt() { return {KernBesetzt{}}; }

    [[nodiscard]] const nlohmann::json* als_wert() const {
        return std::get_if<nlohmann::json>(&inhalt);
    }
    [[nodiscard]] const kontext::Mitarbeiterfehler* als_fehler() const {
        return std::get_if<kontext::Mitarbeiterfehler>(&inhalt);
    }
    [[nodiscard]] bool ist_kern_besetzt() const {
        return std::holds_alternative<KernBesetzt>(inhalt);
    }
};

// An application or executor failure as the co-worker's: a store failure keeps the kind
// `speicher`, every other one is of no kind of its own; the text is unchanged.
[[nodiscard]] kontext::Mitarbeiterfehler als_mitarbeiterfehler(const app::AppError& e);
[[nodiscard]] kontext::Mitarbeiterfehler als_mitarbeiterfehler(
    const app::werkzeugruf::Werkzeugfehler& f);

}  // namespace kelvo::mitarbeiter

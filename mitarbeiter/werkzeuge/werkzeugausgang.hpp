#pragma once

// The outcome of one co-worker tool call: the tool ran and gave a JSON value,
// it did not run or failed with a German text for the model and the user, or
// the core was not free in time and nothing was done (the caller tries again
// later and never reports that as a failure).

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/gesperrt.hpp"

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
    std::variant<nlohmann::json, std::string, KernBesetzt> inhalt;

    [[nodiscard]] static Werkzeugausgang wert(nlohmann::json w) { return {std::move(w)}; }
    [[nodiscard]] static Werkzeugausgang fehler(std::string t) { return {std::move(t)}; }
    [[nodiscard]] static Werkzeugausgang kern_besetzt() { return {KernBesetzt{}}; }

    [[nodiscard]] const nlohmann::json* als_wert() const {
        return std::get_if<nlohmann::json>(&inhalt);
    }
    [[nodiscard]] const std::string* als_fehler() const {
        return std::get_if<std::string>(&inhalt);
    }
    [[nodiscard]] bool ist_kern_besetzt() const {
        return std::holds_alternative<KernBesetzt>(inhalt);
    }
};

}  // namespace kelvo::mitarbeiter

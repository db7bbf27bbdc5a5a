#pragma once

// The outcome of one co-worker tool call: the tool ran and gave a JSON value,
// it did not run or failed with a German text for the model and the user, or
// the core was not free at once and nothing was done (the caller tries again
// later and never reports that as a failure).

#include <string>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

namespace kelvo::mitarbeiter {

struct KernBesetzt {
    friend bool operator==(const KernBesetzt&, const KernBesetzt&) = default;
};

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

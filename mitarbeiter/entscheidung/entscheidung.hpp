#pragma once

// The records the co-worker reads from the model and the interface: the
// decision of one model step and a text file attached to a chat message.
// Both are read in object or array shape; unknown keys are skipped.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

struct Entscheidung {
    std::string antwort{};
    std::string werkzeug{};   // empty: no tool, `antwort` is the final answer
    std::string argumente{};  // the tool's arguments as the text of one JSON object
    std::vector<nlohmann::json> followUps{};

    friend bool operator==(const Entscheidung&, const Entscheidung&) = default;
    static constexpr auto json_fields() {
        using E = Entscheidung;
        namespace j = core::json;
        return j::record("Entscheidung", j::field("antwort", &E::antwort),
                         j::field("werkzeug", &E::werkzeug), j::field("argumente", &E::argumente),
                         j::field("followUps", &E::followUps, j::defaulted));
    }
};

struct ChatTextFile {
    std::string name;
    std::string text;

    friend bool operator==(const ChatTextFile&, const ChatTextFile&) = default;
    static constexpr auto json_fields() {
        using C = ChatTextFile;
        namespace j = core::json;
        return j::record("ChatTextFile", j::field("name", &C::name), j::field("text", &C::text));
    }
};

// The model's answer text: exactly one JSON object or array.
[[nodiscard]] Ergebnis<Entscheidung> entscheidung_aus_text(std::string_view text);
// A decision kept in a job's payload (`ausstehend`).
[[nodiscard]] Ergebnis<Entscheidung> entscheidung_aus_wert(const nlohmann::json& wert);
// The elements of `textFiles`, in order; the first element that fails ends it.
[[nodiscard]] Ergebnis<std::vector<ChatTextFile>> chat_textdateien_lesen(
    const nlohmann::json& elemente);

}  // namespace kelvo::mitarbeiter

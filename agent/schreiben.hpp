#pragma once

// The writing help on the user's own draft (subject line, shortening, bullet
// points into sentences, orthography, tone), the free writing request, and
// the fidelity check that catches numbers the model invented or dropped.
// Numbers are compared as runs of the ASCII digits, as exact texts.

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "agent/anrede.hpp"
#include "agent/ki_verbindung.hpp"
#include "agent/modellfehler.hpp"
#include "core/json.hpp"

namespace kelvo::agent {

enum class Laenge : std::uint8_t { kurz, mittel, lang };
constexpr std::array<std::string_view, 3> json_names(Laenge) { return {"kurz", "mittel", "lang"}; }

enum class Tonlage : std::uint8_t { freundlicher, sachlicher };
constexpr std::array<std::string_view, 2> json_names(Tonlage) {
    return {"freundlicher", "sachlicher"};
}

namespace schreibhilfe {
struct Betreff {
    friend bool operator==(const Betreff&, const Betreff&) = default;
    static constexpr auto json_fields() {
        return core::json::variant_record("Schreibhilfe::Betreff");
    }
};
struct Kuerzen {
    friend bool operator==(const Kuerzen&, const Kuerzen&) = default;
    static constexpr auto json_fields() {
        return core::json::variant_record("Schreibhilfe::Kuerzen");
    }
};
struct Ausformulieren {
    Laenge laenge = Laenge::mittel;
    friend bool operator==(const Ausformulieren&, const Ausformulieren&) = default;
    static constexpr auto json_fields() {
        return core::json::variant_record(
            "Schreibhilfe::Ausformulieren",
            core::json::field("laenge", &Ausformulieren::laenge, core::json::defaulted));
    }
};
struct Rechtschreibung {
    friend bool operator==(const Rechtschreibung&, const Rechtschreibung&) = default;
    static constexpr auto json_fields() {
        return core::json::variant_record("Schreibhilfe::Rechtschreibung");
    }
};
struct Ton {
    Tonlage ton = Tonlage::freundlicher;
    friend bool operator==(const Ton&, const Ton&) = default;
    static constexpr auto json_fields() {
        return core::json::variant_record("Schreibhilfe::Ton", core::json::field("ton", &Ton::ton));
    }
};
}  // namespace schreibhilfe

// One operation of the writing help; JSON {"art": "betreff" | "kuerzen" |
// "ausformulieren" (+ "laenge") | "rechtschreibung" | "ton" (+ "ton")}.
using Schreibhilfe =
    std::variant<schreibhilfe::Betreff, schreibhilfe::Kuerzen, schreibhilfe::Ausformulieren,
                 schreibhilfe::Rechtschreibung, schreibhilfe::Ton>;

// The draft as the model sees it.
struct SchreibhilfeEingabe {
    std::string text;        // the own text, above any quoted mail
    std::string betreff;     // the window's subject line, trimmed
    std::string empfaenger;  // the window's recipients line, trimmed
    std::optional<Anredeform> anrede;
};

// The operation's `art` value, its answer budget in tokens.
[[nodiscard]] std::string_view schreibhilfe_art(const Schreibhilfe& hilfe);
[[nodiscard]] std::uint32_t schreibhilfe_budget(const Schreibhilfe& hilfe);

[[nodiscard]] std::string schreibhilfe_anweisung(const Schreibhilfe& hilfe,
                                                 std::optional<Anredeform> anrede);
[[nodiscard]] std::string schreibhilfe_nachricht(const SchreibhilfeEingabe& eingabe);
[[nodiscard]] nlohmann::json schreibhilfe_schema(const Schreibhilfe& hilfe);
// The request of one run: the three pieces above and the budget.
[[nodiscard]] Anfrage schreibhilfe_anfrage(const Schreibhilfe& hilfe,
                                           const SchreibhilfeEingabe& eingabe);

// The checked result: a subject line (`betreff`) or a text.
struct SchreibhilfeErgebnis {
    enum class Art : std::uint8_t { betreff, text };
    Art art = Art::text;
    std::string text;

    friend bool operator==(const SchreibhilfeErgebnis&, const SchreibhilfeErgebnis&) = default;
};

// A refused answer: `zahlen` when it was read but invented or dropped a number
// (the call is paid, the user's text stays untouched), `form` for any other.
struct SchreibhilfeFehler {
    enum class Art : std::uint8_t { form, zahlen };
    Art art = Art::form;
    AssistFehler fehler;
};

// Reads the answer and refuses a blank one, an invented number and, for the
// operations that keep every statement, a dropped one (first finding only).
[[nodiscard]] std::expected<SchreibhilfeErgebnis, SchreibhilfeFehler> schreibhilfe_ergebnis_pruefen(
    const Schreibhilfe& hilfe, const SchreibhilfeEingabe& eingabe, const Modellantwort& antwort);

// The maximal runs of the ASCII digits, in order, repeats included.
[[nodiscard]] std::vector<std::string> ziffernfolgen(std::string_view text);

// At most 8 runs of the written text that the source lacks, each once, in
// the order of their first appearance.
[[nodiscard]] std::vector<std::string> zahlen_vergleichen(std::string_view quelle,
                                                          std::string_view geschrieben);

// The free writing request: the user's words and the document so far.
struct Schreibauftrag {
    std::string anweisung;
    std::string vorlage;
};
[[nodiscard]] std::string schreibauftrag_prompt(const Schreibauftrag& auftrag);

// Shared with the assistant's reply: the tone sentence of an address form
// (with its leading blank; empty without a form), and the length after the
// form's shift (du one step shorter, Sie one step longer).
[[nodiscard]] std::string_view ton_satz(std::optional<Anredeform> anrede);
[[nodiscard]] Laenge laenge_nach_anrede(Laenge laenge, std::optional<Anredeform> anrede);

}  // namespace kelvo::agent

template <>
struct kelvo::core::json::Union<kelvo::agent::Schreibhilfe> {
    static constexpr std::string_view name = "Schreibhilfe";
    static constexpr Tagging tagging = Tagging::internal;
    static constexpr std::array<std::string_view, 5> tags{"betreff", "kuerzen", "ausformulieren",
                                                          "rechtschreibung", "ton"};
    static constexpr std::string_view tag_key = "art";
};

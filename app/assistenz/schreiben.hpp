#pragma once

// The assistant's commands that write: one task on a stored mail (drafts,
// tasks, meeting, classification, translation, stances, reply, contact), the
// writing help on the user's own text, and the free writing request. They
// share one sequence: clone the connection, prepare under the reader, ask
// the model with no lock held, check, book the tokens under the reader,
// answer. Nothing is stored but the usage row; every call asks the model.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "agent/schreiben.hpp"
#include "agent/tasks.hpp"
#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "core/json.hpp"
#include "store/store.hpp"

namespace kelvo::app {

// The writing help's own text (above any quote), subject, recipients and the
// recipient's stored address form, with the account.
struct SchreibhilfeKontext {
    std::string konto;
    agent::SchreibhilfeEingabe eingabe;
    std::shared_ptr<const agent::KiVerbindung> verbindung;
};

// The writing request's account, trimmed instruction and template as given.
struct SchreibwunschKontext {
    std::string konto;
    agent::Schreibauftrag auftrag;
    std::shared_ptr<const agent::KiVerbindung> verbindung;
};

// An answer refused for a number it invented or dropped: the call is booked and the user's text
// untouched. `fehler` is the error text, as every other refusal answers it.
struct SchreibhilfeVerworfen {
    std::string fehler;

    friend bool operator==(const SchreibhilfeVerworfen&, const SchreibhilfeVerworfen&) = default;
    static constexpr auto json_fields() {
        return core::json::record("SchreibhilfeVerworfen",
                                  core::json::field("fehler", &SchreibhilfeVerworfen::fehler));
    }
};

// The result of `schreibhilfe`: {"kind":"text","text"}, {"kind":"betreff","betreff"} or
// {"kind":"verworfen","fehler"}.
using SchreibhilfeDto =
    std::variant<agent::TextAntwort, agent::BetreffAntwort, SchreibhilfeVerworfen>;

struct SchreibwunschErgebnis {
    std::string text;
    std::vector<std::string> ungedeckteZahlen;

    friend bool operator==(const SchreibwunschErgebnis&, const SchreibwunschErgebnis&) = default;
    static constexpr auto json_fields() {
        using T = SchreibwunschErgebnis;
        return core::json::record("SchreibwunschErgebnis", core::json::field("text", &T::text),
                                  core::json::field("ungedeckteZahlen", &T::ungedeckteZahlen));
    }
};

// The fixed instruction of the writing request (1,072 bytes).
[[nodiscard]] std::string_view schreibwunsch_anweisung();
inline constexpr std::size_t kVorlageHoechstens = 20'000;

// The address form stored for the one recipient of `empfaenger` (split at
// "," and ";"); none for no recipient, several, or nothing stored.
[[nodiscard]] AppResult<SchreibhilfeKontext> schreibhilfe_kontext_laden(
    store::Store& s, const std::optional<std::string>& konto, std::string_view text,
    const std::optional<std::string>& betreff, const std::optional<std::string>& empfaenger,
    std::shared_ptr<const agent::KiVerbindung> verbindung);

[[nodiscard]] AppResult<SchreibwunschKontext> schreibwunsch_kontext_laden(
    store::Store& s, const std::optional<std::string>& konto, std::string_view anweisung,
    const std::optional<std::string>& vorlage,
    std::shared_ptr<const agent::KiVerbindung> verbindung);

[[nodiscard]] std::expected<agent::AssistAnswer, std::string> assist_aufgabe(
    Betrieb& b, std::string_view id, const agent::AssistTask& task,
    const std::optional<std::string>& konto);

[[nodiscard]] std::expected<SchreibhilfeDto, std::string> schreibhilfe(
    Betrieb& b, const agent::Schreibhilfe& hilfe, std::string_view text,
    const std::optional<std::string>& betreff, const std::optional<std::string>& empfaenger,
    const std::optional<std::string>& konto);

[[nodiscard]] std::expected<SchreibwunschErgebnis, std::string> schreibwunsch(
    Betrieb& b, std::string_view anweisung, const std::optional<std::string>& vorlage,
    const std::optional<std::string>& konto);

}  // namespace kelvo::app

template <>
struct kelvo::core::json::Union<kelvo::app::SchreibhilfeDto> {
    static constexpr std::string_view name = "SchreibhilfeDto";
    static constexpr Tagging tagging = Tagging::internal;
    static constexpr std::array<std::string_view, 3> tags{"text", "betreff", "verworfen"};
    static constexpr std::string_view tag_key = "kind";
};

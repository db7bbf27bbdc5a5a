#pragma once

// The co-worker's internet research: the two tools `internet.suchen` and
// `internet.lesen` offered to the model, the checks of their arguments, the
// question in the chat before any access, the user's yes or no, the search
// through the configured model gateway and what a finished call leaves in
// the job for the next one. Nothing is kept in memory: the whole research
// state lives in the chat job's content, and no path lets a call through
// without the user's yes in the conversation.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "agent/ki_verbindung.hpp"
#include "app/anbindungen/datensaetze.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "mitarbeiter/entscheidung/entscheidung.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kSuchfrageFehlt = "Suchfrage fehlt.";
inline constexpr std::string_view kKiZuerstVerbinden = "Bitte zuerst die KI verbinden.";
inline constexpr std::string_view kSucheZuUmfangreich =
    "Die Suchanfrage ist zu umfangreich. Nur kurze öffentliche Suchbegriffe verwenden, keine "
    "internen Dokumente oder Nachrichten.";
inline constexpr std::string_view kKiGeaendert =
    "Die KI-Verbindung wurde geändert. Bitte die Recherche erneut im Chat beginnen.";
inline constexpr std::string_view kRechercheGestoppt =
    "Der Rechercheauftrag wurde inzwischen gestoppt.";
inline constexpr std::string_view kSucheFehlgeschlagen =
    "Die Internetsuche ist für diesen Auftrag fehlgeschlagen. Den konkreten Fehler erklären; "
    "keine weitere Suchanfrage oder erneute Rückfrage auslösen.";
inline constexpr std::string_view kInternetWartet =
    "Kel wartet auf deine Antwort zur Internetrecherche.";
// The service labels job processing passes to the gate.
inline constexpr std::string_view kKiSuchdienst = "Deine eingerichtete KI / LiteLLM";
inline constexpr std::string_view kWebseiteDienst = "Webseite";
// How long a question and a consent hold, both ends included.
inline constexpr std::int64_t kInternetGueltigMs = 1'800'000;

// The current model connection (a null handle: none set up), or the
// slot's error text.
using Modellgeber = std::function<Ergebnis<std::shared_ptr<const agent::KiVerbindung>>()>;

// The tool definitions {"beschreibung","name","schema"}.
[[nodiscard]] nlohmann::json internet_suchen_definition();
[[nodiscard]] nlohmann::json internet_lesen_definition();

// The two built-in tools and every tool of an active connection of kind internet.
[[nodiscard]] bool ist_internetwerkzeug(const app::Konfiguration& anbindungen,
                                        std::string_view name);
// Whether a finished call looked into the user's own data: a result without
// `fehler` of one of the 15 reading tools, or of a reading tool of a
// connection that is not of kind internet.
[[nodiscard]] bool ist_interne_suche(const app::Konfiguration& anbindungen, std::string_view name,
                                     const nlohmann::json& ergebnis);

// The stamp of a connection object: 32 lower-case hex digits of its random id.
[[nodiscard]] std::string ki_stand_text(const agent::KiVerbindung& verbindung);

// The arguments of `internet.suchen`: a model-supplied stamp is dropped, the
// rest checked against the schema, then stamped with the current connection.
[[nodiscard]] std::optional<std::string> internet_suche_vorbereiten(const Modellgeber& modell,
                                                                    nlohmann::json& argumente);
// The last check before the user is asked: the size of a search request, or
// schema and public address of a page read.
[[nodiscard]] std::optional<std::string> internet_argumente_pruefen(
    std::string_view name, const nlohmann::json& argumente);

// The label the question names: a connection's name with its address, else
// the model gateway for `internet.suchen` and "Webseite" for the rest.
[[nodiscard]] std::string internet_dienstbezeichnung(const app::Konfiguration& anbindungen,
                                                     std::string_view name);

enum class Internetzugriff {
    erlaubt,  // the use of the consent is written; the tool runs
    gefragt,  // the question is in the conversation; the run ends
};

// The gate before an internet call of a job that is `laeuft`; the error is
// the refusal text for the model (database errors included). Changes
// `inhalt` in place; `jetzt` in Unix ms.
[[nodiscard]] std::expected<Internetzugriff, std::string> internetzugriff_pruefen(
    MitarbeiterDb& db, std::int64_t arbeit, std::string_view art, nlohmann::json& inhalt,
    const Entscheidung& entscheidung, const nlohmann::json& argumente, std::string_view bezeichnung,
    std::int64_t jetzt);

// The user's next message of the conversation, inside the intake's
// transaction and before the message is stored: true when it answered the
// waiting question (the job is queued again), false when it is a new request
// (a waiting question it did not answer is dropped with its job).
[[nodiscard]] Ergebnis<bool> internet_antwort_verarbeiten(MitarbeiterDb& db, std::string_view text,
                                                          std::int64_t jetzt);

// The consented search on the co-worker thread; books its tokens under
// "desktop-internetsuche" for every outcome.
[[nodiscard]] Ergebnis<nlohmann::json> internetsuche_ausfuehren(std::int64_t gespraech,
                                                                app::Betrieb& b,
                                                                const Modellgeber& modell,
                                                                const nlohmann::json& argumente,
                                                                std::stop_token stopp = {});

// After an executed internet call: marks a failed search and fills the
// consent's `urls` from a search result.
void internet_ergebnis_vermerken(nlohmann::json& inhalt, std::string_view name,
                                 const nlohmann::json& ergebnis);

}  // namespace kelvo::mitarbeiter

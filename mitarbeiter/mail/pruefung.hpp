#pragma once

// The checks of a planned mail call before it is prepared: it stays on the
// mailbox and the mail its job is about; and the record of a refused mail
// preparation in the job, so that the model sees its call and the reason and
// can correct it (the third refusal ends the job).

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kQuellpostfachFehlt =
    "Postfach der Quellmail fehlt. Bitte im Chat klären.";
inline constexpr std::string_view kBezugPasstNicht =
    "Der Antwort- oder Weiterleitungsbezug passt nicht zur einbezogenen Mail. Bitte den genauen "
    "Vorgang im Chat klären.";
inline constexpr std::string_view kKennungPasstNicht =
    "Die Kennung passt nicht zur Quellmail. Für die Antwort antwortAuf mit der einbezogenen "
    "Quellmail verwenden.";
inline constexpr std::string_view kAbsenderPasstNicht =
    "Die Absenderbedingung passt nicht zur Quellmail. Verwende den gelesenen Absender dieses "
    "Postfachs.";
inline constexpr std::string_view kBetreffteilFehlt =
    "Eine Regel für solche einbezogenen Mails benötigt zusätzlich subjectContains mit dem stabilen "
    "Betreffteil. Nur den Absender zu filtern wäre zu weit gefasst. Wechselnde IP-Adressen nicht "
    "in die Bedingung übernehmen.";
inline constexpr std::string_view kBetreffPasstNicht =
    "Die Betreffbedingung passt nicht zur einbezogenen Quellmail.";
inline constexpr std::string_view kMailKorrekturHinweis =
    "Die Mail wurde nicht gespeichert oder versendet. Korrigiere Werkzeug und Argumente anhand des "
    "Nutzerauftrags und der gelesenen Quellmail. Für eine Antwort antwortAuf mit der Quellkennung "
    "verwenden; Empfänger und Betreff aus der gelesenen Mail übernehmen. Keine bestehende Freigabe "
    "auf einen geänderten Entwurf übertragen.";
inline constexpr std::string_view kMailNachDreiVersuchen =
    "Die Mail konnte nach drei Korrekturversuchen nicht vorbereitet werden: ";
inline constexpr std::string_view kArbeitsdialogFehlt = "Arbeitsdialog fehlt.";

// None when the call may go on (its `konto` then the source mail's), else the
// refusal for the model.
[[nodiscard]] std::optional<std::string> mailbezug_pruefen(std::string_view werkzeug,
                                                           const nlohmann::json& inhalt,
                                                           nlohmann::json& argumente);

// Counts the refusal, appends the refused call (the model's own arguments)
// and its result to `dialog` and drops a deferred call (`ausstehend`), so
// that the next step asks the model; none to go on, else the job's final
// failure (after the third refusal of the kind `mailvorbereitung`).
[[nodiscard]] std::optional<kontext::Mitarbeiterfehler> mailvorbereitung_abgewiesen_vermerken(
    nlohmann::json& inhalt, std::string_view werkzeug, const nlohmann::json& argumente,
    std::string_view abweisung);

}  // namespace kelvo::mitarbeiter

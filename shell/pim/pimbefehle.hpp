/*
 * Declares the commands that the views can call, and the function that enters them in the table.
 * They share one pattern: the state comes first, the arguments follow by value, and the answer is
 * either a value or an AppError. An optional konto is handed on as absent when it is not given, so
 * what that means is decided in the app layer. The parameter order is part of the contract, since
 * the table lists the argument keys in the same sequence.
 */
#pragma once

// The commands of the calendar, contacts, tasks and notes views. Reading
// commands run on the UI thread under the reader; the ones that talk to the
// account's provider run as tasks under the core lock, which they hold from
// the provider exchange through the local write. A failure answers its
// German text.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/laufzeit/appfehler.hpp"
#include "app/pim/sichten_pim.hpp"
#include "shell/app_state.hpp"
#include "shell/dispatch.hpp"

namespace kelvo::shell {

using Befehlsergebnis = app::AppResult<void>;
// A value of type T or an AppError; Befehlsergebnis is the same without a value. The commands are
// marked nodiscard because a dropped result would lose the error without a trace.
template <class T>
using Befehlswert = app::AppResult<T>;

// --- events ---
[[nodiscard]] Befehlswert<std::vector<app::TerminDto>> termine(Zustand<AppState> state,
                                                               std::int64_t von_ms,
                                                               std::int64_t bis_ms,
                                                               std::optional<std::string> konto);
// A success may still be empty, so check the result first and the optional second.
[[nodiscard]] Befehlswert<std::optional<app::TerminDto>> termin_holen(
    Zustand<AppState> state, std::string id, std::optional<std::string> konto);
// Start and end are given in milliseconds. A missing teilnehmer is treated like an empty list,
// while the other optional fields are passed on as absent.
[[nodiscard]] Befehlswert<std::string> termin_speichern(
    Zustand<AppState> state, std::optional<std::string> id, std::string titel,
    std::int64_t beginn_ms, std::int64_t ende_ms, bool ganztaegig, std::optional<std::string> ort,
    std::optional<std::string> nachricht, std::optional<std::vector<std::string>> teilnehmer,
    std::optional<std::string> serie, std::optional<std::string> konto);
[[nodiscard]] Befehlsergebnis termin_entfernen(Zustand<AppState> state, std::string id,
                                               std::optional<std::string> konto);
// `antwort` is a word that has to be known to the app layer; any other is refused before the
// invitation is touched. `senden` and the comment are passed on unchanged.
[[nodiscard]] Befehlsergebnis einladung_beantworten(Zustand<AppState> state, std::string id,
                                                    std::string antwort,
                                                    std::optional<std::string> kommentar,
                                                    bool senden, std::optional<std::string> konto);

// --- calendar colours ---
[[nodiscard]] Befehlswert<nlohmann::json> kalender_farben(Zustand<AppState> state);
// An absent `farbe` is allowed and is handed to the store as such. Runs as a task, although it
// works under the reader.
[[nodiscard]] Befehlsergebnis kalender_farbe_setzen(Zustand<AppState> state, std::string adresse,
                                                    std::optional<std::string> farbe);

// --- contacts and address books ---
[[nodiscard]] Befehlswert<std::vector<app::KontaktDto>> kontakte(Zustand<AppState> state,
                                                                 std::optional<std::string> ordner,
                                                                 std::optional<std::string> konto);
// The search text is passed on untrimmed, and a fixed number of 200 goes with it.
[[nodiscard]] Befehlswert<std::vector<app::KontaktDto>> kontakte_suchen(
    Zustand<AppState> state, std::string suche, std::optional<std::string> ordner,
    std::optional<std::string> konto);
// Having no contact for the address is not an error but an empty optional.
[[nodiscard]] Befehlswert<std::optional<app::KontaktDto>> kontakt_zu_adresse(
    Zustand<AppState> state, std::string adresse, std::optional<std::string> konto);
// `konto` and `ordner` are two texts of the same type standing side by side, so take care with
// their order when calling this directly.
[[nodiscard]] Befehlswert<std::string> kontakt_speichern(
    Zustand<AppState> state, std::optional<std::string> id, std::string name,
    std::optional<std::string> firma, std::vector<std::string> adressen,
    std::vector<std::string> telefone, std::optional<core::Anschrift> anschrift,
    std::optional<std::string> ordner, std::optional<std::string> konto);
[[nodiscard]] Befehlsergebnis kontakt_entfernen(Zustand<AppState> state, std::string id,
                                                std::optional<std::string> konto);
[[nodiscard]] Befehlswert<std::string> kontakt_verschieben(Zustand<AppState> state, std::string id,
                                                           std::string nach,
                                                           std::optional<std::string> konto);
// Answers DTOs built from the stored address books, in the order in which the store returned them.
[[nodiscard]] Befehlswert<std::vector<app::KontaktordnerDto>> kontaktordner(
    Zustand<AppState> state, std::optional<std::string> konto);
// `kennungen` is the wanted order itself, first entry first. Changes the store without going
// through the core lock.
[[nodiscard]] Befehlsergebnis kontaktordner_rang(Zustand<AppState> state,
                                                 std::vector<std::string> kennungen,
                                                 std::optional<std::string> konto);
// `id` is the mail whose signature was read.
[[nodiscard]] Befehlswert<app::SignaturkontaktUebernahmeDto> signaturkontakt_uebernehmen(
    Zustand<AppState> state, std::optional<std::string> id, app::Signaturkontakt kontakt,
    std::optional<std::string> ordner, std::optional<std::string> konto);

// --- forms of address and own addresses ---
[[nodiscard]] Befehlswert<std::vector<app::AnredeDto>> anreden(Zustand<AppState> state,
                                                               std::optional<std::string> konto);
// Only a stored form of address is answered; if there is none, the optional is empty and the call
// still succeeds.
[[nodiscard]] Befehlswert<std::optional<app::AnredeDto>> anrede(Zustand<AppState> state,
                                                                std::string adresse,
                                                                std::optional<std::string> konto);
// Fails with a text of its own for an unknown form and for an address that is not accepted. The
// form is checked first, so with both wrong only the form is reported.
[[nodiscard]] Befehlsergebnis anrede_setzen(Zustand<AppState> state, std::string adresse,
                                            std::string anrede, std::optional<std::string> konto);
// The bool comes from the app layer as it is; a false one is not an error here, unlike in
// anrede_setzen.
[[nodiscard]] Befehlswert<bool> anrede_vergessen(Zustand<AppState> state, std::string adresse,
                                                 std::optional<std::string> konto);
// All or nothing as far as the check goes: one entry without an "@" refuses the list before
// anything is written. An empty list succeeds and does nothing.
[[nodiscard]] Befehlsergebnis bin_ich_setzen(Zustand<AppState> state,
                                             std::vector<std::string> adressen, bool wert);
// Takes no account, just as bin_ich_setzen takes none.
[[nodiscard]] Befehlswert<std::vector<std::string>> eigene_adressen(Zustand<AppState> state);

// --- tasks and task folders ---
[[nodiscard]] Befehlswert<std::vector<app::AufgabeDto>> aufgaben(Zustand<AppState> state,
                                                                 bool nur_offene,
                                                                 std::optional<std::string> konto);
[[nodiscard]] Befehlswert<std::vector<app::AufgabeDto>> aufgaben_zu_nachricht(
    Zustand<AppState> state, std::string nachricht, std::optional<std::string> konto);
// The title must hold more than blanks and is saved trimmed. An absent `faellig_ms` stays absent
// and does not become 0, which would be a date in 1970.
[[nodiscard]] Befehlswert<std::string> aufgabe_merken(
    Zustand<AppState> state, std::optional<std::string> id, std::string titel,
    std::optional<std::int64_t> faellig_ms, bool erledigt, std::optional<std::string> quelle,
    std::optional<std::string> ordner, std::optional<std::string> konto);
[[nodiscard]] Befehlswert<bool> aufgabe_loeschen(Zustand<AppState> state, std::string id,
                                                 std::optional<std::string> konto);
[[nodiscard]] Befehlswert<std::string> aufgabe_ablegen(Zustand<AppState> state, std::string id,
                                                       std::string ordner,
                                                       std::optional<std::string> konto);
// Reads from the store only, so it can run on the UI thread; creating and removing folders are
// tasks.
[[nodiscard]] Befehlswert<std::vector<app::PimOrdnerDto>> aufgabenordner(
    Zustand<AppState> state, std::optional<std::string> konto);
[[nodiscard]] Befehlswert<app::PimOrdnerDto> aufgabenordner_anlegen(
    Zustand<AppState> state, std::string name, std::optional<std::string> konto);
[[nodiscard]] Befehlsergebnis aufgabenordner_entfernen(Zustand<AppState> state, std::string id,
                                                       std::optional<std::string> konto);
[[nodiscard]] Befehlsergebnis aufgabenordner_rang(Zustand<AppState> state,
                                                  std::vector<std::string> kennungen,
                                                  std::optional<std::string> konto);

// --- notes and note folders ---
[[nodiscard]] Befehlswert<std::vector<app::NotizDto>> notizen(Zustand<AppState> state,
                                                              std::optional<std::string> suche,
                                                              std::optional<std::string> konto);
// Refused only if title and text are both blank, whatever `html` holds. Without `nur_lokal` the
// note is saved as if false had been given.
[[nodiscard]] Befehlswert<std::string> notiz_merken(Zustand<AppState> state,
                                                    std::optional<std::string> id,
                                                    std::string titel, std::string text,
                                                    std::optional<std::string> html,
                                                    std::optional<std::string> konto,
                                                    std::optional<bool> nur_lokal);
// Answers a DTO where aufgabe_loeschen answers a bool, so the two cannot be handled alike by the
// caller.
[[nodiscard]] Befehlswert<app::NotizLoeschenDto> notiz_loeschen(Zustand<AppState> state,
                                                                std::string id,
                                                                std::optional<std::string> konto);
[[nodiscard]] Befehlswert<std::string> notiz_ablegen(Zustand<AppState> state, std::string id,
                                                     std::string ordner,
                                                     std::optional<std::string> konto);
[[nodiscard]] Befehlswert<std::vector<app::PimOrdnerDto>> notizordner(
    Zustand<AppState> state, std::optional<std::string> konto);
[[nodiscard]] Befehlswert<app::PimOrdnerDto> notizordner_anlegen(Zustand<AppState> state,
                                                                 std::string name,
                                                                 std::optional<std::string> konto);
[[nodiscard]] Befehlsergebnis notizordner_entfernen(Zustand<AppState> state, std::string id,
                                                    std::optional<std::string> konto);
// Works like the order of task folders and address books, with the same meaning of `kennungen`.
[[nodiscard]] Befehlsergebnis notizordner_rang(Zustand<AppState> state,
                                               std::vector<std::string> kennungen,
                                               std::optional<std::string> konto);
// The only note command with English keys; the account is required.
[[nodiscard]] Befehlswert<app::NotizordnerUmbenennungDto> rename_note_folder(
    Zustand<AppState> state, std::string account, std::string id, std::string name);

// Has to run on a table before the commands can be called through it. A command that is declared
// above but not entered there cannot be reached by its name.
void pimbefehle_eintragen(Befehlstabelle& tabelle);

}  // namespace kelvo::shell

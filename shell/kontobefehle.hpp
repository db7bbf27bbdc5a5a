#pragma once

// The account commands: listing the accounts, naming the main account,
// reading settings back, connecting a standard account and the account-wide
// synchronisation pass.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "shell/app_state.hpp"
#include "shell/dispatch.hpp"
#include "shell/dto_konto.hpp"
#include "shell/dto_status.hpp"
#include "shell/kontoarten.hpp"
#include "standards/jmap/einstellungen.hpp"
#include "standards/mail/einstellungen.hpp"

namespace kelvo::shell {

[[nodiscard]] std::expected<std::vector<KontoDto>, std::string> konten(Zustand<AppState> state);
[[nodiscard]] std::expected<std::optional<std::string>, std::string> konto_aktuell(
    Zustand<AppState> state);
[[nodiscard]] std::expected<mail::Einstellungen, std::string> imap_einstellungen(
    Zustand<AppState> state, std::string adresse);
[[nodiscard]] std::expected<jmap::JmapEinstellungen, std::string> jmap_einstellungen(
    Zustand<AppState> state, std::string adresse);
[[nodiscard]] std::expected<std::vector<TrennVerlustDto>, std::string> trennen_verlust(
    Zustand<AppState> state);
[[nodiscard]] std::expected<SyncErgebnisDto, std::string> sync_now(Zustand<AppState> state);
// Contacts, events, tasks and notes of the account (none: the main account).
[[nodiscard]] std::expected<app::ZubehoerAbgleichDto, std::string> sync_zubehoer(
    Zustand<AppState> state, std::optional<std::string> konto);
// The stored contacts and events of the account and what its provider serves;
// never waits for a pass.
[[nodiscard]] std::expected<KontoInventarDto, std::string> account_inventory(
    Zustand<AppState> state, std::string account);

// The busy answer of the removals while a pass holds the core.
inline constexpr std::string_view kEntfernenWaehrendAbgleich =
    "Gerade läuft ein Abgleich. Ein Postfach lässt sich erst danach entfernen — sonst bräche er "
    "mitten im Schreiben ab.";

// Removes one account with its local copy and sign-in; the main account
// leaves a core without account.
[[nodiscard]] std::expected<void, std::string> konto_entfernen(Zustand<AppState> state,
                                                               std::string adresse);
// Removes every account, its local copy and sign-in; leaves a core without account.
[[nodiscard]] std::expected<void, std::string> konto_trennen(Zustand<AppState> state);

// Aborts the account tasks and takes their handles out of the holders; the
// caller drops them once it holds no lock a task may wait for.
[[nodiscard]] std::vector<app::Aufgabengriff> kontenaufgaben_anhalten(AppState& s);

// Stops the account tasks and starts the watchers of the stored accounts
// whose kind has one; the caller holds no lock. Used after a connection.
void kontenaufgaben_neu_starten(AppState& s);
// The account tasks at start.
void kontenaufgaben_beim_start(AppState& s);

// Opens the core as the start does (the stored main account with its
// further accounts, else the data directory) and puts it in place.
void kern_wie_beim_start_einsetzen(AppState& s, app::Kernzustand& kern);

void kontobefehle_eintragen(Befehlstabelle& t);

}  // namespace kelvo::shell

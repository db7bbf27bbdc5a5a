#pragma once

// The account use cases: listing the accounts, naming the main account,
// reading settings back, the account-wide synchronisation pass, what
// disconnecting would lose, removing and disconnecting accounts, and the
// account tasks (watchers) around a connection or a removal. The account
// commands, the co-worker and the MCP server all call these.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/abgleich/abgleich.hpp"
#include "app/abgleich/zubehoer.hpp"
#include "app/konten/kontoarten.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "app/laufzeit/sichten_konto.hpp"
#include "app/laufzeit/sichten_status.hpp"
#include "core/laufzeit.hpp"
#include "standards/jmap/einstellungen.hpp"
#include "standards/mail/einstellungen.hpp"

namespace kelvo::app {

[[nodiscard]] std::expected<std::vector<KontoDto>, std::string> konten(Betrieb& s);
[[nodiscard]] std::expected<std::optional<std::string>, std::string> konto_aktuell(Betrieb& s);
[[nodiscard]] std::expected<mail::Einstellungen, std::string> imap_einstellungen(
    Betrieb& s, std::string adresse);
[[nodiscard]] std::expected<jmap::JmapEinstellungen, std::string> jmap_einstellungen(
    Betrieb& s, std::string adresse);
[[nodiscard]] std::expected<std::vector<TrennVerlustDto>, std::string> trennen_verlust(Betrieb& s);
// The pass under the core; afterwards the index's documents are built and
// the embedding queue drains on their own (on the runtime's timer, or at once
// without one).
// A pass that leaves a folder's change feed unfinished (its page cap or its
// time) is followed by passes of their own, each a hold of the core, until
// every feed is through or a pass brings nothing. `grenzen` (its notices go to
// the notice slot unless it has a receiver) holds for these as well.
[[nodiscard]] std::expected<SyncErgebnisDto, std::string> sync_now(Betrieb& s,
                                                                   core::Laufzeit* laufzeit);
[[nodiscard]] std::expected<SyncErgebnisDto, std::string> sync_now(Betrieb& s,
                                                                   core::Laufzeit* laufzeit,
                                                                   const Abgleichgrenzen& grenzen);
// The drain of the queues the passes filled, the index's documents, then the
// embeddings, one batch per hold of the core.
void nachtrag_nachlauf_starten(Betrieb& b, core::Laufzeit* laufzeit);
// After a pass of its own outside `sync_now` (a shared mailbox's first sync), under the core it
// still holds: the outcome `status` answers, and the tries `sync_now` plans when a pass left
// the store short.
void abgleich_nachbereiten(Betrieb& b, core::Laufzeit* laufzeit, Kern& api,
                           const AppResult<SyncErgebnisDto>& ergebnis);
// Contacts, events, tasks and notes of the account (none: the main account).
[[nodiscard]] std::expected<ZubehoerAbgleichDto, std::string> sync_zubehoer(
    Betrieb& s, std::optional<std::string> konto);
// The stored contacts and events of the account and what its provider serves;
// never waits for a pass.
[[nodiscard]] std::expected<KontoInventarDto, std::string> account_inventory(Betrieb& s,
                                                                             std::string account);

// The busy answer of the removals while a pass holds the core.
inline constexpr std::string_view kEntfernenWaehrendAbgleich =
    "Gerade läuft ein Abgleich. Ein Postfach lässt sich erst danach entfernen — sonst bräche er "
    "mitten im Schreiben ab.";

// Removes one account with its local copy and sign-in, and the shared
// mailboxes that use its access; when it was the main account, the next own
// account in list order becomes the main one (none left: a core without
// account) and the account tasks start again. Refused while unsent mail of
// these waits that is not among `verwerfen` (as for `konto_trennen`).
[[nodiscard]] std::expected<void, std::string> konto_entfernen(
    Betrieb& s, std::string adresse, const std::vector<std::string>& verwerfen = {});
// Removes every account, its local copy and sign-in; leaves a core without account.
// Refused while unsent mail waits that is not among `verwerfen` (the client tokens the
// disconnect dialog named, from `trennen_verlust`); those go with their account.
[[nodiscard]] std::expected<void, std::string> konto_trennen(
    Betrieb& s, const std::vector<std::string>& verwerfen = {});

// Aborts the account tasks and takes their handles out of the holders; the
// caller drops them once it holds no lock a task may wait for.
[[nodiscard]] std::vector<Aufgabengriff> kontenaufgaben_anhalten(Betrieb& s);

// Stops the account tasks and starts the watchers of the stored accounts
// whose kind has one; the caller holds no lock. Used after a connection, which hands over
// the secrets it has just stored (`frisch`).
void kontenaufgaben_neu_starten(Betrieb& s, const Frischeanmeldung* frisch = nullptr);
// The account tasks at start.
void kontenaufgaben_beim_start(Betrieb& s);

// Opens the core as the start does (the stored main account with its
// further accounts, else the data directory) and puts it in place.
void kern_wie_beim_start_einsetzen(Betrieb& s, Kernzustand& kern);

// Puts the core of the new main account `konto` in place, its provider from
// `bauen`: the running core first lets go of tarvex.db and the index; a
// failed opening puts back the core of the start, never leaves the empty one.
[[nodiscard]] std::expected<void, std::string> hauptkern_tauschen(
    Betrieb& s, Kernzustand& kern,
    const std::function<std::expected<std::unique_ptr<core::Backend>, std::string>()>& bauen,
    const std::string& konto);

}  // namespace kelvo::app

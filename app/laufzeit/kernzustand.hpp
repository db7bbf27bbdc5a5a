#pragma once

// The core: the writing connection to tarvex.db, the full-text and vector
// index, the connected accounts with their providers, the attachment-download
// registry and the language-model connection, all behind one lock of the
// shared application state. It is opened without an account, with the main
// account already connected, or in memory only; when the user connects or
// disconnects the main account a fresh core takes the place of the running one.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/ki_verbindung.hpp"
#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/kern.hpp"
#include "app/laufzeit/sperren.hpp"
#include "core/backend.hpp"
#include "search/suchindex.hpp"
#include "store/ablagerettung.hpp"
#include "store/nebenleser.hpp"
#include "store/store.hpp"

namespace kelvo::app {

// The last attachment download, shared by requests for the same attachment
// within 120 s (the shared download of the file commands).
struct Abrufzelle;
struct LetzterAbruf {
    std::string konto;
    std::string nachricht;
    std::string anhang;
    std::chrono::steady_clock::time_point seit;
    std::shared_ptr<Abrufzelle> zelle;
};

// The attachment-download registry: the account and its providers by id,
// and the slot of the last download.
struct Anhangsregister {
    std::string konto;
    std::map<std::string, std::shared_ptr<core::Backend>> anbieter;
    std::optional<LetzterAbruf> letzter_abruf;
};
using Anhangsregistergriff = std::shared_ptr<core::Gesperrt<Anhangsregister>>;

[[nodiscard]] Anhangsregistergriff anhangsregister_neu();
[[nodiscard]] Anhangsregistergriff anhangsregister_fuer_konto(
    std::string konto, std::shared_ptr<core::Backend> backend);
// The provider the registry holds for `konto` (trimmed; none or blank: the
// main account), with that account's name; none when no mailbox or not
// this account is connected. Its calls need no core lock.
struct Registeranbieter {
    std::string konto;
    std::shared_ptr<core::Backend> anbieter;
};
[[nodiscard]] std::optional<Registeranbieter> anbieter_im_register(
    core::Gesperrt<Anhangsregister>& register_, std::optional<std::string_view> konto);
// Enters a further account's provider; an earlier one under the same id is replaced.
void anhangsregister_anfrage(core::Gesperrt<Anhangsregister>& register_, std::string konto,
                             std::shared_ptr<core::Backend> anbieter);
// Forgets an account: its provider, and the last-download slot when it is that account's.
// Downloads in flight keep their provider and finish.
void anhangsregister_konto_entfernen(core::Gesperrt<Anhangsregister>& register_,
                                     std::string_view konto);
// Moves the content of `quelle` into `ziel`; the two locks are never held together.
void anhangsregister_uebernehmen(core::Gesperrt<Anhangsregister>& ziel,
                                 core::Gesperrt<Anhangsregister>& quelle);

// The language-model connection as the core and the assistant use it.
using KiVerbindung = agent::KiVerbindung;

// A new connection to `url` (trailing "/" dropped), thinking on.
[[nodiscard]] std::shared_ptr<const agent::EndpunktVerbindung> ki_verbindung_aus_teilen(
    std::string_view url, std::string modell, std::optional<std::string> schluessel,
    std::chrono::seconds zeitlimit, std::chrono::seconds stillstandslimit);
// From TARVEX_LLM_URL (required), TARVEX_LLM_MODEL ("qwen3") and TARVEX_LLM_KEY.
[[nodiscard]] std::shared_ptr<const agent::EndpunktVerbindung> ki_aus_umgebung();

// The core: what the application API works on (the main mailbox, the
// further and shared mailboxes, the index, the embedding client and the
// back-fill flag), and beside it the attachment registry, the data directory
// (none for a core in memory) and the language-model connection.
struct Kernzustand {
    Kern api;
    Anhangsregistergriff anhaenge;
    std::optional<std::filesystem::path> datenordner;
    std::shared_ptr<const KiVerbindung> modell;
};

// Index options read from the store: the vector width of
// `llm_einbett_breite` (64 when unusable), 50 MB for the writer, the default metric.
[[nodiscard]] search::Vektoreinstellungen llm_einbett_breite_lesen(store::Store& store);

struct SpeicherUndIndex {
    store::Store store;
    search::Suchindex index;
};
// With a data directory: tarvex.db and the index directory `index` in it;
// without: both in memory.
[[nodiscard]] std::expected<SpeicherUndIndex, AppError> speicher_und_index_oeffnen(
    const std::optional<std::filesystem::path>& datenordner);

// At the program's start, before any connection to tarvex.db takes its log in (the stored
// account is read before the core opens): what the core's open does with a log of another
// store or of a later state. The core's open gives the notice.
void ablage_protokoll_pruefen(const std::filesystem::path& datenordner);

[[nodiscard]] std::expected<Kernzustand, AppError> kern_oeffnen(
    const std::optional<std::filesystem::path>& datenordner);
[[nodiscard]] std::expected<Kernzustand, AppError> kern_mit_konto_oeffnen(
    const std::optional<std::filesystem::path>& datenordner, std::unique_ptr<core::Backend> backend,
    std::string konto, std::string anzeigename);

// The index's note, left when a damaged index was moved aside and opened
// empty; the start task gives its notice once and removes it.
inline constexpr std::string_view suchindex_neuaufbau_vermerk = "neuaufbau";
// The note's value when the index's files were gone (deleted while the program ran), when a
// log of another store lay beside tarvex.db and was set aside, and when the index was another
// store's.
inline constexpr std::string_view suchindex_fehlte_wert = "fehlte";
inline constexpr std::string_view suchindex_fremdes_log_wert = "fremdes_log";
// … and when a log that continues a later state than tarvex.db's was set aside.
inline constexpr std::string_view suchindex_neueres_log_wert = "neueres_log";
inline constexpr std::string_view suchindex_fremd_wert = "fremd";

// While the program runs, what the start does with a damaged index: when its files were found
// damaged or gone, the index is set aside and opened anew with the note (the caller holds the
// core and starts the index task, `suchindex_aufbau_aufgabe`). True when it did so.
[[nodiscard]] AppResult<bool> suchindex_erneuern(Kernzustand& kern);

// Puts `neu` in place of the running core (the caller holds its lock); the
// downloads of the registry go on and its handle stays the same.
void kern_ersetzen(Kernzustand& kern, Kernzustand neu);

// The send journal of every provider that sends (standard, JMAP and Graph
// accounts), in the data folder.
[[nodiscard]] std::filesystem::path versandjournal_pfad(const std::filesystem::path& datenordner);

// Why the data folder's core could not be opened, told apart so that the
// start does what is true for each: another process holds the folder or it
// cannot be written (the stored mail is shown read-only), the user may not
// read it, or its database is damaged (both: a core in memory only).
enum class Ablagestoerung { gesperrt, schreibgeschuetzt, keine_rechte, beschaedigt, sonstige };
[[nodiscard]] Ablagestoerung ablagestoerung_erkennen(const std::filesystem::path& datenordner,
                                                     const AppError& fehler);
// Whether the stored mail can still be shown, read-only.
[[nodiscard]] bool ablage_lesbar(Ablagestoerung stoerung);
// Every refused write of this process names why, on every road: another process holds the
// folder, or it cannot be written.
void schreibsperre_merken(std::optional<Ablagestoerung> stoerung);
// The interface's reader (it pages through all mail and searches it): on the data folder where
// the core is (no `stoerung`); read-only where only that is possible; else, or when
// `im_arbeitsspeicher`, a store in memory like the core's, so that nothing the window takes in
// lands in a store it does not own.
[[nodiscard]] std::expected<store::Store, store::OeffnenFehler> leser_oeffnen(
    const std::filesystem::path& datenordner, std::optional<Ablagestoerung> stoerung,
    bool im_arbeitsspeicher = false);
// Read connections beside a reader on the data folder's file, for the pieces of a long page read
// side by side (opened when first used); none for any other reader (read-only, in memory).
inline constexpr std::size_t nebenleser_anzahl = 3;
[[nodiscard]] std::shared_ptr<store::Nebenleser> nebenleser_anlegen(
    const std::filesystem::path& datenordner, const store::Store& leser,
    std::optional<Ablagestoerung> stoerung);
// The notice for the page: what happened and what this window can do.
[[nodiscard]] std::string ablagestoerung_hinweis(Ablagestoerung stoerung,
                                                 const std::filesystem::path& datenordner,
                                                 const AppError& fehler);

// The notice the moment a damaged tarvex.db is met: writing has stopped, the way back begins.
inline constexpr std::string_view kAblageBeschaedigtHinweis =
    "Die Ablage tarvex.db ist beschädigt. Kelvo schreibt nicht mehr hinein, legt sie beiseite "
    "und holt die Post neu vom Server.";
// The notice after the way back: where the damaged file is kept, what came across, what
// could not be read and whether the accounts must be connected by hand.
[[nodiscard]] std::string neuaufbau_hinweis(const store::Ablagerettung& rettung);
// The start's way back from a damaged tarvex.db: set aside, a fresh one filled from it.
[[nodiscard]] std::expected<store::Ablagerettung, store::StoreError>
beschaedigte_ablage_beiseitelegen(const std::filesystem::path& datenordner);
// The program's watcher of damaged database files (store/ablageschaden.hpp); none: no watcher.
void ablageschaden_beobachten(std::function<void(const std::filesystem::path& datei)> waechter);

// The notice when the damaged file could not be set aside.
inline constexpr std::string_view kNeuaufbauFehlgeschlagen =
    "Die Ablage tarvex.db ist beschädigt und ließ sich nicht beiseitelegen. Kelvo schreibt nicht "
    "mehr hinein; bitte das Programm beenden und den Datenordner sichern.";

// At start, before any provider sends: settles the rests that a crash left
// while a journal entry was being replaced. A failure goes to standard error
// only; the journal then reads as it stood.
void versandjournal_reste_aufraeumen(const std::filesystem::path& datenordner);

}  // namespace kelvo::app

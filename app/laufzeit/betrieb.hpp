#pragma once

// The running application's shared handles that every use case below the
// shell works with: the core behind its lock, the reader, the change stamp,
// the notice slot, the sync progress, the model slot, the follow-up flushes
// and the attachment hand-over. The shell's `AppState` is built on it, so a
// command body, a co-worker tool and an MCP tool all reach the same state.
//
// Lock rules: the core and the reader are taken with `sperren_gemessen`
// (a wait of 20 ms or more is logged as "warten"); no code holds the core and
// the reader at once; the small slots are held only while a value is copied
// or replaced. A poisoned lock answers `kKernUnklar`.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/laufzeit/hinweis.hpp"
#include "app/laufzeit/indexzahlen.hpp"
#include "app/laufzeit/kernzustand.hpp"
#include "app/laufzeit/sichten_status.hpp"
#include "app/laufzeit/sperren.hpp"
#include "app/laufzeit/zwischenblicke.hpp"
#include "auth/ms_konfiguration.hpp"
#include "core/gesperrt.hpp"
#include "core/laufzeit.hpp"
#include "core/schlafen.hpp"
#include "store/nebenleser.hpp"
#include "store/store.hpp"
#include "store/verbrauch.hpp"

namespace kelvo::app {

// A running background task of an account (new-mail watcher, shared-mailbox
// discovery); dropping the handle stops it.
class Hintergrundaufgabe {
  public:
    virtual ~Hintergrundaufgabe() = default;
    virtual void abbrechen() = 0;
};
using Aufgabengriff = std::unique_ptr<Hintergrundaufgabe>;

// Outbox flushes that wait for the core, by kind: a change made while one
// waits joins it instead of queueing a second pass behind a long sync.
struct Nachlaeufe {
    std::mutex m;
    std::set<std::string> wartend;
    // Kinds whose flush left a write that runs now, after its hold of the
    // core: the next flush of the kind waits for it.
    std::set<std::string> schreibend;
    // The timers on which waiting flushes try the core, by number; each
    // removes its own once its flush has run.
    std::map<std::uint64_t, core::Zeitgeber> uhren;
    std::uint64_t naechste_uhr = 0;
    // The next try of a pass that left the store short of the whole mailbox, and how many
    // passes in a row did so (their waits grow with it).
    std::optional<core::Zeitgeber> wiederholung;
    std::uint32_t fehlversuche = 0;
    // Chains of follow-up steps that plan their own next step (the index and
    // embedding drain), by kind: one runs at a time, and a start asked for
    // while it runs (`angefragt`) makes it take one more step instead of ending.
    std::set<std::string, std::less<>> ketten;
    std::set<std::string, std::less<>> angefragt;
    // Sends (account, client token) whose outcome the next send flush reports.
    std::vector<std::pair<std::string, std::string>> versand;
};

// Token bookings that found tarvex.db written by another connection (a sync
// pass, the index drain): kept here until a later booking gets through, so
// that a chat step never waits for that writer.
struct Verbrauchsnachtrag {
    std::mutex m;
    std::vector<store::LlmVerbrauch> zeilen;
};

// Downloads one attachment (account or none for the main one, mail id,
// attachment id) through the attachment service, without the core lock.
using Anhangholer = std::function<std::expected<core::AttachmentContent, std::string>(
    const std::optional<std::string>& konto, const std::string& mail_id,
    const std::string& anhang)>;

// The account kinds of the running program (app/konten/kontoarten.hpp).
struct Kontenbetrieb;

// The compose windows' hand-over registry (app/mail/versand/uebernahme.hpp): the
// runtime only carries it, mail/ implements and reads it, and whoever builds
// the runtime passes one in.
class Uebernahmeregister {
  public:
    virtual ~Uebernahmeregister() = default;
};

struct Betrieb {
    std::shared_ptr<core::Gesperrt<Kernzustand>> kern;
    Anhangsregistergriff anhaenge;  // the very handle the core holds
    std::shared_ptr<core::Gesperrt<SyncFortschrittDto>> fortschritt;
    std::filesystem::path datenordner;
    std::shared_ptr<core::Gesperrt<store::Store>> speicher;  // may share the reader's handle
    std::shared_ptr<core::Gesperrt<store::Store>> leser;
    // Queueing a mail: a connection of its own that no background batch holds, so a
    // large send neither waits behind one nor keeps the reader; none: the reader's.
    std::shared_ptr<core::Gesperrt<store::Store>> versand;
    // The full-text index's thread: a connection of its own; none: the reader's.
    std::shared_ptr<core::Gesperrt<store::Store>> volltext;
    // Read connections beside the reader for the pieces of a long page; none: one after another.
    std::shared_ptr<store::Nebenleser> nebenleser;
    std::shared_ptr<core::Gesperrt<bool>> modell_bereit;
    std::shared_ptr<core::Gesperrt<std::shared_ptr<const KiVerbindung>>> modell;
    std::shared_ptr<Hinweisfach> hinweis;
    std::shared_ptr<std::atomic<std::uint64_t>> stand;
    // The index figures `status` answers while the core is busy.
    std::shared_ptr<Indexzahlen> indexzahlen = std::make_shared<Indexzahlen>();
    std::shared_ptr<std::atomic<std::uint64_t>> ki_anfragen;
    std::shared_ptr<Uebernahmeregister> uebernahmen;
    Anhangholer anhang_holen;  // the forwarding loader's downloads
    std::shared_ptr<Nachlaeufe> nachlaeufe = std::make_shared<Nachlaeufe>();
    // The Microsoft sign-in context and the credential store behind it.
    std::shared_ptr<const auth::MsAnmeldung> microsoft;
    // The account tasks: the main account's watcher, the shared-mailbox
    // discovery and the watchers of the further accounts.
    std::shared_ptr<core::Gesperrt<Aufgabengriff>> neue_post_haupt;
    std::shared_ptr<core::Gesperrt<std::vector<Aufgabengriff>>> konten_aufgaben;
    std::shared_ptr<core::Gesperrt<Aufgabengriff>> entdeckung;
    // The account kinds of the running program with the watchers' paths and pauses.
    std::shared_ptr<const Kontenbetrieb> kontenbetrieb;
    std::shared_ptr<Verbrauchsnachtrag> verbrauch_nachtrag = std::make_shared<Verbrauchsnachtrag>();
    // Ends the co-worker's pause between cycles when the user queues a chat or an approval.
    std::shared_ptr<core::Wecker> mitarbeiter_wecker = std::make_shared<core::Wecker>();
    // Looks at the inbox that a running pass carries out for the new-mail watchers.
    std::shared_ptr<Zwischenblicke> zwischenblicke = std::make_shared<Zwischenblicke>();
    // How the last pass that ran to its end came out, for `status`.
    std::shared_ptr<core::Gesperrt<AbgleichAusgangDto>> abgleichausgang =
        std::make_shared<core::Gesperrt<AbgleichAusgangDto>>();
};

// Raises the change stamp by one (a local change the views should show).
inline void stand_erhoehen(Betrieb& b) { b.stand->fetch_add(1); }

// An application result with its error as text, as the commands answer it.
template <class T, class E>
std::expected<T, std::string> fehler_als_text(std::expected<T, E> r) {
    if (!r) return std::unexpected(r.error().text());
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return std::move(*r);
}

// Records how a pass that ran to its end came out (`fehler` none: it went through) as the next
// one; before the change stamp is raised, so a page that sees the stamp move reads it.
void abgleichausgang_ablegen(Betrieb& b, std::optional<std::string> fehler,
                             std::optional<std::string> teil_fehler = std::nullopt);
// A copy of it; none yet (or a poisoned slot): the record of no pass.
[[nodiscard]] AbgleichAusgangDto abgleichausgang(const Betrieb& b);

// The change stamp, read without a lock.
[[nodiscard]] std::uint64_t sync_stand(const Betrieb& b);
// A copy of the sync progress.
[[nodiscard]] std::expected<SyncFortschrittDto, std::string> sync_fortschritt(Betrieb& b);
// Replaces the slot's progress report; a poisoned slot drops it and keeps its last one.
void syncfortschritt_ablegen(core::Gesperrt<SyncFortschrittDto>& platz, SyncFortschrittDto bericht);

}  // namespace kelvo::app

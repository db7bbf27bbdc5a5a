#pragma once

// The PC-control run: at most one per process, in one slot behind its own
// lock, and the status the interface bar, the router's `computer.status`
// and job processing read from it. Runs are started and stopped by the
// PC-control commands; until they exist the slot stays empty.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/gesperrt.hpp"
#include "platform/fensterliste.hpp"

namespace kelvo::mitarbeiter {

struct PcSitzungslauf {
    std::string lauf_id;
    std::int64_t gespraech = 0;
    std::string titel{};
    std::int64_t ende_ms = 0;
    std::shared_ptr<std::atomic<bool>> stopp = std::make_shared<std::atomic<bool>>(false);
};
using PcSitzungsslot = core::Gesperrt<std::optional<PcSitzungslauf>>;

[[nodiscard]] PcSitzungsslot& pc_sitzung_slot();

// {"active":false}, or {"active":true,"conversationId","expiresAt","sessionId","title"} for a
// run that is not asked to stop and whose end lies after `jetzt_ms`; with `filter` only a run of
// `gespraech`. A broken slot reads as inactive.
[[nodiscard]] nlohmann::json pc_sitzung_status(PcSitzungsslot& slot, bool filter,
                                               std::int64_t gespraech, std::int64_t jetzt_ms);
// Empties the slot and sets the run's stop flag while the lock is held, so that work already
// running for it sees the stop; a broken slot is left as it is.
void aktive_pc_sitzung_beenden(PcSitzungsslot& slot);
// The same only for a run of `gespraech`; a run of another conversation stays.
void pc_sitzung_des_gespraechs_beenden(PcSitzungsslot& slot, std::int64_t gespraech);

// The catalogue entry of `computer.status`.
[[nodiscard]] nlohmann::json computer_status_definition();
// The six `computer.*` definitions in catalogue order.
[[nodiscard]] std::vector<nlohmann::json> computer_werkzeugdefinitionen();

inline constexpr std::string_view kPcSitzungenRuhen =
    "PC-Sitzungen ruhen, bis ein Modell bereitsteht, das Fensterbilder auswerten kann.";
inline constexpr std::string_view kErstPcSitzungStarten = "Bitte zuerst eine PC-Sitzung starten.";

// Checks a proposed `computer.*` call before it runs or waits for approval: its schema, then
// for an input tool the run of the job's conversation and its window image. Nothing for any
// other name or a call that may go on; else the text the model reads. No window image is ever
// recorded, so an input tool never gets past it.
[[nodiscard]] std::optional<std::string> computer_aufruf_vorbereiten(
    PcSitzungsslot& slot, std::string_view name, const nlohmann::json& argumente,
    std::int64_t gespraech, std::int64_t jetzt_ms);
[[nodiscard]] std::optional<std::string> computer_aufruf_vorbereiten(
    std::string_view name, const nlohmann::json& argumente, std::int64_t gespraech);

// A window the user may choose as a session's target, under a key of 48 lowercase hexadecimal
// digits drawn anew for every listing; a key is valid until the next listing.
struct Fensterziel {
    std::string id;
    platform::Desktopfenster fenster;
};
struct PcFensterstand {
    std::vector<Fensterziel> fenster;
    std::int64_t gelistet_ms = 0;
};
[[nodiscard]] core::Gesperrt<PcFensterstand>& pc_fensterstand();

inline constexpr std::string_view kPcAbfrageLaeuft =
    "Die letzte PC-Abfrage läuft noch. Es wurde keine weitere Aktion gestartet.";
inline constexpr std::string_view kPcAbfrageZeitueberschreitung =
    "Die PC-Sitzung wurde wegen Zeitüberschreitung gestoppt. Den tatsächlichen Fensterstand "
    "prüfen; keine automatische Wiederholung.";
inline constexpr std::string_view kSitzungskennungFehlt =
    "Sichere Sitzungskennung konnte nicht erzeugt werden.";

// Pairs every window, in order, with a fresh key of 24 random bytes from `zufall`; one failing
// draw fails the whole listing.
using Zufallsquelle = std::function<bool(std::span<std::uint8_t>)>;
[[nodiscard]] std::expected<std::vector<Fensterziel>, std::string> fensterziele_kennzeichnen(
    std::vector<platform::Desktopfenster> fenster, const Zufallsquelle& zufall);

// Lists the windows for `computer_windows`: one listing at a time; the collection runs on a
// thread of its own and is waited for at most `frist`; the keyed list replaces the stored one.
// Answers [{"application","id","title"}] or the text of the failure, which keeps the stored list.
[[nodiscard]] std::atomic<bool>& pc_abfrage_laeuft();
struct Fensterabfrage {
    std::atomic<bool>& laeuft = pc_abfrage_laeuft();  // set while a collection runs
    std::function<std::expected<std::vector<platform::Desktopfenster>, std::string>()> sammeln;
    Zufallsquelle zufall;
    std::chrono::milliseconds frist{12'000};
};
[[nodiscard]] std::expected<nlohmann::json, std::string> pc_fenster_auflisten(
    core::Gesperrt<PcFensterstand>& stand, const Fensterabfrage& abfrage, std::int64_t jetzt_ms);
// The same over the X display, the system's random source and the process's state.
[[nodiscard]] std::expected<nlohmann::json, std::string> pc_fenster_auflisten();

// The process's slot at the current time.
[[nodiscard]] nlohmann::json pc_sitzung_status(bool filter, std::int64_t gespraech);

}  // namespace kelvo::mitarbeiter

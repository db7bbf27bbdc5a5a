/*
 * Keeps the PC-control run and the window list as process-wide state and answers questions about
 * them. The run sits in a locked slot: the status query reads it, the two ending functions empty
 * it, and the check before a tool call compares its conversation, end and stop flag with the call.
 * Listing windows is a separate path: a flag admits one collection, a detached thread gathers the
 * windows, the caller waits for a limited time, keys them and stores the result under its own
 * lock. The overloads without slot or state parameters supply the process's objects and the
 * current time.
 */
#include "mitarbeiter/werkzeuge/pc_sitzung.hpp"

#include <array>
#include <filesystem>
#include <future>
#include <thread>
#include <utility>

#include "platform/zufall.hpp"

#include "app/werkzeugruf/werkzeugfehler.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

nlohmann::json computer_status_definition() { return kartendefinition_json(Weg::Computerstatus); }

// A function-local static is built on the first call, even when several threads arrive at once,
// and then shared by all callers.
PcSitzungsslot& pc_sitzung_slot() {
    static PcSitzungsslot slot;
    return slot;
}

nlohmann::json pc_sitzung_status(PcSitzungsslot& slot, bool filter, std::int64_t gespraech,
                                 std::int64_t jetzt_ms) {
    const nlohmann::json inaktiv{{"active", false}};
    auto z = slot.sperren();
    // Three layers are tested here: z is the attempt to lock, *z the held guard and **z the
    // optional run, so ***z below is reached only with a run present.
    if (!z || !**z) return inaktiv;
    const auto& lauf = ***z;
    if (filter && lauf.gespraech != gespraech) return inaktiv;
    const bool gestoppt = lauf.stopp && lauf.stopp->load();
    // The end is exclusive: with ende_ms 1000 the run is active at 999 and over at 1000.
    if (gestoppt || jetzt_ms >= lauf.ende_ms) return inaktiv;
    return {{"active", true},
            {"conversationId", lauf.gespraech},
            {"expiresAt", lauf.ende_ms},
            {"sessionId", lauf.lauf_id},
            {"title", lauf.titel}};
}

void aktive_pc_sitzung_beenden(PcSitzungsslot& slot) {
    auto z = slot.sperren();
    if (!z) return;
    // The exchange leaves an empty optional behind; a plain move would leave the slot engaged with
    // a moved-from run.
    auto lauf = std::exchange(**z, std::nullopt);
    if (lauf && lauf->stopp) lauf->stopp->store(true);
}

void pc_sitzung_des_gespraechs_beenden(PcSitzungsslot& slot, std::int64_t gespraech) {
    auto z = slot.sperren();
    if (!z || !**z || (**z)->gespraech != gespraech) return;
    auto lauf = std::exchange(**z, std::nullopt);
    // No test of the optional is needed: a run was found above and the lock has been held since.
    if (lauf->stopp) lauf->stopp->store(true);
}

std::vector<nlohmann::json> computer_werkzeugdefinitionen() {
    std::vector<nlohmann::json> d;
    // The order of the cards carries over to the definitions, so reordering the cards changes what
    // callers see.
    for (const auto& karte : mitarbeiterkarten())
        if (karte.abschnitt == Werkzeugabschnitt::Computer)
            d.push_back(katalogeintrag(kartendefinition(karte)));
    return d;
}

std::optional<std::string> computer_aufruf_vorbereiten(PcSitzungsslot& slot, std::string_view name,
                                                       const nlohmann::json& argumente,
                                                       std::int64_t gespraech,
                                                       std::int64_t jetzt_ms) {
    const auto* karte = mitarbeiterkarte_finden(name);
    if (karte == nullptr || karte->abschnitt != Werkzeugabschnitt::Computer) return std::nullopt;
    // The arguments are checked before the read-only exit, so even computer.status is refused for
    // an unknown argument.
    if (auto r =
            app::werkzeugruf::werkzeugargumente_pruefen(kartendefinition(*karte).schema, argumente);
        !r)
        return std::move(r.error());
    // Read-only tools need no run and may go on without touching the slot.
    if (karte->lesend) return std::nullopt;
    auto z = slot.sperren();
    if (!z) return std::string("PC-Sitzung nicht verfügbar.");
    if (!**z) return std::string(kErstPcSitzungStarten);
    const auto& lauf = ***z;
    // The same stop and end conditions as in the status query, but the conversation always counts
    // here. One text covers all three cases.
    if ((lauf.stopp && lauf.stopp->load()) || lauf.ende_ms <= jetzt_ms ||
        lauf.gespraech != gespraech)
        return std::string(
            "Keine aktive PC-Sitzung für dieses Gespräch. Bitte die Sitzung in Kelvo starten.");
    return std::string("Bitte das Programm zuerst beobachten.");
}

std::optional<std::string> computer_aufruf_vorbereiten(std::string_view name,
                                                       const nlohmann::json& argumente,
                                                       std::int64_t gespraech) {
    return computer_aufruf_vorbereiten(pc_sitzung_slot(), name, argumente, gespraech,
                                       core::jetzt_ms());
}

core::Gesperrt<PcFensterstand>& pc_fensterstand() {
    static core::Gesperrt<PcFensterstand> stand;
    return stand;
}

std::atomic<bool>& pc_abfrage_laeuft() {
    static std::atomic<bool> laeuft{false};
    return laeuft;
}

std::expected<std::vector<Fensterziel>, std::string> fensterziele_kennzeichnen(
    std::vector<platform::Desktopfenster> fenster, const Zufallsquelle& zufall) {
    static constexpr char kZiffern[] = "0123456789abcdef";
    std::vector<Fensterziel> ziele;
    ziele.reserve(fenster.size());
    for (auto& f : fenster) {
        std::array<std::uint8_t, 24> bytes{};
        // An empty std::function would throw when called, so it is tested first and counts as a
        // failed draw. Keys already made are dropped with the local list.
        if (!zufall || !zufall(bytes)) return std::unexpected(std::string(kSitzungskennungFehlt));
        std::string id;
        for (auto b : bytes) {
            // High half first, so the byte 0xa7 becomes "a7"; 24 bytes give 48 digits.
            id += kZiffern[b >> 4];
            id += kZiffern[b & 15];
        }
        ziele.push_back({std::move(id), std::move(f)});
    }
    return ziele;
}

std::expected<nlohmann::json, std::string> pc_fenster_auflisten(
    core::Gesperrt<PcFensterstand>& stand, const Fensterabfrage& abfrage, std::int64_t jetzt_ms) {
    bool frei = false;
    // Test and set happen in one atomic step, so of two simultaneous calls one goes on and the
    // other is refused.
    if (!abfrage.laeuft.compare_exchange_strong(frei, true))
        return std::unexpected(std::string(kPcAbfrageLaeuft));
    using Sammlung = std::expected<std::vector<platform::Desktopfenster>, std::string>;
    // Shared with the worker, which may deliver after this call has returned; a promise on this
    // stack would be gone by then.
    auto ergebnis = std::make_shared<std::promise<Sammlung>>();
    auto kommt = ergebnis->get_future();
    try {
        // The worker runs on after a time-out; its late result is dropped and the mark stays set
        // until it ends.
        std::thread([ergebnis, sammeln = abfrage.sammeln, &laeuft = abfrage.laeuft] {
            // An exception leaving a thread's function would end the process, so nothing may
            // escape from here.
            try {
                ergebnis->set_value(sammeln ? sammeln()
                                            : Sammlung(std::unexpected(
                                                  std::string(platform::kFensterNichtLesbar))));
            } catch (...) {
            }
            // Cleared after the result is delivered, so a caller can hold its answer while the
            // flag is still set for a moment. The flag must outlive the worker, which keeps a
            // reference to it.
            laeuft.store(false);
        }).detach();
    } catch (...) {
        // Without a thread no worker will clear the flag, and later calls would be refused for
        // good.
        abfrage.laeuft.store(false);
        return std::unexpected(std::string(platform::kFensterNichtLesbar));
    }
    if (kommt.wait_for(abfrage.frist) != std::future_status::ready)
        return std::unexpected(std::string(kPcAbfrageZeitueberschreitung));
    Sammlung gesammelt = [&]() -> Sammlung {
        try {
            return kommt.get();
        } catch (...) {
            return std::unexpected(std::string(kPcAbfrageZeitueberschreitung));
        }
    }();
    if (!gesammelt) return std::unexpected(std::move(gesammelt.error()));
    auto ziele = fensterziele_kennzeichnen(std::move(*gesammelt), abfrage.zufall);
    if (!ziele) return std::unexpected(std::move(ziele.error()));
    nlohmann::json antwort = nlohmann::json::array();
    // The answer copies the strings before the targets are moved into the store. A program path
    // such as /opt/Tool/Haupt is shown as "Haupt".
    for (const auto& z : *ziele)
        antwort.push_back(
            {{"id", z.id},
             {"title", z.fenster.titel},
             {"application", std::filesystem::path(z.fenster.programm).filename().string()}});
    // Locked only now, so readers of the list are not held up during the collection, and an
    // earlier failure leaves the old list untouched.
    auto s = stand.sperren();
    if (!s) return std::unexpected(std::string("PC-Fenster nicht verfügbar."));
    (*s)->fenster = std::move(*ziele);
    (*s)->gelistet_ms = jetzt_ms;
    return antwort;
}

std::expected<nlohmann::json, std::string> pc_fenster_auflisten() {
    // The flag and the waiting time are left out and take the defaults of the struct: the
    // process-wide flag and 12 seconds.
    Fensterabfrage abfrage{.sammeln = &platform::desktopfenster_sammeln,
                           .zufall = [](std::span<std::uint8_t> ziel) {
                               return platform::zufall_fuellen(ziel).has_value();
                           }};
    return pc_fenster_auflisten(pc_fensterstand(), abfrage, core::jetzt_ms());
}

nlohmann::json pc_sitzung_status(bool filter, std::int64_t gespraech) {
    return pc_sitzung_status(pc_sitzung_slot(), filter, gespraech, core::jetzt_ms());
}

}  // namespace kelvo::mitarbeiter

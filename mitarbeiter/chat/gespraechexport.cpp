/*
 * Builds the export in a fixed sequence: open the database, confirm the conversation, reconcile
 * open actions, then read jobs, messages and actions. Reconciling has to come before the reads, or
 * the export would carry outdated statuses. The first failing step returns its error, so no
 * partial export is handed out.
 */
#include "mitarbeiter/chat/gespraechexport.hpp"

#include <chrono>

#include "core/zeit/zeit.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/auftraege/warteschlange.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"

namespace kelvo::mitarbeiter {

namespace {

// The system clock to the nanosecond, as RFC 3339 at +00:00.
std::string jetzt_rfc3339() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    auto sekunden = ns / 1'000'000'000;
    auto rest = ns % 1'000'000'000;
    // Division truncates toward zero, so a clock before 1970 leaves a negative remainder. For -1
    // ns this turns 0 s and -1 into -1 s and 999,999,999.
    if (rest < 0) {
        rest += 1'000'000'000;
        --sekunden;
    }
    return core::rfc3339_text(sekunden, static_cast<std::uint32_t>(rest), 0);
}

}  // namespace

Ergebnis<nlohmann::json> gespraech_exportieren(app::Betrieb& b,
                                               std::optional<std::int64_t> gespraech,
                                               const Belegquellen& quellen) {
    auto db = mitarbeiter_db_oeffnen(b.datenordner);
    if (!db) return std::unexpected(db.error());
    if (auto r = gespraech_vorhanden_pruefen(*db, gespraech.value_or(1)); !r)
        return std::unexpected(r.error());
    // The message and action reads below take no id and depend on the conversation set in the
    // handle. It is kept here and set again after reconciling, which receives the handle by
    // reference.
    const auto id = db->gespraech;
    // A clock before 1970 is passed as 0, not as a negative time.
    if (auto r =
            reconcile_action_receipts(*db, b, std::max<std::int64_t>(core::jetzt_ms(), 0), quellen);
        !r)
        return std::unexpected(r.error());
    db->gespraech = id;
    auto jobs = exportierte_arbeiten_laden(*db, id);
    if (!jobs) return std::unexpected(std::move(jobs.error()));
    nlohmann::json aus{{"formatVersion", kExportFormat},
                       {"generatedAtUtc", jetzt_rfc3339()},
                       {"conversation", id}};
    auto nachrichten = gespraech_nachrichten_laden(*db, -1);
    if (!nachrichten) return std::unexpected(nachrichten.error());
    aus["nachrichten"] = std::move(*nachrichten);
    auto aktionen = letzte_aktionen_laden(*db, -1);
    if (!aktionen) return std::unexpected(aktionen.error());
    aus["aktionen"] = std::move(*aktionen);
    nlohmann::json liste = nlohmann::json::array();
    for (auto& j : *jobs) liste.push_back(std::move(j));
    aus["jobs"] = std::move(liste);
    return aus;
}

}  // namespace kelvo::mitarbeiter

/*
 * Adding and removing calendars both edit one stored list, kept as JSON text under a single meta
 * key: it is loaded, changed and written back whole. An add first checks its arguments, the
 * calendars already in view and a read on the server, and only then takes the storage lock. A
 * removal needs no server and takes the lock right after reading its id. In both, the stored list
 * is loaded under the lock.
 */
#include "app/planung/abonnements.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/planung/kalender.hpp"
#include "app/planung/kalenderfreigaben.hpp"
#include "app/planung/speicher.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "platform/text.hpp"

namespace kelvo::app {

namespace {

constexpr std::int64_t kPruefzeitraum = 86'400'000;  // the server check reads 24 hours

// Replaces the whole stored list, so the caller must pass every entry that is to stay.
std::expected<void, std::string> liste_schreiben(store::Store& db,
                                                 const std::vector<Subscription>& liste) {
    if (auto r =
            store::store_set_meta(db, kPlanungKalenderSchluessel, planning_abonnements_text(liste));
        !r)
        return std::unexpected(store::store_fehler_text(r.error()));
    return {};
}

}  // namespace

std::expected<nlohmann::json, std::string> planning_kalender_hinzufuegen(
    const nlohmann::json& argumente, const Planungsumgebung& umgebung) {
    auto parent = pflichtfeld_text(argumente, "parent");
    if (!parent) return std::unexpected(std::move(parent.error()));
    auto roh = pflichtfeld_text(argumente, "address");
    if (!roh) return std::unexpected(std::move(roh.error()));
    auto address = planungsadresse_pruefen(*roh);
    if (!address) return std::unexpected(std::move(address.error()));
    if (platform::gleich_ohne_ascii_gross(*address, *parent))
        return std::unexpected(std::string("Der eigene Kalender ist bereits in der Liste."));
    std::string name;
    if (argumente.is_object())
        if (const auto n = argumente.find("name"); n != argumente.end() && n->is_string())
            name = std::string(core::utf8::trimmen(n->get_ref<const std::string&>()));
    // Characters are counted after trimming, not bytes: 100 times "ä" takes 200 bytes and passes.
    if (core::utf8::zeichen_zahl(name) > 100)
        return std::unexpected(std::string("Der Kalendername darf höchstens 100 Zeichen haben."));
    if (name.empty()) name = *address;
    const Subscription neu{*parent, *address, name};
    const auto kalender = planungskalender_bilden(neu, true);

    auto liste = planning_kalender_laden(umgebung.datenordner);
    if (!liste) return std::unexpected(std::move(liste.error()));
    // The view also holds the accounts' own and shared mailboxes, so a calendar among those is
    // refused too, not just one added before.
    if (planning_kalender_nach_id(*liste, kalender.id))
        return std::unexpected(std::string("Dieser Kalender ist bereits eingerichtet."));
    auto adapter = planning_kalender_finden(umgebung, *parent, *address);
    if (!adapter) return std::unexpected(std::move(adapter.error()));
    const auto jetzt = core::jetzt_ms();
    // Success alone counts, the events are dropped. Asking before the lock is taken keeps a slow
    // server from holding up other writers.
    if (auto r = (*adapter)->list_events(jetzt, jetzt + kPruefzeitraum); !r)
        return std::unexpected(fmt::format(
            "Der Kalender wurde nicht hinzugefügt. Bitte die Kalenderfreigabe für {} prüfen: {}",
            *parent, core::backend_error_text(r.error())));

    // Needed from load to write: otherwise two adds could load the same list, and the later write
    // would drop the other's entry.
    auto sperre = planungsspeicher_sperre().sperren();
    if (!sperre) return std::unexpected(std::string(kPlanungsspeicherWeg));
    auto db = planning_speicher_oeffnen(umgebung.datenordner);
    if (!db) return std::unexpected(std::move(db.error()));
    auto gespeichert = planning_abonnements_laden(*db);
    if (!gespeichert) return std::unexpected(std::move(gespeichert.error()));
    // Checked again under the lock: two adds of one calendar store it once.
    if (std::ranges::none_of(*gespeichert, [&](const Subscription& s) {
            // The name is not compared, so an entry stored in the meantime keeps its own.
            return s.parent == neu.parent && s.address == neu.address;
        }))
        gespeichert->push_back(neu);
    if (auto r = liste_schreiben(*db, *gespeichert); !r)
        return std::unexpected(std::move(r.error()));
    return nlohmann::json{{"calendar", planungskalender_json(kalender)}};
}

std::expected<nlohmann::json, std::string> planning_kalender_entfernen(
    const nlohmann::json& argumente, const Planungsumgebung& umgebung) {
    auto id = pflichtfeld_text(argumente, "calendarId");
    if (!id) return std::unexpected(std::move(id.error()));
    auto sperre = planungsspeicher_sperre().sperren();
    if (!sperre) return std::unexpected(std::string(kPlanungsspeicherWeg));
    auto db = planning_speicher_oeffnen(umgebung.datenordner);
    if (!db) return std::unexpected(std::move(db.error()));
    auto gespeichert = planning_abonnements_laden(*db);
    if (!gespeichert) return std::unexpected(std::move(gespeichert.error()));
    // Entries are stored without an id, so it is rebuilt from each pair; every entry that gives
    // this id goes.
    const auto weg = std::erase_if(*gespeichert, [&](const Subscription& s) {
        return planungskalender_bilden(s, true).id == *id;
    });
    // Calendars that come from the accounts are not in the stored list, and an unknown id ends
    // here as well. Nothing is written.
    if (weg == 0)
        return std::unexpected(std::string(
            "Dieser Kalender wird über die Kelvo-Konten verwaltet. Er kann hier ausgeblendet "
            "werden."));
    if (auto r = liste_schreiben(*db, *gespeichert); !r)
        return std::unexpected(std::move(r.error()));
    return nlohmann::json{{"removed", true}};
}

}  // namespace kelvo::app

#include "mitarbeiter/chat/gespraechexport.hpp"

#include <chrono>

#include "core/zeit/zeit.hpp"

namespace kelvo::mitarbeiter {

namespace {

// The system clock to the nanosecond, as RFC 3339 at +00:00.
std::string jetzt_rfc3339() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    auto sekunden = ns / 1'000'000'000;
    auto rest = ns % 1'000'000'000;
    if (rest < 0) {
        rest += 1'000'000'000;
        --sekunden;
    }
    return core::rfc3339_text(sekunden, static_cast<std::uint32_t>(rest), 0);
}

}  // namespace

std::expected<nlohmann::json, store::StoreError> arbeit_als_json(const store::Zeile& z) {
    auto id = z.i64(0);
    if (!id) return std::unexpected(id.error());
    auto art = z.text(1);
    if (!art) return std::unexpected(art.error());
    auto status = z.text(2);
    if (!status) return std::unexpected(status.error());
    auto inhalt = z.text_opt(3);
    if (!inhalt) return std::unexpected(inhalt.error());
    auto zeit = z.i64(4);
    if (!zeit) return std::unexpected(zeit.error());
    return nlohmann::json{{"id", *id},
                          {"kind", std::move(*art)},
                          {"status", std::move(*status)},
                          {"content", json_oder_null(std::move(*inhalt))},
                          {"time", *zeit}};
}

Ergebnis<nlohmann::json> gespraech_exportieren(app::Betrieb& b,
                                               std::optional<std::int64_t> gespraech,
                                               const Belegquellen& quellen) {
    auto db = mitarbeiter_db_oeffnen(b.datenordner);
    if (!db) return std::unexpected(db.error());
    if (auto r = gespraech_vorhanden_pruefen(*db, gespraech.value_or(1)); !r)
        return std::unexpected(r.error());
    const auto id = db->gespraech;
    if (auto r =
            reconcile_action_receipts(*db, b, std::max<std::int64_t>(core::jetzt_ms(), 0), quellen);
        !r)
        return std::unexpected(r.error());
    db->gespraech = id;
    auto a = db->verbindung.vorbereiten(
        "SELECT id,art,status,inhalt,zeit FROM arbeit WHERE gespraech=? AND art!='geloescht' "
        "ORDER BY id");
    if (!a) return std::unexpected(a.error().text());
    a->binden(id);
    auto jobs = a->alle(&arbeit_als_json);
    if (!jobs) return std::unexpected(jobs.error().text());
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

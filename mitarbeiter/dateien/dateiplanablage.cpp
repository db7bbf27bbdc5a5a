#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "mitarbeiter/dateien/dateiplanteile.hpp"
#include "platform/nutzerdatei.hpp"

namespace kelvo::mitarbeiter {

namespace dateiplan {

// ---- Plans in the database

Ergebnis<Plan> plan_lesen(std::string_view text) {
    auto plan = core::json::from_json<Plan>(text);
    if (!plan) return kontext::ohne_art(plan.error().text());
    return std::move(*plan);
}

namespace {

// The header of a stored plan. A plan whose entries still stand in the text, as it was stored
// before they had rows, gets its rows now.
Ergebnis<Plan> kopf_aus_ablage(MitarbeiterDb& db, std::string_view text) {
    auto plan = plan_lesen(text);
    if (!plan || plan->changes.empty()) return plan;
    if (auto r = dateiplan_speichern(db, *plan); !r) return std::unexpected(r.error());
    plan->changes.clear();
    return plan;
}

}  // namespace

// A stored plan: the header with all its entries' rows.
Ergebnis<Plan> plan_aus_ablage(MitarbeiterDb& db, std::string_view text) {
    auto plan = kopf_aus_ablage(db, text);
    if (!plan) return plan;
    auto eintraege = dateiplaneintraege_laden(db.verbindung, plan->id);
    if (!eintraege) return std::unexpected(eintraege.error());
    plan->changes = std::move(*eintraege);
    return plan;
}

Ergebnis<Geladen> kopf_mit_ordner_laden(MitarbeiterDb& db, const fs::path& datenordner,
                                        std::string_view id) {
    auto& v = db.verbindung;
    auto text = dateiplantext_lesen(v, id, db.gespraech);
    if (!text) return std::unexpected(text.error());
    if (!*text)
        return kontext::ohne_art("Dieser Dateiauftrag gehört nicht zum aktuellen Gespräch.");
    auto plan = kopf_aus_ablage(db, **text);
    if (!plan) return std::unexpected(plan.error());
    auto ordner = arbeitsordner_laden(db, plan->scopeId);
    if (!ordner) return std::unexpected(ordner.error());
    if (ordner->wurzel != plan->root)
        return kontext::ohne_art("Der ausgewählte Arbeitsordner hat sich geändert.");
    ordner->eigene.datenordner(datenordner);
    return Geladen{std::move(*plan), std::move(*ordner)};
}

// ---- The states and the first page, kept
//
// Every step answers the plan's counts and its first page. They are kept for the connection
// with the state of the database they hold for; a step's own write carries them over with the
// rows it wrote, and any other write, on this connection or another, changes that state, so
// they are read again.

namespace {

// The kept states and page of `plan`, taken out of `db`; none when the database changed since.
// Inside a write's lock nobody else can change it until that commits.
Ergebnis<std::shared_ptr<GemerkteDateiplanseite>> seite_nehmen(MitarbeiterDb& db,
                                                               std::string_view plan) {
    auto m = std::exchange(db.dateiplanseite, nullptr);
    if (!m || m->plan != plan) return nullptr;
    auto stand = datenbankstand_lesen(db.verbindung);
    if (!stand) return std::unexpected(stand.error());
    if (*stand != m->stand) return nullptr;
    return m;
}

// `m` with what the committed write of the entries at `welche` changed, kept again.
void seite_fortschreiben(MitarbeiterDb& db, std::shared_ptr<GemerkteDateiplanseite> m,
                         std::span<const Dateiplaneintrag> eintraege,
                         const std::vector<std::size_t>& welche) {
    for (const auto k : welche) {
        const auto& e = eintraege[k];
        const auto i = static_cast<std::size_t>(e.index);
        if (e.index < 0 || i >= m->status.size()) return;  // no such row: read again
        m->status[i] = e.change.status;
        if (i >= m->seite.size()) continue;
        auto& c = m->seite[i];
        c.status = e.change.status;
        c.error = e.change.error;
        c.completedAt = e.change.completedAt;
        m->seite_json[i] = core::json::to_value(c);
    }
    m->stand.geaendert = db.verbindung.geaendert_gesamt();
    db.dateiplanseite = std::move(m);
}

}  // namespace

// The plan's states and first page, read again when the database changed since they were
// kept. None when they cannot be kept: inside a caller's transaction, which may still roll
// back, or when the rows do not stand at the positions from 0 on.
Ergebnis<std::shared_ptr<const GemerkteDateiplanseite>> seite_lesen(MitarbeiterDb& db,
                                                                    std::string_view plan) {
    auto& v = db.verbindung;
    if (v.in_transaktion()) return nullptr;
    auto stand = datenbankstand_lesen(v);
    if (!stand) return std::unexpected(stand.error());
    if (const auto& m = db.dateiplanseite; m && m->plan == plan && m->stand == *stand) return m;
    db.dateiplanseite.reset();
    // States and page from one snapshot, which is no older than `stand`.
    auto t = store::Transaktion::beginnen(v);
    if (!t) return kontext::aus_speicher(t.error());
    auto staende = dateiplanstaende_laden(v, plan);
    if (!staende) return std::unexpected(staende.error());
    auto m = std::make_shared<GemerkteDateiplanseite>();
    m->stand = *stand;
    m->plan = std::string(plan);
    m->status.reserve(staende->size());
    for (auto& [i, status] : *staende) {
        if (i != static_cast<std::int64_t>(m->status.size())) return nullptr;
        m->status.push_back(std::move(status));
    }
    const auto bis = std::min(kSeitenlaenge, m->status.size());
    auto seite = dateiplaneintraege_bereich(v, plan, 0, static_cast<std::int64_t>(bis));
    if (!seite) return std::unexpected(seite.error());
    if (seite->size() != bis) return nullptr;
    if (auto r = t->commit(); !r) return kontext::aus_speicher(r.error());
    m->seite = std::move(*seite);
    m->seite_json = core::json::to_value(m->seite);
    db.dateiplanseite = m;
    return m;
}

Ergebnis<void> eintraege_speichern(MitarbeiterDb& db, std::string_view plan,
                                   std::span<const Dateiplaneintrag> eintraege,
                                   const std::vector<std::size_t>& welche, Eintragsschreibart art) {
    auto& v = db.verbindung;
    // Carried over only by a transaction of its own: a caller's may still roll back.
    const bool eigene = !v.in_transaktion();
    // A later write of "started" is synced and takes a deferred commit with it.
    auto t =
        store::Transaktion::beginnen(v, store::Transaktion::Art::Immediate,
                                     art.nachholbar ? store::Transaktion::Sicherung::Aufgeschoben
                                                    : store::Transaktion::Sicherung::Voll);
    if (!t) return kontext::aus_speicher(t.error());
    std::shared_ptr<GemerkteDateiplanseite> gemerkt;
    if (eigene) {
        auto m = seite_nehmen(db, plan);
        if (!m) return std::unexpected(m.error());
        gemerkt = std::move(*m);
    } else {
        db.dateiplanseite.reset();
    }
    std::vector<std::pair<std::int64_t, const Change*>> zeilen;
    for (const auto k : welche) zeilen.emplace_back(eintraege[k].index, &eintraege[k].change);
    if (auto r = dateiplaneintraege_setzen(
            v, plan, zeilen, art.ohne_planzeit ? std::nullopt : std::optional(jetzt()));
        !r)
        return std::unexpected(r.error());
    if (auto r = t->commit(); !r) return kontext::aus_speicher(r.error());
    if (gemerkt) seite_fortschreiben(db, std::move(gemerkt), eintraege, welche);
    return {};
}

}  // namespace dateiplan

using namespace dateiplan;

Ergebnis<Plan> dateiplan_laden(MitarbeiterDb& db, std::string_view id) {
    if (auto t = datei_tabellen_anlegen(db.verbindung); !t) return std::unexpected(t.error());
    auto geladen = kopf_mit_ordner_laden(db, {}, id);
    if (!geladen) return std::unexpected(geladen.error());
    auto eintraege = dateiplaneintraege_laden(db.verbindung, id);
    if (!eintraege) return std::unexpected(eintraege.error());
    geladen->plan.changes = std::move(*eintraege);
    return std::move(geladen->plan);
}

Ergebnis<void> dateiplan_speichern(MitarbeiterDb& db, const Plan& plan) {
    auto& v = db.verbindung;
    auto t = store::Transaktion::beginnen(v, store::Transaktion::Art::Immediate,
                                          store::Transaktion::Sicherung::Voll);
    if (!t) return kontext::aus_speicher(t.error());
    // The header's text holds no entries; they have their rows.
    const auto text =
        core::json::to_json(Plan{plan.id, plan.scopeId, plan.root, plan.createdAt, {}});
    if (auto r = dateiplan_eintragen(
            v, {plan.id, db.gespraech, plan.scopeId, plan.createdAt, jetzt(), text});
        !r)
        return std::unexpected(r.error());
    if (auto r = dateiplaneintraege_ersetzen(v, plan.id, plan.changes); !r)
        return std::unexpected(r.error());
    if (auto r = t->commit(); !r) return kontext::aus_speicher(r.error());
    return {};
}

}  // namespace kelvo::mitarbeiter

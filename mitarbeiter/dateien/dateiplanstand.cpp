/*
 * Builds the JSON status of a file plan, either from the stored rows or from a plan already in
 * memory. Both routes tally entry states into a Zaehlung, cut out the requested page and end in
 * stand_bauen, which derives the overall status from the counts. The stored route prefers the
 * states and first page kept by seite_lesen and turns to the database when they are absent or too
 * short. A step's answer is that same status for the first page, extended by the batch it
 * processed.
 */
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "mitarbeiter/dateien/dateiplanteile.hpp"

namespace kelvo::mitarbeiter {

namespace dateiplan {

namespace {

constexpr std::string_view kStandHinweis =
    "Nur Einträge mit completed sind ausgeführt. planComplete=false bedeutet, dass der "
    "Gesamtauftrag noch offen ist. Fortsetzen verwendet dieselbe planId. Weitere Einträge mit "
    "files.status und nextOffset lesen. Geänderte oder fehlgeschlagene Quellen benötigen eine "
    "neue Vorschau. Unklare Ausgänge werden nicht automatisch wiederholt.";

// Work that was begun but has no recorded outcome counts like an uncertain one, so a single such
// entry keeps planComplete false.
bool unklar(std::string_view status) {
    return status == "started" || status == "uncertain" || status == "undo_started";
}

// How many entries are in which state.
struct Zaehlung {
    std::uint64_t total = 0, completed = 0, pending = 0, failed = 0, unklare = 0, undone = 0,
                  cancelled = 0;
    // A status matching no branch raises total alone, so the named counts can add up to less than
    // total.
    void dazu(std::string_view status, std::uint64_t n) {
        total += n;
        if (status == "completed")
            completed += n;
        else if (status == "pending")
            pending += n;
        else if (status == "failed")
            failed += n;
        else if (unklar(status))
            unklare += n;
        else if (status == "undone")
            undone += n;
        else if (status == "cancelled")
            cancelled += n;
    }
};

// The end of the page from `offset`, at most `limit` long.
std::uint64_t seitenende(std::uint64_t offset, std::uint64_t limit) {
    // Compared by subtraction because offset + limit could wrap around: 200 and 100 give 300,
    // while an offset 10 below the maximum with limit 100 gives the maximum.
    return limit > std::numeric_limits<std::uint64_t>::max() - offset
               ? std::numeric_limits<std::uint64_t>::max()
               : offset + limit;
}

json stand_bauen(const Plan& kopf, const Zaehlung& n, json changes, std::uint64_t offset,
                 std::uint64_t ende) {
    std::string_view status = "completed";
    // The first match wins, so the order ranks the states: one uncertain and two failed entries
    // give "uncertain". The total > 0 tests keep an empty plan, where 0 == 0 would match, at
    // "completed".
    if (n.unklare > 0)
        status = "uncertain";
    else if (n.failed > 0)
        status = "partial_failure";
    else if (n.pending > 0)
        status = "pending";
    else if (n.total > 0 && n.undone == n.total)
        status = "undone";
    else if (n.total > 0 && n.cancelled == n.total)
        status = "cancelled";
    else if (n.cancelled > 0)
        status = "partially_cancelled";
    else if (n.undone > 0 && n.completed > 0)
        status = "partially_undone";
    // Cancelled entries do not keep a plan open: three completed and one cancelled give
    // "partially_cancelled" with planComplete true. A mix of undone and completed entries does.
    const bool fertig =
        n.failed == 0 && n.unklare == 0 && n.pending == 0 && !(n.undone > 0 && n.completed > 0);
    // nextOffset is null once the page reaches the total: with 250 entries and limit 100, offset
    // 100 gives 200 and offset 200 gives null.
    return json{{"planId", kopf.id},
                {"scopeId", kopf.scopeId},
                {"root", kopf.root},
                {"status", status},
                {"planComplete", fertig},
                {"counts",
                 {{"total", n.total},
                  {"completed", n.completed},
                  {"pending", n.pending},
                  {"failed", n.failed},
                  {"uncertain", n.unklare},
                  {"undone", n.undone},
                  {"cancelled", n.cancelled}}},
                {"changes", std::move(changes)},
                {"offset", offset},
                {"nextOffset", ende < n.total ? json(ende) : json(nullptr)},
                {"receipt",
                 {{"kind", "files"},
                  {"state", n.unklare > 0  ? "uncertain"
                            : n.failed > 0 ? "failed"
                                           : "confirmed"},
                  {"planId", kopf.id},
                  {"checkedAt", jetzt()},
                  {"scope", "reported_batch_only"}}},
                {"hint", kStandHinweis}};
}

}  // namespace

Bearbeitet bearbeitet_als(const Dateiplaneintrag& e) { return {e.index, e.change}; }

// The status object from the stored rows: the counts of the whole plan, the rows of the page.
Ergebnis<json> stand_aus_ablage(MitarbeiterDb& db, const Plan& kopf, std::uint64_t offset,
                                std::uint64_t limit) {
    auto gemerkt = seite_lesen(db, kopf.id);
    if (!gemerkt) return std::unexpected(gemerkt.error());
    const auto& m = *gemerkt;
    Zaehlung n;
    // No kept page is not an error; the counts then come from the database, grouped by status.
    if (m) {
        for (const auto& status : m->status) n.dazu(status, 1);
    } else {
        auto zeilen = dateiplanzaehlung(db.verbindung, kopf.id);
        if (!zeilen) return std::unexpected(zeilen.error());
        for (const auto& [status, anzahl] : *zeilen)
            n.dazu(status, static_cast<std::uint64_t>(anzahl));
    }
    const auto ende = seitenende(offset, limit);
    // An offset past the end yields an empty page: with 30 entries, offset 50 and limit 20, both
    // bounds become 30.
    const auto von = std::min(offset, n.total);
    const auto bis = std::min(ende, n.total);
    if (m && bis <= m->seite.size()) {
        // The kept JSON fits only when the request covers exactly the kept page; a smaller range
        // is cut from the kept entries and converted anew.
        if (von == 0 && bis == m->seite.size())
            return stand_bauen(kopf, n, m->seite_json, offset, ende);
        const std::vector<Change> teil(m->seite.begin() + static_cast<std::ptrdiff_t>(von),
                                       m->seite.begin() + static_cast<std::ptrdiff_t>(bis));
        return stand_bauen(kopf, n, core::json::to_value(teil), offset, ende);
    }
    auto seite = dateiplaneintraege_bereich(db.verbindung, kopf.id, static_cast<std::int64_t>(von),
                                            static_cast<std::int64_t>(bis));
    if (!seite) return std::unexpected(seite.error());
    // A gap in the stored positions returns fewer rows than the range spans, and fails here
    // instead of shortening the page silently.
    if (seite->size() != bis - von)
        return kontext::ohne_art(std::string("Ein Eintrag des Dateiauftrags fehlt."));
    return stand_bauen(kopf, n, core::json::to_value(*seite), offset, ende);
}

Ergebnis<json> dateiplan_schrittergebnis(MitarbeiterDb& db, const Plan& kopf,
                                         const std::vector<Bearbeitet>& bearbeitet,
                                         bool unterbrochen) {
    auto e = stand_aus_ablage(db, kopf, 0, kSeitenlaenge);
    if (!e) return e;
    (*e)["processedBatch"] = core::json::to_value(bearbeitet);
    (*e)["interrupted"] = unterbrochen;
    if (unterbrochen) {
        // An uncertain outcome outranks the interruption and stays in the receipt; "failed" and
        // "confirmed" become "cancelled". The top-level status keeps its value.
        if ((*e)["receipt"].value("state", "") != "uncertain")
            (*e)["receipt"]["state"] = "cancelled";
        (*e)["hint"] = kAbschnittGestoppt;
    }
    return e;
}

}  // namespace dateiplan

using namespace dateiplan;

// Counts what plan.changes holds, so the entries must be loaded; a bare header reports a total of
// 0.
json dateiplan_stand(const Plan& plan, std::uint64_t offset, std::uint64_t limit) {
    Zaehlung n;
    for (const auto& c : plan.changes) n.dazu(c.status, 1);
    const auto ende = seitenende(offset, limit);
    json changes = json::array();
    for (auto i = offset; i < ende && i < n.total; ++i)
        changes.push_back(core::json::to_value(plan.changes[i]));
    return stand_bauen(plan, n, std::move(changes), offset, ende);
}

Ergebnis<json> dateiplan_kurzstand(std::string_view payload) {
    auto plan = plan_lesen(payload);
    if (!plan) return std::unexpected(plan.error());
    // The page is dropped below, but nextOffset still refers to it: 250 entries give 100.
    json kurz = dateiplan_stand(*plan, 0, 100);
    kurz.erase("changes");
    return kurz;
}

}  // namespace kelvo::mitarbeiter

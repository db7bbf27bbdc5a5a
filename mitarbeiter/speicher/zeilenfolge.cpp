/*
 * Keeps lists of a conversation's newest rows current by reading back only what was written since
 * the last look. Triggers raise a counter per table on each row write and stamp the row, or its id
 * in `zeilenweg` once deleted, with the new count. `Markenfenster::lesen` reads the counters,
 * takes the list held from before and has `fortschreiben` merge in the rows `bewegte_zeilen`
 * reports; where the difference cannot be told, it reads the list whole. Without the tables of
 * `zeilenfolge_anlegen`, no list is kept.
 */
#include "mitarbeiter/speicher/zeilenfolge.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <unordered_set>
#include <utility>

namespace kelvo::mitarbeiter {

using store::Verbindung;

namespace {

// These must match the suffixes in the CREATE statements below: those have no IF NOT EXISTS and
// fail on a trigger that was not dropped.
const std::array<const char*, 3> kTriggerarten{"neu", "aendern", "weg"};

// The triggers keep step 15's names, so that its check of the markers' parts holds for them.
std::string trigger_sql() {
    std::string sql;
    const auto horizont = std::to_string(kZeilenfolgeHorizont);
    for (const auto& [nummer, tabelle] : kZeilenstandTabellen) {
        const auto t = std::to_string(static_cast<int>(nummer));
        const std::string name(tabelle);
        // Runs first in each trigger, so what follows reads the raised count. At counter 41,
        // inserting row 7 gives it marker 42; deleting it then leaves id 7 with 43 in `zeilenweg`.
        const auto zaehlen = "UPDATE zeilenzaehler SET stand=stand+1 WHERE tabelle=" + t + ";";
        const auto setzen = "DELETE FROM zeilenweg WHERE tabelle=" + t +
                            " AND id=NEW.id; INSERT OR REPLACE INTO zeilenstaende SELECT " + t +
                            ",NEW.id,stand FROM zeilenzaehler WHERE tabelle=" + t + ";";
        // `bedingung` narrows only the INSERT; the old marker is deleted either way. So `weg` has
        // to run before `setzen` in the update trigger, or it would delete the marker just set.
        const auto weg = [&](const std::string& bedingung) {
            return "DELETE FROM zeilenstaende WHERE tabelle=" + t +
                   " AND id=OLD.id; INSERT OR REPLACE INTO zeilenweg SELECT " + t +
                   ",OLD.id,stand FROM zeilenzaehler WHERE tabelle=" + t + bedingung + ";";
        };
        for (const char* art : kTriggerarten)
            sql += "DROP TRIGGER IF EXISTS zeilenstand_" + name + "_" + art + ";";
        sql += "CREATE TRIGGER zeilenstand_" + name + "_neu AFTER INSERT ON " + name + " BEGIN " +
               zaehlen + setzen + " END;";
        sql += "CREATE TRIGGER zeilenstand_" + name + "_aendern AFTER UPDATE ON " + name +
               " BEGIN " + zaehlen + weg(" AND OLD.id IS NOT NEW.id") + setzen + " END;";
        // Deletes also prune: at counter 10000, entries below 5904 go. A reader that last looked
        // at 5904 asks for counts above it and still finds them all.
        sql += "CREATE TRIGGER zeilenstand_" + name + "_weg AFTER DELETE ON " + name + " BEGIN " +
               zaehlen + weg("") + "DELETE FROM zeilenweg WHERE tabelle=" + t +
               " AND stand<(SELECT stand FROM zeilenzaehler WHERE tabelle=" + t + ")-" + horizont +
               "; END;";
    }
    return sql;
}

}  // namespace

Ergebnis<void> zeilenfolge_anlegen(Verbindung& v) {
    // The step is skipped only when the schema is complete: four tables and indexes plus three
    // triggers per kind (4 + 3*3 = 13 for three kinds), and a counter row for each kind. Triggers
    // of these names that do not use the counters are not counted, so they get replaced.
    auto da = kontext::mit_art::erste_zeile(
        v,
        "SELECT count(*) FROM sqlite_master WHERE (type='trigger' AND name GLOB 'zeilenstand_*' "
        "AND instr(sql,'zeilenzaehler')>0) OR name IN ('zeilenzaehler','zeilenweg',"
        "'zeilenstaende_folge','zeilenweg_folge')",
        kontext::lies_i64);
    if (!da) return std::unexpected(da.error());
    if (da->value_or(0) == 4 + 3 * static_cast<std::int64_t>(kZeilenstandTabellen.size())) {
        auto zaehler = kontext::mit_art::erste_zeile(v, "SELECT count(*) FROM zeilenzaehler",
                                                     kontext::lies_i64);
        if (!zaehler) return std::unexpected(zaehler.error());
        if (zaehler->value_or(0) == static_cast<std::int64_t>(kZeilenstandTabellen.size()))
            return {};
    }
    // A new counter starts at the clock's milliseconds (times 1024), above what one dropped
    // before had counted. Rows may have been written without their triggers: every row gets a
    // marker above the counter and beyond the horizon, so every kept list is read whole.
    std::string sql =
        "CREATE TABLE IF NOT EXISTS zeilenzaehler (tabelle INTEGER PRIMARY KEY, stand INTEGER NOT "
        "NULL);"
        "CREATE TABLE IF NOT EXISTS zeilenweg (tabelle INTEGER NOT NULL, id INTEGER NOT NULL, "
        "stand INTEGER NOT NULL, PRIMARY KEY(tabelle,id)) WITHOUT ROWID;";
    for (const auto& [nummer, tabelle] : kZeilenstandTabellen)
        sql += "INSERT OR IGNORE INTO zeilenzaehler VALUES(" +
               std::to_string(static_cast<int>(nummer)) +
               ",CAST((julianday('now')-2440587.5)*86400000 AS INTEGER)*1024);";
    sql += trigger_sql();
    // A counter at 100 with three marked rows gives markers 8293 to 8295, then moves to 8295
    // itself. A list read at 100 is now 8195 behind, past the horizon of 4096. Markers go before
    // the counter because they are computed from its old value.
    const auto sprung = std::to_string(2 * kZeilenfolgeHorizont);
    sql +=
        "DROP INDEX IF EXISTS zeilenstaende_folge;"
        "UPDATE zeilenstaende SET stand=n.neu FROM (SELECT s.tabelle t,s.id i,z.stand+" +
        sprung +
        "+row_number() OVER (PARTITION BY s.tabelle ORDER BY s.id) neu FROM zeilenstaende s JOIN "
        "zeilenzaehler z ON z.tabelle=s.tabelle) n WHERE n.t=zeilenstaende.tabelle AND "
        "n.i=zeilenstaende.id;"
        "UPDATE zeilenzaehler SET stand=stand+" +
        sprung +
        "+(SELECT count(*) FROM zeilenstaende s WHERE s.tabelle=zeilenzaehler.tabelle);"
        "CREATE INDEX zeilenstaende_folge ON zeilenstaende(tabelle,stand);"
        "CREATE INDEX IF NOT EXISTS zeilenweg_folge ON zeilenweg(tabelle,stand);";
    return kontext::stapel(v, sql);
}

Ergebnis<std::optional<Zaehlerstand>> zaehler_lesen(Verbindung& v) {
    std::optional<Zaehlerstand> stand;
    // A file opened by this program has them; one changed under it reads its lists whole.
    auto a = v.vorbereiten("SELECT tabelle,stand FROM zeilenzaehler");
    // A failed prepare, as when the table is absent, means no counters; a failure while reading is
    // an error.
    if (!a) return stand;
    auto zeilen = a->alle(zwei_ganzzahlen);
    if (!zeilen) return kontext::aus_speicher(zeilen.error());
    Zaehlerstand z{};
    std::size_t gefunden = 0;
    // Kinds count from 1, so kind 3 fills slot 2. `tabelle` is the primary key, so `gefunden`
    // reaches the size only with every slot filled.
    for (const auto& [tabelle, wert] : *zeilen)
        if (tabelle >= 1 && tabelle <= static_cast<std::int64_t>(z.size())) {
            z[tabelle - 1] = wert;
            ++gefunden;
        }
    if (gefunden == z.size()) stand = z;
    return stand;
}

Ergebnis<std::optional<std::vector<std::int64_t>>> bewegte_zeilen(Verbindung& v,
                                                                  Zeilenstandtabelle art,
                                                                  std::int64_t seit,
                                                                  std::int64_t jetzt) {
    std::optional<std::vector<std::int64_t>> ids;
    // None means the ids cannot be told, an empty list that nothing moved. From `seit` 1000, a
    // counter of 5096 is still answered and 5097 is not. `jetzt` serves only this check; the query
    // itself has no upper bound.
    if (jetzt < seit || jetzt - seit > kZeilenfolgeHorizont) return ids;
    // UNION ALL: a plain UNION builds a temporary table (and opens its pager) on every read. An
    // id stands in only one of the two, the last write of it says which.
    auto a = v.vorbereiten(
        "SELECT id FROM zeilenstaende WHERE tabelle=?1 AND stand>?2 UNION ALL SELECT id FROM "
        "zeilenweg WHERE tabelle=?1 AND stand>?2");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(static_cast<std::int64_t>(art), seit);
    auto r = a->alle([](const store::Zeile& z) { return z.i64(0); });
    if (!r) return kontext::aus_speicher(r.error());
    std::ranges::sort(*r);
    r->erase(std::ranges::unique(*r).begin(), r->end());
    ids = std::move(*r);
    return ids;
}

// On none, `fehler` tells the caller which case it is: set, a read failed; untouched, the list has
// to be read whole.
std::optional<Markenfenster::Zeilen> Markenfenster::fortschreiben(MitarbeiterDb& db,
                                                                  const Leser& leser,
                                                                  const Gruppe& alt,
                                                                  const Zaehlerstand& jetzt,
                                                                  Ergebnis<void>& fehler) {
    const auto stelle = [](Zeilenstandtabelle t) { return static_cast<std::size_t>(t) - 1; };
    const auto bewegt = [&](Zeilenstandtabelle t) -> std::optional<std::vector<std::int64_t>> {
        if (alt.zaehler[stelle(t)] == jetzt[stelle(t)]) return std::vector<std::int64_t>{};
        auto b = bewegte_zeilen(db.verbindung, t, alt.zaehler[stelle(t)], jetzt[stelle(t)]);
        if (!b) {
            fehler = std::unexpected(b.error());
            return std::nullopt;
        }
        return std::move(*b);
    };
    const auto& vorher = *alt.zeilen;
    // A row without a marker may have changed unseen.
    if (std::ranges::any_of(vorher, [](const Zeile& z) { return !z.schluessel; }))
        return std::nullopt;
    auto eigene = bewegt(leser.art);
    if (!eigene) return std::nullopt;
    // These ids cover the whole kind, other conversations included; the read below gets the
    // conversation, and its `dabei` column decides what belongs.
    std::unordered_set<std::int64_t> nachlesen(eigene->begin(), eigene->end());
    if (leser.bezugsart) {
        auto andere = bewegt(*leser.bezugsart);
        if (!andere) return std::nullopt;
        const std::unordered_set<std::int64_t> bezuege(andere->begin(), andere->end());
        // A row whose own marker stayed is read again when the row it refers to moved; `bezug` 0
        // refers to none.
        for (const auto& z : vorher)
            if (z.bezug != 0 && bezuege.contains(z.bezug)) nachlesen.insert(z.id);
    }
    // The same pointer goes back, so `lesen` sees that the rows did not change.
    if (nachlesen.empty()) return alt.zeilen;
    nlohmann::json ids = nlohmann::json::array();
    for (auto id : nachlesen) ids.push_back(id);
    auto gelesen = kontext::mit_art::alle_zeilen(
        db.verbindung, leser.nachlesen,
        [&](const store::Zeile& z) {
            return std::expected<Gelesen, store::StoreError>(
                Gelesen{leser.zeile(z), z.i64(leser.dabei).value_or(0) != 0});
        },
        ids.dump(), db.gespraech);
    if (!gelesen) {
        fehler = std::unexpected(gelesen.error());
        return std::nullopt;
    }
    // Rows older than the oldest of a full list were not in it: one that joins it now is beyond
    // its end as well.
    const bool voll = static_cast<std::int64_t>(vorher.size()) >= leser.limit;
    // With limit 3 and 9, 7, 5 held, `ende` is 5: row 4 is dropped, row 5 read back passes the
    // `>=`. A list that was not full has no lower end.
    const auto ende =
        voll && !vorher.empty() ? vorher.back().id : std::numeric_limits<std::int64_t>::min();
    // The rows read back, newest first, go in among the kept ones, which are in that order
    // already: one pass, not a sort of the whole list.
    std::vector<Zeile> dazu;
    for (auto& g : *gelesen)
        if (g.dabei && g.zeile.id >= ende) dazu.push_back(std::move(g.zeile));
    std::ranges::sort(dazu, std::ranges::greater{}, &Zeile::id);
    std::vector<Zeile> zeilen;
    zeilen.reserve(vorher.size() + dazu.size());
    auto d = dazu.begin();
    // Old copies of rows read back are skipped, which is also how deleted ones vanish. With 9, 7,
    // 5 held and 7 changed, the new 7 goes in when the loop reaches 5.
    for (const auto& z : vorher) {
        if (nachlesen.contains(z.id)) continue;
        for (; d != dazu.end() && d->id > z.id; ++d) zeilen.push_back(std::move(*d));
        zeilen.push_back(z);
    }
    std::move(d, dazu.end(), std::back_inserter(zeilen));
    if (!std::ranges::is_sorted(zeilen, std::ranges::greater{}, &Zeile::id))
        std::ranges::sort(zeilen, std::ranges::greater{}, &Zeile::id);
    // With 9, 7, 5 held at limit 3, a new 10 pushes out 5. If 7 is deleted instead, two rows
    // remain and the one after 5 is unknown, so the result is none.
    if (static_cast<std::int64_t>(zeilen.size()) >= leser.limit) {
        zeilen.resize(static_cast<std::size_t>(leser.limit));
    } else if (voll) {
        return std::nullopt;  // the rows after its end are not held
    }
    return std::make_shared<const std::vector<Zeile>>(std::move(zeilen));
}

Ergebnis<Markenfenster::Zeilen> Markenfenster::lesen(MitarbeiterDb& db, const Leser& leser) {
    auto zaehler = zaehler_lesen(db.verbindung);
    if (!zaehler) return std::unexpected(zaehler.error());
    // Without a full set of counters a held list cannot be compared, so none is taken here and
    // none stored below.
    const auto alt =
        *zaehler ? gruppen_.nehmen(db.datenordner, db.gespraech, leser.limit) : nullptr;
    std::optional<Zeilen> zeilen;
    if (alt) {
        Ergebnis<void> fehler;
        zeilen = fortschreiben(db, leser, *alt, **zaehler, fehler);
        if (!fehler) return std::unexpected(fehler.error());
    }
    if (!zeilen) {
        auto ganz = kontext::mit_art::alle_zeilen(
            db.verbindung, leser.ganz,
            [&](const store::Zeile& z) {
                return std::expected<Zeile, store::StoreError>(leser.zeile(z));
            },
            db.gespraech, leser.limit);
        if (!ganz) return std::unexpected(ganz.error());
        zeilen = std::make_shared<const std::vector<Zeile>>(std::move(*ganz));
    }
    // The rows are compared by pointer. Moved counters are stored even with unchanged rows, so the
    // next look starts from here and does not fall behind the horizon.
    if (*zaehler && (!alt || alt->zaehler != **zaehler || alt->zeilen != *zeilen))
        gruppen_.ablegen(db.datenordner, db.gespraech, leser.limit,
                         std::make_shared<const Gruppe>(Gruppe{**zaehler, *zeilen}));
    return std::move(*zeilen);
}

// Expects the rows newest first, as `lesen` returns them; oldest first is the same list walked
// backwards.
Zeilenvorrat::Marken als_marken(const std::vector<Markenfenster::Zeile>& zeilen,
                                bool aelteste_zuerst) {
    Zeilenvorrat::Marken marken;
    marken.reserve(zeilen.size());
    const auto nehmen = [&](const Markenfenster::Zeile& z) {
        marken.emplace_back(z.id, z.schluessel);
    };
    if (aelteste_zuerst)
        std::ranges::for_each(zeilen.rbegin(), zeilen.rend(), nehmen);
    else
        std::ranges::for_each(zeilen, nehmen);
    return marken;
}

}  // namespace kelvo::mitarbeiter

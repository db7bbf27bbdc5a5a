/*
 * Reads and writes the rows behind the file tools, one SQL statement per function in most cases,
 * on the connection the caller passes. A folder id leads to its path while the grant stands. A
 * plan's header is upserted and its entries are replaced as a block, after which single steps
 * select entries by state and write their state back. Nothing here opens a transaction, so a
 * sequence such as replacing entries is atomic only inside one the caller holds. Lookups tied to a
 * conversation put it in the WHERE clause, so a foreign id looks like a missing one; functions
 * keyed by plan alone leave that check to the caller.
 */
#include "mitarbeiter/speicher/dokumente/dateibereiche.hpp"

#include <algorithm>
#include <string>

#include "mitarbeiter/speicher/anweisung.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;
using store::Verbindung;

// A blob column as bytes in a string.
std::expected<std::string, store::StoreError> bytes_lesen(const store::Zeile& z) {
    // The length comes from the column's range and not from a terminator, so zero bytes inside a
    // stored file survive the copy.
    auto b = z.bytes(0);
    if (!b) return std::unexpected(b.error());
    return std::string(b->begin(), b->end());
}

// A text and a number from the first two columns.
std::expected<std::pair<std::string, std::int64_t>, store::StoreError> text_und_zahl(
    const store::Zeile& z) {
    auto text = z.text(0);
    auto zahl = z.i64(1);
    if (!text) return std::unexpected(text.error());
    if (!zahl) return std::unexpected(zahl.error());
    return std::pair{std::string(*text), *zahl};
}

// The sum in the first column; 0 without a row.
Ergebnis<std::int64_t> summe(Verbindung& v, std::string_view sql) {
    // The two callers wrap their sum in coalesce, because SQL's sum over an empty table is NULL
    // and not 0; value_or covers the other case, a query without a row.
    auto z = kontext::mit_art::erste_zeile(v, sql, kontext::lies_i64);
    if (!z) return std::unexpected(z.error());
    return z->value_or(0);
}

}  // namespace

// Sorting by `revoked` ascending puts 0 before 1, and the time only decides between equals: a
// granted row from time 100 wins over a revoked one from 300, while of two revoked rows from 100
// and 300 the later is taken. Reusing that id keeps plans and versions stored under it reachable.
Ergebnis<std::optional<std::string>> frueherer_arbeitsordner(Verbindung& v, std::int64_t gespraech,
                                                             std::string_view wurzel) {
    return kontext::mit_art::erste_zeile(
        v,
        "SELECT id FROM agent_file_scopes WHERE conversation=? AND root=? ORDER BY "
        "revoked,created_at DESC LIMIT 1",
        kontext::lies_text, gespraech, wurzel);
}

// Clearing the flag and moving created_at forward also lifts the folder to the top of
// gewaehrte_arbeitsordner, which sorts by that time. An id of another conversation matches no row
// and changes nothing.
Ergebnis<void> arbeitsordner_erneuern(Verbindung& v, std::string_view id, std::int64_t gespraech,
                                      std::int64_t jetzt) {
    return anweisung(v.ausfuehren(
        "UPDATE agent_file_scopes SET revoked=0,created_at=? WHERE id=? AND conversation=?", jetzt,
        id, gespraech));
}

// A plain INSERT: it does not look for an earlier row of the same folder, so a caller who wants to
// reuse an id asks frueherer_arbeitsordner first. `revoked` is left to the column's default.
Ergebnis<void> arbeitsordner_eintragen(Verbindung& v, std::string_view id, std::int64_t gespraech,
                                       std::string_view wurzel, std::int64_t jetzt) {
    return anweisung(v.ausfuehren(
        "INSERT INTO agent_file_scopes(id,conversation,root,created_at) VALUES(?,?,?,?)", id,
        gespraech, wurzel, jetzt));
}

// An unknown id, a revoked folder and a folder of another conversation all give the same empty
// result, so the caller cannot tell them apart from the answer.
Ergebnis<std::optional<std::string>> arbeitsordnerwurzel_lesen(Verbindung& v, std::string_view id,
                                                               std::int64_t gespraech) {
    return kontext::mit_art::erste_zeile(
        v, "SELECT root FROM agent_file_scopes WHERE id=? AND conversation=? AND revoked=0",
        kontext::lies_text, id, gespraech);
}

Ergebnis<std::vector<json>> gewaehrte_arbeitsordner(Verbindung& v, std::int64_t gespraech) {
    return kontext::mit_art::alle_zeilen(
        v,
        "SELECT id,root,created_at FROM agent_file_scopes WHERE conversation=? AND revoked=0 "
        "ORDER BY created_at DESC",
        [](const store::Zeile& z) -> std::expected<json, store::StoreError> {
            auto id = z.text(0);
            auto root = z.text(1);
            auto zeit = z.i64(2);
            // Each column is checked before any is dereferenced; one unreadable column turns the
            // row into an error instead of a record with a gap.
            if (!id) return std::unexpected(id.error());
            if (!root) return std::unexpected(root.error());
            if (!zeit) return std::unexpected(zeit.error());
            return json{{"scopeId", *id}, {"path", *root}, {"selectedAt", *zeit}};
        },
        gespraech);
}

// Only the flag changes. The row stays, so frueherer_arbeitsordner can still find the id and
// arbeitsordner_erneuern can grant it again.
Ergebnis<void> arbeitsordner_entziehen(Verbindung& v, std::string_view id, std::int64_t gespraech) {
    return anweisung(v.ausfuehren(
        "UPDATE agent_file_scopes SET revoked=1 WHERE id=? AND conversation=?", id, gespraech));
}

// Returns the header's text only; the entries' current states stand in agent_file_plan_changes and
// are read by the dateiplaneintraege functions.
Ergebnis<std::optional<std::string>> dateiplantext_lesen(Verbindung& v, std::string_view id,
                                                         std::int64_t gespraech) {
    return kontext::mit_art::erste_zeile(
        v, "SELECT payload FROM agent_file_plans WHERE id=? AND conversation=?", kontext::lies_text,
        id, gespraech);
}

// The leading plain ? takes number 1, so ?2 and ?3 follow the order of the arguments, and `ordner`
// is bound once though it is used twice. Without a folder ?2 is NULL and its condition holds for
// each row; a negative `grenze` means no limit in SQLite.
Ergebnis<std::vector<std::string>> dateiplantexte_laden(Verbindung& v, std::int64_t gespraech,
                                                        const std::optional<std::string>& ordner,
                                                        std::int64_t grenze) {
    return kontext::mit_art::alle_zeilen(
        v,
        "SELECT payload FROM agent_file_plans WHERE conversation=? AND (?2 IS NULL OR "
        "scope_id=?2) ORDER BY created_at DESC LIMIT ?3",
        kontext::lies_text, gespraech, ordner, grenze);
}

// EXISTS yields a plan once however many of its entries are stuck. In the second branch json_valid
// stands first because json_array_length raises an error on malformed text; a header without
// `$.changes` gives NULL there, which does not count as greater than 0.
Ergebnis<std::vector<std::pair<std::string, std::int64_t>>> abgebrochene_dateiplaene(
    Verbindung& v) {
    return kontext::mit_art::alle_zeilen(
        v,
        "SELECT p.id,p.conversation FROM agent_file_plans p WHERE EXISTS (SELECT 1 FROM "
        "agent_file_plan_changes c WHERE c.plan_id=p.id AND c.status IN "
        "('started','undo_started')) OR "
        "(json_valid(p.payload) AND json_array_length(p.payload,'$.changes')>0)",
        text_und_zahl);
}

// On a known id only updated_at and payload are overwritten. Conversation, folder and creation
// time keep the values of the first insert, even if `p` carries others, so a plan cannot move to
// another conversation or folder this way.
Ergebnis<void> dateiplan_eintragen(Verbindung& v, const Dateiplanzeile& p) {
    return anweisung(v.ausfuehren(
        "INSERT INTO agent_file_plans(id,conversation,scope_id,created_at,updated_at,payload) "
        "VALUES(?,?,?,?,?,?) ON CONFLICT(id) DO UPDATE SET "
        "updated_at=excluded.updated_at,payload=excluded.payload",
        p.id, p.gespraech, p.ordner, p.angelegt, p.geaendert, p.text));
}

// The old rows go first, since the new ones use the same plan id and positions from 0. If an
// insert fails midway, the deletion and the earlier inserts have already run, so the caller's
// transaction has to undo them. Source identities set by dateiplanquelle_setzen go with the
// deleted rows; an empty span just clears the plan.
Ergebnis<void> dateiplaneintraege_ersetzen(Verbindung& v, std::string_view plan,
                                           std::span<const app::Change> changes) {
    if (auto r =
            anweisung(v.ausfuehren("DELETE FROM agent_file_plan_changes WHERE plan_id=?", plan));
        !r)
        return r;
    // The position in the span becomes entry_index, the key by which later calls address the
    // entry: the third change is stored as 2. The order of `changes` therefore has to be final
    // here.
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const auto& c = changes[i];
        if (auto r = anweisung(v.ausfuehren(
                "INSERT INTO agent_file_plan_changes(plan_id,entry_index,action,source,"
                "destination,bytes,modified_at,sha256,status,error,completed_at) "
                "VALUES(?,?,?,?,?,?,?,?,?,?,?)",
                plan, static_cast<std::int64_t>(i), c.action, c.source, c.destination,
                static_cast<std::int64_t>(c.fingerprint.bytes), c.fingerprint.modifiedAt,
                c.fingerprint.sha256, c.status, c.error, c.completedAt));
            !r)
            return r;
    }
    return {};
}

namespace {

// eintrag_lesen reads these columns by position, so their order here and the offsets there must
// change together.
constexpr std::string_view kEintragsspalten =
    "action,source,destination,bytes,modified_at,sha256,status,error,completed_at";

// An entry's change from the columns of `kEintragsspalten`, from column `ab` on.
std::expected<app::Change, store::StoreError> eintrag_lesen(const store::Zeile& z, int ab = 0) {
    // These two helpers serve the nullable columns: NULL becomes an empty optional, while a failed
    // read stays an error. The other columns are read directly.
    auto text = [&](int i) -> std::expected<std::optional<std::string>, store::StoreError> {
        if (z.ist_null(ab + i)) return std::nullopt;
        return z.text(ab + i);
    };
    auto zahl = [&](int i) -> std::expected<std::optional<std::int64_t>, store::StoreError> {
        if (z.ist_null(ab + i)) return std::nullopt;
        return z.i64(ab + i);
    };
    // With `ab` = 2, as zeile_lesen passes it, action is column 2 and status column 8; with the
    // default 0 they are columns 0 and 6.
    auto action = z.text(ab);
    auto source = text(1);
    auto destination = z.text(ab + 2);
    auto bytes = z.i64(ab + 3);
    auto modified = zahl(4);
    auto sha = z.text(ab + 5);
    auto status = z.text(ab + 6);
    auto error = text(7);
    auto completed = zahl(8);
    // All nine reads are done before this check, which reports the first failure in column order.
    // The dereferences below rely on it.
    for (const store::StoreError* f :
         {action ? nullptr : &action.error(), source ? nullptr : &source.error(),
          destination ? nullptr : &destination.error(), bytes ? nullptr : &bytes.error(),
          modified ? nullptr : &modified.error(), sha ? nullptr : &sha.error(),
          status ? nullptr : &status.error(), error ? nullptr : &error.error(),
          completed ? nullptr : &completed.error()})
        if (f) return std::unexpected(*f);
    // The size was cast from unsigned to signed when stored, and this cast reverses it, so the
    // value comes back unchanged. The values follow the member order of app::Change, with the
    // inner braces filling its fingerprint.
    return app::Change{std::move(*action),
                       std::move(*source),
                       std::move(*destination),
                       {static_cast<std::uint64_t>(*bytes), *modified, std::move(*sha)},
                       std::move(*status),
                       std::move(*error),
                       *completed};
}

}  // namespace

// The lambda is needed because eintrag_lesen has a second, defaulted parameter, which a function
// pointer would not carry along.
Ergebnis<std::vector<app::Change>> dateiplaneintraege_laden(Verbindung& v, std::string_view plan) {
    return kontext::mit_art::alle_zeilen(
        v,
        "SELECT " + std::string(kEintragsspalten) +
            " FROM agent_file_plan_changes WHERE plan_id=? ORDER BY entry_index",
        [](const store::Zeile& z) { return eintrag_lesen(z); }, plan);
}

namespace {

// An entry's row from `kZeilenspalten`.
std::expected<Dateiplaneintrag, store::StoreError> zeile_lesen(const store::Zeile& z) {
    auto index = z.i64(0);
    if (!index) return std::unexpected(index.error());
    std::optional<std::string> quelle;
    // NULL means that no identity was recorded for the source and leaves `quelle` empty; it is not
    // an error.
    if (!z.ist_null(1)) {
        auto q = z.text(1);
        if (!q) return std::unexpected(q.error());
        quelle = std::move(*q);
    }
    // Position and identity take columns 0 and 1, so the change begins at column 2.
    auto c = eintrag_lesen(z, 2);
    if (!c) return std::unexpected(c.error());
    return Dateiplaneintrag{*index, std::move(*c), std::move(quelle)};
}

// The two leading columns account for the offset 2 in zeile_lesen; another column put before the
// entry's own would shift it.
const std::string kZeilenspalten = "entry_index,source_seen," + std::string(kEintragsspalten);

}  // namespace

// The range is half open, so neighbouring pages neither overlap nor leave a gap: 50 to 100 gives
// positions 50 to 99. A range past the end gives fewer rows or none, and `bis` not above `von`
// gives none.
Ergebnis<std::vector<app::Change>> dateiplaneintraege_bereich(Verbindung& v, std::string_view plan,
                                                              std::int64_t von, std::int64_t bis) {
    // Only the changes' columns: a page shows no source identity.
    static const std::string sql = "SELECT " + std::string(kEintragsspalten) +
                                   " FROM agent_file_plan_changes WHERE plan_id=? AND "
                                   "entry_index>=? AND entry_index<? ORDER BY entry_index";
    return kontext::mit_art::alle_zeilen(
        v, sql, [](const store::Zeile& z) { return eintrag_lesen(z); }, plan, von, bis);
}

// Undo candidates come last first, so that later steps are taken back before the ones they may
// build on: with entries 0 to 4 completed without error and a limit of 2, the result is 4, then 3.
// A completed entry that carries an error is left out.
Ergebnis<std::vector<Dateiplaneintrag>> dateiplaneintraege_gewaehlt(Verbindung& v,
                                                                    std::string_view plan,
                                                                    Eintragswahl wahl,
                                                                    std::int64_t hoechstens) {
    // The open and the begun ones served in order by their own indexes; the ones an undo may
    // take walk the plan's key from its end, where they stand.
    static const std::string von = "SELECT " + kZeilenspalten + " FROM agent_file_plan_changes ";
    static const std::string offen =
        von + "WHERE plan_id=? AND status='pending' ORDER BY entry_index LIMIT ?";
    static const std::string zuruecknehmbar =
        von +
        "WHERE plan_id=? AND status='completed' AND error IS NULL ORDER BY entry_index "
        "DESC LIMIT ?";
    static const std::string begonnen =
        von +
        "WHERE plan_id=? AND status IN ('started','undo_started') ORDER BY entry_index LIMIT ?";
    // Points at one of the static strings, which outlive the call; `offen` is the starting value
    // and so also covers its own case.
    const std::string* sql = &offen;
    switch (wahl) {
        case Eintragswahl::offen:
            break;
        case Eintragswahl::zuruecknehmbar:
            sql = &zuruecknehmbar;
            break;
        case Eintragswahl::begonnen:
            sql = &begonnen;
            break;
    }
    return kontext::mit_art::alle_zeilen(v, *sql, zeile_lesen, plan, hoechstens);
}

// Reads two columns instead of whole changes, for callers that need the states of a large plan but
// not its paths and hashes.
Ergebnis<std::vector<std::pair<std::int64_t, std::string>>> dateiplanstaende_laden(
    Verbindung& v, std::string_view plan) {
    return kontext::mit_art::alle_zeilen(
        v,
        "SELECT entry_index,status FROM agent_file_plan_changes WHERE plan_id=? ORDER BY "
        "entry_index",
        [](const store::Zeile& z)
            -> std::expected<std::pair<std::int64_t, std::string>, store::StoreError> {
            auto index = z.i64(0);
            auto status = z.text(1);
            if (!index) return std::unexpected(index.error());
            if (!status) return std::unexpected(status.error());
            return std::pair{*index, std::string(*status)};
        },
        plan);
}

// A state that no entry has is absent from the result and not listed with 0, and the order of the
// groups is not fixed. Three pending entries and one completed give two pairs, 3 and 1.
Ergebnis<std::vector<std::pair<std::string, std::int64_t>>> dateiplanzaehlung(
    Verbindung& v, std::string_view plan) {
    return kontext::mit_art::alle_zeilen(
        v, "SELECT status,count(*) FROM agent_file_plan_changes WHERE plan_id=? GROUP BY status",
        text_und_zahl, plan);
}

// Status, error and completion time are overwritten together, so an empty error or time in the
// change clears the stored one. Positions without a row are passed over by the UPDATE. Each
// position should occur once, since with duplicates in one statement SQLite does not define which
// values win. The changes are reached through pointers, which must be non-null and stay valid
// during the call.
Ergebnis<void> dateiplaneintraege_setzen(
    Verbindung& v, std::string_view plan,
    std::span<const std::pair<std::int64_t, const app::Change*>> eintraege,
    std::optional<std::int64_t> jetzt) {
    // Without entries the plan's time of change stays as it was too, even when `jetzt` is given.
    if (eintraege.empty()) return {};
    // One statement for up to a batch's entries: a statement of its own per entry cost as much
    // as the rows' writes.
    const auto sql = [](std::size_t zeilen) {
        // Builds one row of five placeholders per entry: for two entries the list is
        // (?,?,?,?,?),(?,?,?,?,?), ten parameters in all.
        std::string s = "WITH n(p,i,s,e,c) AS (VALUES (?,?,?,?,?)";
        for (std::size_t k = 1; k < zeilen; ++k) s += ",(?,?,?,?,?)";
        return s +
               ") UPDATE agent_file_plan_changes SET status=n.s,error=n.e,completed_at=n.c "
               "FROM n WHERE plan_id=n.p AND entry_index=n.i";
    };
    if (auto r = store::gruppenweise_ausfuehren<50>(
            v, sql, eintraege,
            [&](const auto& z, const auto& binde) {
                // The order has to match n(p,i,s,e,c): plan, position, status, error, completion
                // time.
                binde(plan, z.first, z.second->status, z.second->error, z.second->completedAt);
            });
        !r)
        return std::unexpected(Mitarbeiterfehler(r.error()));
    // The header is touched once after the entries and not per group; a failed group returns
    // before this point.
    if (!jetzt) return {};
    return anweisung(
        v.ausfuehren("UPDATE agent_file_plans SET updated_at=? WHERE id=?", *jetzt, plan));
}

// Kept apart from the state, so dateiplaneintraege_setzen leaves the identity alone when an entry
// advances.
Ergebnis<void> dateiplanquelle_setzen(Verbindung& v, std::string_view plan, std::int64_t eintrag,
                                      std::string_view kennung) {
    return anweisung(v.ausfuehren(
        "UPDATE agent_file_plan_changes SET source_seen=? WHERE plan_id=? AND entry_index=?",
        kennung, plan, eintrag));
}

// The NOT NULL condition turns an entry without an identity into no row, so the text reader never
// meets a NULL; a missing entry gives the same empty result.
Ergebnis<std::optional<std::string>> dateiplanquelle_laden(Verbindung& v, std::string_view plan,
                                                           std::int64_t eintrag) {
    return kontext::mit_art::erste_zeile(
        v,
        "SELECT source_seen FROM agent_file_plan_changes WHERE plan_id=? AND entry_index=? AND "
        "source_seen IS NOT NULL",
        kontext::lies_text, plan, eintrag);
}

// The position is fixed at 0, the plan's first entry. Binding as store::Bytes stores a blob, so
// that bytes_lesen can read it back and length() counts bytes and not characters.
Ergebnis<void> dateiplaninhalt_eintragen(Verbindung& v, std::string_view plan,
                                         std::string_view bytes) {
    return anweisung(
        v.ausfuehren("INSERT INTO agent_file_payloads(plan_id,entry_index,bytes) VALUES(?,0,?)",
                     plan, store::Bytes{bytes.data(), bytes.size()}));
}

// No conversation is checked here; the caller must already have established that the plan belongs
// to it, for instance through dateiplantext_lesen.
Ergebnis<std::optional<std::string>> dateiplaninhalt_laden(Verbindung& v, std::string_view plan,
                                                           std::int64_t eintrag) {
    return kontext::mit_art::erste_zeile(
        v, "SELECT bytes FROM agent_file_payloads WHERE plan_id=? AND entry_index=?", bytes_lesen,
        plan, eintrag);
}

Ergebnis<std::int64_t> dateiplaninhalte_groesse(Verbindung& v) {
    return summe(v, "SELECT coalesce(sum(length(bytes)),0) FROM agent_file_payloads");
}

// A plain INSERT without a conflict clause, so a stored version is not overwritten through this
// function.
Ergebnis<void> dateiversion_eintragen(Verbindung& v, const Dateiversion& d) {
    return anweisung(v.ausfuehren(
        "INSERT INTO agent_file_versions(id,conversation,scope_id,path,label,created_at,"
        "sha256,bytes) VALUES(?,?,?,?,?,?,?,?)",
        d.id, d.gespraech, d.ordner, d.pfad, d.bezeichnung, d.zeit, d.sha256,
        store::Bytes{d.bytes.data(), d.bytes.size()}));
}

// All three keys must match: a valid version id combined with another folder of the same
// conversation finds nothing.
Ergebnis<std::optional<std::string>> dateiversion_inhalt(Verbindung& v, std::string_view id,
                                                         std::int64_t gespraech,
                                                         std::string_view ordner) {
    return kontext::mit_art::erste_zeile(
        v, "SELECT bytes FROM agent_file_versions WHERE id=? AND conversation=? AND scope_id=?",
        bytes_lesen, id, gespraech, ordner);
}

// As in dateiplantexte_laden, an empty `pfad` binds NULL to ?3 and lifts the path condition. The
// limit of 100 applies after that filter, so asking for one path can reach versions that the
// folder's whole list cuts off.
Ergebnis<std::vector<json>> dateiversionen_laden(Verbindung& v, std::int64_t gespraech,
                                                 std::string_view ordner,
                                                 const std::optional<std::string>& pfad) {
    return kontext::mit_art::alle_zeilen(
        v,
        "SELECT id,path,label,created_at,sha256,length(bytes) FROM agent_file_versions WHERE "
        "conversation=? AND scope_id=? AND (?3 IS NULL OR path=?3) ORDER BY created_at DESC "
        "LIMIT 100",
        [](const store::Zeile& z) -> std::expected<json, store::StoreError> {
            auto id = z.text(0);
            auto p = z.text(1);
            auto label = z.text(2);
            auto zeit = z.i64(3);
            auto sha = z.text(4);
            auto bytes = z.i64(5);
            for (const store::StoreError* f :
                 {id ? nullptr : &id.error(), p ? nullptr : &p.error(),
                  label ? nullptr : &label.error(), zeit ? nullptr : &zeit.error(),
                  sha ? nullptr : &sha.error(), bytes ? nullptr : &bytes.error()})
                if (f) return std::unexpected(*f);
            return json{{"versionId", *id},   {"path", *p},     {"label", *label},
                        {"createdAt", *zeit}, {"sha256", *sha}, {"bytes", *bytes}};
        },
        gespraech, ordner, pfad);
}

// Counts the versions of all conversations and folders together, not those of one.
Ergebnis<std::int64_t> versionsablage_groesse(Verbindung& v) {
    return summe(v, "SELECT coalesce(sum(length(bytes)),0) FROM agent_file_versions");
}

}  // namespace kelvo::mitarbeiter

/*
 * Reads and writes conversations, their messages, the `meta` key-value rows and the `wissen`
 * entries through SQL on one `MitarbeiterDb`. `gespraech_vorhanden_pruefen` puts an id into
 * `db.gespraech`, and the message, memory and retention functions then work on that conversation,
 * so it has to be selected before them. Writes that depend on a prior read or touch several tables
 * run in an immediate transaction. The chat history has two paths: a full query, or a stored copy
 * that compares row markers, rereads just the rows it lacks and falls back to the full query when
 * merging gives nothing.
 */
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "core/utf8.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/speicher/anweisung.hpp"
#include "mitarbeiter/speicher/zeilenfolge.hpp"
#include "mitarbeiter/speicher/zeilenvorrat.hpp"

namespace kelvo::mitarbeiter {

using store::Transaktion;
using store::Verbindung;
using store::Zeile;

namespace {

using anweisungen::db_fehler;
using anweisungen::zeilen_aendern;
using kontext::eine_zeile;
using kontext::erste_zeile;
using kontext::lies_i64;
using kontext::lies_text;

// Expects a title that is already trimmed, since a string of blanks would pass the empty check.
// The limit counts characters, not bytes, so 200 umlauts are still accepted.
Ergebnis<void> titel_pruefen(std::string_view titel) {
    if (titel.empty() || core::utf8::zeichen_zahl(titel) > 200)
        return kontext::ohne_art(std::string(kTitelUngueltig));
    return {};
}

}  // namespace

namespace {

// A new conversation and its place in a topic (`thema_geben`), all or nothing.
template <class F>
Ergebnis<std::int64_t> neues_gespraech(MitarbeiterDb& db, std::string_view titel, std::int64_t zeit,
                                       F thema_geben) {
    // Trimmed once up front: the check, the stored row and the topic callback all see the same
    // text.
    const auto getrimmt = core::utf8::trimmen(titel);
    if (auto r = titel_pruefen(getrimmt); !r) return std::unexpected(r.error());
    auto t = Transaktion::beginnen(db.verbindung, Transaktion::Art::Immediate);
    if (!t) return kontext::aus_speicher(t.error());
    if (auto r = zeilen_aendern(db.verbindung, "INSERT INTO gespraeche(titel,zeit) VALUES(?,?)",
                                getrimmt, zeit);
        !r)
        return std::unexpected(r.error());
    // Read before `thema_geben` runs, because an insert made there would replace the connection's
    // last row id.
    const auto id = db.verbindung.letzte_rowid();
    if (auto r = thema_geben(id, getrimmt); !r) return std::unexpected(r.error());
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    return id;
}

}  // namespace

Ergebnis<std::int64_t> gespraech_anlegen(MitarbeiterDb& db, std::string_view titel,
                                         std::int64_t zeit) {
    // The new topic is created under the trimmed title, which is why the callback receives it as
    // `t`.
    return neues_gespraech(db, titel, zeit, [&](std::int64_t id, std::string_view t) {
        return kontext::gespraech_thema_anlegen(db.verbindung, id, t);
    });
}

Ergebnis<std::int64_t> gespraech_im_thema_anlegen(MitarbeiterDb& db, std::string_view titel,
                                                  std::int64_t zeit) {
    // `db.gespraech` is still the conversation selected before the call; the new one joins its
    // topic. Neither way of creating a conversation selects the new id, so a caller that goes on
    // with it has to do that itself.
    return neues_gespraech(db, titel, zeit, [&](std::int64_t id, std::string_view) {
        return kontext::gespraech_im_thema_verknuepfen(db.verbindung, id, db.gespraech);
    });
}

// Besides checking, this selects the conversation. `db.gespraech` changes only after the row was
// found, so a failed call leaves the earlier selection in place.
Ergebnis<void> gespraech_vorhanden_pruefen(MitarbeiterDb& db, std::int64_t gespraech) {
    auto da = eine_zeile(
        db.verbindung, "SELECT EXISTS(SELECT 1 FROM gespraeche WHERE id=?)",
        [](const Zeile& z) { return z.flag(0); }, gespraech);
    if (!da) return std::unexpected(da.error());
    if (!*da) return kontext::ohne_art(std::string(kGespraechFehlt));
    db.gespraech = gespraech;
    return {};
}

Ergebnis<bool> gespraech_archiviert(Verbindung& v, std::int64_t gespraech) {
    return eine_zeile(
        v, "SELECT archiviert FROM gespraeche WHERE id=?", [](const Zeile& z) { return z.flag(0); },
        gespraech);
}

// An unknown id answers false, just like an archived conversation; a caller cannot tell the two
// apart by this result.
Ergebnis<bool> gespraech_offen(Verbindung& v, std::int64_t gespraech) {
    return abfrage_wahr(v, "SELECT EXISTS(SELECT 1 FROM gespraeche WHERE id=? AND archiviert=0)",
                        gespraech);
}

Ergebnis<std::optional<GespraechTitel>> gespraech_titel_lesen(store::Verbindung& v,
                                                              std::int64_t gespraech) {
    auto a = v.vorbereiten("SELECT titel,archiviert FROM gespraeche WHERE id=?");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(gespraech);
    // Column errors are returned out of the row callback and become an `Ergebnis` error together
    // with those of the query itself.
    auto r =
        a->erste([](const store::Zeile& z) -> std::expected<GespraechTitel, store::StoreError> {
            auto titel = z.text(0);
            if (!titel) return std::unexpected(titel.error());
            auto archiviert = z.flag(1);
            if (!archiviert) return std::unexpected(archiviert.error());
            return GespraechTitel{std::move(*titel), *archiviert};
        });
    if (!r) return kontext::aus_speicher(r.error());
    return std::move(*r);
}

// Renames the topic only while its title is still one of the two placeholders, so a name given in
// the meantime stays. With another title, or without a topic, no row changes and the call still
// succeeds.
Ergebnis<void> gespraechsthema_umbenennen(MitarbeiterDb& db, std::string_view titel,
                                          std::array<std::string_view, 2> platzhalter) {
    auto r = db.verbindung.ausfuehren(
        "UPDATE gedaechtnis_themen SET titel=?1 WHERE id=(SELECT thema FROM gespraech_themen "
        "WHERE gespraech=?2) AND titel IN (?3,?4)",
        std::string(titel), db.gespraech, std::string(platzhalter[0]), std::string(platzhalter[1]));
    if (!r) return kontext::aus_speicher(r.error());
    return {};
}

// Both columns are written on each call: to change only the title, a caller has to pass the
// archived state as it stands, and the other way round.
Ergebnis<void> gespraech_aendern(MitarbeiterDb& db, std::int64_t id, std::string_view titel,
                                 bool archiviert) {
    const auto getrimmt = core::utf8::trimmen(titel);
    if (getrimmt.empty() || core::utf8::zeichen_zahl(getrimmt) > 200)
        return kontext::ohne_art(
            std::string("Bitte einen Titel mit höchstens 200 Zeichen eingeben."));
    auto r = zeilen_aendern(db.verbindung, "UPDATE gespraeche SET titel=?,archiviert=? WHERE id=?",
                            getrimmt, archiviert, id);
    if (!r) return std::unexpected(r.error());
    // SQLite counts the rows an UPDATE matches, even if their values stay the same. Zero therefore
    // means that the id is unknown, not that nothing was different.
    if (*r == 0) return kontext::ohne_art(std::string("Gespräch nicht gefunden."));
    return {};
}

// The message goes to the conversation in `db.gespraech`, and its row id is returned. `arbeit` is
// not set here; `nachricht_zur_arbeit_einfuegen` is the variant that ties a message to a job.
Ergebnis<std::int64_t> nachricht_einfuegen(MitarbeiterDb& db, std::string_view rolle,
                                           std::string_view text, std::int64_t zeit) {
    auto r = zeilen_aendern(db.verbindung,
                            "INSERT INTO nachrichten(rolle,text,zeit,gespraech) VALUES (?,?,?,?)",
                            rolle, text, zeit, db.gespraech);
    if (!r) return std::unexpected(r.error());
    return db.verbindung.letzte_rowid();
}

Ergebnis<std::int64_t> nutzernachricht_mit_anhaengen_einfuegen(MitarbeiterDb& db,
                                                               std::string_view text,
                                                               const nlohmann::json& anhaenge,
                                                               std::int64_t zeit) {
    // The role is fixed in the statement. The attachments are stored as JSON text, from which the
    // history query later takes the `name` of each element, so elements without that key add
    // nothing to the line of files.
    auto r = zeilen_aendern(
        db.verbindung,
        "INSERT INTO nachrichten(rolle,text,zeit,gespraech,anhaenge) VALUES ('nutzer',?,?,?,?)",
        text, zeit, db.gespraech, json_kompakt(anhaenge));
    if (!r) return std::unexpected(r.error());
    return db.verbindung.letzte_rowid();
}

// The job id stored here is what the history query joins on. The job has to belong to the same
// conversation, or the chat shows the message without the job's context, references and topic
// links.
Ergebnis<std::int64_t> nachricht_zur_arbeit_einfuegen(MitarbeiterDb& db, std::int64_t arbeit,
                                                      std::string_view rolle, std::string_view text,
                                                      std::int64_t zeit) {
    auto r = zeilen_aendern(
        db.verbindung,
        "INSERT INTO nachrichten(rolle,text,zeit,gespraech,arbeit) VALUES(?,?,?,?,?)", rolle, text,
        zeit, db.gespraech, arbeit);
    if (!r) return std::unexpected(r.error());
    return db.verbindung.letzte_rowid();
}

namespace {

// The message rows of `auswahl` (bound to ?1 and ?2) with what the chat shows of their jobs.
constexpr std::string_view kVerlaufVorne =
    "SELECT n.id,n.rolle,n.text,n.zeit,n.arbeit,CASE WHEN n.rolle='nutzer' THEN "
    "json_extract(a.inhalt,'$.kontext') ELSE NULL END,json_extract(a.inhalt,'$."
    "notificationSources'),json_extract(a.inhalt,'$.followUpTopics'),CASE WHEN "
    "json_valid(n.anhaenge) THEN (SELECT group_concat(json_extract(value,'$.name'),', ') FROM "
    "json_each(n.anhaenge)) END FROM (";
// The conditions sit in the join, not in a WHERE, so a message without a matching job still
// appears, with nulls for the job's fields. `json_valid` keeps broken job content away from
// `json_extract`, which would otherwise fail the whole query. The final order turns a selection
// made newest first back to oldest first.
constexpr std::string_view kVerlaufHinten =
    ") n LEFT JOIN arbeit a ON a.id=n.arbeit AND a.gespraech=n.gespraech AND json_valid(a.inhalt) "
    "ORDER BY n.id";

// `auswahl` must yield the columns of `nachrichten`. The text around it holds no placeholders, so
// `werte` bind in the order in which the selection numbers its own. It is joined into the SQL as
// text, so variable data belongs in `werte`.
template <typename... T>
Ergebnis<std::vector<nlohmann::json>> verlauf_lesen(MitarbeiterDb& db, std::string_view auswahl,
                                                    const T&... werte) {
    auto a = db.verbindung.vorbereiten(std::string(kVerlaufVorne) + std::string(auswahl) +
                                       std::string(kVerlaufHinten));
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(werte...);
    // json_extract answers JSON text for objects and arrays, plain values
    // for scalars; both become JSON here.
    const auto wert = [](const Zeile& z, int i) -> nlohmann::json {
        // The column type is tested first, so the dereferenced reads meet a value of the type they
        // ask for.
        switch (z.typ(i)) {
            case store::Spaltentyp::Null:
                return nullptr;
            case store::Spaltentyp::Ganzzahl:
                return *z.i64(i);
            case store::Spaltentyp::Kommazahl:
                return *z.f64(i);
            default:
                return json_oder_null(std::string(z.roh(i)));
        }
    };
    auto zeilen = a->alle([&](const Zeile& z) -> std::expected<nlohmann::json, store::StoreError> {
        auto id = z.i64(0);
        auto rolle = z.text(1);
        auto text = z.text(2);
        auto zeit = z.i64(3);
        auto arbeit = z.i64(4);
        if (!id) return std::unexpected(id.error());
        if (!rolle) return std::unexpected(rolle.error());
        if (!text) return std::unexpected(text.error());
        if (!zeit) return std::unexpected(zeit.error());
        if (!arbeit) return std::unexpected(arbeit.error());
        auto namen = z.text_opt(8);
        if (!namen) return std::unexpected(namen.error());
        // The chat shows the files beside the words; a row stored before holds the line already.
        if (*namen) {
            // The text "Hallo" with the files a.pdf and b.png gets a blank line and "Angehängt:
            // a.pdf, b.png" added. If the text already ends in exactly this, it stays as it is and
            // the names do not appear twice.
            const auto zeile = "\n\nAngehängt: " + **namen;
            if (!text->ends_with(zeile)) *text += zeile;
        }
        return nlohmann::json{{"id", *id},
                              {"rolle", *rolle},
                              {"text", *text},
                              {"zeit", *zeit},
                              {"jobId", *arbeit},
                              {"context", wert(z, 5)},
                              {"references", wert(z, 6)},
                              {"topicLinks", wert(z, 7)}};
    });
    if (!zeilen) return kontext::aus_speicher(zeilen.error());
    return std::move(*zeilen);
}

// Takes the newest `limit` messages and returns them oldest first: with ids 1 to 5 and a limit of
// 3, the result is 3, 4, 5. Rows with the role 'geloescht' are filtered before the limit and do
// not use it up.
Ergebnis<nlohmann::json> verlauf_ganz(MitarbeiterDb& db, std::int64_t limit) {
    auto zeilen = verlauf_lesen(
        db,
        "SELECT * FROM nachrichten WHERE gespraech=? AND rolle!='geloescht' ORDER BY id DESC "
        "LIMIT ?",
        db.gespraech, limit);
    if (!zeilen) return std::unexpected(zeilen.error());
    return nlohmann::json(std::move(*zeilen));
}

// Lives as long as the process and is shared by all calls, whichever database they use. The data
// folder and the conversation are therefore passed along on each access to keep their rows apart.
Zeilenvorrat verlaufsvorrat;

// Each shown message's markers, oldest first: its own row's and its job's; no key where a row
// has none. A message refers to its job's row (the marker of a job deleted or written under its
// id moves the message's key).
Markenfenster verlaufsmarken;

Ergebnis<Zeilenvorrat::Marken> verlaufsmarken_lesen(MitarbeiterDb& db, std::int64_t limit) {
    const auto zeile = [](const Zeile& z) {
        Markenfenster::Zeile m{*z.i64(0), nullptr, z.i64(4).value_or(0)};
        const auto ganz = [&](int i) { return z.typ(i) == store::Spaltentyp::Ganzzahl; };
        // A key needs the message's own state and, if its job exists, the job's state as well.
        // Were a key built without the latter, a change to the job would leave it the same and the
        // old entry would go on being shown. A message whose job row does not exist gets a key
        // from its own state alone.
        if (ganz(1) && (*z.i64(2) == 0 || ganz(3))) {
            std::string s;
            schluessel_spalte(s, z, 1);
            schluessel_spalte(s, z, 3);
            m.schluessel = std::make_shared<const std::string>(std::move(s));
        }
        return m;
    };
    // The job's id as the join meets it (none: 0).
    static constexpr std::string_view kSpalten =
        "n.id,zn.stand,a.id IS NOT NULL,za.stand,coalesce(a.id,CASE typeof(n.arbeit) WHEN "
        "'integer' THEN n.arbeit END,0)";
    // This join asks only for the job's id, not for the same conversation or valid content as the
    // history query does. Any existing job thus counts towards the key.
    static constexpr std::string_view kMarken =
        " LEFT JOIN zeilenstaende zn ON zn.tabelle=3 AND zn.id=n.id LEFT JOIN arbeit a ON "
        "a.id=n.arbeit LEFT JOIN zeilenstaende za ON za.tabelle=1 AND za.id=a.id";
    // Both statements share `kSpalten`, whose order the `zeile` callback relies on with the
    // indexes 0 to 4. `nachlesen` adds one more column at index 5, named by `dabei`: it looks rows
    // up by id alone, so it has to report whether each still belongs to this conversation and is
    // not deleted. A column added to `kSpalten` shifts that index.
    const Markenfenster::Leser leser{
        .limit = limit,
        .art = Zeilenstandtabelle::nachrichten,
        .bezugsart = Zeilenstandtabelle::arbeit,
        .ganz = "SELECT " + std::string(kSpalten) +
                " FROM (SELECT id,arbeit FROM nachrichten WHERE gespraech=?1 AND "
                "rolle!='geloescht' ORDER BY id DESC LIMIT ?2) n" +
                std::string(kMarken) + " ORDER BY n.id DESC",
        .nachlesen = "SELECT " + std::string(kSpalten) +
                     ",n.gespraech=?2 AND n.rolle!='geloescht' FROM nachrichten n" +
                     std::string(kMarken) + " WHERE n.id IN (SELECT value FROM json_each(?1))",
        .zeile = zeile,
        .dabei = 5};
    auto zeilen = verlaufsmarken.lesen(db, leser);
    if (!zeilen) return std::unexpected(zeilen.error());
    return als_marken(**zeilen, true);
}

// Looks up which marked rows the store lacks, reads just those and merges them with the rest.
// `gelesene_marken` is filled only if the merge succeeds; after the fallback to the full query it
// keeps its earlier content, so callers should pass it in empty.
Ergebnis<Eintragsliste> verlauf_aus_vorrat(MitarbeiterDb& db, std::int64_t limit,
                                           Markenliste* gelesene_marken = nullptr) {
    // One snapshot for the markers and the rows read back.
    auto t = Transaktion::beginnen(db.verbindung);
    if (!t) return kontext::aus_speicher(t.error());
    auto marken = verlaufsmarken_lesen(db, limit);
    if (!marken) return std::unexpected(marken.error());
    auto lage = verlaufsvorrat.nachsehen(db.datenordner, db.gespraech, *marken);
    std::vector<nlohmann::json> gelesen;
    // The missing ids travel as one JSON array in a single parameter, so the statement stays the
    // same for any number of them. If nothing is missing, no message rows are read at all.
    if (!lage.fehlen.empty()) {
        auto r = verlauf_lesen(
            db,
            "SELECT * FROM nachrichten WHERE id IN (SELECT value FROM json_each(?1)) AND "
            "gespraech=?2",
            lage.fehlen.dump(), db.gespraech);
        if (!r) return std::unexpected(r.error());
        gelesen = std::move(*r);
    }
    // The snapshot ends here because merging works on data already in memory. The full query
    // further down runs outside it and may see a newer state, which is fine as it does not use the
    // markers.
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    auto liste = verlaufsvorrat.zusammenfuegen(db.datenordner, db.gespraech, *marken,
                                               std::move(lage), std::move(gelesen));
    if (liste && gelesene_marken) *gelesene_marken = gefuehrte_marken(*marken);
    if (liste) return std::move(*liste);
    auto ganz = verlauf_ganz(db, limit);
    if (!ganz) return std::unexpected(ganz.error());
    return geteilt(std::move(*ganz));
}

}  // namespace

// Collects for the given message ids the same marker columns as `verlaufsmarken_lesen`, without a
// limit or a check of the conversation. `marken` is not cleared, and an id without a usable state
// gets no entry. An id listed twice still gives one row, since IN only tests membership.
Ergebnis<void> antwortmarken_lesen(MitarbeiterDb& db, const nlohmann::json& ids,
                                   std::unordered_map<std::int64_t, std::string>& marken) {
    auto a = db.verbindung.vorbereiten(
        "SELECT n.id,zn.stand,a.id IS NOT NULL,za.stand FROM nachrichten n LEFT JOIN "
        "zeilenstaende zn ON zn.tabelle=3 AND zn.id=n.id LEFT JOIN arbeit a ON a.id=n.arbeit LEFT "
        "JOIN zeilenstaende za ON za.tabelle=1 AND za.id=a.id WHERE n.id IN (SELECT value FROM "
        "json_each(?))");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(ids.dump());
    for (;;) {
        auto s = a->schritt();
        // A step has three outcomes: an error, false at the end of the rows, or true with a row to
        // read.
        if (!s) return kontext::aus_speicher(s.error());
        if (!*s) break;
        const store::Zeile z = a->zeile();
        const auto ganz = [&](int i) { return z.typ(i) == store::Spaltentyp::Ganzzahl; };
        // The exact opposite of the condition for a key in `verlaufsmarken_lesen`; the two have to
        // change together, or the keys of one message would no longer agree.
        if (!ganz(1) || (*z.i64(2) != 0 && !ganz(3))) continue;
        auto& m = marken[*z.i64(0)];
        schluessel_spalte(m, z, 1);
        schluessel_spalte(m, z, 3);
    }
    return {};
}

// `vorrat` false goes straight to the database and neither uses nor fills the store.
Ergebnis<nlohmann::json> gespraech_nachrichten_laden(MitarbeiterDb& db, std::int64_t limit,
                                                     bool vorrat) {
    if (!vorrat) return verlauf_ganz(db, limit);
    auto liste = verlauf_aus_vorrat(db, limit);
    if (!liste) return std::unexpected(liste.error());
    return als_json(*liste);
}

// Returns shareable entries where `gespraech_nachrichten_laden` builds one JSON value. `marken` is
// touched only on the path with the store; with `vorrat` false it stays as passed in.
Ergebnis<Eintragsliste> gespraech_nachrichten_teilen(MitarbeiterDb& db, std::int64_t limit,
                                                     bool vorrat, Markenliste* marken) {
    if (vorrat) return verlauf_aus_vorrat(db, limit, marken);
    auto ganz = verlauf_ganz(db, limit);
    if (!ganz) return std::unexpected(ganz.error());
    return geteilt(std::move(*ganz));
}

Ergebnis<std::optional<std::string>> meta_lesen(MitarbeiterDb& db, std::string_view schluessel) {
    return erste_zeile(db.verbindung, "SELECT wert FROM meta WHERE id=?", lies_text, schluessel);
}

// Removes three families of keys by prefix and one key by its full name. By default LIKE ignores
// ASCII case in SQLite while the equality does not, so the prefixes match more broadly than the
// single key.
Ergebnis<void> voska_meta_loeschen(store::Verbindung& v) {
    auto r = v.stapel(
        "DELETE FROM meta WHERE id LIKE 'voskaWorkspace:%' OR id LIKE 'voskaMessage:%' OR id LIKE "
        "'voskaThread:%' OR id='voskaDefaultWorkspace'");
    if (!r) return kontext::aus_speicher(r.error());
    return {};
}

// Inserts the key or replaces its value in one statement, so no prior lookup is needed. The INSERT
// names no columns and relies on `meta` having exactly two, the key first.
Ergebnis<void> meta_schreiben(MitarbeiterDb& db, std::string_view schluessel,
                              std::string_view wert) {
    auto r = zeilen_aendern(db.verbindung,
                            "INSERT INTO meta VALUES (?1,?2) ON CONFLICT(id) DO UPDATE SET "
                            "wert=excluded.wert",
                            schluessel, wert);
    if (!r) return std::unexpected(r.error());
    return {};
}

Ergebnis<void> anzeige_schreiben(MitarbeiterDb& db, std::string_view schluessel,
                                 std::string_view wert) {
    // A single upsert is atomic by itself; the transaction is there to carry the `Aufgeschoben`
    // setting, which a plain `meta_schreiben` does not have.
    auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate,
                                          store::Transaktion::Sicherung::Aufgeschoben);
    if (!t) return kontext::aus_speicher(t.error());
    if (auto r = meta_schreiben(db, schluessel, wert); !r) return r;
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    return {};
}

// Deleting a key that does not exist also succeeds, as the number of rows is not looked at.
Ergebnis<void> meta_loeschen(MitarbeiterDb& db, std::string_view schluessel) {
    auto r = db.verbindung.ausfuehren("DELETE FROM meta WHERE id=?", schluessel);
    if (!r) return kontext::aus_speicher(r.error());
    return {};
}

namespace {

// The circle of a new entry: none when the conversation's topic has none (or
// there is no topic); a circle of another owner stays the lookup's failure.
Ergebnis<std::optional<std::int64_t>> eintragskreis(Verbindung& v, std::int64_t gespraech) {
    // Asked first so that a conversation without a circle can be told from a failing lookup. After
    // this check, an error from `gespraech_kreis` is a real one and is passed on.
    auto hat =
        abfrage_wahr(v,
                     "SELECT EXISTS(SELECT 1 FROM gespraech_themen g JOIN gedaechtnis_themen "
                     "t ON t.id=g.thema WHERE g.gespraech=? AND t.kreis IS NOT NULL)",
                     gespraech);
    if (!hat) return std::unexpected(hat.error());
    if (!*hat) return std::optional<std::int64_t>{};
    auto kreis = kontext::gespraech_kreis(v, gespraech);
    if (!kreis) return std::unexpected(kreis.error());
    return std::optional<std::int64_t>{*kreis};
}

}  // namespace

// Stores a rule once per circle, but a memory once per circle and conversation: the same sentence
// from two conversations of one circle gives one 'regel' or two 'erinnerung' rows. Repeating an
// entry is a success and leaves its source and time as they were. The text limit counts bytes, so
// 8000 letters "ü", at two bytes each, are too long.
Ergebnis<void> wissen_eintragen(MitarbeiterDb& db, std::string_view art, std::string_view text,
                                std::string_view quelle, std::int64_t zeit,
                                std::optional<std::int64_t> arbeit) {
    if ((art != "regel" && art != "erinnerung") || core::utf8::ist_leer(text) || text.size() > 8000)
        return std::unexpected(
            Mitarbeiterfehler(Fehlerart::abgewiesen, std::string(kWissenUngueltig)));
    // Taking the write lock before the duplicate check keeps a second writer from also finding
    // nothing and inserting the same entry.
    auto t = Transaktion::beginnen(db.verbindung, Transaktion::Art::Immediate);
    if (!t) return kontext::aus_speicher(t.error());
    auto kreis = eintragskreis(db.verbindung, db.gespraech);
    if (!kreis) return std::unexpected(kreis.error());
    // IS: a NULL circle equals a NULL circle, so the entry is stored once.
    auto da =
        abfrage_wahr(db.verbindung,
                     "SELECT EXISTS(SELECT 1 FROM wissen WHERE art=?1 AND text=?2 AND kreis IS ?3 "
                     "AND (art='regel' OR gespraech=?4))",
                     art, text, *kreis, db.gespraech);
    if (!da) return std::unexpected(da.error());
    if (*da) {
        // The same rule said again in a job ties an entry that had no job to it.
        if (!arbeit) return {};
        // The condition on `arbeit` keeps the first job: an entry that already has one is not
        // moved to a later job.
        if (auto r = zeilen_aendern(db.verbindung,
                                    "UPDATE wissen SET arbeit=?4 WHERE art=?1 AND text=?2 AND "
                                    "kreis IS ?3 AND arbeit IS NULL",
                                    art, text, *kreis, *arbeit);
            !r)
            return std::unexpected(r.error());
    } else if (auto r = zeilen_aendern(db.verbindung,
                                       "INSERT INTO wissen(art,text,quelle,zeit,gespraech,kreis,"
                                       "arbeit) VALUES(?,?,?,?,?,?,?)",
                                       art, text, quelle, zeit, db.gespraech, *kreis, arbeit);
               !r) {
        return std::unexpected(r.error());
    }
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    return {};
}

// Rules come from the whole circle. Memories come only from conversations of the same topic, or
// from rows with conversation 0. Rules are listed before memories, each group newest first. Since
// `kreis=?2` does not match NULL, entries stored without a circle do not appear here.
Ergebnis<nlohmann::json> regeln_und_erinnerungen_laden(MitarbeiterDb& db) {
    auto kreis = kontext::gespraech_kreis(db.verbindung, db.gespraech);
    if (!kreis) return std::unexpected(kreis.error());
    auto a = db.verbindung.vorbereiten(
        "SELECT id,art,text,quelle,zeit FROM wissen WHERE art IN ('regel','erinnerung') AND "
        "kreis=?2 AND (art='regel' OR gespraech=0 OR gespraech IN (SELECT gespraech FROM "
        "gespraech_themen WHERE thema=(SELECT thema FROM gespraech_themen WHERE gespraech=?1))) "
        "ORDER BY CASE art WHEN 'regel' THEN 0 ELSE 1 END,id DESC");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(db.gespraech, *kreis);
    auto zeilen = a->alle([](const Zeile& z) -> std::expected<nlohmann::json, store::StoreError> {
        auto id = z.i64(0);
        auto art = z.text(1);
        auto text = z.text(2);
        auto quelle = z.text(3);
        auto zeit = z.i64(4);
        if (!id || !art || !text || !quelle || !zeit)
            return std::unexpected(!id       ? id.error()
                                   : !art    ? art.error()
                                   : !text   ? text.error()
                                   : !quelle ? quelle.error()
                                             : zeit.error());
        return nlohmann::json{
            {"id", *id}, {"art", *art}, {"text", *text}, {"quelle", *quelle}, {"zeit", *zeit}};
    });
    if (!zeilen) return kontext::aus_speicher(zeilen.error());
    return nlohmann::json(std::move(*zeilen));
}

// Sets the retention for the topic of the selected conversation, and so for every conversation in
// that topic. `revision` is the state the caller last saw; if the stored one differs, nothing is
// written and the caller has to reload.
Ergebnis<void> aufbewahrung_festlegen(MitarbeiterDb& db, std::uint32_t tage, bool aktiv,
                                      std::int64_t revision) {
    if (tage < 1 || tage > 36500)
        return kontext::ohne_art(std::string("Aufbewahrung: 1 bis 36.500 Tage wählen."));
    auto t = Transaktion::beginnen(db.verbindung, Transaktion::Art::Immediate);
    if (!t) return kontext::aus_speicher(t.error());
    auto stand = kontext::gedaechtnis_revision_lesen(db.verbindung);
    if (!stand) return std::unexpected(stand.error());
    // Compared inside the immediate transaction, so no other writer can raise the revision between
    // this check and the commit.
    if (*stand != revision)
        return kontext::ohne_art(std::string("Gedächtnis wurde geändert. Bitte neu laden."));
    // The SELECT finds the topic and supplies the row in one statement. Its WHERE also helps the
    // parser: in SQLite, an upsert fed by a SELECT without one can have its ON read as a join
    // condition.
    if (auto r =
            zeilen_aendern(db.verbindung,
                           "INSERT INTO gedaechtnis_aufbewahrung SELECT thema,?,? FROM "
                           "gespraech_themen WHERE gespraech=? ON CONFLICT(thema) DO UPDATE SET "
                           "aktiv=excluded.aktiv,tage=excluded.tage",
                           aktiv, tage, db.gespraech);
        !r)
        return std::unexpected(r.error());
    // Read again after the write, so the increment starts from the value stored at that point. If
    // it is 7, then 8 is written, and a caller still holding 7 is refused next time. The increment
    // commits together with the setting, so neither is seen without the other.
    auto jetzt = kontext::gedaechtnis_revision_lesen(db.verbindung);
    if (!jetzt) return std::unexpected(jetzt.error());
    if (auto r = meta_schreiben(db, "gedaechtnisRevision", std::to_string(*jetzt + 1)); !r)
        return r;
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    return {};
}

// Open conversations come first and archived ones after them, because 0 sorts before 1; within
// each group the highest id leads. An error in one row fails the whole list, so no shortened list
// is returned.
Ergebnis<nlohmann::json> gespraeche_auflisten(MitarbeiterDb& db) {
    auto a = db.verbindung.vorbereiten(
        "SELECT id,titel,zeit,archiviert FROM gespraeche ORDER BY archiviert,id DESC");
    if (!a) return kontext::aus_speicher(a.error());
    auto zeilen = a->alle([](const Zeile& z) -> std::expected<nlohmann::json, store::StoreError> {
        auto id = z.i64(0);
        auto titel = z.text(1);
        auto zeit = z.i64(2);
        auto archiviert = z.flag(3);
        if (!id) return std::unexpected(id.error());
        if (!titel) return std::unexpected(titel.error());
        if (!zeit) return std::unexpected(zeit.error());
        if (!archiviert) return std::unexpected(archiviert.error());
        return nlohmann::json{
            {"id", *id}, {"titel", *titel}, {"zeit", *zeit}, {"archiviert", *archiviert}};
    });
    if (!zeilen) return kontext::aus_speicher(zeilen.error());
    return nlohmann::json(std::move(*zeilen));
}

}  // namespace kelvo::mitarbeiter

/*
 * Runs one SQL statement per call against the document tables and turns rows into typed values.
 * Reads hand a row converter to the `kontext` helpers, which give back an optional row or a list;
 * writes bind their values in placeholder order. The evaluation's progress lives in the row
 * itself: 'bereit' is claimed as 'ausgang_pruefen', a submission makes it 'laeuft' with a job, and
 * the result makes it 'fertig'. Only the claim tests the earlier status, so the later steps rely
 * on their callers for the order.
 */
#include "mitarbeiter/speicher/dokumente/arbeitsdokumente.hpp"

#include <algorithm>
#include <span>

#include "core/json.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/kontext/tabellen/spalten.hpp"
#include "mitarbeiter/speicher/anweisung.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;
using store::Verbindung;

// The converter in `arbeitsdokumente_des_themas` reads these columns by position, so both must
// change together. `length(original)` yields the size as a number in place of the content. The
// conversation is the only bound value, and its placeholder sits in the topic fragment.
constexpr auto kListe = kontext::sql_verketten(
    "SELECT id,name,sha,length(original),status,job,hinweis,zeit,quelle FROM arbeitsdokumente "
    "WHERE gespraech IN ",
    kontext::kThemenbereichText, " AND status!='bereinigt' ORDER BY id DESC");
// The document is numbered ?2 because the conversation is bound first, for the topic fragment. A
// plain `?` following it in the fragment would become ?3.
constexpr auto kImThema = kontext::sql_verketten(
    "SELECT EXISTS(SELECT 1 FROM arbeitsdokumente WHERE id=?2 AND gespraech IN ",
    kontext::kThemenbereichText, " AND status!='bereinigt')");

// Copies by length, so zero bytes inside a file survive and the result no longer depends on the
// row's memory.
std::string bytes_als_text(std::span<const unsigned char> b) {
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

}  // namespace

// The match covers this one conversation, not its whole topic. The status is not tested, so a row
// marked 'bereinigt' that still has the hash is found too.
Ergebnis<std::optional<std::int64_t>> arbeitsdokument_mit_inhalt(Verbindung& v,
                                                                 std::int64_t gespraech,
                                                                 const std::string& sha) {
    return kontext::mit_art::erste_zeile(
        v, "SELECT id FROM arbeitsdokumente WHERE gespraech=? AND sha=?", kontext::lies_i64,
        gespraech, sha);
}

// The views in `d` must stay valid until the call returns. Columns not named here, such as `job`,
// `bindung` and `struktur`, start with the table's defaults.
Ergebnis<std::int64_t> arbeitsdokument_einfuegen(Verbindung& v, const NeuesArbeitsdokument& d) {
    if (auto r = anweisung(v.ausfuehren(
            "INSERT INTO arbeitsdokumente(gespraech,name,sha,original,quelle,text,status,zeit) "
            "VALUES(?,?,?,?,?,?,?,?)",
            // Up to 25 MiB: SQLite reads them in place instead of copying them first.
            d.gespraech, d.name, d.sha, store::GelieheneBytes{d.bytes.data(), d.bytes.size()},
            d.quelle, d.text, d.status, d.zeit));
        !r)
        return std::unexpected(r.error());
    // The last row id belongs to the connection: another insert on `v` before this line would
    // answer the wrong document.
    return v.letzte_rowid();
}

Ergebnis<std::vector<json>> arbeitsdokumente_des_themas(Verbindung& v, std::int64_t gespraech) {
    return kontext::mit_art::alle_zeilen(
        v, kontext::sql_text(kListe),
        [](const store::Zeile& z) -> std::expected<json, store::StoreError> {
            auto id = z.i64(0);
            auto name = z.text(1);
            auto sha = z.text(2);
            auto groesse = z.i64(3);
            auto status = z.text(4);
            auto job = z.text_opt(5);
            auto hinweis = z.text(6);
            auto zeit = z.i64(7);
            auto quelle = z.text(8);
            // All columns are read first, then the first failure in column order is answered: if
            // `name` and `zeit` both fail, the error is that of `name`. The check must stay ahead
            // of the record below, which dereferences every value unchecked.
            for (const store::StoreError* f :
                 {id ? nullptr : &id.error(), name ? nullptr : &name.error(),
                  sha ? nullptr : &sha.error(), groesse ? nullptr : &groesse.error(),
                  status ? nullptr : &status.error(), job ? nullptr : &job.error(),
                  hinweis ? nullptr : &hinweis.error(), zeit ? nullptr : &zeit.error(),
                  quelle ? nullptr : &quelle.error()})
                if (f) return std::unexpected(*f);
            // A source that does not parse becomes null in the record instead of failing the row.
            auto q = core::json::parse(*quelle);
            return json{{"id", *id},
                        {"name", std::move(*name)},
                        {"sha256", std::move(*sha)},
                        {"groesse", *groesse},
                        {"status", std::move(*status)},
                        {"auftrag", *job ? json(std::move(**job)) : json(nullptr)},
                        {"hinweis", std::move(*hinweis)},
                        {"zeit", *zeit},
                        {"quelle", q ? std::move(*q) : json(nullptr)}};
        },
        gespraech);
}

Ergebnis<bool> arbeitsdokument_im_themenbereich(Verbindung& v, std::int64_t gespraech,
                                                std::int64_t dokument) {
    return abfrage_wahr(v, kontext::sql_text(kImThema), gespraech, dokument);
}

// Both statements put the chosen column third, so one converter serves text and structure alike.
Ergebnis<Dokumentzeile> dokumentzeile_lesen(Verbindung& v, std::int64_t dokument, bool struktur) {
    auto z = kontext::mit_art::erste_zeile(
        v,
        struktur ? "SELECT name,sha,struktur,status FROM arbeitsdokumente WHERE id=?"
                 : "SELECT name,sha,text,status FROM arbeitsdokumente WHERE id=?",
        [](const store::Zeile& z) -> std::expected<Dokumentzeile, store::StoreError> {
            Dokumentzeile d;
            // The first pair spells out its type, which the braced ones after it take over. The
            // numbers are the column positions in the select.
            for (auto [i, ziel] :
                 {std::pair{0, &d.name}, {1, &d.sha}, {2, &d.inhalt}, {3, &d.status}}) {
                auto t = z.text(i);
                if (!t) return std::unexpected(std::move(t.error()));
                *ziel = std::move(*t);
            }
            return d;
        },
        dokument);
    if (!z) return std::unexpected(z.error());
    // A missing row is an error here, whereas `dokumentname_und_sha` answers an empty optional for
    // the same id.
    if (!*z) return kontext::ohne_art(std::string(kontext::kKeineZeile));
    return std::move(**z);
}

Ergebnis<std::string> dokumentoriginal_lesen(Verbindung& v, std::int64_t dokument) {
    auto z = kontext::mit_art::erste_zeile(
        v, "SELECT original FROM arbeitsdokumente WHERE id=?",
        [](const store::Zeile& z) -> std::expected<std::string, store::StoreError> {
            auto b = z.bytes(0);
            if (!b) return std::unexpected(std::move(b.error()));
            return bytes_als_text(*b);
        },
        dokument);
    if (!z) return std::unexpected(z.error());
    if (!*z) return kontext::ohne_art(std::string(kontext::kKeineZeile));
    return std::move(**z);
}

// Loads the whole original into memory; callers that need no content have `dokumentname_und_sha`.
Ergebnis<std::optional<std::pair<std::string, std::string>>> dokumentname_und_original(
    Verbindung& v, std::int64_t dokument) {
    return kontext::mit_art::erste_zeile(
        v, "SELECT name,original FROM arbeitsdokumente WHERE id=?",
        [](const store::Zeile& z)
            -> std::expected<std::pair<std::string, std::string>, store::StoreError> {
            auto name = z.text(0);
            if (!name) return std::unexpected(name.error());
            auto b = z.bytes(1);
            if (!b) return std::unexpected(b.error());
            return std::pair{std::move(*name), std::string(b->begin(), b->end())};
        },
        dokument);
}

Ergebnis<std::optional<std::pair<std::string, std::string>>> dokumentname_und_sha(
    Verbindung& v, std::int64_t dokument) {
    return kontext::erste_zeile(
        v, "SELECT name,sha FROM arbeitsdokumente WHERE id=?",
        [](const store::Zeile& z)
            -> std::expected<std::pair<std::string, std::string>, store::StoreError> {
            auto name = z.text(0);
            if (!name) return std::unexpected(std::move(name.error()));
            auto sha = z.text(1);
            if (!sha) return std::unexpected(std::move(sha.error()));
            return std::pair{std::move(*name), std::move(*sha)};
        },
        dokument);
}

// Only a failure is passed on. The outcome of the change is dropped, so callers do not learn
// whether a row matched.
Ergebnis<void> dokumenttext_setzen(Verbindung& v, std::int64_t dokument, std::string_view text) {
    if (auto r =
            kontext::aendern(v, "UPDATE arbeitsdokumente SET text=? WHERE id=?", text, dokument);
        !r)
        return std::unexpected(r.error());
    return {};
}

Ergebnis<std::int64_t> dokumentablage_groesse(Verbindung& v) {
    // A sum over no rows is NULL in SQL, which `coalesce` turns into 0. Originals of 3 and 5 bytes
    // give 8, whatever their status.
    auto n = kontext::mit_art::erste_zeile(
        v, "SELECT coalesce(sum(length(original)),0) FROM arbeitsdokumente", kontext::lies_i64);
    if (!n) return std::unexpected(n.error());
    return n->value_or(0);
}

// The insert names no columns, so the table must have exactly two, conversation before time. A
// second call for the same conversation overwrites its time, and a clock before 1970 is stored as
// 0.
Ergebnis<void> gedaechtnis_aktivitaet_vermerken(Verbindung& v, std::int64_t gespraech) {
    return anweisung(v.ausfuehren(
        "INSERT INTO gedaechtnis_aktivitaet VALUES(?,?) ON CONFLICT(gespraech) DO UPDATE SET "
        "zeit=excluded.zeit",
        gespraech, std::max<std::int64_t>(core::jetzt_ms(), 0)));
}

Ergebnis<std::optional<Auswertungszeile>> auswertungszeile_lesen(Verbindung& v,
                                                                 std::int64_t dokument) {
    return kontext::mit_art::erste_zeile(
        v, "SELECT name,original,status,job,bindung,geprueft FROM arbeitsdokumente WHERE id=?",
        [](const store::Zeile& z) -> std::expected<Auswertungszeile, store::StoreError> {
            auto name = z.text(0);
            if (!name) return std::unexpected(std::move(name.error()));
            auto original = z.bytes(1);
            if (!original) return std::unexpected(std::move(original.error()));
            auto status = z.text(2);
            if (!status) return std::unexpected(std::move(status.error()));
            auto job = z.text_opt(3);
            if (!job) return std::unexpected(std::move(job.error()));
            auto bindung = z.text_opt(4);
            if (!bindung) return std::unexpected(std::move(bindung.error()));
            auto geprueft = z.i64(5);
            if (!geprueft) return std::unexpected(std::move(geprueft.error()));
            // The fields are filled by position, so their order in `Auswertungszeile` matters.
            // `job` and `bindung` stay empty when the column is NULL.
            return Auswertungszeile{std::move(*name), bytes_als_text(*original), std::move(*status),
                                    std::move(*job),  std::move(*bindung),       *geprueft};
        },
        dokument);
}

// Test and change are one statement, so two callers cannot both take a document: the first turns
// 'bereit' into 'ausgang_pruefen' and gets 1, the second finds no match and gets 0. If the process
// ends before the job is recorded, the row keeps this status and further claims get 0, which
// prevents a second submission.
Ergebnis<std::int64_t> auswertung_beanspruchen(Verbindung& v, std::int64_t dokument,
                                               std::string_view bindung) {
    return kontext::mit_art::aendern(
        v,
        "UPDATE arbeitsdokumente SET status='ausgang_pruefen',bindung=?,"
        "hinweis='Einreichung begonnen; ohne bestätigte Auftragskennung "
        "nicht wiederholen.' WHERE id=? AND status='bereit' AND job IS NULL",
        bindung, dokument);
}

// Leaves the status alone, so a claimed document stays claimed while its hint changes.
Ergebnis<void> auswertungshinweis_setzen(Verbindung& v, std::int64_t dokument,
                                         std::string_view hinweis) {
    return anweisung(
        v.ausfuehren("UPDATE arbeitsdokumente SET hinweis=? WHERE id=?", hinweis, dokument));
}

// Job, status and check time change together, so no row is seen as running without its job. The
// same statement clears the hint left by the claim.
Ergebnis<void> auswertung_eingereicht(Verbindung& v, std::int64_t dokument, std::string_view job,
                                      std::int64_t jetzt) {
    return anweisung(v.ausfuehren(
        "UPDATE arbeitsdokumente SET job=?,status='laeuft',geprueft=?,hinweis='' WHERE id=?", job,
        jetzt, dokument));
}

// The status is written as given, and the check time moves on even when the status stays the same.
Ergebnis<void> auswertung_geprueft(Verbindung& v, std::int64_t dokument, std::int64_t jetzt,
                                   std::string_view status) {
    return anweisung(v.ausfuehren("UPDATE arbeitsdokumente SET geprueft=?,status=? WHERE id=?",
                                  jetzt, status, dokument));
}

// `job`, `bindung` and `geprueft` keep their values. The row cannot be claimed again, since that
// needs 'bereit' and no job.
Ergebnis<void> auswertung_fertig(Verbindung& v, std::int64_t dokument, std::string_view text,
                                 std::string_view struktur) {
    return anweisung(v.ausfuehren(
        "UPDATE arbeitsdokumente SET text=?,struktur=?,status='fertig',hinweis='' WHERE id=?", text,
        struktur, dokument));
}

// Stops at the first failure; links written before it remain unless the caller's transaction is
// rolled back. An empty list succeeds without touching the database.
Ergebnis<void> quellen_verknuepfen(Verbindung& v, std::int64_t dokument,
                                   const std::vector<Quellbezug>& quellen) {
    for (const auto& q : quellen)
        if (auto r = kontext::aendern(
                v, "INSERT OR IGNORE INTO dokument_quellen(dokument,quelle,sha) VALUES(?,?,?)",
                dokument, q.dokument, q.sha);
            !r)
            return std::unexpected(r.error());
    return {};
}

}  // namespace kelvo::mitarbeiter

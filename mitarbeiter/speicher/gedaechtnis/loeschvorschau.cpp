/*
 * Works out whether the topic archive around a conversation may be cleaned or fully deleted, and
 * returns the answer as JSON with counts, dates and the reasons that protect it. One calculation
 * built on SELECT statements serves every path: the remembered variant keeps its result on the
 * handle, the creating variant stores a marked row for it inside a write transaction, and the
 * overview repeats it for other topics of the same circle. A protecting reason is part of a
 * successful result, while a failed query ends the path with an error. The creating path must take
 * its fingerprint before it extends the JSON, and must commit before it hands out the mark.
 */
#include "mitarbeiter/speicher/gedaechtnis/loeschvorschau.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "core/json_felder.hpp"
#include "core/sha256.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/kontext/tabellen/aufbewahrung.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/gedaechtnis/gedaechtnisrahmen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "platform/utf8.hpp"
#include "platform/zufall.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;
using store::Spaltentyp;
using store::Verbindung;
using store::Zeile;

constexpr std::string_view kHinweisBereinigung =
    "Die Inhalte dieses gesamten Themenarchivs und seine Ableitungen werden aus dem Gedächtnis "
    "entfernt. Ursprüngliche Chats, Aktionsprotokolle, persönliche Regeln und globaler "
    "Altbestand bleiben erhalten. Alte Chatstellen werden für Gedächtnissuche, Analyse und "
    "Modellkontext gesperrt. Neue Nachrichten können wieder neue Erinnerungen bilden. Keine "
    "Löschung in RAG/CRM, Exporten oder Sicherungen; keine sichere Datenträgerlöschung.";
constexpr std::string_view kHinweisVollstaendig =
    "Entfernt die lokalen Inhalte dieses gesamten Themenarchivs einschließlich Originalchats, "
    "ausgelagerter Ergebnisse, Versionen, Suchvektoren, Arbeits- und Aktionsprotokolle, "
    "erledigter Wiedervorlagen und zuordenbarer Regeln. Die Gespräche werden archiviert, ihr "
    "Tagesbriefing pausiert. Technische Kennungen bleiben als inhaltsleere Sperrmarken. "
    "Allgemeine Einstellungen, Nachfragewünsche und nicht zuordenbarer globaler Altbestand "
    "bleiben erhalten. Keine Löschung in Postfächern, RAG/CRM, Exporten, Sicherungen oder beim "
    "KI-Anbieter; keine sichere Datenträgerlöschung.";
// Begins with a space because it is appended directly behind the closing full stop of the hint
// already in the preview.
constexpr std::string_view kEditorHinweis =
    " Zugehörige offene Editor-Arbeitskopien werden geschlossen; auch ihre ungespeicherten "
    "Änderungen werden entfernt.";
// 24 * 60 * 60 * 1000 milliseconds. The 64-bit type matters: 365 days come to 31,536,000,000,
// which no longer fits into 32 bits.
constexpr std::int64_t kTagMs = 86'400'000;

Ergebnis<std::int64_t> zaehlen(Verbindung& v, std::int64_t g, std::string_view sql) {
    return kontext::bereich_zaehlen(v, g, sql);
}

// The two integers of a statement over the range that counts or takes maxima in one pass.
Ergebnis<std::pair<std::int64_t, std::int64_t>> zwei_zahlen(Verbindung& v, std::int64_t g,
                                                            std::string_view sql) {
    // The text cannot be prepared as it stands: bereich_einsetzen has to deal with $bereich first,
    // and g is then the single value bound.
    auto a = v.vorbereiten(kontext::bereich_einsetzen(sql));
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(g);
    auto w = a->erste(zwei_ganzzahlen);
    if (!w) return kontext::aus_speicher(w.error());
    // An aggregate without GROUP BY yields one row even over empty tables, so a missing row is
    // reported as an error and not read as two zeros.
    if (!*w) return kontext::ohne_art(std::string(kontext::kKeineZeile));
    return **w;
}

struct Grund {
    enum Modus { beide, bereinigung, vollstaendig } modus;
    std::string_view sql;  // empty: decided in code
    std::string_view text;
};

// Looks at the orders of the whole database, not just those of the range, and so takes no
// conversation. It names the blocking states one by one; the range check on the same table in the
// calculation works the other way round and names the finished ones.
Ergebnis<bool> laufende_auftraege_vorhanden(Verbindung& v) {
    return abfrage_wahr(v,
                        "SELECT EXISTS(SELECT 1 FROM arbeit WHERE status IN "
                        "('wartet','laeuft','freigabe','rueckfrage','stage_wait','budget',"
                        "'pausiert'))");
}

}  // namespace

// g may be any conversation of the topic, since the queries run over its whole range. vollstaendig
// changes which reasons apply, which hint is given and whether weitereInhalte is filled; the base
// counts are the same in both modes. The only use of jetzt is the comparison with fruehestens, and
// themenarchiv_loeschvorschau_gemerkt relies on that: a second use of the time here would make its
// remembered results stale.
Ergebnis<json> themenarchiv_loeschvorschau_berechnen(Verbindung& v, std::int64_t g,
                                                     std::int64_t jetzt, bool vollstaendig) {
    // Called for its error alone; the circle it returns is not needed here.
    if (auto r = kontext::gespraech_kreis(v, g); !r) return std::unexpected(r.error());
    // These defaults hold for a topic without a row in gedaechtnis_aufbewahrung: the rule counts
    // as inactive, yet 365 days still give a date to show.
    bool aktiv = false;
    std::uint32_t tage = 365;
    {
        auto a = v.vorbereiten(
            "SELECT aktiv,tage FROM gedaechtnis_aufbewahrung WHERE thema=(SELECT thema FROM "
            "gespraech_themen WHERE gespraech=?)");
        if (!a) return kontext::aus_speicher(a.error());
        a->binden(g);
        auto z = a->erste(
            [](const Zeile& z) -> std::expected<std::pair<bool, std::uint32_t>, store::StoreError> {
                auto a = z.flag(0);
                if (!a) return std::unexpected(a.error());
                auto t = z.u32(1);
                if (!t) return std::unexpected(t.error());
                return std::pair{*a, *t};
            });
        if (!z) return kontext::aus_speicher(z.error());
        // Both defaults are replaced together, and only if a row was found; no row is a normal
        // case and not an error.
        if (*z) std::tie(aktiv, tage) = **z;
    }
    json gespraeche = json::array();
    {
        // The fixed order by id gives the same array for the same rows, which matters because the
        // finished JSON is also passed to themenarchiv_abdruck.
        auto a = v.vorbereiten(
            kontext::bereich_einsetzen("SELECT id,titel FROM gespraeche WHERE id IN $bereich "
                                       "ORDER BY id"));
        if (!a) return kontext::aus_speicher(a.error());
        a->binden(g);
        auto z = a->alle([](const Zeile& z) -> std::expected<json, store::StoreError> {
            auto p = id_und_text(z);
            if (!p) return std::unexpected(p.error());
            return json{{"id", p->first}, {"titel", std::move(p->second)}};
        });
        if (!z) return kontext::aus_speicher(z.error());
        gespraeche = kontext::als_array(std::move(*z));
    }
    // The position is the only link between a query and its meaning: 0 memories, 1 manual entries,
    // 2 sections, 3 objects. Reordering kInhalte would silently swap the numbers under umfang.
    std::array<std::int64_t, 4> c{};
    // Entries listed in gedaechtnis_entfernt under their own art and id no longer count. The query
    // on wissen has no such filter.
    constexpr std::array<std::string_view, 4> kInhalte{
        "SELECT count(*) FROM gedaechtnis_erinnerungen e WHERE gespraech IN $bereich AND NOT "
        "EXISTS(SELECT 1 FROM gedaechtnis_entfernt x WHERE x.art='erinnerung' AND x.id=e.id)",
        "SELECT count(*) FROM wissen WHERE gespraech IN $bereich AND art='erinnerung'",
        "SELECT count(*) FROM gedaechtnis_abschnitte a WHERE gespraech IN $bereich AND NOT "
        "EXISTS(SELECT 1 FROM gedaechtnis_entfernt x WHERE x.art='abschnitt' AND x.id=a.id)",
        "SELECT count(*) FROM gedaechtnis_objekte o WHERE gespraech IN $bereich AND NOT "
        "EXISTS(SELECT 1 FROM gedaechtnis_entfernt x WHERE x.art='objekt' AND x.id=o.id)",
    };
    for (std::size_t i = 0; i < c.size(); ++i) {
        auto n = zaehlen(v, g, kInhalte[i]);
        if (!n) return std::unexpected(n.error());
        c[i] = *n;
    }
    // The last activity and the counts that read the same rows, each table in one pass: the
    // messages (originals), the versions (those kept) and the care rows (pinned ones).
    constexpr std::array<std::string_view, 3> kZeitUndZahl{
        "SELECT coalesce(max(zeit),0),count(*) FILTER (WHERE rolle IN "
        "('nutzer','assistent','briefing','wiedervorlagen')) FROM nachrichten WHERE gespraech IN "
        "$bereich",
        "SELECT coalesce(max(v.zeit),0),count(*) FILTER (WHERE NOT EXISTS(SELECT 1 FROM "
        "gedaechtnis_entfernt x WHERE x.art='erinnerung' AND x.id=e.id)) FROM "
        "gedaechtnis_versionen v JOIN gedaechtnis_erinnerungen e ON e.id=v.erinnerung WHERE "
        "e.gespraech IN $bereich",
        "SELECT coalesce(max(geprueft),0),count(*) FILTER (WHERE wichtig=1) FROM "
        "gedaechtnis_pflege WHERE erinnerung IN (SELECT id FROM gedaechtnis_erinnerungen WHERE "
        "gespraech IN $bereich)",
    };
    // FILTER narrows only the count, not the maximum beside it. A message in another role or a
    // version of a removed memory therefore still moves the last activity forward, although it is
    // not counted.
    std::array<std::pair<std::int64_t, std::int64_t>, 3> zeit_und_zahl{};
    for (std::size_t i = 0; i < kZeitUndZahl.size(); ++i) {
        auto r = zwei_zahlen(v, g, kZeitUndZahl[i]);
        if (!r) return std::unexpected(r.error());
        zeit_und_zahl[i] = *r;
    }
    // Unpacked in the order of kZeitUndZahl, so the two have to be changed together.
    const auto [nachrichten_zeit, originale] = zeit_und_zahl[0];
    const auto [versionen_zeit, versionen] = zeit_und_zahl[1];
    const auto [geprueft, angeheftet] = zeit_und_zahl[2];
    // These three tables contribute only a time. Each inner maximum falls back to 0, so an empty
    // table cannot turn the outer one into NULL.
    auto uebrige = zaehlen(
        v, g,
        "SELECT max(zeit) FROM (SELECT coalesce(max(zeit),0) AS zeit FROM wissen WHERE gespraech "
        "IN $bereich UNION ALL SELECT coalesce(max(zeit),0) FROM gedaechtnis_pflege_protokoll "
        "WHERE gespraech IN $bereich UNION ALL SELECT coalesce(max(zeit),0) FROM "
        "gedaechtnis_aktivitaet WHERE gespraech IN $bereich)");
    if (!uebrige) return std::unexpected(uebrige.error());
    const auto zuletzt = std::max({nachrichten_zeit, versionen_zeit, geprueft, *uebrige});
    // Widened before multiplying. Even the largest 32-bit number of days gives about 3.7e17, well
    // within 64 bits.
    const auto dauer = static_cast<std::int64_t>(tage) * kTagMs;
    // Compares against the maximum minus dauer, because adding first could already overflow; too
    // large a sum is held at the maximum. With zuletzt = 1,000,000,000,000 and 30 days
    // (2,592,000,000) the result is 1,002,592,000,000. An archive without any activity has zuletzt
    // = 0 and so gets just the duration itself.
    const auto fruehestens = zuletzt > std::numeric_limits<std::int64_t>::max() - dauer
                                 ? std::numeric_limits<std::int64_t>::max()
                                 : zuletzt + dauer;

    json gruende = json::array();
    // Adds its text once, however many rows match. The returned error means that the query failed,
    // not that a reason was found.
    const auto grund = [&](std::string_view sql, std::string_view text) -> Ergebnis<void> {
        auto n = zaehlen(v, g, sql);
        if (!n) return std::unexpected(n.error());
        if (*n > 0) gruende.push_back(text);
        return {};
    };
    // Counterpart of grund for conditions already known in memory, so it cannot fail.
    const auto wenn = [&](bool bedingung, std::string_view text) {
        if (bedingung) gruende.push_back(text);
    };
    if (auto r = grund("SELECT count(*) FROM mitarbeiter_ablaeufe WHERE gespraech IN $bereich AND "
                       "status IN ('offen','laeuft','pausiert')",
                       "Offene Arbeitsabläufe schützen das Themenarchiv. Zuerst abschließen oder "
                       "stoppen.");
        !r)
        return std::unexpected(r.error());
    // Full deletion asks neither for an active rule nor for the rest period nor for existing
    // contents. The rest period is over exactly at fruehestens: jetzt == fruehestens adds no
    // reason.
    if (!vollstaendig) {
        wenn(!aktiv, "Aufbewahrungsregel ist noch nicht aktiviert.");
        wenn(jetzt < fruehestens, "Das gesamte Themenarchiv ruht noch nicht lange genug.");
        // Only the four counts in c decide this; versions and vectors alone do not make an archive
        // worth cleaning.
        wenn(c[0] + c[1] + c[2] + c[3] == 0, "Keine zu bereinigenden Gedächtnisinhalte vorhanden.");
    }
    // Names the finished states, so a status added later protects the archive until it is listed
    // here. The query on aktionen below follows the same principle.
    if (auto r = grund("SELECT count(*) FROM arbeit WHERE gespraech IN $bereich AND status NOT IN "
                       "('erledigt','abgebrochen','fehler')",
                       "Laufende oder noch nicht geklärte Arbeit schützt dieses Archiv.");
        !r)
        return std::unexpected(r.error());
    if (auto r = grund("SELECT count(*) FROM wiedervorlagen WHERE gespraech IN $bereich AND "
                       "status='offen'",
                       "Offene Wiedervorlagen oder Zusagen schützen ihren Themenzusammenhang.");
        !r)
        return std::unexpected(r.error());
    if (auto r = grund("SELECT count(*) FROM aktionen WHERE gespraech IN $bereich AND status NOT "
                       "IN ('erledigt','abgelehnt','abgelaufen','fehler')",
                       "Offene Freigaben oder unklare Aktionsausgänge müssen zuerst geklärt "
                       "werden.");
        !r)
        return std::unexpected(r.error());
    // Full deletion is held back by a running order in any conversation, even outside the range.
    // In return, pinned memories and open contradictions protect only against cleaning.
    if (vollstaendig) {
        auto laufend = laufende_auftraege_vorhanden(v);
        if (!laufend) return std::unexpected(laufend.error());
        wenn(*laufend,
             "Bitte laufende Aufträge in allen Gesprächen vor der vollständigen Löschung "
             "abschließen oder stoppen.");
    } else {
        wenn(angeheftet > 0, "Angeheftete Erinnerungen schützen dieses Archiv.");
        if (auto r = grund("SELECT count(*) FROM gedaechtnis_konflikte k JOIN "
                           "gedaechtnis_erinnerungen e ON e.id=k.erinnerung WHERE e.gespraech IN "
                           "$bereich AND k.status='offen'",
                           "Offene Widersprüche müssen zuerst geklärt werden.");
            !r)
            return std::unexpected(r.error());
    }
    auto bezuege = kontext::bezuege_zu_anderen_zaehlen(v, g);
    if (!bezuege) return std::unexpected(bezuege.error());
    wenn(*bezuege > 0,
         "Bezüge zu anderen Themenarchiven schützen diese Inhalte. Bitte die zusammengehörigen "
         "Gespräche zuerst wieder verknüpfen.");

    // The counts from here on are for display only and add no protecting reason.
    const auto zahl = [&](std::string_view sql) { return zaehlen(v, g, sql); };
    // A vector has no conversation of its own; the way to it leads over its version to the memory.
    auto vektoren = zahl(
        "SELECT count(*) FROM gedaechtnis_vektoren v JOIN gedaechtnis_versionen f ON "
        "f.id=v.version JOIN gedaechtnis_erinnerungen e ON e.id=f.erinnerung WHERE e.gespraech IN "
        "$bereich");
    if (!vektoren) return std::unexpected(vektoren.error());
    auto protokolle =
        zahl("SELECT count(*) FROM aktionen WHERE gespraech IN $bereich AND werkzeug!=''");
    if (!protokolle) return std::unexpected(protokolle.error());

    // Stays null when only cleaning is asked for, so the key weitereInhalte is present in both
    // modes.
    json weitere = nullptr;
    if (vollstaendig) {
        // The conditions leave out rows that already carry a deletion mark or an empty title, so
        // repeated previews do not count them again. The names become the keys of weitereInhalte.
        constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kWeitere{{
            {"dokumente",
             "SELECT count(*) FROM arbeitsdokumente WHERE gespraech IN $bereich AND "
             "status!='bereinigt'"},
            {"ablaeufe",
             "SELECT count(*) FROM mitarbeiter_ablaeufe WHERE gespraech IN $bereich AND "
             "titel!=''"},
            {"nachrichten",
             "SELECT count(*) FROM nachrichten WHERE gespraech IN $bereich AND "
             "rolle!='geloescht'"},
            {"arbeitsauftraege",
             "SELECT count(*) FROM arbeit WHERE gespraech IN $bereich AND art!='geloescht'"},
            {"regeln", "SELECT count(*) FROM wissen WHERE gespraech IN $bereich AND art='regel'"},
            {"wiedervorlagen",
             "SELECT count(*) FROM wiedervorlagen WHERE gespraech IN $bereich AND titel!=''"},
        }};
        weitere = json::object();
        for (const auto& [name, sql] : kWeitere) {
            auto n = zahl(sql);
            if (!n) return std::unexpected(n.error());
            weitere[std::string(name)] = *n;
        }
    }
    auto revision = kontext::gedaechtnis_revision_lesen(v);
    if (!revision) return std::unexpected(revision.error());
    auto thema = kontext::gespraech_thema_json(v, g);
    if (!thema) return std::unexpected(thema.error());
    // Evaluated before gruende is moved into the result. A single reason is enough to make it
    // false.
    const bool moeglich = gruende.empty();
    // nlohmann::json turns a braced list into an object only if each element is a pair starting
    // with a string; otherwise it becomes an array. Keep to that form when adding entries, also in
    // the nested blocks.
    return json{
        {"erhalten", {{"aktionsprotokolle", *protokolle}, {"originale", originale}}},
        {"fruehestens", fruehestens},
        {"gespraeche", std::move(gespraeche)},
        {"hinweis", vollstaendig ? kHinweisVollstaendig : kHinweisBereinigung},
        {"moeglich", moeglich},
        {"regel", {{"aktiv", aktiv}, {"tage", tage}}},
        {"revision", *revision},
        {"schutzgruende", std::move(gruende)},
        {"thema", std::move(*thema)},
        {"umfang",
         {{"abschnitte", c[2]},
          {"erinnerungen", c[0]},
          {"manuell", c[1]},
          {"objekte", c[3]},
          {"versionen", versionen},
          {"vektoren", *vektoren}}},
        {"vollstaendig", vollstaendig},
        {"weitereInhalte", std::move(weitere)},
        {"zuletzt", zuletzt},
    };
}

// Returns the remembered preview as long as the database state, the conversation and the answer to
// "still resting?" are unchanged. With fruehestens = 5000, a result calculated at 4000 still
// serves at 4999; at 5000 the answer flips and it is calculated anew. Only the cleaning variant is
// remembered, never the full deletion.
Ergebnis<json> themenarchiv_loeschvorschau_gemerkt(MitarbeiterDb& db, std::int64_t jetzt) {
    auto& v = db.verbindung;
    auto gelesen = datenbankstand_lesen(v);
    if (!gelesen) return std::unexpected(gelesen.error());
    // Read before the calculation, so that a result is never filed under a state that was read
    // after it.
    const auto stand = *gelesen;
    const auto ruht_noch = [&](const json& w) {
        return jetzt < w.value("fruehestens", std::int64_t{0});
    };
    if (const auto& m = db.aufbewahrung; m && m->stand == stand && m->gespraech == db.gespraech &&
                                         m->ruht_noch == ruht_noch(m->wert))
        return m->wert;
    auto wert = themenarchiv_loeschvorschau_berechnen(v, db.gespraech, jetzt, false);
    if (!wert) return wert;
    // Reached only on success; a failed calculation leaves the earlier entry in place.
    db.aufbewahrung = GemerkteAufbewahrung{stand, db.gespraech, ruht_noch(*wert), *wert};
    return wert;
}

// Stores the preview whatever moeglich says and returns it with its mark and expiry. The
// conversation comes from db.gespraech, so it has to be selected on the handle beforehand.
Ergebnis<json> loeschvorschau_erstellen(MitarbeiterDb& db, std::int64_t jetzt, bool vollstaendig) {
    auto& v = db.verbindung;
    // Immediate takes the write lock at the start, so no other connection can write between the
    // counts, the fingerprint and the inserted row. Each return before the commit leaves the
    // changes below uncommitted.
    auto t = store::Transaktion::beginnen(v, store::Transaktion::Art::Immediate);
    if (!t) return kontext::aus_speicher(t.error());
    auto pruefung = themenarchiv_loeschvorschau_berechnen(v, db.gespraech, jetzt, vollstaendig);
    if (!pruefung) return pruefung;
    // Has to come before the session count, the longer hint, the mark and the expiry are added:
    // the fingerprint is taken from the bare calculation. After the move below, pruefung must not
    // be read again.
    auto abdruck = themenarchiv_abdruck(v, db.gespraech, *pruefung);
    if (!abdruck) return std::unexpected(abdruck.error());
    auto vorschau = std::move(*pruefung);
    if (vollstaendig) {
        auto sitzungen = editorsitzungen_des_bereichs(v, db.gespraech);
        if (!sitzungen) return std::unexpected(sitzungen.error());
        vorschau["editorSessionCount"] = sitzungen->size();
        if (!sitzungen->empty()) {
            // Points into vorschau itself. The joined text is a new string, finished before the
            // assignment replaces the old one.
            const auto* alt = core::json::textfeld(vorschau, "hinweis");
            vorschau["hinweis"] = (alt ? *alt : std::string()) + std::string(kEditorHinweis);
        }
    }
    auto marke = platform::zufallsschluessel_erzeugen();
    if (!marke) return kontext::ohne_art(std::string(marke.error().text()));
    const auto ablauf = jetzt + kVorschauGueltigMs;
    // Clears expired previews of all conversations, but keeps those with a result. A row whose
    // ablauf equals jetzt stays for now.
    if (auto r = v.ausfuehren(
            "DELETE FROM gedaechtnis_loeschvorschau WHERE ablauf<? AND ergebnis IS NULL", jetzt);
        !r)
        return kontext::aus_speicher(r.error());
    // A preview without a topic id cannot be stored and ends here, before the insert.
    const auto thema = kontext::ganzzahl_feld(vorschau.value("thema", json::object()), "id");
    if (!thema) return kontext::ohne_art(std::string(kontext::kThemaFehlt));
    // The row holds the fingerprint and the identifying values, not the JSON; ergebnis starts as
    // NULL, which is what lets the clearing above remove the row once it has expired.
    if (auto r = v.ausfuehren(
            "INSERT INTO gedaechtnis_loeschvorschau(marke,gespraech,thema,abdruck,ablauf,ergebnis,"
            "vollstaendig) VALUES(?,?,?,?,?,NULL,?)",
            *marke, db.gespraech, *thema, *abdruck, ablauf, vollstaendig);
        !r)
        return kontext::aus_speicher(r.error());
    vorschau["marke"] = *marke;
    vorschau["ablauf"] = ablauf;
    // Committed before returning, so the caller never receives a mark whose row was not saved.
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    return vorschau;
}

// Lists up to five other topics of the same circle that have an active rule and could be cleaned
// now. Topics that are still protected are left out without their reasons, whereas a failing
// calculation ends the whole list with an error.
Ergebnis<json> aufbewahrung_uebersicht(Verbindung& v, std::int64_t g, std::int64_t jetzt) {
    auto kreis = kontext::gespraech_kreis(v, g);
    if (!kreis) return std::unexpected(kreis.error());
    auto eigenes = kontext::gespraech_thema_json(v, g);
    if (!eigenes) return std::unexpected(eigenes.error());
    const auto eigenes_thema = kontext::ganzzahl_feld(*eigenes, "id");
    // The calculation expects a conversation, so the smallest id stands in for each topic. The
    // join drops topics that have no conversation.
    auto a = v.vorbereiten(
        "SELECT min(g.gespraech) FROM gedaechtnis_aufbewahrung a JOIN gespraech_themen g ON "
        "g.thema=a.thema WHERE a.aktiv=1 AND a.thema IN (SELECT id FROM gedaechtnis_themen WHERE "
        "kreis=?1) GROUP BY a.thema");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(*kreis);
    auto vertreter = a->alle([](const Zeile& z) { return z.i64(0); });
    if (!vertreter) return kontext::aus_speicher(vertreter.error());
    json liste = json::array();
    for (const auto anderes : *vertreter) {
        // Used here to read a single value: the topic of the representative, or 0 if it has none.
        auto thema = kontext::bereich_zaehlen(
            v, anderes,
            "SELECT coalesce((SELECT thema FROM gespraech_themen WHERE gespraech=?1),0)");
        if (!thema) return std::unexpected(thema.error());
        // The caller's own topic is skipped. If it has no id, nothing is skipped.
        if (eigenes_thema && *thema == *eigenes_thema) continue;
        // Checked inside the loop, so a missing path matters only once there is another topic to
        // calculate. The name is needed to open the same database a second time.
        const auto datei = v.dateiname();
        if (datei.empty() || !platform::utf8_gueltig(datei))
            return kontext::ohne_art(std::string("Speicherpfad fehlt."));
        // A plain reader: the caller may hold the write lock, and a second opener's
        // BEGIN IMMEDIATE would wait out its timeout and fail.
        auto leser = Verbindung::oeffnen(datei, store::Oeffnungsart{.nur_lesen = true});
        if (!leser) return kontext::aus_speicher(leser.error());
        // Runs on the second connection and so sees committed data only; changes still pending on
        // v do not count here.
        auto pruefung = themenarchiv_loeschvorschau_berechnen(*leser, anderes, jetzt, false);
        if (!pruefung) return pruefung;
        if ((*pruefung)["moeglich"] == true)
            liste.push_back(json{{"gespraech", anderes},
                                 {"thema", (*pruefung)["thema"]},
                                 {"umfang", (*pruefung)["umfang"]}});
        // Counts the topics accepted, not those examined. The query sets no order, so which five
        // appear is not fixed when more qualify.
        if (liste.size() == 5) break;
    }
    return liste;
}

// The current archive is reported with its reasons even if it is protected, the others only if
// they are due. Since the overview leaves out the caller's own topic, it does not appear twice. An
// error in either part discards both.
Ergebnis<json> aufbewahrung_werkzeug(Verbindung& v, std::int64_t g) {
    auto aktuell = themenarchiv_loeschvorschau_berechnen(v, g, core::jetzt_ms(), false);
    if (!aktuell) return aktuell;
    auto weitere = aufbewahrung_uebersicht(v, g, core::jetzt_ms());
    if (!weitere) return weitere;
    return json{{"aktuellesArchiv", std::move(*aktuell)},
                {"weitereFaelligeArchive", std::move(*weitere)}};
}

Ergebnis<json> bereinigung_vorschau(const std::filesystem::path& datenordner,
                                    std::int64_t gespraech, bool vollstaendig) {
    // The conversation has to pass through the frame, because loeschvorschau_erstellen reads it
    // from the handle and not from a parameter. If the frame refuses it, the body does not run and
    // no mark is created.
    return im_gedaechtnis(datenordner, gespraech, [&](MitarbeiterDb& db) {
        return loeschvorschau_erstellen(db, core::jetzt_ms(), vollstaendig);
    });
}

}  // namespace kelvo::mitarbeiter

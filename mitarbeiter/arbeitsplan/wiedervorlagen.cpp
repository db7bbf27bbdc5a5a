#include "mitarbeiter/arbeitsplan/wiedervorlagen.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/utf8.hpp"
#include "mitarbeiter/arbeitsplan/arbeitsplanwerkzeuge.hpp"
#include "mitarbeiter/follow_up_conditions/bedingungen.hpp"
#include "mitarbeiter/kontext/bezuege.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/speicher/einstellungen.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

namespace {

constexpr std::string_view kOhneDirektauftrag =
    "Wiedervorlagen brauchen einen direkten Auftrag im offenen Gespräch.";
constexpr std::string_view kVersionOhneId = "Eine Version gehört zu einer vorhandenen ID.";
constexpr std::string_view kNeuNichtErledigt = "Neue Wiedervorlagen werden offen angelegt.";
constexpr std::string_view kTitelLaenge = "Bitte einen Titel mit 1–500 Zeichen angeben.";
constexpr std::string_view kFaelligkeitFehlt =
    "Eine gültige Fälligkeit fehlt; Datum und Uhrzeit bitte im Chat klären.";
constexpr std::string_view kQuelleZuLang = "Die Quellenkennung ist zu lang.";

bool faelligkeit_gueltig(std::optional<std::int64_t> ms) {
    return ms && *ms >= 1 && *ms <= kLetzteFaelligkeit;
}

std::optional<std::string> quelle_als_text(const json& quelle) {
    if (quelle.is_null()) return std::nullopt;
    return json_text(quelle);
}

std::optional<std::string> text_oder_null(const json& r, std::string_view schluessel) {
    if (const auto* t = json_textfeld(r, schluessel)) return *t;
    return std::nullopt;
}

template <class... T>
Ergebnis<void> sql(store::Verbindung& v, std::string_view text, const T&... werte) {
    if (auto r = v.ausfuehren(text, werte...); !r) return std::unexpected(r.error());
    return {};
}

Ergebnis<std::vector<std::int64_t>> ids(store::Verbindung& v, std::string_view text,
                                        const auto&... werte) {
    auto a = v.vorbereiten(text);
    if (!a) return std::unexpected(a.error());
    a->binden(werte...);
    auto r = a->alle([](const store::Zeile& z) { return z.i64(0); });
    if (!r) return std::unexpected(r.error());
    return std::move(*r);
}

Ergebnis<std::optional<std::int64_t>> dublette_suchen(MitarbeiterDb& db, const std::string& titel,
                                                      const json& r, std::int64_t faellig,
                                                      const std::optional<std::string>& quelle) {
    auto gefunden =
        ids(db.verbindung,
            "SELECT id FROM wiedervorlagen WHERE gespraech=? AND lower(trim(titel))=lower(?) AND "
            "art=? AND faellig_ms=? AND status='offen' AND quelle IS ? LIMIT 1",
            db.gespraech, titel, text_oder_null(r, "art"), faellig, quelle);
    if (!gefunden) return std::unexpected(gefunden.error());
    if (gefunden->empty()) return std::optional<std::int64_t>{};
    return std::optional<std::int64_t>{gefunden->front()};
}

Ergebnis<void> bezuege_uebernehmen(MitarbeiterDb& db, std::int64_t id, std::int64_t arbeit) {
    auto& v = db.verbindung;
    if (auto r = sql(v, "DELETE FROM gedaechtnis_bezuege WHERE art='wiedervorlage' AND id=? AND "
                        "gespraech=?",
                     id, db.gespraech);
        !r)
        return r;
    return sql(v,
               "INSERT INTO gedaechtnis_bezuege SELECT 'wiedervorlage',?,gespraech,erinnerung,"
               "version FROM gedaechtnis_bezuege WHERE art='arbeit' AND id=? AND gespraech=?",
               id, arbeit, db.gespraech);
}

// The steps between BEGIN IMMEDIATE and COMMIT; the caller rolls back on every exit.
Ergebnis<json> speichern_in_transaktion(MitarbeiterDb& db, app::Betrieb& b, const json& a,
                                        std::int64_t arbeit, std::int64_t jetzt,
                                        store::Transaktion& t) {
    auto& v = db.verbindung;
    auto direkt = abfrage_wahr(
        v,
        "SELECT EXISTS(SELECT 1 FROM arbeit b JOIN gespraeche g ON g.id=b.gespraech WHERE b.id=? "
        "AND b.gespraech=? AND b.art='chat' AND g.archiviert=0 AND b.status NOT IN "
        "('abgebrochen','erledigt','fehler'))",
        arbeit, db.gespraech);
    if (!direkt) return std::unexpected(direkt.error());
    if (!*direkt) return std::unexpected(std::string(kOhneDirektauftrag));

    json r;
    const auto id = json_ganzzahl(a, "id");
    if (id) {
        auto geladen = wiedervorlage_laden(db, *id);
        if (!geladen) return std::unexpected(geladen.error());
        r = std::move(*geladen);
        const auto* version = json_feld(a, "version");
        if ((version ? *version : json()) != r["version"])
            return std::unexpected(std::string(kWiedervorlageGeaendert));
    } else if (json_feld(a, "version")) {
        return std::unexpected(std::string(kVersionOhneId));
    } else if (json_textfeld(a, "status") && *json_textfeld(a, "status") == "erledigt") {
        return std::unexpected(std::string(kNeuNichtErledigt));
    } else {
        r = {{"titel", ""},   {"art", "wiedervorlage"}, {"faelligMs", 0},
             {"status", "offen"}, {"quelle", nullptr},     {"version", 0}};
    }
    const auto alte_faelligkeit = json_ganzzahl(r, "faelligMs");
    for (auto k : {"titel", "art", "faelligMs", "status", "quelle"})
        if (const auto* w = json_feld(a, k)) r[k] = *w;

    const auto* titel_roh = json_textfeld(r, "titel");
    const std::string titel(core::utf8::trimmen(titel_roh ? *titel_roh : std::string()));
    if (titel.empty() || core::utf8::zeichen_zahl(titel) > 500)
        return std::unexpected(std::string(kTitelLaenge));
    const auto faellig = json_ganzzahl(r, "faelligMs");
    if (!faelligkeit_gueltig(faellig)) return std::unexpected(std::string(kFaelligkeitFehlt));
    const auto quelle = quelle_als_text(r["quelle"]);
    if (quelle && quelle->size() > 4'000) return std::unexpected(std::string(kQuelleZuLang));

    const json gespeichert = r.contains("condition") ? r["condition"] : json();
    auto bedingung = prepare_condition(b, r["quelle"], json_feld(a, "condition"), gespeichert, jetzt);
    if (!bedingung) return std::unexpected(bedingung.error());

    if (!id) {
        auto dublette = dublette_suchen(db, titel, r, *faellig, quelle);
        if (!dublette) return std::unexpected(dublette.error());
        if (*dublette) {
            auto vorhanden = wiedervorlage_laden(db, **dublette);
            if (!vorhanden) return std::unexpected(vorhanden.error());
            const json ihre = vorhanden->contains("condition") ? (*vorhanden)["condition"] : json();
            if (conditions_equal(ihre, *bedingung)) {
                t.rollback();
                return json{{"bereitsVorhanden", true}, {"eintrag", std::move(*vorhanden)}};
            }
        }
    }
    const std::int64_t version = json_ganzzahl(r, "version").value_or(0) + 1;
    std::int64_t eintrag = 0;
    if (id) {
        if (auto w = sql(v,
                         "UPDATE wiedervorlagen SET titel=?,art=?,faellig_ms=?,status=?,quelle=?,"
                         "nutzerauftrag=?,version=?,zeit=?,gemeldet_version=CASE WHEN "
                         "status='offen' AND faellig_ms=? THEN CASE WHEN gemeldet_version=version "
                         "THEN ? ELSE gemeldet_version END ELSE 0 END WHERE id=? AND gespraech=?",
                         titel, text_oder_null(r, "art"), *faellig, text_oder_null(r, "status"),
                         quelle, arbeit, version, jetzt, *faellig, version, *id, db.gespraech);
            !w)
            return std::unexpected(w.error());
        eintrag = *id;
    } else {
        if (auto w = sql(v,
                         "INSERT INTO wiedervorlagen(gespraech,titel,art,faellig_ms,status,quelle,"
                         "nutzerauftrag,zeit) VALUES(?,?,?,?,'offen',?,?,?)",
                         db.gespraech, titel, text_oder_null(r, "art"), *faellig, quelle, arbeit,
                         jetzt);
            !w)
            return std::unexpected(w.error());
        eintrag = v.letzte_rowid();
    }
    if (auto s = store_condition(v, eintrag, *bedingung); !s) return std::unexpected(s.error());
    if (!id || alte_faelligkeit != faellig)
        if (auto s = reset_condition_check(v, eintrag); !s) return std::unexpected(s.error());
    if (auto s = bezuege_uebernehmen(db, eintrag, arbeit); !s) return std::unexpected(s.error());
    auto neu = wiedervorlage_laden(db, eintrag);
    if (!neu) return std::unexpected(neu.error());
    if (auto s = sql(v, "INSERT INTO wiedervorlagen_versionen(id,version,inhalt,zeit) VALUES(?,?,?,?)",
                     eintrag, version, json_text(*neu), jetzt);
        !s)
        return std::unexpected(s.error());
    if (auto c = t.commit(); !c) return std::unexpected(c.error());
    return json{{"eintrag", std::move(*neu)}};
}

}  // namespace

Ergebnis<json> wiedervorlage_laden(MitarbeiterDb& db, std::int64_t id) {
    auto a = db.verbindung.vorbereiten(
        "SELECT id,titel,art,faellig_ms,status,quelle,nutzerauftrag,version,zeit FROM "
        "wiedervorlagen WHERE id=? AND gespraech=? AND titel!=''");
    if (!a) return std::unexpected(a.error());
    a->binden(id, db.gespraech);
    auto z = a->erste([&](const store::Zeile& z) -> std::expected<json, store::StoreError> {
        json e;
        for (auto [i, k] : {std::pair{0, "id"}, {3, "faelligMs"}, {6, "nutzerauftrag"},
                            {7, "version"}, {8, "zeit"}}) {
            auto w = z.i64(i);
            if (!w) return std::unexpected(w.error());
            e[k] = *w;
        }
        for (auto [i, k] : {std::pair{1, "titel"}, {2, "art"}, {4, "status"}}) {
            auto w = z.text(i);
            if (!w) return std::unexpected(w.error());
            e[k] = std::move(*w);
        }
        auto q = z.text_opt(5);
        if (!q) return std::unexpected(q.error());
        e["quelle"] = json_oder_null(*q);
        e["gespraech"] = db.gespraech;
        return e;
    });
    if (!z) return std::unexpected(z.error());
    if (!*z) return std::unexpected(std::string(kWiedervorlageFehlt));
    if (auto r = attach_condition(db.verbindung, **z); !r) return std::unexpected(r.error());
    return std::move(**z);
}

Ergebnis<json> wiedervorlagen_seite(MitarbeiterDb& db, bool auch_erledigte, std::int64_t nach_id) {
    auto gefunden = ids(db.verbindung,
                        "SELECT id FROM wiedervorlagen WHERE gespraech=? AND titel!='' AND (? OR "
                        "status='offen') AND id>? ORDER BY id LIMIT 101",
                        db.gespraech, auch_erledigte, nach_id);
    if (!gefunden) return std::unexpected(gefunden.error());
    json eintraege = json::array();
    const bool weiter = gefunden->size() > 100;
    if (weiter) gefunden->resize(100);
    std::optional<json> erinnerungen;
    for (const auto id : *gefunden) {
        auto e = wiedervorlage_laden(db, id);
        if (!e) return std::unexpected(e.error());
        // The topic's memories are the same for every entry of the page.
        if (!erinnerungen) {
            auto t = kontext::erinnerungen_des_themas(db.verbindung, db.gespraech);
            if (!t) return std::unexpected(t.error());
            erinnerungen = std::move(*t);
        }
        auto bedarf = kontext::pruefbedarf_ermitteln(db.verbindung, db.gespraech, "wiedervorlage",
                                                     id, *erinnerungen);
        if (!bedarf) return std::unexpected(bedarf.error());
        (*e)["pruefbedarf"] = std::move(*bedarf);
        eintraege.push_back(std::move(*e));
    }
    return json{{"eintraege", std::move(eintraege)},
                {"weiterNachId", weiter ? json(gefunden->back()) : json()},
                {"nurHier", true},
                {"hinweis", kWiedervorlagenHinweis}};
}

Ergebnis<json> wiedervorlage_speichern(MitarbeiterDb& db, app::Betrieb& b, const json& argumente,
                                       std::int64_t arbeit, std::int64_t jetzt) {
    if (auto r = arbeitsplan_argumente_pruefen(kartenname(Weg::WiedervorlagenSpeichern), argumente); !r)
        return std::unexpected(r.error());
    json ergebnis;
    {
        auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate);
        if (!t) return std::unexpected(t.error());
        auto r = speichern_in_transaktion(db, b, argumente, arbeit, jetzt, *t);
        if (!r) return std::unexpected(r.error());
        ergebnis = std::move(*r);
    }
    if (ergebnis.contains("bereitsVorhanden")) return ergebnis;
    auto e = mitarbeiter_einstellungen_laden(db);
    if (!e) return std::unexpected(e.error());
    ergebnis["nurHier"] = true;
    ergebnis["hinweiseAktiv"] = e->aktiv;
    return ergebnis;
}

Ergebnis<json> arbeitsplan_hinweise_laden(MitarbeiterDb& db) {
    auto a = db.verbindung.vorbereiten(
        "SELECT n.id,n.gespraech,n.rolle,g.titel,n.zeit FROM gespraeche g JOIN nachrichten n ON "
        "n.id=(SELECT max(m.id) FROM nachrichten m WHERE m.gespraech=g.id AND m.rolle IN "
        "('briefing','wiedervorlagen')) WHERE g.archiviert=0 ORDER BY n.id DESC LIMIT 100");
    if (!a) return std::unexpected(a.error());
    auto zeilen = a->alle([](const store::Zeile& z) -> std::expected<json, store::StoreError> {
        json e;
        for (auto [i, k] : {std::pair{0, "id"}, {1, "gespraech"}, {4, "zeit"}}) {
            auto w = z.i64(i);
            if (!w) return std::unexpected(w.error());
            e[k] = *w;
        }
        for (auto [i, k] : {std::pair{2, "rolle"}, {3, "titel"}}) {
            auto w = z.text(i);
            if (!w) return std::unexpected(w.error());
            e[k] = std::move(*w);
        }
        return e;
    });
    if (!zeilen) return std::unexpected(zeilen.error());
    json liste = json::array();
    for (auto& e : *zeilen) liste.push_back(std::move(e));
    return liste;
}

namespace {

Ergebnis<std::int64_t> melden_in_transaktion(MitarbeiterDb& db, std::int64_t jetzt,
                                             store::Transaktion& t) {
    auto& v = db.verbindung;
    auto e = mitarbeiter_einstellungen_laden(db);
    if (!e) return std::unexpected(e.error());
    if (!e->aktiv) return 0;
    auto a = v.vorbereiten(
        "SELECT w.id,w.gespraech,w.titel,w.art,w.faellig_ms,w.version FROM wiedervorlagen w JOIN "
        "gespraeche g ON g.id=w.gespraech WHERE w.status='offen' AND w.faellig_ms<=? AND "
        "w.gemeldet_version<w.version AND g.archiviert=0 ORDER BY w.faellig_ms,w.id LIMIT 100");
    if (!a) return std::unexpected(a.error());
    a->binden(jetzt);
    using Zeile = std::pair<std::int64_t, json>;
    auto zeilen = a->alle([](const store::Zeile& z) -> std::expected<Zeile, store::StoreError> {
        json e;
        for (auto [i, k] : {std::pair{0, "id"}, {4, "faelligMs"}, {5, "version"}}) {
            auto w = z.i64(i);
            if (!w) return std::unexpected(w.error());
            e[k] = *w;
        }
        for (auto [i, k] : {std::pair{2, "titel"}, {3, "art"}}) {
            auto w = z.text(i);
            if (!w) return std::unexpected(w.error());
            e[k] = std::move(*w);
        }
        auto g = z.i64(1);
        if (!g) return std::unexpected(g.error());
        return Zeile{*g, std::move(e)};
    });
    if (!zeilen) return std::unexpected(zeilen.error());
    std::map<std::int64_t, json> je_gespraech;
    for (auto& [gespraech, eintrag] : *zeilen) {
        if (auto r = attach_condition(v, eintrag); !r) return std::unexpected(r.error());
        if (auto r = sql(v, "UPDATE wiedervorlagen SET gemeldet_version=version WHERE id=?",
                         eintrag["id"].get<std::int64_t>());
            !r)
            return std::unexpected(r.error());
        auto& liste = je_gespraech[gespraech];
        if (liste.is_null()) liste = json::array();
        liste.push_back(std::move(eintrag));
    }
    for (auto& [gespraech, liste] : je_gespraech)
        if (auto r = sql(v,
                         "INSERT INTO nachrichten(rolle,text,zeit,gespraech) "
                         "VALUES('wiedervorlagen',?,?,?)",
                         json_text(json{{"eintraege", std::move(liste)}}), jetzt, gespraech);
            !r)
            return std::unexpected(r.error());
    if (auto c = t.commit(); !c) return std::unexpected(c.error());
    return static_cast<std::int64_t>(zeilen->size());
}

}  // namespace

Ergebnis<std::int64_t> wiedervorlagen_melden(MitarbeiterDb& db, app::Betrieb& b,
                                             std::int64_t jetzt) {
    auto e = mitarbeiter_einstellungen_laden(db);
    if (!e) return std::unexpected(e.error());
    if (!e->aktiv) return 0;
    if (auto r = check_due_conditions(db, b, jetzt); !r) return std::unexpected(r.error());
    auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate);
    if (!t) return std::unexpected(t.error());
    return melden_in_transaktion(db, jetzt, *t);
}

}  // namespace kelvo::mitarbeiter

#include "mitarbeiter/kontext/gedaechtnispflege.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <span>
#include <utility>

#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/kontext/aufbewahrung.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"

namespace kelvo::kontext {

namespace {

using nlohmann::json;
using store::Zeile;

// The topic range with a plain parameter, for statements that bind other values before it.
#define KELVO_BEREICH                                                                         \
    "(SELECT gespraech FROM gespraech_themen WHERE thema=(SELECT thema FROM gespraech_themen " \
    "WHERE gespraech=?))"

template <class... T>
Ergebnis<std::int64_t> ausfuehren(store::Verbindung& v, std::string_view sql, const T&... werte) {
    auto r = v.ausfuehren(sql, werte...);
    if (!r) return std::unexpected(Mitarbeiterfehler(r.error()));
    return *r;
}

template <class F, class... T>
auto erste_zeile(store::Verbindung& v, std::string_view sql, F leser, const T&... werte)
    -> Ergebnis<std::optional<typename std::invoke_result_t<F, const Zeile&>::value_type>> {
    auto a = v.vorbereiten(sql);
    if (!a) return std::unexpected(Mitarbeiterfehler(a.error()));
    a->binden(werte...);
    auto r = a->erste(leser);
    if (!r) return std::unexpected(Mitarbeiterfehler(r.error()));
    return std::move(*r);
}

template <class F, class... T>
auto alle_zeilen(store::Verbindung& v, std::string_view sql, F leser, const T&... werte)
    -> Ergebnis<std::vector<typename std::invoke_result_t<F, const Zeile&>::value_type>> {
    auto a = v.vorbereiten(sql);
    if (!a) return std::unexpected(Mitarbeiterfehler(a.error()));
    a->binden(werte...);
    auto r = a->alle(leser);
    if (!r) return std::unexpected(Mitarbeiterfehler(r.error()));
    return std::move(*r);
}

const auto lies_i64 = [](const Zeile& z) { return z.i64(0); };
const auto lies_flag = [](const Zeile& z) { return z.flag(0); };

// A row of integer columns as a JSON array.
auto ganzzahlzeile(int spalten) {
    return [spalten](const Zeile& z) -> std::expected<json, store::StoreError> {
        json zeile = json::array();
        for (int i = 0; i < spalten; ++i) {
            auto w = z.i64(i);
            if (!w) return std::unexpected(w.error());
            zeile.push_back(*w);
        }
        return zeile;
    };
}

Ergebnis<void> faden_im_thema_pruefen(store::Verbindung& v, std::int64_t gespraech,
                                      std::int64_t faden) {
    auto faeden = faeden_des_themas(v, gespraech);
    if (!faeden) return std::unexpected(faeden.error());
    if (std::ranges::none_of(*faeden, [&](const json& f) { return f.value("id", json()) == faden; }))
        return std::unexpected(Mitarbeiterfehler(kFadenFremd));
    return {};
}

// The trimmed title when it is free in the topic; `ausser` 0 compares every thread.
Ergebnis<std::string> thementitel_pruefen(store::Verbindung& v, std::int64_t gespraech,
                                          std::string_view titel, std::int64_t ausser) {
    const auto getrimmt = core::utf8::trimmen(titel);
    if (getrimmt.empty() || core::utf8::zeichen_zahl(titel) > 120)
        return std::unexpected(Mitarbeiterfehler(kTitelLaenge));
    auto vorhanden = erste_zeile(
        v,
        "SELECT EXISTS(SELECT 1 FROM gedaechtnis_faeden f JOIN gespraech_themen g ON "
        "g.gespraech=f.gespraech WHERE g.thema=(SELECT thema FROM gespraech_themen WHERE "
        "gespraech=?) AND lower(trim(f.titel))=lower(?) AND f.id!=?)",
        lies_flag, gespraech, getrimmt, ausser);
    if (!vorhanden) return std::unexpected(vorhanden.error());
    if (vorhanden->value_or(false)) return std::unexpected(Mitarbeiterfehler(kTitelVorhanden));
    return std::string(getrimmt);
}

Ergebnis<void> erinnerung_zuordnen(store::Verbindung& v, std::int64_t gespraech,
                                   std::int64_t erinnerung, std::int64_t ziel) {
    auto vorher = erste_zeile(v, "SELECT faden FROM gedaechtnis_erinnerungen WHERE id=?",
                              lies_i64, erinnerung);
    if (!vorher) return std::unexpected(vorher.error());
    if (!*vorher) return std::unexpected(Mitarbeiterfehler(kKeineZeile));
    if (auto r = ausfuehren(v, "UPDATE gedaechtnis_erinnerungen SET faden=? WHERE id=?", ziel,
                            erinnerung);
        !r)
        return std::unexpected(r.error());
    if (auto r = ausfuehren(v,
                            "INSERT OR IGNORE INTO gedaechtnis_zuordnung SELECT beleg,?,1.0 FROM "
                            "gedaechtnis_versionen WHERE erinnerung=? AND beleg IN (SELECT id FROM "
                            "nachrichten WHERE gespraech IN " KELVO_BEREICH ")",
                            ziel, erinnerung, gespraech);
        !r)
        return std::unexpected(r.error());
    if (auto r = ausfuehren(
            v,
            "DELETE FROM gedaechtnis_zuordnung WHERE faden=? AND nachricht IN (SELECT beleg FROM "
            "gedaechtnis_versionen WHERE erinnerung=?) AND nachricht IN (SELECT id FROM "
            "nachrichten WHERE gespraech IN " KELVO_BEREICH
            ") AND NOT EXISTS(SELECT 1 FROM gedaechtnis_versionen v JOIN gedaechtnis_erinnerungen "
            "e ON e.id=v.erinnerung WHERE v.beleg=gedaechtnis_zuordnung.nachricht AND e.faden=?)",
            **vorher, erinnerung, gespraech, **vorher);
        !r)
        return std::unexpected(r.error());
    return {};
}

Ergebnis<void> erinnerung_einordnen(store::Verbindung& v, std::int64_t gespraech,
                                    const befehl::Einordnen& b) {
    if (auto r = erinnerung_im_gespraechsbereich(v, gespraech, b.id); !r)
        return std::unexpected(r.error());
    const auto art = erinnerungsart_name(b.kategorie);
    const auto zustand = json_names(b.zustand)[static_cast<std::size_t>(b.zustand)];
    if (auto r = ausfuehren(v,
                            "INSERT INTO gedaechtnis_ordnung(erinnerung,art,zustand) VALUES(?,?,?) "
                            "ON CONFLICT(erinnerung) DO UPDATE SET "
                            "art=excluded.art,zustand=excluded.zustand",
                            b.id, art, zustand);
        !r)
        return std::unexpected(r.error());
    if (auto r = ausfuehren(v,
                            "INSERT INTO gedaechtnis_ordnung_verlauf(erinnerung,art,zustand,quelle,"
                            "zeit) VALUES(?,?,?,'Nutzerentscheidung',?)",
                            b.id, art, zustand, core::jetzt_ms());
        !r)
        return std::unexpected(r.error());
    return {};
}

// The four thread changes; each answers the text of its log entry.
struct Fadenaenderung {
    store::Verbindung& v;
    std::int64_t gespraech;

    Ergebnis<std::string_view> operator()(const befehl::Umbenennen& b) const {
        if (auto r = faden_im_thema_pruefen(v, gespraech, b.faden); !r)
            return std::unexpected(r.error());
        auto titel = thementitel_pruefen(v, gespraech, b.titel, b.faden);
        if (!titel) return std::unexpected(titel.error());
        if (auto r = ausfuehren(v, "UPDATE gedaechtnis_faeden SET titel=? WHERE id=?", *titel,
                                b.faden);
            !r)
            return std::unexpected(r.error());
        return "Themenfaden umbenannt";
    }
    Ergebnis<std::string_view> operator()(const befehl::Zusammenfuehren& b) const {
        if (auto r = faden_im_thema_pruefen(v, gespraech, b.quelle); !r)
            return std::unexpected(r.error());
        if (auto r = faden_im_thema_pruefen(v, gespraech, b.ziel); !r)
            return std::unexpected(r.error());
        if (b.quelle == b.ziel) return std::unexpected(Mitarbeiterfehler(kZweiFaeden));
        if (auto r = ausfuehren(v,
                                "UPDATE gedaechtnis_erinnerungen SET faden=? WHERE faden=? AND "
                                "gespraech IN " KELVO_BEREICH,
                                b.ziel, b.quelle, gespraech);
            !r)
            return std::unexpected(r.error());
        if (auto r = ausfuehren(v,
                                "INSERT OR IGNORE INTO gedaechtnis_zuordnung SELECT "
                                "nachricht,?,sicherheit FROM gedaechtnis_zuordnung WHERE faden=? "
                                "AND nachricht IN (SELECT id FROM nachrichten WHERE gespraech "
                                "IN " KELVO_BEREICH ")",
                                b.ziel, b.quelle, gespraech);
            !r)
            return std::unexpected(r.error());
        if (auto r = ausfuehren(v,
                                "DELETE FROM gedaechtnis_zuordnung WHERE faden=? AND nachricht IN "
                                "(SELECT id FROM nachrichten WHERE gespraech IN " KELVO_BEREICH
                                ")",
                                b.quelle, gespraech);
            !r)
            return std::unexpected(r.error());
        if (auto r = ausfuehren(v, "INSERT INTO gedaechtnis_faden_alias VALUES(?,?)", b.quelle,
                                b.ziel);
            !r)
            return std::unexpected(r.error());
        return "Themenfäden zusammengeführt";
    }
    Ergebnis<std::string_view> operator()(const befehl::Zuordnen& b) const {
        if (auto r = erinnerung_im_gespraechsbereich(v, gespraech, b.id); !r)
            return std::unexpected(r.error());
        if (auto r = faden_im_thema_pruefen(v, gespraech, b.ziel); !r)
            return std::unexpected(r.error());
        if (auto r = erinnerung_zuordnen(v, gespraech, b.id, b.ziel); !r)
            return std::unexpected(r.error());
        return "Erinnerung neu zugeordnet";
    }
    Ergebnis<std::string_view> operator()(const befehl::Abtrennen& b) const {
        if (auto r = erinnerung_im_gespraechsbereich(v, gespraech, b.id); !r)
            return std::unexpected(r.error());
        auto titel = thementitel_pruefen(v, gespraech, b.titel, 0);
        if (!titel) return std::unexpected(titel.error());
        if (auto r = ausfuehren(v, "INSERT INTO gedaechtnis_faeden(gespraech,titel) VALUES(?,?)",
                                gespraech, *titel);
            !r)
            return std::unexpected(r.error());
        if (auto r = erinnerung_zuordnen(v, gespraech, b.id, v.letzte_rowid()); !r)
            return std::unexpected(r.error());
        return "Neuen Themenfaden abgetrennt";
    }
};

// The rows of one array of a stored snapshot, each with `n` integer elements (a certainty
// as a number, a title as a text where the snapshot has them).
const json* schnappschuss_feld(const json& s, std::string_view name) {
    const auto it = s.find(name);
    return it != s.end() && it->is_array() ? &*it : nullptr;
}

bool zeilen_gueltig(const json* zeilen, std::size_t n) {
    return zeilen && std::ranges::all_of(*zeilen, [n](const json& z) {
               return z.is_array() && z.size() == n && z[0].is_number_integer();
           });
}

Ergebnis<void> pflege_rueckgaengig(store::Verbindung& v, std::int64_t gespraech,
                                   std::int64_t eintrag, std::int64_t revision) {
    auto vorher = erste_zeile(v,
                              "SELECT vorher FROM gedaechtnis_pflege_protokoll WHERE id=? AND "
                              "gespraech=? AND revision=? AND rueckgaengig=0",
                              [](const Zeile& z) { return z.text(0); }, eintrag, gespraech,
                              revision);
    if (!vorher) return std::unexpected(vorher.error());
    if (!*vorher) return std::unexpected(Mitarbeiterfehler(kWeitergearbeitet));
    auto gespeichert = core::json::parse(**vorher);
    if (!gespeichert) return std::unexpected(Mitarbeiterfehler(gespeichert.error().text()));
    const auto* faeden = schnappschuss_feld(*gespeichert, "faeden");
    const auto* zuordnung = schnappschuss_feld(*gespeichert, "zuordnung");
    const auto* erinnerungen = schnappschuss_feld(*gespeichert, "erinnerungen");
    const auto* aliases = schnappschuss_feld(*gespeichert, "aliases");
    // A snapshot that does not read as the four arrays undoes nothing.
    if (!zeilen_gueltig(faeden, 3) || !zeilen_gueltig(zuordnung, 3) ||
        !zeilen_gueltig(erinnerungen, 2) || !zeilen_gueltig(aliases, 2))
        return std::unexpected(Mitarbeiterfehler(kWeitergearbeitet));
    auto jetzt = faeden_schnappschuss(v, gespraech);
    if (!jetzt) return std::unexpected(jetzt.error());
    const auto ms = core::jetzt_ms();
    for (const auto& f : (*jetzt)["faeden"]) {
        const auto id = f[0].get<std::int64_t>();
        if (auto r = ausfuehren(v,
                                "DELETE FROM gedaechtnis_zuordnung WHERE faden=? AND nachricht IN "
                                "(SELECT id FROM nachrichten WHERE gespraech IN " KELVO_BEREICH
                                ")",
                                id, gespraech);
            !r)
            return std::unexpected(r.error());
        if (auto r = ausfuehren(v, "DELETE FROM gedaechtnis_faden_alias WHERE quelle=?", id); !r)
            return std::unexpected(r.error());
        // Out of the way, so that swapped titles do not meet the per-conversation key.
        if (auto r = ausfuehren(v, "UPDATE gedaechtnis_faeden SET titel=? WHERE id=?",
                                "__undo_" + std::to_string(id) + "_" + std::to_string(ms), id);
            !r)
            return std::unexpected(r.error());
    }
    std::set<std::int64_t> gespeicherte_faeden;
    for (const auto& f : *faeden) {
        gespeicherte_faeden.insert(f[0].get<std::int64_t>());
        if (auto r = ausfuehren(v, "UPDATE gedaechtnis_faeden SET titel=? WHERE id=?",
                                f[2].is_string() ? f[2].get<std::string>() : f[2].dump(),
                                f[0].get<std::int64_t>());
            !r)
            return std::unexpected(r.error());
    }
    for (const auto& e : *erinnerungen)
        if (auto r = ausfuehren(v, "UPDATE gedaechtnis_erinnerungen SET faden=? WHERE id=?",
                                e[1].get<std::int64_t>(), e[0].get<std::int64_t>());
            !r)
            return std::unexpected(r.error());
    for (const auto& z : *zuordnung)
        if (auto r = ausfuehren(v, "INSERT INTO gedaechtnis_zuordnung VALUES(?,?,?)",
                                z[0].get<std::int64_t>(), z[1].get<std::int64_t>(),
                                z[2].is_number() ? z[2].get<double>() : 0.0);
            !r)
            return std::unexpected(r.error());
    for (const auto& a : *aliases)
        if (auto r = ausfuehren(v, "INSERT INTO gedaechtnis_faden_alias VALUES(?,?)",
                                a[0].get<std::int64_t>(), a[1].get<std::int64_t>());
            !r)
            return std::unexpected(r.error());
    // A thread made by a split-off goes again.
    for (const auto& f : (*jetzt)["faeden"]) {
        const auto id = f[0].get<std::int64_t>();
        if (gespeicherte_faeden.contains(id)) continue;
        if (auto r = ausfuehren(v, "DELETE FROM gedaechtnis_faeden WHERE id=?", id); !r)
            return std::unexpected(r.error());
    }
    if (auto r = ausfuehren(v, "UPDATE gedaechtnis_pflege_protokoll SET rueckgaengig=1 WHERE id=?",
                            eintrag);
        !r)
        return std::unexpected(r.error());
    return {};
}

Ergebnis<void> index_leeren(store::Verbindung& v, std::int64_t gespraech) {
    if (auto r = ausfuehren(
            v,
            "DELETE FROM gedaechtnis_vektoren WHERE version IN (SELECT v.id FROM "
            "gedaechtnis_versionen v JOIN gedaechtnis_erinnerungen e ON e.id=v.erinnerung JOIN "
            "gespraech_themen g ON g.gespraech=e.gespraech WHERE g.thema=(SELECT thema FROM "
            "gespraech_themen WHERE gespraech=?))",
            gespraech);
        !r)
        return std::unexpected(r.error());
    return {};
}

#undef KELVO_BEREICH

}  // namespace

Ergebnis<Befehl> befehl_lesen(const json& wert) {
    // The fields of each alternative in declared order; none listed for "index_leeren".
    struct Felder {
        std::string_view art;
        std::array<std::string_view, 3> namen;
        std::size_t zahl;
    };
    static constexpr std::array<Felder, 8> kFelder{{
        {"einordnen", {"id", "kategorie", "zustand"}, 3},
        {"zugriffskreis", {"kreis", "titel"}, 2},
        {"einstellen", {"id", "einstellung"}, 2},
        {"umbenennen", {"faden", "titel"}, 2},
        {"zusammenfuehren", {"quelle", "ziel"}, 2},
        {"zuordnen", {"id", "ziel"}, 2},
        {"abtrennen", {"id", "titel"}, 2},
        {"rueckgaengig", {"id"}, 1},
    }};
    const auto art = wert.is_object() ? wert.find("art") : wert.end();
    if (art != wert.end() && art->is_string()) {
        const auto* felder = std::ranges::find_if(
            kFelder, [&](const Felder& f) { return f.art == art->get_ref<const std::string&>(); });
        if (felder != kFelder.end()) {
            const auto namen = std::span(felder->namen).first(felder->zahl);
            for (auto it = wert.begin(); it != wert.end(); ++it) {
                if (it.key() == "art" || std::ranges::find(namen, it.key()) != namen.end())
                    continue;
                std::string liste;
                for (std::size_t i = 0; i < namen.size(); ++i)
                    liste += std::string(i == 0 ? "" : i + 1 == namen.size() ? " or " : ", ") +
                             "`" + std::string(namen[i]) + "`";
                if (namen.size() > 2) liste = "one of " + liste;
                return std::unexpected(Mitarbeiterfehler("unknown field `" + it.key() +
                                                         "`, expected " + liste));
            }
        }
    }
    auto b = core::json::from_value<Befehl>(wert);
    if (!b) return std::unexpected(Mitarbeiterfehler(b.error().text()));
    return std::move(*b);
}

Ergebnis<json> faeden_schnappschuss(store::Verbindung& v, std::int64_t gespraech) {
    auto faeden = alle_zeilen(
        v,
        "SELECT f.id,f.gespraech,f.titel FROM gedaechtnis_faeden f JOIN gespraech_themen g ON "
        "g.gespraech=f.gespraech WHERE g.thema=(SELECT thema FROM gespraech_themen WHERE "
        "gespraech=?)",
        [](const Zeile& z) -> std::expected<json, store::StoreError> {
            auto id = z.i64(0);
            if (!id) return std::unexpected(id.error());
            auto g = z.i64(1);
            if (!g) return std::unexpected(g.error());
            auto titel = z.text(2);
            if (!titel) return std::unexpected(titel.error());
            return json::array({*id, *g, std::move(*titel)});
        },
        gespraech);
    if (!faeden) return std::unexpected(faeden.error());
    json zuordnung = json::array(), erinnerungen = json::array(), aliases = json::array();
    for (const auto& f : *faeden) {
        const auto id = f[0].get<std::int64_t>();
        auto z = alle_zeilen(
            v,
            "SELECT nachricht,faden,sicherheit FROM gedaechtnis_zuordnung WHERE faden=? AND "
            "nachricht IN (SELECT id FROM nachrichten WHERE gespraech IN (SELECT gespraech FROM "
            "gespraech_themen WHERE thema=(SELECT thema FROM gespraech_themen WHERE "
            "gespraech=?)))",
            [](const Zeile& z) -> std::expected<json, store::StoreError> {
                auto n = z.i64(0);
                if (!n) return std::unexpected(n.error());
                auto f = z.i64(1);
                if (!f) return std::unexpected(f.error());
                auto s = z.f64(2);
                if (!s) return std::unexpected(s.error());
                return json::array({*n, *f, *s});
            },
            id, gespraech);
        if (!z) return std::unexpected(z.error());
        for (auto& e : *z) zuordnung.push_back(std::move(e));
        auto e = alle_zeilen(v,
                             "SELECT id,faden FROM gedaechtnis_erinnerungen WHERE faden=? AND "
                             "gespraech IN (SELECT gespraech FROM gespraech_themen WHERE "
                             "thema=(SELECT thema FROM gespraech_themen WHERE gespraech=?))",
                             ganzzahlzeile(2), id, gespraech);
        if (!e) return std::unexpected(e.error());
        for (auto& x : *e) erinnerungen.push_back(std::move(x));
        auto a = alle_zeilen(v, "SELECT quelle,ziel FROM gedaechtnis_faden_alias WHERE quelle=?",
                             ganzzahlzeile(2), id);
        if (!a) return std::unexpected(a.error());
        for (auto& x : *a) aliases.push_back(std::move(x));
    }
    return json{{"aliases", std::move(aliases)},
                {"erinnerungen", std::move(erinnerungen)},
                {"faeden", als_array(std::move(*faeden))},
                {"zuordnung", std::move(zuordnung)}};
}

Ergebnis<void> zugriffskreis_zuordnen(store::Verbindung& v, std::int64_t gespraech,
                                      std::optional<std::int64_t> kreis,
                                      const std::optional<std::string>& titel) {
    if (auto r = gespraech_kreis(v, gespraech); !r) return std::unexpected(r.error());
    auto thema_json = gespraech_thema_json(v, gespraech);
    if (!thema_json) return std::unexpected(thema_json.error());
    const auto thema = ganzzahl_feld(*thema_json, "id");
    if (!thema) return std::unexpected(Mitarbeiterfehler(kThemaFehltKreis));
    auto offen = erste_zeile(v,
                             "SELECT EXISTS(SELECT 1 FROM arbeit WHERE status IN "
                             "('wartet','laeuft','freigabe','rueckfrage','stage_wait','budget',"
                             "'pausiert'))",
                             lies_flag);
    if (!offen) return std::unexpected(offen.error());
    if (offen->value_or(false)) return std::unexpected(Mitarbeiterfehler(kKreisOffeneArbeit));
    // Of the clean-up check only the links across the archive's border can refuse a move.
    auto bezuege = bezuege_zu_anderen_zaehlen(v, gespraech);
    if (!bezuege) return std::unexpected(bezuege.error());
    if (*bezuege > 0) return std::unexpected(Mitarbeiterfehler(kKreisGemeinsameBelege));
    std::int64_t ziel = 0;
    if (kreis && !titel) {
        ziel = *kreis;
    } else if (!kreis && titel) {
        const auto name = core::utf8::trimmen(*titel);
        const auto zeichen = core::utf8::zeichen_zahl(name);
        if (zeichen < 1 || zeichen > 80) return std::unexpected(Mitarbeiterfehler(kKreisWahl));
        if (auto r = ausfuehren(v,
                                "INSERT OR IGNORE INTO gedaechtnis_kreise(titel,eigentuemer) "
                                "SELECT ?,wert FROM meta WHERE id='gedaechtnisEigentuemer'",
                                name);
            !r)
            return std::unexpected(r.error());
        auto id = erste_zeile(v, "SELECT id FROM gedaechtnis_kreise WHERE titel=?", lies_i64, name);
        if (!id) return std::unexpected(id.error());
        if (!*id) return std::unexpected(Mitarbeiterfehler(kKeineZeile));
        ziel = **id;
    } else {
        return std::unexpected(Mitarbeiterfehler(kKreisWahl));
    }
    auto eigen = erste_zeile(v,
                             "SELECT EXISTS(SELECT 1 FROM gedaechtnis_kreise WHERE id=? AND "
                             "eigentuemer=(SELECT wert FROM meta WHERE id='gedaechtnisEigentuemer'))",
                             lies_flag, ziel);
    if (!eigen) return std::unexpected(eigen.error());
    if (!eigen->value_or(false)) return std::unexpected(Mitarbeiterfehler(kKreisFremd));
    if (auto r = ausfuehren(v, "UPDATE gedaechtnis_themen SET kreis=? WHERE id=?", ziel, *thema);
        !r)
        return std::unexpected(r.error());
    if (auto r = ausfuehren(v,
                            "UPDATE wissen SET kreis=? WHERE gespraech IN (SELECT gespraech FROM "
                            "gespraech_themen WHERE thema=?)",
                            ziel, *thema);
        !r)
        return std::unexpected(r.error());
    if (auto r = ausfuehren(
            v,
            "DELETE FROM gedaechtnis_vektoren WHERE version IN (SELECT v.id FROM "
            "gedaechtnis_versionen v JOIN gedaechtnis_erinnerungen e ON e.id=v.erinnerung JOIN "
            "gespraech_themen g ON g.gespraech=e.gespraech WHERE g.thema=?)",
            *thema);
        !r)
        return std::unexpected(r.error());
    if (auto r = ausfuehren(v,
                            "DELETE FROM meta WHERE id IN (SELECT 'kontextStand:'||gespraech FROM "
                            "gespraech_themen WHERE thema=?)",
                            *thema);
        !r)
        return std::unexpected(r.error());
    return {};
}

Ergebnis<void> gedaechtnis_pflegen(store::Verbindung& v, std::int64_t gespraech,
                                   std::int64_t revision, const Befehl& befehl,
                                   const std::filesystem::path& datenordner) {
    if (auto r = gespraech_kreis(v, gespraech); !r) return std::unexpected(r.error());
    auto t = store::Transaktion::beginnen(v, store::Transaktion::Art::Immediate);
    if (!t) return std::unexpected(Mitarbeiterfehler(t.error()));
    auto stand = gedaechtnis_revision_lesen(v);
    if (!stand) return std::unexpected(stand.error());
    if (*stand != revision) return std::unexpected(Mitarbeiterfehler(kPflegeRevisionAlt));

    // The snapshot and text of a thread change; none for the other commands.
    std::optional<std::pair<json, std::string_view>> protokoll;
    auto fadenaenderung = [&](const auto& b) -> Ergebnis<void> {
        auto vorher = faeden_schnappschuss(v, gespraech);
        if (!vorher) return std::unexpected(vorher.error());
        auto text = Fadenaenderung{v, gespraech}(b);
        if (!text) return std::unexpected(text.error());
        protokoll.emplace(std::move(*vorher), *text);
        return {};
    };
    auto gemacht = std::visit(
        [&](const auto& b) -> Ergebnis<void> {
            using B = std::remove_cvref_t<decltype(b)>;
            if constexpr (std::is_same_v<B, befehl::Einordnen>) {
                return erinnerung_einordnen(v, gespraech, b);
            } else if constexpr (std::is_same_v<B, befehl::Zugriffskreis>) {
                return zugriffskreis_zuordnen(v, gespraech, b.kreis, b.titel);
            } else if constexpr (std::is_same_v<B, befehl::Einstellen>) {
                return pflege_einstellen(v, gespraech, b.id, b.einstellung, datenordner);
            } else if constexpr (std::is_same_v<B, befehl::Rueckgaengig>) {
                return pflege_rueckgaengig(v, gespraech, b.id, revision);
            } else if constexpr (std::is_same_v<B, befehl::IndexLeeren>) {
                return index_leeren(v, gespraech);
            } else {
                return fadenaenderung(b);
            }
        },
        befehl);
    if (!gemacht) return std::unexpected(gemacht.error());
    if (auto r = gedaechtnis_geaendert_melden(v, gespraech); !r) return r;
    if (protokoll) {
        auto neu = gedaechtnis_revision_lesen(v);
        if (!neu) return std::unexpected(neu.error());
        if (auto r = ausfuehren(v,
                                "INSERT INTO gedaechtnis_pflege_protokoll(gespraech,revision,art,"
                                "vorher,zeit) VALUES(?,?,?,?,?)",
                                gespraech, *neu, protokoll->second,
                                core::json::dump(protokoll->first), core::jetzt_ms());
            !r)
            return std::unexpected(r.error());
    }
    if (auto c = t->commit(); !c) return std::unexpected(Mitarbeiterfehler(c.error()));
    return {};
}

Ergebnis<json> pflegeprotokoll_lesen(store::Verbindung& v, std::int64_t gespraech) {
    auto revision = gedaechtnis_revision_lesen(v);
    if (!revision) return std::unexpected(revision.error());
    auto zeilen = alle_zeilen(
        v,
        "SELECT id,revision,art,zeit,rueckgaengig FROM gedaechtnis_pflege_protokoll WHERE "
        "gespraech=? ORDER BY id DESC LIMIT 20",
        [&](const Zeile& z) -> std::expected<json, store::StoreError> {
            auto id = z.i64(0);
            if (!id) return std::unexpected(id.error());
            auto r = z.i64(1);
            if (!r) return std::unexpected(r.error());
            auto art = z.text(2);
            if (!art) return std::unexpected(art.error());
            auto zeit = z.i64(3);
            if (!zeit) return std::unexpected(zeit.error());
            auto zurueck = z.flag(4);
            if (!zurueck) return std::unexpected(zurueck.error());
            return json{{"art", std::move(*art)},
                        {"id", *id},
                        {"rueckgaengigMoeglich", *r == *revision && !*zurueck},
                        {"zeit", *zeit}};
        },
        gespraech);
    if (!zeilen) return std::unexpected(zeilen.error());
    return als_array(std::move(*zeilen));
}

}  // namespace kelvo::kontext

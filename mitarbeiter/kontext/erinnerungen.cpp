#include "mitarbeiter/kontext/erinnerungen.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/kontext/pflege.hpp"

namespace kelvo::kontext {

namespace {

using nlohmann::json;
using store::StoreError;
using store::Zeile;

template <class F, class... T>
auto erste_zeile(store::Verbindung& v, std::string_view sql, F leser, const T&... werte)
    -> Ergebnis<std::optional<typename std::invoke_result_t<F, const Zeile&>::value_type>> {
    auto a = v.vorbereiten(sql);
    if (!a) return std::unexpected(a.error().text());
    a->binden(werte...);
    auto r = a->erste(leser);
    if (!r) return std::unexpected(r.error().text());
    return std::move(*r);
}

template <class F, class... T>
auto eine_zeile(store::Verbindung& v, std::string_view sql, F leser, const T&... werte)
    -> Ergebnis<typename std::invoke_result_t<F, const Zeile&>::value_type> {
    auto r = erste_zeile(v, sql, leser, werte...);
    if (!r) return std::unexpected(r.error());
    if (!*r) return std::unexpected(std::string(kKeineZeile));
    return std::move(**r);
}

template <class... T>
Ergebnis<std::int64_t> ausfuehren(store::Verbindung& v, std::string_view sql, const T&... werte) {
    auto r = v.ausfuehren(sql, werte...);
    if (!r) return std::unexpected(r.error().text());
    return *r;
}

const auto lies_flag = [](const Zeile& z) { return z.flag(0); };
const auto lies_i64 = [](const Zeile& z) { return z.i64(0); };

// The statement query in pieces: the care and order of each entry join it between its sources
// and its condition.
constexpr char kAussagenSpalten[] =
    "SELECT e.id,e.schluessel,f.titel,e.aktuell,v.id,v.nummer,v.text,v.beleg,v.zitat,v.quelle,"
    "v.zeit,EXISTS(SELECT 1 FROM gedaechtnis_konflikte k WHERE k.erinnerung=e.id AND "
    "k.status='offen'),e.faden";
constexpr char kAussagenQuellen[] =
    " FROM gedaechtnis_erinnerungen e JOIN gedaechtnis_faeden f ON f.id=e.faden JOIN "
    "gedaechtnis_versionen v ON v.erinnerung=e.id JOIN nachrichten n ON n.id=v.beleg";
constexpr char kAussagenBedingung[] =
    " WHERE e.gesperrt=0 AND e.gespraech IN (SELECT gespraech FROM gespraech_themen "
    "WHERE thema=(SELECT thema FROM gespraech_themen WHERE gespraech=?1)) AND f.gespraech IN "
    "(SELECT gespraech FROM gespraech_themen WHERE thema=(SELECT thema FROM gespraech_themen "
    "WHERE gespraech=?1)) AND n.gespraech IN (SELECT gespraech FROM gespraech_themen WHERE "
    "thema=(SELECT thema FROM gespraech_themen WHERE gespraech=?1)) AND (v.id=e.aktuell OR "
    "EXISTS(SELECT 1 FROM gedaechtnis_konflikte k WHERE k.erinnerung=e.id AND k.neu=v.id AND "
    "k.status='offen')) AND NOT EXISTS(SELECT 1 FROM gedaechtnis_abschnitte a WHERE a.gesperrt=1 "
    "AND a.gespraech=n.gespraech AND n.id BETWEEN a.von AND a.bis)";
constexpr auto kAussagen =
    sql_verketten(kAussagenSpalten, kAussagenQuellen, kAussagenBedingung, " ORDER BY v.id DESC");

// The same rows with care and order in one query, read in the same snapshot: columns 13 to 22
// are the care row, 23 and 24 the order. Unordered: SQLite would sort the wide rows in a
// temporary tree, which costs more than reading them; they are sorted by version id after.
constexpr int kPflegeAb = 13;
constexpr int kEinordnungAb = 23;
constexpr auto kAussagenMitStand = sql_verketten(
    kAussagenSpalten, ",", kPflegeSpalten, ",", kEinordnungSpalten, kAussagenQuellen,
    " LEFT JOIN gedaechtnis_pflege p ON p.erinnerung=e.id LEFT JOIN gedaechtnis_ordnung o ON "
    "o.erinnerung=e.id",
    kAussagenBedingung);

// Reads the columns of a row in turn; the first failure is kept, later reads give defaults.
class Spalten {
  public:
    explicit Spalten(const Zeile& z) : z_(z) {}
    std::int64_t zahl(int i) { return nimm(z_.i64(i)); }
    bool flag(int i) { return nimm(z_.flag(i)); }
    std::string text(int i) { return nimm(z_.text(i)); }
    std::optional<std::string> text_opt(int i) { return nimm(z_.text_opt(i)); }
    std::optional<StoreError> fehler;

  private:
    template <class T>
    T nimm(std::expected<T, StoreError>&& r) {
        if (r) return std::move(*r);
        if (!fehler) fehler = std::move(r.error());
        return T{};
    }
    const Zeile& z_;
};

std::expected<Themenaussage, StoreError> aussage_lesen(
    const Zeile& z, std::int64_t jetzt, const std::optional<app::Konfiguration>& anbindungen) {
    Spalten s(z);
    Themenaussage a;
    a.erinnerung = s.zahl(0);
    a.schluessel = s.text(1);
    a.thema = s.text(2);
    a.aktuell = s.zahl(3);
    a.version = s.zahl(4);
    a.nummer = s.zahl(5);
    a.text = s.text(6);
    a.beleg = s.zahl(7);
    a.zitat = s.text(8);
    a.quelle = s.text(9);
    a.zeit = s.zahl(10);
    a.widerspruch = s.flag(11);
    a.faden = s.zahl(12);
    a.einordnung_art = s.text_opt(kEinordnungAb);
    a.einordnung_zustand = s.text_opt(kEinordnungAb + 1);
    if (s.fehler) return std::unexpected(std::move(*s.fehler));
    auto pflege = pflegezeile_lesen(z, kPflegeAb);
    if (!pflege) return std::unexpected(std::move(pflege.error()));
    a.pflege =
        pflege_bewerten(std::move(*pflege), a.aktuell, a.version != a.aktuell, jetzt, anbindungen);
    return a;
}

bool in_sicherem_bereich(double s) { return std::isfinite(s) && s >= 0.0 && s <= 1.0; }

bool liste_enthaelt_erinnerung(const json& liste, std::int64_t id) {
    return std::ranges::any_of(liste,
                               [&](const json& e) { return ganzzahl_feld(e, "erinnerung") == id; });
}

}  // namespace

const std::string_view kThemenaussagenSql = sql_text(kAussagen);

Ergebnis<bool> nachricht_nach_bereinigung(store::Verbindung& v, std::int64_t nachricht) {
    return eine_zeile(v,
                      "SELECT EXISTS(SELECT 1 FROM nachrichten n WHERE id=? AND "
                      "n.id>coalesce((SELECT bis FROM gedaechtnis_bereinigt WHERE "
                      "gespraech=n.gespraech),0))",
                      lies_flag, nachricht);
}

Ergebnis<bool> gedaechtnis_entfernt_pruefen(store::Verbindung& v, std::string_view art,
                                            std::int64_t id) {
    return eine_zeile(v, "SELECT EXISTS(SELECT 1 FROM gedaechtnis_entfernt WHERE art=? AND id=?)",
                      lies_flag, art, id);
}

Ergebnis<bool> bereits_analysiert(store::Verbindung& v, std::int64_t nachricht) {
    return eine_zeile(v, "SELECT EXISTS(SELECT 1 FROM gedaechtnis_analysen WHERE nachricht=?)",
                      lies_flag, nachricht);
}

Ergebnis<std::int64_t> faden_aufloesen(store::Verbindung& v, std::int64_t gespraech,
                                       std::int64_t faden) {
    for (int glieder = 0;;) {
        auto ziel = erste_zeile(v, "SELECT ziel FROM gedaechtnis_faden_alias WHERE quelle=?",
                                lies_i64, faden);
        if (!ziel) return std::unexpected(ziel.error());
        if (!*ziel) break;
        if (++glieder == 100) return std::unexpected(std::string(kVerknuepfungUngueltig));
        faden = **ziel;
    }
    auto faeden = faeden_des_themas(v, gespraech);
    if (!faeden) return std::unexpected(faeden.error());
    if (std::ranges::none_of(*faeden, [&](const json& f) { return f["id"] == faden; }))
        return std::unexpected(std::string(kFadenFremd));
    return faden;
}

Ergebnis<std::int64_t> version_anlegen(store::Verbindung& v, std::int64_t erinnerung,
                                       std::string_view text, std::int64_t beleg,
                                       std::string_view zitat, std::string_view quelle) {
    auto r = ausfuehren(v,
                        "INSERT INTO gedaechtnis_versionen(erinnerung,nummer,text,beleg,zitat,"
                        "quelle,zeit) SELECT ?,coalesce(max(nummer),0)+1,?,?,?,?,? FROM "
                        "gedaechtnis_versionen WHERE erinnerung=?",
                        erinnerung, text, beleg, zitat, quelle, core::jetzt_ms(), erinnerung);
    if (!r) return std::unexpected(r.error());
    return v.letzte_rowid();
}

json aussage_als_json(const Themenaussage& a) {
    Objektbau o;
    aussage_schreiben(o, a);
    return o.fertig();
}

Ergebnis<json> erinnerungen_des_themas(store::Verbindung& v, std::int64_t gespraech) {
    auto aussagen = themenaussagen_laden(v, gespraech);
    if (!aussagen) return std::unexpected(aussagen.error());
    json liste = json::array();
    auto& feld = liste.get_ref<json::array_t&>();
    feld.reserve(aussagen->size());
    for (const auto& a : *aussagen) feld.push_back(aussage_als_json(a));
    return liste;
}

Ergebnis<std::vector<Themenaussage>> themenaussagen_laden(store::Verbindung& v,
                                                          std::int64_t gespraech) {
    if (auto k = gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    const auto jetzt = core::jetzt_ms();
    // The connections are read with the first statement: an empty topic reads no file.
    std::optional<std::optional<app::Konfiguration>> anbindungen;
    auto a = v.vorbereiten(sql_text(kAussagenMitStand));
    if (!a) return std::unexpected(a.error().text());
    a->binden(gespraech);
    auto zeilen = a->alle([&](const Zeile& z) {
        if (!anbindungen) anbindungen.emplace(anbindungen_des_speichers(v));
        return aussage_lesen(z, jetzt, *anbindungen);
    });
    if (!zeilen) return std::unexpected(zeilen.error().text());
    // Newest version first; a version id is one row.
    std::vector<std::size_t> folge(zeilen->size());
    for (std::size_t i = 0; i < folge.size(); ++i) folge[i] = i;
    std::ranges::sort(folge, [&](std::size_t x, std::size_t y) {
        return (*zeilen)[x].version > (*zeilen)[y].version;
    });
    std::vector<Themenaussage> geordnet;
    geordnet.reserve(folge.size());
    for (const auto i : folge) geordnet.push_back(std::move((*zeilen)[i]));
    return geordnet;
}

Ergebnis<json> faeden_des_themas(store::Verbindung& v, std::int64_t gespraech) {
    if (auto k = gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    auto a = v.vorbereiten(
        "SELECT f.id,f.titel,count(z.nachricht) FROM gedaechtnis_faeden f LEFT JOIN "
        "gedaechtnis_zuordnung z ON z.faden=f.id WHERE f.gespraech IN (SELECT gespraech FROM "
        "gespraech_themen WHERE thema=(SELECT thema FROM gespraech_themen WHERE gespraech=?1)) AND "
        "NOT EXISTS(SELECT 1 FROM gedaechtnis_entfernt x WHERE x.art='faden' AND x.id=f.id) AND "
        "NOT EXISTS(SELECT 1 FROM gedaechtnis_faden_alias l WHERE l.quelle=f.id) GROUP BY f.id "
        "ORDER BY max(z.nachricht) DESC");
    if (!a) return std::unexpected(a.error().text());
    a->binden(gespraech);
    auto zeilen = a->alle([](const Zeile& z) -> std::expected<json, StoreError> {
        auto id = z.i64(0);
        if (!id) return std::unexpected(id.error());
        auto titel = z.text(1);
        if (!titel) return std::unexpected(titel.error());
        auto n = z.i64(2);
        if (!n) return std::unexpected(n.error());
        return json{{"id", *id}, {"nachrichten", *n}, {"titel", std::move(*titel)}};
    });
    if (!zeilen) return std::unexpected(zeilen.error().text());
    return als_array(std::move(*zeilen));
}

namespace {

json versionsgruppe_bilden(std::int64_t erinnerung, std::vector<json> zeilen) {
    bool widerspruch = false;
    for (const auto& e : zeilen) {
        const auto w = e.find("widerspruch");
        widerspruch = widerspruch || (w != e.end() && *w == true);
    }
    return json{{"aussagen", als_array(std::move(zeilen))},
                {"erinnerung", erinnerung},
                {"hinweis", kVersionsgruppe},
                {"widerspruch", widerspruch}};
}

}  // namespace

std::vector<json> erinnerung_versionsgruppen(std::span<const Themenaussage* const> liste,
                                             std::span<const std::int64_t> ids,
                                             std::size_t hoechstens) {
    // The first ids that have a statement, then their statements in one pass.
    std::unordered_set<std::int64_t> vorhanden;
    for (const auto* a : liste) vorhanden.insert(a->erinnerung);
    std::unordered_map<std::int64_t, std::vector<json>> gewaehlt;
    std::vector<std::int64_t> folge;
    for (const auto id : ids) {
        if (folge.size() == hoechstens) break;
        if (vorhanden.contains(id) && gewaehlt.try_emplace(id).second) folge.push_back(id);
    }
    for (const auto* a : liste)
        if (const auto g = gewaehlt.find(a->erinnerung); g != gewaehlt.end())
            g->second.push_back(aussage_als_json(*a));
    std::vector<json> gruppen;
    gruppen.reserve(folge.size());
    for (const auto id : folge) gruppen.push_back(versionsgruppe_bilden(id, std::move(gewaehlt[id])));
    return gruppen;
}

std::optional<json> erinnerung_versionsgruppe(const json& liste, std::int64_t erinnerung) {
    std::vector<json> zeilen;
    if (liste.is_array())
        for (const auto& e : liste)
            if (ganzzahl_feld(e, "erinnerung") == erinnerung) zeilen.push_back(e);
    if (zeilen.empty()) return std::nullopt;
    return versionsgruppe_bilden(erinnerung, std::move(zeilen));
}

std::vector<json> erinnerung_versionsgruppen(const json& liste, std::span<const std::int64_t> ids,
                                             std::size_t hoechstens) {
    // One pass over the statements instead of one per id.
    std::unordered_map<std::int64_t, std::vector<const json*>> zeilen;
    if (liste.is_array())
        for (const auto& e : liste)
            if (const auto id = ganzzahl_feld(e, "erinnerung")) zeilen[*id].push_back(&e);
    std::vector<json> gruppen;
    for (const auto id : ids) {
        if (gruppen.size() == hoechstens) break;
        const auto z = zeilen.find(id);
        if (z == zeilen.end()) continue;
        std::vector<json> aussagen;
        for (const auto* e : z->second) aussagen.push_back(*e);
        gruppen.push_back(versionsgruppe_bilden(id, std::move(aussagen)));
    }
    return gruppen;
}

namespace {

// One fact of an accepted analysis, inside its transaction.
Ergebnis<void> fakt_erfassen(store::Verbindung& v, std::int64_t gespraech,
                             const Analyseauftrag& auftrag, const FaktVorschlag& f,
                             std::int64_t faden, std::string_view nachrichtentext) {
    const auto schluessel = core::klein(core::utf8::trimmen(f.schluessel));
    const auto text = core::utf8::trimmen(f.text);
    if (schluessel.empty() || core::utf8::zeichen_zahl(schluessel) > 200 || text.empty() ||
        core::utf8::zeichen_zahl(f.text) > 1000 || core::utf8::ist_leer(f.zitat) ||
        core::utf8::zeichen_zahl(f.zitat) > 1200 ||
        nachrichtentext.find(f.zitat) == std::string_view::npos ||
        core::utf8::zeichen_zahl(f.begruendung) > 500)
        return std::unexpected(std::string(kOhneBeleg));

    auto gefunden = erste_zeile(
        v,
        "SELECT e.id FROM gedaechtnis_erinnerungen e JOIN gespraech_themen g ON "
        "g.gespraech=e.gespraech WHERE g.thema=(SELECT thema FROM gespraech_themen WHERE "
        "gespraech=?) AND e.schluessel=? ORDER BY e.id LIMIT 1",
        lies_i64, gespraech, schluessel);
    if (!gefunden) return std::unexpected(gefunden.error());
    std::int64_t erinnerung = 0;
    if (f.bestehend > 0) {
        if (std::ranges::find(auftrag.auswahl, f.bestehend) == auftrag.auswahl.end())
            return std::unexpected(std::string(kAusserhalbAuswahl));
        auto liste = erinnerungen_des_themas(v, gespraech);
        if (!liste) return std::unexpected(liste.error());
        if (!liste_enthaelt_erinnerung(*liste, f.bestehend) ||
            (*gefunden && **gefunden != f.bestehend))
            return std::unexpected(std::string(kPasstNichtZumThema));
        erinnerung = f.bestehend;
    } else if (*gefunden) {
        erinnerung = **gefunden;
    } else {
        if (auto r = ausfuehren(v,
                                "INSERT INTO gedaechtnis_erinnerungen(gespraech,faden,schluessel) "
                                "VALUES(?,?,?)",
                                gespraech, faden, schluessel);
            !r)
            return std::unexpected(r.error());
        erinnerung = v.letzte_rowid();
    }

    auto stand = eine_zeile(
        v, "SELECT aktuell,gesperrt FROM gedaechtnis_erinnerungen WHERE id=?",
        [](const Zeile& z) -> std::expected<std::pair<std::int64_t, bool>, StoreError> {
            auto a = z.i64(0);
            if (!a) return std::unexpected(a.error());
            auto g = z.flag(1);
            if (!g) return std::unexpected(g.error());
            return std::pair{*a, *g};
        },
        erinnerung);
    if (!stand) return std::unexpected(stand.error());
    const auto [aktuell, gesperrt] = *stand;
    if (gesperrt) return {};
    if (auto r = ki_einordnung_eintragen(v, erinnerung, f.art); !r) return r;
    auto vorhanden = eine_zeile(
        v,
        "SELECT EXISTS(SELECT 1 FROM gedaechtnis_versionen v WHERE v.erinnerung=? AND v.text=? AND "
        "(v.id=? OR EXISTS(SELECT 1 FROM gedaechtnis_konflikte k WHERE k.neu=v.id AND "
        "k.status='offen')))",
        lies_flag, erinnerung, text, aktuell);
    if (!vorhanden) return std::unexpected(vorhanden.error());
    if (*vorhanden) return {};
    auto version = version_anlegen(v, erinnerung, text, auftrag.nachricht, f.zitat,
                                   "KI-Ableitung: " + std::string(auftrag.modell));
    if (!version) return std::unexpected(version.error());
    if (auto r = ausfuehren(v, "INSERT INTO gedaechtnis_begruendungen VALUES(?,?)", *version,
                            f.begruendung);
        !r)
        return std::unexpected(r.error());
    // A differing statement never replaces the current one: it waits in conflict.
    auto r = aktuell == 0
                 ? ausfuehren(v, "UPDATE gedaechtnis_erinnerungen SET aktuell=? WHERE id=?",
                              *version, erinnerung)
                 : ausfuehren(v,
                              "INSERT INTO gedaechtnis_konflikte(erinnerung,alt,neu,grund,zeit) "
                              "VALUES(?,?,?,?,?)",
                              erinnerung, aktuell, *version,
                              "Abweichende Aussage: " + f.begruendung, core::jetzt_ms());
    if (!r) return std::unexpected(r.error());
    return {};
}

}  // namespace

Ergebnis<void> analyse_erfassen(store::Verbindung& v, std::int64_t gespraech,
                                const Analyseauftrag& auftrag, const ThemenAnalyse& analyse) {
    if (auto k = gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    auto lebt = nachricht_nach_bereinigung(v, auftrag.nachricht);
    if (!lebt) return std::unexpected(lebt.error());
    if (!*lebt) return std::unexpected(std::string(kNachrichtEntfernt));
    if (analyse.themen.size() > 4 || analyse.fakten.size() > 8)
        return std::unexpected(std::string(kZuViele));

    auto t = store::Transaktion::beginnen(v, store::Transaktion::Art::Immediate);
    if (!t) return std::unexpected(t.error().text());
    auto rev = gedaechtnis_revision_lesen(v);
    if (!rev) return std::unexpected(rev.error());
    if (*rev != auftrag.revision) return std::unexpected(std::string(kAnalyseVeraltet));
    auto abgebrochen = eine_zeile(v, "SELECT status='abgebrochen' FROM arbeit WHERE id=?",
                                  lies_flag, auftrag.arbeit);
    if (!abgebrochen) return std::unexpected(abgebrochen.error());
    if (*abgebrochen) return std::unexpected(std::string(kAnalyseVeraltet));
    auto schon = bereits_analysiert(v, auftrag.nachricht);
    if (!schon) return std::unexpected(schon.error());
    if (*schon) return {};  // rolled back: nothing to write
    auto nachrichtentext = eine_zeile(
        v, "SELECT text FROM nachrichten WHERE id=? AND gespraech=? AND rolle='nutzer'",
        [](const Zeile& z) { return z.text(0); }, auftrag.nachricht, gespraech);
    if (!nachrichtentext) return std::unexpected(nachrichtentext.error());

    std::map<std::string, std::int64_t> faeden;
    for (const auto& th : analyse.themen) {
        const auto titel = core::utf8::trimmen(th.titel);
        if (titel.empty() || core::utf8::zeichen_zahl(titel) > 120 ||
            !in_sicherem_bereich(th.sicherheit))
            return std::unexpected(std::string(kThemaUngueltig));
        if (th.sicherheit < 0.8) continue;
        auto da = erste_zeile(
            v,
            "SELECT f.id FROM gedaechtnis_faeden f JOIN gespraech_themen g ON "
            "g.gespraech=f.gespraech WHERE g.thema=(SELECT thema FROM gespraech_themen WHERE "
            "gespraech=?) AND lower(f.titel)=lower(?) ORDER BY f.id LIMIT 1",
            lies_i64, gespraech, titel);
        if (!da) return std::unexpected(da.error());
        std::int64_t faden = 0;
        if (*da) {
            auto aufgeloest = faden_aufloesen(v, gespraech, **da);
            if (!aufgeloest) return std::unexpected(aufgeloest.error());
            faden = *aufgeloest;
        } else {
            if (auto r =
                    ausfuehren(v, "INSERT INTO gedaechtnis_faeden(gespraech,titel) VALUES(?,?)",
                               gespraech, titel);
                !r)
                return std::unexpected(r.error());
            faden = v.letzte_rowid();
        }
        if (auto r = ausfuehren(v, "INSERT OR IGNORE INTO gedaechtnis_zuordnung VALUES(?,?,?)",
                                auftrag.nachricht, faden, th.sicherheit);
            !r)
            return std::unexpected(r.error());
        faeden[core::klein(titel)] = faden;
    }

    for (const auto& f : analyse.fakten) {
        if (!in_sicherem_bereich(f.sicherheit))
            return std::unexpected(std::string(kSicherheitUngueltig));
        if (f.sicherheit < 0.8) continue;
        const auto faden = faeden.find(core::klein(core::utf8::trimmen(f.thema)));
        if (faden == faeden.end()) return std::unexpected(std::string(kOhneThema));
        if (auto r = fakt_erfassen(v, gespraech, auftrag, f, faden->second, *nachrichtentext); !r)
            return r;
    }

    if (auto r = ausfuehren(v, "INSERT INTO gedaechtnis_analysen VALUES(?,?)", auftrag.nachricht,
                            core::jetzt_ms());
        !r)
        return std::unexpected(r.error());
    if (auto r = gedaechtnis_geaendert_melden(v, gespraech); !r) return r;
    if (auto c = t->commit(); !c) return std::unexpected(c.error().text());
    return {};
}

}  // namespace kelvo::kontext

#include "mitarbeiter/rueckfragen/rueckfragen.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <vector>

#include "app/werkzeugruf/werkzeugfehler.hpp"
#include "core/json.hpp"
#include "core/sha256.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/lauf/verarbeitung.hpp"
#include "mitarbeiter/speicher/arbeitsstand.hpp"
#include "mitarbeiter/speicher/einstellungen.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;
using store::Zeile;

constexpr std::int64_t kTagMs = 86'400'000;
constexpr std::int64_t kZweiWochenMs = 1'209'600'000;
constexpr std::int64_t kSiebenTageMs = 604'800'000;
constexpr std::string_view kRuheSchluessel = "rueckfragen:ruheBis";

struct Bereich {
    std::string_view schluessel, titel;
    std::array<Weg, 3> werkzeuge;  // the tools whose use counts for the area, by their handler
};

constexpr std::array<Bereich, 4> kBereiche = {{
    {"briefing", "Tagesbriefing", {Weg::Briefing, Weg::BriefingEinstellen, Weg::Keiner}},
    {"wiedervorlagen", "Wiedervorlagen", {Weg::WiedervorlagenSpeichern, Weg::Keiner, Weg::Keiner}},
    {"gedaechtnis", "Kontext und Gedächtnis", {Weg::Aendern, Weg::Vergessen, Weg::Verdichten}},
    {"arbeitsweise", "Arbeitsweise", {Weg::Einstellen, Weg::Keiner, Weg::Keiner}},
}};

const Bereich* bereich_finden(std::string_view schluessel) {
    const auto it = std::ranges::find(kBereiche, schluessel, &Bereich::schluessel);
    return it == kBereiche.end() ? nullptr : &*it;
}

std::pair<std::string_view, std::string_view> artikel(std::string_view titel) {
    if (titel == "Arbeitsweise") return {"Zur", "zur"};
    if (titel == "Tagesbriefing") return {"Zum", "zum"};
    return {"Zu", "zu"};
}

std::string kopf(std::string_view titel) {
    return std::string(artikel(titel).first) + " " + std::string(titel);
}

std::int64_t plus(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (!__builtin_add_overflow(a, b, &r)) return r;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::int64_t minus(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (!__builtin_sub_overflow(a, b, &r)) return r;
    return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::int64_t tage_ms(std::int64_t tage) {
    std::int64_t r = 0;
    if (!__builtin_mul_overflow(tage, kTagMs, &r)) return r;
    return tage > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

json schnappschuss(const Bereich& b, const Einstellungen& e) {
    if (b.schluessel == "briefing") return json(core::json::to_value(e.briefing));
    if (b.schluessel == "gedaechtnis") return json(core::json::to_value(e.kontext));
    if (b.schluessel == "arbeitsweise")
        return json{{"aktiv", e.aktiv}, {"limit", e.tageslimit}, {"stil", e.persoenlichkeit}};
    return 1;
}

std::string fingerabdruck(const json& wert) {
    return core::sha256_hex(wert.dump(-1, ' ', false, json::error_handler_t::replace));
}

template <class... T>
Ergebnis<void> ausfuehren(MitarbeiterDb& db, std::string_view sql, const T&... werte) {
    if (auto r = db.verbindung.ausfuehren(sql, werte...); !r) return std::unexpected(r.error().text());
    return {};
}

// A whole decimal number with an optional sign; anything else is no pause.
std::int64_t ruhe_lesen(const std::optional<std::string>& text) {
    if (!text || text->empty()) return 0;
    std::string_view t = *text;
    if (t.front() == '+') t.remove_prefix(1);
    if (t.empty() || t.front() == '+') return 0;
    std::int64_t wert = 0;
    const auto [ende, fehler] = std::from_chars(t.data(), t.data() + t.size(), wert);
    if (fehler != std::errc() || ende != t.data() + t.size()) return 0;
    return wert;
}

Ergebnis<void> bereich_genutzt(MitarbeiterDb& db, std::string_view bereich, std::int64_t jetzt,
                               std::int64_t basis) {
    if (auto r = ausfuehren(db,
                            "UPDATE rueckfragen SET genutzt=?,unbeantwortet=0, faellig=CASE WHEN "
                            "modus='nie' THEN NULL ELSE max(coalesce(faellig,0),?) END WHERE bereich=?",
                            jetzt, plus(jetzt, rueckfrage_abstand_ms(bereich, jetzt, basis)), bereich);
        !r)
        return r;
    return ausfuehren(db, "UPDATE rueckfragen_fragen SET beantwortet=1 WHERE bereich=?", bereich);
}

// What a message means as a reply: the area and the wish ("pruefen" for reply 0).
struct Deutung {
    const Bereich* bereich = nullptr;
    std::string_view wunsch;
};

std::string normalisiert(std::string_view text) {
    std::string_view t = core::utf8::trimmen(text);
    while (!t.empty() && (t.back() == '.' || t.back() == '!')) t.remove_suffix(1);
    return core::klein(t);
}

Ergebnis<std::optional<Deutung>> antwort_deuten(MitarbeiterDb& db, std::string_view text,
                                                std::optional<std::int64_t> davor,
                                                std::int64_t jetzt) {
    const std::string n = normalisiert(text);
    static constexpr std::array<std::string_view, 4> kWuensche = {"pruefen", "spaeter",
                                                                   "gelegentlich", "nie"};
    // The replies as compared: without their final full stops, in lower case; built once.
    static const auto kVergleich = [] {
        std::array<std::array<std::string, 4>, kBereiche.size()> aus;
        for (std::size_t b = 0; b < kBereiche.size(); ++b) {
            const auto antworten = rueckfrage_antworten(kBereiche[b].titel);
            for (std::size_t i = 0; i < antworten.size(); ++i) {
                std::string_view a = antworten[i];
                while (!a.empty() && a.back() == '.') a.remove_suffix(1);
                aus[b][i] = core::klein(a);
            }
        }
        return aus;
    }();
    for (std::size_t b = 0; b < kBereiche.size(); ++b)
        for (std::size_t i = 0; i < kWuensche.size(); ++i)
            if (kVergleich[b][i] == n) return Deutung{&kBereiche[b], kWuensche[i]};
    struct Kurz {
        std::string_view text, wunsch;
    };
    static constexpr std::array<Kurz, 10> kKurz = {{
        {"später", "spaeter"},
        {"nicht jetzt", "spaeter"},
        {"später noch einmal", "spaeter"},
        {"später noch mal fragen", "spaeter"},
        {"noch mal fragen", "gelegentlich"},
        {"noch einmal fragen", "gelegentlich"},
        {"gelegentlich nachfragen", "gelegentlich"},
        {"nie wieder", "nie"},
        {"nie wieder fragen", "nie"},
        {"nicht mehr fragen", "nie"},
    }};
    const auto kurz = std::ranges::find(kKurz, std::string_view(n), &Kurz::text);
    if (kurz == kKurz.end() || !davor) return std::nullopt;
    auto a = db.verbindung.vorbereiten(
        "SELECT bereich FROM rueckfragen_fragen WHERE nachricht=? AND gespraech=? AND "
        "beantwortet=0 AND zeit>=? AND zeit<=?");
    if (!a) return std::unexpected(a.error().text());
    a->binden(*davor, db.gespraech, minus(jetzt, kSiebenTageMs), jetzt);
    auto bereich = a->erste([](const Zeile& z) { return z.text(0); });
    if (!bereich) return std::unexpected(bereich.error().text());
    if (!*bereich) return std::nullopt;
    const auto* b = bereich_finden(**bereich);
    // A question of an area no longer known answers nothing.
    if (!b) return std::nullopt;
    return Deutung{b, kurz->wunsch};
}

const Mitarbeiterkarte* rueckfragenkarte(std::string_view name) {
    const auto* k = mitarbeiterkarte_finden(name);
    return k && k->abschnitt == Werkzeugabschnitt::Rueckfragen ? k : nullptr;
}

Ergebnis<json> rueckfragenwerkzeug(Werkzeugkontext& k, std::string_view name, const json& argumente) {
    const auto jetzt = std::max<std::int64_t>(k.jetzt, 0);
    const auto* karte = rueckfragenkarte(name);
    if (karte && karte->weg == Weg::RueckfragenEinstellen)
        return rueckfragen_einstellen(k.db, k.arbeit, argumente, jetzt);
    if (!karte || karte->weg != Weg::RueckfragenListe)
        return std::unexpected(std::string(kRueckfragenWerkzeugUnbekannt));
    if (auto r = rueckfragen_nutzung_erfassen(k.db, jetzt); !r) return std::unexpected(r.error());
    return rueckfragen_liste(k.db);
}

}  // namespace

std::int64_t rueckfrage_abstand_ms(std::string_view bereich, std::int64_t jetzt, std::int64_t tage) {
    const std::string text =
        std::string(bereich) + ":" + std::to_string(jetzt) + ":" + std::to_string(tage);
    const auto digest = core::sha256(text);
    const std::int64_t b = static_cast<unsigned char>(digest[0]);
    std::int64_t streuung = tage / 2;
    if (streuung < 2) streuung = 1;
    return tage_ms(plus(tage, b % streuung));
}

std::array<std::string, 4> rueckfrage_antworten(std::string_view titel) {
    const auto [gross, klein] = artikel(titel);
    const std::string k = std::string(gross) + " " + std::string(titel);
    return {"Die Einstellungen " + std::string(klein) + " " + std::string(titel) + " gemeinsam prüfen.",
            k + " später noch einmal fragen.", k + " gelegentlich nachfragen.",
            k + " nie wieder fragen."};
}

Ergebnis<void> rueckfragen_nutzung_erfassen(MitarbeiterDb& db, std::int64_t jetzt) {
    auto e = mitarbeiter_einstellungen_laden(db);
    if (!e) return std::unexpected(e.error());
    // Every message passes here: areas already recorded with the same snapshot need no write.
    auto a = db.verbindung.vorbereiten("SELECT bereich,einstellungen FROM rueckfragen");
    if (!a) return std::unexpected(a.error().text());
    auto gespeichert = a->alle(
        [](const Zeile& z) -> std::expected<std::pair<std::string, std::string>, store::StoreError> {
            auto b = z.text(0);
            if (!b) return std::unexpected(b.error());
            auto h = z.text(1);
            if (!h) return std::unexpected(h.error());
            return std::pair{std::move(*b), std::move(*h)};
        });
    if (!gespeichert) return std::unexpected(gespeichert.error().text());
    for (const auto& b : kBereiche) {
        const std::string h = fingerabdruck(schnappschuss(b, *e));
        if (std::ranges::find(*gespeichert, std::pair{std::string(b.schluessel), h}) !=
            gespeichert->end())
            continue;
        if (auto r = ausfuehren(db,
                                "INSERT OR IGNORE INTO rueckfragen(bereich,seit,faellig,einstellungen) "
                                "VALUES(?,?,?,?)",
                                b.schluessel, jetzt,
                                plus(jetzt, rueckfrage_abstand_ms(b.schluessel, jetzt, 14)), h);
            !r)
            return r;
        if (auto r = ausfuehren(
                db,
                "UPDATE rueckfragen SET einstellungen=?,genutzt=?,unbeantwortet=0, faellig=CASE WHEN "
                "modus='nie' THEN NULL ELSE max(coalesce(faellig,0),?) END WHERE bereich=? AND "
                "einstellungen!=?",
                h, jetzt, plus(jetzt, rueckfrage_abstand_ms(b.schluessel, jetzt, 30)), b.schluessel, h);
            !r)
            return r;
    }
    return {};
}

Ergebnis<std::optional<std::pair<std::string, std::string>>> rueckfrage_waehlen(MitarbeiterDb& db,
                                                                                 std::int64_t jetzt) {
    using Aus = std::optional<std::pair<std::string, std::string>>;
    if (auto r = rueckfragen_nutzung_erfassen(db, jetzt); !r) return std::unexpected(r.error());
    auto e = mitarbeiter_einstellungen_laden(db);
    if (!e) return std::unexpected(e.error());
    if (!e->proaktiv) return Aus{};
    auto ruhe = meta_lesen(db, kRuheSchluessel);
    if (!ruhe) return std::unexpected(ruhe.error());
    if (jetzt < ruhe_lesen(*ruhe)) return Aus{};

    struct Faellig {
        std::string bereich;
        std::int64_t unbeantwortet = 0;
        std::optional<std::int64_t> intervall;
        std::int64_t genutzt = 0;
    };
    auto a = db.verbindung.vorbereiten(
        "SELECT bereich,unbeantwortet,intervall,coalesce(genutzt,seit) FROM rueckfragen WHERE "
        "modus!='nie' AND unbeantwortet<3 AND faellig<=? ORDER BY faellig,bereich LIMIT 1");
    if (!a) return std::unexpected(a.error().text());
    a->binden(jetzt);
    auto zeile = a->erste([](const Zeile& z) -> std::expected<Faellig, store::StoreError> {
        auto b = z.text(0);
        if (!b) return std::unexpected(b.error());
        auto u = z.i64(1);
        if (!u) return std::unexpected(u.error());
        auto i = z.i64_opt(2);
        if (!i) return std::unexpected(i.error());
        auto g = z.i64(3);
        if (!g) return std::unexpected(g.error());
        return Faellig{std::move(*b), *u, *i, *g};
    });
    if (!zeile) return std::unexpected(zeile.error().text());
    if (!*zeile) return Aus{};
    const auto& f = **zeile;
    const bool ruhend = minus(jetzt, f.genutzt) >= kZweiWochenMs;
    e = mitarbeiter_einstellungen_laden(db);
    if (!e) return std::unexpected(e.error());
    const auto* b = bereich_finden(f.bereich);
    if (!b) return std::unexpected(std::string(kRueckfragenbereichUnbekannt));

    std::string satz;
    if (b->schluessel == "briefing") {
        satz = e->briefing.aktiv
                   ? "Dein Tagesbriefing ist für " + e->briefing.uhrzeit + " Uhr (" +
                         e->briefing.zeitzone +
                         ") eingerichtet. Sollen wir prüfen, ob Zeitpunkt und Wochentage noch passen?"
                   : "Das automatische Tagesbriefing ist ausgeschaltet. Sollen wir besprechen, ob es "
                     "dir inzwischen helfen würde?";
    } else if (b->schluessel == "gedaechtnis") {
        satz = "Dein Kontextfenster ist auf " + std::to_string(e->kontext.fensterToken) +
               " Token eingestellt. Sollen wir prüfen, ob Kontextgrenze und automatische "
               "Gedächtnispflege noch zu deiner Arbeit passen?";
    } else if (b->schluessel == "wiedervorlagen") {
        if (ruhend)
            satz = "Seit mindestens zwei Wochen ist keine bewusste Nutzung der Wiedervorlagen über "
                   "meine Chatwerkzeuge verzeichnet. ";
        satz += "Soll ich mit dir prüfen, ob Wiedervorlagen und Erinnerungen an Zusagen für dich "
                "hilfreich wären?";
    } else {
        satz = std::string("Meine Hintergrundarbeit ist ") + (e->aktiv ? "aktiv" : "pausiert") +
               ". Sollen wir prüfen, ob Antwortstil, Vorschläge und Tageslimit noch zu deiner "
               "Arbeitsweise passen?";
    }
    const auto antworten = rueckfrage_antworten(b->titel);
    const std::string text =
        satz + " Du kannst auch entscheiden, ob ich später, gelegentlich oder nie wieder dazu fragen "
               "soll.\n\n```vorschlaege\n" +
        json(antworten).dump(-1, ' ', false, json::error_handler_t::replace) + "\n```";

    std::int64_t basis = f.intervall.value_or(30);
    if (f.unbeantwortet == 1 || f.unbeantwortet == 2)
        basis = std::max<std::int64_t>(basis, 30LL << f.unbeantwortet);
    if (auto r = ausfuehren(db,
                            "UPDATE rueckfragen SET gefragt=?,unbeantwortet=unbeantwortet+1, "
                            "faellig=?,modus='gelegentlich' WHERE bereich=?",
                            jetzt, plus(jetzt, rueckfrage_abstand_ms(f.bereich, jetzt, basis)), f.bereich);
        !r)
        return std::unexpected(r.error());
    if (auto r = meta_schreiben(db, kRuheSchluessel,
                                std::to_string(plus(jetzt, rueckfrage_abstand_ms("gesamt", jetzt, 7))));
        !r)
        return std::unexpected(r.error());
    return Aus{std::pair{f.bereich, text}};
}

Ergebnis<bool> rueckfrage_antwort_vorliegend(MitarbeiterDb& db, std::string_view text,
                                             std::optional<std::int64_t> davor, std::int64_t jetzt) {
    auto d = antwort_deuten(db, text, davor, jetzt);
    if (!d) return std::unexpected(d.error());
    return *d && (*d)->wunsch != "pruefen";
}

Ergebnis<bool> rueckfrage_antwort_erkennen(MitarbeiterDb& db, std::string_view text,
                                           std::optional<std::int64_t> davor, std::int64_t jetzt) {
    if (auto r = rueckfragen_nutzung_erfassen(db, jetzt); !r) return std::unexpected(r.error());
    auto d = antwort_deuten(db, text, davor, jetzt);
    if (!d) return std::unexpected(d.error());
    if (!*d) return false;
    const auto& [b, wunsch] = **d;
    if (wunsch == "pruefen") {
        if (auto r = bereich_genutzt(db, b->schluessel, jetzt, 30); !r) return std::unexpected(r.error());
        return false;
    }
    if (auto r = rueckfragen_modus_setzen(db, b->schluessel, wunsch, std::nullopt, jetzt); !r)
        return std::unexpected(r.error());
    std::string antwort = kopf(b->titel);
    if (wunsch == "spaeter")
        antwort += " frage ich frühestens in zwei Wochen bei einem passenden Gespräch wieder nach.";
    else if (wunsch == "gelegentlich")
        antwort += " frage ich gelegentlich wieder nach, frühestens in 30 Tagen.";
    else
        antwort += " stelle ich keine weiteren Einstellungsfragen. Du kannst das jederzeit im Chat "
                   "wieder einschalten.";
    antwort += " Die Funktion selbst bleibt unverändert.";
    if (wunsch != "nie") {
        auto e = mitarbeiter_einstellungen_laden(db);
        if (!e) return std::unexpected(e.error());
        if (!e->proaktiv)
            antwort += " Zusätzliche Vorschläge sind derzeit ausgeschaltet; solange bleibt auch diese "
                       "Nachfrage aus.";
    }
    if (auto r = nachricht_einfuegen(db, "assistent", antwort, jetzt); !r)
        return std::unexpected(r.error());
    return true;
}

Ergebnis<void> rueckfragen_modus_setzen(MitarbeiterDb& db, std::string_view bereich,
                                        std::string_view modus, std::optional<std::int64_t> tage,
                                        std::int64_t jetzt) {
    std::optional<std::int64_t> faellig;
    if (modus == "spaeter")
        faellig = tage ? plus(jetzt, tage_ms(*tage)) : plus(jetzt, rueckfrage_abstand_ms(bereich, jetzt, 14));
    else if (modus == "gelegentlich")
        faellig = plus(jetzt, rueckfrage_abstand_ms(bereich, jetzt, tage.value_or(30)));
    if (auto r = ausfuehren(db,
                            "UPDATE rueckfragen SET modus=?,faellig=?,unbeantwortet=0, "
                            "intervall=CASE WHEN ?='gelegentlich' THEN ? ELSE intervall END WHERE "
                            "bereich=?",
                            modus, faellig, modus, tage, bereich);
        !r)
        return r;
    return ausfuehren(db, "UPDATE rueckfragen_fragen SET beantwortet=1 WHERE bereich=?", bereich);
}

Ergebnis<void> rueckfragen_werkzeugnutzung(MitarbeiterDb& db, std::int64_t arbeit,
                                           std::string_view werkzeug, std::int64_t jetzt) {
    const auto* karte = mitarbeiterkarte_finden(werkzeug);
    if (!karte || karte->weg == Weg::Keiner) return {};
    const auto b = std::ranges::find_if(kBereiche, [&](const Bereich& x) {
        return std::ranges::find(x.werkzeuge, karte->weg) != x.werkzeuge.end();
    });
    if (b == kBereiche.end()) return {};
    auto chat = chatarbeit_offen(db, arbeit);
    if (!chat) return std::unexpected(chat.error());
    if (!*chat) return {};
    if (auto r = rueckfragen_nutzung_erfassen(db, jetzt); !r) return r;
    return bereich_genutzt(db, b->schluessel, jetzt, 14);
}

Ergebnis<bool> gedaechtnis_rueckfragen_erlaubt(MitarbeiterDb& db, std::int64_t jetzt) {
    return abfrage_wahr(db.verbindung,
                        "SELECT NOT EXISTS(SELECT 1 FROM rueckfragen WHERE bereich='gedaechtnis' AND "
                        "(modus='nie' OR (modus='spaeter' AND faellig>?) OR unbeantwortet>=3))",
                        jetzt);
}

std::vector<Werkzeugdefinition> rueckfragen_werkzeugdefinitionen() {
    std::vector<Werkzeugdefinition> d;
    for (const auto& k : mitarbeiterkarten())
        if (k.abschnitt == Werkzeugabschnitt::Rueckfragen) d.push_back(kartendefinition(k));
    return d;
}

Ergebnis<void> rueckfragen_argumente_pruefen(std::string_view name, const json& argumente) {
    const auto* karte = rueckfragenkarte(name);
    if (!karte) return std::unexpected(std::string(kRueckfragenWerkzeugUnbekannt));
    if (auto r = app::werkzeugruf::werkzeugargumente_pruefen(kartendefinition(*karte).schema, argumente);
        !r)
        return std::unexpected(r.error());
    if (const auto* m = json_feld(argumente, "modus"); m && *m == "nie" && argumente.contains("tage"))
        return std::unexpected(std::string(kNieOhneZeitraum));
    return {};
}

Ergebnis<json> rueckfragen_liste(MitarbeiterDb& db) {
    auto a = db.verbindung.vorbereiten(
        "SELECT bereich,modus,faellig,genutzt,gefragt,unbeantwortet,intervall FROM rueckfragen "
        "ORDER BY bereich");
    if (!a) return std::unexpected(a.error().text());
    const auto oder_null = [](std::optional<std::int64_t> w) { return w ? json(*w) : json(nullptr); };
    auto zeilen = a->alle([&](const Zeile& z) -> std::expected<json, store::StoreError> {
        auto bereich = z.text(0);
        if (!bereich) return std::unexpected(bereich.error());
        auto modus = z.text(1);
        if (!modus) return std::unexpected(modus.error());
        std::array<std::optional<std::int64_t>, 3> zeiten;
        for (int i = 0; i < 3; ++i) {
            auto w = z.i64_opt(2 + i);
            if (!w) return std::unexpected(w.error());
            zeiten[static_cast<std::size_t>(i)] = *w;
        }
        auto offen = z.i64(5);
        if (!offen) return std::unexpected(offen.error());
        auto intervall = z.i64_opt(6);
        if (!intervall) return std::unexpected(intervall.error());
        const auto* b = bereich_finden(*bereich);
        return json{{"titel", b ? json(b->titel) : json(nullptr)},
                    {"bereich", *bereich},
                    {"modus", *modus},
                    {"fruehestensMs", oder_null(zeiten[0])},
                    {"chatNutzungMs", oder_null(zeiten[1])},
                    {"zuletztGefragtMs", oder_null(zeiten[2])},
                    {"unbeantwortet", *offen},
                    {"mindestabstandTage", oder_null(*intervall)}};
    });
    if (!zeilen) return std::unexpected(zeilen.error().text());
    auto e = mitarbeiter_einstellungen_laden(db);
    if (!e) return std::unexpected(e.error());
    return json{{"aktiv", e->proaktiv}, {"bereiche", std::move(*zeilen)}, {"hinweis", kRueckfragenHinweis}};
}

Ergebnis<json> rueckfragen_einstellen(MitarbeiterDb& db, std::int64_t arbeit, const json& argumente,
                                      std::int64_t jetzt) {
    if (auto r = rueckfragen_argumente_pruefen(kartenname(Weg::RueckfragenEinstellen), argumente); !r)
        return std::unexpected(r.error());
    auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate);
    if (!t) return std::unexpected(t.error().text());
    auto direkt = abfrage_wahr(db.verbindung,
                               "SELECT EXISTS(SELECT 1 FROM arbeit a JOIN gespraeche g ON "
                               "g.id=a.gespraech WHERE a.id=? AND a.gespraech=? AND a.art='chat' AND "
                               "a.status NOT IN ('abgebrochen','erledigt') AND g.archiviert=0)",
                               arbeit, db.gespraech);
    if (!direkt) return std::unexpected(direkt.error());
    if (!*direkt) return std::unexpected(std::string(kNurImDirektenChat));
    if (auto r = rueckfragen_nutzung_erfassen(db, jetzt); !r) return std::unexpected(r.error());
    std::optional<std::int64_t> tage;
    if (const auto* w = json_feld(argumente, "tage"); w && w->is_number_integer() &&
                                                     !(w->is_number_unsigned() &&
                                                       w->get<std::uint64_t>() > INT64_MAX))
        tage = w->get<std::int64_t>();
    if (auto r = rueckfragen_modus_setzen(db, argumente.at("bereich").get<std::string>(),
                                          argumente.at("modus").get<std::string>(), tage, jetzt);
        !r)
        return std::unexpected(r.error());
    auto liste = rueckfragen_liste(db);
    if (!liste) return liste;
    if (auto r = t->commit(); !r) return std::unexpected(r.error().text());
    return liste;
}

Werkzeugfamilie rueckfragen_familie() {
    return Werkzeugfamilie{.abschnitt = Werkzeugabschnitt::Rueckfragen,
                           .definitionen = rueckfragen_werkzeugdefinitionen(),
                           .koerper = &rueckfragenwerkzeug};
}

}  // namespace kelvo::mitarbeiter

/*
 * Decides when the co-worker asks the user about one of four setting areas, words the question and
 * interprets the reply. Most entry points first run rueckfragen_nutzung_erfassen, which keeps a
 * row and a settings fingerprint per area up to date. rueckfrage_waehlen then picks a due area and
 * records the question, and rueckfrage_antwort_erkennen maps the answer to a mode that sets the
 * next due time. Use of an area's tools in a chat also postpones its question. The remaining
 * functions offer listing and changing these modes as tools; state lives in the database, times
 * are in milliseconds.
 */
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
#include "mitarbeiter/aufbau/kel_einstellungen.hpp"
#include "mitarbeiter/speicher/auftraege/arbeitsstand.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/einstellungen/rueckfragen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/werkzeuge/argumente.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

constexpr std::int64_t kTagMs = 86'400'000;
constexpr std::int64_t kZweiWochenMs = 1'209'600'000;
constexpr std::int64_t kSiebenTageMs = 604'800'000;
// Meta key for the time before which rueckfrage_waehlen asks nothing, whatever the area.
constexpr std::string_view kRuheSchluessel = "rueckfragen:ruheBis";

struct Bereich {
    std::string_view schluessel, titel;
    std::array<Weg, 3> werkzeuge;  // the tools whose use counts for the area, by their handler
};

// Unused tool slots hold Weg::Keiner, so a lookup by tool has to rule out Keiner beforehand or it
// would match the first area. The titles go into the reply texts and are compared with incoming
// messages.
constexpr std::array<Bereich, 4> kBereiche = {{
    {"briefing", "Tagesbriefing", {Weg::Briefing, Weg::BriefingEinstellen, Weg::Keiner}},
    {"wiedervorlagen", "Wiedervorlagen", {Weg::WiedervorlagenSpeichern, Weg::Keiner, Weg::Keiner}},
    {"gedaechtnis", "Kontext und Gedächtnis", {Weg::Aendern, Weg::Vergessen, Weg::Verdichten}},
    {"arbeitsweise", "Arbeitsweise", {Weg::Einstellen, Weg::Keiner, Weg::Keiner}},
}};

// The pointer leads into the constant table and stays valid for the whole run; null means an
// unknown key.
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

// Adds with saturation, so an extreme time stays at the end of the range instead of wrapping. A
// sum overflows only when both operands have the same sign, so the sign of `b` tells the
// direction.
std::int64_t plus(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (!__builtin_add_overflow(a, b, &r)) return r;
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
}

std::int64_t minus(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (!__builtin_sub_overflow(a, b, &r)) return r;
    // Subtracting a negative number can only overflow upwards, hence the reversed choice compared
    // with plus.
    return b < 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
}

// The factor is positive, so the sign of `tage` alone decides which limit an overflow takes.
std::int64_t tage_ms(std::int64_t tage) {
    std::int64_t r = 0;
    if (!__builtin_mul_overflow(tage, kTagMs, &r)) return r;
    return tage > 0 ? std::numeric_limits<std::int64_t>::max()
                    : std::numeric_limits<std::int64_t>::min();
}

// Picks the settings whose change matters for the area. Wiedervorlagen has none here and yields
// the constant 1, so its fingerprint stays the same.
json schnappschuss(const Bereich& b, const Einstellungen& e) {
    if (b.schluessel == "briefing") return json(core::json::to_value(e.briefing));
    if (b.schluessel == "gedaechtnis") return json(core::json::to_value(e.kontext));
    if (b.schluessel == "arbeitsweise")
        return json{{"aktiv", e.aktiv}, {"limit", e.tageslimit}, {"stil", e.persoenlichkeit}};
    return 1;
}

std::string fingerabdruck(const json& wert) {
    // With `replace`, invalid UTF-8 in a setting is substituted; the strict default of dump would
    // throw.
    return core::sha256_hex(wert.dump(-1, ' ', false, json::error_handler_t::replace));
}

// A whole decimal number with an optional sign; anything else is no pause.
std::int64_t ruhe_lesen(const std::optional<std::string>& text) {
    if (!text || text->empty()) return 0;
    std::string_view t = *text;
    // from_chars accepts a minus sign but no plus sign, so a leading plus is taken off first.
    if (t.front() == '+') t.remove_prefix(1);
    if (t.empty() || t.front() == '+') return 0;
    std::int64_t wert = 0;
    const auto [ende, fehler] = std::from_chars(t.data(), t.data() + t.size(), wert);
    // Trailing characters and overflow both count as no pause: "12x" stops before the end and
    // reads as 0.
    if (fehler != std::errc() || ende != t.data() + t.size()) return 0;
    return wert;
}

// Moves the area's due time away from `jetzt` by a spread interval of at least `basis` days, then
// treats the use as an answer to questions already asked.
Ergebnis<void> bereich_genutzt(MitarbeiterDb& db, std::string_view bereich, std::int64_t jetzt,
                               std::int64_t basis) {
    if (auto r = rueckfragenbereich_genutzt(
            db, bereich, jetzt, plus(jetzt, rueckfrage_abstand_ms(bereich, jetzt, basis)));
        !r)
        return r;
    return rueckfragen_beantwortet(db, bereich);
}

// What a message means as a reply: the area and the wish ("pruefen" for reply 0).
struct Deutung {
    // Both members refer to static tables, so a Deutung does not depend on the lifetime of the
    // message text.
    const Bereich* bereich = nullptr;
    std::string_view wunsch;
};

// Brings a message into the form of the comparison tables: " Nie wieder!" becomes "nie wieder".
std::string normalisiert(std::string_view text) {
    std::string_view t = core::utf8::trimmen(text);
    while (!t.empty() && (t.back() == '.' || t.back() == '!')) t.remove_suffix(1);
    return core::klein(t);
}

// Tries the full replies first, which name their area, and then short phrases, whose area must
// come from the question still open. An empty optional means the message is no reply; an error
// comes only from the database lookup.
Ergebnis<std::optional<Deutung>> antwort_deuten(MitarbeiterDb& db, std::string_view text,
                                                std::optional<std::int64_t> davor,
                                                std::int64_t jetzt) {
    const std::string n = normalisiert(text);
    // Index i here belongs to reply i of rueckfrage_antworten; reordering one without the other
    // would assign the wrong wish.
    static constexpr std::array<std::string_view, 4> kWuensche = {"pruefen", "spaeter",
                                                                  "gelegentlich", "nie"};
    // The replies as compared: without their final full stops, in lower case; built once.
    static const auto kVergleich = [] {
        std::array<std::array<std::string, 4>, kBereiche.size()> aus;
        for (std::size_t b = 0; b < kBereiche.size(); ++b) {
            // Built from the same function that words the offered replies, so a changed wording is
            // recognised without further edits.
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
    // Entries have to be in normalised form, lower case and without a final stop, or they can
    // never match. None of them maps to "pruefen", which takes the full reply.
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
    // A short phrase such as "später" says nothing about the area; without `davor` there is no
    // question to tie it to, and the message stays an ordinary one.
    if (kurz == kKurz.end() || !davor) return std::nullopt;
    // Only a question from the last seven days can be answered by a short phrase.
    auto bereich = offene_rueckfrage_bereich(db, *davor, minus(jetzt, kSiebenTageMs), jetzt);
    if (!bereich) return std::unexpected(bereich.error());
    if (!*bereich) return std::nullopt;
    const auto* b = bereich_finden(**bereich);
    // A question of an area no longer known answers nothing.
    if (!b) return std::nullopt;
    return Deutung{b, kurz->wunsch};
}

// Null also for a known tool of another section, so callers report both cases as an unknown tool.
const Mitarbeiterkarte* rueckfragenkarte(std::string_view name) {
    const auto* k = mitarbeiterkarte_finden(name);
    return k && k->abschnitt == Werkzeugabschnitt::Rueckfragen ? k : nullptr;
}

}  // namespace

Ergebnis<json> rueckfragen_werkzeug_ausfuehren(MitarbeiterDb& db, std::int64_t arbeit,
                                               std::int64_t zeit, std::string_view name,
                                               const json& argumente) {
    // A negative time is raised to 0 before anything is computed from it.
    const auto jetzt = std::max<std::int64_t>(zeit, 0);
    const auto* karte = rueckfragenkarte(name);
    // Handled before the recording below, because rueckfragen_einstellen records the areas itself
    // inside its own transaction.
    if (karte && karte->weg == Weg::RueckfragenEinstellen)
        return rueckfragen_einstellen(db, arbeit, argumente, jetzt);
    if (!karte || karte->weg != Weg::RueckfragenListe)
        return kontext::ohne_art(std::string(kRueckfragenWerkzeugUnbekannt));
    if (auto r = rueckfragen_nutzung_erfassen(db, jetzt); !r) return std::unexpected(r.error());
    return rueckfragen_liste(db);
}

// Gives `tage` days plus a spread of less than half that, derived from a hash of the arguments
// rather than from chance, so equal arguments give equal results. For 14 days the spread is 0 to
// 6, giving 14 to 20 days; for 30 it is 0 to 14, giving 30 to 44. The result never falls below
// `tage`, which the promised minimum times rely on.
std::int64_t rueckfrage_abstand_ms(std::string_view bereich, std::int64_t jetzt,
                                   std::int64_t tage) {
    const std::string text =
        std::string(bereich) + ":" + std::to_string(jetzt) + ":" + std::to_string(tage);
    const auto digest = core::sha256(text);
    // Read as unsigned, so the remainder below cannot turn negative.
    const std::int64_t b = static_cast<unsigned char>(digest[0]);
    std::int64_t streuung = tage / 2;
    // Half of 0 or 1 is 0, which would make the remainder a division by zero; with 1 the spread is
    // simply 0.
    if (streuung < 2) streuung = 1;
    return tage_ms(plus(tage, b % streuung));
}

// For "Arbeitsweise" the second reply reads "Zur Arbeitsweise später noch einmal fragen." These
// texts are shown to the user and also serve as the pattern in antwort_deuten, where their order
// carries the meaning.
std::array<std::string, 4> rueckfrage_antworten(std::string_view titel) {
    const auto [gross, klein] = artikel(titel);
    const std::string k = std::string(gross) + " " + std::string(titel);
    return {
        "Die Einstellungen " + std::string(klein) + " " + std::string(titel) + " gemeinsam prüfen.",
        k + " später noch einmal fragen.", k + " gelegentlich nachfragen.",
        k + " nie wieder fragen."};
}

// Compares each area's current fingerprint with the stored ones and writes only where the pair of
// key and fingerprint is missing. That happens for an area not yet recorded and for one whose
// settings have changed.
Ergebnis<void> rueckfragen_nutzung_erfassen(MitarbeiterDb& db, std::int64_t jetzt) {
    auto e = mitarbeiter_einstellungen_laden(db);
    if (!e) return std::unexpected(e.error());
    // Every message passes here: areas already recorded with the same snapshot need no write.
    auto gespeichert = rueckfragen_abdruecke(db);
    if (!gespeichert) return std::unexpected(gespeichert.error());
    for (const auto& b : kBereiche) {
        const std::string h = fingerabdruck(schnappschuss(b, *e));
        if (std::ranges::find(*gespeichert, std::pair{std::string(b.schluessel), h}) !=
            gespeichert->end())
            continue;
        // Both calls run in either case: entering proposes a due time 14 to 20 days ahead, the
        // changed fingerprint one 30 to 44 days ahead.
        if (auto r = rueckfragenbereich_eintragen(
                db, b.schluessel, jetzt,
                plus(jetzt, rueckfrage_abstand_ms(b.schluessel, jetzt, 14)), h);
            !r)
            return r;
        if (auto r = rueckfragenbereich_abdruck_aendern(
                db, b.schluessel, h, jetzt,
                plus(jetzt, rueckfrage_abstand_ms(b.schluessel, jetzt, 30)));
            !r)
            return r;
    }
    return {};
}

// Returns the area and the finished text, or nothing when suggestions are off, the general pause
// still runs or no area is due. The question is recorded as asked before the text is returned, so
// a caller that drops the text has still used it up.
Ergebnis<std::optional<std::pair<std::string, std::string>>> rueckfrage_waehlen(
    MitarbeiterDb& db, std::int64_t jetzt) {
    using Aus = std::optional<std::pair<std::string, std::string>>;
    if (auto r = rueckfragen_nutzung_erfassen(db, jetzt); !r) return std::unexpected(r.error());
    auto e = mitarbeiter_einstellungen_laden(db);
    if (!e) return std::unexpected(e.error());
    if (!e->proaktiv) return Aus{};
    auto ruhe = meta_lesen(db, kRuheSchluessel);
    if (!ruhe) return std::unexpected(ruhe.error());
    if (jetzt < ruhe_lesen(*ruhe)) return Aus{};

    auto zeile = faellige_rueckfrage(db, jetzt);
    if (!zeile) return std::unexpected(zeile.error());
    if (!*zeile) return Aus{};
    const auto& f = **zeile;
    // True from exactly 14 days since the last recorded use; only the Wiedervorlagen text takes it
    // into account.
    const bool ruhend = minus(jetzt, f.genutzt) >= kZweiWochenMs;
    e = mitarbeiter_einstellungen_laden(db);
    if (!e) return std::unexpected(e.error());
    const auto* b = bereich_finden(f.bereich);
    // An unknown area is an error here, whereas antwort_deuten merely ignores it; nothing has been
    // recorded as asked at this point.
    if (!b) return kontext::ohne_art(std::string(kRueckfragenbereichUnbekannt));

    std::string satz;
    if (b->schluessel == "briefing") {
        satz =
            e->briefing.aktiv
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
            satz =
                "Seit mindestens zwei Wochen ist keine bewusste Nutzung der Wiedervorlagen über "
                "meine Chatwerkzeuge verzeichnet. ";
        satz +=
            "Soll ich mit dir prüfen, ob Wiedervorlagen und Erinnerungen an Zusagen für dich "
            "hilfreich wären?";
    } else {
        // Only "arbeitsweise" is left of the keys in kBereiche; a new area would end up with this
        // text until it gets its own branch.
        satz = std::string("Meine Hintergrundarbeit ist ") + (e->aktiv ? "aktiv" : "pausiert") +
               ". Sollen wir prüfen, ob Antwortstil, Vorschläge und Tageslimit noch zu deiner "
               "Arbeitsweise passen?";
    }
    const auto antworten = rueckfrage_antworten(b->titel);
    // The replies follow as a JSON array in a fenced `vorschlaege` block, in the wording
    // antwort_deuten recognises.
    const std::string text =
        satz +
        " Du kannst auch entscheiden, ob ich später, gelegentlich oder nie wieder dazu fragen "
        "soll.\n\n```vorschlaege\n" +
        json(antworten).dump(-1, ' ', false, json::error_handler_t::replace) + "\n```";

    std::int64_t basis = f.intervall.value_or(30);
    // One unanswered question raises the interval to at least 60 days, two to at least 120; a
    // longer interval stays. With 90 days set, one unanswered question leaves 90 and two give 120.
    // Other counts use the interval unchanged.
    if (f.unbeantwortet == 1 || f.unbeantwortet == 2)
        basis = std::max<std::int64_t>(basis, 30LL << f.unbeantwortet);
    if (auto r = rueckfrage_gestellt(db, f.bereich, jetzt,
                                     plus(jetzt, rueckfrage_abstand_ms(f.bereich, jetzt, basis)));
        !r)
        return std::unexpected(r.error());
    // Starts the pause across areas, 7 to 9 days long; "gesamt" is no area and only feeds the
    // hash.
    if (auto r =
            meta_schreiben(db, kRuheSchluessel,
                           std::to_string(plus(jetzt, rueckfrage_abstand_ms("gesamt", jetzt, 7))));
        !r)
        return std::unexpected(r.error());
    return Aus{std::pair{f.bereich, text}};
}

// Tells whether rueckfrage_antwort_erkennen would take the message as a complete answer, without
// recording use or setting a mode. "pruefen" gives false, because that wish still needs a
// conversation.
Ergebnis<bool> rueckfrage_antwort_vorliegend(MitarbeiterDb& db, std::string_view text,
                                             std::optional<std::int64_t> davor,
                                             std::int64_t jetzt) {
    auto d = antwort_deuten(db, text, davor, jetzt);
    if (!d) return std::unexpected(d.error());
    return *d && (*d)->wunsch != "pruefen";
}

// True means the message is dealt with: the mode is set and a confirmation stands in the
// conversation. False means it still needs an ordinary answer, either because it is no reply or
// because the user wants to go through the settings.
Ergebnis<bool> rueckfrage_antwort_erkennen(MitarbeiterDb& db, std::string_view text,
                                           std::optional<std::int64_t> davor, std::int64_t jetzt) {
    if (auto r = rueckfragen_nutzung_erfassen(db, jetzt); !r) return std::unexpected(r.error());
    auto d = antwort_deuten(db, text, davor, jetzt);
    if (!d) return std::unexpected(d.error());
    if (!*d) return false;
    const auto& [b, wunsch] = **d;
    if (wunsch == "pruefen") {
        // Agreeing to a check counts as use of the area and puts the next question off by 30 to 44
        // days.
        if (auto r = bereich_genutzt(db, b->schluessel, jetzt, 30); !r)
            return std::unexpected(r.error());
        return false;
    }
    if (auto r = rueckfragen_modus_setzen(db, b->schluessel, wunsch, std::nullopt, jetzt); !r)
        return std::unexpected(r.error());
    std::string antwort = kopf(b->titel);
    // The two weeks and the 30 days promised here match the defaults in rueckfragen_modus_setzen;
    // they have to change together.
    if (wunsch == "spaeter")
        antwort += " frage ich frühestens in zwei Wochen bei einem passenden Gespräch wieder nach.";
    else if (wunsch == "gelegentlich")
        antwort += " frage ich gelegentlich wieder nach, frühestens in 30 Tagen.";
    else
        antwort +=
            " stelle ich keine weiteren Einstellungsfragen. Du kannst das jederzeit im Chat "
            "wieder einschalten.";
    antwort += " Die Funktion selbst bleibt unverändert.";
    if (wunsch != "nie") {
        auto e = mitarbeiter_einstellungen_laden(db);
        if (!e) return std::unexpected(e.error());
        // rueckfrage_waehlen asks nothing while `proaktiv` is off, so the promise above needs this
        // addition. After "nie" there is no promise to qualify.
        if (!e->proaktiv)
            antwort +=
                " Zusätzliche Vorschläge sind derzeit ausgeschaltet; solange bleibt auch diese "
                "Nachfrage aus.";
    }
    if (auto r = nachricht_einfuegen(db, "assistent", antwort, jetzt); !r)
        return std::unexpected(r.error());
    return true;
}

Ergebnis<void> rueckfragen_modus_setzen(MitarbeiterDb& db, std::string_view bereich,
                                        std::string_view modus, std::optional<std::int64_t> tage,
                                        std::int64_t jetzt) {
    // Stays empty for a mode other than the two below, such as "nie", so no due time is written.
    std::optional<std::int64_t> faellig;
    // Days given with "spaeter" are used exactly, without spread; with no days it is 14 to 20.
    // "gelegentlich" spreads in both cases, so 10 days become 10 to 14.
    if (modus == "spaeter")
        faellig = tage ? plus(jetzt, tage_ms(*tage))
                       : plus(jetzt, rueckfrage_abstand_ms(bereich, jetzt, 14));
    else if (modus == "gelegentlich")
        faellig = plus(jetzt, rueckfrage_abstand_ms(bereich, jetzt, tage.value_or(30)));
    if (auto r = rueckfragenmodus_schreiben(db, bereich, modus, faellig, tage); !r) return r;
    return rueckfragen_beantwortet(db, bereich);
}

// Counts a tool call as use of its area, but only when the job passes the open chat check. Other
// tools and other jobs end in success without a write.
Ergebnis<void> rueckfragen_werkzeugnutzung(MitarbeiterDb& db, std::int64_t arbeit,
                                           std::string_view werkzeug, std::int64_t jetzt) {
    const auto* karte = mitarbeiterkarte_finden(werkzeug);
    // Keiner fills the empty slots of kBereiche, so letting it through would credit the first
    // area.
    if (!karte || karte->weg == Weg::Keiner) return {};
    const auto b = std::ranges::find_if(kBereiche, [&](const Bereich& x) {
        return std::ranges::find(x.werkzeuge, karte->weg) != x.werkzeuge.end();
    });
    if (b == kBereiche.end()) return {};
    auto chat = chatarbeit_offen(db, arbeit);
    if (!chat) return std::unexpected(chat.error());
    if (!*chat) return {};
    // Runs first so that the area is entered before its use is recorded.
    if (auto r = rueckfragen_nutzung_erfassen(db, jetzt); !r) return r;
    return bereich_genutzt(db, b->schluessel, jetzt, 14);
}

Ergebnis<bool> gedaechtnis_rueckfragen_erlaubt(MitarbeiterDb& db, std::int64_t jetzt) {
    return gedaechtnisbereich_frei(db, jetzt);
}

// Offers the cards of the same section that rueckfragenkarte accepts. A new card appears here by
// itself, but rueckfragen_werkzeug_ausfuehren still needs a branch for it.
std::vector<Werkzeugdefinition> rueckfragen_werkzeugdefinitionen() {
    std::vector<Werkzeugdefinition> d;
    for (const auto& k : mitarbeiterkarten())
        if (k.abschnitt == Werkzeugabschnitt::Rueckfragen) d.push_back(kartendefinition(k));
    return d;
}

namespace {

// An area's question setting after the schema check; days of another kind read as missing.
struct Rueckfragenwahl {
    std::string bereich;
    std::string modus;
    std::optional<std::int64_t> tage;
    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("Rueckfragenwahl", j::field("bereich", &Rueckfragenwahl::bereich),
                         j::field("modus", &Rueckfragenwahl::modus),
                         j::field("tage", &Rueckfragenwahl::tage))
            .lenient();
    }
};

}  // namespace

Ergebnis<void> rueckfragen_argumente_pruefen(std::string_view name, const json& argumente) {
    const auto* karte = rueckfragenkarte(name);
    if (!karte) return kontext::ohne_art(std::string(kRueckfragenWerkzeugUnbekannt));
    // The schema comes from the same card as the offered definition, so a call is checked against
    // what was announced.
    if (auto r =
            app::werkzeugruf::werkzeugargumente_pruefen(kartendefinition(*karte).schema, argumente);
        !r)
        return kontext::ohne_art(r.error());
    // Days of any kind, also null, contradict "nie".
    if (angaben_lesen<Rueckfragenwahl>(argumente).modus == "nie" &&
        core::json::has_argument(argumente, "tage"))
        return kontext::ohne_art(std::string(kNieOhneZeitraum));
    return {};
}

Ergebnis<json> rueckfragen_liste(MitarbeiterDb& db) {
    auto zeilen = rueckfragen_zeilen(db);
    if (!zeilen) return std::unexpected(zeilen.error());
    // Missing values appear as explicit null, so each entry has the same keys.
    const auto oder_null = [](std::optional<std::int64_t> w) {
        return w ? json(*w) : json(nullptr);
    };
    json bereiche = json::array();
    for (const auto& z : *zeilen) {
        // A stored area that kBereiche lacks is still listed, with a null title.
        const auto* b = bereich_finden(z.bereich);
        bereiche.push_back(json{{"titel", b ? json(b->titel) : json(nullptr)},
                                {"bereich", z.bereich},
                                {"modus", z.modus},
                                {"fruehestensMs", oder_null(z.faellig)},
                                {"chatNutzungMs", oder_null(z.genutzt)},
                                {"zuletztGefragtMs", oder_null(z.gefragt)},
                                {"unbeantwortet", z.unbeantwortet},
                                {"mindestabstandTage", oder_null(z.intervall)}});
    }
    auto e = mitarbeiter_einstellungen_laden(db);
    if (!e) return std::unexpected(e.error());
    // `aktiv` here is the switch for suggestions, `proaktiv`, not the setting `aktiv` for
    // background work.
    return json{{"aktiv", e->proaktiv},
                {"bereiche", std::move(bereiche)},
                {"hinweis", kRueckfragenHinweis}};
}

Ergebnis<json> rueckfragen_einstellen(MitarbeiterDb& db, std::int64_t arbeit, const json& argumente,
                                      std::int64_t jetzt) {
    // Checked before the transaction begins, so invalid arguments never take the write lock.
    if (auto r = rueckfragen_argumente_pruefen(kartenname(Weg::RueckfragenEinstellen), argumente);
        !r)
        return std::unexpected(r.error());
    // Immediate takes the write lock at the start, so the chat check and the writes that follow
    // see one state. The early returns below leave without a commit.
    auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate);
    if (!t) return kontext::aus_speicher(t.error());
    auto direkt = direkte_chatarbeit_offen(db, arbeit);
    if (!direkt) return std::unexpected(direkt.error());
    if (!*direkt) return kontext::ohne_art(std::string(kNurImDirektenChat));
    if (auto r = rueckfragen_nutzung_erfassen(db, jetzt); !r) return std::unexpected(r.error());
    const auto wahl = angaben_lesen<Rueckfragenwahl>(argumente);
    if (auto r = rueckfragen_modus_setzen(db, wahl.bereich, wahl.modus, wahl.tage, jetzt); !r)
        return std::unexpected(r.error());
    // Read before the commit, so the list already shows the new mode; if the commit fails, the
    // error is returned in its place.
    auto liste = rueckfragen_liste(db);
    if (!liste) return liste;
    if (auto r = t->commit(); !r) return kontext::aus_speicher(r.error());
    return liste;
}

}  // namespace kelvo::mitarbeiter

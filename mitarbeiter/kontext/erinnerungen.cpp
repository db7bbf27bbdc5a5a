/*
 * Reads a topic's statements and threads, groups statements by entry, and writes an accepted
 * analysis. On the read path rows are loaded, ordered by version id, given a care state, and
 * turned into JSON values or compact text by one shared member writer. The loading functions first
 * pass gespraech_kreis, so a refused conversation yields an error instead of rows. On the write
 * path analyse_erfassen holds the one transaction, settles the threads first, then hands each
 * sufficiently certain fact with its thread id to fakt_erfassen. An error there leaves before the
 * commit, so none of the writes stay.
 */
#include "mitarbeiter/kontext/erinnerungen.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/kontext/pflege.hpp"
#include "mitarbeiter/kontext/tabellen/faeden.hpp"

namespace kelvo::kontext {

namespace {

using nlohmann::json;
// The statement with its care state at `jetzt`.
Themenaussage aussage_bewerten(Aussagezeile&& z, std::int64_t jetzt,
                               const std::optional<app::Konfiguration>& anbindungen) {
    // The head must be moved over first: the call below reads a.aktuell and a.version from it. The
    // cast moves only the Aussagekopf part of the row, so z.pflege is still whole when it is moved
    // next. A version that differs from the current one is passed on as such by the comparison.
    Themenaussage a;
    static_cast<Aussagekopf&>(a) = std::move(static_cast<Aussagekopf&>(z));
    a.pflege =
        pflege_bewerten(std::move(z.pflege), a.aktuell, a.version != a.aktuell, jetzt, anbindungen);
    return a;
}

// Both ends belong to the range: 0.0 and 1.0 pass, while 1.01, a negative value, an infinity or
// NaN does not.
bool in_sicherem_bereich(double s) { return std::isfinite(s) && s >= 0.0 && s <= 1.0; }

// An element without a usable integer in the field gives an empty optional, which equals no id, so
// it is passed over rather than reported.
bool liste_enthaelt_erinnerung(const json& liste, std::int64_t id) {
    return std::ranges::any_of(liste,
                               [&](const json& e) { return ganzzahl_feld(e, "erinnerung") == id; });
}

}  // namespace

Ergebnis<std::int64_t> faden_aufloesen(store::Verbindung& v, std::int64_t gespraech,
                                       std::int64_t faden) {
    // Follows one merge link per round until a thread has no further target. The count bounds the
    // walk: 99 links still resolve, the hundredth ends in an error, and so does a chain that leads
    // back to itself.
    for (int glieder = 0;;) {
        auto ziel = faden_alias_ziel(v, faden);
        if (!ziel) return std::unexpected(ziel.error());
        if (!*ziel) break;
        if (++glieder == 100) return kontext::ohne_art(std::string(kVerknuepfungUngueltig));
        faden = **ziel;
    }
    auto faeden = faeden_des_themas(v, gespraech);
    if (!faeden) return std::unexpected(faeden.error());
    // Membership is tested on the thread the chain ended at, not on the one passed in, so a merged
    // thread is accepted when its target is in the topic's list. Reading f["id"] on a const object
    // needs the key to exist; faeden_des_themas writes it into each element.
    if (std::ranges::none_of(*faeden, [&](const json& f) { return f["id"] == faden; }))
        return kontext::ohne_art(std::string(kFadenFremd));
    return faden;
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
    // Works on the array's own vector, so the space is reserved once and the objects are appended
    // without a type check per element. The order of themenaussagen_laden is kept.
    auto& feld = liste.get_ref<json::array_t&>();
    feld.reserve(aussagen->size());
    for (const auto& a : *aussagen) feld.push_back(aussage_als_json(a));
    return liste;
}

namespace {

// Rows of the topic newest version first (a version id is one row), with their care state.
std::vector<Themenaussage> aussagen_bewerten(store::Verbindung& v,
                                             std::vector<Aussagezeile>&& zeilen) {
    // Read once, so all statements of one call are judged at the same instant.
    const auto jetzt = core::jetzt_ms();
    // The connections are read only for a topic with statements: an empty one reads no file.
    std::optional<app::Konfiguration> anbindungen;
    if (!zeilen.empty()) anbindungen = anbindungen_des_speichers(v);
    std::vector<std::size_t> folge(zeilen.size());
    for (std::size_t i = 0; i < folge.size(); ++i) folge[i] = i;
    // Sorts positions instead of the rows themselves, which hold strings. Rows with versions 5, 9,
    // 7 give the positions 1, 2, 0. The comparison still reads the rows, so moving them out has to
    // wait until the sort is done; each position occurs once, so no row is moved from twice.
    std::ranges::sort(
        folge, [&](std::size_t x, std::size_t y) { return zeilen[x].version > zeilen[y].version; });
    std::vector<Themenaussage> geordnet;
    geordnet.reserve(folge.size());
    for (const auto i : folge)
        geordnet.push_back(aussage_bewerten(std::move(zeilen[i]), jetzt, anbindungen));
    return geordnet;
}

}  // namespace

Ergebnis<std::vector<Themenaussage>> themenaussagen_laden(store::Verbindung& v,
                                                          std::int64_t gespraech) {
    // Only the success of the lookup counts here; the circle's id itself is not used.
    if (auto k = gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    auto zeilen = aussagezeilen_laden(v, gespraech);
    if (!zeilen) return std::unexpected(zeilen.error());
    return aussagen_bewerten(v, std::move(*zeilen));
}

Ergebnis<std::vector<Themenaussage>> themenaussagen_der_erinnerungen(
    store::Verbindung& v, std::int64_t gespraech, std::span<const std::int64_t> erinnerungen) {
    if (auto k = gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    // Stands after the circle check, so a refused conversation is an error even with an empty
    // selection. With nothing selected, neither the rows nor the connections are read.
    if (erinnerungen.empty()) return std::vector<Themenaussage>{};
    // The selection travels as the text of one JSON array: the ids 3 and 8 become "[3,8]".
    auto zeilen = aussagezeilen_der_erinnerungen(v, gespraech, json(erinnerungen).dump());
    if (!zeilen) return std::unexpected(zeilen.error());
    return aussagen_bewerten(v, std::move(*zeilen));
}

Ergebnis<json> faeden_des_themas(store::Verbindung& v, std::int64_t gespraech) {
    if (auto k = gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    auto faeden = faeden_laden(v, gespraech);
    if (!faeden) return std::unexpected(faeden.error());
    std::vector<json> zeilen;
    zeilen.reserve(faeden->size());
    for (auto& f : *faeden)
        zeilen.push_back(
            json{{"id", f.id}, {"nachrichten", f.nachrichten}, {"titel", std::move(f.titel)}});
    return als_array(std::move(zeilen));
}

// Opens no transaction of its own. The three reads see one snapshot only while the caller holds a
// transaction around the call. The first failing read ends it, and a conversation without a topic
// row is such a failure.
Ergebnis<Themenkopf> themenkopf_lesen(store::Verbindung& v, std::int64_t gespraech) {
    Themenkopf k;
    auto faeden = faeden_des_themas(v, gespraech);
    if (!faeden) return std::unexpected(faeden.error());
    k.faeden = std::move(*faeden);
    auto revision = gedaechtnis_revision_lesen(v);
    if (!revision) return std::unexpected(revision.error());
    k.revision = *revision;
    auto thema = gespraech_thema_json(v, gespraech);
    if (!thema) return std::unexpected(thema.error());
    k.thema = std::move(*thema);
    return k;
}

namespace {

json versionsgruppe_bilden(std::int64_t erinnerung, std::vector<json> zeilen) {
    // One contested statement marks the whole group. The flag is worked out before the rows are
    // moved into the result, and a missing or non-boolean member counts as not contested.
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

// With ids 7, 3, 7, 9, statements for 7 and 9 and a limit of 2, entry 7 takes group 0, 3 is
// skipped without using up a place, the second 7 is turned away by try_emplace, and 9 takes group
// 1. The groups hold pointers into the caller's statements, which must outlive them.
std::vector<Versionsgruppe> versionsgruppen_waehlen(std::span<const Themenaussage* const> liste,
                                                    std::span<const std::int64_t> ids,
                                                    std::size_t hoechstens) {
    // The first ids that have a statement, then their statements in one pass.
    std::unordered_set<std::int64_t> vorhanden;
    for (const auto* a : liste) vorhanden.insert(a->erinnerung);
    // Holds the index of an entry's group, not its address, because the vector of groups may move
    // its elements while it grows.
    std::unordered_map<std::int64_t, std::size_t> platz;
    std::vector<Versionsgruppe> gruppen;
    for (const auto id : ids) {
        if (gruppen.size() == hoechstens) break;
        if (vorhanden.contains(id) && platz.try_emplace(id, gruppen.size()).second)
            gruppen.push_back({id, {}});
    }
    // Walking the list rather than the ids keeps each group's statements in list order, so a list
    // with the newest version first gives groups with the newest version first.
    for (const auto* a : liste)
        if (const auto p = platz.find(a->erinnerung); p != platz.end())
            gruppen[p->second].aussagen.push_back(a);
    return gruppen;
}

void versionsgruppe_schreiben(std::string& aus, const Versionsgruppe& g) {
    const bool widerspruch =
        std::ranges::any_of(g.aussagen, [](const Themenaussage* a) { return a->widerspruch; });
    Textbau b(aus);
    b.roh("aussagen",
          [&](std::string& ziel) {
              // The array is written by hand into the same string: each statement gets its own
              // builder there, and that builder is finished before the next comma follows.
              ziel += '[';
              for (std::size_t i = 0; i < g.aussagen.size(); ++i) {
                  if (i > 0) ziel += ',';
                  Textbau o(ziel);
                  aussage_schreiben(o, *g.aussagen[i]);
                  o.fertig();
              }
              ziel += ']';
          })
        .mit("erinnerung", g.erinnerung)
        .mit("hinweis", kVersionsgruppe)
        .mit("widerspruch", widerspruch);
    b.fertig();
}

std::vector<json> erinnerung_versionsgruppen(std::span<const Themenaussage* const> liste,
                                             std::span<const std::int64_t> ids,
                                             std::size_t hoechstens) {
    std::vector<json> gruppen;
    for (const auto& g : versionsgruppen_waehlen(liste, ids, hoechstens)) {
        std::string text;
        versionsgruppe_schreiben(text, g);
        auto wert = geschriebener_wert(text);
        // A text that cannot be read back becomes a null value instead of being dropped, so the
        // result keeps one element per chosen group, at the same position.
        gruppen.push_back(wert ? std::move(*wert) : json());
    }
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
    // Stores pointers, so a statement is copied only when its entry is really asked for. The list
    // must stay unchanged until the groups are built. Statements without a usable integer id are
    // left out.
    if (liste.is_array())
        for (const auto& e : liste)
            if (const auto id = ganzzahl_feld(e, "erinnerung")) zeilen[*id].push_back(&e);
    std::vector<json> gruppen;
    for (const auto id : ids) {
        if (gruppen.size() == hoechstens) break;
        const auto z = zeilen.find(id);
        // An id without a statement takes no place: the limit counts finished groups, not ids
        // looked at.
        if (z == zeilen.end()) continue;
        std::vector<json> aussagen;
        for (const auto* e : z->second) aussagen.push_back(*e);
        gruppen.push_back(versionsgruppe_bilden(id, std::move(aussagen)));
    }
    return gruppen;
}

namespace {

// The words of a text, lower-cased: runs of letters, digits and the characters that join an
// address, a number or a link; a trailing full stop, colon or dash is no part of one.
std::vector<std::string> woerter(std::string_view text) {
    const auto klein = core::klein(text);
    std::vector<std::string> aus;
    std::string wort;
    // Ends the current word. "Termin: 12.05." yields "termin" and "12.05": joining marks inside a
    // word stay, those at its end go, and a run of nothing but such marks leaves no word.
    const auto fertig = [&] {
        while (!wort.empty() &&
               std::string_view(".:-/,").find(wort.back()) != std::string_view::npos)
            wort.pop_back();
        if (!wort.empty()) aus.push_back(std::move(wort));
        // Needed after the move as well, since a moved-from string has no defined content.
        wort.clear();
    };
    for (const char c : klein) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes from 0x80 up belong to multi-byte UTF-8 characters and are kept, so an umlaut does
        // not split a word. The test runs on the unsigned value because std::isalnum is undefined
        // for negative ones.
        if (b >= 0x80 || std::isalnum(b) ||
            std::string_view("@._-/:+%").find(c) != std::string_view::npos)
            wort += c;
        else
            fertig();
    }
    fertig();
    return aus;
}

// An address, a number, a link or a path: a word that must stand in the quote as it is.
bool merkmal(std::string_view wort) {
    return std::ranges::any_of(wort, [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || c == '@' || c == '/' || c == '.';
    });
}

// Counted in characters, not bytes. Comparing openings lets inflected forms meet: "rechnung" and
// "rechnungen" both give "rech".
constexpr std::size_t kWortanfang = 4;

}  // namespace

// Take the text "Angebot bis 15.03. prüfen" and the quote "Das Angebot muss bis 15.03. geprüft
// werden". The number 15.03 is found, "bis" is too short to count, "ange" matches, and "prüf" does
// not match "gepr". One of two longer words is carried, which is just enough.
bool text_vom_zitat_getragen(std::string_view text, std::string_view zitat) {
    const auto im_zitat = woerter(zitat);
    const auto zitat_klein = core::klein(zitat);
    std::unordered_set<std::string> anfaenge;
    for (const auto& w : im_zitat)
        if (core::utf8::zeichen_zahl(w) >= kWortanfang)
            anfaenge.emplace(core::utf8::zeichen_anfang(w, kWortanfang));
    std::size_t lang = 0, getragen = 0;
    for (const auto& w : woerter(text)) {
        if (merkmal(w)) {
            // One such word missing from the quote decides against the text, however many other
            // words match. The search uses the lower-cased quote because the words are lower-cased
            // too.
            if (zitat_klein.find(w) == std::string::npos) return false;
            continue;
        }
        if (core::utf8::zeichen_zahl(w) < kWortanfang) continue;
        ++lang;
        if (anfaenge.contains(std::string(core::utf8::zeichen_anfang(w, kWortanfang)))) ++getragen;
    }
    // Doubling avoids rounding: of three longer words two must match, since 2 * 1 is below 3. A
    // text without longer words passes with 0 >= 0.
    return 2 * getragen >= lang;
}

std::string ohne_tragendes_zitat(std::int64_t beleg) {
    return "Erinnerung ohne tragendes Zitat (Nachricht " + std::to_string(beleg) + ")";
}

namespace {

// One fact of an accepted analysis, inside its transaction.
Ergebnis<void> fakt_erfassen(store::Verbindung& v, std::int64_t gespraech,
                             const Analyseauftrag& auftrag, const FaktVorschlag& f,
                             std::int64_t faden, std::string_view nachrichtentext) {
    // Trimmed and lower-cased before both lookup and creation, so spelling a key with other
    // capitals or outer spaces still finds the same entry.
    const auto schluessel = core::klein(core::utf8::trimmen(f.schluessel));
    const auto text = core::utf8::trimmen(f.text);
    // The quote must occur in the message exactly as given, including case and spaces. The key is
    // measured after trimming, text and quote with their outer spaces. A refusal here fails the
    // whole analysis, not just this fact.
    if (schluessel.empty() || core::utf8::zeichen_zahl(schluessel) > 200 || text.empty() ||
        core::utf8::zeichen_zahl(f.text) > 1000 || core::utf8::ist_leer(f.zitat) ||
        core::utf8::zeichen_zahl(f.zitat) > 1200 ||
        nachrichtentext.find(f.zitat) == std::string_view::npos ||
        core::utf8::zeichen_zahl(f.begruendung) > 500)
        return kontext::ohne_art(std::string(kOhneBeleg));

    auto gefunden = erinnerung_mit_schluessel(v, gespraech, schluessel);
    if (!gefunden) return std::unexpected(gefunden.error());
    std::int64_t erinnerung = 0;
    // Three ways to the entry: the one the model named, the one already holding this key, or a new
    // one. Zero or a negative reference counts as not named.
    if (f.bestehend > 0) {
        if (std::ranges::find(auftrag.auswahl, f.bestehend) == auftrag.auswahl.end())
            return kontext::ohne_art(std::string(kAusserhalbAuswahl));
        auto liste = erinnerungen_des_themas(v, gespraech);
        if (!liste) return std::unexpected(liste.error());
        // The named entry must still have a listed statement in this topic, and the key must not
        // belong to another entry: a reference to 8 is refused if the key is held by 5. A key held
        // by none is accepted.
        if (!liste_enthaelt_erinnerung(*liste, f.bestehend) ||
            (*gefunden && **gefunden != f.bestehend))
            return kontext::ohne_art(std::string(kPasstNichtZumThema));
        erinnerung = f.bestehend;
    } else if (*gefunden) {
        erinnerung = **gefunden;
    } else {
        auto neu = erinnerung_anlegen(v, gespraech, faden, schluessel);
        if (!neu) return std::unexpected(neu.error());
        erinnerung = *neu;
    }

    auto stand = erinnerungsstand_lesen(v, erinnerung);
    if (!stand) return std::unexpected(stand.error());
    // A current version of 0 means there is none yet; the final step then makes the new version
    // current instead of opening a conflict.
    const auto [aktuell, gesperrt] = *stand;
    // A locked entry is left untouched but counts as success, so the other facts of the analysis
    // are still recorded.
    if (gesperrt) return {};
    // Comes before the check for a known text, so a repeated statement still hands on its kind
    // although no new version follows.
    if (auto r = ki_einordnung_eintragen(v, erinnerung, f.art); !r) return r;
    auto vorhanden = version_mit_text_vorhanden(v, erinnerung, text, aktuell);
    if (!vorhanden) return std::unexpected(vorhanden.error());
    if (*vorhanden) return {};
    // Words the analysis took from outside text, or that its quote does not carry, are not the
    // user's: the version records where they came from.
    const std::string herkunft = !auftrag.herkunft.empty() ? std::string(auftrag.herkunft)
                                 : text_vom_zitat_getragen(text, f.zitat)
                                     ? std::string()
                                     : ohne_tragendes_zitat(auftrag.nachricht);
    // An outside origin takes precedence over the quote check, and an empty origin means the quote
    // carries the text. The returned version id is needed for the reason and for the last step.
    auto version = version_anlegen(v, erinnerung, text, auftrag.nachricht, f.zitat,
                                   "KI-Ableitung: " + std::string(auftrag.modell), herkunft);
    if (!version) return std::unexpected(version.error());
    if (auto r = begruendung_eintragen(v, *version, f.begruendung); !r) return r;
    // A differing statement never replaces the current one: it waits in conflict.
    return aktuell == 0
               ? aktuelle_version_setzen(v, erinnerung, *version)
               : konflikt_eintragen(v, erinnerung, aktuell, *version,
                                    "Abweichende Aussage: " + f.begruendung, core::jetzt_ms());
}

}  // namespace

Ergebnis<void> analyse_erfassen(store::Verbindung& v, std::int64_t gespraech,
                                const Analyseauftrag& auftrag, const ThemenAnalyse& analyse) {
    // These checks run before the transaction begins, so a refused analysis does not take the
    // write lock.
    if (auto k = gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    auto lebt = nachricht_nach_bereinigung(v, auftrag.nachricht);
    if (!lebt) return std::unexpected(lebt.error());
    if (!*lebt) return kontext::ohne_art(std::string(kNachrichtEntfernt));
    if (analyse.themen.size() > 4 || analyse.fakten.size() > 8)
        return kontext::ohne_art(std::string(kZuViele));

    // Immediate takes the write lock at the start: no other connection can commit between the
    // revision check below and the writes that rely on it.
    auto t = store::Transaktion::beginnen(v, store::Transaktion::Art::Immediate);
    if (!t) return kontext::aus_speicher(t.error());
    auto rev = gedaechtnis_revision_lesen(v);
    if (!rev) return std::unexpected(rev.error());
    // The model worked from the memory at the order's revision. If the number differs now, its
    // selection and references may no longer fit, so the result is dropped as a whole.
    if (*rev != auftrag.revision) return kontext::ohne_art(std::string(kAnalyseVeraltet));
    auto abgebrochen = arbeit_abgebrochen(v, auftrag.arbeit);
    if (!abgebrochen) return std::unexpected(abgebrochen.error());
    if (*abgebrochen) return kontext::ohne_art(std::string(kAnalyseVeraltet));
    auto schon = bereits_analysiert(v, auftrag.nachricht);
    if (!schon) return std::unexpected(schon.error());
    if (*schon) return {};  // rolled back: nothing to write
    auto nachrichtentext = nutzernachricht_lesen(v, auftrag.nachricht, gespraech);
    if (!nachrichtentext) return std::unexpected(nachrichtentext.error());

    // Links the two halves of the analysis: facts name their topic by title, so the thread id is
    // kept under the trimmed, lower-cased title and looked up in the same form.
    std::map<std::string, std::int64_t> faeden;
    for (const auto& th : analyse.themen) {
        const auto titel = core::utf8::trimmen(th.titel);
        if (titel.empty() || core::utf8::zeichen_zahl(titel) > 120 ||
            !in_sicherem_bereich(th.sicherheit))
            return kontext::ohne_art(std::string(kThemaUngueltig));
        // The range was checked first, so 1.5 fails the analysis while 0.79 merely skips this
        // topic; 0.8 itself is accepted.
        if (th.sicherheit < 0.8) continue;
        auto da = faden_mit_titel(v, gespraech, titel);
        if (!da) return std::unexpected(da.error());
        std::int64_t faden = 0;
        if (*da) {
            // A thread found by title may have been merged into another; the message and its facts
            // go to the thread in force.
            auto aufgeloest = faden_aufloesen(v, gespraech, **da);
            if (!aufgeloest) return std::unexpected(aufgeloest.error());
            faden = *aufgeloest;
        } else {
            auto neu = faden_anlegen(v, gespraech, titel);
            if (!neu) return std::unexpected(neu.error());
            faden = *neu;
        }
        if (auto r = nachricht_zuordnen(v, auftrag.nachricht, faden, th.sicherheit); !r) return r;
        faeden[core::klein(titel)] = faden;
    }

    for (const auto& f : analyse.fakten) {
        if (!in_sicherem_bereich(f.sicherheit))
            return kontext::ohne_art(std::string(kSicherheitUngueltig));
        if (f.sicherheit < 0.8) continue;
        const auto faden = faeden.find(core::klein(core::utf8::trimmen(f.thema)));
        // A skipped topic has no entry in the map. A fact at 0.9 under a topic at 0.7 therefore
        // fails the whole analysis, while a fact below 0.8 is passed over before its topic is
        // looked up.
        if (faden == faeden.end()) return kontext::ohne_art(std::string(kOhneThema));
        if (auto r = fakt_erfassen(v, gespraech, auftrag, f, faden->second, *nachrichtentext); !r)
            return r;
    }

    // Reached even when no topic or fact was certain enough, so such a message is noted as
    // analysed too. Note and change report precede the commit and stand or fall with the other
    // writes.
    if (auto r = analyse_vermerken(v, auftrag.nachricht, core::jetzt_ms()); !r) return r;
    if (auto r = gedaechtnis_geaendert_melden(v, gespraech); !r) return r;
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    return {};
}

}  // namespace kelvo::kontext

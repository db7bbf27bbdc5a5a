/*
 * Builds the briefing of one local day as JSON and judges whether an existing briefing names a
 * mailbox outside the current full-access set. Building resolves the day to instants, collects
 * events, tasks and follow-ups, and turns a failed mailbox read into a note rather than an error.
 * Judging reduces a briefing to a `Nennung`, taken from a parsed tree or, for a job's stored text,
 * through a cursor, and compares that with the set. The caches keep the names and not the verdict,
 * so a changed release takes effect at the next check without clearing anything.
 */
#include "mitarbeiter/briefing/tagesbriefing.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/laufzeit/im_betrieb.hpp"
#include "app/pim/pimlisten.hpp"
#include "app/pim/termine.hpp"
#include "core/json.hpp"
#include "core/json_felder.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/antwortbedingungen/bedingungen.hpp"
#include "mitarbeiter/antwortbedingungen/wiedervorlage.hpp"
#include "mitarbeiter/arbeit/briefingtag.hpp"
#include "mitarbeiter/aufbau/kel_einstellungen.hpp"
#include "mitarbeiter/speicher/auftraege/arbeitsstand.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/leser.hpp"
#include "mitarbeiter/speicher/planung/wiedervorlagen.hpp"
#include "mitarbeiter/speicher/zeilenfolge.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "store/konten.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

namespace {

// Length of a day on the UTC scale only. A local day can have 23 or 25 hours, so its bounds come
// from `tagesbeginn_ms` instead.
constexpr std::int64_t kTagMs = 86'400'000;
// Applies separately to events, tasks and follow-ups. The note texts spell out the number 50, so
// they have to change together with this value.
constexpr std::size_t kListengrenze = 50;

// Sorts stably by the integer of `schluessel` and cuts the list to 50 with its note.
void ordnen_und_kappen(json& liste, std::string_view schluessel, std::string_view name,
                       json& hinweise) {
    // An entry whose key is missing or no integer gets the smallest value, sorts to the front and
    // so survives the cut.
    auto wert = [&](const json& e) {
        const auto* w = core::json::feld(e, schluessel);
        return w && w->is_number_integer() ? w->get<std::int64_t>()
                                           : std::numeric_limits<std::int64_t>::min();
    };
    std::stable_sort(liste.begin(), liste.end(),
                     [&](const json& a, const json& b) { return wert(a) < wert(b); });
    if (liste.size() <= kListengrenze) return;
    // Written before the erase because it needs the full count: 73 events give "Termine: 50 von 73
    // ...".
    hinweise.push_back(std::string(name) + ": 50 von " + std::to_string(liste.size()) +
                       " gefundenen Einträgen angezeigt; Details gezielt nachladen.");
    liste.erase(liste.begin() + kListengrenze, liste.end());
}

json termin_als_eintrag(const app::TerminDto& t) {
    return {{"beginnMs", t.beginnMs}, {"endeMs", t.endeMs}, {"ganztaegig", t.ganztaegig},
            {"kennung", t.id},        {"konto", t.konto},   {"ort", t.ort ? json(*t.ort) : json()},
            {"titel", t.titel}};
}

// Events overlap their window; one of zero length counts as a millisecond long.
bool im_fenster(const app::TerminDto& t, std::int64_t von, std::int64_t bis) {
    // Both ends are exclusive on contact. With a window from 1709506800000, an event ending at
    // exactly that instant is out, while one ending at 1709508600000 is in although it began
    // before the window. The `+ 1` keeps an event with equal start and end from failing the second
    // test when it begins right at `von`.
    return t.beginnMs < bis && std::max(t.endeMs, t.beginnMs + 1) > von;
}

// The mailboxes of the store in ascending id order.
Ergebnis<std::vector<std::string>> postfaecher_laden(store::Store& s) {
    auto r = store::store_list_account_ids(s);
    if (!r) return std::unexpected(r.error());
    return std::move(*r);
}

// The mailboxes a briefing names, and whether it names one by something other than a text
// (which no release can cover).
struct Nennung {
    bool unbenannt = false;
    std::vector<std::string> konten;
};

// Adds to `n` without clearing it, so the results of several briefings can be collected into one
// `Nennung`. Follow-ups are not looked at, and a field that is missing or no array adds nothing.
void nennung_sammeln(const json& briefing, Nennung& n) {
    if (const auto* k = core::json::feld(briefing, "konten"); k && k->is_array())
        for (const auto& e : *k) {
            if (e.is_string())
                n.konten.push_back(e.get<std::string>());
            else
                n.unbenannt = true;
        }
    for (const auto* liste : {"termine", "aufgaben"}) {
        const auto* l = core::json::feld(briefing, liste);
        if (!l || !l->is_array()) continue;
        for (const auto& e : *l) {
            const auto* k = core::json::textfeld(e, "konto");
            if (k)
                n.konten.push_back(*k);
            else
                n.unbenannt = true;
        }
    }
}

// A briefing that names nothing is not stale, whatever the set; with an empty set a single named
// mailbox is enough.
bool nennt_fremde(const Nennung& n, const Vollzugriff& set) {
    return n.unbenannt ||
           std::ranges::any_of(n.konten, [&](const std::string& k) { return !set.contains(k); });
}

// The result of the step after a `buero.briefing` call, parsed when it is JSON text.
json briefing_ergebnis(const json& schritt) {
    const auto* e = core::json::feld(schritt, "ergebnis");
    if (!e) return json();
    if (e->is_string()) {
        // Text that does not parse is handed back as the string it is; `nennung_sammeln` finds no
        // fields in it, so it names nothing.
        auto w = json_lesen(e->get_ref<const std::string&>());
        return w ? *w : *e;
    }
    return *e;
}

bool ruft_briefing(const json& schritt) {
    const auto* w = core::json::textfeld(schritt, "werkzeug");
    return w && hat_weg(*w, Weg::Briefing);
}

namespace band = core::json::detail;

// The places of two members of the value at the cursor, the later one where a key repeats (as
// the parsed value keeps it); none for a value that is no object or lacks the key. The cursor
// ends after the value.
std::pair<std::optional<band::Cursor::Mark>, std::optional<band::Cursor::Mark>> zwei_felder(
    band::Cursor& c, std::string_view erster, std::string_view zweiter) {
    std::pair<std::optional<band::Cursor::Mark>, std::optional<band::Cursor::Mark>> aus;
    // A value that is no object still has to be consumed, or the caller's loop over the dialog
    // would stay on the same step.
    if (c.kind() != band::Tok::begin_object) {
        c.skip();
        return aus;
    }
    c.enter();
    std::string_view schluessel;
    while (c.next_key(schluessel)) {
        // The mark has to be taken between reading the key and `skip`, while the cursor stands on
        // the member's value; a later `reset` then lands there.
        if (schluessel == erster) aus.first = c.mark();
        if (schluessel == zweiter) aus.second = c.mark();
        c.skip();
    }
    return aus;
}

// Moves the cursor into the step and leaves it there; the caller has to reset it before going on.
bool ruft_briefing(band::Cursor& c, const std::optional<band::Cursor::Mark>& werkzeug) {
    if (!werkzeug) return false;
    c.reset(*werkzeug);
    return c.kind() == band::Tok::string && hat_weg(c.take_string(), Weg::Briefing);
}

// As `briefing_ergebnis`: a text is parsed when it is JSON; only this value becomes a tree.
void ergebnis_sammeln(band::Cursor& c, const std::optional<band::Cursor::Mark>& ergebnis,
                      Nennung& n) {
    if (!ergebnis) return;
    c.reset(*ergebnis);
    if (c.kind() == band::Tok::string) {
        if (auto wert = json_lesen(c.take_string())) nennung_sammeln(*wert, n);
        return;
    }
    // A result that is neither text nor an object, such as an array or a number, names nothing,
    // just as the tree version finds no fields in it.
    if (c.kind() != band::Tok::begin_object) return;
    json wert;
    if (band::read_any(c, wert)) nennung_sammeln(wert, n);
}

// What the briefing results of a job's stored content name together; nothing when it is no
// JSON. Most of the content is tool results and texts: walked over, never built.
Nennung nennung_im_text(std::string_view inhalt) {
    Nennung n;
    auto text = band::tape_from_text(inhalt);
    if (!text) return n;
    band::Cursor c(*text);
    // Only one key is wanted here, so the second place is ignored. A repeated `dialog` counts with
    // its last value.
    const auto dialog = zwei_felder(c, "dialog", {}).first;
    if (!dialog) return n;
    c.reset(*dialog);
    if (c.kind() != band::Tok::begin_array) return n;
    c.enter();
    bool vorher_briefing = false;
    // A result belongs to the call in the step directly before it, so the flag of the previous
    // step is used before it is overwritten. For the steps call, result, other: the first sets the
    // flag, the second has its `ergebnis` collected and clears the flag, the third is passed over.
    // Both helpers move the cursor back into the step, and `weiter` returns it to the step's end.
    while (c.more()) {
        const auto [werkzeug, ergebnis] = zwei_felder(c, "werkzeug", "ergebnis");
        const auto weiter = c.mark();
        if (vorher_briefing) ergebnis_sammeln(c, ergebnis, n);
        vorher_briefing = ruft_briefing(c, werkzeug);
        c.reset(weiter);
    }
    return n;
}

// Every state poll meets the same finished jobs again: what their content names is kept by the
// content's text itself, so a changed content is read anew. Bounded in count and size.
class Nennungsgedaechtnis {
  public:
    bool veraltet(std::string inhalt, const Vollzugriff& set) {
        // A longer text is parsed on every call and not kept, which bounds the memory the keys can
        // take: 128 texts of at most 65,536 bytes are 8 MiB.
        if (inhalt.size() > kTextHoechstens) return nennt_fremde(nennung_im_text(inhalt), set);
        {
            std::lock_guard sperre(m_);
            if (const auto it = gemerkt_.find(inhalt); it != gemerkt_.end())
                return nennt_fremde(it->second, set);
        }
        // Parsing runs outside the lock so that a long text does not hold up other callers. Two
        // threads may then parse the same text at once; `emplace` leaves the first entry in place,
        // and both hold the same names.
        auto n = nennung_im_text(inhalt);
        const bool fremd = nennt_fremde(n, set);
        std::lock_guard sperre(m_);
        // A full cache is emptied as a whole instead of dropping single entries; the next calls
        // simply parse again.
        if (gemerkt_.size() >= kHoechstens) gemerkt_.clear();
        gemerkt_.emplace(std::move(inhalt), std::move(n));
        return fremd;
    }

  private:
    static constexpr std::size_t kHoechstens = 128;
    static constexpr std::size_t kTextHoechstens = 65'536;
    std::mutex m_;
    std::unordered_map<std::string, Nennung> gemerkt_;
};

Nennungsgedaechtnis& nennungsgedaechtnis() {
    static Nennungsgedaechtnis g;
    return g;
}

// What each job's briefing results name (none: the job built no briefing), kept by the data
// folder, the job and its row's change marker, which every write of the row moves: a poll reads
// no payload of a job that did not change. Bounded in count.
class Auftragsnennungen {
  public:
    using Wert = std::optional<Nennung>;
    // The outer optional says whether the key is known at all, the inner one whether the job had
    // content to read. A known key with an empty inner value therefore still spares the read.
    std::optional<Wert> holen(const std::string& schluessel) {
        std::lock_guard sperre(m_);
        const auto it = gemerkt_.find(schluessel);
        if (it == gemerkt_.end()) return std::nullopt;
        return it->second;
    }
    void ablegen(std::string schluessel, Wert w) {
        std::lock_guard sperre(m_);
        if (gemerkt_.size() >= kHoechstens) gemerkt_.clear();
        gemerkt_.insert_or_assign(std::move(schluessel), std::move(w));
    }

  private:
    static constexpr std::size_t kHoechstens = 4096;
    std::mutex m_;
    std::unordered_map<std::string, Wert> gemerkt_;
};

Auftragsnennungen& auftragsnennungen() {
    static Auftragsnennungen g;
    return g;
}

// Whether the briefings of the job `auftrag` name a mailbox outside `set`.
// `gemerkt`: what the job's results name where its row has a marker, for the caller to keep with
// that marker.
Ergebnis<bool> auftrag_veraltet(MitarbeiterDb& db, Briefingauftraege& a,
                                const Briefingauftraege::Auftrag& auftrag, const Vollzugriff& set,
                                std::optional<Auftragsnennungen::Wert>* gemerkt = nullptr) {
    std::string schluessel;
    // Moves the key out, so it may run only once per call. The caller's copy is made first because
    // `w` is moved on the next line.
    const auto merken = [&](Auftragsnennungen::Wert w) {
        if (gemerkt) *gemerkt = w;
        auftragsnennungen().ablegen(std::move(schluessel), std::move(w));
    };
    if (auftrag.stand) {
        schluessel = db.datenordner.string();
        // A path cannot contain a NUL, so the folder and the numbers behind it cannot run into
        // each other. Job 7 with marker 3 gives the folder, a NUL and "7/3".
        schluessel += '\0';
        schluessel += std::to_string(auftrag.id) + "/" + std::to_string(*auftrag.stand);
        if (auto n = auftragsnennungen().holen(schluessel)) {
            if (gemerkt) *gemerkt = *n;
            return *n && nennt_fremde(**n, set);
        }
    }
    auto inhalt = a.inhalt(auftrag.id);
    if (!inhalt) return std::unexpected(inhalt.error());
    // A job without content is not stale, and that finding is kept too, so the next poll does not
    // ask for it again.
    if (!*inhalt) {
        if (auftrag.stand) merken(std::nullopt);
        return false;
    }
    // Without a marker there is nothing to tell an old row from a changed one, so the content
    // itself serves as the key. `gemerkt` stays unset here, and the caller asks again next time.
    if (!auftrag.stand) return nennungsgedaechtnis().veraltet(std::move(**inhalt), set);
    auto n = nennung_im_text(**inhalt);
    const bool fremd = nennt_fremde(n, set);
    merken(std::move(n));
    return fremd;
}

}  // namespace

bool briefing_im_text_veraltet(std::string_view inhalt, const Vollzugriff& set) {
    return nennt_fremde(nennung_im_text(inhalt), set);
}

Ergebnis<std::int64_t> tagesbeginn_ms(const core::Zeitzone& zone, std::int64_t tag) {
    // Tries local minutes from 00:00 on and takes the first that is not in a gap. On an ordinary
    // day that is m = 0; where the clocks jump from 00:00 to 01:00, m = 0 to 59 are skipped and m
    // = 60 gives the start. `tag` must be small enough for the product not to overflow;
    // `tagesbriefing_erstellen` tests it with `darstellbar` first.
    for (std::int64_t m = 0; m <= 2'880; ++m) {
        const auto a = zone.aufloesen(tag * kTagMs + m * 60'000);
        if (a.art != core::Zeitzone::Aufloesung::Art::Luecke) return a.erster_ms;
    }
    return kontext::ohne_art(std::string("Tagesgrenze nicht bestimmbar."));
}

std::optional<json> aufgabe_als_briefingeintrag(const app::AufgabeDto& a, std::int64_t tagesende,
                                                std::string_view konto, std::int64_t jetzt) {
    // The day's end is exclusive: a task due exactly then belongs to the next day. There is no
    // lower bound, so older open tasks stay in the briefing. Overdue is measured against `jetzt`
    // and not the day's start, so at 08:30 a task due at 08:00 the same day is already overdue.
    if (a.erledigt || !a.faelligMs || *a.faelligMs >= tagesende) return std::nullopt;
    return json{{"faelligMs", *a.faelligMs},
                {"kennung", a.id},
                {"konto", konto},
                {"nurHier", a.nurHier},
                {"quelle", a.quelle ? json(*a.quelle) : json()},
                {"titel", a.titel},
                {"ueberfaellig", *a.faelligMs < jetzt}};
}

Ergebnis<json> tagesbriefing_erstellen(MitarbeiterDb& db, app::Betrieb& b, std::int64_t jetzt,
                                       std::string_view zeitzone) {
    auto set = ki_zugriff_laden(b);
    if (!set) return std::unexpected(set.error());
    // Has to come before the follow-ups are read below, since it may change which of them are
    // still open.
    if (auto r = check_due_conditions(db, b, jetzt); !r) return std::unexpected(r.error());
    const auto zone = core::Zeitzone::nach_name(zeitzone);
    if (!zone) return kontext::ohne_art(std::string("Unbekannte Zeitzone."));
    // The UTC day is tested before the zone conversion and the local day after it, because the
    // offset can move the instant into a neighbouring day. `tag + 1` is tested as well, as the
    // day's end is computed from it.
    if (!darstellbar(tage_abrunden(jetzt)))
        return kontext::ohne_art(std::string("Ungültiger Zeitpunkt."));
    const auto tag = tage_abrunden(zone->lokal_aus_utc(jetzt));
    if (!darstellbar(tag)) return kontext::ohne_art(std::string("Ungültiger Zeitpunkt."));
    if (!darstellbar(tag + 1)) return kontext::ohne_art(std::string("Ungültiges Tagesende."));
    auto beginn = tagesbeginn_ms(*zone, tag);
    if (!beginn) return std::unexpected(beginn.error());
    // The end is the start of the next local day and not the start plus 24 hours, which would be
    // an hour off on days when the clocks change.
    auto ende = tagesbeginn_ms(*zone, tag + 1);
    if (!ende) return std::unexpected(ende.error());
    // All-day events are compared by calendar date, with days cut at UTC midnight, and timed ones
    // by the local day's instants. For 4 March 2024 in Berlin the dates run from 1709510400000 to
    // 1709596800000, the instants from 1709506800000 to 1709593200000.
    const std::int64_t datum_von = tag * kTagMs;
    const std::int64_t datum_bis = (tag + 1) * kTagMs;

    json hinweise = json::array({kBriefingLokalerStand});
    json konten = json::array();
    json termine = json::array();
    json aufgaben = json::array();
    // The reader's handle ends with this lambda, before the reads per mailbox go through
    // `im_leser`. A failure here becomes a note, so the follow-ups still reach the briefing.
    Ergebnis<std::vector<std::string>> postfaecher = [&]() -> Ergebnis<std::vector<std::string>> {
        auto leser = leser_sperren(b);
        if (!leser) return std::unexpected(std::move(leser.error()));
        return postfaecher_laden(**leser);
    }();
    if (!postfaecher) {
        hinweise.push_back("Bürodaten konnten nicht gelesen werden: " + postfaecher.error().text);
    } else {
        if (postfaecher->empty()) hinweise.push_back(kKeinPostfachbestand);
        for (const auto& konto : *postfaecher) {
            // A mailbox that is not released is left out without a note. The note about missing
            // mailboxes depends on the store's list alone, so it does not appear when mailboxes
            // exist but none is released.
            if (!set->contains(konto)) continue;
            konten.push_back(konto);
            // Loads the span covering both windows, in the Berlin example 1709506800000 to
            // 1709596800000; the loop below then applies the window that fits each event.
            auto liste = app::im_leser(b, [&](store::Store& s) {
                return app::termine_zeitraum_laden(s, konto, std::min(*beginn, datum_von),
                                                   std::max(*ende, datum_bis));
            });
            if (!liste) {
                hinweise.push_back("Kalender " + konto +
                                   " konnte nicht gelesen werden: " + liste.error().text());
            } else {
                for (const auto& t : *liste)
                    if (t.ganztaegig ? im_fenster(t, datum_von, datum_bis)
                                     : im_fenster(t, *beginn, *ende))
                        termine.push_back(termin_als_eintrag(t));
            }
            // Asks for one more than the 100 that are used, so that an extra row shows there are
            // further tasks without counting them.
            auto offen = app::im_leser(
                b, [&](store::Store& s) { return app::offene_aufgaben_auflisten(s, konto, 101); });
            // A failed calendar read above does not keep the mailbox's tasks out; a failed task
            // read only moves on to the next mailbox.
            if (!offen) {
                hinweise.push_back("Aufgaben " + konto +
                                   " konnten nicht gelesen werden: " + offen.error().text());
                continue;
            }
            if (offen->size() > 100) {
                hinweise.push_back(konto +
                                   ": nur die 100 zuerst fälligen offenen Aufgaben geprüft; "
                                   "weitere Aufgaben mit aufgaben.liste nachladen.");
                offen->resize(100);
            }
            for (const auto& a : *offen)
                if (auto e = aufgabe_als_briefingeintrag(a, *ende, konto, jetzt))
                    aufgaben.push_back(std::move(*e));
        }
    }
    // Sorted and cut after all mailboxes are read, so the 50 entries kept are the earliest across
    // all of them and not 50 per mailbox.
    ordnen_und_kappen(termine, "beginnMs", "Termine", hinweise);
    ordnen_und_kappen(aufgaben, "faelligMs", "Aufgaben", hinweise);

    // Unlike the mailbox reads, a failure here or in loading a single follow-up fails the whole
    // briefing. The list is cut before loading, so at most 50 are fetched.
    auto ids = faellige_wiedervorlagen(db, *ende);
    if (!ids) return std::unexpected(ids.error());
    if (ids->size() > kListengrenze) {
        hinweise.push_back(
            "Nur die ersten 50 fälligen Wiedervorlagen dieses Gesprächs angezeigt; weitere mit "
            "wiedervorlagen.liste nachladen.");
        ids->resize(kListengrenze);
    }
    json wiedervorlagen = json::array();
    for (const auto id : *ids) {
        auto w = wiedervorlage_laden(db, id);
        if (!w) return std::unexpected(w.error());
        wiedervorlagen.push_back(std::move(*w));
    }
    return json{{"aufgaben", std::move(aufgaben)},
                {"datum", tagesschluessel(tag)},
                {"erstelltMs", jetzt},
                {"gespraech", db.gespraech},
                {"hinweise", std::move(hinweise)},
                {"konten", std::move(konten)},
                {"termine", std::move(termine)},
                {"wiedervorlagen", std::move(wiedervorlagen)},
                {"zeitzone", zeitzone}};
}

bool briefing_nennt_fremde_postfaecher(const json& briefing, const Vollzugriff& set) {
    Nennung n;
    nennung_sammeln(briefing, n);
    return nennt_fremde(n, set);
}

bool briefing_im_dialog_veraltet(const json& inhalt, const Vollzugriff& set) {
    const auto* d = core::json::feld(inhalt, "dialog");
    if (!d || !d->is_array()) return false;
    // Written as `i + 1 < size` so that an empty dialog does not wrap around. A call in the last
    // step has no result yet and is not judged.
    for (std::size_t i = 0; i + 1 < d->size(); ++i)
        if (ruft_briefing((*d)[i]) &&
            briefing_nennt_fremde_postfaecher(briefing_ergebnis((*d)[i + 1]), set))
            return true;
    return false;
}

Ergebnis<bool> briefing_ergebnis_erneuern(MitarbeiterDb& db, app::Betrieb& b, json& inhalt) {
    // Content without the card's name in its text is returned unchanged before the released set is
    // loaded.
    if (json_kompakt(inhalt).find(kartenname(Weg::Briefing)) == std::string::npos) return false;
    auto set = ki_zugriff_laden(b);
    if (!set) return std::unexpected(set.error());
    if (!briefing_im_dialog_veraltet(inhalt, *set)) return false;
    auto e = mitarbeiter_einstellungen_laden(db);
    if (!e) return std::unexpected(e.error());
    auto neu = tagesbriefing_erstellen(db, b, std::max<std::int64_t>(core::jetzt_ms(), 0),
                                       e->briefing.zeitzone);
    if (!neu) return std::unexpected(neu.error());
    // `inhalt` is changed only from here on, after the last call that can fail, so an error leaves
    // it as it was. A stale result was found above, so `dialog` is an array with at least two
    // steps.
    auto& d = inhalt["dialog"];
    for (std::size_t k = 1; k < d.size(); ++k)
        if (ruft_briefing(d[k - 1])) {
            // The new result is stored as JSON text, a form both judging paths parse. The steps
            // behind it were produced with the old briefing in view and are dropped: of four steps
            // with a call at index 0, indices 0 and 1 remain.
            d[k] = json{{"ergebnis", json_kompakt(*neu)}};
            d.erase(d.begin() + static_cast<std::ptrdiff_t>(k) + 1, d.end());
            break;
        }
    inhalt.erase("ausstehend");
    return true;
}

std::string veraltet_hinweistext() {
    const json notiz = json::array(
        {json{{"body",
               "Diese frühere Übersicht enthält Postfächer, die nicht für die allgemeine Planung "
               "freigegeben sind. Ihre Inhalte werden hier ausgeblendet. Bitte den Arbeitsplan "
               "mit den aktuellen Voll-Postfächern neu lesen."},
              {"category", "info"},
              {"title", "Arbeitsplan aktualisieren"}}});
    // Both fenced blocks hold a JSON array, dumped rather than written by hand so that quotes and
    // escapes come out right.
    return "```notices\n" + json_kompakt(notiz) + "\n```\n```vorschlaege\n" +
           json_kompakt(
               json::array({"Aktualisiere meinen Arbeitsplan nur aus den Voll-Postfächern."})) +
           "\n```";
}

namespace {

// The job each answer was written by (none: no job of the conversation), kept per data folder
// and conversation with the answer's key of its row and its job's row: a key that stayed names
// the same job with the same marker. One sorted block by answer, each entry shared with the next
// poll's while its key stays.
struct Antwortauftrag {
    Marke schluessel;
    std::optional<Briefingauftraege::Auftrag> auftrag;
    // What the job's results name, under the same key (its row's marker is part of it).
    std::optional<Auftragsnennungen::Wert> nennung;
};
using Antwortauftraege =
    std::vector<std::pair<std::int64_t, std::shared_ptr<const Antwortauftrag>>>;
Gespraechsvorrat<Antwortauftraege> antwortauftraege;

}  // namespace

Ergebnis<std::vector<std::size_t>> veraltete_briefings_finden(
    MitarbeiterDb& db, app::Betrieb& b, const std::vector<Nachrichtenblick>& nachrichten,
    const Markenliste* marken) {
    std::vector<std::size_t> veraltet;
    if (!b.leser) return veraltet;
    auto set = ki_zugriff_laden(b);
    if (!set) return std::unexpected(set.error());
    auto a = Briefingauftraege::oeffnen(db.verbindung);
    if (!a) return std::unexpected(a.error());
    // One read transaction for all answers: each lookup would otherwise take and drop the
    // database's read lock on its own.
    auto lesen = store::Transaktion::beginnen(db.verbindung);
    if (!lesen) return std::unexpected(lesen.error());
    // Without `marken` nothing is taken from or put into the kept list, and every answer's job is
    // looked up afresh.
    const auto alt = marken ? antwortauftraege.nehmen(db.datenordner, db.gespraech) : nullptr;
    const auto schluessel = [&](std::int64_t id) -> Marke {
        const auto* m = marken ? nach_id(*marken, id) : nullptr;
        return m ? *m : nullptr;
    };
    Antwortauftraege jetzt;
    // The answering jobs of the answers not kept, in one read.
    std::vector<std::int64_t> antworten;
    for (const auto& n : nachrichten) {
        const auto id = n.id;
        if (!n.ist("assistent") || !id) continue;
        const auto s = schluessel(*id);
        const auto* k = s && alt ? nach_id(*alt, *id) : nullptr;
        // Comparing pointers first spares the text comparison when the key object is still the
        // same one. The kept key can be dereferenced because entries without a key are removed
        // before the list is stored.
        if (k && ((*k)->schluessel == s || *(*k)->schluessel == *s))
            jetzt.emplace_back(*id, *k);
        else
            antworten.push_back(*id);
    }
    auto gelesen = a->auftraege(antworten, db.gespraech);
    if (!gelesen) return std::unexpected(gelesen.error());
    for (auto id : antworten) {
        const auto g = gelesen->find(id);
        auto s = schluessel(id);
        // An answer with a key but no job is entered too, so that the next poll need not look for
        // its job again. With neither there is nothing to keep.
        if (s || g != gelesen->end())
            jetzt.emplace_back(
                id, std::make_shared<const Antwortauftrag>(Antwortauftrag{
                        std::move(s), g != gelesen->end() ? std::optional(g->second) : std::nullopt,
                        std::nullopt}));
    }
    // Kept and newly read entries were appended in two runs, so the list has to be put in order
    // before it is searched by id below.
    nach_id_ordnen(jetzt);
    for (std::size_t i = 0; i < nachrichten.size(); ++i) {
        const auto& n = nachrichten[i];
        if (n.ist("briefing")) {
            const auto* text = n.text;
            if (!text) continue;
            auto wert = json_lesen(*text);
            // Text that is no JSON is left visible, since it names no mailbox. Places are pushed
            // in ascending order.
            if (wert && briefing_nennt_fremde_postfaecher(*wert, *set)) veraltet.push_back(i);
        } else if (n.ist("assistent")) {
            const auto id = n.id;
            auto* auftrag = id ? nach_id(jetzt, *id) : nullptr;
            if (!auftrag || !(*auftrag)->auftrag) continue;
            // Only the names are kept, so they are compared with the current set on every call; an
            // empty inner value means the job had no content.
            if (const auto& nennung = (*auftrag)->nennung) {
                if (*nennung && nennt_fremde(**nennung, *set)) veraltet.push_back(i);
                continue;
            }
            // What the job names is found once and kept with its answer's entry.
            auto antwort = std::make_shared<Antwortauftrag>(**auftrag);
            // Works on a copy because the entry may be shared with the previous poll's list; the
            // copy takes its place in `jetzt` only when the check succeeded.
            auto v = auftrag_veraltet(db, *a, *antwort->auftrag, *set, &antwort->nennung);
            if (!v) return std::unexpected(v.error());
            if (*v) veraltet.push_back(i);
            *auftrag = std::move(antwort);
        }
    }
    if (auto c = lesen->commit(); !c) return std::unexpected(c.error());
    if (marken) {
        // Without a key a later poll could not tell whether the entry is still valid. This also
        // upholds what the key comparison above relies on.
        std::erase_if(jetzt, [](const auto& x) {
            return !x.second->schluessel || x.second->schluessel->empty();
        });
        antwortauftraege.ablegen(db.datenordner, db.gespraech, 0,
                                 std::make_shared<const Antwortauftraege>(std::move(jetzt)));
    }
    return veraltet;
}

// Replaces role and text and leaves the message's other fields as they are. A 'briefing' message
// becomes an assistant message, so the notice is no longer taken for briefing JSON.
void briefing_verbergen(json& nachricht) {
    nachricht["rolle"] = "assistent";
    nachricht["text"] = veraltet_hinweistext();
}

Ergebnis<void> briefing_nachricht_ausblenden(MitarbeiterDb& db, app::Betrieb& b,
                                             json& nachrichten) {
    if (!b.leser || !nachrichten.is_array()) return {};
    auto veraltet = veraltete_briefings_finden(db, b, nachrichten_ansehen(nachrichten));
    if (!veraltet) return std::unexpected(veraltet.error());
    // The places stay valid while they are worked through, because messages are rewritten in place
    // and none is added or removed.
    for (const auto i : *veraltet) briefing_verbergen(nachrichten[i]);
    return {};
}

kontext::Verlaufsregel briefing_verlaufsregel(MitarbeiterDb& db, app::Betrieb& b) {
    // Holds `db` and `b` by reference, so both must outlive the returned rule.
    return [&db, &b](std::vector<kontext::Verlaufsnachricht>& nachrichten) {
        return kontext::als_json_umschreiben(
            nachrichten, [&](json& liste) { return briefing_nachricht_ausblenden(db, b, liste); });
    };
}

}  // namespace kelvo::mitarbeiter

/*
 * Turns calendar tool results into checked facts about events and holds the model's answers
 * against them. kalenderabfrage_zeitraum turns the local bounds of a read into milliseconds;
 * afterwards kalenderergebnisse_anreichern walks the dialog, writes a calendarTime block into each
 * event it recognises and collects the same blocks as facts. kalenderantwort_pruefen compares an
 * answer with these facts line by line and gives the first objection, or nothing.
 * kalenderantwort_halten uses this on a fresh answer, asking again twice before it puts the
 * evidence text in its place, while kalenderbelege_finden and kalenderbelege_anhaengen do it for
 * stored answers of a conversation. The latter pair share kalendervorrat, which keeps finished
 * checks so that unchanged answers need not be checked again.
 */
#include "mitarbeiter/kalender_chat/kalenderfakten.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <unordered_map>

#include <date/date.h>
#include <fmt/format.h>

#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/json.hpp"
#include "core/json_felder.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/zeilenfolge.hpp"
#include "mitarbeiter/speicher/zeilenvorrat.hpp"
#include "mitarbeiter/vorschau/ortszeit.hpp"
#include "mitarbeiter/werkzeuge/argumente.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "mitarbeiter/werkzeuge/werkzeugklassen.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

namespace {

// Monday comes first, so an ISO weekday from 1 to 7 minus one is the index.
constexpr std::array<std::string_view, 7> kWochentage{
    "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"};
constexpr std::string_view kZoneUngueltig = "Kalenderzeitzone ist ungültig.";
constexpr std::int64_t kTagMs = 86'400'000;

bool ziffer(char c) { return c >= '0' && c <= '9'; }

// Checks nothing itself: callers pass only digits, at most four of them, so the sum cannot
// overflow an int.
int zahl(std::string_view t) {
    int n = 0;
    for (char c : t) n = n * 10 + (c - '0');
    return n;
}

// An empty text passes too, so callers settle the length beforehand.
bool ziffern(std::string_view t) { return std::all_of(t.begin(), t.end(), ziffer); }

// Days since 1970 of a valid calendar date.
std::optional<std::int64_t> tage(int jahr, int monat, int tag) {
    const date::year_month_day ymd{date::year{jahr}, date::month{static_cast<unsigned>(monat)},
                                   date::day{static_cast<unsigned>(tag)}};
    // Refuses days that do not exist, such as 29.02.2026 or a month 13, before the conversion to a
    // day count.
    if (!ymd.ok()) return std::nullopt;
    return date::sys_days{ymd}.time_since_epoch().count();
}

// "JJJJ-MM-TT" or "JJJJ-MM-TTTHH:MM" as local milliseconds.
std::optional<std::int64_t> lokale_grenze(std::string_view t) {
    // The length is settled first, which keeps the fixed positions below within the text. Seconds
    // or a zone suffix make the text too long and are refused.
    if (t.size() != 10 && t.size() != 16) return std::nullopt;
    if (!ziffern(t.substr(0, 4)) || t[4] != '-' || !ziffern(t.substr(5, 2)) || t[7] != '-' ||
        !ziffern(t.substr(8, 2)))
        return std::nullopt;
    const auto tag = tage(zahl(t.substr(0, 4)), zahl(t.substr(5, 2)), zahl(t.substr(8, 2)));
    if (!tag) return std::nullopt;
    // Counts the wall clock as if it were UTC; the zone comes in only with aufloesen.
    // "2026-10-21T10:00" is day 20747, so 1,792,540,800,000 plus 36,000,000 gives
    // 1,792,576,800,000. In Berlin, two hours ahead on that day, this becomes the instant
    // 1,792,569,600,000.
    std::int64_t ms = *tag * kTagMs;
    if (t.size() == 16) {
        if (t[10] != 'T' || !ziffern(t.substr(11, 2)) || t[13] != ':' || !ziffern(t.substr(14, 2)))
            return std::nullopt;
        const int h = zahl(t.substr(11, 2));
        const int m = zahl(t.substr(14, 2));
        // 24:00 is no valid bound here, although uhrzeiten_im_text accepts it in an answer.
        if (h > 23 || m > 59) return std::nullopt;
        ms += (h * 60 + m) * std::int64_t{60'000};
    }
    return ms;
}

// "%d.%m.%Y" as days since 1970.
std::optional<std::int64_t> datum_lesen(std::string_view t) {
    if (t.size() != 10 || !ziffern(t.substr(0, 2)) || t[2] != '.' || !ziffern(t.substr(3, 2)) ||
        t[5] != '.' || !ziffern(t.substr(6, 4)))
        return std::nullopt;
    // The text has the day first, tage wants the year first.
    return tage(zahl(t.substr(6, 4)), zahl(t.substr(3, 2)), zahl(t.substr(0, 2)));
}

// The second name counts only if the first yields no integer, so German keys win when an entry has
// both.
std::optional<std::int64_t> zeitpunkt(const json& o, const char* erst, const char* sonst) {
    if (auto v = json_ganzzahl(o, erst)) return v;
    return json_ganzzahl(o, sonst);
}

// An object counts as an event only with a beginning, an end and a title that is not empty;
// anything else gives no fact and is no error. This lets kalenderzeit_eintragen try every object
// it meets.
std::optional<json> fakt_bilden(const json& o, const std::string& konto,
                                const core::Zeitzone& zone) {
    const auto beginn = zeitpunkt(o, "beginnMs", "startMs");
    const auto ende = zeitpunkt(o, "endeMs", "endMs");
    if (!beginn || !ende) return std::nullopt;
    const std::string* titel = core::json::textfeld(o, "titel");
    if (!titel) titel = core::json::textfeld(o, "title");
    if (!titel || titel->empty()) return std::nullopt;
    const auto a = lokalzeit(zone, *beginn);
    const auto b = lokalzeit(zone, *ende);
    if (!a || !b) return std::nullopt;
    bool ganztaegig = false;
    // A value that is no boolean is passed over and allDay is asked instead; without either the
    // event counts as timed.
    if (const auto* g = core::json::feld(o, "ganztaegig"); g && g->is_boolean())
        ganztaegig = g->get<bool>();
    else if (const auto* g2 = core::json::feld(o, "allDay"); g2 && g2->is_boolean())
        ganztaegig = g2->get<bool>();
    // The account named in the entry itself goes before the one the tool was called with.
    const auto* eigenes = core::json::textfeld(o, "konto");
    const std::string wochentag(kWochentage[a->wochentag - 1]);
    const std::string datum = datum_text(*a);
    const std::string enddatum = datum_text(*b);
    std::string anzeige;
    // The Teammeeting from 10:00 to 11:00 becomes "Mittwoch, 21.10.2026 · 10:00–11:00 Uhr
    // (Europe/Berlin)". Whether the end needs its own date is decided by the local days, not by
    // the duration: 23:30 to 00:30 names both.
    if (ganztaegig)
        anzeige = fmt::format("{}, {} · ganztägig", wochentag, datum);
    else if (a->tage == b->tage)
        anzeige = fmt::format("{}, {} · {}–{} Uhr ({})", wochentag, datum, uhrzeit_text(*a),
                              uhrzeit_text(*b), zone.name());
    else
        anzeige = fmt::format("{}, {} · {} Uhr bis {} · {} Uhr ({})", wochentag, datum,
                              uhrzeit_text(*a), enddatum, uhrzeit_text(*b), zone.name());
    // date and endDate are read back by datum_lesen in termin_am_datum, and the times are compared
    // as text in uhrzeit_passt. A change of their format here has to be made there as well, or
    // correct answers would be refused.
    return json{{"title", *titel},
                {"account", eigenes ? *eigenes : konto},
                {"date", datum},
                {"endDate", enddatum},
                {"weekday", wochentag},
                {"startTime", ganztaegig ? json(nullptr) : json(uhrzeit_text(*a))},
                {"endTime", ganztaegig ? json(nullptr) : json(uhrzeit_text(*b))},
                {"allDay", ganztaegig},
                {"display", anzeige},
                {"timezone", zone.name()}};
}

// stelle is the byte offset in the line, tage the days since 1970; the other three serve only the
// text of the correction.
struct Datumsangabe {
    std::size_t stelle = 0;
    std::int64_t tage = 0;
    int jahr = 0;
    unsigned monat = 0;
    unsigned tag = 0;
};

std::vector<Datumsangabe> datumsangaben_finden(std::string_view z) {
    std::vector<Datumsangabe> aus;
    // Adding to i rather than subtracting from the size keeps lines shorter than ten bytes from
    // wrapping around.
    for (std::size_t i = 0; i + 10 <= z.size(); ++i) {
        // A digit directly before or after means the ten characters are part of a longer number:
        // in "121.10.2026" the date at offset 1 is not taken.
        if (i > 0 && ziffer(z[i - 1])) continue;
        if (i + 10 < z.size() && ziffer(z[i + 10])) continue;
        const auto t = datum_lesen(z.substr(i, 10));
        if (!t) continue;
        aus.push_back({i, *t, zahl(z.substr(i + 6, 4)),
                       static_cast<unsigned>(zahl(z.substr(i + 3, 2))),
                       static_cast<unsigned>(zahl(z.substr(i, 2)))});
    }
    return aus;
}

// At most `n` characters of the text.
std::string_view zeichen_kappen(std::string_view t, std::size_t n) {
    // i moves over a lead byte and then its continuation bytes, so the cut never falls inside a
    // UTF-8 character.
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < t.size(); ++k) {
        ++i;
        while (i < t.size() && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) ++i;
    }
    return t.substr(0, i);
}

// Looks for a weekday near the date that is not the date's own. In "Donnerstag, 21.10.2026" the
// date stands at byte 12, the window starts with the line, and Donnerstag is found where the true
// day is Mittwoch, so the correction names 2026-10-21 as a Mittwoch. A date without a weekday
// nearby raises no objection.
std::optional<std::string> wochentag_pruefen(std::string_view zeile, const Datumsangabe& d) {
    std::size_t anfang = 0;
    // Twenty bytes back may land in the middle of a multi-byte character; such a start is not
    // used.
    if (d.stelle >= 20 && (static_cast<unsigned char>(zeile[d.stelle - 20]) & 0xC0) != 0x80)
        anfang = d.stelle - 20;
    const auto fenster = zeichen_kappen(zeile.substr(anfang), 45);
    const auto wahr =
        kWochentage[date::weekday{date::sys_days{date::days{d.tage}}}.iso_encoding() - 1];
    for (const auto name : kWochentage)
        if (fenster.find(name) != std::string_view::npos && name != wahr)
            return fmt::format(
                "Der {:04}-{:02}-{:02} ist ein {}. Wochentage aus calendarTime "
                "übernehmen.",
                d.jahr, d.monat, d.tag, wahr);
    return std::nullopt;
}

// zeile_klein must already be lower case, as only the title is converted here. Titles under five
// characters are never looked for, since they easily turn up inside other words: "Urlaub" counts,
// "Arzt" does not.
bool termin_erwaehnt(const json& fakt, const std::string& zeile_klein) {
    const auto* titel = core::json::textfeld(fakt, "title");
    if (!titel || core::utf8::zeichen_zahl(*titel) < 5) return false;
    return zeile_klein.find(core::klein(*titel)) != std::string::npos;
}

// Both dates are local days. An all-day Urlaub with date 21.10. and endDate 23.10. covers the 21st
// and 22nd but not the 23rd. The test for von before bis keeps an all-day event whose two dates
// are equal on its one day, which an exclusive end would leave with none.
bool termin_am_datum(const json& fakt, std::int64_t tag) {
    const auto* d = core::json::textfeld(fakt, "date");
    const auto* e = core::json::textfeld(fakt, "endDate");
    const auto von = d ? datum_lesen(*d) : std::nullopt;
    const auto bis = e ? datum_lesen(*e) : std::nullopt;
    if (!von || !bis) return false;
    if (*von > tag) return false;
    // The end date of a multi-day all-day event is exclusive.
    if (core::json::feld(fakt, "allDay") && *core::json::feld(fakt, "allDay") == true &&
        *von < *bis)
        return tag < *bis;
    // For a timed event the end day belongs to it, so one running past midnight may be named under
    // either date.
    return tag <= *bis;
}

std::vector<json> termine_am_datum_filtern(std::vector<json> fakten,
                                           std::optional<std::int64_t> tag) {
    // As long as the answer has named no date, nothing can be assigned wrongly and all events
    // stay.
    if (!tag) return fakten;
    std::erase_if(fakten, [&](const json& f) { return !termin_am_datum(f, *tag); });
    return fakten;
}

// Needs at least one time in zeiten. The first is taken as the start and the second as the end;
// further ones are not compared. One fitting event is enough, and an all-day event never fits a
// time.
bool uhrzeit_passt(const std::vector<json>& fakten, const std::vector<std::string>& zeiten) {
    return std::any_of(fakten.begin(), fakten.end(), [&](const json& f) {
        if (f.value("allDay", false) == true) return false;
        if (f.value("startTime", json()) != zeiten[0]) return false;
        return zeiten.size() < 2 || f.value("endTime", json()) == zeiten[1];
    });
}

// The local bounds of a calendar read; a value that is no text reads as missing.
struct Ortsgrenzen {
    std::optional<std::string> fromLocal;
    std::optional<std::string> toLocal;
    static constexpr auto json_fields() {
        return core::json::record("Ortsgrenzen",
                                  core::json::field("fromLocal", &Ortsgrenzen::fromLocal),
                                  core::json::field("toLocal", &Ortsgrenzen::toLocal))
            .lenient();
    }
};

}  // namespace

// Gives the times as "HH:MM", the form startTime and endTime are compared in: "9:30" becomes
// "09:30" and "24:00" becomes "00:00". The result keeps the order of the text, on which
// uhrzeit_passt relies.
std::vector<std::string> uhrzeiten_im_text(std::string_view z) {
    std::vector<std::string> aus;
    std::size_t i = 0;
    while (i < z.size()) {
        if (!ziffer(z[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < z.size() && ziffer(z[j])) ++j;
        // The run of digits is measured as a whole, so the tail of a longer number such as
        // "2026:15" is not read as an hour.
        const std::size_t lauf = j - i;
        if (lauf <= 2 && j + 2 < z.size() && z[j] == ':' && ziffer(z[j + 1]) && ziffer(z[j + 2])) {
            const int h = zahl(z.substr(i, lauf));
            const int m = zahl(z.substr(j + 1, 2));
            if (h <= 24 && m <= 59) {
                aus.push_back(fmt::format("{:02}:{:02}", h == 24 ? 0 : h, m));
                // Continues behind the minutes; in "10:00:30" the seconds then stand alone and
                // give no second time.
                i = j + 3;
                continue;
            }
        }
        i = j;
    }
    return aus;
}

// Works on argumente in place and leaves it untouched for tools without mitarbeiter_ortszeit and
// for calls with neither local bound. After an error argumente may already hold vonMs or bisMs
// beside the local bounds, so it should not be used for the call.
Ergebnis<void> kalenderabfrage_zeitraum(std::string_view werkzeug, json& argumente,
                                        std::string_view zone_name) {
    const auto* karte = app::werkzeugruf::kern_werkzeugdefinition_finden(werkzeug);
    // Either bound of any kind asks for the conversion.
    if (!karte || !karte->mitarbeiter_ortszeit || !argumente.is_object() ||
        (!core::json::has_argument(argumente, "fromLocal") &&
         !core::json::has_argument(argumente, "toLocal")))
        return {};
    const auto zone = core::Zeitzone::nach_name(zone_name);
    if (!zone) return kontext::ohne_art(std::string(kZoneUngueltig));
    const auto grenzen = angaben_lesen<Ortsgrenzen>(argumente);
    for (const auto& [von, nach] :
         {std::pair{&Ortsgrenzen::fromLocal, "vonMs"}, std::pair{&Ortsgrenzen::toLocal, "bisMs"}}) {
        const auto& text = grenzen.*von;
        // One bound alone is not enough: the missing one ends here with the request for both.
        if (!text)
            return kontext::ohne_art(std::string(
                "Für die Kalenderabfrage fromLocal und toLocal im Format JJJJ-MM-TT oder "
                "JJJJ-MM-TTTHH:MM angeben."));
        const auto lokal = lokale_grenze(*text);
        if (!lokal)
            return kontext::ohne_art(
                std::string("Kalendergrenze ist kein gültiges lokales Datum."));
        // In Berlin 2026-10-25T02:30 occurs twice and 2026-03-29T02:30 not at all; neither names
        // one instant, so the model has to choose another bound.
        const auto a = zone->aufloesen(*lokal);
        if (a.art != core::Zeitzone::Aufloesung::Art::Eindeutig)
            return kontext::ohne_art(std::string(
                "Die lokale Uhrzeit ist bei der Zeitumstellung nicht eindeutig oder existiert "
                "nicht. Bitte einen eindeutigen Abfragezeitraum wählen."));
        argumente[nach] = a.erster_ms;
    }
    // Without the local bounds a second run over the same arguments returns early and changes
    // nothing.
    argumente.erase("fromLocal");
    argumente.erase("toLocal");
    // Equal bounds are refused as well. A read of the whole 21st needs 2026-10-21 and 2026-10-22.
    if (argumente["vonMs"].get<std::int64_t>() >= argumente["bisMs"].get<std::int64_t>())
        return kontext::ohne_art(
            std::string("Das Ende der Kalenderabfrage muss nach dem Beginn liegen."));
    return {};
}

// Goes through arrays and objects at any depth, so events are found whatever the result wraps them
// in. wert gains the blocks, fakten collects them over several calls.
void kalenderzeit_eintragen(json& wert, const std::string& konto, const core::Zeitzone& zone,
                            std::vector<json>& fakten) {
    if (wert.is_array()) {
        for (auto& e : wert) kalenderzeit_eintragen(e, konto, zone, fakten);
        return;
    }
    if (!wert.is_object()) return;
    if (auto fakt = fakt_bilden(wert, konto, zone)) {
        // The same event often comes back from repeated reads; it is kept once. The copy into
        // fakten has to come before the move below.
        if (std::find(fakten.begin(), fakten.end(), *fakt) == fakten.end()) fakten.push_back(*fakt);
        wert["calendarTime"] = std::move(*fakt);
    }
    // Entries below an event are searched too, but not the block just written.
    for (auto& [schluessel, kind] : wert.items())
        if (schluessel != "calendarTime") kalenderzeit_eintragen(kind, konto, zone, fakten);
}

// Changes dialog: a result that was processed is afterwards compact JSON text with the
// calendarTime blocks in it. Callers that must keep the stored dialog pass a copy.
Ergebnis<std::vector<json>> kalenderergebnisse_anreichern(json& dialog,
                                                          std::string_view zone_name) {
    const auto zone = core::Zeitzone::nach_name(zone_name);
    if (!zone) return kontext::ohne_art(std::string(kZoneUngueltig));
    std::vector<json> fakten;
    if (!dialog.is_array()) return fakten;
    // A call and its result are neighbours, the call at i - 1 and the result at i, hence the start
    // at 1.
    for (std::size_t i = 1; i < dialog.size(); ++i) {
        const auto* werkzeug = core::json::textfeld(dialog[i - 1], "werkzeug");
        if (!werkzeug ||
            (!werkzeug->starts_with("kalender.") && !hat_weg(*werkzeug, Weg::Briefing)))
            continue;
        const auto* argumente = core::json::feld(dialog[i - 1], "argumente");
        const auto* k = argumente ? core::json::textfeld(*argumente, "konto") : nullptr;
        const std::string konto = k ? *k : std::string();
        if (!dialog[i].is_object()) continue;
        json wert;
        if (const auto* e = core::json::feld(dialog[i], "ergebnis")) {
            if (e->is_string()) {
                auto gelesen = core::json::parse(e->get_ref<const std::string&>());
                // A result that is no JSON, such as plain text, stays as it is and yields no
                // facts.
                if (!gelesen) continue;
                wert = std::move(*gelesen);
            } else {
                wert = *e;
            }
        }
        kalenderzeit_eintragen(wert, konto, *zone, fakten);
        dialog[i]["ergebnis"] = json_kompakt(wert);
    }
    return fakten;
}

// No value means no objection. Without facts nothing is checked, not even a weekday.
std::optional<std::string> kalenderantwort_pruefen(std::string_view antwort,
                                                   const std::vector<json>& fakten) {
    if (fakten.empty()) return std::nullopt;
    // Outlives the line: a date in a heading holds for the events listed below it until another
    // date is named. If a line has several dates, the last one counts.
    std::optional<std::int64_t> datum;
    std::size_t anfang = 0;
    // Each round sets anfang past the line's end, so after the last line it is size + 1 and the
    // loop stops, also for an empty answer.
    while (anfang <= antwort.size()) {
        auto ende = antwort.find('\n', anfang);
        if (ende == std::string_view::npos) ende = antwort.size();
        std::string_view zeile = antwort.substr(anfang, ende - anfang);
        if (zeile.ends_with('\r')) zeile.remove_suffix(1);
        anfang = ende + 1;
        for (const auto& d : datumsangaben_finden(zeile)) {
            datum = d.tage;
            if (auto f = wochentag_pruefen(zeile, d)) return f;
        }
        const std::string klein = core::klein(zeile);
        std::vector<json> genannt;
        for (const auto& f : fakten)
            if (termin_erwaehnt(f, klein)) genannt.push_back(f);
        if (genannt.empty()) continue;
        // Several events may share a title; only those on the named date go on to the time check.
        // A Teammeeting of the 21st named under 22.10.2026 leaves none and is refused.
        const auto passend = termine_am_datum_filtern(std::move(genannt), datum);
        if (passend.empty())
            return std::string(
                "Ein Termin wurde einem anderen Datum zugeordnet. Nicht Termine aus anderen Tagen "
                "übernehmen; den gewünschten Zeitraum gezielt neu lesen.");
        const auto zeiten = uhrzeiten_im_text(zeile);
        // A line without times passes. "Teammeeting 10:00–11:30" fails for an event ending at
        // 11:00, as does any time beside an all-day event.
        if (!zeiten.empty() && !uhrzeit_passt(passend, zeiten))
            return std::string(
                "Uhrzeit oder Ganztagsangabe passt nicht zum gelesenen Termin. "
                "calendarTime.display unverändert übernehmen; ganztägige Termine ohne Uhrzeit "
                "nennen.");
    }
    return std::nullopt;
}

std::string kalenderbelege_text(const std::vector<json>& fakten) {
    std::string text = "Diese Zeitangaben sind durch die gelesenen Kalendereinträge belegt:\n\n";
    const auto feld = [](const json& f, const char* k, const char* sonst) {
        const auto* t = core::json::textfeld(f, k);
        return t ? *t : std::string(sonst);
    };
    for (const auto& f : fakten)
        text += "- **" + feld(f, "title", "Termin") + "** · " + feld(f, "display", "") +
                " · Postfach: " + feld(f, "account", "") + "\n";
    text += "\nDie Verfügbarkeit an weiteren Tagen ist damit noch nicht bestätigt.";
    return text;
}

// Gives the text to show, either the answer or the evidence in its place. An empty optional is no
// error: it means the answer was refused, the reason now stands in inhalt's dialog and the model
// is to be asked again.
Ergebnis<std::optional<std::string>> kalenderantwort_halten(const Werkzeugregister& r, json& inhalt,
                                                            std::string antwort,
                                                            std::string_view zone) {
    // The reference outlives the insertion of calendarAnswerCorrections below because
    // nlohmann::json keeps object members in a std::map.
    auto& dialog = inhalt["dialog"];
    if (!dialog.is_array()) dialog = json::array();
    const std::vector<json> eintraege(dialog.begin(), dialog.end());
    // Once the job has changed the calendar, the facts read may no longer describe it, so the
    // answer passes unchecked.
    if (kalenderaenderung_enthalten(r, eintraege)) return antwort;
    // The facts are drawn from a copy, which leaves the results in the job's dialog as they were.
    json kopie = dialog;
    auto fakten = kalenderergebnisse_anreichern(kopie, zone);
    if (!fakten) return std::unexpected(fakten.error());
    const auto korrektur = kalenderantwort_pruefen(antwort, *fakten);
    if (!korrektur) return antwort;
    const auto bisher = json_ganzzahl(inhalt, "calendarAnswerCorrections");
    // A missing or negative count starts at 1. Refusals one and two add a hint to the dialog, the
    // third returns the evidence.
    const std::int64_t n = bisher && *bisher >= 0 ? *bisher + 1 : 1;
    inhalt["calendarAnswerCorrections"] = n;
    // After two refusals the answer is not asked for again but replaced.
    if (n >= 3) return kalenderbelege_text(*fakten);
    dialog.push_back({{"calendarAnswerRejected", *korrektur},
                      {"hint", kKalenderantwortHinweis},
                      {"calendarEvidence", *fakten}});
    return std::optional<std::string>{};
}

namespace {

// An answer's check, kept with what it was made from: the markers of its row and its job's row,
// and the text shown (which may differ from the row's: the files' line).
struct Kalenderbeleg {
    std::string marke;
    std::optional<std::string> text;
    json ersatz;  // the text that replaces the answer's, else null
};
// A conversation's checks by answer, sorted, with the registry and the zone they were made under.
struct Kalenderbelege {
    // Compared by address only, never used to reach the registry.
    const Werkzeugregister* reg = nullptr;
    std::string zone;
    std::vector<std::pair<std::int64_t, std::shared_ptr<const Kalenderbeleg>>> eintraege;
};
// The stored states are const and shared, so a new state can take over single checks from the old
// one without copying them.
Gespraechsvorrat<Kalenderbelege> kalendervorrat;

}  // namespace

// Gives the index in nachrichten and the new text for each answer to be replaced; the messages
// themselves stay unchanged.
Ergebnis<std::vector<std::pair<std::size_t, std::string>>> kalenderbelege_finden(
    const Werkzeugregister& r, MitarbeiterDb& db, const std::vector<Nachrichtenblick>& nachrichten,
    const std::string& zone, bool vorrat, const Markenliste* gelesen) {
    std::vector<std::pair<std::size_t, std::string>> ersetzt;
    // One snapshot for the markers and the jobs read. Markers given were read before it: a job
    // written since is read under its older key, which no later read gives again.
    auto t = store::Transaktion::beginnen(db.verbindung);
    if (!t) return kontext::aus_speicher(t.error());
    std::unordered_map<std::int64_t, std::string> eigene;
    // Null means there is no marker to compare with. Such an answer is checked afresh and its
    // check is not kept.
    const auto marke = [&](std::int64_t id) -> const std::string* {
        if (gelesen) {
            const auto* m = nach_id(*gelesen, id);
            return m ? m->get() : nullptr;
        }
        const auto m = eigene.find(id);
        return m == eigene.end() ? nullptr : &m->second;
    };
    if (vorrat && !gelesen) {
        json antworten = json::array();
        for (const auto& n : nachrichten)
            if (n.ist("assistent") && n.id) antworten.push_back(*n.id);
        if (auto m = antwortmarken_lesen(db, antworten, eigene); !m)
            return std::unexpected(m.error());
    }
    auto alt = vorrat ? kalendervorrat.nehmen(db.datenordner, db.gespraech) : nullptr;
    // Which tools count as reading depends on the registry, and dates and times on the zone, so
    // checks made under others are dropped.
    if (alt && (alt->reg != &r || alt->zone != zone)) alt = nullptr;
    // Built anew from the messages given, so checks of answers no longer among them fall away.
    Kalenderbelege jetzt{&r, zone, {}};
    for (std::size_t i = 0; i < nachrichten.size(); ++i) {
        const auto& n = nachrichten[i];
        if (!n.ist("assistent") || !n.id) continue;
        const auto id = *n.id;
        const auto* text = n.text;
        const auto* m = marke(id);
        std::shared_ptr<const Kalenderbeleg> beleg;
        // Reuse needs the same marker and the same shown text; a missing text matches only a
        // missing one.
        if (const auto* k = m && alt ? nach_id(alt->eintraege, id) : nullptr;
            k && (*k)->marke == *m && ((*k)->text ? text && *(*k)->text == *text : !text))
            beleg = *k;
        if (!beleg) {
            // Null leaves the answer as it is, a string replaces it, and an error ends the whole
            // search. An answer without a job, or with a job whose content has no readable dialog,
            // counts as null.
            auto geprueft = [&]() -> Ergebnis<json> {
                auto inhalt = chatinhalt_der_nachricht(db, id);
                if (!inhalt) return std::unexpected(inhalt.error());
                if (!*inhalt) return json();
                auto wert = core::json::parse(**inhalt);
                if (!wert) return json();
                auto it = wert->find("dialog");
                if (it == wert->end() || !it->is_array()) return json();
                // A single calendar tool that does more than read is enough to leave the answer
                // alone, as with kalender.anlegen.
                const bool geaendert = std::any_of(it->begin(), it->end(), [&](const json& e) {
                    const auto* w = core::json::textfeld(e, "werkzeug");
                    return w && w->starts_with("kalender.") &&
                           !eingebautes_werkzeug_ist_lesend(r, *w);
                });
                if (geaendert) return json();
                // Enriches only the dialog parsed just now; nothing is written back to the job.
                auto fakten = kalenderergebnisse_anreichern(*it, zone);
                if (!fakten) return std::unexpected(fakten.error());
                if (kalenderantwort_pruefen(text ? *text : std::string(), *fakten))
                    return json(kalenderbelege_text(*fakten));
                return json();
            }();
            if (!geprueft) return std::unexpected(geprueft.error());
            beleg = std::make_shared<const Kalenderbeleg>(Kalenderbeleg{
                m ? *m : std::string(), text ? std::optional<std::string>(*text) : std::nullopt,
                std::move(*geprueft)});
        }
        // Has to come before the next line, which moves beleg away.
        if (beleg->ersatz.is_string()) ersetzt.emplace_back(i, beleg->ersatz.get<std::string>());
        if (m) jetzt.eintraege.emplace_back(id, std::move(beleg));
    }
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    // Reached only when every answer was checked, so a failed run leaves no partial state behind.
    if (vorrat) {
        // Messages may come in any order, while the kept checks are looked up by id in a sorted
        // list.
        nach_id_ordnen(jetzt.eintraege);
        kalendervorrat.ablegen(db.datenordner, db.gespraech, 0,
                               std::make_shared<const Kalenderbelege>(std::move(jetzt)));
    }
    return ersetzt;
}

Ergebnis<void> kalenderbelege_anhaengen(const Werkzeugregister& r, MitarbeiterDb& db,
                                        json& nachrichten, bool vorrat) {
    // Only the zone is read, so the record as stored will do.
    auto einstellungen = gespeicherte_einstellungen_laden(db);
    if (!einstellungen) return std::unexpected(einstellungen.error());
    if (!nachrichten.is_array()) return {};
    auto ersetzt = kalenderbelege_finden(r, db, nachrichten_ansehen(nachrichten),
                                         einstellungen->briefing.zeitzone, vorrat);
    if (!ersetzt) return std::unexpected(ersetzt.error());
    // Only the list passed in gets the evidence text; the indexes still hold because no message
    // was added or removed.
    for (auto& [i, text] : *ersetzt) nachrichten[i]["text"] = std::move(text);
    return {};
}

}  // namespace kelvo::mitarbeiter

/*
 * Decides what happens to an answer or call that does not fit the job, and formats the current
 * local time as German text. An answer that is nothing but a status phrase is held against the
 * data the dialog already contains: the first time it is rejected with a hint, the next time it is
 * replaced by an excerpt of that data. A call not allowed in a chat-only check is likewise
 * answered once in the dialog and then refused for good. Both remember the first time in a field
 * of the job's content, so that content has to be kept between steps.
 */
#include "mitarbeiter/lauf/antwortpruefung.hpp"

#include <array>

#include <date/date.h>
#include <fmt/format.h>

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeitzone.hpp"
#include "mitarbeiter/speicher/gespraeche/eintraege.hpp"
#include "mitarbeiter/werkzeuge/werkzeugklassen.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

namespace {

// Compared with the output of `normalisieren`, so an entry must be in lower case and without ASCII
// punctuation at either end, or it can never match.
constexpr std::array<std::string_view, 14> kStatusphrasen{
    "",
    "fertig",
    "erledigt",
    "alles erledigt",
    "hier sind die daten",
    "abfrage erfolgreich",
    "der auftrag ist erledigt",
    "die änderung ist erledigt",
    "die daten wurden abgerufen",
    "die änderungen sind erledigt",
    "die abfrage ist abgeschlossen",
    "die abfrage wurde ausgeführt",
    "ich habe die abfrage ausgeführt",
    "ich kann noch keine ausgeführte änderung bestätigen"};

constexpr std::string_view kAbgewiesen =
    "Die reine Statusmeldung beantwortet den Datenauftrag nicht.";
constexpr std::string_view kDatenHinweis =
    "Werte die bereits vorhandenen Ergebnisse aus und beantworte den Nutzerauftrag mit konkreten "
    "Daten, sinnvoller Tabelle oder klarer Einschränkung. Keine identische Abfrage wiederholen. "
    "Prüfe Umfang, Filter, Zeitraum und Folgeseiten: Summen, Statistiken und Stichproben ersetzen "
    "keine vollständige Liste. Fehlen dafür aktivierte Werkzeuge oder Daten, benenne genau diese "
    "Lücke. Das gilt für jede Anbindung, unabhängig vom Anbieter. Keine Änderungen als erledigt "
    "melden, wenn nur gelesen wurde.";
constexpr std::size_t kDatenZeichen = 10'000;

// Bytes of multi-byte UTF-8 characters lie above 0x7f and are never taken for punctuation, so
// stripping cannot cut an umlaut in half.
bool ascii_satzzeichen(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7f &&
           !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
}

// "**Fertig!**" becomes "fertig". Punctuation is stripped in one pass from each end, and the
// second trim removes blanks that lay behind it, as in "! fertig !". Punctuation inside the text
// stays.
std::string normalisieren(std::string_view antwort) {
    auto t = core::utf8::trimmen(antwort);
    while (!t.empty() && ascii_satzzeichen(t.front())) t.remove_prefix(1);
    while (!t.empty() && ascii_satzzeichen(t.back())) t.remove_suffix(1);
    const auto klein = core::klein(t);
    return std::string(core::utf8::trimmen(klein));
}

bool positive_ganzzahl(const json& inhalt, const char* schluessel) {
    const auto it = inhalt.find(schluessel);
    if (it == inhalt.end()) return false;
    // Asked first because is_number_integer is also true for unsigned numbers. Both kinds occur:
    // nlohmann parses a stored 1 as unsigned, while the plain 1 assigned below is signed.
    if (it->is_number_unsigned()) return it->get<std::uint64_t>() > 0;
    if (it->is_number_integer()) return it->get<std::int64_t>() > 0;
    return false;
}

// The excerpt goes into a fence of three backticks, and a backtick run in the data could close it
// early.
std::string gravis_ersetzen(std::string_view text) {
    std::string aus;
    aus.reserve(text.size());
    for (char c : text) {
        if (c == '`')
            aus += "ˋ";
        else
            aus += c;
    }
    return aus;
}

}  // namespace

// Returns the result's content if the pair is a successful reading call of a connection, otherwise
// nothing. A null result, an error field or `isError` set to true rules it out.
std::optional<json> ergebnisantwort_auswaehlen(const Anbindungswirkung& wirkung, const json& aufruf,
                                               const json& ergebnis) {
    if (!aufruf.is_object()) return std::nullopt;
    const auto w = aufruf.find("werkzeug");
    if (w == aufruf.end() || !w->is_string() ||
        !ist_anbindung_werkzeugname(w->get_ref<const std::string&>()))
        return std::nullopt;
    const json e = ergebnis.is_object() ? ergebnis.value("ergebnis", json()) : json();
    bool lesend = false;
    // The result's own flag decides when it is a boolean, even if it says false. `wirkung` is
    // asked only without such a flag, and with neither the call does not count as reading.
    if (e.is_object() && e.contains("readOnly") && e["readOnly"].is_boolean()) {
        lesend = e["readOnly"].get<bool>();
    } else if (wirkung) {
        const auto art = wirkung(w->get_ref<const std::string&>());
        lesend = art && *art == "lesen";
    }
    if (!lesend || e.is_null()) return std::nullopt;
    if (e.is_object()) {
        if (e.contains("fehler") || e.contains("error")) return std::nullopt;
        const auto i = e.find("inhalt");
        if (i != e.end() && i->is_object() && i->value("isError", json()) == true)
            return std::nullopt;
    }
    return e;
}

// Returns the text to send, or nothing when the answer was rejected and the model has to try
// again. Any answer that is more than a status phrase passes unchanged, as does a status phrase
// when no data was read.
std::optional<std::string> datenantwort_pruefen(json& inhalt, json& dialog,
                                                const Anbindungswirkung& wirkung,
                                                std::string_view antwort) {
    const auto form = normalisieren(antwort);
    bool status = false;
    for (auto p : kStatusphrasen) status = status || form == p;
    if (!status || !dialog.is_array()) return std::string(antwort);
    json daten = json::array();
    // Looks at each entry with its successor. Overlapping pairs do no harm, since a result has no
    // tool name and is skipped in the place of a call. Writing i + 1 also keeps an empty dialog
    // from wrapping below zero.
    for (std::size_t i = 0; i + 1 < dialog.size(); ++i)
        if (auto e = ergebnisantwort_auswaehlen(wirkung, dialog[i], dialog[i + 1]))
            daten.push_back(std::move(*e));
    if (daten.empty()) return std::string(antwort);
    if (inhalt.is_object() && positive_ganzzahl(inhalt, "dataAnswerCorrections")) {
        std::string verbunden;
        for (const auto& t : letzte_eintragstexte(daten, 3)) {
            if (!verbunden.empty()) verbunden += "\n\n";
            verbunden += t;
        }
        const auto zeichen = core::utf8::zeichen_zahl(verbunden);
        // Cut by characters before the backticks are replaced. The replacement is one character
        // for one, so the limit still holds, though the text may grow in bytes.
        const auto kern = gravis_ersetzen(core::utf8::zeichen_anfang(verbunden, kDatenZeichen));
        const std::string_view notiz = zeichen <= kDatenZeichen
                                           ? "die zurückgegebene Information"
                                           : "ein gekürzter Auszug; das vollständige Ergebnis "
                                             "bleibt gespeichert";
        return fmt::format(
            "Die Abfrage hat Daten geliefert. Eine passende Auswertung zu deinem Auftrag fehlt "
            "noch. Hier ist {}:\n\n```text\n{}\n```",
            notiz, kern);
    }
    // Remembered so that the next bare status phrase takes the branch above instead of starting
    // another round.
    inhalt["dataAnswerCorrections"] = 1;
    dialog.push_back({{"answerRejected", kAbgewiesen}, {"hint", kDatenHinweis}});
    return std::nullopt;
}

// The first refusal is written into the dialog and returns nothing; once the flag is set, the
// refusal text itself is returned.
std::optional<std::string> nur_chat_ablehnen(json& inhalt, json& dialog, std::string_view name,
                                             const json& argumente) {
    if (inhalt.is_object() && inhalt.value("chatOnlyRefused", json()) == true)
        return std::string(kNurChat);
    inhalt["chatOnlyRefused"] = true;
    if (!dialog.is_array()) dialog = json::array();
    dialog.push_back({{"werkzeug", name}, {"argumente", argumente}});
    // Follows the call directly, in the pair layout that datenantwort_pruefen reads. The `fehler`
    // field keeps it from being counted as data there.
    dialog.push_back(
        {{"ergebnis",
          {{"ausgefuehrt", false},
           {"fehler", std::string(kNurChat) +
                          " Sie wurde nicht ausgeführt und wird in dieser Prüfung auch nicht "
                          "ausgeführt. Schließe die Prüfung ohne sie ab."}}}});
    return std::nullopt;
}

std::expected<std::string, std::string> ortszeit_text(std::string_view zone,
                                                      std::int64_t jetzt_ms) {
    using namespace std::chrono;
    // Floor division, also before 1970.
    const auto boden = [](std::int64_t a, std::int64_t b) {
        // C++ division rounds toward zero: -1 / 1000 is 0 with remainder -1. The signs differ, so
        // 1 is taken off and the result is -1.
        return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
    };
    const std::int64_t sekunden = boden(jetzt_ms, 1000);
    // The date type holds years -32767 to 32767; a day outside is no time.
    constexpr std::int64_t kGrenzeTage = 11'000'000;
    // The bound is about 30,100 years either side of 1970, which leaves room for the zone's offset
    // added afterwards.
    if (boden(sekunden, 86'400) > kGrenzeTage || boden(sekunden, 86'400) < -kGrenzeTage)
        return std::unexpected(std::string("Ungültige aktuelle Zeit."));
    const auto z = core::Zeitzone::nach_name(zone);
    if (!z) return std::unexpected(std::string("Kalenderzeitzone ist ungültig."));
    const std::int64_t lokal_s = boden(z->lokal_aus_utc(sekunden * 1000), 1000);
    const auto tage = boden(lokal_s, 86'400);
    // Floor division keeps this between 0 and 86,399. A local time of 90,061 s gives day 1 and a
    // rest of 3,661, printed as Freitag, 02.01.1970 01:01.
    const auto rest = lokal_s - tage * 86'400;
    const date::sys_days tag{date::days{tage}};
    const date::year_month_day ymd{tag};
    const date::weekday wt{tag};
    constexpr std::array<std::string_view, 7> kWochentage{
        "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"};
    // iso_encoding counts from 1 for Monday to 7 for Sunday, hence the minus one. Seconds are
    // dropped, and the zone is printed as the caller wrote it.
    return fmt::format("{}, {:02}.{:02}.{:04} {:02}:{:02} ({})", kWochentage[wt.iso_encoding() - 1],
                       static_cast<unsigned>(ymd.day()), static_cast<unsigned>(ymd.month()),
                       static_cast<int>(ymd.year()), rest / 3600, (rest % 3600) / 60, zone);
}

}  // namespace kelvo::mitarbeiter

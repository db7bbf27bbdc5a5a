/*
 * Translates between recurrence rule text and the `Wiederholung` model. Writing emits the parts in
 * a fixed order and leaves out what the model does not need; reading splits the text at
 * semicolons, collects the parts in any order and judges the combination only after the last one.
 * Reading is strict: an unknown part or a bad value refuses the whole rule. UNTIL passes through
 * the ISO functions of zeit.hpp in both directions, which also check the calendar date.
 */
#include "core/zeit/wiederholung.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"

namespace kelvo::core {
namespace {

// Indexed by the numeric value of `Frequenz` when writing and cast back from the index when
// reading, so the order must match the enum.
constexpr std::array<std::string_view, 4> frequenz_woerter{"DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
// Same coupling with `Wochentag`: index 0 is Sunday.
constexpr std::array<std::string_view, 7> wochentag_codes{"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

// Changes ASCII letters only and does not depend on the locale. Keys and FREQ values go through
// it; weekday codes do not, so "mo" is refused.
std::string ascii_gross(std::string_view text) {
    std::string aus(text);
    for (char& c : aus) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return aus;
}

// An optional "+", then decimal digits only, within 32 bits unsigned.
std::optional<std::uint32_t> u32_lesen(std::string_view text) {
    // A "+" on its own leaves nothing and is refused by the next line.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t wert = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        wert = wert * 10 + static_cast<std::uint64_t>(c - '0');
        // Tested after each digit, so the 64-bit value never exceeds ten times the 32-bit maximum
        // plus 9 and cannot wrap.
        if (wert > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(wert);
}

// Only the digits count; 8 to 13 of them are a date, 14 or more a date-time,
// always in UTC whatever zone suffix the text carries.
std::optional<std::int64_t> until_lesen(std::string_view wert) {
    std::string ziffern;
    for (const char c : utf8::trimmen(wert)) {
        if (c >= '0' && c <= '9') ziffern.push_back(c);
    }
    if (ziffern.size() < 8) return std::nullopt;
    // A time without its seconds is dropped whole: "20240331T2200Z" has 12 digits and becomes
    // midnight, 20240331000000.
    if (ziffern.size() < 14) {
        ziffern.resize(8);
        ziffern.append("000000");
    } else {
        ziffern.resize(14);
    }
    // Rebuilt as ISO text so that `iso_zeit_zu_ms` refuses impossible values such as 30 February
    // or hour 25.
    std::string iso;
    iso.reserve(20);
    iso.append(ziffern, 0, 4).push_back('-');
    iso.append(ziffern, 4, 2).push_back('-');
    iso.append(ziffern, 6, 2).push_back('T');
    iso.append(ziffern, 8, 2).push_back(':');
    iso.append(ziffern, 10, 2).push_back(':');
    iso.append(ziffern, 12, 2).push_back('Z');
    return iso_zeit_zu_ms(iso);
}

// Needs an exact match, so an ordinal such as "1MO" gives no value.
std::optional<Wochentag> wochentag_lesen(std::string_view code) {
    for (std::size_t i = 0; i < wochentag_codes.size(); ++i) {
        if (code == wochentag_codes[i]) return static_cast<Wochentag>(i);
    }
    return std::nullopt;
}

}  // namespace

std::string rrule_schreiben(const Wiederholung& regel) {
    std::string aus = "FREQ=";
    aus.append(frequenz_woerter[static_cast<std::size_t>(regel.frequenz)]);
    // 1 is the default of the rule format and is left out; 0 is left out too and therefore reads
    // back as 1.
    if (regel.intervall >= 2) {
        aus.append(";INTERVAL=").append(std::to_string(regel.intervall));
    }
    if (regel.frequenz == Frequenz::Woechentlich && !regel.wochentage.empty()) {
        // Works on a copy because the rule is const; the result has each day once, Sunday first.
        std::vector<Wochentag> tage = regel.wochentage;
        std::sort(tage.begin(), tage.end());
        tage.erase(std::unique(tage.begin(), tage.end()), tage.end());
        aus.append(";BYDAY=");
        for (std::size_t i = 0; i < tage.size(); ++i) {
            if (i > 0) aus.push_back(',');
            aus.append(wochentag_codes[static_cast<std::size_t>(tage[i])]);
        }
    }
    // An open end matches neither branch and writes nothing.
    if (const auto* anzahl = std::get_if<Wiederholungsende::Anzahl>(&regel.ende.wert)) {
        aus.append(";COUNT=").append(std::to_string(anzahl->anzahl));
    } else if (const auto* bis = std::get_if<Wiederholungsende::Bis>(&regel.ende.wert)) {
        aus.append(";UNTIL=");
        // Keeps the digits, "T" and "Z": "2024-03-31T22:00:00Z" becomes "20240331T220000Z".
        // Milliseconds are already gone at this point.
        for (const char c : ms_zu_iso_utc(bis->ms)) {
            if ((c >= '0' && c <= '9') || c == 'T' || c == 'Z') aus.push_back(c);
        }
    }
    return aus;
}

std::optional<Wiederholung> rrule_lesen(std::string_view text) {
    text = utf8::trimmen(text);
    constexpr std::string_view praefix = "RRULE:";
    while (text.starts_with(praefix)) text.remove_prefix(praefix.size());

    // Kept apart from the model, whose default is daily, so that a missing FREQ can be noticed at
    // the end.
    std::optional<Frequenz> frequenz;
    Wiederholung regel;
    // A COUNT of 0 or less beside an UNTIL (as some calendars write it once later events are
    // gone) means the series runs to its UNTIL, whichever part comes later.
    std::optional<std::int64_t> bis;
    // Both flags describe the latest COUNT and are cleared by an UNTIL that follows it.
    bool anzahl_leer = false;
    bool anzahl_negativ = false;
    while (!text.empty()) {
        const std::size_t semikolon = text.find(';');
        const std::string_view teil = text.substr(0, semikolon);
        text =
            semikolon == std::string_view::npos ? std::string_view{} : text.substr(semikolon + 1);
        // Skips only a truly empty part, as after a final semicolon; a part of blanks has no "="
        // and is refused.
        if (teil.empty()) continue;

        const std::size_t gleich = teil.find('=');
        if (gleich == std::string_view::npos) return std::nullopt;
        const std::string schluessel = ascii_gross(utf8::trimmen(teil.substr(0, gleich)));
        const std::string_view wert = teil.substr(gleich + 1);
        if (schluessel.empty()) return std::nullopt;

        if (schluessel == "FREQ") {
            const std::string wort = ascii_gross(utf8::trimmen(wert));
            const auto it = std::find(frequenz_woerter.begin(), frequenz_woerter.end(), wort);
            if (it == frequenz_woerter.end()) return std::nullopt;
            frequenz = static_cast<Frequenz>(it - frequenz_woerter.begin());
        } else if (schluessel == "INTERVAL") {
            const auto zahl = u32_lesen(utf8::trimmen(wert));
            if (!zahl) return std::nullopt;
            regel.intervall = *zahl;
        } else if (schluessel == "COUNT") {
            const std::string_view text = utf8::trimmen(wert);
            const bool negativ = text.starts_with('-');
            const auto zahl = u32_lesen(negativ ? text.substr(1) : text);
            // `u32_lesen` accepts a leading "+", so "-+1" has to be refused here.
            if (!zahl || (negativ && text.substr(1).starts_with('+'))) return std::nullopt;
            anzahl_leer = negativ || *zahl == 0;
            anzahl_negativ = negativ && *zahl != 0;
            // For a negative COUNT the 0 is a placeholder: the check after the loop either
            // replaces it by the UNTIL or refuses the rule.
            regel.ende.wert = Wiederholungsende::Anzahl{negativ ? 0 : *zahl};
        } else if (schluessel == "UNTIL") {
            const auto ms = until_lesen(wert);
            if (!ms) return std::nullopt;
            bis = *ms;
            anzahl_leer = anzahl_negativ = false;
            regel.ende.wert = Wiederholungsende::Bis{*ms};
        } else if (schluessel == "BYDAY") {
            // Repeated BYDAY parts add to the list, duplicates included. An empty entry, as in
            // "MO,,TU", matches no code and refuses the rule.
            std::string_view liste = wert;
            while (true) {
                const std::size_t komma = liste.find(',');
                const auto tag = wochentag_lesen(utf8::trimmen(liste.substr(0, komma)));
                if (!tag) return std::nullopt;
                regel.wochentage.push_back(*tag);
                if (komma == std::string_view::npos) break;
                liste.remove_prefix(komma + 1);
            }
        } else {
            return std::nullopt;
        }
    }

    // Matters when the COUNT came last: "UNTIL=20240331;COUNT=-1" has overwritten the end, and the
    // remembered UNTIL is put back.
    if (anzahl_leer && bis)
        regel.ende.wert = Wiederholungsende::Bis{*bis};
    else if (anzahl_negativ)
        return std::nullopt;
    if (!frequenz || regel.intervall == 0) return std::nullopt;
    // Checked only now because BYDAY may stand before FREQ.
    if (*frequenz != Frequenz::Woechentlich && !regel.wochentage.empty()) return std::nullopt;
    regel.frequenz = *frequenz;
    return regel;
}

}  // namespace kelvo::core

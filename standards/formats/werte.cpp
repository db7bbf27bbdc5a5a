/*
 * Converts raw property values to text, parts and milliseconds, and back again. Reading a text
 * value unescapes it and writing one escapes it, while a structured value has to be split before
 * its parts are unescaped. The property functions work on a list in file order and compare names
 * exactly or by `basisname`, so a group prefix can be ignored. Times leave the readers as UTC
 * milliseconds, and input that cannot be read comes back as a `BackendError`. No state is kept
 * here between calls.
 */
#include "standards/formats/werte.hpp"

#include <algorithm>

#include "core/zeit/zeit.hpp"
#include "core/zeit/zeitzone.hpp"
#include "standards/formats/eigenzonen.hpp"
#include "standards/formats/kalenderzone.hpp"

namespace kelvo::formats {

// Works in a single pass, so each backslash uses up the character after it. Two backslashes
// followed by "n" give a backslash and an "n"; replacing the sequences one kind after another
// would turn that into a line feed.
std::string textwert_entmaskieren(std::string_view roh) {
    std::string aus;
    aus.reserve(roh.size());
    for (std::size_t i = 0; i < roh.size(); ++i) {
        if (roh[i] != '\\') {
            aus += roh[i];
            continue;
        }
        // Steps onto the escaped character; when there is none, the lone backslash is dropped.
        if (++i == roh.size()) break;
        aus += (roh[i] == 'n' || roh[i] == 'N') ? '\n' : roh[i];
    }
    return aus;
}

std::string textwert_maskieren(std::string_view text) {
    std::string aus;
    // The extra bytes merely save a reallocation when little needs escaping; the result may grow
    // to twice the input.
    aus.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case '\\':
                aus += "\\\\";
                break;
            case '\r':
                // CRLF counts as one line end: the LF is skipped here, otherwise it would be
                // written as a second "\n".
                if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
                aus += "\\n";
                break;
            case '\n':
                aus += "\\n";
                break;
            case ';':
                aus += "\\;";
                break;
            case ',':
                aus += "\\,";
                break;
            default:
                aus += c;
        }
    }
    return aus;
}

// Splits first and unescapes afterwards. In the other order an escaped ";" would look like a
// separator, and "a\;b;c" would fall into three parts instead of "a;b" and "c".
std::vector<std::string> strukturwert_teilen(std::string_view roh) {
    std::vector<std::string> teile(1);
    bool maskiert = false;
    for (const char c : roh) {
        if (c == ';' && !maskiert) {
            teile.emplace_back();
        } else {
            teile.back() += c;
        }
        // A backslash that is itself escaped does not escape what follows, so `a\\;b` splits at
        // the ";" into `a\` and "b".
        maskiert = !maskiert && c == '\\';
    }
    for (auto& t : teile) t = textwert_entmaskieren(t);
    return teile;
}

Property eigenschaft_neu(std::string name, std::string wert) {
    return Property{std::move(name), std::nullopt, std::move(wert)};
}

const Property* eigenschaft_genau(const std::vector<Property>& liste, std::string_view name) {
    for (const auto& p : liste)
        if (p.name == name) return &p;
    return nullptr;
}

// The pointer leads into `liste` and is no longer valid once the list grows or loses entries.
// Names are compared with regard to case.
const Property* eigenschaft_finden(const std::vector<Property>& liste, std::string_view basis) {
    for (const auto& p : liste)
        if (basisname(p.name) == basis) return &p;
    return nullptr;
}

void eigenschaften_entfernen(std::vector<Property>& liste, std::string_view basis) {
    std::erase_if(liste, [&](const Property& p) { return basisname(p.name) == basis; });
}

// `wert` is stored as given, so text has to be escaped before the call. Further properties of the
// same base name keep their old values when one is set.
void eigenschaft_setzen(std::vector<Property>& liste, std::string_view basis,
                        std::optional<std::string> wert) {
    if (!wert) return eigenschaften_entfernen(liste, basis);
    for (auto& p : liste) {
        if (basisname(p.name) == basis) {
            p.value = std::move(*wert);
            return;
        }
    }
    liste.push_back(eigenschaft_neu(std::string(basis), std::move(*wert)));
}

// The length decides the kind: exactly 8 bytes are a date, anything else must be a date-time. A
// property without a value reads as empty text and so ends in the date-time error.
core::BackendResult<Zeitwert> ical_zeitwert_lesen(const Property& p, const Eigenzonen* zonen) {
    const std::string_view wert = p.value ? std::string_view(*p.value) : std::string_view();
    if (wert.size() == 8) {
        const auto tag = core::kompaktes_datum_lesen(wert);
        if (!tag) return std::unexpected(core::BackendError::protocol("Ungültiges Kalenderdatum."));
        return Zeitwert{*tag, true};
    }
    // All trailing "Z" go, so "…ZZ" reads like "…Z".
    std::string_view ohne_z = wert;
    while (ohne_z.ends_with('Z')) ohne_z.remove_suffix(1);
    const auto wand = core::kompakte_zeit_lesen(ohne_z);
    if (!wand)
        return std::unexpected(core::BackendError::protocol("Ungültiger Kalenderzeitpunkt."));
    // "Z" wins over a TZID on the same property, which is not even looked up.
    if (wert.ends_with('Z')) return Zeitwert{*wand, false};

    const std::string* tzid = nullptr;
    if (p.params) {
        for (const auto& [name, werte] : *p.params) {
            // The search ends at the first TZID even if it has no value; the time then counts as
            // floating.
            if (name == "TZID") {
                if (!werte.empty()) tzid = &werte.front();
                break;
            }
        }
    }
    if (tzid != nullptr) {
        // A name known here goes before a zone that the resource defines under the same name.
        const auto zone = kalenderzone(*tzid);
        if (!zone && zonen != nullptr && zonen->kennt(*tzid))
            return Zeitwert{*zonen->utc_aus_lokal(*tzid, *wand), false};
        if (!zone)
            return std::unexpected(
                core::BackendError::unsupported("Unbekannte Kalenderzeitzone: " + *tzid));
        // A time the clocks skip counts with the offset before the change (RFC 5545 3.3.5),
        // as every other calendar shows it.
        return Zeitwert{zone->utc_aus_kalenderzeit(*wand), false};
    }
    // Floating time: the computer's zone; UTC when even that cannot be found.
    const auto zone = core::Zeitzone::des_rechners();
    if (!zone) return Zeitwert{*wand, false};
    // Unlike the branch with a TZID, a local time without a result is an error here: 02:30 on the
    // night Berlin's clocks go forward is refused.
    const auto ms = zone->utc_aus_lokal(*wand);
    if (!ms) return std::unexpected(core::BackendError::protocol("Ungültige lokale Kalenderzeit."));
    return Zeitwert{*ms, false};
}

// Adds up number and unit pairs: "PT1H30M" is 1 × 3,600,000 + 30 × 60,000 = 5,400,000. Anything
// before the "P", such as a sign, is refused.
core::BackendResult<std::int64_t> ical_dauer_lesen(std::string_view wert) {
    const auto fehler = [] {
        return std::unexpected(core::BackendError::protocol("Ungültige Termindauer."));
    };
    if (!wert.starts_with('P')) return fehler();
    std::int64_t summe = 0;
    std::size_t i = 1;
    while (i < wert.size()) {
        if (wert[i] == 'T') {
            ++i;
            continue;
        }
        if (wert[i] < '0' || wert[i] > '9') return fehler();
        std::int64_t zahl = 0;
        while (i < wert.size() && wert[i] >= '0' && wert[i] <= '9') {
            // Both built-ins return true on overflow, so an overlong number is an error instead of
            // a wrapped value.
            if (__builtin_mul_overflow(zahl, std::int64_t{10}, &zahl) ||
                __builtin_add_overflow(zahl, std::int64_t{wert[i] - '0'}, &zahl))
                return fehler();
            ++i;
        }
        // A number needs its unit letter: "P1" ends here.
        if (i == wert.size()) return fehler();
        std::int64_t einheit = 0;
        switch (wert[i]) {
            case 'W':
                einheit = 604'800'000;
                break;
            case 'D':
                einheit = 86'400'000;
                break;
            case 'H':
                einheit = 3'600'000;
                break;
            case 'M':
                einheit = 60'000;
                break;
            case 'S':
                einheit = 1'000;
                break;
            default:
                return fehler();
        }
        ++i;
        std::int64_t produkt = 0;
        // A number that fits can still overflow once multiplied by its unit or added to the sum.
        if (__builtin_mul_overflow(zahl, einheit, &produkt) ||
            __builtin_add_overflow(summe, produkt, &summe))
            return fehler();
    }
    return summe;
}

core::BackendResult<Property> zeiteigenschaft_bauen(std::string name, std::int64_t ms,
                                                    bool ganztaegig) {
    // For an all-day value the UTC day of `ms` is written and the time of day is lost, so `ms`
    // should already be midnight UTC of the day meant.
    auto text = ganztaegig ? core::kompaktes_utc_datum(ms) : core::kompakte_utc_zeit(ms);
    if (!text) return std::unexpected(core::BackendError::other("Ungültiger Zeitpunkt."));
    Property p{std::move(name), std::nullopt, std::move(*text)};
    // DTSTART and DTEND are date-times by default in iCalendar, so a bare date needs this
    // parameter to be read correctly.
    if (ganztaegig) p.params = std::vector<Parameter>{{"VALUE", {"DATE"}}};
    return p;
}

}  // namespace kelvo::formats

/*
 * Converts between Unix time and the date texts used around it: ISO, RFC 3339, compact calendar
 * forms, mail dates and HTTP dates. Writers split an instant into a `Zerlegt` with `zerlegen` or
 * `zerlegen_s` and print its fields; readers check the layout and ranges of a text and go back
 * through `tage_seit_1970`. Both directions use the same proleptic Gregorian day arithmetic and
 * work in UTC, with offsets added or subtracted separately. Readers report bad input by returning
 * no value.
 */
#include "core/zeit/zeit.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <ctime>
#include <limits>

namespace kelvo::core {
namespace {

constexpr std::int64_t ms_pro_sekunde = 1000;
constexpr std::int64_t sekunden_pro_tag = 86400;

// Rounds towards minus infinity, where plain division rounds towards zero. Times before 1970
// depend on it: -1 ms belongs to second -1, not to second 0.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

struct Zerlegt {
    // Days since 1970-01-01, negative before it; the mail date derives its weekday from it.
    std::int64_t tagnummer;
    std::int64_t jahr;
    unsigned monat;
    unsigned tag;
    unsigned stunde;
    unsigned minute;
    unsigned sekunde;
};

// Era-based civil-from-days: eras of 400 years (146,097 days), years begin on
// 1 March so that the leap day is the last day of a year.
Zerlegt zerlegen_s(std::int64_t sekunden) {
    const std::int64_t tagnummer = floor_div(sekunden, sekunden_pro_tag);
    // Never negative thanks to the floor: second -1 gives day -1 and 86399, which is 23:59:59.
    const std::int64_t im_tag = sekunden - tagnummer * sekunden_pro_tag;

    // Moves day 0 from 1970-01-01 to 0000-03-01, the start of an era. For 2024-03-31, day 19813
    // becomes 739281: era 5 and day 8796 within it.
    const std::int64_t z = tagnummer + 719468;
    const std::int64_t era = floor_div(z, 146097);
    const std::int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365, which gives a year of 0 to 399. In the
    // example (8796 - 6) / 365 is 24.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    // Day of the year counted from 1 March, starting at 0; here 8796 - 8766 = 30.
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // From March on, five months in a row have 153 days, so this line finds the month with March
    // as 0 and the next one the day. Day 30 gives month 0 and day 31.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t tag = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t monat = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the year that began the March before, hence the 1.
    const std::int64_t jahr = yoe + era * 400 + (monat <= 2 ? 1 : 0);

    return {tagnummer,
            jahr,
            static_cast<unsigned>(monat),
            static_cast<unsigned>(tag),
            static_cast<unsigned>(im_tag / 3600),
            static_cast<unsigned>((im_tag % 3600) / 60),
            static_cast<unsigned>(im_tag % 60)};
}

// The floor keeps the fraction of a second from shifting times before 1970 to the next second.
Zerlegt zerlegen(std::int64_t ms) { return zerlegen_s(floor_div(ms, ms_pro_sekunde)); }

// Expects a value below 100; a larger one would give a first character that is no digit.
void zwei_ziffern(std::string& aus, unsigned wert) {
    aus.push_back(static_cast<char>('0' + wert / 10));
    aus.push_back(static_cast<char>('0' + wert % 10));
}

// At least four positions, the minus sign counting as one of them (-1 -> "-001").
void jahr_schreiben(std::string& aus, std::int64_t jahr) {
    std::array<char, 24> ziffern{};
    std::size_t n = 0;
    // Unsigned magnitude, so that the smallest year cannot overflow.
    std::uint64_t betrag =
        jahr < 0 ? 0 - static_cast<std::uint64_t>(jahr) : static_cast<std::uint64_t>(jahr);
    // Collects the digits from the last to the first; the body runs at least once so that year 0
    // still has a digit.
    do {
        ziffern[n++] = static_cast<char>('0' + betrag % 10);
        betrag /= 10;
    } while (betrag != 0);
    const std::size_t breite = jahr < 0 ? 3 : 4;
    if (jahr < 0) aus.push_back('-');
    // Pads in front of the digits: year 33 becomes "0033".
    for (std::size_t i = n; i < breite; ++i) aus.push_back('0');
    while (n > 0) aus.push_back(ziffern[--n]);
}

void uhrzeit_schreiben(std::string& aus, const Zerlegt& z) {
    zwei_ziffern(aus, z.stunde);
    aus.push_back(':');
    zwei_ziffern(aus, z.minute);
    aus.push_back(':');
    zwei_ziffern(aus, z.sekunde);
}

// Tells whether a cut at `pos` would split a UTF-8 character. Both ends of the text count as
// boundaries, and they are tested first so that `text[pos]` is read only inside the text.
bool ist_zeichengrenze(std::string_view text, std::size_t pos) {
    if (pos == 0 || pos == text.size()) return true;
    if (pos > text.size()) return false;
    return (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80;
}

}  // namespace

// Gives day, month, year, hour and minute in UTC, such as "31.03.2024 22:00". Seconds are cut off,
// not rounded, and the year is not padded.
std::string zeitpunkt_text(std::int64_t ms) {
    const Zerlegt z = zerlegen(ms);
    std::string aus;
    zwei_ziffern(aus, z.tag);
    aus.push_back('.');
    zwei_ziffern(aus, z.monat);
    aus.push_back('.');
    aus += std::to_string(z.jahr);
    aus.push_back(' ');
    zwei_ziffern(aus, z.stunde);
    aus.push_back(':');
    zwei_ziffern(aus, z.minute);
    return aus;
}

// Whole seconds only, rounded down: -1 gives "1969-12-31T23:59:59Z".
std::string ms_zu_iso_utc(std::int64_t ms) {
    const Zerlegt z = zerlegen(ms);
    std::string aus;
    aus.reserve(24);
    jahr_schreiben(aus, z.jahr);
    aus.push_back('-');
    zwei_ziffern(aus, z.monat);
    aus.push_back('-');
    zwei_ziffern(aus, z.tag);
    aus.push_back('T');
    uhrzeit_schreiben(aus, z);
    aus.push_back('Z');
    return aus;
}

std::string rfc3339_text(std::int64_t sekunden, std::uint32_t nanosekunden,
                         std::int32_t versatz_s) {
    // Instants this close to the ends of the range cannot be shown in another offset.
    constexpr std::int64_t rand = std::int64_t{1} << 40;
    // Leaves room for the offset, which has 32 bits and so stays far below 2^40; without it the
    // sum below could overflow.
    sekunden = std::clamp(sekunden, std::numeric_limits<std::int64_t>::min() + rand,
                          std::numeric_limits<std::int64_t>::max() - rand);
    // Whole seconds within the nanoseconds are dropped, not carried into `sekunden`.
    nanosekunden %= 1'000'000'000U;
    const Zerlegt z = zerlegen_s(sekunden + versatz_s);
    std::string aus;
    aus.reserve(35);
    jahr_schreiben(aus, z.jahr);
    aus.push_back('-');
    zwei_ziffern(aus, z.monat);
    aus.push_back('-');
    zwei_ziffern(aus, z.tag);
    aus.push_back('T');
    uhrzeit_schreiben(aus, z);
    if (nanosekunden != 0) {
        // The shortest of 3, 6 or 9 digits that shows the fraction exactly.
        std::uint32_t wert = nanosekunden;
        int ziffern = 9;
        // 120,000,000 ns shrinks to 120000 and then to 120 with three digits, written as ".120".
        while (ziffern > 3 && wert % 1000 == 0) {
            wert /= 1000;
            ziffern -= 3;
        }
        std::string bruch = std::to_string(wert);
        aus.push_back('.');
        // Restores the leading zeros lost in the number: 5,000,000 ns shrinks to 5 and is written
        // as ".005".
        aus.append(static_cast<std::size_t>(ziffern) - bruch.size(), '0');
        aus += bruch;
    }
    // Widened before the sign is turned, because the smallest 32-bit value has no positive
    // counterpart. An offset of 5400 gives 90 minutes, written "+01:30".
    const std::int64_t minuten = (versatz_s < 0 ? -std::int64_t{versatz_s} : versatz_s) / 60;
    aus.push_back(versatz_s < 0 ? '-' : '+');
    zwei_ziffern(aus, static_cast<unsigned>(minuten / 60 % 100));
    aus.push_back(':');
    zwei_ziffern(aus, static_cast<unsigned>(minuten % 60));
    return aus;
}

// Splits with the floor, so the rest is 0 to 999 even before 1970: -1 becomes second -1 and 999
// ms. Scaled to nanoseconds it still fits in 32 bits.
std::string rfc3339_ms(std::int64_t ms, std::int32_t versatz_s) {
    const std::int64_t sekunden = floor_div(ms, ms_pro_sekunde);
    const auto rest = static_cast<std::uint32_t>(ms - sekunden * ms_pro_sekunde);
    return rfc3339_text(sekunden, rest * 1'000'000U, versatz_s);
}

std::optional<std::string> kompaktes_utc_datum(std::int64_t ms) {
    const Zerlegt z = zerlegen(ms);
    // Outside these years the year would not take exactly four digits, and the fixed-width form
    // would break.
    if (z.jahr < 0 || z.jahr > 9999) return std::nullopt;
    std::string aus;
    // Eight characters more than the date needs, the room that `kompakte_utc_zeit` uses for
    // "THHMMSSZ".
    aus.reserve(16);
    jahr_schreiben(aus, z.jahr);
    zwei_ziffern(aus, z.monat);
    zwei_ziffern(aus, z.tag);
    return aus;
}

std::optional<std::string> kompakte_utc_zeit(std::int64_t ms) {
    auto aus = kompaktes_utc_datum(ms);
    if (!aus) return std::nullopt;
    const Zerlegt z = zerlegen(ms);
    aus->push_back('T');
    zwei_ziffern(*aus, z.stunde);
    zwei_ziffern(*aus, z.minute);
    zwei_ziffern(*aus, z.sekunde);
    aus->push_back('Z');
    return aus;
}

std::optional<std::int64_t> kompaktes_datum_lesen(std::string_view text) {
    if (text.size() != 8) return std::nullopt;
    // Comes before the number reading, which accepts a sign. With digits alone the sections below
    // always have a value and can be dereferenced unchecked.
    for (const char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    const auto jahr = *zahl_aus_abschnitt(text, 0, 4);
    const auto monat = static_cast<std::uint32_t>(*zahl_aus_abschnitt(text, 4, 6));
    const auto tag = static_cast<std::uint32_t>(*zahl_aus_abschnitt(text, 6, 8));
    if (monat < 1 || monat > 12 || tag < 1 || tag > tage_im_monat(jahr, monat)) return std::nullopt;
    // Midnight UTC at the start of that day.
    return tage_seit_1970(jahr, monat, tag) * sekunden_pro_tag * ms_pro_sekunde;
}

std::optional<std::int64_t> kompakte_zeit_lesen(std::string_view text) {
    // Fifteen characters, so a text with a final "Z" is refused here. The length is tested first
    // because `text[8]` needs it.
    if (text.size() != 15 || text[8] != 'T') return std::nullopt;
    const auto tag = kompaktes_datum_lesen(text.substr(0, 8));
    if (!tag) return std::nullopt;
    for (const char c : text.substr(9))
        if (c < '0' || c > '9') return std::nullopt;
    const auto stunde = *zahl_aus_abschnitt(text, 9, 11);
    const auto minute = *zahl_aus_abschnitt(text, 11, 13);
    const auto sekunde = *zahl_aus_abschnitt(text, 13, 15);
    // Second 60 is a leap second; it rolls over like the ISO reader's.
    if (stunde >= 24 || minute >= 60 || sekunde > 60) return std::nullopt;
    return *tag + (stunde * 3600 + minute * 60 + sekunde) * ms_pro_sekunde;
}

std::string rfc2822_datum(std::int64_t ms) {
    // Starts with Thursday because 1970-01-01, day 0, was one.
    static constexpr std::array<std::string_view, 7> wochentage{"Thu", "Fri", "Sat", "Sun",
                                                                "Mon", "Tue", "Wed"};
    static constexpr std::array<std::string_view, 12> monate{
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const Zerlegt z = zerlegen(ms);
    std::int64_t wochentag = z.tagnummer % 7;
    // The remainder keeps the sign of the day number: day -1 gives -1, then 6, a Wednesday.
    if (wochentag < 0) wochentag += 7;

    std::string aus;
    aus.reserve(32);
    aus.append(wochentage[static_cast<std::size_t>(wochentag)]);
    aus.append(", ");
    zwei_ziffern(aus, z.tag);
    aus.push_back(' ');
    aus.append(monate[z.monat - 1]);
    aus.push_back(' ');
    jahr_schreiben(aus, z.jahr);
    aus.push_back(' ');
    uhrzeit_schreiben(aus, z);
    aus.append(" +0000");
    return aus;
}

// Returns 0 for a month outside 1 to 12, so a caller that compares the day with the result refuses
// every day of it.
std::uint32_t tage_im_monat(std::int64_t jahr, std::uint32_t monat) {
    static constexpr std::array<std::uint32_t, 12> laengen{31, 28, 31, 30, 31, 30,
                                                           31, 31, 30, 31, 30, 31};
    if (monat < 1 || monat > 12) return 0;
    if (monat == 2) {
        // 2024 and 2000 are leap years, 1900 is not.
        const bool schaltjahr = (jahr % 4 == 0 && jahr % 100 != 0) || jahr % 400 == 0;
        return schaltjahr ? 29 : 28;
    }
    return laengen[monat - 1];
}

// The inverse of the split in `zerlegen_s`, with the same eras and March-based years. It checks
// nothing, so callers validate month and day first. For 2024-03-31: era 5, year 24, day 30, which
// gives 730485 + 8796 - 719468 = 19813.
std::int64_t tage_seit_1970(std::int64_t jahr, std::uint32_t monat, std::uint32_t tag) {
    const std::int64_t y = monat <= 2 ? jahr - 1 : jahr;
    const std::int64_t era = floor_div(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t m =
        monat > 2 ? static_cast<std::int64_t>(monat) - 3 : static_cast<std::int64_t>(monat) + 9;
    const std::int64_t doy = (153 * m + 2) / 5 + static_cast<std::int64_t>(tag) - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Reads the bytes from `start` up to but not including `ende` as a decimal number with an optional
// sign. A range outside the text, a cut through a character, a missing digit, any other character
// or an overflow gives no value.
std::optional<std::int64_t> zahl_aus_abschnitt(std::string_view text, std::size_t start,
                                               std::size_t ende) {
    if (start > ende || ende > text.size()) return std::nullopt;
    if (!ist_zeichengrenze(text, start) || !ist_zeichengrenze(text, ende)) return std::nullopt;
    std::string_view abschnitt = text.substr(start, ende - start);
    bool negativ = false;
    if (!abschnitt.empty() && (abschnitt.front() == '+' || abschnitt.front() == '-')) {
        negativ = abschnitt.front() == '-';
        abschnitt.remove_prefix(1);
    }
    if (abschnitt.empty()) return std::nullopt;
    // Accumulated towards the sign so that the smallest value reads too.
    std::int64_t wert = 0;
    for (const char c : abschnitt) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::int64_t ziffer = c - '0';
        if (__builtin_mul_overflow(wert, std::int64_t{10}, &wert)) return std::nullopt;
        // Negative numbers are built by subtraction: -9223372036854775808 has no positive
        // counterpart to negate.
        if (negativ ? __builtin_sub_overflow(wert, ziffer, &wert)
                    : __builtin_add_overflow(wert, ziffer, &wert)) {
            return std::nullopt;
        }
    }
    return wert;
}

// Looks only at the first 19 bytes, "YYYY-MM-DDTHH:MM:SS", and reads them as UTC. What follows is
// left to the caller.
std::optional<std::int64_t> iso_datum_zeit_zu_ms(std::string_view text) {
    if (text.size() < 19) return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    const auto jahr = zahl_aus_abschnitt(text, 0, 4);
    const auto monat = zahl_aus_abschnitt(text, 5, 7);
    const auto tag = zahl_aus_abschnitt(text, 8, 10);
    const auto stunde = zahl_aus_abschnitt(text, 11, 13);
    const auto minute = zahl_aus_abschnitt(text, 14, 16);
    const auto sekunde = zahl_aus_abschnitt(text, 17, 19);
    if (!jahr || !monat || !tag || !stunde || !minute || !sekunde) return std::nullopt;
    if (*monat < 1 || *monat > 12) return std::nullopt;
    const auto m = static_cast<std::uint32_t>(*monat);
    if (*tag < 1 || *tag > tage_im_monat(*jahr, m)) return std::nullopt;
    // The time fields have upper bounds only; second 60 (a leap second) rolls
    // over into the next minute through the arithmetic below.
    if (*stunde >= 24 || *minute >= 60 || *sekunde > 60) return std::nullopt;
    const std::int64_t tage = tage_seit_1970(*jahr, m, static_cast<std::uint32_t>(*tag));
    // 23:59:60 adds up to 86400 seconds and so becomes 00:00:00 of the next day.
    return (*stunde * 3600 + *minute * 60 + *sekunde + sekunden_pro_tag * tage) * ms_pro_sekunde;
}

// Unlike the reader it builds on, this one insists on a zone. A fraction is skipped, not rounded,
// so the result is always a full second.
std::optional<std::int64_t> iso_zeit_zu_ms(std::string_view text) {
    const auto basis = iso_datum_zeit_zu_ms(text);
    if (!basis || text.size() < 20) return std::nullopt;
    std::size_t pos = 19;
    if (text[pos] == '.') {
        ++pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    }
    const std::string_view zone = text.substr(pos);
    if (zone.empty()) return std::nullopt;
    if (zone == "Z" || zone == "z") return basis;
    if (zone.front() != '+' && zone.front() != '-') return std::nullopt;

    // Where the minutes start within `zone`; 0 means that there are none, as in "+02".
    std::size_t minuten_ab = 0;
    switch (zone.size()) {
        case 3:
            break;
        case 5:
            // "+0200" has its minutes at index 3; with a colon, as in "+02:00", they start at
            // index 4.
            minuten_ab = 3;
            break;
        case 6:
        case 7:
            if (zone[3] != ':') return std::nullopt;
            minuten_ab = 4;
            break;
        default:
            return std::nullopt;
    }
    const auto stunden = zahl_aus_abschnitt(text, pos + 1, pos + 3);
    if (!stunden) return std::nullopt;
    std::int64_t minuten = 0;
    if (minuten_ab != 0) {
        const auto gelesen = zahl_aus_abschnitt(text, pos + minuten_ab, text.size());
        if (!gelesen) return std::nullopt;
        minuten = *gelesen;
    }
    if (minuten > 59) return std::nullopt;
    const std::int64_t vorzeichen = zone.front() == '-' ? -1 : 1;
    const std::int64_t versatz = vorzeichen * (*stunden * 60 + minuten);
    // Offsets from -12:00 to +14:00, in minutes.
    if (versatz < -720 || versatz > 840) return std::nullopt;
    // Local time is ahead of UTC by the offset, so it is subtracted: 2024-04-01T00:00:00+02:00 is
    // 2024-03-31T22:00:00Z.
    return *basis - versatz * 60 * ms_pro_sekunde;
}

// Wall clock time, which can jump when the clock is set. Gives 0 when the clock cannot be read or
// stands before 1970.
std::int64_t jetzt_ms() {
    timespec ts{};
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) return 0;
    return static_cast<std::int64_t>(ts.tv_sec) * ms_pro_sekunde + ts.tv_nsec / 1'000'000;
}

namespace {

constexpr std::array<std::string_view, 12> kMonate{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 7> kTage{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 7> kTageLang{"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                    "Friday", "Saturday", "Sunday"};

// A cursor over an HTTP date that takes fixed pieces or fails.
struct Datumsleser {
    std::string_view t;
    // Once false it stays false, and the later steps take nothing more. Callers can therefore run
    // a whole layout and test it once at the end.
    bool ok = true;

    bool wort(std::string_view w) {
        if (!ok || !t.starts_with(w)) return ok = false;
        t.remove_prefix(w.size());
        return true;
    }
    // Exactly n ASCII digits.
    unsigned ziffern(std::size_t n) {
        unsigned wert = 0;
        if (!ok || t.size() < n) {
            ok = false;
            return 0;
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (t[i] < '0' || t[i] > '9') {
                ok = false;
                return 0;
            }
            wert = wert * 10 + static_cast<unsigned>(t[i] - '0');
        }
        t.remove_prefix(n);
        return wert;
    }
    unsigned monat() {
        for (std::size_t i = 0; i < kMonate.size(); ++i)
            if (ok && t.starts_with(kMonate[i])) {
                // Every entry of `kMonate` has three letters.
                t.remove_prefix(3);
                return static_cast<unsigned>(i + 1);
            }
        ok = false;
        return 0;
    }
    template <std::size_t N>
    void name(const std::array<std::string_view, N>& namen) {
        // Only takes the name away; whether the weekday fits the date is not checked.
        for (const auto n : namen)
            if (ok && t.starts_with(n)) {
                t.remove_prefix(n.size());
                return;
            }
        ok = false;
    }
    // HH:MM:SS, the second up to 60 (a leap second).
    std::int64_t uhrzeit() {
        const auto h = ziffern(2);
        wort(":");
        const auto m = ziffern(2);
        wort(":");
        const auto s = ziffern(2);
        if (h > 23 || m > 59 || s > 60) ok = false;
        return (static_cast<std::int64_t>(h) * 3600 + m * 60 + s) * 1000;
    }
};

std::optional<std::int64_t> datum_ms(std::int64_t jahr, unsigned monat, unsigned tag,
                                     std::int64_t uhrzeit) {
    // Also catches a month outside 1 to 12, for which `tage_im_monat` returns 0.
    if (tag < 1 || tag > tage_im_monat(jahr, monat)) return std::nullopt;
    return tage_seit_1970(jahr, monat, tag) * 86'400'000 + uhrzeit;
}

}  // namespace

std::optional<std::int64_t> http_datum_ms(std::string_view text) {
    // IMF-fixdate and RFC 850 differ in the weekday's names, the separator and the year.
    const auto tag_monat_jahr = [&](const auto& tage, std::string_view trenner,
                                    std::size_t jahrziffern) -> std::optional<std::int64_t> {
        // Each attempt starts with a cursor of its own, so a failed layout takes nothing from the
        // next.
        Datumsleser l{text};
        l.name(tage);
        l.wort(", ");
        const auto tag = l.ziffern(2);
        l.wort(trenner);
        const auto monat = l.monat();
        l.wort(trenner);
        std::int64_t jahr = l.ziffern(jahrziffern);
        // Two digits mean 1970 to 2069: 94 becomes 1994, 24 becomes 2024.
        if (jahrziffern == 2) jahr += jahr < 70 ? 2000 : 1900;
        l.wort(" ");
        const auto zeit = l.uhrzeit();
        l.wort(" GMT");
        // Text after "GMT" refuses the date as well.
        if (!l.ok || !l.t.empty()) return std::nullopt;
        return datum_ms(jahr, monat, tag, zeit);
    };
    // A full name such as "Sunday" passes the short name "Sun" but fails at the comma, so it
    // reaches the second layout.
    if (auto ms = tag_monat_jahr(kTage, " ", 4)) return ms;
    if (auto ms = tag_monat_jahr(kTageLang, "-", 2)) return ms;
    {  // asctime: the day is two digits or a space and one digit
        Datumsleser l{text};
        l.name(kTage);
        l.wort(" ");
        const auto monat = l.monat();
        l.wort(" ");
        unsigned tag = 0;
        // The separator is already taken; a second blank stands for the missing tens digit, as in
        // "Fri Mar  1".
        if (l.ok && l.t.starts_with(' ')) {
            l.t.remove_prefix(1);
            tag = l.ziffern(1);
        } else {
            tag = l.ziffern(2);
        }
        l.wort(" ");
        const auto zeit = l.uhrzeit();
        l.wort(" ");
        const auto jahr = l.ziffern(4);
        if (l.ok && l.t.empty()) return datum_ms(jahr, monat, tag, zeit);
    }
    return std::nullopt;
}

// Accepts both forms of the header value, an HTTP date or a number of seconds, and returns the
// wait in seconds. A date that has passed gives 0. The rest is rounded up so that nobody comes
// back too early: 1001 ms gives 2.
std::optional<std::uint64_t> retry_after_sekunden(std::string_view wert, std::int64_t jetzt_ms) {
    if (const auto datum = http_datum_ms(wert))
        return *datum <= jetzt_ms ? 0
                                  : static_cast<std::uint64_t>((*datum - jetzt_ms + 999) / 1000);
    // `std::from_chars` does not take a plus sign.
    if (wert.starts_with('+')) wert.remove_prefix(1);
    std::uint64_t sekunden = 0;
    const auto [ende, fehler] = std::from_chars(wert.data(), wert.data() + wert.size(), sekunden);
    // The number must fill the whole text; "5 s", a minus sign or a value beyond 64 bits gives no
    // value.
    if (wert.empty() || fehler != std::errc() || ende != wert.data() + wert.size())
        return std::nullopt;
    return sekunden;
}

}  // namespace kelvo::core

/*
 * Pins the conversions between Unix milliseconds and text with fixed expected values, mostly in
 * local tables whose rows run through one loop. The loops use EXPECT macros and stream a row's
 * name or input, so one failing row is identified and the later rows still run. Writers are
 * checked for flooring, padding and range, readers for what they accept and for an empty optional
 * on the rest, and a round trip ties the ISO writer to the ISO reader. The tests share no state
 * and can run in any order; only the clock test depends on the machine.
 */
#include "core/zeit/zeit.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace kelvo::core {
namespace {

// One instant and the text expected from both second-precision writers. Keeping iso and rfc in one
// row shows that the two round the same way.
struct SchreibFall {
    const char* name;
    std::int64_t ms;
    const char* iso;
    const char* rfc;
};

TEST(Zeit, SchreiberTeilenMitAbrunden) {
    // Plain division truncates toward zero, so -1 ms would land on second 0 and print 1970; the
    // floor gives second -1, which is 23:59:59 of the day before. Likewise -86'400'001 ms floors
    // to second -86'401, one second before midnight of 31 December. The year is padded to a width
    // of four that counts the minus sign, hence "-001", and it simply grows to five digits from
    // 10000 on.
    const SchreibFall faelle[] = {
        {"epoche", 0, "1970-01-01T00:00:00Z", "Thu, 01 Jan 1970 00:00:00 +0000"},
        {"eine_ms_davor", -1, "1969-12-31T23:59:59Z", "Wed, 31 Dec 1969 23:59:59 +0000"},
        {"ms_fallen_weg", 1'700'000'000'123, "2023-11-14T22:13:20Z",
         "Tue, 14 Nov 2023 22:13:20 +0000"},
        {"montag", 1'715'592'600'000, "2024-05-13T09:30:00Z", "Mon, 13 May 2024 09:30:00 +0000"},
        {"schalttag", 1'709'208'000'000, "2024-02-29T12:00:00Z", "Thu, 29 Feb 2024 12:00:00 +0000"},
        {"negative_ms_mit_rest", -86'400'001, "1969-12-30T23:59:59Z",
         "Tue, 30 Dec 1969 23:59:59 +0000"},
        // 0000-03-01 is day -719468; year 0 is a leap year.
        {"jahr_null", -62'162'035'200'000, "0000-03-01T00:00:00Z",
         "Wed, 01 Mar 0000 00:00:00 +0000"},
        {"jahr_minus_eins", -62'167'305'600'000, "-001-12-31T00:00:00Z",
         "Fri, 31 Dec -001 00:00:00 +0000"},
        {"fuenfstelliges_jahr", 253'402'300'800'000, "10000-01-01T00:00:00Z",
         "Sat, 01 Jan 10000 00:00:00 +0000"},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(ms_zu_iso_utc(f.ms), f.iso) << f.name;
        EXPECT_EQ(rfc2822_datum(f.ms), f.rfc) << f.name;
    }
}

// The offset is "+00:00", never "Z"; the fraction has exactly as many groups of three as needed.
TEST(Zeit, Rfc3339MitNanosekunden) {
    // The first member is one count of nanoseconds since 1970, which the loop splits into the two
    // arguments the writer takes.
    const std::pair<std::int64_t, const char*> faelle[] = {
        {0, "1970-01-01T00:00:00+00:00"},
        {1'700'000'000'000'000'000, "2023-11-14T22:13:20+00:00"},
        {1'700'000'000'120'000'000, "2023-11-14T22:13:20.120+00:00"},
        {1'700'000'000'000'100'000, "2023-11-14T22:13:20.000100+00:00"},
        {1'700'000'000'000'000'001, "2023-11-14T22:13:20.000000001+00:00"},
        {1'700'000'000'123'456'780, "2023-11-14T22:13:20.123456780+00:00"},
        {-1, "1969-12-31T23:59:59.999999999+00:00"},
        {-1'000'000, "1969-12-31T23:59:59.999+00:00"},
    };
    for (const auto& [ns, text] : faelle) {
        // Floor division: the quotient truncates toward zero, so a negative remainder means one
        // second too many. For ns = -1 the quotient is 0 and the remainder -1, which gives s = -1.
        const std::int64_t s = ns / 1'000'000'000 - (ns % 1'000'000'000 < 0 ? 1 : 0);
        // Because s was floored, the rest lies between 0 and 999'999'999 and the cast to unsigned
        // cannot wrap. For ns = -1 it is -1 + 1'000'000'000 = 999'999'999, printed as nine digits
        // after 23:59:59.
        const auto rest = static_cast<std::uint32_t>(ns - s * 1'000'000'000);
        EXPECT_EQ(rfc3339_text(s, rest, 0), text) << ns;
    }
}

TEST(Zeit, ZeitpunktTextOhneJahresauffuellung) {
    EXPECT_EQ(zeitpunkt_text(0), "01.01.1970 00:00");
    EXPECT_EQ(zeitpunkt_text(-1), "31.12.1969 23:59");
    // This is 59.999 seconds past 09:30. The text ends at the minute, so the seconds must be cut
    // off, not rounded up to 09:31.
    EXPECT_EQ(zeitpunkt_text(1'715'592'659'999), "13.05.2024 09:30");
    // A three-digit year is not padded.
    EXPECT_EQ(zeitpunkt_text(-36'858'499'200'000), "01.01.802 00:00");
}

TEST(Zeit, SchreiberVertragenDieGrenzenDesTyps) {
    // Nothing to compare against but the reader: the writers must not overflow.
    for (const std::int64_t ms :
         {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
        // Both ends of the type lie about 292 million years from 1970, so the year needs far more
        // than four digits. Signed overflow is undefined behaviour, for example when the minimum
        // is negated, so the checks ask for any text at all and leave its wording open.
        EXPECT_FALSE(ms_zu_iso_utc(ms).empty());
        EXPECT_FALSE(rfc2822_datum(ms).empty());
        EXPECT_FALSE(zeitpunkt_text(ms).empty());
    }
}

// One input for both ISO readers. mit_zone is what iso_zeit_zu_ms must return and ohne_zone what
// iso_datum_zeit_zu_ms must return; they differ where the zone or the tail of the text matters.
struct LeseFall {
    const char* name;
    const char* text;
    std::optional<std::int64_t> mit_zone;
    std::optional<std::int64_t> ohne_zone;
};

TEST(Zeit, Leser) {
    const auto keiner = std::nullopt;
    // With "+02:00" the zoned reader gives 08:00 UTC, while the other takes 10:00 as UTC,
    // 7'200'000 ms later. Second 60 is accepted and rolls over into the next minute, so 00:00:60
    // equals 00:01:00. In the umlaut row the 19-byte prefix ends between the two bytes of one
    // character, and both readers must return no value there.
    const LeseFall faelle[] = {
        {"schalttag", "2024-02-29T12:00:00Z", 1'709'208'000'000, 1'709'208'000'000},
        {"kein_schalttag", "2023-02-29T12:00:00Z", keiner, keiner},
        {"1900_kein_schaltjahr", "1900-02-29T00:00:00Z", keiner, keiner},
        {"2000_schaltjahr", "2000-02-29T00:00:00Z", 951'782'400'000, 951'782'400'000},
        {"versatz_mit_bruch", "2024-01-01T10:00:00.123+02:00", 1'704'096'000'000,
         1'704'103'200'000},
        {"bruch_ohne_ziffern", "2024-01-01T10:00:00.Z", 1'704'103'200'000, 1'704'103'200'000},
        {"bruch_ohne_zone", "2024-01-01T10:00:00.5", keiner, 1'704'103'200'000},
        {"ohne_zone", "2024-01-01T10:00:00", keiner, 1'704'103'200'000},
        {"langer_bruch_ohne_zone", "2024-01-01T10:00:00.0000000", keiner, 1'704'103'200'000},
        {"schaltsekunde", "2024-01-01T00:00:60Z", 1'704'067'260'000, 1'704'067'260'000},
        {"kleines_t", "2024-01-01t10:00:00Z", keiner, keiner},
        {"leerzeichen_statt_t", "2024-01-01 10:00:00Z", keiner, keiner},
        {"zu_kurz", "2024-01-01T10:00", keiner, keiner},
        {"leer", "", keiner, keiner},
        {"monat_13", "2024-13-01T00:00:00Z", keiner, keiner},
        {"monat_null", "2024-00-01T00:00:00Z", keiner, keiner},
        {"tag_null", "2024-01-00T00:00:00Z", keiner, keiner},
        {"stunde_24", "2024-01-01T24:00:00Z", keiner, keiner},
        {"minute_60", "2024-01-01T00:60:00Z", keiner, keiner},
        {"sekunde_61", "2024-01-01T00:00:61Z", keiner, keiner},
        // The fields are signed numbers: +1 is month 1, -1 an hour before midnight.
        {"vorzeichen_im_monat", "2024-+1-01T00:00:00Z", 1'704'067'200'000, 1'704'067'200'000},
        {"negative_stunde", "2024-01-01T-1:00:00Z", 1'704'063'600'000, 1'704'063'600'000},
        {"buchstabe_im_jahr", "20x4-01-01T00:00:00Z", keiner, keiner},
        {"vor_1970", "1969-12-31T23:59:59Z", -1'000, -1'000},
        {"kleinbuchstabe_z", "2024-01-01T10:00:00z", 1'704'103'200'000, 1'704'103'200'000},
        {"zeichen_nach_z", "2024-01-01T10:00:00ZZ", keiner, 1'704'103'200'000},
        {"umlaut_in_sekunde", "2024-01-01T10:00:0\xc3\xa4Z", keiner, keiner},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(iso_zeit_zu_ms(f.text), f.mit_zone) << f.name;
        EXPECT_EQ(iso_datum_zeit_zu_ms(f.text), f.ohne_zone) << f.name;
    }
}

TEST(Zeit, Zonenangaben) {
    // The wall-clock time that precedes each zone in the table. UTC is local time minus offset, so
    // a positive offset moves the result earlier: "+0530" is 330 minutes and yields 04:30 UTC.
    constexpr std::int64_t zehn_uhr = 1'704'103'200'000;  // 2024-01-01T10:00:00Z
    constexpr std::int64_t minute = 60'000;
    // The limits are inclusive and not symmetric: +14:00 and -12:00 are read, one minute beyond
    // either is not. The minutes may be missing or follow without a colon, but an offset needs its
    // sign and two hour digits.
    const struct {
        const char* zone;
        std::optional<std::int64_t> ms;
    } faelle[] = {
        {"+14:00", zehn_uhr - 14 * 60 * minute},
        {"-12:00", zehn_uhr + 12 * 60 * minute},
        {"+14:01", std::nullopt},
        {"-12:01", std::nullopt},
        {"+0530", zehn_uhr - 330 * minute},
        {"+05", zehn_uhr - 5 * 60 * minute},
        {"-05", zehn_uhr + 5 * 60 * minute},
        {"+05:030", zehn_uhr - 330 * minute},
        {"+053", std::nullopt},
        {"+5", std::nullopt},
        {"+05:30Z", std::nullopt},
        {"+05-30", std::nullopt},
        {"+05:60", std::nullopt},
        {"05:00", std::nullopt},
        {"+ab:00", std::nullopt},
        {"Z ", std::nullopt},
    };
    for (const auto& f : faelle) {
        const std::string text = std::string("2024-01-01T10:00:00") + f.zone;
        EXPECT_EQ(iso_zeit_zu_ms(text), f.ms) << f.zone;
    }
}

TEST(Zeit, GeschriebeneZeitLiestSichZurueck) {
    // Only whole seconds can survive the trip, because the writer drops the milliseconds: -1 would
    // come back as -1'000. The values also stay within four-digit years, since the reader expects
    // the date and time at fixed positions in the first 19 bytes.
    for (const std::int64_t ms :
         {std::int64_t{0}, std::int64_t{-1'000}, std::int64_t{951'782'400'000},
          std::int64_t{1'715'592'600'000}, std::int64_t{-62'162'035'200'000}}) {
        EXPECT_EQ(iso_zeit_zu_ms(ms_zu_iso_utc(ms)), ms) << ms;
    }
}

TEST(Zeit, TageImMonatUndSeit1970) {
    EXPECT_EQ(tage_im_monat(2024, 2), 29u);
    EXPECT_EQ(tage_im_monat(2023, 2), 28u);
    // A century year is a leap year only when divisible by 400, so 1900 has 28 days in February
    // and 2000 has 29. The rule continues through year 0 and below: -4 is a leap year, -100 is
    // not.
    EXPECT_EQ(tage_im_monat(1900, 2), 28u);
    EXPECT_EQ(tage_im_monat(2000, 2), 29u);
    EXPECT_EQ(tage_im_monat(0, 2), 29u);
    EXPECT_EQ(tage_im_monat(-4, 2), 29u);
    EXPECT_EQ(tage_im_monat(-100, 2), 28u);
    EXPECT_EQ(tage_im_monat(2023, 4), 30u);
    EXPECT_EQ(tage_im_monat(2023, 12), 31u);

    EXPECT_EQ(tage_seit_1970(1970, 1, 1), 0);
    EXPECT_EQ(tage_seit_1970(1969, 12, 31), -1);
    // 2000-01-01 is day 10957, and 31 days of January plus 29 of February lead to 11017. A missed
    // leap day in 2000 would show here as 11016.
    EXPECT_EQ(tage_seit_1970(2000, 3, 1), 11017);
    EXPECT_EQ(tage_seit_1970(0, 3, 1), -719468);
    // Year 0 directly follows year -1. From 0000-03-01, day -719468, it is 60 days back to 1
    // January of the leap year 0 and one more to this date.
    EXPECT_EQ(tage_seit_1970(-1, 12, 31), -719529);
}

TEST(Zeit, ZahlAusAbschnitt) {
    // Holds two numbers between the x characters: bytes 1 to 20 are the smallest 64-bit value with
    // its sign, and from byte 22 the same digits stand without one. The digits alone exceed the
    // largest value by one, so reading a positive number first and negating it afterwards would
    // fail on the valid case.
    const std::string lang = "x-9223372036854775808x9223372036854775808";
    const struct {
        const char* name;
        std::string text;
        // ende is exclusive, so equal positions select nothing and give no value. Reversed
        // positions or an end behind the text also give no value instead of being clamped.
        std::size_t start, ende;
        std::optional<std::int64_t> zahl;
    } faelle[] = {
        {"plus", "+5", 0, 2, 5},
        {"minus", "-5", 0, 2, -5},
        {"mitten_im_text", "ab123cd", 2, 5, 123},
        {"leer", "abc", 1, 1, std::nullopt},
        {"nur_vorzeichen", "+", 0, 1, std::nullopt},
        {"leerzeichen_vorn", " 5", 0, 2, std::nullopt},
        {"leerzeichen_hinten", "5 ", 0, 2, std::nullopt},
        {"zwei_vorzeichen", "+-5", 0, 3, std::nullopt},
        {"start_nach_ende", "12345", 3, 2, std::nullopt},
        {"ende_hinter_text", "12", 0, 3, std::nullopt},
        {"kleinster_wert", lang, 1, 21, std::numeric_limits<std::int64_t>::min()},
        {"ueberlauf", lang, 22, lang.size(), std::nullopt},
        // "ä" is two bytes; position 1 falls inside it.
        {"keine_zeichengrenze",
         "\xc3\xa4"
         "1",
         1, 3, std::nullopt},
        {"nach_umlaut",
         "\xc3\xa4"
         "1",
         2, 3, 1},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(zahl_aus_abschnitt(f.text, f.start, f.ende), f.zahl) << f.name;
    }
}

// The compact forms take the floor of the milliseconds and stop at the years they can write.
TEST(Zeit, KompakteUtcForm) {
    // The rows -1000 and -1001 separate a true floor from always subtracting one below zero: the
    // first is already a whole second and stays at 59, the second drops to 58. The rows around
    // year 0 and year 10000 sit one millisecond apart, on either side of what four digits can
    // write.
    const struct {
        std::int64_t ms;
        std::optional<std::string> zeit;
        std::optional<std::string> datum;
    } faelle[] = {
        {0, "19700101T000000Z", "19700101"},
        {-1, "19691231T235959Z", "19691231"},
        {-1000, "19691231T235959Z", "19691231"},
        {-1001, "19691231T235958Z", "19691231"},
        {1'714'550'400'999, "20240501T080000Z", "20240501"},
        {1'799'049'600'000, "20270104T080000Z", "20270104"},
        {-62'167'219'200'000, "00000101T000000Z", "00000101"},  // first second of year 0
        {-62'167'219'200'001, std::nullopt, std::nullopt},      // last one of year -1
        {253'402'300'799'999, "99991231T235959Z", "99991231"},
        {253'402'300'800'000, std::nullopt, std::nullopt},  // year 10000
        {std::numeric_limits<std::int64_t>::min(), std::nullopt, std::nullopt},
        {std::numeric_limits<std::int64_t>::max(), std::nullopt, std::nullopt},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(kompakte_utc_zeit(f.ms), f.zeit) << f.ms;
        EXPECT_EQ(kompaktes_utc_datum(f.ms), f.datum) << f.ms;
    }
}

TEST(Zeit, KompakteFormLesen) {
    EXPECT_EQ(kompaktes_datum_lesen("19700101"), 0);
    EXPECT_EQ(kompaktes_datum_lesen("19691231"), -86'400'000);
    // Midnight, so 12 hours less than the noon value used for the same leap day in the ISO tables.
    EXPECT_EQ(kompaktes_datum_lesen("20240229"), 1'709'164'800'000);
    EXPECT_EQ(kompakte_zeit_lesen("20240501T080000"), 1'714'550'400'000);
    // Second 60 rolls over into midnight of 2 May, 16 hours after the 08:00 value above.
    EXPECT_EQ(kompakte_zeit_lesen("20240501T235960"), 1'714'608'000'000);  // leap second
    // Three of these have the right length of 8 bytes and a sign in place of a digit, or an
    // impossible date. Unlike the ISO reader, this one takes digits only, so a sign is no part of
    // a field.
    for (const char* falsch :
         {"2023022", "20230229", "20231301", "2024-501", "+0240501", "202405011"}) {
        EXPECT_EQ(kompaktes_datum_lesen(falsch), std::nullopt) << falsch;
    }
    // The last text has the required 15 bytes, so only the check of its final character can reject
    // it.
    for (const char* falsch :
         {"20240501T080000Z", "20240501 080000", "20240501T240000", "20240501T086000",
          "20240501T0800", "20240230T080000", "20240501T08000+"}) {
        EXPECT_EQ(kompakte_zeit_lesen(falsch), std::nullopt) << falsch;
    }
}

// The three forms of an HTTP date; every other spelling, zone or impossible date is none.
TEST(Zeit, HttpDatum) {
    struct Fall {
        const char* text;
        std::optional<std::int64_t> ms;
    };
    // Two-digit years split at 70: 94 becomes 1994 and 69 becomes 2069, which is why the long and
    // the short spelling of that date share one value. Only the asctime form takes a day padded
    // with a space, and it also takes "06". Second 60 on 29 February 2024 rolls over into 1 March.
    const Fall faelle[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784'111'777'000},
        {"Sunday, 06-Nov-94 08:49:37 GMT", 784'111'777'000},
        {"Sun Nov  6 08:49:37 1994", 784'111'777'000},
        {"Sun Nov 06 08:49:37 1994", 784'111'777'000},
        {"Tue, 01 Jan 2069 00:00:00 GMT", 3'124'224'000'000},
        {"Tuesday, 01-Jan-69 00:00:00 GMT", 3'124'224'000'000},
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
        {"Mon, 01 Jan 1900 00:00:00 GMT", -2'208'988'800'000},
        {"Thu, 29 Feb 2024 23:59:60 GMT", 1'709'251'200'000},
        {"Sun, 06 Nov 1994 08:49:37 +0000", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
        {"Sun, 6 Nov 1994 08:49:37 GMT", std::nullopt},
        {"sun, 06 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 nov 1994 08:49:37 GMT", std::nullopt},
        {" Sun, 06 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37 GMT ", std::nullopt},
        {"Fri, 29 Feb 2023 00:00:00 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:60:00 GMT", std::nullopt},
        {"Sun, 31 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sunday, 06-Nov-1994 08:49:37 GMT", std::nullopt},
        {"kein Datum", std::nullopt},
        {"120", std::nullopt},
        {"", std::nullopt},
    };
    // An empty optional never equals one that holds 0, so the 1970 row also proves that a valid
    // date at the epoch is not mistaken for a failure.
    for (const auto& f : faelle) EXPECT_EQ(http_datum_ms(f.text), f.ms) << f.text;
}

TEST(Zeit, JetztIstNachDerEpoche) {
    // 2020-01-01: a clock that reads at all is past it.
    EXPECT_GT(jetzt_ms(), 1'577'836'800'000);
}

// One writer for every RFC 3339 text: the shortest exact fraction, the offset as ±hh:mm.
TEST(Zeit, Rfc3339MitVersatzUndBruchteil) {
    // The nanoseconds count forward from the second even before 1970: -1 s plus 999'000'000 ns is
    // one millisecond before the epoch. The offset shifts the printed clock and can change the
    // date, so second 0 at -05:30 reads 18:30 on the day before.
    const std::vector<std::tuple<std::int64_t, std::uint32_t, std::int32_t, std::string>> faelle = {
        {0, 0, 0, "1970-01-01T00:00:00+00:00"},
        {0, 0, 3600, "1970-01-01T01:00:00+01:00"},
        {-1, 999'000'000, 0, "1969-12-31T23:59:59.999+00:00"},
        {1, 500'000'000, 0, "1970-01-01T00:00:01.500+00:00"},
        {1, 120'000, 0, "1970-01-01T00:00:01.000120+00:00"},
        {1, 7, 0, "1970-01-01T00:00:01.000000007+00:00"},
        {1'711'848'600, 0, 7200, "2024-03-31T03:30:00+02:00"},
        {0, 0, -(5 * 3600 + 30 * 60), "1969-12-31T18:30:00-05:30"},
    };
    for (const auto& [s, ns, versatz, text] : faelle)
        EXPECT_EQ(rfc3339_text(s, ns, versatz), text) << s << " " << ns << " " << versatz;
    // The milliseconds must be split with a floor, into second -1 and 999 ms. Truncation would
    // leave second 0 and a negative fraction.
    EXPECT_EQ(rfc3339_ms(-1, 0), "1969-12-31T23:59:59.999+00:00");
    EXPECT_EQ(rfc3339_ms(1500, 3600), "1970-01-01T01:00:01.500+01:00");
}

}  // namespace
}  // namespace kelvo::core

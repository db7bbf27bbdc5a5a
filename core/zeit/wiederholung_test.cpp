/*
 * Pins down the recurrence rule reader and writer with tables of named cases. One test feeds text
 * to `rrule_lesen`, one feeds models to `rrule_schreiben`, and the last sends a model through both
 * and compares it with its normalised form. The models are built by one small helper and compared
 * as a whole with the defaulted `operator==`, so a field that a case does not mention must hold
 * its default.
 */
#include "core/zeit/wiederholung.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace kelvo::core {
namespace {

using W = Wochentag;
using Ende = Wiederholungsende;

// Builds an expected model in one expression. Without further arguments it has no weekdays and an
// open end, since `Offen` is the first alternative of the variant.
Wiederholung regel(Frequenz f, std::uint32_t intervall, std::vector<Wochentag> tage = {},
                   Ende ende = {}) {
    return Wiederholung{f, intervall, std::move(tage), ende};
}

// The two instants lie 22 hours (79,200,000 ms) apart, so a case shows whether the time of day in
// an UNTIL was used or dropped.
constexpr std::int64_t ende_31_maerz_22_uhr = 1'711'922'400'000;  // 2024-03-31T22:00:00Z
constexpr std::int64_t ende_31_maerz = 1'711'843'200'000;         // 2024-03-31T00:00:00Z

// Covers the accepted spellings, the refusals and the rules for parts that repeat or compete.
// Repeated parts differ on purpose: a second FREQ replaces the first, a second BYDAY adds its
// days, and of COUNT and UNTIL the later one wins unless the COUNT is 0 or less.
TEST(Wiederholung, Lesen) {
    const struct {
        const char* name;
        const char* text;
        // No value means that the rule must be refused as a whole; a model filled in part would
        // fail the comparison.
        std::optional<Wiederholung> erwartet;
    } faelle[] = {
        {"woechentlich_mit_praefix", "RRULE:FREQ=WEEKLY;BYDAY=MO,WE",
         regel(Frequenz::Woechentlich, 1, {W::Montag, W::Mittwoch})},
        {"schluessel_und_frequenz_ohne_gross_klein", "freq=weekly;interval=2;byday=MO",
         regel(Frequenz::Woechentlich, 2, {W::Montag})},
        {"wochentag_klein", "FREQ=WEEKLY;BYDAY=mo", std::nullopt},
        {"praefix_klein", "rrule:FREQ=DAILY", std::nullopt},
        {"doppeltes_praefix", "RRULE:RRULE:FREQ=DAILY", regel(Frequenz::Taeglich, 1)},
        {"leerraum_aussen", " \t FREQ=DAILY \n", regel(Frequenz::Taeglich, 1)},
        {"leerer_teil_am_ende", "FREQ=DAILY;COUNT=10;",
         regel(Frequenz::Taeglich, 1, {}, {Ende::Anzahl{10}})},
        {"spaeteres_ende_gewinnt", "FREQ=DAILY;COUNT=10;UNTIL=20240331",
         regel(Frequenz::Taeglich, 1, {}, {Ende::Bis{ende_31_maerz}})},
        {"until_mit_uhrzeit", "FREQ=MONTHLY;UNTIL=20240331T220000Z",
         regel(Frequenz::Monatlich, 1, {}, {Ende::Bis{ende_31_maerz_22_uhr}})},
        {"zwoelf_ziffern_nur_datum", "FREQ=MONTHLY;UNTIL=20240331T2200Z",
         regel(Frequenz::Monatlich, 1, {}, {Ende::Bis{ende_31_maerz}})},
        {"until_zu_kurz", "FREQ=MONTHLY;UNTIL=2024033", std::nullopt},
        {"until_nur_ziffern_zaehlen", "FREQ=MONTHLY;UNTIL=2024-03-31T22:00:00Z",
         regel(Frequenz::Monatlich, 1, {}, {Ende::Bis{ende_31_maerz_22_uhr}})},
        {"until_zone_egal", "FREQ=MONTHLY;UNTIL=20240331T220000+0200",
         regel(Frequenz::Monatlich, 1, {}, {Ende::Bis{ende_31_maerz_22_uhr}})},
        {"until_kein_solcher_tag", "FREQ=MONTHLY;UNTIL=20240230", std::nullopt},
        {"until_stunde_25", "FREQ=MONTHLY;UNTIL=20240330T250000Z", std::nullopt},
        {"wochentage_nur_woechentlich", "FREQ=MONTHLY;BYDAY=MO", std::nullopt},
        {"nicht_unterstuetzter_teil", "FREQ=MONTHLY;BYMONTHDAY=15", std::nullopt},
        {"wkst_nicht_unterstuetzt", "FREQ=WEEKLY;WKST=MO", std::nullopt},
        {"ordinal", "FREQ=WEEKLY;BYDAY=1MO", std::nullopt},
        {"leerer_wochentag", "FREQ=WEEKLY;BYDAY=MO,,TU", std::nullopt},
        {"intervall_null", "FREQ=WEEKLY;INTERVAL=0", std::nullopt},
        {"intervall_plus", "FREQ=DAILY;INTERVAL=+3", regel(Frequenz::Taeglich, 3)},
        {"intervall_negativ", "FREQ=DAILY;INTERVAL=-3", std::nullopt},
        {"intervall_zu_gross", "FREQ=DAILY;INTERVAL=4294967296", std::nullopt},
        {"intervall_groesstes", "FREQ=DAILY;INTERVAL=4294967295",
         regel(Frequenz::Taeglich, 4294967295u)},
        {"anzahl_null", "FREQ=DAILY;COUNT=0", regel(Frequenz::Taeglich, 1, {}, {Ende::Anzahl{0}})},
        // A COUNT of 0 or less beside an UNTIL, in either order: the series runs to its UNTIL.
        {"anzahl_negativ_neben_until", "FREQ=DAILY;COUNT=-1;UNTIL=20240331",
         regel(Frequenz::Taeglich, 1, {}, {Ende::Bis{ende_31_maerz}})},
        {"anzahl_null_nach_until", "FREQ=DAILY;UNTIL=20240331;COUNT=0",
         regel(Frequenz::Taeglich, 1, {}, {Ende::Bis{ende_31_maerz}})},
        {"anzahl_negativ_nach_until", "FREQ=DAILY;UNTIL=20240331;COUNT=-1",
         regel(Frequenz::Taeglich, 1, {}, {Ende::Bis{ende_31_maerz}})},
        {"anzahl_negativ_allein", "FREQ=DAILY;COUNT=-1", std::nullopt},
        {"anzahl_minus_plus", "FREQ=DAILY;COUNT=-+1;UNTIL=20240331", std::nullopt},
        {"spaetere_anzahl_gewinnt", "FREQ=DAILY;COUNT=-1;UNTIL=20240331;COUNT=4",
         regel(Frequenz::Taeglich, 1, {}, {Ende::Anzahl{4}})},
        {"ohne_frequenz", "INTERVAL=2", std::nullopt},
        {"stuendlich", "FREQ=HOURLY", std::nullopt},
        {"teil_nur_leerraum", "FREQ=DAILY; ;COUNT=3", std::nullopt},
        {"teil_ohne_gleich", "FREQ=DAILY;COUNT", std::nullopt},
        {"leerer_schluessel", "FREQ=DAILY; =3", std::nullopt},
        {"nur_praefix", "RRULE:", std::nullopt},
        {"leer", "", std::nullopt},
        {"frequenz_spaeter_ueberschrieben", "FREQ=DAILY;FREQ=WEEKLY;BYDAY=FR",
         regel(Frequenz::Woechentlich, 1, {W::Freitag})},
        {"byday_zweimal_haengt_an", "FREQ=WEEKLY;BYDAY=MO;BYDAY= MO , SU",
         regel(Frequenz::Woechentlich, 1, {W::Montag, W::Montag, W::Sonntag})},
        {"wert_mit_gleich", "FREQ=DAILY;COUNT=1=2", std::nullopt},
    };
    for (const auto& f : faelle) {
        // Compares optionals, so a refusal where a model is expected fails like a wrong model, and
        // the other way round.
        EXPECT_EQ(rrule_lesen(f.text), f.erwartet) << f.name;
    }
}

// The expected text is compared character by character, which also fixes the order of the parts:
// interval, weekdays, then the end.
TEST(Wiederholung, Schreiben) {
    // The cases hold models that the writer has to tidy: Friday given twice appears once, weekdays
    // of a daily series vanish, an interval of 0 writes no INTERVAL, and 999 ms beyond the full
    // second do not show in UNTIL.
    const struct {
        const char* name;
        Wiederholung regel;
        const char* text;
    } faelle[] = {
        {"tage_sortiert_ohne_doppelte",
         regel(Frequenz::Woechentlich, 1, {W::Freitag, W::Montag, W::Freitag, W::Sonntag}),
         "FREQ=WEEKLY;BYDAY=SU,MO,FR"},
        {"tage_nur_bei_woechentlich", regel(Frequenz::Taeglich, 3, {W::Montag}, {Ende::Anzahl{5}}),
         "FREQ=DAILY;INTERVAL=3;COUNT=5"},
        {"bis", regel(Frequenz::Jaehrlich, 1, {}, {Ende::Bis{ende_31_maerz_22_uhr}}),
         "FREQ=YEARLY;UNTIL=20240331T220000Z"},
        {"intervall_null_ohne_teil", regel(Frequenz::Monatlich, 0), "FREQ=MONTHLY"},
        {"alle_teile",
         regel(Frequenz::Woechentlich, 2, {W::Samstag}, {Ende::Bis{ende_31_maerz_22_uhr + 999}}),
         "FREQ=WEEKLY;INTERVAL=2;BYDAY=SA;UNTIL=20240331T220000Z"},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(rrule_schreiben(f.regel), f.text) << f.name;
    }
}

// Writing loses details on purpose, so what is read back equals a normalised model and not always
// the one written.
TEST(Wiederholung, GeschriebeneRegelLiestSichNormalisiertZurueck) {
    const struct {
        // The model handed to the writer, with duplicates, an interval of 0 or stray milliseconds.
        Wiederholung geschrieben;
        // The model expected back. Friday, Monday, Friday returns as Monday, Friday; interval 0
        // returns as 1 and the monthly rule loses its weekday; 123 ms on the UNTIL are cut off.
        Wiederholung gelesen;
    } faelle[] = {
        {regel(Frequenz::Woechentlich, 1, {W::Freitag, W::Montag, W::Freitag}),
         regel(Frequenz::Woechentlich, 1, {W::Montag, W::Freitag})},
        {regel(Frequenz::Monatlich, 0, {W::Montag}), regel(Frequenz::Monatlich, 1)},
        {regel(Frequenz::Jaehrlich, 4, {}, {Ende::Bis{ende_31_maerz_22_uhr + 123}}),
         regel(Frequenz::Jaehrlich, 4, {}, {Ende::Bis{ende_31_maerz_22_uhr}})},
        {regel(Frequenz::Taeglich, 1, {}, {Ende::Anzahl{7}}),
         regel(Frequenz::Taeglich, 1, {}, {Ende::Anzahl{7}})},
    };
    for (const auto& f : faelle) {
        const std::string text = rrule_schreiben(f.geschrieben);
        // The rule text serves as the message, since these cases carry no name and the text shows
        // which half went wrong.
        EXPECT_EQ(rrule_lesen(text), f.gelesen) << text;
    }
}

}  // namespace
}  // namespace kelvo::core

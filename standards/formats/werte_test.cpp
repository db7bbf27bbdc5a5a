/*
 * Fixes the exact behaviour of the value functions: escaping, splitting, setting properties and
 * reading and building times. The time cases run through one table that pairs a property with the
 * expected value or error, with TZ set for the duration so that floating times do not depend on
 * the machine. Expected instants are plain UTC milliseconds, which shows the zone arithmetic
 * directly.
 */
#include "standards/formats/werte.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kelvo::formats {
namespace {

// Builds a DTSTART; without `tzid` the parameters stay unset, which is the floating or UTC case.
Property zeit(std::string wert, std::optional<std::string> tzid = std::nullopt) {
    Property p{"DTSTART", std::nullopt, std::move(wert)};
    if (tzid) p.params = std::vector<Parameter>{{"TZID", {*tzid}}};
    return p;
}

TEST(Werte, MaskierenUndEntmaskieren) {
    // The unknown escape "\x" leaves the "x", and the single backslash at the end disappears.
    EXPECT_EQ(textwert_entmaskieren(R"(a\,b\;c\\d\ne\Nf\x\)"), "a,b;c\\d\ne\nfx");
    // CRLF, CR and LF each come out as one "\n", and the colon needs no escape.
    EXPECT_EQ(textwert_maskieren("a\r\nb\rc\nd;e,f\\g:h"), R"(a\nb\nc\nd\;e\,f\\g:h)");
    // The round trip holds because this text uses LF alone; CR would come back as LF.
    const std::string text = "Zeile 1\nZeile; 2, \\ drei:";
    EXPECT_EQ(textwert_entmaskieren(textwert_maskieren(text)), text);
}

TEST(Werte, StrukturwertTeilen) {
    using V = std::vector<std::string>;
    // Even empty input has one part, so the first part can be read without a check.
    EXPECT_EQ(strukturwert_teilen(""), V{""});
    EXPECT_EQ(strukturwert_teilen(";;Straße 1;Ort;;12345;DE"),
              (V{"", "", "Straße 1", "Ort", "", "12345", "DE"}));
    EXPECT_EQ(strukturwert_teilen(R"(a\;b;c)"), (V{"a;b", "c"}));
    // The two backslashes are one escaped backslash, which leaves the ";" free to separate.
    EXPECT_EQ(strukturwert_teilen(R"(a\\;b)"), (V{"a\\", "b"}));
    EXPECT_EQ(strukturwert_teilen("a;;b"), (V{"a", "", "b"}));
}

TEST(Werte, EigenschaftSetzenNachBasisname) {
    std::vector<Property> liste{{"item1.ORG", std::vector<Parameter>{{"X", {"1"}}}, "Alt"},
                                {"org", std::nullopt, "klein"},
                                {"item2.ORG", std::nullopt, "Zweit"}};
    // Only the first match changes and keeps its group and parameter. "org" does not count as ORG,
    // since case matters.
    eigenschaft_setzen(liste, "ORG", "Neu");
    EXPECT_EQ(liste[0], (Property{"item1.ORG", std::vector<Parameter>{{"X", {"1"}}}, "Neu"}));
    EXPECT_EQ(liste[2].value, "Zweit");
    // Removal, in contrast, takes both grouped ORG lines and leaves "org".
    eigenschaft_setzen(liste, "ORG", std::nullopt);
    ASSERT_EQ(liste.size(), 1u);
    EXPECT_EQ(liste[0].name, "org");
    // No ORG is left now, so the value is appended under the bare base name.
    eigenschaft_setzen(liste, "ORG", "Angehängt");
    EXPECT_EQ(liste.back(), (Property{"ORG", std::nullopt, "Angehängt"}));
}

TEST(Werte, ZeitwertLesen) {
    ::setenv("TZ", "Europe/Berlin", 1);
    // 10:00 in Berlin in May is UTC+2, hence the same instant as 08:00Z. In the Pacific zone 10:00
    // is 17:00Z, nine hours or 32,400,000 ms later. Values of 7 or 9 bytes are not dates and fail
    // as date-times.
    const struct {
        Property p;
        core::BackendResult<Zeitwert> soll;
    } faelle[] = {
        {zeit("20240229"), Zeitwert{1'709'164'800'000, true}},
        {zeit("20230229"),
         std::unexpected(core::BackendError::protocol("Ungültiges Kalenderdatum."))},
        {zeit("20240501T080000Z", "Europe/Berlin"), Zeitwert{1'714'550'400'000, false}},
        {zeit("20240501T080000ZZ"), Zeitwert{1'714'550'400'000, false}},
        {zeit("20240501T100000", "Europe/Berlin"), Zeitwert{1'714'550'400'000, false}},
        // The hour the clocks skip reads with the winter offset: 02:30 is 03:30 summer time.
        {zeit("20240331T023000", "Europe/Berlin"), Zeitwert{1'711'848'600'000, false}},
        {zeit("20241027T023000", "Europe/Berlin"), Zeitwert{1'729'989'000'000, false}},  // earlier
        {zeit("20240501T100000", "W. Europe Standard Time"), Zeitwert{1'714'550'400'000, false}},
        {zeit("20240501T100000", "Pacific Standard Time"), Zeitwert{1'714'582'800'000, false}},
        {zeit("20240501T100000", "W. Europe Standard"),
         std::unexpected(
             core::BackendError::unsupported("Unbekannte Kalenderzeitzone: W. Europe Standard"))},
        {zeit("20240501T100000", "Mars/Olymp"), std::unexpected(core::BackendError::unsupported(
                                                    "Unbekannte Kalenderzeitzone: Mars/Olymp"))},
        {zeit("20240501T100000"), Zeitwert{1'714'550'400'000, false}},  // the computer's zone
        {zeit("20240331T023000"),
         std::unexpected(core::BackendError::protocol("Ungültige lokale Kalenderzeit."))},
        {zeit("2024050"),
         std::unexpected(core::BackendError::protocol("Ungültiger Kalenderzeitpunkt."))},
        {zeit("202405011"),
         std::unexpected(core::BackendError::protocol("Ungültiger Kalenderzeitpunkt."))},
        {Property{"DTSTART", std::nullopt, std::nullopt},
         std::unexpected(core::BackendError::protocol("Ungültiger Kalenderzeitpunkt."))},
    };
    // No resource zones are passed, so a TZID must be known by name. The raw value, or "-" without
    // one, marks the failing row.
    for (const auto& f : faelle)
        EXPECT_EQ(ical_zeitwert_lesen(f.p), f.soll) << f.p.value.value_or("-");
    ::unsetenv("TZ");
}

TEST(Werte, ZeiteigenschaftBauen) {
    // One millisecond before 1970 rounds down to the second before, not up to midnight.
    EXPECT_EQ(zeiteigenschaft_bauen("DTSTART", -1, false),
              (Property{"DTSTART", std::nullopt, "19691231T235959Z"}));
    EXPECT_EQ(zeiteigenschaft_bauen("DTEND", 0, true),
              (Property{"DTEND", std::vector<Parameter>{{"VALUE", {"DATE"}}}, "19700101"}));
    // An instant too large for the text format gives an error, not a wrapped year.
    EXPECT_EQ(zeiteigenschaft_bauen("DTSTART", std::numeric_limits<std::int64_t>::max(), false),
              std::unexpected(core::BackendError::other("Ungültiger Zeitpunkt.")));
}

}  // namespace
}  // namespace kelvo::formats

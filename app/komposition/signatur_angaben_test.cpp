/*
 * Pins the stored form of the signature details and the checks made before saving. The load tests
 * write raw text under the meta key, past the saving function, to show what reading makes of
 * damaged or foreign records. The save tests put a known old value in place first and then look at
 * either the record read back or the untouched old value. The last tests fix key order, number
 * handling and the read error text.
 */
#include "app/komposition/signatur_angaben.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <type_traits>

#include "core/testdata/datensaetze.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

using store::test::speicher_mit_konten;

// The complete text of a default record, compared character by character: it fixes the key order
// and shows that empty strings, false and 0 are written out, not left out.
constexpr std::string_view kLeer =
    R"({"department":"","meetingUrl":"","privacyInfo":"","name":"","rolle":"","firma":"",)"
    R"("email":"","telefon":"","mobil":"","webseite":"","strasse":"","plz":"","ort":"",)"
    R"("pflicht":false,"sitz":"","gericht":"","hrnummer":"","geschaeftsfuehrer":"",)"
    R"("aufsichtsrat":"","ustid":"","farbe":"","logo":"","logoHoehe":0,"logoBreiteNatur":0,)"
    R"("logoHoeheNatur":0})";

// A store without the record must load as defaults; the table then covers records that are present
// but odd.
TEST(SignaturAngaben, LadenMitVorgaben) {
    auto s = speicher_mit_konten();
    auto frisch = signatur_angaben_laden(s);
    ASSERT_TRUE(frisch);
    EXPECT_EQ(core::json::to_json(*frisch), kLeer);

    struct Fall {
        const char* name;
        std::string gespeichert;
        SignaturAngabenDto erwartet;
    };
    // Expected results of the two cases that are read despite their unusual form: an unknown key
    // is skipped, and a short array fills fields from the front, so its single entry lands in
    // department.
    SignaturAngabenDto mit_name;
    mit_name.name = "Anna";
    SignaturAngabenDto abteilung;
    abteilung.department = "Einkauf";
    // One bad value discards the whole record: with logoHoehe at -1 the name "Anna" is lost too. A
    // null does not count as a missing field and fails as well. The overlong array holds 26
    // entries for 25 fields, that is 13 strings, the flag, 8 strings and four numbers where three
    // belong.
    const Fall faelle[] = {
        {"kaputt", "{\"name\":", {}},
        {"negative_hoehe", R"({"name":"Anna","logoHoehe":-1})", {}},
        {"bruch", R"({"logoHoehe":1.5})", {}},
        {"name_null", R"({"name":null})", {}},
        {"fremder_schluessel", R"({"name":"Anna","fremd":[1,2]})", mit_name},
        {"array", R"(["Einkauf"])", abteilung},
        {"zu_langes_array",
         R"(["","","","","","","","","","","","","",false,"","","","","","","","",0,0,0,0])",
         {}},
    };
    // The cases share one store, since each write replaces the value under the same key. Loading
    // must succeed even for damaged text; the fault shows just in the defaults.
    for (const auto& f : faelle) {
        ASSERT_TRUE(store::store_set_meta(s, "signatur_angaben", f.gespeichert));
        auto a = signatur_angaben_laden(s);
        ASSERT_TRUE(a) << f.name;
        EXPECT_EQ(*a, f.erwartet) << f.name;
    }
}

TEST(SignaturAngaben, SpeichernPrueft) {
    auto s = speicher_mit_konten();
    // Starts from a default record, so a case differs from a valid one in nothing but the fields
    // its lambda sets.
    const auto mit = [](auto aendern) {
        SignaturAngabenDto a;
        aendern(a);
        return a;
    };
    // 22 is the length of "data:image/png;base64,", which makes the address exactly 300000 bytes
    // long; one more "A" then crosses the limit.
    const std::string lang_logo = "data:image/png;base64," + std::string(300'000 - 22, 'A');
    const std::string zu_lang_logo = lang_logo + "A";
    const std::string bild_text =
        "Ablage: Das Logo muss ein eingebettetes Bild sein (data:image/…;base64,…). Ein Verweis "
        "ins Netz wird beim Empfaenger nicht geladen.";
    // No value in fehler means the save must succeed; otherwise it is the exact error text.
    struct Fall {
        const char* name;
        SignaturAngabenDto angaben;
        std::optional<std::string> fehler;
    };
    // Limits are probed at the last accepted and first refused size where both matter: 640 and
    // 641, 300000 and 300001. The case with 641 bytes and the colour "rot" breaks two rules and
    // expects the length message, which proves the order of the checks. For the logo, the subtype
    // may be in capitals but the leading "data:" may not. In the last case both sizes appear as
    // 292 KB, because 300001 / 1024 and 300000 / 1024 round down to the same number.
    const Fall faelle[] = {
        {"abteilung_640", mit([](auto& a) { a.department = std::string(640, 'a'); }), std::nullopt},
        {"abteilung_641_vor_farbe", mit([](auto& a) {
             a.department = std::string(641, 'a');
             a.farbe = "rot";
         }),
         "Abteilung, Meeting-Link oder Datenschutz-Information ist zu lang."},
        {"umlaute_zaehlen_bytes", mit([](auto& a) {
             for (int i = 0; i < 321; ++i) a.department += "ä";
         }),
         "Abteilung, Meeting-Link oder Datenschutz-Information ist zu lang."},
        {"meeting_8193", mit([](auto& a) { a.meetingUrl = std::string(8193, 'a'); }),
         "Abteilung, Meeting-Link oder Datenschutz-Information ist zu lang."},
        {"datenschutz_16001", mit([](auto& a) { a.privacyInfo = std::string(16001, 'a'); }),
         "Abteilung, Meeting-Link oder Datenschutz-Information ist zu lang."},
        {"farbe_gross", mit([](auto& a) { a.farbe = "#ABCDEF"; }), std::nullopt},
        {"farbe_fuenf", mit([](auto& a) { a.farbe = "#12345"; }),
         "Ablage: „#12345\" ist keine Farbe der Form #rrggbb."},
        {"farbe_ohne_raute", mit([](auto& a) { a.farbe = "123456"; }),
         "Ablage: „123456\" ist keine Farbe der Form #rrggbb."},
        {"farbe_g", mit([](auto& a) { a.farbe = "#12345g"; }),
         "Ablage: „#12345g\" ist keine Farbe der Form #rrggbb."},
        {"logo_png", mit([](auto& a) { a.logo = "data:image/png;base64,iVBO="; }), std::nullopt},
        {"logo_jpeg_gross", mit([](auto& a) { a.logo = "data:image/JPEG;base64,/9j/"; }),
         std::nullopt},
        {"logo_svg", mit([](auto& a) { a.logo = "data:image/svg+xml;base64,PHN2Zy8+"; }),
         bild_text},
        {"logo_leere_art", mit([](auto& a) { a.logo = "data:image/;base64,iVBO"; }), bild_text},
        {"logo_leerer_inhalt", mit([](auto& a) { a.logo = "data:image/png;base64,"; }), bild_text},
        {"logo_Data", mit([](auto& a) { a.logo = "Data:image/png;base64,iVBO"; }), bild_text},
        {"logo_netz", mit([](auto& a) { a.logo = "https://x.de/logo.png"; }), bild_text},
        {"logo_umbruch", mit([](auto& a) { a.logo = "data:image/png;base64,iV\nBO"; }), bild_text},
        {"logo_300000", mit([&](auto& a) { a.logo = lang_logo; }), std::nullopt},
        {"logo_300001", mit([&](auto& a) { a.logo = zu_lang_logo; }),
         "Ablage: Das Logo ist 292 KB gross — mehr als 292 KB geht nicht, denn es haengt an jeder "
         "Mail."},
    };
    for (const auto& f : faelle) {
        // "alt" is no valid record, so it can neither come from a save nor be mistaken for one:
        // finding it afterwards proves that nothing was written.
        ASSERT_TRUE(store::store_set_meta(s, "signatur_angaben", "alt"));
        auto r = signatur_angaben_speichern(s, f.angaben);
        if (!f.fehler) {
            ASSERT_TRUE(r) << f.name << ": " << r.error().text();
            // Reading back and comparing all fields shows that the accepted record survives the
            // way through JSON unchanged.
            EXPECT_EQ(*signatur_angaben_laden(s), f.angaben) << f.name;
            continue;
        }
        ASSERT_FALSE(r) << f.name;
        EXPECT_EQ(r.error().text(), *f.fehler) << f.name;
        // A failed save stores nothing.
        EXPECT_EQ(store::test::text(s, "SELECT value FROM meta WHERE key = 'signatur_angaben'"),
                  "alt")
            << f.name;
    }
}

// The value form keeps the same keys and values, in byte order of the keys.
TEST(SignaturAngaben, SchreibenNullen) {
    EXPECT_TRUE(core::json::to_json(SignaturAngabenDto{})
                    .ends_with(R"("ustid":"","farbe":"","logo":"","logoHoehe":0,)"
                               R"("logoBreiteNatur":0,"logoHoeheNatur":0})"));
}

TEST(SignaturAngaben, Lesen) {
    // Keys are matched with their case: "Logo" counts as an unknown key, so its "x" does not reach
    // the logo field.
    const auto gelesen = core::json::from_value<SignaturAngabenDto>(
        nlohmann::json::parse(R"({"name":"Eva","Logo":"x","logoHoehe":0,"pflicht":true})"));
    ASSERT_TRUE(gelesen);
    SignaturAngabenDto erwartet;
    erwartet.name = "Eva";
    erwartet.pflicht = true;
    EXPECT_EQ(*gelesen, erwartet);
    // The reader itself reports a negative height; it is signatur_angaben_laden that turns such an
    // error into defaults.
    EXPECT_EQ(
        core::test::lesefehler<SignaturAngabenDto>(nlohmann::json::parse(R"({"logoHoehe":-1})")),
        "invalid value: integer `-1`, expected u32");
}

TEST(SignaturAngaben, SchluesselUndReihenfolge) {
    // This order is also the position of the fields in the array form, so a field inserted in the
    // middle would shift the entries of arrays already stored.
    EXPECT_EQ(core::test::schluessel<SignaturAngabenDto>(),
              "department,meetingUrl,privacyInfo,name,rolle,firma,email,telefon,mobil,webseite,"
              "strasse,plz,ort,pflicht,sitz,gericht,hrnummer,geschaeftsfuehrer,aufsichtsrat,ustid,"
              "farbe,logo,logoHoehe,logoBreiteNatur,logoHoeheNatur");
}

// A width the interface relies on.
static_assert(std::is_same_v<decltype(SignaturAngabenDto::logoHoehe), std::uint32_t>);

}  // namespace
}  // namespace kelvo::app

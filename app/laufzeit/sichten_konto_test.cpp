/*
 * Checks the JSON forms of the account, contact, folder and out-of-office records by comparing
 * whole strings. Records are built in place, turned into command text with `to_json` or into a
 * sorted value with `to_value`, and matched against literals. The out-of-office record is also
 * read back with `from_value`, both from an object and from a positional array, and its rejections
 * are compared word for word. Further tables pin key names and their order, and compile-time
 * checks pin the width of some counts. The tests share no state and may run in any order.
 */
#include "app/laufzeit/sichten_konto.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>

#include "app/laufzeit/sichten_abwesenheit.hpp"
#include "app/laufzeit/sichten_kontakt.hpp"
#include "app/laufzeit/sichten_ordner.hpp"
#include "core/testdata/datensaetze.hpp"

namespace kelvo::app {
namespace {

using core::test::lesefehler;
using core::test::mit;
using core::test::schluessel;
using nlohmann::json;

// The command form: every key in declared order, absent values as null,
// empty lists as [].
TEST(SichtenKonto, BefehlsformMitAllenSchluesseln) {
    // The folder case fills its record by position, so its four neighbouring counts have the
    // different values 4, 1, 5 and 2. Swapping two of them in the struct or in `json_fields` would
    // change the text.
    const struct {
        const char* name;
        std::string json;
        const char* erwartet;
    } faelle[] = {
        {"ordner_oben",
         core::json::to_json(
             OrdnerDto{"i", "Posteingang", "k", std::nullopt, "inbox", 4, 1, 5, 2, true}),
         R"({"id":"i","name":"Posteingang","konto":"k","parent":null,"role":"inbox","total":4,)"
         R"("unread":1,"onlineTotal":5,"onlineUnread":2,"favorit":true})"},
        {"verbindungsfehler_ohne_freigabe",
         core::json::to_json(VerbindungsfehlerDto{"Nein.", std::nullopt}),
         R"({"text":"Nein.","freigabe":null})"},
        {"kontakt_ohne_anschrift_und_firma",
         core::json::to_json(mit<KontaktDto>([](auto& k) { k.id = "c"; })),
         R"({"id":"c","konto":"","ordner":"","name":"","adressen":[],"telefone":[],)"
         R"("firma":null,"anschrift":null,"anrede":"","anredeGesetzt":false,"binIch":false})"},
        {"kontakt_mit_anschrift", core::json::to_json(mit<KontaktDto>([](auto& k) {
             // Assigning the address engages the optional, so a nested object replaces null.
             // `region` stays unset and still appears, as an empty string, while the enum `art` is
             // written as the word "privat".
             k.anschrift = mit<core::Anschrift>([](auto& a) {
                 a.art = core::Anschriftsart::privat;
                 a.strasse = "Weg 1";
                 a.plz = "1";
                 a.ort = "O";
                 a.land = "DE";
             });
         })),
         R"({"id":"","konto":"","ordner":"","name":"","adressen":[],"telefone":[],)"
         R"("firma":null,"anschrift":{"art":"privat","strasse":"Weg 1","plz":"1","ort":"O",)"
         R"("region":"","land":"DE"},"anrede":"","anredeGesetzt":false,"binIch":false})"},
        {"abwesenheit_ohne_zeitraum",
         core::json::to_json(mit<AbwesenheitDto>([](auto& a) { a.stand = "aus"; })),
         R"({"stand":"aus","vonMs":null,"bisMs":null,"innen":"","aussen":"","aussenkreis":""})"},
        {"zubehoer_ohne_klagen", core::json::to_json(ZubehoerAbgleichDto{}),
         R"({"kontakte":0,"termine":0,"aufgaben":0,"notizen":0,"adressenVerworfen":0,"klagen":[]})"},
    };
    for (const auto& f : faelle) EXPECT_EQ(f.json, f.erwartet) << f.name;
}

// The value form keeps the same keys and values, in byte order of the keys.
TEST(SichtenKonto, WertformSortiertDieSchluessel) {
    // nlohmann's default object keeps its keys sorted, so `favorit` comes first here although it
    // is declared last. The absent `parent` stays in the output as null.
    EXPECT_EQ(core::json::dump(core::json::to_value(mit<OrdnerDto>([](auto& o) { o.id = "i"; }))),
              R"({"favorit":false,"id":"i","konto":"","name":"","onlineTotal":0,)"
              R"("onlineUnread":0,"parent":null,"role":"","total":0,"unread":0})");
}

// An object may list its keys in any order, carry unknown ones such as `x`, and leave out the two
// defaulted times. An array is read by position in the order of `json_fields`, so moving a field
// there changes what an array means.
TEST(SichtenKonto, AbwesenheitLesen) {
    const auto gelesen = core::json::from_value<AbwesenheitDto>(
        json::parse(R"({"aussenkreis":"niemand","innen":"","aussen":"","stand":"aus","x":[1]})"));
    // Stops the test on a failed read, before the result is dereferenced below.
    ASSERT_TRUE(gelesen);
    // The parentheses around the record are needed: the preprocessor would otherwise split the
    // macro argument at the commas inside the braces.
    EXPECT_EQ(*gelesen, (AbwesenheitDto{"aus", std::nullopt, std::nullopt, "", "", "niemand"}));

    const auto array =
        core::json::from_value<AbwesenheitDto>(json::parse(R"(["geplant",5,null,"i","a","alle"])"));
    ASSERT_TRUE(array);
    EXPECT_EQ(*array, (AbwesenheitDto{"geplant", 5, std::nullopt, "i", "a", "alle"}));

    // The length in a "too short" message is the index of the first required element that is
    // missing. For `["aus"]`, index 0 is read, 1 and 2 fall back to their defaults, and `innen`
    // fails at index 3. An array that is too long reports its full length, 7. The integer in the
    // last case is 2^63, one above the largest `std::int64_t`.
    const struct {
        const char* name;
        const char* wert;
        const char* fehler;
    } faelle[] = {
        {"ohne_innen", R"({"stand":"aus","aussen":"","aussenkreis":"niemand"})",
         "missing field `innen`"},
        {"nur_stand", R"(["aus"])",
         "invalid length 3, expected struct AbwesenheitDto with 6 elements"},
        {"leer", "[]", "invalid length 0, expected struct AbwesenheitDto with 6 elements"},
        {"bis_nach_aussen", R"(["aus",null,null,"i","a"])",
         "invalid length 5, expected struct AbwesenheitDto with 6 elements"},
        {"zu_lang", R"(["aus",null,null,"i","a","alle",1])",
         "invalid length 7, expected fewer elements in array"},
        {"als_text", R"("x")", "invalid type: string \"x\", expected struct AbwesenheitDto"},
        {"zeit_mit_bruch", R"({"stand":"an","vonMs":1.5,"innen":"","aussen":"","aussenkreis":""})",
         "invalid type: floating point `1.5`, expected i64"},
        {"zeit_zu_gross",
         R"({"stand":"an","vonMs":9223372036854775808,"innen":"","aussen":"","aussenkreis":""})",
         "invalid value: integer `9223372036854775808`, expected i64"},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(lesefehler<AbwesenheitDto>(json::parse(f.wert)), f.fehler) << f.name;
    }
}

TEST(SichtenKonto, SchluesselUndReihenfolgeDerAntworten) {
    const struct {
        const char* name;
        // Held as `std::string` so that the comparison with the literal goes by content, not by
        // pointer.
        std::string ist;
        const char* soll;
    } faelle[] = {
        {"KontoDto", schluessel<KontoDto>(),
         "adresse,name,ordner,nachrichten,verbunden,protokoll,kalender,hauptkonto"},
        {"TrennVerlustDto", schluessel<TrennVerlustDto>(),
         "konto,notizen,aufgaben,notizenBeimAnbieter,aufgabenBeimAnbieter,postausgang"},
        {"UnversandtDto", schluessel<UnversandtDto>(), "marke,betreff,an,unklar"},
        {"KiUmfangDto", schluessel<KiUmfangDto>(), "konto,wirksam,eigen"},
        {"SignaturFeldDto", schluessel<SignaturFeldDto>(), "schluessel,wert,vorhanden,lage"},
        {"SignaturkontaktAbgleichDto", schluessel<SignaturkontaktAbgleichDto>(), "kontakt,felder"},
    };
    for (const auto& f : faelle) EXPECT_EQ(f.ist, f.soll) << f.name;
}

// Widths the interface relies on where a count could be taken for another.
static_assert(std::is_same_v<decltype(KontoDto::ordner), std::uint32_t>);
static_assert(std::is_same_v<decltype(KontoDto::nachrichten), std::uint32_t>);
static_assert(std::is_same_v<decltype(OrdnerDto::onlineUnread), std::uint32_t>);
// The field of the same name in `ZubehoerAbgleichDto` is 64 bits wide.
static_assert(std::is_same_v<decltype(TrennVerlustDto::aufgaben), std::uint32_t>);

}  // namespace
}  // namespace kelvo::app

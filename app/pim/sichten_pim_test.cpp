/*
 * Pins down the JSON text and the key order of the PIM DTOs. One table compares whole serialised
 * strings, the other compares the comma-separated key list that schluessel yields for a type. A
 * compile-time check fixes the type of one count field, which the text cannot show. A renamed,
 * added or moved field makes the matching row fail.
 */
#include "app/pim/sichten_pim.hpp"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "core/testdata/datensaetze.hpp"

namespace kelvo::app {
namespace {

using core::test::mit;
using core::test::schluessel;

// The command form: every key in declared order, absent values as null,
// empty lists as [].
TEST(SichtenPim, BefehlsformMitAllenSchluesseln) {
    // The json column is a std::string because to_json builds it at run time, while the expected
    // text is a literal.
    const struct {
        const char* name;
        std::string json;
        const char* erwartet;
    } faelle[] = {
        {"einzeltermin", core::json::to_json(mit<TerminDto>([](auto& t) {
             // Just the id and the account are set, so the remaining keys show the defaults: titel
             // is "", ort is null, teilnehmer is [].
             t.id = "t";
             t.konto = "k";
         })),
         R"({"id":"t","konto":"k","titel":"","beginnMs":0,"endeMs":0,"ganztaegig":false,)"
         R"("ort":null,"nachricht":null,"organisator":null,"teilnehmer":[],"serie":false,)"
         R"("serienMaster":null,"wiederholung":null})"},
        {"aufgabe_ohne_faelligkeit_dto",
         core::json::to_json(mit<AufgabeDto>([](auto& a) { a.id = "a"; })),
         R"({"id":"a","titel":"","faelligMs":null,"erledigt":false,"quelle":null,"ordner":"",)"
         R"("nurHier":false})"},
    };
    // The row name is streamed into the message, since all rows share this one assertion.
    for (const auto& f : faelle) EXPECT_EQ(f.json, f.erwartet) << f.name;
}

TEST(SichtenPim, SchluesselUndReihenfolgeDerAntworten) {
    const struct {
        const char* name;
        std::string ist;
        const char* soll;
    } faelle[] = {
        {"PimOrdnerDto", schluessel<PimOrdnerDto>(), "id,konto,name,standard,anzahl"},
        {"KontaktordnerDto", schluessel<KontaktordnerDto>(), "id,konto,name,standard"},
        {"AnredeDto", schluessel<AnredeDto>(), "adresse,anrede,gesetzt"},
        {"NotizDto", schluessel<NotizDto>(),
         "id,titel,text,html,erstelltMs,geaendertMs,ordner,nurHier"},
        {"SignaturkontaktUebernahmeDto", schluessel<SignaturkontaktUebernahmeDto>(),
         "angelegt,kontakt,ergaenzt,uebergangen"},
        {"NotizLoeschenDto", schluessel<NotizLoeschenDto>(), "weg,hinweis"},
    };
    for (const auto& f : faelle) EXPECT_EQ(f.ist, f.soll) << f.name;
}

// Widths the interface relies on where a count could be taken for another.
static_assert(std::is_same_v<decltype(PimOrdnerDto::anzahl), std::uint64_t>);

}  // namespace
}  // namespace kelvo::app

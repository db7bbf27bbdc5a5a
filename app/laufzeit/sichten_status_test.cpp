/*
 * Pins the outward form of the status views. Two default-built DTOs are compared as whole JSON
 * strings, the others only by their list of keys. Both comparisons are exact, so renaming, adding
 * or reordering a member fails here until the expected text changes with it. The readiness rule
 * gets three spot checks, and the static assertions fix member types at compile time.
 */
#include "app/laufzeit/sichten_status.hpp"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "core/testdata/datensaetze.hpp"

namespace kelvo::app {
namespace {

using core::test::schluessel;

// The command form: every key in declared order, absent values as null,
// empty lists as [].
TEST(SichtenStatus, BefehlsformMitAllenSchluesseln) {
    const struct {
        const char* name;
        std::string json;
        const char* erwartet;
    } faelle[] = {
        {"sync_ohne_aenderungen", core::json::to_json(SyncErgebnisDto{}),
         R"({"upserted":0,"deleted":0,"embedded":0,"embedBacklog":0,"restored":0,"versandt":0,)"
         R"("haengtImPostausgang":0,"teilFehler":null})"},
        {"fortschritt_ohne_schaetzung", core::json::to_json(SyncFortschrittDto{}),
         R"({"laeuft":false,"ordner":"","ordnerFertig":0,"ordnerGesamt":0,"geholt":0,)"
         R"("erwartet":0,"dauerMs":0,"restMs":null})"},
    };
    for (const auto& f : faelle) EXPECT_EQ(f.json, f.erwartet) << f.name;
}

TEST(SichtenStatus, Semantik) {
    EXPECT_TRUE(semantik_bereit(0, 3));
    // One open entry outweighs any stock: 1 against 3000 is still not ready.
    EXPECT_FALSE(semantik_bereit(1, 3000));
    // Nothing open is not enough either; the second count must be above zero.
    EXPECT_FALSE(semantik_bereit(0, 0));
}

// Only keys and their order are compared. A member that changes its type but keeps its name passes
// here, hence the static assertions below.
TEST(SichtenStatus, SchluesselUndReihenfolgeDerAntworten) {
    const struct {
        const char* name;
        std::string ist;
        const char* soll;
    } faelle[] = {
        {"StatusDto", schluessel<StatusDto>(),
         "account,messageCount,embedBacklog,volltextOffen,indexedDocuments,indexedVectors,"
         "semanticReady,storage,vectorStart,encrypted,abgleich"},
        {"AbgleichAusgangDto", schluessel<AbgleichAusgangDto>(), "nr,fehler,teilFehler"},
        {"ProtokollStandDto", schluessel<ProtokollStandDto>(), "pfad,zeilen,laengsteBlockadeMs"},
        {"UeberDto", schluessel<UeberDto>(), "fassung,herausgeber,pluginordner"},
        {"RueckmeldungUmstaendeDto", schluessel<RueckmeldungUmstaendeDto>(),
         "fassung,system,postfaecher,protokoll,sender,recipient"},
        {"BestandDto", schluessel<BestandDto>(),
         "kontakte,termine,aufgabenOffen,aufgabenUeberfaellig,notizen"},
        {"VerbrauchDto", schluessel<VerbrauchDto>(), "eingabeToken,ausgabeToken,aufrufe,zeilen"},
        {"VerbrauchZeileDto", schluessel<VerbrauchZeileDto>(),
         "konto,anlass,eingabeToken,ausgabeToken,aufrufe"},
        {"DiktatLageDto", schluessel<DiktatLageDto>(), "hier,name"},
        {"ModellStandDto", schluessel<ModellStandDto>(),
         "url,modell,hatSchluessel,bereit,denken,einbettModell,einbettBreite,einbettRueckstand"},
        {"ModellVergleichDto", schluessel<ModellVergleichDto>(),
         "name,denken,dauerMs,eingabeToken,ausgabeToken,probe,fehler"},
    };
    // EXPECT keeps the loop going, so one run reports each differing view by name.
    for (const auto& f : faelle) EXPECT_EQ(f.ist, f.soll) << f.name;
}

// Widths the interface relies on where a count could be taken for another.
static_assert(std::is_same_v<decltype(ModellVergleichDto::eingabeToken), std::uint32_t>);
static_assert(std::is_same_v<decltype(ModellVergleichDto::dauerMs), std::uint64_t>);
static_assert(std::is_same_v<decltype(ProtokollStandDto::laengsteBlockadeMs), std::int64_t>);
// Optional, so that "no estimate" stays distinct from 0: the default-built progress above writes
// restMs as null but dauerMs as 0.
static_assert(std::is_same_v<decltype(SyncFortschrittDto::restMs), std::optional<std::int64_t>>);

}  // namespace
}  // namespace kelvo::app

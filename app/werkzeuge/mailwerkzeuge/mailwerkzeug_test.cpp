// The fourteen provider tools over the scripted provider: the entry, the argument readers,
// the preview re-checks and the merge of the out-of-office arguments.
#include <gtest/gtest.h>

#include "app/werkzeuge/mailwerkzeuge/mailwerkzeuge.hpp"
#include "app/test_anbieter.hpp"
#include "app/test_kern.hpp"
#include "app/werkzeugruf/verwaltung.hpp"
#include "core/json.hpp"
#include "store/mail/ordner.hpp"

namespace kelvo::app::werkzeugruf {
namespace {

using core::FolderRole;
using nlohmann::json;
using store::test::zahl;
using test::ordner;

// The members depend on their order: kern is built from anbieter, and s refers into kern. Moving
// one of them up would initialise it from a member that does not exist yet.
struct Mailwerkzeug : ::testing::Test {
    // Shared with the core, so a test can change the provider's answers and read its recorded
    // calls while the core uses it.
    std::shared_ptr<test::TestAnbieter> anbieter = std::make_shared<test::TestAnbieter>();
    Kern kern = test::kern_mit(anbieter);
    store::Store& s = kern.haupt.speicher;

    void SetUp() override {
        anbieter->ordner = {ordner("INBOX", FolderRole::inbox, std::nullopt, "Posteingang"),
                            ordner("Trash", FolderRole::trash), ordner("Projekte")};
        // The same three folders go into the store, so provider and store agree at the start and
        // each later difference comes from the test.
        ASSERT_TRUE(store::store_replace_folders(s, "a", anbieter->ordner));
    }
    std::string text(std::string_view name, const json& argumente) {
        auto r = mailwerkzeug_ausfuehren(kern, name, argumente, 1000);
        return r ? core::json::dump(*r) : "Fehler: " + werkzeugfehler_text(r.error());
    }
    // Needed beside the overload above: without it a string literal would convert to a JSON string
    // value instead of being parsed as an object. Malformed JSON throws and so fails the test.
    std::string text(std::string_view name, const char* argumente) {
        return text(name, json::parse(argumente));
    }
};

// Covers the refusals that come before any provider call: unknown names first, then missing
// compulsory fields.
TEST_F(Mailwerkzeug, NamenUndPflichtfelder) {
    // Names are compared exactly, capital letters included. The arguments of the first three would
    // suit a folder tool, so the refusal can only come from the name.
    const std::vector<std::pair<std::string, std::string>> faelle = {
        {"Mail.move_folder", R"({"konto":"a","folder":"Projekte"})"},
        {"mail.move_folders", R"({"konto":"a","folder":"Projekte"})"},
        {"mail.list_page", R"({"konto":"a","folder":"INBOX"})"},
        {"mail.ordner", "{}"},
    };
    for (const auto& [name, argumente] : faelle)
        EXPECT_EQ(text(name, argumente.c_str()), "Fehler: Unbekanntes Mailwerkzeug.") << name;
    // The first required field decides; a number, an empty text and blanks are all missing.
    EXPECT_EQ(text("mail.move_folder", "{}"), "Fehler: Das Feld konto fehlt.");
    EXPECT_EQ(text("mail.move_folder", R"({"konto":"a"})"), "Fehler: Das Feld folder fehlt.");
    // These are JSON fragments placed into the text as they stand. In the raw literal the escape
    // reaches the JSON parser, which turns it into a no-break space, so that counts as a blank
    // too.
    for (const char* konto : {"5", R"("")", R"(" \u00a0 ")", "null"})
        EXPECT_EQ(text("office.sync", "{\"konto\":" + std::string(konto) + "}"),
                  "Fehler: Das Feld konto fehlt.")
            << konto;
    // The sender is missing as well, but name is the field that gets reported.
    EXPECT_EQ(text("mail.create_rule", R"({"folder":"INBOX"})"), "Fehler: Das Feld name fehlt.");
    EXPECT_EQ(text("mail.refresh_message", R"({"konto":"a"})"), "Fehler: Das Feld id fehlt.");
    // The asynchronous executor's seam is this entry.
    auto r = mailverwaltung_async_ausfuehren(kern, "Mail.move_folder", json::object(), 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(werkzeugfehler_text(r.error()), "Unbekanntes Mailwerkzeug.");
    // Holds for the whole test: none of the refused calls above got as far as the provider.
    EXPECT_TRUE(anbieter->aufrufe.empty());
}

TEST_F(Mailwerkzeug, OrdnerAendernUndLeeren) {
    // `parent` as a number counts as absent: the folder goes to the root; a marker is ignored.
    anbieter->geaenderte_id = "Projekte-neu";
    EXPECT_EQ(
        text("mail.move_folder",
             R"({"konto":"a","folder":"Projekte","parent":7,"_kelvoPreviousRule":1})"),
        R"({"applied":true,"folderId":"Projekte-neu","refreshPending":false,"warning":null})");
    ASSERT_EQ(anbieter->aenderungen.size(), 1u);
    EXPECT_EQ(anbieter->aenderungen[0].aktion, "move");
    EXPECT_EQ(anbieter->aenderungen[0].parent, std::nullopt);
    // A name given as the number 3 counts as absent, just like parent above, and a rename cannot
    // do without a name.
    EXPECT_EQ(text("mail.rename_folder", R"({"konto":"a","folder":"Projekte","name":3})"),
              "Fehler: Ein gültiger Ordnername ist erforderlich.");
    // INBOX carries the inbox role, and folders with a standard role are protected from deletion.
    EXPECT_EQ(text("mail.delete_folder", R"({"konto":"a","folder":"INBOX"})"),
              "Fehler: Standardordner können nicht verändert werden.");

    // Remembers the number of calls so far, because the move above has already reached the
    // provider.
    const auto vorher = anbieter->aufrufe.size();
    // The message shows the stored display name Posteingang although the call gave the id INBOX.
    EXPECT_EQ(text("mail.empty_folder", R"({"folder":"INBOX"})"),
              "Fehler: „Posteingang\" lässt sich nicht leeren. Das geht nur beim Papierkorb und "
              "beim Spam-Ordner — endgültiges Löschen kennt keinen Rückweg.");
    EXPECT_EQ(anbieter->aufrufe.size(), vorher) << "the provider is not asked";
    // 0 is right here: no messages are stored, yet the list of emptied folders below shows that
    // the provider was asked.
    EXPECT_EQ(text("mail.empty_folder", R"({"folder":"Trash"})"), R"({"removedLocal":0})");
    EXPECT_EQ(anbieter->geleert, std::vector<std::string>{"Trash"});
}

// Goes through the three outcomes in turn: an unknown account, a provider that fails and a changed
// folder list.
TEST_F(Mailwerkzeug, OrdnerlisteAuffrischen) {
    EXPECT_EQ(text("mail.refresh_folders", R"({"konto":"fremd"})"),
              "Fehler: Ablage: fremd ist hier nicht angebunden.");
    // The unknown account was turned away before the provider had to list anything.
    EXPECT_EQ(anbieter->anzahl("list_folders"), 0);
    anbieter->fehler["list_folders"] = core::BackendError::network("weg");
    EXPECT_EQ(text("mail.refresh_folders", R"({"konto":"a"})").rfind("Fehler: Postfach: ", 0), 0u);
    // The failed request must leave all three stored folders alone.
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM folders"), 3);
    anbieter->fehler.clear();
    // The new list drops Trash and Projekte and adds Neu, so the store has to both remove and
    // insert: three rows become two.
    anbieter->ordner = {ordner("INBOX", FolderRole::inbox), ordner("Neu")};
    auto r = mailwerkzeug_ausfuehren(kern, "mail.refresh_folders", json{{"konto", "a"}}, 0);
    ASSERT_TRUE(r) << werkzeugfehler_text(r.error());
    ASSERT_EQ((*r)["folders"].size(), 2u);
    EXPECT_EQ(store::test::text(s,
                                "SELECT group_concat(id) FROM (SELECT id FROM folders ORDER "
                                "BY id)"),
              "INBOX,Neu");
}

// Leaves the subject condition unset, so it appears as an empty list in the JSON of the rule.
core::Posteingangsregel regel(std::string id, std::string name, bool aktiv = true) {
    core::Posteingangsregel r;
    r.id = std::move(id);
    r.name = std::move(name);
    r.aktiv = aktiv;
    r.von = {"news@example.org"};
    r.ziel = "Projekte";
    return r;
}

// A deletion with a marker goes through only if the current rule still equals the preview.
TEST_F(Mailwerkzeug, RegelLoeschenPrueftDieVorschau) {
    // Two rules share the id r1 on purpose. The marker is made from the first, and its acceptance
    // below shows that the lookup takes the first match.
    anbieter->regeln = {regel("r1", "Erste"), regel("r1", "Zweite"), regel("r2", "Andere")};
    const json vorschau = regel_als_json(anbieter->regeln[0]);
    EXPECT_EQ(
        core::json::dump(vorschau),
        R"({"aktiv":true,"id":"r1","name":"Erste","subjectContains":[],"von":["news@example.org"],"ziel":"Projekte"})");
    // The marker as a model's JSON text: keys in another order, numbers parsed.
    const json umgestellt = json::parse(
        R"({"ziel":"Projekte","von":["news@example.org"],"subjectContains":[],"name":"Erste","id":"r1","aktiv":true})");
    // A missing key must count as a difference and not as a field left unchecked.
    json ohne_ziel = vorschau;
    ohne_ziel.erase("ziel");
    json abgeschaltet = vorschau;
    abgeschaltet["aktiv"] = false;
    // The matching marker stands last because it deletes; a case after it would no longer meet the
    // same rules. The first case shows that a marker present as null is still compared and
    // refused, unlike a call without the key.
    const std::vector<std::pair<json, std::string>> faelle = {
        {nullptr, "Fehler: Die Regel wurde seit der Vorschau geändert. Bitte neu vorbereiten."},
        {"r1", "Fehler: Die Regel wurde seit der Vorschau geändert. Bitte neu vorbereiten."},
        {ohne_ziel, "Fehler: Die Regel wurde seit der Vorschau geändert. Bitte neu vorbereiten."},
        {abgeschaltet,
         "Fehler: Die Regel wurde seit der Vorschau geändert. Bitte neu vorbereiten."},
        {umgestellt, R"({"deleted":true})"},
    };
    for (const auto& [marke, erwartet] : faelle)
        EXPECT_EQ(text("mail.delete_rule", json{{"id", "r1"}, {"_kelvoPreviousRule", marke}}),
                  erwartet)
            << marke.dump();
    // Five calls, one deletion: the four refused markers never led to a delete at the provider.
    EXPECT_EQ(anbieter->geloeschte_regeln, std::vector<std::string>{"r1"});
    // No marker: no comparison. An id given as a number finds no rule.
    EXPECT_EQ(text("mail.delete_rule", R"({"id":"r2"})"), R"({"deleted":true})");
    // The number 2 is not turned into text; the lookup simply finds nothing.
    EXPECT_EQ(text("mail.delete_rule", R"({"id":2})"),
              "Fehler: Die Regel ist in diesem Postfach nicht mehr vorhanden.");
    EXPECT_EQ(anbieter->geloeschte_regeln, (std::vector<std::string>{"r1", "r2"}));
}

// Tests the subject condition, which is optional but limited in length once it is given as text.
TEST_F(Mailwerkzeug, RegelAnlegen) {
    EXPECT_EQ(text("mail.create_rule",
                   R"({"name":"N","sender":"a@b.de","folder":"Projekte","subjectContains":5})"),
              R"({"created":true})");
    ASSERT_EQ(anbieter->regeln.size(), 1u);
    // The number 5 counts as absent, so the rule is created without a subject condition instead of
    // being refused.
    EXPECT_TRUE(anbieter->regeln[0].subjectContains.empty());
    // Marks the upper limit: 1001 characters are refused and exactly 1000 are accepted.
    const std::string tausend(1000, 'x');
    EXPECT_EQ(text("mail.create_rule", json{{"name", "N"},
                                            {"sender", "a@b.de"},
                                            {"folder", "Projekte"},
                                            {"subjectContains", tausend + "x"}}),
              "Fehler: Die Betreffbedingung muss zwischen 1 und 1000 Zeichen enthalten.");
    EXPECT_EQ(text("mail.create_rule", json{{"name", "N"},
                                            {"sender", "a@b.de"},
                                            {"folder", "Projekte"},
                                            {"subjectContains", tausend}}),
              R"({"created":true})");
    auto liste = mailwerkzeug_ausfuehren(kern, "mail.list_rules", json::object(), 0);
    ASSERT_TRUE(liste);
    // Three attempts, two rules: the refused one left nothing behind.
    ASSERT_EQ((*liste)["rules"].size(), 2u);
    // The id r1 comes from the scripted provider, as the arguments carried none.
    EXPECT_EQ(
        core::json::dump((*liste)["rules"][0]),
        R"({"aktiv":true,"id":"r1","name":"N","subjectContains":[],"von":["a@b.de"],"ziel":"Projekte"})");
}

// The merge alone, from a scheduled current state, as the preview uses it.
TEST(AbwesenheitArgumente, Zusammenfuehren) {
    // The starting point for all cases in the table: a period from 10 to 20 with both texts set,
    // so each field the arguments leave out is visible in the result.
    const AbwesenheitDto geplant{"geplant", 10, 20, "innen", "aussen", "alle"};
    // The expected text is either the merged state as JSON or the error with its prefix, so
    // successes and refusals fit into one table.
    struct Fall {
        const char* name;
        const char* argumente;
        std::string erwartet;
    };
    // The end must be strictly later: 5 to 5 is refused, 4 to 5 passes. Switching off skips that
    // check, so 9 to 1 is accepted. The fraction 1.5 and the text 3 are ignored, which leaves 10
    // and 20. An empty internalText is a value and replaces the old one, and audience names are
    // case-sensitive.
    const std::vector<Fall> faelle = {
        {"nichts", "{}",
         R"({"aussen":"aussen","aussenkreis":"alle","bisMs":20,"innen":"innen","stand":"geplant","vonMs":10})"},
        {"an behaelt Zeiten", R"({"enabled":true})",
         R"({"aussen":"aussen","aussenkreis":"alle","bisMs":20,"innen":"innen","stand":"an","vonMs":10})"},
        {"gleiche Zeiten", R"({"startMs":5,"endMs":5})",
         "Fehler: Ein geplanter Zeitraum braucht Anfang und späteres Ende."},
        {"eine ms", R"({"startMs":4,"endMs":5})",
         R"({"aussen":"aussen","aussenkreis":"alle","bisMs":5,"innen":"innen","stand":"geplant","vonMs":4})"},
        {"aus gewinnt", R"({"enabled":false,"startMs":9,"endMs":1})",
         R"({"aussen":"aussen","aussenkreis":"alle","bisMs":1,"innen":"innen","stand":"aus","vonMs":9})"},
        {"Bruch zaehlt nicht", R"({"startMs":1.5,"endMs":"3"})",
         R"({"aussen":"aussen","aussenkreis":"alle","bisMs":20,"innen":"innen","stand":"geplant","vonMs":10})"},
        {"Kreis", R"({"audience":"contacts","internalText":""})",
         R"({"aussen":"aussen","aussenkreis":"bekannte","bisMs":20,"innen":"","stand":"geplant","vonMs":10})"},
        {"Kreis gross", R"({"audience":"Contacts"})", "Fehler: Ungültiger Empfängerkreis."},
    };
    for (const auto& f : faelle) {
        auto r = abwesenheit_argumente_lesen(geplant, json::parse(f.argumente));
        EXPECT_EQ(r ? core::json::dump(core::json::to_value(*r))
                    : "Fehler: " + werkzeugfehler_text(r.error()),
                  f.erwartet)
            << f.name;
    }
    // A start alone without an end anywhere.
    auto ohne_ende = abwesenheit_argumente_lesen(AbwesenheitDto{"aus", {}, {}, "i", "", "alle"},
                                                 json{{"enabled", true}, {"startMs", 3}});
    ASSERT_FALSE(ohne_ende);
}

// Reads the current reply, tries several calls that must be refused and ends with one that is
// saved.
TEST_F(Mailwerkzeug, AbwesenheitSetzenPrueftDieVorschau) {
    // Set in the provider's own types; the tool returns the same state with the texts geplant and
    // bekannte, as the marker below shows.
    anbieter->abwesenheit = core::Abwesenheit{
        core::Abwesenheitsstand::geplant, 10, 20, "Bin weg", "Away", core::Aussenkreis::bekannte};
    const auto gelesen = mailwerkzeug_ausfuehren(kern, "mail.get_auto_reply", json::object(), 0);
    ASSERT_TRUE(gelesen);
    // Keys in another order, the times parsed as unsigned numbers: equal all the same.
    json marke = json::parse(
        R"({"vonMs":10,"stand":"geplant","innen":"Bin weg","bisMs":20,"aussenkreis":"bekannte","aussen":"Away"})");
    // nlohmann compares objects by key and numbers by value, so neither the key order nor the
    // signedness of the parsed times matters.
    EXPECT_EQ(marke, (*gelesen)["autoReply"]);
    // Differs from the current state in the outer text alone, and that is enough for a refusal.
    json geaendert = marke;
    geaendert["aussen"] = "Anders";
    EXPECT_EQ(text("mail.set_auto_reply",
                   json{{"enabled", true}, {"_kelvoPreviousAutoReply", geaendert}}),
              "Fehler: Die Abwesenheitsantwort wurde seit der Vorschau verändert. Bitte neu "
              "vorbereiten.");
    // No marker is sent in this call and the next two, so their errors come from checking the
    // arguments and not from the comparison.
    EXPECT_EQ(text("mail.set_auto_reply", json{{"startMs", 7}, {"endMs", 7}}),
              "Fehler: Ein geplanter Zeitraum braucht Anfang und späteres Ende.");
    EXPECT_EQ(text("mail.set_auto_reply", json{{"audience", "Contacts"}}),
              "Fehler: Ungültiger Empfängerkreis.");
    // The blank replaces the stored text Bin weg before the check, so switching on would send an
    // empty reply.
    EXPECT_EQ(text("mail.set_auto_reply", json{{"enabled", true}, {"internalText", " "}}),
              "Fehler: Ohne Text verschickt der Assistent leere Antworten. Schreib wenigstens "
              "einen Satz.");
    // None of the four refused calls reached the provider's setter.
    EXPECT_TRUE(anbieter->gesetzte_abwesenheit.empty());
    // With a valid marker, enabled changes geplant to an, while the times 10 and 20 and both texts
    // are carried over from the current state.
    EXPECT_EQ(
        text("mail.set_auto_reply", json{{"enabled", true}, {"_kelvoPreviousAutoReply", marke}}),
        R"({"autoReply":{"aussen":"Away","aussenkreis":"bekannte","bisMs":20,"innen":"Bin weg","stand":"an","vonMs":10},"saved":true})");
    // Checks what the provider received, since the tool's answer alone would not show that the new
    // state was handed over.
    ASSERT_EQ(anbieter->gesetzte_abwesenheit.size(), 1u);
    EXPECT_EQ(anbieter->gesetzte_abwesenheit[0].stand, core::Abwesenheitsstand::an);
}

// Separates the three results of a reload: false, true and an error.
TEST_F(Mailwerkzeug, NachrichtAuffrischen) {
    // Not connected: false without asking the provider; blanks: the main account.
    EXPECT_EQ(text("mail.refresh_message", R"({"id":"m1","konto":"b"})"), R"({"refreshed":false})");
    EXPECT_TRUE(anbieter->abrufe.empty());
    // The scripted provider now has the message, so the reload finds it and stores it.
    anbieter->abruf_antwort = {store::test::nachricht("m1", 5, "INBOX")};
    EXPECT_EQ(text("mail.refresh_message", R"({"id":"m1","konto":"  "})"), R"({"refreshed":true})");
    // The blank account was resolved before storing: the row carries the main account a and not
    // the blanks.
    EXPECT_EQ(store::test::text(s, "SELECT account FROM messages WHERE id='m1'"), "a");
    // The message is already stored from the step before, yet a failed fetch is reported as an
    // error and not as refreshed false.
    anbieter->fehler["fetch_message"] = core::BackendError::network("weg");
    EXPECT_EQ(text("mail.refresh_message", R"({"id":"m1"})").rfind("Fehler: Synchronisierung: ", 0),
              0u);
}

}  // namespace
}  // namespace kelvo::app::werkzeugruf

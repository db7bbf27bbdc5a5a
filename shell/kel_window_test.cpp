#include "shell/kel_window.hpp"

#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/testdata/datensaetze.hpp"
#include "shell/testdata/fensterattrappe.hpp"

namespace kelvo::shell {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

using test::Fensterattrappe;

// Both JSON objects keep their empty defaults, so the id alone decides whether the result passes
// `uebergabe_pruefen`: 5 does, 0 does not.
ChatTransfer gespraech(std::int64_t id) {
    ChatTransfer t;
    t.conversationId = id;
    t.draft = "Entwurf " + std::to_string(id);
    return t;
}

// Each test gets its own host and state, so hand-over numbers start at 1 again and `schritte`
// starts empty.
class PersonaFenster : public ::testing::Test {
  protected:
    // The commands under test take nothing but the host from `App`, so the other two pointers can
    // stay null.
    App app() { return App{&host, nullptr, nullptr}; }
    Fensterattrappe host;
    WindowState zustand;
    platform::Fenster haupt{"main", 1};
    platform::Fenster persona{"kel-chat", 2};
};

TEST(Uebergabepruefung, Faelle) {
    struct Fall {
        const char* name;
        std::int64_t id;
        nlohmann::json text_files;
        nlohmann::json drafts;
        bool gut;
    };
    // Each refused row breaks one condition, so a failure points at the check concerned. A braced
    // pair with a string in front becomes an object in nlohmann's JSON: `{{"-3", "x"}}` is
    // `{"-3":"x"}`. That row passes because a key need only parse as a number, while the
    // conversation itself must be positive.
    const std::vector<Fall> faelle{
        {"gut", 7, nlohmann::json::object(), nlohmann::json::object(), true},
        {"Gespraech 0", 0, nlohmann::json::object(), nlohmann::json::object(), false},
        {"Textdateien als Liste", 7, nlohmann::json::array(), nlohmann::json::object(), false},
        {"Entwurf mit Minus", 7, nlohmann::json::object(), {{"-3", "x"}}, true},
        {"Entwurf mit Wort", 7, nlohmann::json::object(), {{"x", "y"}}, false},
        {"Entwurf kein Text", 7, nlohmann::json::object(), {{"4", 5}}, false},
    };
    for (const auto& f : faelle) {
        ChatTransfer t = gespraech(f.id);
        t.textFiles = f.text_files;
        t.drafts = f.drafts;
        const auto r = uebergabe_pruefen(t);
        EXPECT_EQ(r.has_value(), f.gut) << f.name;
        if (!r) {
            EXPECT_EQ(r.error(),
                      "Das Gespräch konnte nicht an das andere Fenster übergeben werden.")
                << f.name;
        }
    }
}

TEST_F(PersonaFenster, OeffnenLegtUebergabeAbUndBautDasFenster) {
    ASSERT_TRUE(kel_window_open(app(), haupt, Zustand(zustand), gespraech(5)));
    ASSERT_TRUE(host.fenster_sichtbar.contains("kel-chat"));
    const auto& a = host.angaben.at("kel-chat");
    EXPECT_EQ(a.seite, "index.html?fenster=kel");
    EXPECT_EQ(a.titel, "Kel – Fenra Kelvo");
    // Compares all four sizes in one go; `tie` refers to the fields without copying them.
    EXPECT_EQ(std::tie(a.breite, a.hoehe, a.min_breite, a.min_hoehe),
              std::make_tuple(720, 900, 420, 560));
    // Looking does not empty the slot, so the same hand-over can be looked at again after the
    // second call below.
    const auto t = zustand.uebergabe_ansehen("kel-chat").value();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->id, 1u);
    EXPECT_EQ(t->payload.conversationId, 5);

    // Already there (also when hidden): raised, the waiting hand-over stays.
    host.schritte.clear();
    ASSERT_TRUE(kel_window_open(app(), haupt, Zustand(zustand), gespraech(9)));
    // No "oeffnen" appears among the steps, so the window was not built a second time, and
    // conversation 9 was dropped in favour of the waiting 5.
    EXPECT_THAT(host.schritte, ElementsAre("wiederherstellen kel-chat", "zeigen kel-chat",
                                           "fokussieren kel-chat"));
    EXPECT_EQ(zustand.uebergabe_ansehen("kel-chat").value()->payload.conversationId, 5);
}

// The first two calls carry a valid payload, so the caller's label alone causes the refusal; the
// third comes from the right window with conversation 0.
TEST_F(PersonaFenster, FalschesFensterOderUngueltigeUebergabe) {
    EXPECT_EQ(kel_window_open(app(), persona, Zustand(zustand), gespraech(5)).error(),
              "Diese Fensteraktion ist hier nicht verfügbar.");
    EXPECT_EQ(kel_window_dock(app(), haupt, Zustand(zustand), gespraech(5)).error(),
              "Diese Fensteraktion ist hier nicht verfügbar.");
    EXPECT_THAT(kel_window_open(app(), haupt, Zustand(zustand), gespraech(0)).error(),
                StartsWith("Das Gespräch konnte nicht"));
    // No step at all shows that label and payload are checked before the host is asked to do
    // anything.
    EXPECT_TRUE(host.schritte.empty());
}

// Fixes the order of storing first and building second: the host refuses the window, yet the
// hand-over is already in the slot. The host's error comes through without a text put in front.
TEST_F(PersonaFenster, FehlschlagBeimBauenLaesstUebergabeLiegen) {
    host.scheitert.insert("kel-chat");
    EXPECT_EQ(kel_window_open(app(), haupt, Zustand(zustand), gespraech(5)).error(),
              "Fensterfehler: oeffnen kel-chat");
    EXPECT_TRUE(zustand.uebergabe_ansehen("kel-chat").value().has_value());
}

TEST_F(PersonaFenster, Andocken) {
    // The host knows no main window yet. The refused call also uses up no number, which is why the
    // docking below gets 2 and not 3.
    EXPECT_EQ(kel_window_dock(app(), persona, Zustand(zustand), gespraech(5)).error(),
              "Kelvo-Hauptfenster nicht verfügbar.");
    // Entered directly instead of being opened through the host, so that `schritte` holds nothing
    // but the steps of the docking.
    host.fenster_sichtbar["main"] = true;
    host.fenster_sichtbar["kel-chat"] = true;
    ASSERT_TRUE(zustand.uebergabe_ablegen("kel-chat", gespraech(1)));
    ASSERT_TRUE(kel_window_dock(app(), persona, Zustand(zustand), gespraech(6)));
    // The list is compared in order: the main window must be in front before the persona window is
    // destroyed.
    EXPECT_THAT(host.schritte, ElementsAre("wiederherstellen main", "zeigen main",
                                           "fokussieren main", "zerstoeren kel-chat"));
    EXPECT_FALSE(host.fenster_sichtbar.contains("kel-chat"));
    const auto t = zustand.uebergabe_ansehen("main").value();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->id, 2u);  // one counter for both directions
    EXPECT_EQ(t->payload.conversationId, 6);
}

// Covers a page that acknowledges late: it has read number 1, number 2 replaces it, and the
// acknowledgement of 1 must leave 2 in the slot. The acknowledgement of 2 then empties it.
TEST_F(PersonaFenster, NeuereUebergabeUeberlebtAlteBestaetigung) {
    ASSERT_EQ(zustand.uebergabe_ablegen("main", gespraech(1)).value(), 1u);
    ASSERT_EQ(zustand.uebergabe_ablegen("main", gespraech(2)).value(), 2u);
    ASSERT_TRUE(zustand.uebergabe_bestaetigen("main", 1));
    EXPECT_EQ(zustand.uebergabe_ansehen("main").value()->payload.conversationId, 2);
    ASSERT_TRUE(zustand.uebergabe_bestaetigen("main", 2));
    EXPECT_FALSE(zustand.uebergabe_ansehen("main").value());
    // Any label but "main" means the persona window.
    ASSERT_TRUE(zustand.uebergabe_ablegen("verfassen-1", gespraech(3)));
    // The counter runs on after a slot was emptied and across both slots, hence 3 here.
    EXPECT_EQ(zustand.uebergabe_ansehen("kel-chat").value()->id, 3u);
}

TEST_F(PersonaFenster, EreignisseInReihenfolgeEinmal) {
    // The three events carry a number, null and an object as detail, since any JSON value is
    // allowed there.
    ASSERT_TRUE(zustand.ereignis_anhaengen("main", {"kelvo-oeffnen", 1}));
    ASSERT_TRUE(zustand.ereignis_anhaengen("main", {"kelvo-entwurf-oeffnen", nullptr}));
    ASSERT_TRUE(zustand.ereignis_anhaengen("kel-chat", {"kelvo-chat-oeffnen", {{"gespraech", 4}}}));
    const auto liste = zustand.ereignisse_nehmen("main").value();
    ASSERT_EQ(liste.size(), 2u);
    EXPECT_EQ(liste[0].name, "kelvo-oeffnen");
    EXPECT_EQ(liste[1].name, "kelvo-entwurf-oeffnen");
    // A second take answers with an empty list and not with an error, so a polling page needs no
    // special case.
    EXPECT_TRUE(zustand.ereignisse_nehmen("main").value().empty());
    // Taking the main window's events left those of the persona window in place.
    EXPECT_EQ(zustand.ereignisse_nehmen("kel-chat").value().size(), 1u);
}

TEST_F(PersonaFenster, VergifteterZustand) {
    // The access is a temporary that ends with this statement, which frees the lock again; kept in
    // a variable, it would still hold the lock during the calls below.
    zustand.daten().sperren()->vergiften();
    EXPECT_EQ(zustand.uebergabe_ansehen("main").error(), "Fensterübergabe nicht verfügbar.");
    // Label, payload and host are all in order, so the call gets as far as storing the hand-over
    // and returns the lock's refusal from there, before a window is built.
    EXPECT_EQ(kel_window_open(app(), haupt, Zustand(zustand), gespraech(5)).error(),
              "Fensterübergabe nicht verfügbar.");
}

TEST_F(PersonaFenster, FensterSchliessen) {
    // Succeeds without any host step, as the next line shows: the main window is left alone.
    EXPECT_TRUE(fenster_schliessen(app(), haupt));
    EXPECT_TRUE(host.schritte.empty());
    ASSERT_TRUE(fenster_schliessen(app(), persona));
    EXPECT_THAT(host.schritte, ElementsAre("schliessen kel-chat"));
    // The host's reason must follow the command's own text, so both parts appear in the expected
    // error.
    host.scheitert.insert("mail-1");
    EXPECT_EQ(fenster_schliessen(app(), {"mail-1", 3}).error(),
              "Das Fenster liess sich nicht schliessen: Fensterfehler: schliessen mail-1");
}

TEST_F(PersonaFenster, FensterOeffnen) {
    // The two refusals differ from a valid call in one detail each: a capital letter in the kind,
    // and a page name that lacks the last letter of "index.html".
    EXPECT_EQ(fenster_oeffnen(app(), "index.html", "", "Mail").error(),
              "Unbekannte Fensterart „Mail“.");
    EXPECT_EQ(fenster_oeffnen(app(), "index.htm", "", "mail").error(),
              "Ein eigenes Fenster zeigt nur eigene Seiten.");
    ASSERT_TRUE(fenster_oeffnen(app(), "index.html?ansicht=mail", "", "mail"));
    ASSERT_TRUE(fenster_oeffnen(app(), "index.html?ansicht=mail", "Post", "mail"));
    ASSERT_TRUE(fenster_oeffnen(app(), "index.html", "", "bearbeiten"));
    ASSERT_TRUE(fenster_oeffnen(app(), "index.html", "   ", "notizen"));
    ASSERT_TRUE(fenster_oeffnen(app(), "index.html", " Notizen\t", "notizen"));
    // `angaben` is keyed by label, so two windows with the same label would leave fewer than five
    // entries. The two refused calls added none.
    ASSERT_EQ(host.angaben.size(), 5u);
    std::set<std::string> labels;
    // Process id and counter make up the rest of each label and vary from run to run, so the loop
    // recognises a window by the beginning of its label.
    for (const auto& [label, a] : host.angaben) {
        labels.insert(label);
        EXPECT_EQ(a.min_breite, 560);
        EXPECT_EQ(a.min_hoehe, 420);
        if (label.starts_with("bearbeiten-")) {
            EXPECT_EQ(a.breite, 1280);
            EXPECT_EQ(a.hoehe, 860);
        } else if (label.starts_with("notizen-")) {
            EXPECT_EQ(a.breite, 1080);
        } else {
            EXPECT_THAT(label, StartsWith("mail-"));
            EXPECT_EQ(a.breite, 1080);
        }
    }
    EXPECT_EQ(labels.size(), 5u);
    // The title is trimmed; nothing left gives the program's name.
    std::multiset<std::string> titel;
    for (const auto& [label, a] : host.angaben) titel.insert(a.titel);
    // A multiset keeps repeats and sorts, so the order of opening does not matter. The program's
    // name appears three times, for the titles "", "" and "   "; " Notizen\t" loses its blank and
    // tab.
    EXPECT_EQ(titel, (std::multiset<std::string>{"Fenra Kelvo", "Fenra Kelvo", "Fenra Kelvo",
                                                 "Notizen", "Post"}));
}

using core::test::lesefehler;
using core::test::schluessel;
using nlohmann::json;

// Null and missing are different here: `detail` may be null but has to be present. Within these
// tests `json` means nlohmann's type and hides the namespace alias of the same name, so the reader
// is written out as `core::json`.
TEST(Fensterdaten, WindowRequestLesen) {
    const auto mit_null =
        core::json::from_value<WindowRequest>(json::parse(R"({"name":"x","detail":null})"));
    ASSERT_TRUE(mit_null);
    EXPECT_TRUE(mit_null->detail.is_null());

    // The large number is the highest unsigned 64-bit value; passing through a floating-point
    // number would change it. Nested values have to arrive unchanged as well.
    const auto verschachtelt = core::json::from_value<WindowRequest>(json::parse(
        R"({"name":"kelvo-oeffnen","detail":{"z":{"k":[1,2.5,"s"]},"a":18446744073709551615}})"));
    ASSERT_TRUE(verschachtelt);
    EXPECT_EQ(verschachtelt->detail,
              json::parse(R"({"z":{"k":[1,2.5,"s"]},"a":18446744073709551615})"));

    // A record may also come as a list of its fields in order, and too short and too long lists
    // have different error texts. For `{}` the first missing field in declared order is named, so
    // `name` and not `detail`.
    const struct {
        const char* wert;
        const char* fehler;
    } faelle[] = {
        {R"({"name":"x"})", "missing field `detail`"},
        {R"({})", "missing field `name`"},
        {R"({"name":5,"detail":1})", "invalid type: integer `5`, expected a string"},
        {R"(["x"])", "invalid length 1, expected struct WindowRequest with 2 elements"},
        {R"(["x",1,2])", "invalid length 3, expected fewer elements in array"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(lesefehler<WindowRequest>(json::parse(f.wert)), f.fehler) << f.wert;
}

TEST(Fensterdaten, ChatTransferLesen) {
    // `context` is the one field with a default, and it stands last: a list of four elements
    // therefore reads with a null context, while a list of three lacks `textFiles` and fails.
    const struct {
        const char* name;
        const char* wert;
        const char* fehler;  // nullptr: reads, with no context
    } faelle[] = {
        {"ohne_kontext", R"({"conversationId":5,"draft":"","drafts":{},"textFiles":{}})", nullptr},
        {"kontext_null",
         R"({"conversationId":5,"draft":"","drafts":{},"textFiles":{},"context":null})", nullptr},
        {"vier_als_liste", R"([5,"",{},{}])", nullptr},
        {"ohne_dateien", R"({"conversationId":5,"draft":"","drafts":{}})",
         "missing field `textFiles`"},
        {"drei_als_liste", R"([5,"",{}])",
         "invalid length 3, expected struct ChatTransfer with 5 elements"},
    };
    for (const auto& f : faelle) {
        const auto r = core::json::from_value<ChatTransfer>(json::parse(f.wert));
        if (f.fehler) {
            EXPECT_EQ(lesefehler<ChatTransfer>(json::parse(f.wert)), f.fehler) << f.name;
        } else {
            ASSERT_TRUE(r) << f.name << ": " << r.error().text();
            EXPECT_EQ(r->conversationId, 5) << f.name;
            EXPECT_TRUE(r->context.is_null()) << f.name;
        }
    }
    // The fifth place of the list form is `context`, which takes an object just as well as null.
    const auto mit_kontext =
        core::json::from_value<ChatTransfer>(json::parse(R"([5,"",{},{},{"mail":"m1"}])"));
    ASSERT_TRUE(mit_kontext);
    EXPECT_EQ(mit_kontext->context, json::parse(R"({"mail":"m1"})"));
}

TEST(Fensterdaten, BefehlsformUndSchluessel) {
    // The fields appear in the order given by `json_fields`, and an absent context is written as
    // null instead of being left out.
    EXPECT_EQ(
        core::json::to_json(TransferEintrag{7, {3, "x", json::object(), json::object(), nullptr}}),
        R"({"id":7,"payload":{"conversationId":3,"draft":"x","drafts":{},"textFiles":{},)"
        R"("context":null}})");
    EXPECT_EQ(schluessel<WindowRequest>(), "name,detail");
    EXPECT_EQ(schluessel<TransferEintrag>(), "id,payload");
}

}  // namespace
}  // namespace kelvo::shell

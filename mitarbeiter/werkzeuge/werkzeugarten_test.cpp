/*
 * Tests the name groups, the attachment check and the catalogue filters on small hand-written
 * JSON. The section tests rely on the real cards, while the module tests fill Werkzeugdelegaten
 * with lambdas, so each case controls what a module offers.
 */
#include "mitarbeiter/werkzeuge/werkzeugarten.hpp"

#include <gtest/gtest.h>

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

TEST(Werkzeugarten, NamenGenau) {
    EXPECT_TRUE(ist_office_dokument_werkzeug("documents.compare"));
    EXPECT_TRUE(ist_office_dokument_werkzeug("documents.create_presentation"));
    // A trailing blank or a capital letter makes a different name, for which no card is found.
    EXPECT_FALSE(ist_office_dokument_werkzeug("documents.compare "));
    EXPECT_FALSE(ist_office_dokument_werkzeug("Documents.compare"));
    EXPECT_TRUE(ist_arbeitsplan_werkzeug("briefing.einstellen"));
    EXPECT_TRUE(ist_rueckfrage_werkzeug("rueckfragen.liste"));
    // The bare prefix of a family is not itself a card.
    EXPECT_FALSE(ist_rueckfrage_werkzeug("rueckfragen"));
}

// A module's test follows its current definitions: a tool it stops offering is no longer one.
TEST(Werkzeugarten, DefinitionslistenJeAufruf) {
    Werkzeugdelegaten d;
    // With no definition function set, the answer is false and nothing is called.
    EXPECT_FALSE(ist_desktop_werkzeug(d, "desktop.open_item"));
    bool angeboten = true;
    // The lambda captures angeboten by reference, so changing the flag changes the next list. The
    // entry with the number 5 as its name must be passed over without an error.
    d.desktop_definitionen = [&] {
        std::vector<json> l{{{"name", "desktop.open_settings"}}, {{"name", 5}}};
        if (angeboten) l.push_back({{"name", "desktop.open_item"}});
        return l;
    };
    EXPECT_TRUE(ist_desktop_werkzeug(d, "desktop.open_item"));
    angeboten = false;
    EXPECT_FALSE(ist_desktop_werkzeug(d, "desktop.open_item"));
    EXPECT_TRUE(ist_desktop_werkzeug(d, "desktop.open_settings"));
    // The computer list is a separate function and is still unset, so a desktop name does not
    // count there.
    EXPECT_FALSE(ist_computer_werkzeug(d, "desktop.open_settings"));
}

// The first row shows the fallback: anhaenge is empty, so the one entry in dokumentAnhaenge
// decides. An object in place of the list does not count, and the last row has a filled list but a
// name that is not a mail writer.
TEST(Werkzeugarten, MailMitAnhaengen) {
    const std::vector<std::tuple<std::string_view, std::string_view, bool>> faelle = {
        {"mail.senden", R"({"anhaenge":[],"dokumentAnhaenge":[1]})", true},
        {"mail.senden", R"({"anhaenge":[],"dokumentAnhaenge":[]})", false},
        {"mail.senden", "{}", false},
        {"mail.entwurf", R"({"anhaenge":{"a":1}})", false},
        {"mail.revise_draft", R"({"anhaenge":["x"]})", true},
        {"mail.anhang_speichern", R"({"anhaenge":["x"]})", false},
    };
    for (const auto& [name, a, erwartet] : faelle)
        EXPECT_EQ(mail_mit_anhaengen(name, json::parse(a)), erwartet) << name << a;
}

// Shows a missing or non-string name as "?", so the expected lists can also prove that such
// entries survive the filters.
std::vector<std::string> namen(const json& katalog) {
    std::vector<std::string> n;
    for (const auto& d : katalog)
        n.push_back(d.contains("name") && d["name"].is_string() ? d["name"].get<std::string>()
                                                                : "?");
    return n;
}

// The catalogue starts with seven entries: the computer filter leaves six, then the two step
// entries and the topic go, which leaves three. The doubled step shows that a filter removes every
// match, not just the first.
TEST(Werkzeugarten, KatalogfilterUndDefinitionssuche) {
    Werkzeugdelegaten d;
    d.computer_definitionen = [] { return std::vector<json>{{{"name", "computer.click"}}}; };
    json katalog = json::parse(R"([{"name":"mail.lesen"},{"name":"ablauf.schritt"},
        {"name":"computer.click"},{"name":"agent.create_topic"},{"name":"ablauf.schritt"},
        {"name":7},{"schema":{}}])");
    // Copied before filtering, because the searches below need entries that the filters remove.
    const json vorher = katalog;
    computerwerkzeuge_entfernen(d, katalog);
    EXPECT_EQ(namen(katalog),
              (std::vector<std::string>{"mail.lesen", "ablauf.schritt", "agent.create_topic",
                                        "ablauf.schritt", "?", "?"}));
    ablaufschritt_entfernen(katalog);
    themenanlage_entfernen(katalog);
    EXPECT_EQ(namen(katalog), (std::vector<std::string>{"mail.lesen", "?", "?"}));
    json unberuehrt = json::parse(R"([{"name":"mail.lesen"}])");
    // Without a definition function the computer filter returns early and leaves the catalogue
    // alone.
    computerwerkzeuge_entfernen(Werkzeugdelegaten{}, unberuehrt);
    ablaufschritt_entfernen(unberuehrt);
    EXPECT_EQ(unberuehrt, json::parse(R"([{"name":"mail.lesen"}])"));
    json leer = json::array();
    themenanlage_entfernen(leer);
    EXPECT_EQ(leer, json::array());

    // The search gets its own copy, so vorher can be used again for the next ones.
    EXPECT_EQ(werkzeugdefinition_finden(vorher, "computer.click"),
              json({{"name", "computer.click"}}));
    EXPECT_FALSE(werkzeugdefinition_finden(vorher, "Mail.lesen"));
    // A definition without a string name has the empty one.
    EXPECT_EQ(werkzeugdefinition_finden(vorher, ""), json({{"name", 7}}));
}

}  // namespace
}  // namespace kelvo::mitarbeiter

/*
 * Checks the tool list and the admission of calls against a server state whose grants are set
 * through `freigeben`. The tests follow the grants from switched off, through single rights, to
 * all mailbox rights, and compare names, order and hints. Caching is shown by pointer identity of
 * the returned lists, withdrawal by the stamp that changes with a new grant. The last test needs
 * the environment variable KELVO_SOURCE_DIR and a recorded list on disk.
 */
#include "app/mcp/katalog.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/mcp/test_mcp.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::app {
namespace {

using nlohmann::json;

std::vector<std::string> namen(const json& liste) {
    std::vector<std::string> aus;
    for (const auto& w : liste) aus.push_back(w["name"].get<std::string>());
    return aus;
}

// The 22 core tools of mail_lesen in the order the list must give them. The server's own tool for
// that right, mail.anhang_laden, is not among them; the tests add it themselves.
const std::vector<std::string> kMailLesen = {"mail.list_outbox",     "mail.refresh_folders",
                                             "office.sync",          "mail.get_sender_profile",
                                             "mail.get_preferences", "mail.list_page",
                                             "mail.list_rules",      "mail.get_auto_reply",
                                             "mail.sync_folder",     "mail.refresh_message",
                                             "mail.list_signatures", "mail.list_category_colors",
                                             "zeit.umrechnen",       "mail.aktionsstand",
                                             "mail.postausgang",     "mail.gespraech",
                                             "buero.funktionen",     "mail.suchen",
                                             "mail.lesen",           "mail.recipient_styles",
                                             "mail.liste",           "mail.ordner"};

TEST(McpKatalog, ListeFolgtDenAngewandtenRechten) {
    test::McpUmfeld u;
    // A fresh state is switched off, which is an error and not an empty list.
    EXPECT_EQ(mcp_tool_list(*u.zustand).error(), "MCP ist ausgeschaltet.");

    u.freigeben({});
    // Switched on without rights is a valid state: the list exists and is empty.
    EXPECT_EQ(**mcp_tool_list(*u.zustand), json::array());

    u.freigeben({Recht::kontakte_lesen});
    auto kontakte = **mcp_tool_list(*u.zustand);
    EXPECT_EQ(namen(kontakte), (std::vector<std::string>{"kontakte.lesen", "kontakte.liste",
                                                         "kontakte.ordner", "kontakte.suchen"}));
    for (const auto& w : kontakte) {
        EXPECT_EQ(w["annotations"]["readOnlyHint"], true);
        EXPECT_EQ(w["annotations"]["destructiveHint"], false);
        EXPECT_TRUE(w["inputSchema"].is_object());
    }

    // The right is given twice on purpose: a repeated right must not list its tools twice.
    u.freigeben({Recht::mail_lesen, Recht::mail_lesen});
    auto lesen = kMailLesen;
    lesen.push_back("mail.anhang_laden");
    EXPECT_EQ(namen(**mcp_tool_list(*u.zustand)), lesen);

    u.freigeben({Recht::mail_schreiben});
    auto schreiben = **mcp_tool_list(*u.zustand);
    // 30 core tools, then the two own tools that need mail_schreiben, at indices 30 and 31. The
    // assertion stops the test before those indices are read from a shorter list.
    ASSERT_EQ(schreiben.size(), 32u);
    EXPECT_EQ(schreiben[30]["name"], "mail.fenster");
    EXPECT_EQ(schreiben[31]["name"], "mail.anhang_speichern");
    for (const auto& w : schreiben) {
        EXPECT_EQ(w["annotations"]["readOnlyHint"], false);
        if (w["name"] == "mail.senden") {
            EXPECT_EQ(w["annotations"]["destructiveHint"], true);
        }
        if (w["name"] == "mail.entwurf") {
            EXPECT_EQ(w["annotations"]["destructiveHint"], false);
        }
    }
    EXPECT_EQ(schreiben[31]["inputSchema"]["required"], (json{"kennung", "anhang", "ordner"}));

    // Either order gives the table's order, then the three own tools.
    u.freigeben({Recht::mail_schreiben, Recht::mail_lesen});
    auto beide = namen(**mcp_tool_list(*u.zustand));
    // 22 + 30 core tools and 1 + 2 own ones make 55. The size must hold before `end() - 3` is
    // formed.
    ASSERT_EQ(beide.size(), 55u);
    EXPECT_EQ(
        std::vector<std::string>(beide.end() - 3, beide.end()),
        (std::vector<std::string>{"mail.fenster", "mail.anhang_laden", "mail.anhang_speichern"}));
}

TEST(McpKatalog, DieListeEntstehtNurBeiNeuenRechtenNeu) {
    test::McpUmfeld u;
    u.freigeben({Recht::kontakte_lesen});
    const auto erste = *mcp_tool_list(*u.zustand);
    // Comparing the shared pointers, not the JSON, proves that the list was reused; a rebuilt list
    // with equal content would fail here.
    EXPECT_EQ(*mcp_tool_list(*u.zustand), erste);
    // Applying the same rights again keeps the list; other rights build one.
    u.freigeben({Recht::kontakte_lesen});
    EXPECT_EQ(*mcp_tool_list(*u.zustand), erste);
    u.freigeben({Recht::kontakte_lesen, Recht::mail_lesen});
    const auto zweite = *mcp_tool_list(*u.zustand);
    EXPECT_NE(zweite, erste);
    // 4 contact tools, 22 mail tools and mail.anhang_laden as the one extra: 27 entries.
    EXPECT_EQ(zweite->size(), erste->size() + kMailLesen.size() + 1);
    u.freigeben({Recht::kontakte_lesen});
    // Names are compared this time because one list is cached at a time: the step to two rights
    // replaced the first, so this is a new object. `erste` is still readable since the test holds
    // its own reference.
    EXPECT_EQ(namen(**mcp_tool_list(*u.zustand)), namen(*erste));
}

TEST(McpKatalog, ZulassungPrueftRechtUndStempel) {
    test::McpUmfeld u;
    // While the server is off, a call gets the same text as one with an outdated stamp, even
    // though no stamp is checked here.
    EXPECT_EQ(mcp_werkzeug_zulassen(*u.zustand, "mail.lesen", false, 0).error().text(),
              kMcpFreigabeAufgehoben);
    u.freigeben({Recht::mail_lesen});
    const auto stempel = u.stempel();
    // With mail_lesen alone, the cases cover a core tool and an own tool that are admitted, own
    // tools and core tools whose right is missing, and a name in the wrong case, which counts as
    // unknown.
    const struct {
        const char* name;
        std::string fehler;  // empty: admitted
    } faelle[] = {
        {"mail.lesen", ""},
        {"mail.anhang_laden", ""},
        {"mail.fenster", "Das erforderliche MCP-Mailrecht fehlt."},
        {"mail.anhang_speichern", "Das erforderliche MCP-Mailrecht fehlt."},
        {"mail.senden",
         "„mail.senden“ braucht das Recht „mail-schreiben“, und dieses Plugin hat es nicht "
         "verlangt. Es steht im Manifest, und du müsstest ihm beim Einspielen zustimmen."},
        {"quarantaene.status",
         "„quarantaene.status“ braucht das Recht „quarantaene-lesen“, und dieses Plugin hat es "
         "nicht verlangt. Es steht im Manifest, und du müsstest ihm beim Einspielen zustimmen."},
        {"dateien.lesen",
         "„dateien.lesen“ braucht das Recht „dateien-lesen“, und dieses Plugin hat es nicht "
         "verlangt. Es steht im Manifest, und du müsstest ihm beim Einspielen zustimmen."},
        {"Mail.Fenster",
         "Das Werkzeug „Mail.Fenster“ gibt es in dieser Fassung von Fenra Kelvo nicht."},
    };
    for (const auto& f : faelle) {
        auto z = mcp_werkzeug_zulassen(*u.zustand, f.name, false, 0);
        if (f.fehler.empty()) {
            ASSERT_TRUE(z) << f.name << ": " << z.error().text();
            // Admission answers the current stamp, which the calls below pass back for checking.
            EXPECT_EQ(*z, stempel);
        } else {
            EXPECT_EQ(z.error().text(), f.fehler) << f.name;
        }
    }
    EXPECT_TRUE(mcp_werkzeug_zulassen(*u.zustand, "mail.lesen", true, stempel));
    // The same settings again still withdraw what was admitted before.
    u.freigeben({Recht::mail_lesen});
    EXPECT_EQ(mcp_werkzeug_zulassen(*u.zustand, "mail.lesen", true, stempel).error().text(),
              kMcpFreigabeAufgehoben);
    // The second `freigeben` raised the stamp by one although the rights are equal. Without the
    // check the old grant does not matter, and the new stamp comes back.
    EXPECT_EQ(*mcp_werkzeug_zulassen(*u.zustand, "mail.lesen", false, 0), stempel + 1);
}

// The list an outside client sees with every mailbox right stays what it was, byte for byte.
TEST(McpKatalog, VolleListeGleichtDerAufgenommenen) {
    test::McpUmfeld u;
    std::vector<Recht> alle;
    // Walks all 13 rights by number and keeps 2 to 11, so ten are granted; a right added within
    // that range would join by itself.
    for (std::size_t i = 0; i < json_names(Recht{}).size(); ++i)
        if (ist_postfachrecht(Recht(i))) alle.push_back(Recht(i));
    u.freigeben(alle);
    const auto liste = mcp_tool_list(*u.zustand);
    ASSERT_TRUE(liste) << liste.error();
    const char* quelle = std::getenv("KELVO_SOURCE_DIR");
    ASSERT_NE(quelle, nullptr);
    const auto erwartet =
        platform::test::dateiinhalt(std::string(quelle) + "/app/mcp/testdata/werkzeugliste.json");
    // An empty reference is reported here, not as a long text difference below.
    ASSERT_FALSE(erwartet.empty());
    // The recorded file must be written the same way: indented by one space, with a newline at the
    // end. Object keys come out sorted by name, so the order in which a descriptor is put together
    // does not show.
    EXPECT_EQ((*liste)->dump(1) + "\n", erwartet);
}

}  // namespace
}  // namespace kelvo::app

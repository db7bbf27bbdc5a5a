/*
 * Runs reading and changing of calendar permissions against a fake EWS server and checks the
 * returned JSON, the error texts, the order of operations and the request body. The fixture stores
 * an account with its sign-in and prepares a permission set without unresolved entries. Tests that
 * write have to install that set with fake.rechte first, because the fake's initial set is
 * read-only. The address check is tested on its own, without a server.
 */
#include "app/planung/kalenderfreigaben.hpp"

#include <regex>

#include <gtest/gtest.h>

#include "app/planung/test_planung.hpp"
#include "ews/testdata/ews_fake.hpp"

namespace kelvo::app {
namespace {

// Stands before errors that pass through core::backend_error_text. Errors found before setzen runs
// come without it.
constexpr const char* kPrefix = "Unerwartete Antwort des Anbieters: ";

// An answer with a single match whose mailbox carries the given address, so the caller decides
// whether it fits the recipient asked for.
std::string aufloesung(const std::string& adresse) {
    return "<m:ResolveNamesResponse xmlns:m=\"m\" xmlns:t=\"t\"><m:ResponseMessages>"
           "<m:ResolveNamesResponseMessage ResponseClass=\"Success\"><m:ResponseCode>NoError"
           "</m:ResponseCode><m:ResolutionSet><t:Resolution><t:Mailbox><t:Name>Empfänger</t:Name>"
           "<t:EmailAddress>" +
           adresse +
           "</t:EmailAddress></t:Mailbox></t:Resolution></m:ResolutionSet>"
           "</m:ResolveNamesResponseMessage></m:ResponseMessages></m:ResolveNamesResponse>";
}

// Addresses in document order, duplicates included, so that a comparison also shows moved entries.
// An entry without this element adds nothing.
std::vector<std::string> adressen(const std::string& xml) {
    static const std::regex re("<t:PrimarySmtpAddress>([^<]*)</t:PrimarySmtpAddress>");
    std::vector<std::string> aus;
    for (auto i = std::sregex_iterator(xml.begin(), xml.end(), re); i != std::sregex_iterator();
         ++i)
        aus.push_back((*i)[1].str());
    return aus;
}

class Planungsfreigaben : public test::Planungsablage {
  protected:
    void SetUp() override {
        test::Planungsablage::SetUp();
        ews_konto("max@example.test", fake.endpunkt());
        anmeldung("max@example.test");
        auto set = ews::test::fixture("kalender_rechte.xml");
        // Everything from the list of unresolved entries onward is cut off; with it, canManage
        // would stay false and setzen would refuse to write.
        vollstaendig = set.substr(0, set.find("<t:UnknownEntries>"));
    }
    nlohmann::json setzen(std::string empfaenger, std::string rolle, std::string revision) {
        return {
            {"calendarId", id}, {"recipient", empfaenger}, {"role", rolle}, {"revision", revision}};
    }
    bool geschrieben() {
        for (const auto& op : fake.operationen())
            if (op == "UpdateFolder") return true;
        return false;
    }

    ews::test::EwsFake fake;
    std::string vollstaendig;
    // Account and mailbox are the same address here, so the calendar is the user's own.
    const std::string id = planungskalender_id("max@example.test", "max@example.test");
};

TEST_F(Planungsfreigaben, ReviewerStattEditorKommtAnsEnde) {
    auto gelesen = planning_freigaben_lesen({{"calendarId", id}}, umgebung());
    ASSERT_TRUE(gelesen) << gelesen.error();
    EXPECT_EQ((*gelesen)["canManage"], false);  // unresolved entries: read-only
    fake.rechte(vollstaendig);
    gelesen = planning_freigaben_lesen({{"calendarId", id}}, umgebung());
    ASSERT_TRUE(gelesen);
    EXPECT_EQ((*gelesen)["canManage"], true);
    const auto& erste = (*gelesen)["permissions"][0];
    EXPECT_EQ(core::json::dump(erste),
              R"({"address":"","name":"Default","protected":true,"role":"FreeBusyTimeOnly"})");

    fake.antwort("ResolveNames", aufloesung("editor@example.test"));
    // Clears the log, so the indices below count from the change and not from the two reads before
    // it.
    fake.leeren();
    auto r = planning_freigabe_setzen(
        setzen("  Editor@Example.TEST ", "Reviewer", (*gelesen)["revision"]), umgebung());
    ASSERT_TRUE(r) << r.error();
    // The first GetFolder gets the current state, the second confirms the write. Index 2 of the
    // log is therefore the UpdateFolder request.
    EXPECT_EQ(fake.operationen(),
              (std::vector<std::string>{"GetFolder", "ResolveNames", "UpdateFolder", "GetFolder"}));
    const auto body = fake.protokoll()[2].body;
    auto vorher = adressen(vollstaendig);
    // Builds the expected order: the others keep their places, and the changed person moves from
    // the old position to the end.
    std::erase(vorher, "editor@example.test");
    vorher.push_back("editor@example.test");
    EXPECT_EQ(adressen(body), vorher);
    // The closing tag of the list follows directly, which proves that the new entry is the last
    // one. The address is in its cleaned form although the input had blanks and capitals.
    EXPECT_NE(
        body.find("<t:CalendarPermission><t:UserId><t:PrimarySmtpAddress>editor@example.test"
                  "</t:PrimarySmtpAddress></t:UserId><t:CalendarPermissionLevel>Reviewer"
                  "</t:CalendarPermissionLevel></t:CalendarPermission></t:CalendarPermissions>"),
        std::string::npos);
    EXPECT_NE(body.find("ChangeKey=\"" + (*gelesen)["revision"].get<std::string>() + "\""),
              std::string::npos);
    EXPECT_EQ(*r, *planning_freigaben_lesen({{"calendarId", id}}, umgebung()));
    // The write produces a new key, so the old revision cannot be used for a second change.
    EXPECT_NE((*r)["revision"], (*gelesen)["revision"]);
    EXPECT_EQ((*r)["permissions"].back()["role"], "Reviewer");
}

TEST_F(Planungsfreigaben, AblehnungenOhneSchreiben) {
    fake.rechte(vollstaendig);
    fake.antwort("ResolveNames", aufloesung("jemand@example.test"));
    const auto rev = (*planning_freigaben_lesen({{"calendarId", id}}, umgebung()))["revision"];
    // Most arguments are valid up to the check being tested, so the text shows which check stopped
    // the call. The last two fail before setzen and have no prefix.
    const std::pair<nlohmann::json, std::string> faelle[] = {
        {setzen("neu@example.test", "Owner", rev),
         std::string(kPrefix) + "Diese Freigabestufe ist nicht erlaubt."},
        {setzen("neu@example.test", "reviewer", rev),
         std::string(kPrefix) + "Diese Freigabestufe ist nicht erlaubt."},
        {setzen("MAX@example.test", "Editor", rev),
         std::string(kPrefix) + "Die eigene Verwaltungsberechtigung und der Kalenderbesitzer "
                                "können hier nicht geändert werden."},
        {setzen("neu@example.test", "Editor", "alt"),
         std::string(kPrefix) + "Die Freigaben wurden inzwischen geändert. Bitte neu laden."},
        {setzen("owner@example.test", "Editor", rev),
         std::string(kPrefix) + "Diese Verwaltungsfreigabe kann hier nicht verändert werden."},
        {setzen("neu@example.test", "Remove", rev),
         std::string(kPrefix) + "Für diesen Empfänger besteht keine direkte Freigabe."},
        {setzen("neu@example.test", "Editor", rev),
         std::string(kPrefix) +
             "Der Empfänger wurde im Exchange-Adressbuch nicht eindeutig gefunden."},
        {setzen("kein adresse", "Editor", rev),
         "Bitte eine gültige E-Mail-Adresse des freigegebenen Kalenders angeben."},
        {{{"calendarId", id}, {"recipient", "neu@example.test"}, {"role", "Editor"}},
         "Das Feld „revision“ fehlt."},
    };
    for (const auto& [args, text] : faelle) {
        auto r = planning_freigabe_setzen(args, umgebung());
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error(), text);
    }
    // As nothing was written, rev is still current and the removal below can use it. That removal
    // also succeeds without a matching name, since Remove does not resolve one.
    EXPECT_FALSE(geschrieben());
    // Withdrawing an existing entry.
    auto weg = planning_freigabe_setzen(setzen("reviewer@example.test", "Remove", rev), umgebung());
    ASSERT_TRUE(weg) << weg.error();
    for (const auto& p : (*weg)["permissions"]) EXPECT_NE(p["address"], "reviewer@example.test");
}

TEST(Planungsadresse, Pruefen) {
    // U+3000 is trimmed like an ordinary blank, and lower-casing reaches beyond ASCII.
    EXPECT_EQ(planungsadresse_pruefen("  Ä@Example.Test\u3000"), "ä@example.test");
    for (const char* schlecht : {"a@", "@b", "a@b@c", "a b@c", "a<b@c", "", "a\u00a0@b"})
        EXPECT_FALSE(planungsadresse_pruefen(schlecht)) << schlecht;
    // The length is given because the string would otherwise end at the NUL and be tested as "a".
    EXPECT_FALSE(planungsadresse_pruefen(std::string("a\0@b", 4)));
    // "@example.ab" has 11 bytes: 240 + 11 = 251 is within the limit of 254, while 250 + 11 = 261
    // is over it.
    EXPECT_TRUE(planungsadresse_pruefen(std::string(240, 'a') + "@example.ab"));
    EXPECT_FALSE(planungsadresse_pruefen(std::string(250, 'a') + "@example.ab"));
}

}  // namespace
}  // namespace kelvo::app

// Local changes written back to the fake JMAP server: bad ids, retries, Email/set patches.

#include "standards/jmap/adapter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "core/base64url.hpp"
#include "platform/testdata/testordner.hpp"
#include "platform/testdata/testprozess.hpp"
#include "standards/dav/kennung.hpp"
#include "standards/jmap/abgleich.hpp"
#include "standards/jmap/anhang.hpp"
#include "standards/jmap/methode.hpp"
#include "standards/jmap/testdata/attrappentest.hpp"
#include "standards/jmap/testdata/jmap_attrappe.hpp"

namespace kelvo::jmap {
namespace {

TEST_F(JmapAttrappeTest, BadIdsSendNothing) {
    auto a = adapter();
    const auto s = *a->sitzung();
    const std::string gut = kennung_bilden(s, "m1", "e1");
    const std::string frueher =
        dav::dav_kennung_als_text(Kennung{std::string(64, 'a'), "m1", "e1"});
    attrappe.vergessen();
    for (const std::string& id : {gut + "=", std::string("eyJ+") + gut.substr(4),
                                  "eyJ/" + gut.substr(4), gut.substr(0, gut.size() - 1) + "B"}) {
        SCOPED_TRACE(id);
        auto r = a->fetch_message({id});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text(), "Ungültige Objektkennung.");
    }
    auto alt = a->apply_mutation({core::mutation::Flag{frueher, true}});
    ASSERT_TRUE(alt);
    EXPECT_EQ(
        (*alt)[0],
        core::MutationOutcome(core::outcome::Failed{
            "Diese Kennung gehört zu einer früheren JMAP-Verbindung. Bitte neu synchronisieren.", 0,
            true}));
    EXPECT_TRUE(attrappe.aufrufe().empty());
}

TEST_F(JmapAttrappeTest, ANetworkFailureMayBeRetriedForKeywordsButNotForMoves) {
    // The API sits on an allowed origin where nothing listens: every call is refused.
    const std::string leer =
        "https://127.0.0.1:" + std::to_string(platform::test::freier_port()) + "/";
    attrappe.sitzung["apiUrl"] = leer + "jmap/";
    JmapEinstellungen e;
    e.erlaubte_origins = {leer};
    auto a = adapter(e);
    const auto s = *a->sitzung();
    const auto mail = kennung_bilden(s, "m1", "e1");
    auto r = a->apply_mutation({core::mutation::Flag{mail, true},
                                core::mutation::Move{mail, kennung_bilden(s, "m2", "")},
                                core::mutation::Send{"t", {}}});
    ASSERT_TRUE(r);
    const auto& flag = std::get<core::outcome::Failed>((*r)[0]);
    const auto& move = std::get<core::outcome::Failed>((*r)[1]);
    EXPECT_EQ(flag.message,
              "Netzwerkfehler: JMAP-Verbindung unterbrochen. Server und Netzwerk prüfen.");
    EXPECT_EQ(flag.retry, 1);
    EXPECT_TRUE(flag.nicht_angekommen);
    EXPECT_EQ(move.retry, 0);
    EXPECT_EQ(std::get<core::outcome::Failed>((*r)[2]).retry, 0);
}

TEST_F(JmapAttrappeTest, ChangesAreEmailSetPatchesAndADeleteInTheTrashSendsNone) {
    std::vector<nlohmann::json> patches;
    std::string kategorien_zustand = "k1";
    int kategorien_gelesen = 0;
    attrappe.methode = [&](const std::string& name, const nlohmann::json& arg) -> nlohmann::json {
        if (name == "Mailbox/query")
            return {{"queryState", "q"}, {"ids", {"papierkorb"}}, {"total", 1}, {"position", 0}};
        if (name == "Mailbox/get")
            return {{"state", "m"},
                    {"list", {{{"id", "papierkorb"}, {"name", "Papierkorb"}, {"role", "trash"}}}}};
        if (name == "Email/get") {
            ++kategorien_gelesen;
            return {{"state", kategorien_zustand},
                    {"list", {{{"id", "e1"}, {"keywords", {{"Kelvo-YQ", true}}}}}}};
        }
        if (name == "Email/set") {
            patches.push_back(arg);
            // New mail between read and write, twice.
            if (arg["ifInState"].is_string() && patches.size() < 3) {
                return {{"methodResponses", {{"error", {{"type", "stateMismatch"}}, "kelvo"}}}};
            }
            return {{"updated", {{"e1", nullptr}}}};
        }
        return nlohmann::json::object();
    };
    auto a = adapter();
    const auto s = *a->sitzung();
    const auto mail = kennung_bilden(s, "m1", "e1");
    auto r = a->apply_mutation({core::mutation::MarkRead{mail, false}});
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[0], core::MutationOutcome(core::outcome::Done{}));
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0]["update"], nlohmann::json::parse(R"({"e1":{"keywords/$seen":null}})"));

    patches.clear();
    attrappe.vergessen();
    auto im_korb =
        a->apply_mutation({core::mutation::Delete{kennung_bilden(s, "papierkorb", "e1")}});
    ASSERT_TRUE(im_korb);
    EXPECT_EQ((*im_korb)[0], core::MutationOutcome(core::outcome::Done{}));
    EXPECT_EQ(attrappe.methoden(), (std::vector<std::string>{"Mailbox/query", "Mailbox/get"}));

    // Categories refused for a changed state are read and written again.
    patches.clear();
    auto k = a->apply_mutation({core::mutation::SetCategories{mail, {"b"}}});
    ASSERT_TRUE(k);
    EXPECT_EQ((*k)[0], core::MutationOutcome(core::outcome::Done{}));
    EXPECT_EQ(kategorien_gelesen, 3);
    ASSERT_EQ(patches.size(), 3u);
    EXPECT_EQ(
        patches[2]["update"],
        nlohmann::json::parse(R"({"e1":{"keywords/Kelvo-YQ":null,"keywords/Kelvo-Yg":true}})"));
    EXPECT_EQ(patches[2]["ifInState"], "k1");

    // Refused every time: after three more tries the last error stands.
    patches.clear();
    kategorien_gelesen = 0;
    attrappe.methode = [&, alt = attrappe.methode](const std::string& name,
                                                   const nlohmann::json& arg) -> nlohmann::json {
        if (name == "Email/set") {
            patches.push_back(arg);
            return {{"methodResponses", {{"error", {{"type", "stateMismatch"}}, "kelvo"}}}};
        }
        return alt(name, arg);
    };
    auto nie = a->apply_mutation({core::mutation::SetCategories{mail, {"b"}}});
    ASSERT_TRUE(nie);
    EXPECT_EQ(std::get<core::outcome::Failed>((*nie)[0]).message,
              "Unerwartete Antwort des Anbieters: JMAP: stateMismatch");
    EXPECT_EQ(patches.size(), 4u);
}

}  // namespace
}  // namespace kelvo::jmap

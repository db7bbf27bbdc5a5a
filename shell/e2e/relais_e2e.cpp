// The relay's spam actions and quarantine in the real program: the mailbox of the live pages
// with a mail in Dovecot, the relay stand-in on https loopback with the same certificate, and
// the page driven by ui/e2e/relay.e2e.mjs. Afterwards the relay's log shows what the page sent.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>

#include "app/relmora/testdata/relmora_fake.hpp"
#include "shell/e2e/live_seite.hpp"

namespace kelvo::shell {
namespace {

using test::LiveSeite;

constexpr const char* kWerbung =
    "Return-Path: <bounce@werbung.test>\r\nFrom: Werbung <angebot@werbung.test>\r\n"
    "To: empfaenger@kelvo.test\r\nSubject: Gewinn\r\nMessage-ID: <spam1@werbung.test>\r\n"
    "Date: Fri, 01 Mar 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n\r\nSie haben gewonnen.\r\n";

// The executions of one action (the requests with the contract header).
nlohmann::json ausfuehrungen(const app::test::RelmoraFake& relais, const std::string& aktion) {
    auto aus = nlohmann::json::array();
    for (auto& a : relais.anfragen("/api/mailbox/v1/messages/" + aktion))
        if (!a["version"].is_null()) aus.push_back(a);
    return aus;
}

TEST_F(LiveSeite, RelaySpamAktionen) {
    app::test::RelmoraFake relais(zertifikat);
    ASSERT_TRUE(relais.bereit());
    ablegen("INBOX", kWerbung);
    umgebung.setzen("KELVO_RELAIS", relais.basis());
    umgebung.setzen("KELVO_RELAIS_SCHLUESSEL", app::test::kFakeSchluessel);
    umgebung.setzen("KELVO_RELAIS_ZERTIFIKAT", zertifikat.zertifikat.string());
    ASSERT_NO_FATAL_FAILURE(seite("relay.e2e.mjs"));

    // The retry after the lost answer repeated the very request: same key, same token.
    const auto blockieren = ausfuehrungen(relais, "block-sender");
    ASSERT_EQ(blockieren.size(), 2u) << blockieren.dump();
    EXPECT_EQ(blockieren[0]["idempotency"], blockieren[1]["idempotency"]);
    EXPECT_EQ(blockieren[0]["body"], blockieren[1]["body"]);
    EXPECT_FALSE(blockieren[0]["idempotency"].get<std::string>().empty());
    // A stale preview was fetched again and the action ran once more with the new token. While
    // a sync holds the mailbox the fresh preview is refused before the relay is asked, and the
    // page checks again into a new stale answer: each round sends once more. Every execution
    // carries the token of the one preview before it, never a token a second time.
    const auto erlauben = ausfuehrungen(relais, "allow-sender");
    ASSERT_GE(erlauben.size(), 2u) << erlauben.dump();
    std::set<std::string> gesendet;
    for (auto& a : erlauben)
        EXPECT_TRUE(gesendet.insert(a["body"].dump()).second) << erlauben.dump();
    std::size_t vorschauen = 0;
    for (auto& a : relais.anfragen("/api/mailbox/v1/messages/preview"))
        vorschauen += a["body"]["action"] == "allow-sender";
    EXPECT_EQ(vorschauen, erlauben.size()) << erlauben.dump();
    // The contract-1 report went the one-step road, without the contract header.
    auto direkt = relais.anfragen("/api/mailbox/v1/messages/report-spam");
    ASSERT_EQ(direkt.size(), 1u) << direkt.dump();
    EXPECT_TRUE(direkt[0]["version"].is_null());
    // Its clean-up moved the mail into the trash at the server.
    EXPECT_TRUE(test::warten([&] { return betreffe("Trash").find("Gewinn") != std::string::npos; },
                             std::chrono::seconds(30)))
        << betreffe("Trash");
}

}  // namespace
}  // namespace kelvo::shell

// The folder sync against Dovecot: the token after each call, byte for byte.
#include <gtest/gtest.h>

#include "standards/mail/adapter.hpp"
#include "standards/mail/betrieb.hpp"
#include "standards/mail/mailkennung.hpp"
#include "standards/mail/testdata/postfach.hpp"

namespace kelvo::mail {
namespace {

using test::testnachricht;

class Abgleichtext : public test::Postfach {
  protected:
    std::uint32_t validity() {
        const std::string s = dovecot.doveadm("mailbox status -u " + benutzer + " uidvalidity INBOX");
        return static_cast<std::uint32_t>(std::stoul(s.substr(s.find('=') + 1)));
    }
};

TEST_F(Abgleichtext, TokenJeSchritt) {
    std::vector<std::string> nachrichten;
    for (int i = 1; i <= 205; ++i) nachrichten.push_back(testnachricht("Nr " + std::to_string(i), "t" + std::to_string(i) + "@kelvo.test"));
    dovecot.einlegen(benutzer, nachrichten);
    dovecot.doveadm("flags add -u " + benutzer + " '\\Seen' mailbox INBOX uid 1:3");
    dovecot.doveadm("flags add -u " + benutzer + " '$Forwarded \\Answered' mailbox INBOX uid 4");
    auto a = adapter();
    const std::uint32_t V = validity();
    std::map<std::uint32_t, std::string> flags;
    for (std::uint32_t uid = 1; uid <= 205; ++uid) flags[uid] = "[]";
    for (std::uint32_t uid = 1; uid <= 3; ++uid) flags[uid] = R"(["\\Seen"])";
    flags[4] = R"(["$Forwarded","\\Answered"])";
    const auto id = [&](std::uint32_t uid) { return kennung_fuer(*a, "INBOX", V, uid); };
    const auto text = [&](const std::string& wartend) {
        std::string t = "{\"validity\":" + std::to_string(V) + ",\"flags\":{";
        for (const auto& [uid, f] : flags) t += (uid == flags.begin()->first ? "\"" : ",\"") + std::to_string(uid) + "\":" + f;
        return t + "},\"server\":\"" + a->fingerabdruck() + "\",\"pending\":[" + wartend + "]}";
    };
    const auto upserts = [&](std::uint32_t von, std::uint32_t bis) {
        std::string t;
        for (std::uint32_t uid = von; uid <= bis; ++uid) {
            t += (t.empty() ? "" : ",") + std::string(R"({"Upsert":{"id":")") + id(uid) + R"(","item":null}})";
        }
        return t;
    };

    auto b = a->sync_folder("INBOX", {});
    ASSERT_TRUE(b.has_value()) << b.error().text();
    EXPECT_EQ(b->new_state, text(upserts(101, 205)));
    const std::string erster = b->new_state;
    b = a->sync_folder("INBOX", {std::nullopt, b->new_state});
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->new_state, text(upserts(201, 205)));
    const std::string zweiter = b->new_state;
    b = a->sync_folder("INBOX", {std::nullopt, b->new_state});
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->new_state, text(""));
    EXPECT_FALSE(b->has_more);
    const std::string dritter = b->new_state;

    // A flag set, one message gone, one new.
    dovecot.doveadm("flags add -u " + benutzer + " '\\Flagged' mailbox INBOX uid 7");
    dovecot.doveadm("expunge -u " + benutzer + " mailbox INBOX uid 9");
    ablegen("INBOX", testnachricht("neu", "neu@kelvo.test"));
    b = a->sync_folder("INBOX", {std::nullopt, dritter});
    ASSERT_TRUE(b.has_value());
    flags[7] = R"(["\\Flagged"])";
    flags.erase(9);
    flags[206] = "[]";
    EXPECT_EQ(b->new_state, text(""));
    ASSERT_EQ(b->changes.size(), 3u);
    EXPECT_EQ(b->changes[0], core::Change(core::change::Upsert{id(7), std::nullopt}));
    EXPECT_EQ(b->changes[1], core::Change(core::change::Upsert{id(206), std::nullopt}));
    EXPECT_EQ(b->changes[2], core::Change(core::change::Delete{id(9)}));

    // Tokens of earlier calls are read afresh by another adapter and carry on.
    auto andere = adapter();
    b = andere->sync_folder("INBOX", {std::nullopt, zweiter});
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->changes.size(), 5u);
    EXPECT_EQ(b->changes[0], core::Change(core::change::Upsert{id(201), std::nullopt}));
    flags = {};
    for (std::uint32_t uid = 1; uid <= 205; ++uid) flags[uid] = "[]";
    for (std::uint32_t uid = 1; uid <= 3; ++uid) flags[uid] = R"(["\\Seen"])";
    flags[4] = R"(["$Forwarded","\\Answered"])";
    EXPECT_EQ(b->new_state, text(""));
    b = andere->sync_folder("INBOX", {std::nullopt, erster});
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->new_state, text(upserts(201, 205)));
}

}  // namespace
}  // namespace kelvo::mail

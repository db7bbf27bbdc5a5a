// The application's sync pass and the outbox over the real standard-account
// provider and a real Dovecot.
#include <gtest/gtest.h>

#include <chrono>

#include "app/abgleich/abgleich.hpp"
#include "app/test_kern.hpp"
#include "standards/mail/testdata/postfach.hpp"
#include "store/test_speicher.hpp"
#include "sync/auftrag.hpp"
#include "sync/outbox.hpp"

namespace kelvo::app {
namespace {

class ImapPostfach : public mail::test::Postfach {};

TEST_F(ImapPostfach, AbgleichUndPostausgang) {
    for (int i = 1; i <= 3; ++i) {
        ablegen("INBOX", mail::test::testnachricht("Nr " + std::to_string(i), "p" + std::to_string(i) + "@k"));
    }
    mail::Grenzen g;
    g.imap = std::chrono::seconds(10);
    std::shared_ptr<mail::ImapAdapter> adapter = this->adapter(einstellungen(), g, "a");
    auto kern = test::kern_mit(adapter);
    const std::int64_t jetzt =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    auto r = postfaecher_abgleichen(kern, {}, jetzt);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->upserted, 3u);
    EXPECT_EQ(store::test::text(kern.haupt.speicher, "SELECT group_concat(subject, ',') FROM (SELECT subject FROM messages ORDER BY subject)"),
              "Nr 1,Nr 2,Nr 3");

    const std::string id = store::test::text(kern.haupt.speicher, "SELECT id FROM messages WHERE subject='Nr 2'");
    ASSERT_TRUE(sync::outbox_mutation_einreihen(kern.haupt.speicher, "lesen", "a", core::mutation::MarkRead{id, true}, jetzt));
    sync::Kontext ctx{"a", kern.haupt.speicher, *adapter};
    auto lauf = sync::reconcile_outbox(ctx, jetzt + 1, 50);
    ASSERT_TRUE(lauf) << lauf.error().text();
    EXPECT_EQ(lauf->done, 1u);
    EXPECT_EQ(dovecot.doveadm("search -u " + benutzer + " mailbox INBOX SEEN").size() > 0, true);
}

}  // namespace
}  // namespace kelvo::app

// Which failed mail changes tell the outbox that the server does not know the message,
// on a real Dovecot.
#include <gtest/gtest.h>

#include "standards/mail/mailkennung.hpp"
#include "standards/mail/testdata/postfach.hpp"

namespace kelvo::mail {
namespace {

using test::testnachricht;

class Unbekannt : public test::Postfach {};

// In every row the call itself succeeds and the change is reported as failed; only the unbekannt
// flag tells the rows apart.
TEST_F(Unbekannt, NurDasNichtGefundenMeldetDieNachrichtUnbekannt) {
    ablegen("INBOX", testnachricht("x", "u1@k"));
    auto a = adapter();
    ASSERT_TRUE(a->create_folder("Weg", std::nullopt));
    ablegen("Weg", testnachricht("y", "u2@k"));
    // Syncs without a token and takes the first change, which must be an Upsert: std::get and
    // at(0) throw otherwise. Each folder therefore gets a message before it is asked.
    const auto erste_id = [&](const std::string& ordner) {
        auto b = a->sync_folder(ordner, {});
        EXPECT_TRUE(b.has_value());
        return b ? std::get<core::change::Upsert>(b->changes.at(0)).id : std::string();
    };
    const auto eingang = mailkennung_lesen(erste_id("INBOX"));
    ASSERT_TRUE(eingang);
    // Has to be read before the folder is deleted, while a sync can still list its message.
    const std::string im_geloeschten = erste_id("Weg");
    dovecot.doveadm("mailbox delete -u " + benutzer + " Weg");

    // The last two rows alter one field of a real INBOX id each. UIDs hold only under their
    // UIDVALIDITY, so validity + 1 names no message here, while a foreign server name proves
    // nothing about the message.
    const struct {
        const char* name;
        std::string id;
        bool unbekannt;
    } rows[] = {
        {"folder gone", im_geloeschten, true},
        {"renewed validity",
         mailkennung_als_text(mailkennung_bauen(eingang->folder, eingang->validity + 1,
                                                eingang->uid, eingang->server)),
         true},
        {"another server's id",
         mailkennung_als_text(
             mailkennung_bauen(eingang->folder, eingang->validity, eingang->uid, "anderer")),
         false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto antwort = a->apply_mutation({core::mutation::MarkRead{r.id, true}});
        ASSERT_TRUE(antwort) << antwort.error().text();
        // get_if gives null for any other outcome, and the ASSERT stops the test before f is read.
        const auto* f = std::get_if<core::outcome::Failed>(&antwort->front());
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->unbekannt, r.unbekannt) << f->message;
    }
}

}  // namespace
}  // namespace kelvo::mail

/*
 * Checks the queueing of a feedback mail against a real store: first that nothing is queued
 * without a mailbox, then that one complete call leaves one outbox row. The mail is followed all
 * the way, from the returned preview through the stored JSON payload to the MIME text as GMime
 * reads it.
 */
#include "app/modell/rueckmeldung_senden.hpp"

#include <gtest/gtest.h>

#include "app/komposition/test_gmime.hpp"
#include "app/modell/testdata/modellbetrieb.hpp"
#include "sync/auftrag.hpp"

namespace kelvo::app {
namespace {

class RueckmeldungSenden : public ::testing::Test, protected test::Modellbetrieb {};

// Without a mailbox the user learns that first, whatever else is missing.
TEST_F(RueckmeldungSenden, OhneHauptkonto) {
    // Title and description are empty too, so this also pins the order of the checks.
    EXPECT_EQ(rueckmeldung_senden(b, "", "", "Fehler", true).error(),
              "Zum Absenden braucht es ein verbundenes Postfach. Der Text lässt sich bis dahin "
              "kopieren.");
    EXPECT_EQ(text("SELECT count(*) FROM outbox"), "0");
    EXPECT_EQ(b.stand->load(), 0u);
}

TEST_F(RueckmeldungSenden, ReihtEineMailEin) {
    sql("INSERT INTO accounts VALUES ('a@example.org', 'A', 'a@example.org', 'imap')");
    sql("INSERT INTO meta(key, value) VALUES ('ms_konto', 'a@example.org')");
    // The account exists now, so the blank description is what stops the call; a single space
    // counts as empty.
    EXPECT_EQ(rueckmeldung_senden(b, "Titel", " ", "frage", false).error(),
              "Ohne Beschreibung steht im Vorgang nur eine Überschrift.");
    EXPECT_EQ(text("SELECT count(*) FROM outbox"), "0");

    const auto r = rueckmeldung_senden(b, "Wie geht <das>?", "Zeile 1\n\nZeile 3", "frage", false);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(
        core::json::to_json(*r),
        R"({"sender":"a@example.org","recipient":"support@fenra-kelvo.de","subject":"Fenra-Kelvo / Frage"})");
    // One, not two: the refused call above left the change stamp alone.
    EXPECT_EQ(b.stand->load(), 1u);
    EXPECT_EQ(text("SELECT count(*) || '|' || account FROM outbox"), "1|a@example.org");

    auto m = sync::mutation_aus_json(text("SELECT payload FROM outbox"));
    ASSERT_TRUE(m) << m.error();
    const auto* send = std::get_if<core::mutation::Send>(&*m);
    ASSERT_TRUE(send);
    const auto g = test::gmime_lesen(std::string(send->raw_mime.begin(), send->raw_mime.end()));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->betreff, "Fenra-Kelvo / Frage");
    EXPECT_EQ(g->an, std::vector<std::string>{"support@fenra-kelvo.de"});
    EXPECT_TRUE(g->cc.empty());
    // The HTML part, alone or beside a plain-text one.
    std::string html;
    // Looks only at the root's direct children; a mail without a multipart wrapper is caught by
    // the check of the root below.
    for (const auto& t : g->wurzel.kinder)
        if (t.typ == "text/html") html = t.inhalt;
    if (g->wurzel.typ == "text/html") html = g->wurzel.inhalt;
    EXPECT_NE(html.find("<div><b>Wie geht &lt;das&gt;?</b></div>"), std::string::npos) << html;
    // The empty line between the two must survive as a div of its own.
    EXPECT_NE(html.find("<div>Zeile 1</div><div><br></div><div>Zeile 3</div>"), std::string::npos);
    EXPECT_EQ(html.find("Leistungsprotokoll"), std::string::npos);
}

}  // namespace
}  // namespace kelvo::app

// A settings question answered through the chat's intake.

#include <gtest/gtest.h>

#include "mitarbeiter/chateingang/eingang.hpp"
#include "mitarbeiter/rueckfragen/testdata/test_rueckfragen.hpp"

namespace kelvo::mitarbeiter {
namespace {

using test::kStart;
using test::kTag;
using test::Rueckfragen;

// Asks about the briefing, refuses one kTag later, then repeats the refusal too late on another
// topic, so that the elapsed time decides whether the same words count as an answer.
TEST_F(Rueckfragen, NieWiederNachDerBriefingfrageUeberDenEingang) {
    nur_faellig("briefing", kStart);
    const auto frage = fragen(kStart);
    EXPECT_NE(a.text("SELECT text FROM nachrichten WHERE id=" + std::to_string(frage))
                  .find("Das automatische Tagesbriefing ist ausgeschaltet."),
              std::string::npos);
    // Counted after the question was put, so an equal count afterwards shows that the answer was
    // consumed without a chat job.
    const auto jobs = chatjobs();
    ASSERT_TRUE(nutzernachricht_verarbeiten(a.db, "nie wieder!", std::nullopt, kStart + kTag));
    EXPECT_EQ(chatjobs(), jobs);
    EXPECT_EQ(modus("briefing"), "nie");
    EXPECT_EQ(faellig("briefing"), -1);
    EXPECT_EQ(
        letzte_antwort(),
        "Zum Tagesbriefing stelle ich keine weiteren Einstellungsfragen. Du kannst das jederzeit "
        "im Chat wieder einschalten. Die Funktion selbst bleibt unverändert.");
    EXPECT_EQ(a.zahl("SELECT beantwortet FROM rueckfragen_fragen WHERE nachricht=" +
                     std::to_string(frage)),
              1);

    // A second question, answered with the same words only after eight days: an ordinary chat
    // message.
    nur_faellig("wiedervorlagen", kStart + 20 * kTag);
    a.sql("DELETE FROM meta WHERE id='rueckfragen:ruheBis'");
    fragen(kStart + 20 * kTag);
    // Asked at 20 kTag and answered at 28 kTag + 1: the gap is eight days and one, just over the
    // limit.
    ASSERT_TRUE(
        nutzernachricht_verarbeiten(a.db, "nie wieder!", std::nullopt, kStart + 28 * kTag + 1));
    // `jobs` still dates from before the first answer, so one more means only the late message
    // made a job.
    EXPECT_EQ(chatjobs(), jobs + 1);
    EXPECT_EQ(modus("wiedervorlagen"), "gelegentlich");
}

}  // namespace
}  // namespace kelvo::mitarbeiter

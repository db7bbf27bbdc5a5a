// The tasks and notes pages against a connected IMAP mailbox (the fixture in
// live_seite.hpp). IMAP with Radicale keeps no tasks or notes, so the real
// core takes the local route; the pages (ui/e2e/aufgaben.e2e.mjs,
// ui/e2e/notizen.e2e.mjs) check what it answers.

#include <gtest/gtest.h>

#include "shell/e2e/live_seite.hpp"

namespace kelvo::shell {
namespace {

using test::LiveSeite;

TEST_F(LiveSeite, AufgabenOhneAnbieter) { ASSERT_NO_FATAL_FAILURE(seite("aufgaben.e2e.mjs")); }

TEST_F(LiveSeite, NotizenOhneAnbieter) { ASSERT_NO_FATAL_FAILURE(seite("notizen.e2e.mjs")); }

}  // namespace
}  // namespace kelvo::shell

// The folder sync against the fake JMAP server: query pages, changes, listings in steps and
// states that do not move on.

#include "standards/jmap/abgleich.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "core/base64url.hpp"
#include "platform/testdata/testordner.hpp"
#include "platform/testdata/testprozess.hpp"
#include "standards/dav/kennung.hpp"
#include "standards/jmap/adapter.hpp"
#include "standards/jmap/anhang.hpp"
#include "standards/jmap/methode.hpp"
#include "standards/jmap/testdata/attrappentest.hpp"
#include "standards/jmap/testdata/jmap_attrappe.hpp"

namespace kelvo::jmap {
namespace {

using Kind = core::BackendError::Kind;

// Lists a folder against a server whose second page contradicts the first. In each case the first
// page (m0 to m99 of 150) is sound, so the listing gets as far as asking from position 100, and
// exactly one check is meant to catch what comes back.
TEST_F(JmapAttrappeTest, QueryPagesMustStayConsistent) {
    struct Fall {
        std::string name;
        std::function<nlohmann::json(std::uint64_t position)> seite;
        std::string text;
        // Protocol is the default because only a changed queryState is reported as Network: there
        // the folder moved during the listing, and a new attempt can succeed.
        Kind kind = Kind::Protocol;
    };
    // Builds the ids m<ab> up to but not including m<ab + n>, so n = 0 gives an empty page.
    const auto ids = [](std::uint64_t ab, std::uint64_t n) {
        nlohmann::json l = nlohmann::json::array();
        for (auto i = ab; i < ab + n; ++i) l.push_back("m" + std::to_string(i));
        return l;
    };
    const Fall faelle[] = {
        {"queryState wechselt",
         [&](auto p) {
             // The page at 100 answers queryState "b" after "a". It also carries 100 ids where
             // only 50 are left of the total, so the expected text holds only if the state is
             // compared before the ids are counted.
             return nlohmann::json{{"queryState", p == 0 ? "a" : "b"},
                                   {"ids", ids(p, 100)},
                                   {"total", 150},
                                   {"position", p}};
         },
         "Das JMAP-Postfach hat sich während der Aufzählung verändert; der Abgleich startet "
         "erneut.",
         Kind::Network},
        {"falsche Position",
         [&](auto p) {
             // Position 0 is right for the first page and wrong for the second, which was asked
             // from 100.
             return nlohmann::json{
                 {"queryState", "a"}, {"ids", ids(p, 100)}, {"total", 150}, {"position", 0}};
         },
         "JMAP: Unpassende Suchposition"},
        {"doppelte Kennung",
         [&](auto p) {
             // The second page is m99 to m148: 100 + 50 ids match the total of 150 exactly, so
             // counting alone would accept it. Only the repeated m99 gives it away.
             return nlohmann::json{{"queryState", "a"},
                                   {"ids", ids(p == 0 ? 0 : 99, p == 0 ? 100 : 50)},
                                   {"total", 150},
                                   {"position", p}};
         },
         "JMAP: Doppelte Kennungen in der Aufzählung"},
        {"leere Seite vor total",
         [&](auto p) {
             // After 100 of 150 ids comes an empty page. Asking again from 100 would bring no
             // progress, so the listing has to fail here rather than loop or pass off 100 ids as
             // the whole folder.
             return nlohmann::json{{"queryState", "a"},
                                   {"ids", ids(p, p == 0 ? 100 : 0)},
                                   {"total", 150},
                                   {"position", p}};
         },
         "JMAP: Aufzählung unvollständig oder zu groß"},
    };
    auto a = adapter();
    const auto folder = ordner_id(*a, "inbox");
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // Set anew for each case because it holds `f` by reference.
        attrappe.methode = [&](const std::string& name,
                               const nlohmann::json& arg) -> nlohmann::json {
            // The listing reads the mail state through Email/get before it queries, so this call
            // needs a valid answer or the run would fail before the page under test.
            if (name == "Email/get")
                return {{"state", "s1"},
                        {"list", nlohmann::json::array()},
                        {"notFound", nlohmann::json::array()}};
            // Whatever is not Email/get is taken for the query, which therefore has to send an
            // explicit position, also for the first page.
            return f.seite(arg["position"].get<std::uint64_t>());
        };
        // A request without a token makes the adapter list the whole folder.
        auto r = a->sync_folder(folder, {});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, f.kind);
        EXPECT_EQ(r.error().kind == Kind::Protocol ? r.error().message : r.error().message, f.text);
    }
}

// Follows one token chain through three steps: a bounded listing, a refused Email/changes that
// falls back to a new listing, and an ordinary delta whose created mail is already gone.
TEST_F(JmapAttrappeTest, ChangesRefusedStartAFullListingAndNotFoundBecomesDelete) {
    auto a = adapter();
    const auto folder = ordner_id(*a, "inbox");
    std::string anfrage_after;
    attrappe.methode = [&](const std::string& name, const nlohmann::json& arg) -> nlohmann::json {
        // The refusal is a whole response with an "error" call in it, while the other branches
        // return only the arguments of the method's answer.
        if (name == "Email/changes")
            return {
                {"methodResponses", {{"error", {{"type", "cannotCalculateChanges"}}, "kelvo"}}}};
        if (name == "Email/query") {
            // Remembers the filter so that the lower bound can be checked as it went over the
            // wire.
            if (arg["filter"].contains("after")) anfrage_after = arg["filter"]["after"];
            return {{"queryState", "q"}, {"ids", {"e1"}}, {"total", 1}, {"position", 0}};
        }
        // Answers both the read of the state and a fetch of mails: the state is "s1", and every id
        // asked for is reported as not found.
        return {{"state", "s1"}, {"list", nlohmann::json::array()}, {"notFound", arg["ids"]}};
    };
    core::SyncAnfrage anfrage;
    // 1,714,550,400,000 ms is 2024-05-01 08:00:00 UTC. The milliseconds are zero, so the expected
    // filter text has no fraction.
    anfrage.seit_ms = 1'714'550'400'000;
    auto erste = a->sync_folder(folder, anfrage);
    ASSERT_TRUE(erste) << erste.error().debug();
    EXPECT_EQ(anfrage_after, "2024-05-01T08:00:00Z");
    // The single id e1 went out in the first step, so this token has nothing pending and the
    // second step must ask Email/changes, which is refused.
    anfrage.stand = erste->new_state;
    auto zweite = a->sync_folder(folder, anfrage);
    ASSERT_TRUE(zweite) << zweite.error().debug();
    // The flag tells the caller that these changes describe the folder from scratch and do not
    // build on what it already holds. e1 therefore comes a second time.
    EXPECT_TRUE(zweite->reset_baseline);
    ASSERT_EQ(zweite->changes.size(), 1u);

    // A created id that Email/get reports as not found goes out as Delete.
    attrappe.methode = [&](const std::string& name, const nlohmann::json& arg) -> nlohmann::json {
        // e2 is created and e1 destroyed since "s1", the state in the token of the second step.
        if (name == "Email/changes") {
            return {{"oldState", "s1"},
                    {"newState", "s2"},
                    {"hasMoreChanges", false},
                    {"created", {"e2"}},
                    {"updated", nlohmann::json::array()},
                    {"destroyed", {"e1"}}};
        }
        return {{"state", "s2"}, {"list", nlohmann::json::array()}, {"notFound", arg["ids"]}};
    };
    // The token comes from the new listing, so the chain goes on from the state read there and not
    // from the one that was refused.
    anfrage.stand = zweite->new_state;
    auto dritte = a->sync_folder(folder, anfrage);
    ASSERT_TRUE(dritte) << dritte.error().debug();
    const auto s = *a->sitzung();
    // The order is part of the check: e2, created but not found, comes before e1, which the server
    // itself named as destroyed.
    EXPECT_EQ(dritte->changes,
              (std::vector<core::Change>{core::change::Delete{kennung_bilden(s, "inbox", "e2")},
                                         core::change::Delete{kennung_bilden(s, "inbox", "e1")}}));
}

// A listing is handed out a hundred at a time from what the last step kept: every step's token
// is the whole Stand of the rest as a fresh read of it would write it, a token of an earlier step
// (a crash before the last one was stored) goes on from that step, and a token written by an
// earlier program, or read by a new adapter after a restart, resumes where it stands.
TEST_F(JmapAttrappeTest, AListingIsHandedOutInStepsWhoseTokensResumeAnywhere) {
    auto a = adapter();
    const auto folder = ordner_id(*a, "inbox");
    // Counts every method call the fake answers. The end of the test uses it to show that resuming
    // needs none.
    int anfragen = 0;
    attrappe.methode = [&](const std::string& name, const nlohmann::json& arg) -> nlohmann::json {
        ++anfragen;
        if (name == "Email/query") {
            nlohmann::json ids = nlohmann::json::array();
            // Serves pages of at most 100 ids from the asked position: 0 to 99, 100 to 199, then
            // 200 to 249.
            const auto ab = arg["position"].get<int>();
            for (int i = ab; i < std::min(ab + 100, 250); ++i)
                ids.push_back("e" + std::to_string(i));
            return {{"queryState", "q"}, {"ids", ids}, {"total", 250}, {"position", ab}};
        }
        return {{"state", "s1"},
                {"list", nlohmann::json::array()},
                {"notFound", nlohmann::json::array()}};
    };
    const auto s = *a->sitzung();
    // The Stand as it is before any entry is handed out. "s1" is the state Email/get reports, and
    // the folder is the bare Mailbox id, not the adapter's folder id.
    Stand erwartet{s.scope, "inbox", std::nullopt, "s1", {}, false};
    // The listing knows only ids, so each entry is an Upsert without an item, in the order the
    // query returned them.
    for (int i = 0; i < 250; ++i)
        erwartet.pending.emplace_back(core::change::Upsert{
            kennung_bilden(s, "inbox", "e" + std::to_string(i)), std::nullopt});
    // The Stand left after n entries are handed out. n must not exceed the 250 pending entries,
    // because the erase would run past the end.
    const auto rest_ab = [&](std::size_t n) {
        Stand r = erwartet;
        r.pending.erase(r.pending.begin(), r.pending.begin() + static_cast<std::ptrdiff_t>(n));
        return r;
    };
    // One sync step. On failure it records the error and returns an empty batch, so the calling
    // loops have to cope with a batch without changes.
    const auto schritt = [&](JmapAdapter& adapter, std::optional<std::string> token) {
        core::SyncAnfrage anfrage;
        anfrage.stand = std::move(token);
        auto b = adapter.sync_folder(folder, anfrage);
        EXPECT_TRUE(b) << b.error().debug();
        return b.value_or(core::SyncBatch{});
    };

    // 250 entries make three steps of 100, 100 and 50, each asked with the token of the one
    // before.
    std::vector<core::SyncBatch> schritte{schritt(*a, std::nullopt)};
    while (schritte.back().has_more) schritte.push_back(schritt(*a, schritte.back().new_state));
    ASSERT_EQ(schritte.size(), 3u);
    std::vector<core::Change> alle;
    for (std::size_t i = 0; i < schritte.size(); ++i) {
        SCOPED_TRACE(i);
        // Only the first step starts a new baseline. If a later one did, the caller would drop the
        // entries of the steps before it.
        EXPECT_EQ(schritte[i].reset_baseline, i == 0);
        // Compared as text, not as a parsed Stand, because the tokens are cut out of text written
        // once and must equal a fresh write. The remainders are 150, 50 and 0 entries; the minimum
        // turns the third step's 300 into 250.
        EXPECT_EQ(schritte[i].new_state,
                  core::json::to_json(rest_ab(std::min<std::size_t>(250, 100 * (i + 1)))));
        alle.insert(alle.end(), schritte[i].changes.begin(), schritte[i].changes.end());
    }
    EXPECT_EQ(alle, erwartet.pending);
    // Taken after the listing is complete; the cases below must leave the count where it is.
    const int nach_auflistung = anfragen;

    struct Fall {
        const char* name;
        bool neuer_adapter;
        std::string token;
        std::size_t ab;  // entries already handed out before the token
    };
    // The last token lacks "more", "leerlauf" and "gesehen", which are optional when read. It is
    // put together as raw text, so the scope and ids must contain nothing that JSON would escape.
    // Its two entries are e248 and e249, hence 248 already handed out.
    const std::vector<Fall> faelle{
        {"the first step's token again", false, schritte[0].new_state, 100},
        {"the second step's token again", false, schritte[1].new_state, 200},
        {"after a restart", true, schritte[0].new_state, 100},
        {"a token of an earlier program", true,
         R"({"scope":")" + s.scope +
             R"(","folder":"inbox","min":null,"mail_state":"s1","pending":[)" +
             R"({"Upsert":{"id":")" + kennung_bilden(s, "inbox", "e248") + R"(","item":null}},)" +
             R"({"Upsert":{"id":")" + kennung_bilden(s, "inbox", "e249") + R"(","item":null}}]})",
         248},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // A new adapter has kept nothing from the listing, so it has to rebuild the rest from the
        // token alone.
        auto neu = f.neuer_adapter ? adapter() : nullptr;
        auto& b = neu ? *neu : *a;
        // The adapter keeps the rest after the second step while the token comes.
        if (!neu) (void)schritt(b, schritte[0].new_state);
        std::vector<core::Change> weiter;
        std::optional<std::string> token = f.token;
        // Runs from the given token to the end. From 100, the tokens checked are those for 200 and
        // 250 entries handed out.
        for (bool mehr = true; mehr;) {
            auto naechster = schritt(b, token);
            weiter.insert(weiter.end(), naechster.changes.begin(), naechster.changes.end());
            EXPECT_EQ(naechster.new_state, core::json::to_json(rest_ab(f.ab + weiter.size())));
            mehr = naechster.has_more;
            token = naechster.new_state;
            // A failed step yields an empty batch; stopping here keeps a failure from repeating
            // the same token.
            if (naechster.changes.empty()) break;
        }
        EXPECT_EQ(weiter, rest_ab(f.ab).pending);
    }
    // Handing out what a token holds asks the server nothing.
    EXPECT_EQ(anfragen, nach_auflistung);
}

// Separates a state that stands still from one that moves. Only "more to come" with an unchanged
// state is an error, since asking again from there would bring the same answer.
TEST_F(JmapAttrappeTest, ChangesThatNeverAdvanceEndThePassAtOnce) {
    auto a = adapter();
    const auto folder = ordner_id(*a, "inbox");
    attrappe.methode = [&](const std::string& name, const nlohmann::json& arg) -> nlohmann::json {
        if (name == "Email/query")
            return {{"queryState", "q"},
                    {"ids", nlohmann::json::array()},
                    {"total", 0},
                    {"position", 0}};
        return {{"state", "s1"}, {"list", nlohmann::json::array()}, {"notFound", arg["ids"]}};
    };
    // An empty folder gives a token with state "s1" and nothing pending, so the next step goes
    // straight to Email/changes.
    auto erste = a->sync_folder(folder, {});
    ASSERT_TRUE(erste) << erste.error().debug();
    struct Fall {
        const char* neu;
        bool mehr;
        bool gelingt;
    };
    // Same state with more fails; same state without more simply means nothing changed; a new
    // state with more succeeds, as one empty page is still below `leerlauf_hoechstens`.
    for (const Fall& f :
         {Fall{"s1", true, false}, Fall{"s1", false, true}, Fall{"s2", true, true}}) {
        int aufrufe = 0;
        attrappe.methode = [&](const std::string& name,
                               const nlohmann::json& arg) -> nlohmann::json {
            if (name != "Email/changes")
                return {
                    {"state", "s1"}, {"list", nlohmann::json::array()}, {"notFound", arg["ids"]}};
            ++aufrufe;
            return {{"oldState", arg["sinceState"]},      {"newState", f.neu},
                    {"hasMoreChanges", f.mehr},           {"created", nlohmann::json::array()},
                    {"updated", nlohmann::json::array()}, {"destroyed", nlohmann::json::array()}};
        };
        core::SyncAnfrage anfrage;
        // Each case starts from the same token, so no count of empty pages carries over from the
        // case before.
        anfrage.stand = erste->new_state;
        auto r = a->sync_folder(folder, anfrage);
        // One call also in the failing case: the step neither repeats the request nor follows
        // "more" by itself.
        EXPECT_EQ(aufrufe, 1) << f.neu << f.mehr;
        ASSERT_EQ(r.has_value(), f.gelingt) << f.neu << f.mehr;
        if (!r) {
            EXPECT_EQ(r.error().kind, core::BackendError::Kind::Protocol);
            EXPECT_EQ(r.error().text(),
                      "Unerwartete Antwort des Anbieters: JMAP: Delta-Zustand rückt nicht vor");
        } else {
            // With nothing pending, whether the caller should come back depends on the server's
            // hasMoreChanges alone.
            EXPECT_EQ(r->has_more, f.mehr);
        }
    }
}

// A server whose Email/changes always says "more" with a new state but nothing new: one pass
// of the folder (steps on while the batch says more, as the engine does) ends after a few
// calls with the German notice instead of asking a thousand times. New ids that Email/get
// answers notFound are nothing new either.
TEST_F(JmapAttrappeTest, AStateThatMovesWithoutMovingOnEndsTheStepAfterAFewCalls) {
    auto a = adapter();
    const auto folder = ordner_id(*a, "inbox");
    const auto leer = nlohmann::json::array();
    // A complete mail lying in the inbox, so that Email/get passes the completeness checks and the
    // id counts as found.
    const auto mail = [](const std::string& id) {
        return nlohmann::json{{"id", id},
                              {"blobId", "b" + id},
                              {"threadId", "t"},
                              {"mailboxIds", {{"inbox", true}}},
                              {"keywords", nlohmann::json::object()},
                              {"receivedAt", "2024-05-01T08:00:00Z"},
                              {"size", 40}};
    };
    struct Fall {
        const char* name;
        // The answer to the n-th Email/changes (from 0) asked since `seit`.
        std::function<nlohmann::json(int n, const std::string& seit)> antwort;
        int aufrufe;                // Email/changes calls of the pass
        bool leerlauf;              // the pass ends with the notice
        bool unauffindbar = false;  // Email/get answers every id notFound
    };
    const auto seite = [&](const std::string& seit, std::string neu, bool mehr,
                           nlohmann::json created, nlohmann::json updated,
                           nlohmann::json destroyed) {
        return nlohmann::json{{"oldState", seit},
                              {"newState", std::move(neu)},
                              {"hasMoreChanges", mehr},
                              {"created", std::move(created)},
                              {"updated", std::move(updated)},
                              {"destroyed", std::move(destroyed)}};
    };
    // Ten ids that differ on every call. None is a repeat, so only the notFound answer can make
    // these pages count as empty.
    const auto zehn_neue = [](int n) {
        auto ids = nlohmann::json::array();
        for (int i = 0; i < 10; ++i)
            ids.push_back("n" + std::to_string(n) + "-" + std::to_string(i));
        return ids;
    };
    const Fall faelle[] = {
        {"ein neuer Stand bei jedem Aufruf",
         [&](int n, const std::string& seit) {
             // The pages count 1, 2, 3, and the third ends the pass.
             return seite(seit, "n" + std::to_string(n), true, leer, leer, leer);
         },
         3, true},
        {"zwei Stände im Wechsel",
         [&](int, const std::string& seit) {
             // The listing starts at "a", so the states run b, a, b. Each differs from the one
             // asked with, which means comparing neighbouring states never notices the circle; the
             // count does.
             return seite(seit, seit == "a" ? "b" : "a", true, leer, leer, leer);
         },
         3, true},
        {"dieselbe geänderte Nachricht immer wieder",
         [&](int n, const std::string& seit) {
             // The first e1 is new to the chain and leaves the count at 0. The three repeats raise
             // it to 3, hence four calls.
             return seite(seit, "n" + std::to_string(n), true, leer, {"e1"}, leer);
         },
         4, true},
        {"dieselbe gelöschte Nachricht immer wieder",
         [&](int n, const std::string& seit) {
             return seite(seit, "n" + std::to_string(n), true, leer, leer, {"e9"});
         },
         4, true},
        {"neue Kennungen, die Email/get nie findet",
         [&](int n, const std::string& seit) {
             return seite(seit, "n" + std::to_string(n), true, zehn_neue(n), leer, leer);
         },
         3, true, true},
        // Progress in between starts the count again; the chain's end clears what it handled.
        {"Fortschritt dazwischen, dann das Ende",
         [&](int n, const std::string& seit) {
             // Count per call: 0 (e1 is new), 1, 0 (e12), 1, 2, 0 (e15), and the seventh answer
             // ends the chain. It never reaches 3, though e1 comes five times.
             if (n == 6) return seite(seit, "ende", false, leer, {"e1"}, leer);
             if (n % 3 == 2)
                 return seite(seit, "n" + std::to_string(n), true, {"e" + std::to_string(n + 10)},
                              leer, leer);
             return seite(seit, "n" + std::to_string(n), true, leer, {"e1"}, leer);
         },
         7, false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        int aufrufe = 0;
        attrappe.methode = [&](const std::string& name,
                               const nlohmann::json& arg) -> nlohmann::json {
            if (name == "Email/query")
                return {{"queryState", "q"}, {"ids", leer}, {"total", 0}, {"position", 0}};
            // The counter is both the n given to the case and the number of calls checked at the
            // end.
            if (name == "Email/changes")
                return f.antwort(aufrufe++, arg["sinceState"].get<std::string>());
            if (f.unauffindbar) return {{"state", "a"}, {"list", leer}, {"notFound", arg["ids"]}};
            nlohmann::json liste = nlohmann::json::array();
            for (const auto& id : arg["ids"]) liste.push_back(mail(id.get<std::string>()));
            return {{"state", "a"}, {"list", liste}, {"notFound", leer}};
        };
        // Lists the empty folder without a token, so every case begins a new chain at state "a"
        // although the adapter is shared.
        auto erste = a->sync_folder(folder, {});
        ASSERT_TRUE(erste) << erste.error().debug();
        core::SyncAnfrage anfrage;
        anfrage.stand = erste->new_state;
        // The next pass: steps while the batch says more, up to the engine's page limit.
        auto r = a->sync_folder(folder, anfrage);
        // The cap makes a missing stop show up as a wrong call count instead of a test that never
        // ends. `r` is tested before `has_more` because an error has no batch to read.
        for (int schritt = 1; schritt < 1000 && r && r->has_more; ++schritt) {
            anfrage.stand = r->new_state;
            r = a->sync_folder(folder, anfrage);
        }
        EXPECT_EQ(aufrufe, f.aufrufe);
        ASSERT_EQ(r.has_value(), !f.leerlauf);
        if (f.leerlauf) {
            EXPECT_TRUE(ist_leerlauf(r.error()));
            // The sentence alone, without the head of an unexpected answer.
            EXPECT_EQ(r.error().text(), std::string(leerlauf_text));
        } else {
            // Reads the final token back: once the server says there is no more, the count and the
            // remembered ids must be gone, or they would weigh on the next chain.
            const auto stand = stand_lesen(r->new_state);
            ASSERT_TRUE(stand);
            EXPECT_EQ(stand->mail_state, "ende");
            EXPECT_EQ(stand->leerlauf, 0u);
            EXPECT_TRUE(stand->gesehen.empty());
        }
    }
}

}  // namespace
}  // namespace kelvo::jmap

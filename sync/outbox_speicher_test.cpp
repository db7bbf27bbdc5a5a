#include <gtest/gtest.h>
#include <malloc.h>
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/testdata/testordner.hpp"
#include "store/store.hpp"
#include "sync/auftrag.hpp"
#include "sync/outbox.hpp"
#include "sync/test_hilfen.hpp"

#ifdef __SANITIZE_ADDRESS__
// The sanitizer's allocator counts what it serves (its header is not installed here).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace kelvo::sync {
namespace {

using test::Op;
namespace mu = core::mutation;

// The account "a" in a store on disk, as the program keeps it: a store in memory would count
// its own pages with what a run holds.
struct AufPlatte {
    platform::test::Testordner ordner;
    store::Store store = oeffnen();
    test::TestPostfach postfach;
    Kontext ctx{"a", store, postfach};

    AufPlatte() { test::standardordner_anlegen(postfach); }

    store::Store oeffnen() {
        auto s = store::store_oeffnen(ordner / "tarvex.db");
        EXPECT_TRUE(s) << s.error().text();
        EXPECT_TRUE(s->db().stapel("INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph')"));
        return std::move(*s);
    }
    std::int64_t zahl(const std::string& sql) { return store::test::zahl(store, sql); }
    std::string text(const std::string& sql) { return store::test::text(store, sql); }
};

// The bytes the allocator has handed out and not got back.
std::size_t belegt() {
#ifdef __SANITIZE_ADDRESS__
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = ::mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

double mib(std::size_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

// Sends held back (by an SMTP outage, say) go out in one run: the run holds each message
// once, when its call takes it, and SQLite no pile of copies of its payload. Three messages
// of 4 MiB were held 33 MiB at each call (the batch with every payload, the payload read
// again, the order and its copy in the call's list), and SQLite's peak was six payloads
// (its JSON functions each copying the whole text while the done row was written).
TEST(OutboxExecutor, LargeHeldSendsAreHeldOnceEachAlongTheRun) {
    constexpr std::size_t GROESSE = 4 << 20;
    constexpr int SENDUNGEN = 3;
    // SQLite counts its blocks only when told so before it starts (the store turns it off).
    (void)sqlite3_shutdown();
    ASSERT_EQ(sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 1), SQLITE_OK);
    ASSERT_EQ(sqlite3_initialize(), SQLITE_OK);
    AufPlatte u;
    std::vector<std::pair<std::string, std::string>> marken;  // outbox token, the send's own
    for (int i = 0; i < SENDUNGEN; ++i) {
        const mu::Send s{"s" + std::to_string(i),
                         std::vector<std::uint8_t>(GROESSE, static_cast<std::uint8_t>('a' + i))};
        auto t = outbox_mutation_einreihen(u.store, "x", "a", s, 10);
        ASSERT_TRUE(t);
        marken.emplace_back(*t, s.client_token);
    }
    const std::size_t nutzlast =
        static_cast<std::size_t>(u.zahl("SELECT max(length(payload)) FROM outbox"));
    // Answered without acting: the test's mailbox keeps no copies of its own.
    u.postfach.ergebnisse({core::outcome::Done{}}, SENDUNGEN);
    const std::size_t vorher = belegt();
    std::vector<std::size_t> beim_aufruf;
    u.postfach.vor_aufruf(Op::apply_mutation, [&](const std::vector<core::Mutation>&) {
        const std::size_t jetzt = belegt();
        beim_aufruf.push_back(jetzt > vorher ? jetzt - vorher : 0);
    });
    const auto sqlite_vorher = sqlite3_memory_used();
    (void)sqlite3_memory_highwater(1);

    auto r = reconcile_outbox(u.ctx, 50'000, 50);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->done, static_cast<std::uint64_t>(SENDUNGEN));
    const auto sqlite_spitze = sqlite3_memory_highwater(0) - sqlite_vorher;

    ASSERT_EQ(beim_aufruf.size(), static_cast<std::size_t>(SENDUNGEN));
    for (std::size_t i = 0; i < beim_aufruf.size(); ++i)
        EXPECT_LT(beim_aufruf[i], GROESSE + GROESSE / 2)
            << "call " << i << ": " << mib(beim_aufruf[i]) << " MiB held for a message of "
            << mib(GROESSE) << " MiB";
    EXPECT_LT(static_cast<std::size_t>(sqlite_spitze), nutzlast * 5 / 2)
        << "SQLite's peak " << mib(static_cast<std::size_t>(sqlite_spitze))
        << " MiB for payloads of " << mib(nutzlast) << " MiB";
    // The done rows keep kind and token, not the message.
    for (const auto& [token, eigenes] : marken)
        EXPECT_EQ(u.text("SELECT payload FROM outbox WHERE client_token='" + token + "'"),
                  R"({"Send":{"client_token":")" + eigenes + R"(","raw_mime":""}})");
}

}  // namespace
}  // namespace kelvo::sync

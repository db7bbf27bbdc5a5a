#include "sync/test_absturz.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

namespace kelvo::sync {
namespace {

std::filesystem::path ordner(const std::string& name) {
    return std::filesystem::temp_directory_path() /
           ("kelvo-absturz-" + std::to_string(::getpid()) + "-" + name);
}

// The process dies at every provider boundary and at every 20th page written
// to the store's log (every commit, page by page) on its way through two
// flushes and a pass; the next process repeats no move and no send, and ends
// with the mailbox's state, the flag set right after the move included.
// bench/absturz.cpp sweeps every point of every case.
TEST(Absturz, KurzeRundeUeberDieAbbruchpunkte) {
    using Zugart = test::TestPostfach::Zugart;
    const struct {
        const char* name;
        test::Absturzfall fall;
        std::uint64_t schritt;
    } rows[] = {
        {"neue_id", {Zugart::neue_id, false}, 20},
        {"ohne_neue_id_still", {Zugart::ohne_neue_id, true}, 20},
        {"id_bleibt", {Zugart::id_bleibt, false}, 20},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::string> fehler;
        const auto grenzen = test::absturz_durchlaufen(ordner(r.name), r.fall, 1, true, fehler);
        EXPECT_GE(grenzen, 6u) << "move, flags and send: before and after each";
        const auto seiten =
            test::absturz_durchlaufen(ordner(r.name), r.fall, r.schritt, false, fehler);
        EXPECT_GT(seiten, 3u);
        EXPECT_TRUE(fehler.empty()) << fehler.front();
    }
}

}  // namespace
}  // namespace kelvo::sync

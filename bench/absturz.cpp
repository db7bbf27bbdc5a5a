// The full crash sweep of the outbox and the sync pass: every kill point
// (each write-ahead-log page of every commit and each provider boundary) of
// two flushes and a pass, in every way providers report moves, also with a
// mailbox that answers an order for an unknown id with success. Prints the
// points tried per case and every violation; exits 1 when there is one.

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "sync/test_absturz.hpp"

int main() {
    using kelvo::sync::test::Absturzfall;
    using Zugart = kelvo::sync::test::TestPostfach::Zugart;
    const struct {
        const char* name;
        Absturzfall fall;
    } faelle[] = {
        {"neue Id", {Zugart::neue_id, false}},
        {"ohne neue Id", {Zugart::ohne_neue_id, false}},
        {"Id bleibt", {Zugart::id_bleibt, false}},
        {"neue Id, Unbekanntes still", {Zugart::neue_id, true}},
        {"ohne neue Id, Unbekanntes still", {Zugart::ohne_neue_id, true}},
        {"Id bleibt, Unbekanntes still", {Zugart::id_bleibt, true}},
    };
    int fehlerhaft = 0;
    for (const auto& f : faelle) {
        const auto ordner = std::filesystem::temp_directory_path() /
                            ("kelvo-absturz-bench-" + std::to_string(::getpid()));
        std::vector<std::string> fehler;
        const auto anfang = std::chrono::steady_clock::now();
        const auto punkte =
            kelvo::sync::test::absturz_durchlaufen(ordner, f.fall, 1, true, fehler) +
            kelvo::sync::test::absturz_durchlaufen(ordner, f.fall, 1, false, fehler);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - anfang)
                            .count();
        std::printf("%-34s %5llu Abbruchpunkte  %6lld ms  %zu Verstöße\n", f.name,
                    static_cast<unsigned long long>(punkte), static_cast<long long>(ms),
                    fehler.size());
        for (const auto& t : fehler) std::printf("  %s\n", t.c_str());
        fehlerhaft += fehler.empty() ? 0 : 1;
    }
    return fehlerhaft == 0 ? 0 : 1;
}

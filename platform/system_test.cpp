#include "platform/system.hpp"

#include <gtest/gtest.h>

#include <sys/utsname.h>
#include <unistd.h>
#include <cstdio>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/testdata/kerberos_kdc.hpp"

namespace kelvo::platform {
namespace {

TEST(Systembeschreibung, KernUndArchitektur) {
    utsname name{};
    ASSERT_EQ(::uname(&name), 0);
    EXPECT_EQ(systembeschreibung(),
              std::string(name.sysname) + " " + name.release + " (" + name.machine + ")");
}

TEST(Anmeldename, NameDesProzessnutzers) {
    const auto name = anmeldename();
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find('\n'), std::string::npos);
    // The system's own answer is the reference.
    std::string id;
    if (FILE* p = ::popen("id -un", "r")) {
        char puffer[256];
        while (std::fgets(puffer, sizeof puffer, p)) id += puffer;
        ::pclose(p);
    }
    while (!id.empty() && id.back() == '\n') id.pop_back();
    EXPECT_EQ(name, id);
}

// The first give-back of a process from many threads at once: with a sanitizer's allocator
// serving every block, that first trim is also the system allocator's first use, which it
// marks done before its bins are set up. Each test runs in a process of its own.
TEST(Speicherabgabe, ErsteAbgabeAusVielenFaedenZugleich) {
    std::atomic<int> bereit{0};
    std::vector<std::thread> faeden;
    for (int i = 0; i < 16; ++i)
        faeden.emplace_back([&, i] {
            bereit.fetch_add(1);
            while (bereit.load() < 16) std::this_thread::yield();
            if (i % 2 == 0)
                (void)freigegebenen_speicher_abgeben(0);
            else
                (void)gewachsenen_speicher_abgeben(0);
        });
    for (auto& f : faeden) f.join();
    SUCCEED();
}

// The default cache decides: none, a fresh ticket, one that ran out.
TEST(Kerberosanmeldung, OhneCacheMitTicketAbgelaufen) {
    test::KerberosBereich bereich;
    EXPECT_EQ(kerberos_anmeldung(), (Kerberosanmeldung{std::nullopt, false, std::nullopt}));

    ASSERT_TRUE(bereich.anmelden());
    EXPECT_EQ(kerberos_anmeldung(), (Kerberosanmeldung{"KELVO.TEST", true, "max"}));

    ASSERT_TRUE(bereich.anmelden(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_EQ(kerberos_anmeldung(), (Kerberosanmeldung{"KELVO.TEST", false, "max"}));
}

// A cache that is not a ticket cache counts as none.
TEST(Kerberosanmeldung, KaputterCacheGiltAlsKeiner) {
    test::KerberosBereich bereich;
    { std::ofstream(bereich.cache()) << "kein Cache"; }
    EXPECT_EQ(kerberos_anmeldung(), (Kerberosanmeldung{std::nullopt, false, std::nullopt}));
}

}  // namespace
}  // namespace kelvo::platform

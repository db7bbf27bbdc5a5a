#include "platform/system.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>

#include <atomic>
#include <chrono>
#include <future>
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

// Pages of fresh anonymous memory, touched so they are resident, held until the end.
struct Belegt {
    explicit Belegt(std::size_t bytes) : groesse(bytes) {
        if (groesse == 0) return;
        ort = ::mmap(nullptr, groesse, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (ort == MAP_FAILED) {
            ort = nullptr;
            return;
        }
        std::memset(ort, 1, groesse);
    }
    ~Belegt() {
        if (ort) ::munmap(ort, groesse);
    }
    std::size_t groesse;
    void* ort = nullptr;
};

// Only what a run itself grew is given back after it. Another thread's working set that grew
// before the run (a first sync beside a poll of the page) is not: measured from the lowest size
// seen, every poll trimmed every arena while the pass refilled the pages a trim took.
TEST(Speicherabgabe, NurWasDerLaufSelbstWachsenLiess) {
    constexpr std::size_t mib = std::size_t{1} << 20;
    struct Fall {
        const char* name;
        std::size_t anderer_faden_vorher;
        std::size_t im_lauf;
        bool abgeben;
    };
    for (const Fall& f :
         {Fall{"ein anderer Faden wuchs vor dem Lauf", 16 * mib, 0, false},
          Fall{"der Lauf wuchs selbst", 0, 16 * mib, true}, Fall{"nichts wuchs", 0, 0, false}}) {
        SCOPED_TRACE(f.name);
        std::promise<void> gewachsen, fertig;
        std::thread anderer([&] {
            Belegt b(f.anderer_faden_vorher);
            gewachsen.set_value();
            fertig.get_future().wait();
        });
        gewachsen.get_future().wait();
        const std::size_t vorher = anonym_belegt();
        {
            Belegt lauf(f.im_lauf);
            EXPECT_EQ(im_lauf_gewachsenen_speicher_abgeben(vorher, 2 * mib), f.abgeben);
        }
        fertig.set_value();
        anderer.join();
    }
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

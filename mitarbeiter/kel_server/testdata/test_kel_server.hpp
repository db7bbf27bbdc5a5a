#pragma once

// Test helpers of the Kel-Server link: the live state emptied for each test on the link's test
// clock, and a data directory connected to the Kel-Server fake with its key in the real keyring.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <thread>

#include "auth/testdata/kel_server_fake.hpp"
#include "core/testdata/abwarten.hpp"
#include "mitarbeiter/kel_server/kel_server.hpp"
#include "mitarbeiter/kel_server/live.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "platform/schluesselbund.hpp"
#include "platform/testdata/schluesselbund_sitzung.hpp"

namespace kelvo::mitarbeiter::test {

// Forgets everything the live state holds; the link's waits run on the test clock.
inline void live_leeren() {
    kel_testuhr_einschalten();
    auto z = kel_live_zustand_sperren();
    z->abonnenten.clear();
    z->zugang.reset();
    z->fehler.reset();
    z->letzte_pruefung.reset();
    z->loeschpause.reset();
    z->laeufe.clear();
    z->mit_aufgabe.clear();
    z->schluessel_abgelehnt = false;
    z->erreichbar.reset();
}

inline KelLiveEintrag live_eintrag(std::int64_t run, std::int64_t gespraech,
                                   std::string status = {}) {
    KelLiveEintrag e;
    e.run = run;
    e.conversation = gespraech;
    e.status = std::move(status);
    return e;
}

// Waits for the condition, with the suite's per-test timeout as the only bound (a fixed one
// failed right tests on a loaded machine); true then, so the callers' checks read as before.
// Asked as often as before, without a pause.
inline bool warten_bis(const std::function<bool()>& bedingung,
                       std::source_location wo = std::source_location::current()) {
    auto meldung = std::chrono::steady_clock::now() + core::test::kWartemeldung;
    while (!bedingung()) {
        if (std::chrono::steady_clock::now() > meldung) {
            core::test::noch_wartend(std::string(wo.file_name()) + ":" + std::to_string(wo.line()));
            meldung += core::test::kWartemeldung;
        }
        std::this_thread::yield();
    }
    return true;
}

// Moves the test clock on once a wait of exactly this long has begun that was not moved on
// before (a wait just ended may still be listed).
inline bool warte_und_vorstellen(std::chrono::milliseconds dauer) {
    static std::uint64_t zuletzt = 0;
    const bool da = warten_bis([&] {
        for (const auto& [nummer, d] : kel_wartende())
            if (d == dauer && nummer > zuletzt) {
                zuletzt = nummer;
                return true;
            }
        return false;
    });
    kel_testuhr_vorstellen(dauer);
    return da;
}

struct KelVerbunden {
    auth::test::KelServerFake fake;
    Ablage a;
    std::shared_ptr<auth::Anmeldespeicher> speicher;
    Connection link;

    explicit KelVerbunden(std::string version = "0.6.2") {
        live_leeren();
        EXPECT_TRUE(platform::test::gemeinsame_sitzung().bereit());
        EXPECT_TRUE(fake.bereit());
        speicher = platform::schluesselbund_secret_service();
        EXPECT_TRUE(speicher->schreiben(auth::kKelSchluesselDienst, fake.basis(),
                                        auth::test::kKelTestSchluessel));
        link = Connection{fake.basis(), true, "u1", "Max", "operator", std::move(version), "key"};
        EXPECT_TRUE(kel_server_verbindung_speichern(a.db, link));
    }
    ~KelVerbunden() {
        (void)speicher->entfernen(auth::kKelSchluesselDienst, fake.basis());
        live_leeren();
    }

    [[nodiscard]] auth::KelServerZugang zugang() const {
        auto s =
            auth::kel_server_schluesselzugang_bauen(fake.basis(), auth::test::kKelTestSchluessel);
        EXPECT_TRUE(s);
        return auth::KelServerZugang::aus_schluessel(std::move(*s));
    }
};

}  // namespace kelvo::mitarbeiter::test

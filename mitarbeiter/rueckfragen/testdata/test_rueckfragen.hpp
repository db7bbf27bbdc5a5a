#pragma once

// The settings questions' fixture: a conversation's database, the due time and mode of an area,
// a question asked and stored as the completed answer does; for the questions' own tests and those
// that reach them through the chat's intake (chat/) or the settings' save (arbeit/).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "mitarbeiter/rueckfragen/rueckfragen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter::test {

inline constexpr std::int64_t kTag = 86'400'000;
inline constexpr std::int64_t kStart = 1'800'000'000'000;

struct Rueckfragen : ::testing::Test {
    Ablage a;

    std::int64_t faellig(const std::string& bereich) {
        return a.zahl("SELECT coalesce(faellig,-1) FROM rueckfragen WHERE bereich='" + bereich +
                      "'");
    }
    std::string modus(const std::string& bereich) {
        return a.text("SELECT modus FROM rueckfragen WHERE bereich='" + bereich + "'");
    }
    // Only this area due at `jetzt`, the others far ahead.
    void nur_faellig(const std::string& bereich, std::int64_t jetzt) {
        ASSERT_TRUE(rueckfragen_nutzung_erfassen(a.db, jetzt));
        a.sql("UPDATE rueckfragen SET faellig=" + std::to_string(jetzt + 1000 * kTag));
        a.sql("UPDATE rueckfragen SET faellig=" + std::to_string(jetzt) + " WHERE bereich='" +
              bereich + "'");
    }
    // Asks and stores the question as the completed answer does; answers its message id.
    std::int64_t fragen(std::int64_t jetzt) {
        auto f = rueckfrage_waehlen(a.db, jetzt);
        EXPECT_TRUE(f && *f);
        if (!f || !*f) return 0;
        auto id = nachricht_einfuegen(a.db, "assistent", "Gern.\n\n" + (*f)->second, jetzt);
        EXPECT_TRUE(id);
        auto r = a.db.verbindung.ausfuehren(
            "INSERT INTO rueckfragen_fragen(nachricht,bereich,gespraech,zeit) VALUES(?,?,?,?)", *id,
            (*f)->first, a.db.gespraech, jetzt);
        EXPECT_TRUE(r);
        return *id;
    }
    std::int64_t chatjobs() { return a.zahl("SELECT count(*) FROM arbeit WHERE art='chat'"); }
    std::string letzte_antwort() {
        return a.text(
            "SELECT text FROM nachrichten WHERE rolle='assistent' ORDER BY id DESC LIMIT 1");
    }
};

}  // namespace kelvo::mitarbeiter::test

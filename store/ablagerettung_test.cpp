#include "store/ablagerettung.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "platform/testdata/testordner.hpp"
#include "store/ablageschaden.hpp"
#include "store/konten.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/outbox.hpp"
#include "store/mail/seiten.hpp"
#include "store/store.hpp"
#include "store/test_speicher.hpp"
#include "store/testdata/beschaedigung.hpp"

namespace kelvo::store {
namespace {

namespace fs = std::filesystem;

// A stopped data folder: one account with its settings, 40 mails with bodies long enough to
// fill pages of their own, one queued send and one note.
void ablage_fuellen(const fs::path& datei) {
    auto s = store_oeffnen(datei);
    ASSERT_TRUE(s) << s.error().text();
    ASSERT_TRUE(store_add_account(*s, "kelvo@x.de", "Kelvo", "kelvo@x.de", "imap"));
    ASSERT_TRUE(store_set_account_setting(*s, "kelvo@x.de", "protokoll", "imap"));
    ASSERT_TRUE(store_set_meta(*s, "ms_konto", "kelvo@x.de"));
    for (int i = 0; i < 40; ++i) {
        auto m = test::nachricht("m" + std::to_string(i), 1000 + i, "inbox", "kelvo@x.de");
        m.body_text = std::string(600, static_cast<char>('a' + i % 26));
        ASSERT_TRUE(store_upsert_message(*s, m));
    }
    ASSERT_TRUE(store_enqueue_outbox(*s, "kp-1", "kelvo@x.de", R"({"Send":{}})", 5));
    test::sql(*s,
              "INSERT INTO notizen (id, account, titel, text, erstellt_ms, geaendert_ms) "
              "VALUES ('n1', 'kelvo@x.de', 'Nur hier', 'lokal', 1, 1)");
}

Dateikennung kennung(const fs::path& datei) {
    struct stat st {};
    EXPECT_EQ(::stat(datei.c_str(), &st), 0);
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

struct Schadensfall {
    const char* name;
    std::function<void(const fs::path&)> beschaedigen;
    // What the read-out cannot carry across.
    std::vector<std::string> verloren;
    bool konten;
};

class AblageRettung : public ::testing::TestWithParam<Schadensfall> {
  protected:
    void TearDown() override { ablageschaden_vergessen(); }
};

// Each kind of damage is met by the first read that touches it and named in German; from
// then on nothing is written into the file, not even the log's pages on close; the way back
// keeps the file as it was and carries what only this computer held into a fresh store.
TEST_P(AblageRettung, SchadenWirdBemerktNichtBeschriebenUndBeiseitegelegt) {
    const auto& fall = GetParam();
    platform::test::Testordner ordner;
    const fs::path datei = ordner / "tarvex.db";
    ablage_fuellen(datei);
    fall.beschaedigen(datei);
    const std::string beschaedigt = test::dateiinhalt(datei);
    const auto id = kennung(datei);

    bool gemeldet = false;
    ablageschaden_beobachten([&](const fs::path& p) { gemeldet = p == datei; });
    {
        std::optional<StoreError> fehler;
        auto s = store_oeffnen(datei);
        if (!s) {
            fehler = s.error();
        } else {
            auto seite = store_messages_page(*s, "kelvo@x.de", std::string("inbox"), 50, 0);
            auto ausgang = store_next_outbox_batch(*s, "kelvo@x.de", 10, 5);
            if (!seite)
                fehler = seite.error();
            else if (!ausgang)
                fehler = ausgang.error();
            // Met or not by these reads, no write goes in.
            auto geschrieben = store_set_meta(*s, "ms_konto", "anders@x.de");
            if (fehler) {
                ASSERT_FALSE(geschrieben);
                EXPECT_TRUE(geschrieben.error().datei_beschaedigt());
            }
        }
        ASSERT_TRUE(fehler) << "keine Lesung traf den Schaden";
        EXPECT_TRUE(fehler->datei_beschaedigt()) << fehler->text();
        EXPECT_EQ(fehler->text(), kDateiBeschaedigt);
    }
    EXPECT_TRUE(gemeldet);
    EXPECT_TRUE(ablageschaden_bekannt(id));
    EXPECT_EQ(test::dateiinhalt(datei), beschaedigt);

    auto rettung = ablage_beiseitelegen(ordner.pfad(), 42);
    ablageschaden_beobachten(nullptr);
    ASSERT_TRUE(rettung) << rettung.error().text();
    EXPECT_EQ(rettung->beiseite, ordner / "beschaedigt" / "tarvex-42.db");
    EXPECT_EQ(test::dateiinhalt(rettung->beiseite), beschaedigt);
    EXPECT_EQ(rettung->verloren, fall.verloren);
    EXPECT_EQ(rettung->konten_gelesen, fall.konten);

    auto frisch = store_oeffnen(datei);
    ASSERT_TRUE(frisch) << frisch.error().text();
    EXPECT_EQ(test::zahl(*frisch, "SELECT count(*) FROM messages"), 0);
    if (fall.konten) {
        EXPECT_EQ(test::text(*frisch, "SELECT value FROM meta WHERE key = 'ms_konto'"),
                  "kelvo@x.de");
        EXPECT_EQ(test::text(*frisch, "SELECT value FROM account_settings WHERE key = 'protokoll'"),
                  "imap");
    }
    const bool ausgang_da =
        std::ranges::find(fall.verloren, "wartende Sendungen und Entwürfe") == fall.verloren.end();
    if (ausgang_da && fall.konten) {
        EXPECT_EQ(test::text(*frisch, "SELECT client_token FROM outbox"), "kp-1");
        EXPECT_EQ(test::text(*frisch, "SELECT titel FROM notizen"), "Nur hier");
    }
    // A write into the fresh file is no write into the damaged one.
    EXPECT_TRUE(store_set_meta(*frisch, "probe", "1"));
}

const std::vector<std::string> kAlles{"Einstellungen",
                                      "Konten",
                                      "Kontoeinstellungen",
                                      "wartende Sendungen und Entwürfe",
                                      "Notizen",
                                      "Aufgaben",
                                      "Termine",
                                      "Kontakte",
                                      "Anreden",
                                      "Ordnereinstellungen",
                                      "eigene Adressen",
                                      "bekannte Empfänger",
                                      "bekannte Adressen",
                                      "Kategorien",
                                      "Ergebnisse des Assistenten",
                                      "Tokenverbrauch"};

INSTANTIATE_TEST_SUITE_P(
    Schaeden, AblageRettung,
    ::testing::Values(
        Schadensfall{"SeiteDerNachrichten",
                     [](const fs::path& d) { test::tabellenseite_nullen(d, "messages"); },
                     {},
                     true},
        Schadensfall{"SeiteDesPostausgangs",
                     [](const fs::path& d) { test::tabellenseite_nullen(d, "outbox"); },
                     {"wartende Sendungen und Entwürfe"},
                     true},
        Schadensfall{"ErsteSeite", [](const fs::path& d) { test::erste_seite_nullen(d); }, kAlles,
                     false},
        // The schema's later pages lie in the lost half: nothing of the file can be read.
        Schadensfall{"Halbiert", [](const fs::path& d) { test::halbieren(d); }, kAlles, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvo::store

/*
 * Runs one set of behaviour tests against two stores, the Secret Service keyring and the in-memory
 * one, so that code tested with the second can expect the same answers from the first. The fixture
 * builds the store its parameter describes and gives each test its own service name, which keeps
 * entries apart in the shared keyring. A locked collection and an unreachable bus are tried in
 * child processes, which report through their exit code. The remaining tests cover the fault
 * switch of the in-memory store, the entry name and the error texts.
 */
#include "platform/schluesselbund.hpp"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/testdata/schluesselbund_sitzung.hpp"

namespace kelvo::platform {
namespace {

using Art = SchluesselbundFehler::Art;

std::string wiederholt(std::string_view teil, std::size_t mal) {
    std::string text;
    for (std::size_t i = 0; i < mal; ++i) text += teil;
    return text;
}

// Every store must behave alike, the real keyring and the one in memory that
// callers test against.
struct Implementierung {
    const char* name;
    std::function<std::shared_ptr<Schluesselbund>()> bauen;
    bool braucht_sitzung;
};
// GoogleTest finds this function by its name and argument type and so prints the store's name in
// its messages instead of the raw bytes of the struct.
void PrintTo(const Implementierung& i, std::ostream* aus) { *aus << i.name; }

class SchluesselbundVertrag : public testing::TestWithParam<Implementierung> {
  protected:
    // A fatal failure in SetUp skips the test body, so no test goes on to use a null speicher_
    // when the keyring did not start.
    void SetUp() override {
        if (GetParam().braucht_sitzung) {
            ASSERT_TRUE(test::gemeinsame_sitzung().bereit())
                << "kein gnome-keyring in privater Sitzung";
        }
        speicher_ = GetParam().bauen();
        // Each test works under its own service so that the shared keyring of
        // the process starts empty for it.
        dienst_ = std::string("Fenra Kelvo Test ") +
                  testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    std::shared_ptr<Schluesselbund> speicher_;
    std::string dienst_;
};

// The outer has_value() says that the call worked, the inner one that no entry was found. A store
// that reports absence as an error fails at the first assertion.
TEST_P(SchluesselbundVertrag, FehlenderEintragIstKeinFehler) {
    auto gelesen = speicher_->lesen(dienst_, "niemand");
    ASSERT_TRUE(gelesen.has_value()) << gelesen.error().detail;
    EXPECT_FALSE(gelesen->has_value());
    auto entfernt = speicher_->entfernen(dienst_, "niemand");
    ASSERT_TRUE(entfernt.has_value()) << entfernt.error().detail;
    EXPECT_FALSE(*entfernt);
}

TEST_P(SchluesselbundVertrag, SchreibenErsetztUndEntfernenLoescht) {
    ASSERT_TRUE(speicher_->schreiben(dienst_, "anna@example.org", "erstes").has_value());
    ASSERT_TRUE(speicher_->schreiben(dienst_, "anna@example.org", "zweites").has_value());
    // The same user under a second service shows that both parts form the key: replacing or
    // removing one entry must leave the other alone.
    ASSERT_TRUE(
        speicher_->schreiben(dienst_ + " Anderer", "anna@example.org", "fremdes").has_value());

    EXPECT_EQ(speicher_->lesen(dienst_, "anna@example.org").value(), "zweites");
    EXPECT_EQ(speicher_->lesen(dienst_ + " Anderer", "anna@example.org").value(), "fremdes");
    // One character short of the stored name: lookup must compare whole names, not beginnings.
    EXPECT_EQ(speicher_->lesen(dienst_, "anna@example.or").value(), std::nullopt);

    EXPECT_EQ(speicher_->entfernen(dienst_, "anna@example.org").value(), true);
    EXPECT_EQ(speicher_->lesen(dienst_, "anna@example.org").value(), std::nullopt);
    EXPECT_EQ(speicher_->lesen(dienst_ + " Anderer", "anna@example.org").value(), "fremdes");
    EXPECT_TRUE(speicher_->entfernen(dienst_ + " Anderer", "anna@example.org").has_value());
}

TEST_P(SchluesselbundVertrag, GeheimnisseKommenByteGenauZurueck) {
    // The null byte case gives its length explicitly, 3 + 1 + 4 = 8, because a string built from
    // the literal alone would stop after "vor".
    const struct {
        const char* name;
        std::string geheimnis;
    } faelle[] = {
        {"leer", ""},
        {"umlaute_und_emoji", "Passwört € 😀 \"zitat\" \\ ende"},
        {"zeilenumbruch", "zeile1\nzeile2\r\n"},
        {"nullzeichen", std::string("vor\0nach", 8)},
        {"json", R"({"refresh_token":"0.AX-abc_def"})"},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        ASSERT_TRUE(speicher_->schreiben(dienst_, fall.name, fall.geheimnis).has_value());
        auto gelesen = speicher_->lesen(dienst_, fall.name);
        ASSERT_TRUE(gelesen.has_value()) << gelesen.error().detail;
        // The substitute text keeps a missing entry apart from the empty secret, which must come
        // back as an existing entry.
        EXPECT_EQ(gelesen->value_or("<fehlt>"), fall.geheimnis);
    }
}

TEST_P(SchluesselbundVertrag, GrenzeVon2560BytesAlsUtf16) {
    // 1280 ASCII characters make 2560 bytes and fit, 1281 make 2562 and do not. The refused text
    // is only 1281 bytes of UTF-8, so a store that counted those would fail here. For the emoji,
    // 640 * 4 = 2560 fits and 641 * 4 = 2564 is over.
    const struct {
        const char* name;
        std::string geheimnis;
        bool erlaubt;
    } faelle[] = {
        {"1280_ascii", std::string(1280, 'a'), true},
        {"1281_ascii", std::string(1281, 'a'), false},
        // "ä" is two bytes in UTF-8 but one UTF-16 unit: 1280 of them fit.
        {"1280_umlaute", wiederholt("ä", 1280), true},
        // Characters beyond U+FFFF take four bytes in UTF-16.
        {"640_emoji", wiederholt("😀", 640), true},
        {"641_emoji", wiederholt("😀", 641), false},
        {"ungueltiges_utf8", "\xff\xfe", false},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        auto geschrieben = speicher_->schreiben(dienst_, fall.name, fall.geheimnis);
        EXPECT_EQ(geschrieben.has_value(), fall.erlaubt);
        if (!fall.erlaubt) {
            EXPECT_EQ(geschrieben.error().art, Art::schreiben);
            // Each case has its own user name, so finding nothing here proves that the refused
            // write left no entry.
            EXPECT_EQ(speicher_->lesen(dienst_, fall.name).value(), std::nullopt);
        } else {
            EXPECT_EQ(speicher_->lesen(dienst_, fall.name).value(), fall.geheimnis);
        }
    }
}

TEST_P(SchluesselbundVertrag, AuflistenNachPraefixSortiert) {
    for (const char* benutzer : {"K#b#2", "K", "K#a#1", "L#a#1", "K#b#1"}) {
        ASSERT_TRUE(speicher_->schreiben(dienst_, benutzer, "x").has_value());
    }
    ASSERT_TRUE(speicher_->schreiben(dienst_ + " Anderer", "K#a#9", "x").has_value());

    // "K" is shorter than the prefix "K#" and drops out, "L#a#1" differs in its first character,
    // and "K#a#9" belongs to another service. The empty prefix below selects every name of this
    // service.
    EXPECT_EQ(speicher_->benutzer_auflisten(dienst_, "K#").value(),
              (std::vector<std::string>{"K#a#1", "K#b#1", "K#b#2"}));
    EXPECT_EQ(speicher_->benutzer_auflisten(dienst_, "").value(),
              (std::vector<std::string>{"K", "K#a#1", "K#b#1", "K#b#2", "L#a#1"}));
    EXPECT_TRUE(speicher_->benutzer_auflisten(dienst_, "M").value().empty());
    EXPECT_TRUE(speicher_->entfernen(dienst_ + " Anderer", "K#a#9").has_value());
}

// Each TEST_P above runs once per store. The name function yields test names such as
// FehlenderEintragIstKeinFehler/ImSpeicher; GoogleTest requires these suffixes to be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Alle, SchluesselbundVertrag,
    testing::Values(
        Implementierung{"SecretService", [] { return schluesselbund_secret_service(); }, true},
        Implementierung{"ImSpeicher", [] { return std::make_shared<SchluesselbundImSpeicher>(); },
                        false}),
    [](const testing::TestParamInfo<Implementierung>& info) {
        return std::string(info.param.name);
    });

// Exits with 0 when the error has the expected kind; prints what came instead.
[[noreturn]] void beenden_mit(
    const std::expected<std::optional<std::string>, SchluesselbundFehler>& gelesen, Art erwartet) {
    // An answer without an error counts as a failure here, whether it holds an entry or none. Code
    // 1 keeps it apart from an error of another kind, which gives 2.
    if (gelesen.has_value()) {
        std::fprintf(stderr, "gelesen: %s\n", gelesen->has_value() ? "Eintrag" : "kein Eintrag");
        std::exit(1);
    }
    if (gelesen.error().art != erwartet) {
        std::fprintf(stderr, "andere Art: %s\n", gelesen.error().detail.c_str());
        std::exit(2);
    }
    std::exit(0);
}

TEST(SecretServiceSchluesselbund, GesperrterSchluesselbundIstUnlesbarNichtLeer) {
    // In this style the child starts the test program anew and runs only this test, so it begins
    // without the connections and static objects of the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each step that fails leaves with its own code, 3 to 6 or 8, so the reported status names the
    // step. Code 0 is reached only through beenden_mit.
    EXPECT_EXIT(
        {
            // A child process with a session of its own, locked below.
            auto& sitzung = test::gemeinsame_sitzung();
            if (!sitzung.bereit()) std::exit(3);
            auto speicher = schluesselbund_secret_service();
            if (!speicher->schreiben("Fenra Kelvo", "gesperrt@example.org", "geheim")) std::exit(4);

            GError* fehler = nullptr;
            SecretService* dienst = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &fehler);
            SecretCollection* sammlung =
                dienst ? secret_collection_for_alias_sync(dienst, SECRET_COLLECTION_DEFAULT,
                                                          SECRET_COLLECTION_NONE, nullptr, &fehler)
                       : nullptr;
            if (!sammlung) std::exit(5);
            GList* objekte = g_list_append(nullptr, sammlung);
            if (secret_service_lock_sync(dienst, objekte, nullptr, nullptr, &fehler) < 1)
                std::exit(6);

            // Without a display no prompt can unlock it: the caller must learn
            // that the entry cannot be read, not that there is none.
            auto liste = speicher->benutzer_auflisten("Fenra Kelvo", "");
            if (liste || liste.error().art != Art::lesen) std::exit(8);
            beenden_mit(speicher->lesen("Fenra Kelvo", "gesperrt@example.org"), Art::lesen);
        },
        testing::ExitedWithCode(0), "");
}

TEST(SecretServiceSchluesselbund, OhneSitzungsbusNichtVerfuegbar) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The address has to change before the first use of the store, as a connection lives on once
    // made. The write is checked first, with code 7; the read after it must fail in the same way,
    // not report a missing entry.
    EXPECT_EXIT(
        {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kelvo-bus", 1);
            auto speicher = schluesselbund_secret_service();
            auto geschrieben = speicher->schreiben("Fenra Kelvo", "x", "y");
            if (geschrieben || geschrieben.error().art != Art::nicht_verfuegbar) std::exit(7);
            beenden_mit(speicher->lesen("Fenra Kelvo", "x"), Art::nicht_verfuegbar);
        },
        testing::ExitedWithCode(0), "");
}

TEST(SchluesselbundImSpeicher, StoerungTrifftNurIhreArt) {
    SchluesselbundImSpeicher speicher;
    ASSERT_TRUE(speicher.schreiben("D", "u", "g").has_value());

    speicher.stoerung_setzen(Art::lesen);
    EXPECT_EQ(speicher.lesen("D", "u").error().art, Art::lesen);
    EXPECT_TRUE(speicher.schreiben("D", "v", "g").has_value());

    speicher.stoerung_setzen(Art::nicht_verfuegbar);
    EXPECT_EQ(speicher.lesen("D", "u").error().art, Art::nicht_verfuegbar);
    EXPECT_EQ(speicher.schreiben("D", "u", "g").error().art, Art::nicht_verfuegbar);
    EXPECT_EQ(speicher.entfernen("D", "u").error().art, Art::nicht_verfuegbar);

    speicher.stoerung_setzen(std::nullopt);
    EXPECT_EQ(speicher.lesen("D", "u").value(), "g");
    // These are u and v: v was written while only reading was disturbed, and the removal refused
    // under nicht_verfuegbar left u in place.
    EXPECT_EQ(speicher.anzahl(), 2u);
}

TEST(Schluesselbund, ZielnameUndTexte) {
    // Colons and # signs in the user name pass into the entry name unchanged.
    EXPECT_EQ(zielname("Fenra Kelvo", "tarvex:modell#b#2"), "tarvex:modell#b#2.Fenra Kelvo");
    const struct {
        Art art;
        std::string_view text;
    } faelle[] = {
        {Art::nicht_verfuegbar, "Anmeldespeicher nicht verfügbar."},
        {Art::lesen, "Anmeldung konnte nicht gelesen werden."},
        {Art::schreiben, "Anmeldung konnte nicht sicher gespeichert werden."},
        {Art::entfernen, "Anmeldung konnte nicht entfernt werden."},
    };
    for (const auto& fall : faelle)
        EXPECT_EQ((SchluesselbundFehler{fall.art, {}}.text()), fall.text);
}

}  // namespace
}  // namespace kelvo::platform

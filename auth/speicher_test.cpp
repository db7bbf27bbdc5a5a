/*
 * Checks that sign-ins cut into numbered entries survive rewriting, damage, older formats and a
 * failing store. The tests of the first suite store and load through the public calls, while the
 * fixture reads and plants raw entries beside them in a real keyring, so both the result and the
 * exact layout are compared. The second suite swaps in an in-memory or a throwing store to force
 * failures. All of them pass through one process-wide lock, which the last test leaves poisoned,
 * so no test using these calls may follow it in the same process.
 */
#include "auth/speicher.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/testdata/schluesselbund_sitzung.hpp"

namespace kelvo::auth {
namespace {

using Liste = std::vector<std::string>;

// Stored sign-ins against the real keyring of a private session. Each test
// works under keys of its own name, so one keyring serves them all.
class Ablage : public testing::Test {
  protected:
    // A fatal failure in here makes googletest skip the test body, so no test runs with an unset
    // store or key.
    void SetUp() override {
        ASSERT_TRUE(platform::test::gemeinsame_sitzung().bereit())
            << "kein gnome-keyring in privater Sitzung";
        speicher_ = platform::schluesselbund_secret_service();
        ablage_ = {std::string(kAnmeldeDienst), speicher_};
        // Listing goes by the start of the key, so a test whose name begins with another test's
        // full name would add its entries to that test's list.
        k_ = std::string("konto-") + testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    std::optional<std::string> roh(std::string_view benutzer,
                                   std::string_view dienst = kAnmeldeDienst) {
        return speicher_->lesen(dienst, benutzer).value();
    }
    // ASSERT_TRUE needs a void function and leaves only this helper: after a failed write the
    // calling test is marked failed but runs on.
    void roh_schreiben(std::string_view benutzer, std::string_view wert,
                       std::string_view dienst = kAnmeldeDienst) {
        ASSERT_TRUE(speicher_->schreiben(dienst, benutzer, wert).has_value());
    }
    Liste eintraege(std::string_view dienst = kAnmeldeDienst) {
        return speicher_->benutzer_auflisten(dienst, k_).value();
    }
    // An empty key also gives "geladen", because finding nothing is no error; a test that expects
    // a sign-in has to check the token as well.
    std::string laden_fehler() {
        auto r = abgelegte_anmeldung_laden(ablage_, k_);
        return r ? "geladen" : r.error().text();
    }

    std::shared_ptr<platform::Schluesselbund> speicher_;
    Anmeldeablage ablage_;
    std::string k_;
};

// Access token and expiry are filled in on purpose: a loaded record with an empty token and expiry
// 0 then shows that neither was stored.
Anmeldung mit_token(std::string name, std::string token) {
    return {.name = std::move(name),
            .access_token = "zugriff",
            .refresh_token = std::move(token),
            .ablauf_ms = 1234};
}

// One head with count 1; each store switches the generation.
TEST_F(Ablage, EinStueckWechseltDieGeneration) {
    // With the 20 characters of JSON around it the token makes 1,020 characters, below the 1,248
    // that fit one piece.
    const std::string token(1000, 't');
    ASSERT_TRUE(anmeldung_ablegen(ablage_, mit_token(k_, token)).has_value());
    EXPECT_EQ(roh(k_), "tarvex/2 a 1\n{\"refresh_token\":\"" + token + "\"}");
    ASSERT_TRUE(anmeldung_ablegen(ablage_, mit_token(k_, token)).has_value());
    EXPECT_TRUE(roh(k_)->starts_with("tarvex/2 b 1\n"));
    ASSERT_TRUE(anmeldung_ablegen(ablage_, mit_token(k_, token)).has_value());
    EXPECT_TRUE(roh(k_)->starts_with("tarvex/2 a 1\n"));
    // Piece 0 lives in the head entry, so with a count of 1 both generations use the same single
    // key and nothing else may remain.
    EXPECT_EQ(eintraege(), Liste{k_});

    const auto geladen = abgelegte_anmeldung_laden(ablage_, k_);
    ASSERT_TRUE(geladen.has_value()) << geladen.error().text();
    EXPECT_EQ(**geladen, (Anmeldung{k_, "", token, 0}));
}

// Pieces are cut at 2,496 UTF-16 bytes and never inside a character.
TEST_F(Ablage, StueckgrenzeNachUtf16) {
    // The JSON around an empty token is 20 characters, 18 of them before the token. A token of
    // 1,228 therefore gives 1,248 characters, or 2,496 bytes, and one piece; one more pushes the
    // closing brace into piece 1. The head line does not count towards the limit.
    constexpr std::size_t huelle = std::string_view(R"({"refresh_token":""})").size();
    const struct {
        const char* name;
        std::string token;
        std::string erwartet_stueck1;
    } faelle[] = {
        {"genau 1248 Zeichen", std::string(1248 - huelle, 'x'), ""},
        {"ein Zeichen mehr", std::string(1249 - huelle, 'x'), "}"},
        // 1,246 characters (2,492 bytes), then one of 4 bytes fills the piece exactly.
        {"Zeichen ab U+10000", std::string(1246 - 18, 'x') + "\xF0\x9F\x98\x80", "\"}"},
        // 2,494 bytes: the 4-byte character moves whole into the next piece.
        {"nicht geteilt", std::string(1247 - 18, 'x') + "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80\"}"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(anmeldung_ablegen(ablage_, mit_token(k_, f.token)).has_value());
        const auto kopf = *roh(k_);
        // The generation letter follows the nine characters of "tarvex/2 ". It is read rather than
        // assumed because each case stores over the previous one and so switches it.
        const char g = kopf[9];
        if (f.erwartet_stueck1.empty()) {
            EXPECT_EQ(kopf.substr(0, 13), std::string("tarvex/2 ") + g + " 1\n");
        } else {
            EXPECT_EQ(kopf.substr(0, 13), std::string("tarvex/2 ") + g + " 2\n");
            EXPECT_EQ(roh(k_ + "#" + g + "#1"), f.erwartet_stueck1);
        }
        EXPECT_EQ(abgelegte_anmeldung_laden(ablage_, k_).value()->refresh_token, f.token);
    }
}

TEST_F(Ablage, DreiunddreissigStueckeAbgelehntNichtsGeaendert) {
    ASSERT_TRUE(anmeldung_ablegen(ablage_, mit_token(k_, "alt")).has_value());
    const auto vorher = roh(k_);
    // 32 pieces hold 39,936 characters; less the 20 around the token that leaves 39,916, and one
    // more needs a 33rd piece.
    const std::string zu_lang(32 * 1248 - 20 + 1, 'x');
    const auto r = anmeldung_ablegen(ablage_, mit_token(k_, zu_lang));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(),
              "Anmeldespeicher: Die Anmeldung braucht 33 Einträge, erlaubt sind 32.");
    // The count has to be checked before the first write: head, generation letter and list of
    // entries are all as they were.
    EXPECT_EQ(roh(k_), vorher);
    EXPECT_EQ(eintraege(), Liste{k_});
    // 32 pieces are the most and still load.
    const std::string groesste(32 * 1248 - 20, 'y');
    ASSERT_TRUE(anmeldung_ablegen(ablage_, mit_token(k_, groesste)).has_value());
    EXPECT_EQ(abgelegte_anmeldung_laden(ablage_, k_).value()->refresh_token, groesste);
}

// A smaller sign-in over a larger one of generation a leaves only its own
// entries; pieces of the old format go as well.
TEST_F(Ablage, NeueGenerationRaeumtAuf) {
    // Exactly five full pieces in generation a: the head and K#a#1 to K#a#4. The two planted
    // entries below bring the list to seven.
    ASSERT_TRUE(
        anmeldung_ablegen(ablage_, mit_token(k_, std::string(5 * 1248 - 20, 'a'))).has_value());
    roh_schreiben(k_ + "#1", "alt");
    // This stray belongs to the generation written next but lies beyond its three pieces, so
    // clearing just the previous generation would leave it behind.
    roh_schreiben(k_ + "#b#7", "verirrt");
    ASSERT_EQ(eintraege().size(), 7u);
    ASSERT_TRUE(
        anmeldung_ablegen(ablage_, mit_token(k_, std::string(3 * 1248 - 20, 'b'))).has_value());
    EXPECT_EQ(eintraege(), (Liste{k_, k_ + "#b#1", k_ + "#b#2"}));
    EXPECT_TRUE(roh(k_)->starts_with("tarvex/2 b 3\n"));
}

TEST_F(Ablage, AeltereFormateUndKaputteKoepfe) {
    const std::string json = R"({"refresh_token":"r-123"})";
    // The cases pin down how tolerant the head is: a plus sign and a space around the count pass,
    // while 0, 33 and -1 do not. A bad generation is reported before a missing line end, as
    // "tarvex/2 a" has neither the second space nor a line end and yields the generation error.
    const struct {
        const char* name;
        std::string kopf;
        std::optional<std::string> stueck1;  // under K#1
        const char* ergebnis;                // "geladen" or the error text
    } faelle[] = {
        {"tarvex/1 in zwei Stuecken", "tarvex/1 2\n" + json.substr(0, 10), json.substr(10),
         "geladen"},
        {"tarvex/1 mit Plus und Leerraum", "tarvex/1 +2 \n" + json.substr(0, 10), json.substr(10),
         "geladen"},
        {"tarvex/1 Stueck fehlt", "tarvex/1 2\n" + json.substr(0, 10), std::nullopt,
         "Anmeldespeicher: Die abgelegte Anmeldung ist unvollständig: Stück 1 von 2 fehlt."},
        {"Zahl 0", "tarvex/1 0\n" + json, std::nullopt,
         "Anmeldespeicher: Der Kopf der abgelegten Anmeldung ist unlesbar."},
        {"Zahl 33", "tarvex/1 33\n" + json, std::nullopt,
         "Anmeldespeicher: Der Kopf der abgelegten Anmeldung ist unlesbar."},
        {"Zahl -1", "tarvex/1 -1\n" + json, std::nullopt,
         "Anmeldespeicher: Der Kopf der abgelegten Anmeldung ist unlesbar."},
        {"Buchstabe", "tarvex/1 x\n" + json, std::nullopt,
         "Anmeldespeicher: Der Kopf der abgelegten Anmeldung ist unlesbar."},
        {"ohne Zeilenende", "tarvex/2 a 1" + json, std::nullopt,
         "Anmeldespeicher: Der Kopf der abgelegten Anmeldung ist unlesbar."},
        {"Generation c", "tarvex/2 c 1\n" + json, std::nullopt,
         "Anmeldespeicher: Ungültige Ablagegeneration."},
        {"Generation ab", "tarvex/2 ab 1\n" + json, std::nullopt,
         "Anmeldespeicher: Ungültige Ablagegeneration."},
        {"ohne Leerzeichen nach der Generation", "tarvex/2 a", std::nullopt,
         "Anmeldespeicher: Ungültige Ablagegeneration."},
        {"reines JSON", json, std::nullopt, "geladen"},
        {"JSON mit Leerraum und fremden Feldern", " {\"x\":1, \"refresh_token\":\"r-123\"} \n",
         std::nullopt, "geladen"},
        {"JSON mit Nachlauf", json + "x", std::nullopt,
         "Anmeldespeicher: Abgelegte Anmeldung unlesbar: trailing characters at line 1 column 26"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // Clears K#1 of the case before; otherwise the case with the missing piece would find the
        // second half left by its predecessor and load.
        ASSERT_TRUE(abgelegte_anmeldung_entfernen(ablage_, k_).has_value());
        roh_schreiben(k_, f.kopf);
        if (f.stueck1) roh_schreiben(k_ + "#1", *f.stueck1);
        EXPECT_EQ(laden_fehler(), f.ergebnis);
        if (std::string_view(f.ergebnis) == "geladen") {
            EXPECT_EQ(abgelegte_anmeldung_laden(ablage_, k_).value()->refresh_token, "r-123");
        }
    }
}

// A damaged entry is reported without the values it holds.
TEST_F(Ablage, UnlesbarZeigtKeineWerte) {
    // The number ends at column 26, after 17 characters of JSON and nine digits, so the message
    // gives type and position but not the content.
    roh_schreiben(k_, R"({"refresh_token":987654321})");
    const auto text = laden_fehler();
    EXPECT_EQ(text,
              "Anmeldespeicher: Abgelegte Anmeldung unlesbar: invalid type: integer, expected a "
              "string at line 1 column 26");
    EXPECT_EQ(text.find("987654321"), std::string::npos);
}

TEST_F(Ablage, AlterDienstWirdBeimErstenLadenUmgezogen) {
    // The cut falls inside the field name, so neither piece can be parsed alone and the move has
    // to join them first.
    roh_schreiben(k_, "tarvex/1 2\n{\"refresh_to", kAlterAnmeldeDienst);
    roh_schreiben(k_ + "#1", "ken\":\"vom-alten\"}", kAlterAnmeldeDienst);

    // Another service never looks there.
    const Anmeldeablage andere{"Anderer Dienst", speicher_};
    // This has to come before the load that moves the sign-in: afterwards the old service is empty
    // and finding nothing would prove nothing.
    EXPECT_EQ(abgelegte_anmeldung_laden(andere, k_).value(), std::nullopt);

    const auto geladen = abgelegte_anmeldung_laden(ablage_, k_);
    ASSERT_TRUE(geladen.has_value()) << geladen.error().text();
    EXPECT_EQ((*geladen)->refresh_token, "vom-alten");
    EXPECT_EQ(roh(k_), "tarvex/2 a 1\n{\"refresh_token\":\"vom-alten\"}");
    EXPECT_EQ(eintraege(kAlterAnmeldeDienst), Liste{});
    // The old entries are gone by now, so this load can be served only from the moved copy.
    EXPECT_EQ(abgelegte_anmeldung_laden(ablage_, k_).value()->refresh_token, "vom-alten");
}

TEST_F(Ablage, EntfernenRaeumtBeideDiensteUndNieGespeichertesGelingt) {
    EXPECT_TRUE(abgelegte_anmeldung_entfernen(ablage_, k_).has_value());
    EXPECT_EQ(abgelegte_anmeldung_laden(ablage_, k_).value(), std::nullopt);

    // 3,020 characters make three pieces. The strays planted next cover the edges: K#31 is the
    // last index of the old format, and K#a#0 is a key that storing does not use, since piece 0
    // sits in the head.
    ASSERT_TRUE(anmeldung_ablegen(ablage_, mit_token(k_, std::string(3000, 'z'))).has_value());
    roh_schreiben(k_ + "#31", "alt");
    roh_schreiben(k_ + "#a#0", "verirrt");
    // "x" is no valid head, so removal cannot rely on a count read from it and has to try the
    // possible keys.
    roh_schreiben(k_, "x", kAlterAnmeldeDienst);
    roh_schreiben(k_ + "#b#5", "x", kAlterAnmeldeDienst);
    // Shares the start of the key but belongs to another one; removing everything that begins with
    // K would take it too.
    roh_schreiben(k_ + "-anderer", "bleibt");
    ASSERT_TRUE(abgelegte_anmeldung_entfernen(ablage_, k_).has_value());
    EXPECT_EQ(eintraege(), Liste{k_ + "-anderer"});
    EXPECT_EQ(eintraege(kAlterAnmeldeDienst), Liste{});
}

// Failures of the store keep the previous sign-in readable.
TEST(AblageImSpeicher, SchreibfehlerLaesstDieAlteAnmeldung) {
    auto speicher = std::make_shared<platform::SchluesselbundImSpeicher>();
    const Anmeldeablage ablage{std::string(kAnmeldeDienst), speicher};
    // 4,020 characters make four pieces in generation a. The failing store below aims at
    // generation b, so these pieces and their head stay whole.
    ASSERT_TRUE(anmeldung_ablegen(ablage, mit_token("k", std::string(4000, 'a'))).has_value());
    speicher->stoerung_setzen(platform::SchluesselbundFehler::Art::schreiben);
    const auto r = anmeldung_ablegen(ablage, mit_token("k", std::string(4000, 'b')));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(),
              Anmeldefehler::speicher("Anmeldung konnte nicht sicher gespeichert werden."));
    speicher->stoerung_setzen(std::nullopt);
    EXPECT_EQ(abgelegte_anmeldung_laden(ablage, "k").value()->refresh_token,
              std::string(4000, 'a'));

    speicher->stoerung_setzen(platform::SchluesselbundFehler::Art::nicht_verfuegbar);
    EXPECT_EQ(abgelegte_anmeldung_laden(ablage, "k").error().text(),
              "Anmeldespeicher: Anmeldespeicher nicht verfügbar.");
    EXPECT_EQ(abgelegte_anmeldung_entfernen(ablage, "k").error().text(),
              "Anmeldespeicher: Anmeldespeicher nicht verfügbar.");
}

// A store that fails by throwing poisons the lock: every later call is refused.
struct Werfend : platform::Schluesselbund {
    using Fehler = platform::SchluesselbundFehler;
    std::expected<std::optional<std::string>, Fehler> lesen(std::string_view,
                                                            std::string_view) override {
        throw std::runtime_error("kaputt");
    }
    std::expected<void, Fehler> schreiben(std::string_view, std::string_view,
                                          std::string_view) override {
        throw std::runtime_error("kaputt");
    }
    std::expected<bool, Fehler> entfernen(std::string_view, std::string_view) override {
        throw std::runtime_error("kaputt");
    }
    std::expected<std::vector<std::string>, Fehler> benutzer_auflisten(std::string_view,
                                                                       std::string_view) override {
        throw std::runtime_error("kaputt");
    }
};

// The poisoning outlasts this test, as nothing here lifts it. Keep it last, and do not shuffle the
// order within one process.
TEST(AblageImSpeicher, VergifteteSperreVerweigertAlles) {
    const Anmeldeablage werfend{std::string(kAnmeldeDienst), std::make_shared<Werfend>()};
    // The exception reaches the caller unchanged; the cast to void is there because the result is
    // marked nodiscard.
    EXPECT_THROW((void)abgelegte_anmeldung_laden(werfend, "k"), std::runtime_error);
    // A different, working store: its refusal shows that the poisoning belongs to the shared lock
    // and not to the store that threw.
    const Anmeldeablage gut{std::string(kAnmeldeDienst),
                            std::make_shared<platform::SchluesselbundImSpeicher>()};
    // The "ist" sets this text apart from "Anmeldespeicher nicht verfügbar.", which reports a
    // store that cannot be reached.
    const auto erwartet = Anmeldefehler::speicher("Anmeldespeicher ist nicht verfügbar.");
    EXPECT_EQ(abgelegte_anmeldung_laden(gut, "k").error(), erwartet);
    EXPECT_EQ(anmeldung_ablegen(gut, mit_token("k", "t")).error(), erwartet);
    EXPECT_EQ(abgelegte_anmeldung_entfernen(gut, "k").error(), erwartet);
}

}  // namespace
}  // namespace kelvo::auth

/*
 * Drives the model setting through modell_setzen against a scripted server and checks the places
 * it touches: meta rows, keyring, core, slot and flag. The number and headers of the requests show
 * when a second probe was made and whether a key was sent. Failures are provoked with server
 * statuses, SQL triggers, a disturbed keyring and a held or poisoned lock. Each test starts with a
 * server that answers the probe well, and replaces that answer where it needs another.
 */
#include "app/modell/modellwahl.hpp"

#include <gtest/gtest.h>

#include "app/laufzeit/modellzugang.hpp"
#include "app/modell/testdata/modellbetrieb.hpp"

namespace kelvo::app {
namespace {

using agent::EinbettTestserver;
using test::chatantwort;
using test::kGruss;

class ModellSetzen : public ::testing::Test, protected test::Modellbetrieb {
  protected:
    void SetUp() override { fake.antworten(chatantwort(std::string(kGruss), {{40, 12}})); }

    std::expected<void, std::string> setzen(const std::string& url, std::string modell = "qwen3",
                                            std::optional<std::string> schluessel = {}) {
        return modell_setzen(b, ablage, url, modell, schluessel);
    }
    // A row that was never written reads "(fehlt)", an empty one reads as nothing, so "||0" means
    // switched off and not untouched.
    std::string einstellung() {
        return meta("llm_url") + "|" + meta("llm_modell") + "|" + meta("llm_denken");
    }

    EinbettTestserver fake;
};

// Wrong input is refused before anything is asked or stored.
TEST_F(ModellSetzen, FalscheEingabe) {
    // The third case has a valid address but a blank name, so it is refused before that address is
    // contacted.
    const struct {
        std::string url, modell, text;
    } faelle[] = {
        {"HTTPS://x", "m", "Der Endpunkt muss mit http:// oder https:// beginnen."},
        {"ftp://x", "m", "Der Endpunkt muss mit http:// oder https:// beginnen."},
        {"http://127.0.0.1:9/v1", " \t", "Es fehlt der Name des Modells — etwa „qwen3-32b“."},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(modell_setzen(b, ablage, f.url, f.modell, std::nullopt).error(), f.text) << f.url;
    }
    EXPECT_EQ(einstellung(), "(fehlt)|(fehlt)|(fehlt)");
    EXPECT_EQ(slot(), nullptr);
    EXPECT_TRUE(fake.anfragen().empty());
}

TEST_F(ModellSetzen, LeereAdresseSchaltetAb) {
    // The blanks around address and name must be gone from the stored values below.
    ASSERT_TRUE(setzen(" " + fake.basis() + "\t", " qwen3 ", "geheim"));
    EXPECT_EQ(einstellung(), fake.basis() + "|qwen3|0");
    EXPECT_TRUE(flag());
    ASSERT_NE(kernmodell(), nullptr);
    // Compares pointers: core and slot must hold the same object, not two equal ones.
    EXPECT_EQ(slot(), kernmodell());

    // A blank address returns before name and key are looked at, so the missing name is no error
    // and "egal" is not stored.
    EXPECT_TRUE(setzen("   ", "", "egal"));
    // Switching off writes empty values and does not delete the rows.
    EXPECT_EQ(einstellung(), "||0");
    EXPECT_EQ(has_model(b).value(), false);
    EXPECT_EQ(kernmodell(), nullptr);
    EXPECT_EQ(slot(), nullptr);
    // The key stays; only the next endpoint decides about it.
    EXPECT_EQ(schluessel(), "geheim");
}

// The probe decides thinking mode: only a 400 or 422 earns a second try.
TEST_F(ModellSetzen, Denkmodus) {
    fake.antworten(test::nur_mit_denken(422, chatantwort(std::string(kGruss))));
    ASSERT_TRUE(setzen(fake.basis()));
    EXPECT_EQ(meta("llm_denken"), "1");
    // One refused request without thinking plus one accepted with it.
    EXPECT_EQ(fake.anfragen().size(), 2u);
    EXPECT_TRUE(dynamic_cast<const agent::EndpunktVerbindung&>(*kernmodell()).denken());

    fake.antworten(EinbettTestserver::mit_status(400, "kaputt"));
    const auto beide = setzen(fake.basis(), "anders");
    ASSERT_FALSE(beide);
    const std::string einzeln = agent::ModellFehler::mit_status(400, "kaputt").text();
    // Both modes were tried again, so the count goes from 2 to 4; the two refusals have the same
    // text and appear side by side in the message.
    EXPECT_EQ(fake.anfragen().size(), 4u);
    EXPECT_EQ(beide.error(), "Der Endpunkt nimmt weder eine Anfrage ohne Denkmodus (" + einzeln +
                                 ") noch eine mit (" + einzeln + ").");
    // The failed probe returns before the commit, so the earlier model stays.
    EXPECT_EQ(meta("llm_modell"), "qwen3");

    fake.antworten(EinbettTestserver::mit_status(401, "wer bist du"));
    const auto abgelehnt = setzen(fake.basis(), "anders");
    EXPECT_EQ(abgelehnt.error(), agent::ModellFehler::mit_status(401, "wer bist du").text());
    // Just one more request: a 401 is not retried.
    EXPECT_EQ(fake.anfragen().size(), 5u);

    // The status decides, not a number the endpoint's own text happens to name.
    fake.antworten(EinbettTestserver::mit_status(401, "Anfrage (400) abgelehnt"));
    const auto zitiert = setzen(fake.basis(), "anders");
    EXPECT_EQ(zitiert.error(),
              agent::ModellFehler::mit_status(401, "Anfrage (400) abgelehnt").text());
    EXPECT_EQ(fake.anfragen().size(), 6u);
}

// A probe answer that cannot be used, but cost tokens, says so on stderr.
TEST_F(ModellSetzen, UnlesbareProbe) {
    // The same unusable answer once with usage, 120 + 30 = 150 tokens, and once without, where
    // nothing may be printed.
    for (const auto& [usage, zeile] :
         {std::pair{std::optional<std::pair<std::uint32_t, std::uint32_t>>{{120, 30}},
                    std::string("Modellprobe gescheitert, kostete aber 150 Token\n")},
          std::pair{std::optional<std::pair<std::uint32_t, std::uint32_t>>{}, std::string()}}) {
        fake.antworten(chatantwort("kein json", usage));
        ::testing::internal::CaptureStderr();
        const auto r = setzen(fake.basis());
        // Reading the captured text also ends the capture, so it stands before the ASSERT that may
        // leave the test.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), zeile);
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().starts_with("Antwort des Modells unlesbar: ")) << r.error();
    }
    EXPECT_EQ(meta("llm_url"), "(fehlt)");
}

// The stored key goes only to the origin it was typed for.
TEST_F(ModellSetzen, SchluesselBleibtBeimUrsprung) {
    ASSERT_TRUE(setzen(fake.basis(), "qwen3", "geheim-A"));
    // The slash keeps the origin and the blank key counts as not typed, so the stored key is sent
    // again.
    ASSERT_TRUE(setzen(fake.basis() + "/", "qwen3", "   "));
    EXPECT_EQ(fake.anfragen().back().authorization, "Bearer geheim-A");
    EXPECT_EQ(schluessel(), "geheim-A");

    // A second server has its own address and so another origin.
    EinbettTestserver anderer;
    anderer.antworten(chatantwort(std::string(kGruss)));
    ASSERT_TRUE(setzen(anderer.basis(), "qwen3", std::nullopt));
    ASSERT_EQ(anderer.anfragen().size(), 1u);
    // The header must be missing altogether, not just carry an empty key.
    EXPECT_FALSE(anderer.anfragen()[0].mit_authorization);
    // The successful commit has removed the entry; the failed one in a later test puts it back.
    EXPECT_EQ(schluessel(), std::nullopt);
    EXPECT_FALSE(modell_lesen(b, ablage).value().hatSchluessel);

    // After a restart the core is built without a key as well.
    b.kern.reset();
    // Opening the same folder again stands in for the restart, so the connection below comes from
    // stored settings and keyring alone.
    auto k = kern_oeffnen(ordner);
    ASSERT_TRUE(k);
    Hinweisfach hinweis;
    auto v = modelleinstellungen_anwenden(*k, schluesselbund, ordner, hinweis);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(dynamic_cast<const agent::EndpunktVerbindung&>(*v).schluessel(), std::nullopt);
}

// Switching off leaves an empty origin behind: the next endpoint, even the
// old one, gets no key it was not given again.
TEST_F(ModellSetzen, NachDemAbschaltenKeinAlterSchluessel) {
    ASSERT_TRUE(setzen(fake.basis(), "qwen3", "geheim-A"));
    ASSERT_TRUE(setzen(""));
    // The server is the same throughout. Only the empty address stored in between makes it a new
    // origin, so the key is neither sent nor kept.
    ASSERT_TRUE(setzen(fake.basis(), "qwen3", std::nullopt));
    EXPECT_FALSE(fake.anfragen().back().mit_authorization);
    EXPECT_EQ(schluessel(), std::nullopt);
}

// A failed write changes nothing: not the setting, the key, the core or the slot.
TEST_F(ModellSetzen, GescheitertesSchreibenAendertNichts) {
    ASSERT_TRUE(setzen(fake.basis(), "qwen3", "geheim-A"));
    // Stamps taken before the attempt; equal stamps afterwards show that neither connection was
    // replaced.
    const auto kern_vorher = kernmodell()->stempel();
    const auto slot_vorher = slot()->stempel();
    // Both ways of writing a row are blocked, but for one of the three keys only, so the
    // transaction must also take back what it wrote for the others.
    for (const char* wann : {"INSERT", "UPDATE"})
        sql(std::string("CREATE TRIGGER nein_") + wann + " BEFORE " + wann +
            " ON meta WHEN NEW.key = 'llm_modell' BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");

    // The probe succeeds and "geheim-B" reaches the keyring first; the blocked settings write then
    // forces "geheim-A" back.
    const auto r = setzen(fake.basis(), "anders", "geheim-B");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Speicher: Datenbankfehler: gesperrt");
    EXPECT_EQ(einstellung(), fake.basis() + "|qwen3|0");
    EXPECT_EQ(schluessel(), "geheim-A");
    EXPECT_EQ(kernmodell()->stempel(), kern_vorher);
    EXPECT_EQ(slot()->stempel(), slot_vorher);
    EXPECT_TRUE(flag());

    // A new origin would remove the key: that too is put back.
    EinbettTestserver anderer;
    anderer.antworten(chatantwort(std::string(kGruss)));
    // No key is typed for the new origin, so the commit first removes the entry and must restore
    // it when the settings write fails.
    ASSERT_FALSE(setzen(anderer.basis(), "anders"));
    EXPECT_EQ(schluessel(), "geheim-A");

    // A keyring that refuses the key stops the commit before anything is written.
    sql("DROP TRIGGER nein_INSERT");
    sql("DROP TRIGGER nein_UPDATE");
    // With the triggers gone the settings could be written. That they stay unchanged shows that
    // the keyring step comes first.
    schluesselbund->stoerung_setzen(platform::SchluesselbundFehler::Art::nicht_verfuegbar);
    EXPECT_FALSE(setzen(fake.basis(), "anders", "geheim-B"));
    EXPECT_EQ(einstellung(), fake.basis() + "|qwen3|0");
}

TEST_F(ModellSetzen, LesenUndKernBesetzt) {
    ASSERT_TRUE(setzen(fake.basis(), "qwen3", "geheim"));
    const auto stand = modell_lesen(b, ablage);
    ASSERT_TRUE(stand) << stand.error();
    // Compares the whole text, so field names and their order are pinned too. No embedding is set
    // up, hence the empty name and the two zeros.
    EXPECT_EQ(core::json::to_json(*stand),
              R"({"url":")" + fake.basis() +
                  R"(","modell":"qwen3","hatSchluessel":true,"bereit":true,"denken":false,)"
                  R"("einbettModell":"","einbettBreite":0,"einbettRueckstand":0})");

    // Held to the end of the test. The two calls have different busy texts: reading asks for
    // another try, switching names the running reconciliation.
    auto gehalten = b.kern->sperren();
    EXPECT_EQ(modell_lesen(b, ablage).error(),
              "Der Kern gleicht gerade ab — gleich noch einmal versuchen.");
    EXPECT_EQ(modell_denkmodus_setzen(b, ablage, true).error(), kModellAbgleichLaeuft);
}

TEST_F(ModellSetzen, DenkmodusUmschalten) {
    EXPECT_EQ(modell_denkmodus_setzen(b, ablage, true).error(),
              "Es ist kein Endpunkt eingerichtet.");
    // The refusal comes before the write, so not even the mode's row exists.
    EXPECT_EQ(meta("llm_denken"), "(fehlt)");

    ASSERT_TRUE(setzen(fake.basis(), "qwen3", "geheim"));
    ASSERT_TRUE(modell_denkmodus_setzen(b, ablage, true));
    EXPECT_EQ(meta("llm_denken"), "1");
    EXPECT_TRUE(modell_lesen(b, ablage).value().denken);
    // Switching replaces the connection in both places with one new object.
    EXPECT_EQ(slot(), kernmodell());
    // The next request through the new connection leaves thinking on.
    ASSERT_TRUE(modell_probe(*slot()));
    const auto letzte = fake.anfragen().back();
    // With thinking on, the request carries neither of these two fields.
    EXPECT_EQ(letzte.body.find("enable_thinking"), std::string::npos);
    EXPECT_EQ(letzte.body.find("reasoning_effort"), std::string::npos);
    // The new connection was built with the stored key, although none was passed to the switch.
    EXPECT_EQ(letzte.authorization, "Bearer geheim");
}

// The probe is booked for the main account only, also at 0 and 0 tokens.
TEST_F(ModellSetzen, ProbeWirdGebucht) {
    // This answer reports no usage, which is booked as 0 and 0 once there is an account.
    fake.antworten(chatantwort(std::string(kGruss)));
    ASSERT_TRUE(setzen(fake.basis()));
    EXPECT_EQ(text("SELECT count(*) FROM llm_verbrauch"), "0");

    sql("INSERT INTO meta(key, value) VALUES ('ms_konto', 'a@example.org')");
    ASSERT_TRUE(setzen(fake.basis(), "qwen3-32b"));
    // Exactly one row: the first call had no account and is not booked later.
    EXPECT_EQ(text("SELECT group_concat(konto || '|' || anlass || '|' || modell || '|' || "
                   "eingabe_token || '|' || ausgabe_token) FROM llm_verbrauch"),
              "a@example.org|modellprobe|qwen3-32b|0|0");
}

TEST(ModellFlag, VergiftetUndGesetzt) {
    // A bare Betrieb with only the flag is enough, since has_model touches nothing else.
    Betrieb b;
    b.modell_bereit = std::make_shared<core::Gesperrt<bool>>(std::in_place, true);
    EXPECT_EQ(has_model(b).value(), true);
    // After poisoning, the error must come back and not the last value, true.
    b.modell_bereit->sperren()->vergiften();
    EXPECT_EQ(has_model(b).error(),
              "Der Kern befindet sich in einem unklaren Zustand. Bitte neu starten.");
}

}  // namespace
}  // namespace kelvo::app

/*
 * Runs the assistant's commands by name, with JSON arguments, and compares the answers as exact
 * JSON text, so key order and the German wording count. The fixture registers the commands and
 * gives them a fresh state for each test. Some tests also reach past the commands to state_->leser
 * and write store rows directly, to show how stored values are read back. Steps within a test
 * build on each other: a setting made by one call is what the next call reads.
 */
#include "shell/assistenz/assistenzbefehle.hpp"

#include <gtest/gtest.h>

#include "platform/testdata/testordner.hpp"
#include "shell/bruecke.hpp"
#include "shell/testdata/befehlsaufruf.hpp"
#include "store/konten.hpp"

namespace kelvo::shell {
namespace {

using test::Ergebnis;

Ergebnis erfolg(std::string json) { return {platform::Antwortart::erfolg, std::move(json)}; }
Ergebnis fehler(std::string json) { return {platform::Antwortart::fehler, std::move(json)}; }

// The commands as the page reaches them: arguments by key, answers as JSON.
class Assistentbefehle : public test::Befehlsumgebung {
  protected:
    // The callback adds the two state members these commands need on top of what aufbauen sets up;
    // the readiness flag starts as false inside its lock, the counter at 0.
    void SetUp() override {
        aufbauen(&assistenzbefehle_eintragen, [](AppState& s) {
            s.modell_bereit = std::make_shared<core::Gesperrt<bool>>(std::in_place, false);
            s.stand = std::make_shared<std::atomic<std::uint64_t>>(0);
        });
    }
};

TEST_F(Assistentbefehle, AntwortenDerBruecke) {
    EXPECT_EQ(
        rufen("update_pruefen"),
        erfolg(
            R"({"verfuegbar":false,"jetzige":"0.4.15","neue":null,"hinweise":null,"eingerichtet":false})"));
    EXPECT_EQ(
        rufen("update_einspielen"),
        fehler(
            R"("Der Update-Weg ist nicht eingerichtet: Diese Fassung wird aus dem Quelltext gebaut; für sie gibt es keinen Aktualisierungsweg.")"));
    EXPECT_EQ(rufen("modell_setzen", R"({"url":"HTTPS://x","modell":"m","schluessel":null})"),
              fehler(R"("Der Endpunkt muss mit http:// oder https:// beginnen.")"));
    // Now the address passes and a name of one blank counts as missing. The key "schluessel" is
    // left out here and null above; neither gives an argument error.
    EXPECT_EQ(rufen("modell_setzen", R"({"url":"http://x","modell":" "})"),
              fehler(R"("Es fehlt der Name des Modells — etwa „qwen3-32b“.")"));
    EXPECT_EQ(rufen("has_model"), erfolg("false"));
    EXPECT_EQ(rufen("verbrauch", R"({"abMs":0})"),
              erfolg(R"({"eingabeToken":0,"ausgabeToken":0,"aufrufe":0,"zeilen":[]})"));
    EXPECT_EQ(
        rufen("rueckmeldung_senden",
              R"({"titel":"T","text":"x","art":"frage","mitProtokoll":false})"),
        fehler(
            R"("Zum Absenden braucht es ein verbundenes Postfach. Der Text lässt sich bis dahin kopieren.")"));
}

// Without a dictation model the button stays hidden and every recording gets
// the same answer; a recording of ten minutes fits the command's own limit.
TEST_F(Assistentbefehle, DiktatOhneModell) {
    // The plugin folder is pointed at a test folder, so that a dictation model installed on the
    // machine cannot change the answers.
    platform::test::Testordner ordner;
    platform::test::Umgebung umgebung;
    umgebung.setzen("TARVEX_PLUGINS", ordner.pfad().string());
    EXPECT_EQ(rufen("diktat_lage"), erfolg(R"({"hier":false,"name":""})"));
    // The recording travels as a JSON array of numbers. One byte can take four characters there,
    // as in "255,", so the arguments grow well beyond the size of the recording.
    EXPECT_EQ(
        rufen("diktat_hier", R"({"aufnahme":[82,73,70,70]})"),
        fehler(
            R"("Es ist kein Diktatmodell eingespielt. Unter Einstellungen → Erweiterungen lässt sich eines nachinstallieren.")"));
    EXPECT_EQ(argumentgrenze("diktat_hier"), 76'865'712u);
    // The counter-check: a neighbouring command keeps the general limit, so the larger one belongs
    // to diktat_hier alone.
    EXPECT_EQ(argumentgrenze("diktat_lage"), platform::kArgumentGrenze);
}

// Tasks the page cannot name are refused by the bridge before any work.
TEST_F(Assistentbefehle, UnbekannteAufgabenSindArgumentfehler) {
    // Two rows carry a value the argument's type does not accept, two leave out a required key;
    // the bridge words these cases differently.
    const struct {
        std::string befehl, argumente, anfang;
    } faelle[] = {
        {"assist_task", R"({"id":"m1","task":{"art":"zusammenfassen"}})",
         "\"Befehl „assist_task“: Argument „task“ ist ungültig: "},
        {"schreibhilfe", R"({"hilfe":{"art":"ton"},"text":"Hallo Petra"})",
         "\"Befehl „schreibhilfe“: Argument „hilfe“ ist ungültig: "},
        {"schreibwunsch", R"({"vorlage":"x"})",
         "\"Befehl „schreibwunsch“: Argument „anweisung“ fehlt."},
        {"assist", R"({"erzwingen":true})", "\"Befehl „assist“: Argument „id“ fehlt."},
    };
    for (const auto& f : faelle) {
        const auto r = rufen(f.befehl, f.argumente);
        EXPECT_EQ(r.art, platform::Antwortart::fehler) << f.befehl;
        // Just the start is compared, because the reason after "ist ungültig: " is not fixed by
        // this test.
        EXPECT_TRUE(r.json.starts_with(f.anfang)) << r.json;
    }
}

// The assistant's settings as the settings page reads and writes them.
TEST_F(Assistentbefehle, EinstellungenAufFrischemOrdner) {
    // Nothing has been stored yet, so these are the defaults: automatic work on, medium length,
    // and empty lists as there is no account.
    EXPECT_EQ(rufen("ki_automatisch"), erfolg("true"));
    EXPECT_EQ(rufen("ki_laenge"), erfolg(R"("mittel")"));
    EXPECT_EQ(rufen("ki_umfaenge"), erfolg("[]"));
    EXPECT_EQ(rufen("ki_gesperrt"), erfolg("[]"));
    EXPECT_EQ(rufen("assist_vorhanden", R"({"folder":"x","konto":null})"), erfolg("[]"));
}

TEST_F(Assistentbefehle, SperrlisteWirdGetrimmtUndKleinGeschrieben) {
    EXPECT_EQ(rufen("ki_gesperrt_setzen",
                    R"({"liste":["  Max@Beispiel.DE ","", "x@y.de","x@y.de"," \t","@ÄRZTE.de"]})"),
              erfolg("null"));
    EXPECT_EQ(rufen("ki_gesperrt"), erfolg(R"(["max@beispiel.de","x@y.de","x@y.de","@ärzte.de"])"));
    {
        // The braces give the store's lock back before the next command runs, which may need the
        // same store.
        auto z = state_->leser->sperren();
        ASSERT_TRUE(z);
        // Written past the command to show the stored form: one entry per line. Reading copes with
        // CRLF, an empty line and blanks around an entry.
        ASSERT_TRUE(store::store_set_meta(**z, "ki_gesperrt", "a@b.de\r\n\r\n c@d.de \r\n"));
    }
    EXPECT_EQ(rufen("ki_gesperrt"), erfolg(R"(["a@b.de","c@d.de"])"));
    // Setting replaces the whole list, so a list of nothing but blanks removes both earlier
    // entries.
    EXPECT_EQ(rufen("ki_gesperrt_setzen", R"({"liste":["  "]})"), erfolg("null"));
    EXPECT_EQ(rufen("ki_gesperrt"), erfolg("[]"));
    auto z = state_->leser->sperren();
    EXPECT_EQ(store::store_get_meta(**z, "ki_gesperrt").value(), "");
}

TEST_F(Assistentbefehle, UmfangJePostfach) {
    {
        auto z = state_->leser->sperren();
        ASSERT_TRUE(z);
        ASSERT_TRUE(store::store_add_account(**z, "a", "Anna", "a@x.de", "imap"));
    }
    // "eigen" tells whether the account has a level of its own. Without one, "wirksam" comes from
    // the automatic switch: "voll" while it is on, "knopf" once it is off, as checked below.
    EXPECT_EQ(rufen("ki_umfaenge"), erfolg(R"([{"konto":"a","wirksam":"voll","eigen":false}])"));
    EXPECT_EQ(rufen("ki_umfang_setzen", R"({"konto":"a","umfang":" aus "})"), erfolg("null"));
    EXPECT_EQ(rufen("ki_umfaenge"), erfolg(R"([{"konto":"a","wirksam":"aus","eigen":true}])"));
    // A refused level leaves the stored one in place.
    EXPECT_EQ(rufen("ki_umfang_setzen", R"({"konto":"a","umfang":" Voll"})"),
              fehler(R"("Unbekannter Umfang: Voll")"));
    EXPECT_EQ(rufen("ki_umfaenge"), erfolg(R"([{"konto":"a","wirksam":"aus","eigen":true}])"));
    // No level of its own: the account follows the switch for automatic work.
    EXPECT_EQ(rufen("ki_automatisch_setzen", R"({"an":false})"), erfolg("null"));
    EXPECT_EQ(rufen("ki_automatisch"), erfolg("false"));
    // Null removes the account's own level. Until then "aus" would have hidden the effect of the
    // switch.
    EXPECT_EQ(rufen("ki_umfang_setzen", R"({"konto":"a","umfang":null})"), erfolg("null"));
    EXPECT_EQ(rufen("ki_umfaenge"), erfolg(R"([{"konto":"a","wirksam":"knopf","eigen":false}])"));
    // A blank level is accepted like null instead of being refused as unknown.
    EXPECT_EQ(rufen("ki_umfang_setzen", R"({"konto":"a","umfang":"  "})"), erfolg("null"));
    EXPECT_EQ(rufen("ki_umfang_setzen", R"({"konto":"a","umfang":"voll "})"), erfolg("null"));
    // The switch is still off, so "voll" here shows that an account's own level takes precedence
    // over it.
    EXPECT_EQ(rufen("ki_umfaenge"), erfolg(R"([{"konto":"a","wirksam":"voll","eigen":true}])"));
    // The store refuses a scope for an account it does not know.
    const auto r = rufen("ki_umfang_setzen", R"({"konto":"nie","umfang":"aus"})");
    EXPECT_EQ(r.art, platform::Antwortart::fehler);
    // The text behind the prefix comes from the store and is left open.
    EXPECT_TRUE(r.json.starts_with(R"("Speicher: )")) << r.json;
}

TEST_F(Assistentbefehle, LaengeUndSchalterNachIhrenLeseregeln) {
    // Unlike the scope above, the length is not trimmed: "kurz " is refused, and the message keeps
    // its trailing blank.
    EXPECT_EQ(rufen("ki_laenge_setzen", R"({"laenge":"kurz "})"),
              fehler(R"("Unbekannte Länge: kurz ")"));
    EXPECT_EQ(rufen("ki_laenge_setzen", R"({"laenge":"Kurz"})"),
              fehler(R"("Unbekannte Länge: Kurz")"));
    EXPECT_EQ(rufen("ki_laenge"), erfolg(R"("mittel")"));
    EXPECT_EQ(rufen("ki_laenge_setzen", R"({"laenge":"lang"})"), erfolg("null"));
    EXPECT_EQ(rufen("ki_laenge"), erfolg(R"("lang")"));
    // These values go straight into the store, since the commands would refuse some of them.
    // Reading is exact: "kurz " falls back to the default "mittel", not to the "lang" set before,
    // and just "0" switches automatic work off, while "false" and "00" read as on.
    const struct {
        const char *schluessel, *wert, *befehl, *antwort;
    } gespeichert[] = {
        {"ki_laenge", "kurz ", "ki_laenge", R"("mittel")"},
        {"ki_laenge", "kurz", "ki_laenge", R"("kurz")"},
        {"ki_automatisch", "false", "ki_automatisch", "true"},
        {"ki_automatisch", "00", "ki_automatisch", "true"},
        {"ki_automatisch", "0", "ki_automatisch", "false"},
    };
    for (const auto& g : gespeichert) {
        {
            auto z = state_->leser->sperren();
            ASSERT_TRUE(z);
            ASSERT_TRUE(store::store_set_meta(**z, g.schluessel, g.wert));
        }
        EXPECT_EQ(rufen(g.befehl), erfolg(g.antwort)) << g.schluessel << "=" << g.wert;
    }
}

}  // namespace
}  // namespace kelvo::shell

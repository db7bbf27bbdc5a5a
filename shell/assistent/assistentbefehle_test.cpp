/*
 * Checks the assistant commands at the JSON boundary, where a call is a command name with argument
 * text and the answer is a kind with JSON. The first test compares whole answers, the second only
 * how the error for unreadable arguments begins.
 */
#include "shell/assistent/assistentbefehle.hpp"

#include <gtest/gtest.h>

#include "shell/testdata/befehlsaufruf.hpp"

namespace kelvo::shell {
namespace {

using test::Ergebnis;

// With these two helpers one EXPECT_EQ compares kind and text together. The text is JSON, so an
// expected message carries its own quotation marks.
Ergebnis erfolg(std::string json) { return {platform::Antwortart::erfolg, std::move(json)}; }
Ergebnis fehler(std::string json) { return {platform::Antwortart::fehler, std::move(json)}; }

// The commands as the page reaches them: arguments by key, answers as JSON.
class Assistentbefehle : public test::Befehlsumgebung {
  protected:
    void SetUp() override {
        aufbauen(&assistentbefehle_eintragen, [](AppState& s) {
            // The flag starts as false, which is the answer has_model is expected to give below.
            // The counter needs an object behind it, since sync_stand dereferences the handle
            // without testing it.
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
    // A name of blanks counts as missing. The key schluessel is null in the call above and absent
    // here, and both calls still reach the body's own checks.
    EXPECT_EQ(rufen("modell_setzen", R"({"url":"http://x","modell":" "})"),
              fehler(R"("Es fehlt der Name des Modells — etwa „qwen3-32b“.")"));
    EXPECT_EQ(rufen("has_model"), erfolg("false"));
    // With no usage to report the answer is still a full record, with zeros and an empty list.
    EXPECT_EQ(rufen("verbrauch", R"({"abMs":0})"),
              erfolg(R"({"eingabeToken":0,"ausgabeToken":0,"aufrufe":0,"zeilen":[]})"));
    EXPECT_EQ(
        rufen("rueckmeldung_senden",
              R"({"titel":"T","text":"x","art":"frage","mitProtokoll":false})"),
        fehler(
            R"("Zum Absenden braucht es ein verbundenes Postfach. Der Text lässt sich bis dahin kopieren.")"));
}

// Tasks the page cannot name are refused by the bridge before any work.
TEST_F(Assistentbefehle, UnbekannteAufgabenSindArgumentfehler) {
    // The first two cases carry a value that cannot be read as its type, the last two lack a
    // required key. The field anfang ends where the reader's own explanation would start.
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
        EXPECT_TRUE(r.json.starts_with(f.anfang)) << r.json;
    }
}

}  // namespace
}  // namespace kelvo::shell

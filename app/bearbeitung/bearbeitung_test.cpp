/*
 * Runs the editor commands against a package built for the test and real in-memory registries, and
 * compares the refusals word for word, since those texts are what the commands answer. The tests
 * follow a session from its creation through saving to the hand-over or the filing, and check
 * after refusals that nothing was read, written or lost. Saving in the editor is played by
 * bearbeitung_ergebnis_setzen. Failures of the hand-over are forced by poisoning its lock.
 */
#include "app/bearbeitung/bearbeitung.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "app/bearbeitung/testdata/editorpaket.hpp"

namespace kelvo::app {
namespace {

namespace fs = std::filesystem;

const std::string kDocx = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";

// Each test gets a fresh object, so no session or hand-over leaks from one into the next. The
// order of the members matters: paket is initialised from werkstatt and has to be declared after
// it.
class Bearbeitungsbefehle : public ::testing::Test {
  protected:
    test::Editorpaketwerkstatt werkstatt;
    Editorpaket paket = werkstatt.paket();
    Bearbeitungsablage ablage;
    UebernahmeVorrat uebernahmen;
};

TEST_F(Bearbeitungsbefehle, NeuAusDerVorlage) {
    struct Fall {
        std::string endung;
        std::optional<std::string> name;
        std::string erwarteter_name;
        std::string art;
        std::string vorlage;
    };
    // The cases cover leading dots and upper case in the ending, a name without extension, a blank
    // name that falls back to "Anhang", and a name with separators. "Bericht" shows that the type
    // follows the name and not the template, so it is application/octet-stream although the
    // content is the docx template.
    for (const auto& f : std::initializer_list<Fall>{
             {".DOCX", std::nullopt, "Neu.docx", kDocx, "docx"},
             {"..xlsx", std::nullopt, "Neu.xlsx",
              "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx"},
             {"docx", "Bericht", "Bericht", "application/octet-stream", "docx"},
             {"docx", "  ", "Anhang", "application/octet-stream", "docx"},
             {"pptx", "a/b:c.pptx", "a_b_c.pptx",
              "application/vnd.openxmlformats-officedocument.presentationml.presentation", "pptx"},
         }) {
        auto s = bearbeitung_neu(ablage, paket, f.endung, f.name, 7);
        ASSERT_TRUE(s) << s.error().text();
        EXPECT_TRUE(std::regex_match(s->schluessel, std::regex("[0-9a-f]{64}")));
        EXPECT_EQ(s->name, f.erwarteter_name);
        EXPECT_EQ(s->art, f.art);
        EXPECT_FALSE(s->gespeichert);
        EXPECT_EQ(s->groesse, test::vorlage(f.vorlage).size());
        EXPECT_EQ(s->nachricht, std::nullopt);
        EXPECT_EQ(s->konto, std::nullopt);
        // The session has to hold the template's bytes themselves, not just the right size.
        EXPECT_EQ(bearbeitung_dokument(ablage, s->schluessel)->inhalt, test::vorlage(f.vorlage));
    }
    // The refusal lists the templates in key order, docx, pptx, xlsx; the refusal for an
    // unsupported file further down lists the endings in the manifest's order, docx, xlsx, pptx.
    auto odt = bearbeitung_neu(ablage, paket, "odt", std::nullopt, 7);
    ASSERT_FALSE(odt);
    EXPECT_EQ(odt.error().text(),
              "„Euro-Office“ kann kein neues .odt anlegen — es hat Vorlagen für docx, pptx, xlsx.");
    // A package that failed to load is just its reason, which must show up behind the fixed
    // prefix.
    auto ohne =
        bearbeitung_neu(ablage, Editorpaket(std::string("Grund.")), "docx", std::nullopt, 7);
    ASSERT_FALSE(ohne);
    EXPECT_EQ(ohne.error().text(), "Der eingebaute Editor steht nicht bereit: Grund.");
    // The JSON the command answers, members in their order.
    auto s = bearbeitung_neu(ablage, paket, ".DOCX", std::nullopt, 7);
    ASSERT_TRUE(s);
    // Compared as a whole string, so a renamed or reordered member fails the test, as does an
    // absent message or account that is left out instead of written as null.
    EXPECT_EQ(core::json::to_json(*s), R"({"schluessel":")" + s->schluessel +
                                           R"(","name":"Neu.docx","art":")" + kDocx +
                                           R"(","gespeichert":false,"groesse":)" +
                                           std::to_string(test::vorlage("docx").size()) +
                                           R"(,"nachricht":null,"konto":null})");
}

TEST_F(Bearbeitungsbefehle, AbschliessenReichtDasErgebnisAnEinVerfassenFensterWeiter) {
    auto s = bearbeitung_neu(ablage, paket, ".docx", std::nullopt, 7);
    ASSERT_TRUE(s);
    // Refused because nothing was saved yet. The same session is saved and handed over next, so
    // the refusal must not have used it up.
    auto vorher = bearbeitung_abschliessen(ablage, uebernahmen, s->schluessel, 9);
    ASSERT_FALSE(vorher);
    EXPECT_EQ(vorher.error().text(),
              "Ablage: „Neu.docx“ wurde im Editor noch nicht gespeichert — erst speichern, dann "
              "anhängen.");
    ASSERT_TRUE(bearbeitung_ergebnis_setzen(ablage, s->schluessel, "PK gespeichert"));
    auto marke = bearbeitung_abschliessen(ablage, uebernahmen, s->schluessel, 1234);
    ASSERT_TRUE(marke) << marke.error().text();
    // The third part of the token is the time passed in, here 1234; the hexadecimal part and the
    // last number vary and are matched by shape only.
    EXPECT_TRUE(std::regex_match(*marke, std::regex("wl-[0-9a-f]{16}-1234-[0-9]+"))) << *marke;
    auto anhaenge = weiterleitung_anhaenge_nehmen(uebernahmen, *marke);
    ASSERT_TRUE(anhaenge);
    ASSERT_EQ(anhaenge->size(), 1u);
    // The successful hand-over took the session out, so asking for its state now gives the text
    // for a closed session.
    auto danach = bearbeitung_stand(ablage, s->schluessel);
    ASSERT_FALSE(danach);
    EXPECT_EQ(danach.error().text(),
              "Ablage: Zu diesem Editor-Fenster liegt keine Sitzung mehr vor (" + s->schluessel +
                  "). Vielleicht wurde sie schon angehängt oder verworfen. Schliesse das Fenster "
                  "und öffne die Datei neu.");

    // A hand-over that fails keeps the saved result with its window.
    auto zweite = bearbeitung_neu(ablage, paket, ".docx", std::nullopt, 7);
    // Saved first, so that the next refusal can only come from the poisoned hand-over store and
    // not from a missing result.
    ASSERT_TRUE(bearbeitung_ergebnis_setzen(ablage, zweite->schluessel, "PK"));
    (*uebernahmen.sperren()).vergiften();
    EXPECT_FALSE(bearbeitung_abschliessen(ablage, uebernahmen, zweite->schluessel, 9));
    // The session was already taken out when the hand-over failed; finding it here with its saved
    // flag proves that it was put back whole.
    EXPECT_TRUE(bearbeitung_stand(ablage, zweite->schluessel)->gespeichert);
}

TEST_F(Bearbeitungsbefehle, DateiPrueftEditorUndEndungVorDemLesen) {
    // Counts the reader's calls, to prove that a refusal came before the file was touched.
    int gelesen = 0;
    Betrachterleser leser =
        [&](const fs::path& p, std::uint64_t grenze,
            std::optional<std::string>) -> std::expected<std::vector<std::uint8_t>, std::string> {
        ++gelesen;
        // The command must pass its own size limit on to the reader.
        EXPECT_EQ(grenze, kBearbeitungHoechstBytes);
        if (p.filename() == "x.pptx")
            return std::unexpected("„x.pptx“ kann Fenra Kelvo nicht selbst anzeigen.");
        return std::vector<std::uint8_t>{'P', 'K'};
    };
    auto fremd = bearbeitung_datei(ablage, paket, "/tmp/notiz.txt", leser, 1);
    ASSERT_FALSE(fremd);
    EXPECT_EQ(fremd.error().text(),
              "„notiz.txt“ bearbeitet Euro-Office nicht — es kann docx, xlsx, pptx.");
    auto ohne = bearbeitung_datei(ablage, Editorpaket(std::string("weg")), "/tmp/a.docx", leser, 1);
    EXPECT_EQ(ohne.error().text(), "Der eingebaute Editor steht nicht bereit: weg");
    // Neither the wrong ending nor the missing package got as far as reading.
    EXPECT_EQ(gelesen, 0);
    // The editor takes pptx, so this case does reach the reader, and the reader's own text must
    // come through unchanged.
    auto pptx = bearbeitung_datei(ablage, paket, "/tmp/x.pptx", leser, 1);
    ASSERT_FALSE(pptx);
    EXPECT_EQ(pptx.error().text(), "„x.pptx“ kann Fenra Kelvo nicht selbst anzeigen.");
    // The name is kept as the file has it.
    auto s = bearbeitung_datei(ablage, paket, "/tmp/con.Bericht.DOCX", leser, 1);
    ASSERT_TRUE(s) << s.error().text();
    EXPECT_EQ(s->name, "con.Bericht.DOCX");
    EXPECT_EQ(s->art, kDocx);
    auto k = ablage.sitzungen.sperren();
    EXPECT_EQ((*k)->size(), 1u);  // failed commands left no session
}

TEST_F(Bearbeitungsbefehle, AblegenSchreibtNurDasGespeicherteUndNieUeberEineDatei) {
    auto s = bearbeitung_neu(ablage, paket, "docx", "Bericht.docx", 7);
    ASSERT_TRUE(s);
    const fs::path ordner = werkstatt.ordner / "ablage";
    fs::create_directories(ordner);
    // The missing save is reported although the name is empty as well, and the folder stays empty.
    auto vorher = bearbeitung_ablegen(ablage, s->schluessel, ordner, "", false);
    ASSERT_FALSE(vorher);
    EXPECT_EQ(vorher.error().text(),
              "Ablage: „Bericht.docx“ wurde im Editor noch nicht gespeichert — erst dort "
              "speichern, dann ablegen.");
    EXPECT_TRUE(fs::is_empty(ordner));
    ASSERT_TRUE(bearbeitung_ergebnis_setzen(ablage, s->schluessel, "PK eins"));
    // A blank name falls back to the session's name.
    auto erste = bearbeitung_ablegen(ablage, s->schluessel, ordner, " ", false);
    ASSERT_TRUE(erste) << erste.error().text();
    EXPECT_EQ(*erste, (ordner / "Bericht.docx").string());
    EXPECT_EQ(platform::test::dateiinhalt(ordner / "Bericht.docx"), "PK eins");
    // Saving again replaces the session's result. Without the overwrite flag the file must still
    // hold "PK eins" afterwards, and only the call with the flag brings "PK zwei" to disk.
    ASSERT_TRUE(bearbeitung_ergebnis_setzen(ablage, s->schluessel, "PK zwei"));
    auto schon = bearbeitung_ablegen(ablage, s->schluessel, ordner, "Bericht.docx", false);
    ASSERT_FALSE(schon);
    EXPECT_EQ(schon.error().text(), "SCHON_DA:" + (ordner / "Bericht.docx").string());
    EXPECT_EQ(platform::test::dateiinhalt(ordner / "Bericht.docx"), "PK eins");
    ASSERT_TRUE(bearbeitung_ablegen(ablage, s->schluessel, ordner, "Bericht.docx", true));
    EXPECT_EQ(platform::test::dateiinhalt(ordner / "Bericht.docx"), "PK zwei");
    // Never into a subfolder; the session stays for the next filing.
    auto unter = bearbeitung_ablegen(ablage, s->schluessel, ordner, "a/b.docx", false);
    ASSERT_TRUE(unter) << unter.error().text();
    EXPECT_EQ(*unter, (ordner / "a_b.docx").string());
    EXPECT_TRUE(bearbeitung_stand(ablage, s->schluessel));
    // Filing left the session open, so it takes an explicit discard to end it.
    bearbeitung_verwerfen(ablage, s->schluessel);
    EXPECT_FALSE(bearbeitung_stand(ablage, s->schluessel));
}

}  // namespace
}  // namespace kelvo::app

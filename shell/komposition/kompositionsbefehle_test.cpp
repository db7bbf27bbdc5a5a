#include "shell/komposition/kompositionsbefehle.hpp"

#include <future>

#include <gtest/gtest.h>

#include "platform/testdata/testordner.hpp"
#include "shell/testdata/befehlsaufruf.hpp"

namespace kelvo::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Antwortart;

using test::Ergebnis;

// The commands through the real dispatch, on a reader over a store in a
// temporary data directory.
class Kompositionsbefehle : public test::Befehlsumgebung {
  protected:
    void SetUp() override { aufbauen(&kompositionsbefehle_eintragen); }
    void meta(std::string_view key, std::string_view wert) {
        auto z = state_->leser->sperren();
        ASSERT_TRUE(z);
        ASSERT_TRUE(store::store_set_meta(**z, key, wert));
    }
};

TEST_F(Kompositionsbefehle, AntwortenUndTexte) {
    const std::string gross = std::string(1'000'001, 'a');
    struct Fall {
        const char* name;
        std::string befehl;
        std::string argumente;
        Antwortart art;
        std::string json;
    };
    const std::vector<Fall> faelle{
        {"leere_liste", "signaturen", "{}", Antwortart::erfolg, "[]"},
        {"leerer_name", "signaturen_setzen", R"({"liste":[{"name":" ","html":""}]})",
         Antwortart::fehler, R"("Ablage: Jede Signatur braucht einen Namen.")"},
        {"zu_gross", "signaturen_setzen", R"({"liste":[{"name":"X","html":")" + gross + "\"}]}",
         Antwortart::fehler,
         R"("Ablage: Die Signatur „X\" ist 976 KB gross — mehr als 976 KB geht nicht, denn sie )"
         R"(haengt an jeder Mail. Meist steckt ein Bild darin, das zu gross ist.")"},
        {"speichern", "signaturen_setzen",
         R"({"liste":[{"name":"A","html":"<b onclick=\"x\">a</b>","standard":true}]})",
         Antwortart::erfolg, "null"},
        {"gelesen", "signaturen", "{}", Antwortart::erfolg,
         R"([{"name":"A","html":"<b>a</b>","konto":null,"standard":true,"standardAntwort":false}])"},
        {"farbe", "signatur_angaben_setzen", R"({"angaben":{"farbe":"#12345"}})",
         Antwortart::fehler, R"("Ablage: „#12345\" ist keine Farbe der Form #rrggbb.")"},
        {"abteilung", "signatur_angaben_setzen",
         R"({"angaben":{"department":")" + std::string(641, 'a') + "\"}}", Antwortart::fehler,
         R"("Abteilung, Meeting-Link oder Datenschutz-Information ist zu lang.")"},
        {"svg_logo", "signatur_angaben_setzen",
         R"({"angaben":{"logo":"data:image/svg+xml;base64,PHN2Zy8+"}})", Antwortart::fehler,
         R"("Ablage: Das Logo muss ein eingebettetes Bild sein (data:image/…;base64,…). Ein )"
         R"(Verweis ins Netz wird beim Empfaenger nicht geladen.")"},
        {"angaben_fremder_schluessel", "signatur_angaben_setzen",
         R"({"angaben":{"name":"Anna","Logo":"x"}})", Antwortart::erfolg, "null"},
        {"angaben_name_null", "signatur_angaben_setzen", R"({"angaben":{"name":null}})",
         Antwortart::fehler, ""},
        {"schalter", "set_kel_mail_disclosure_enabled", R"({"enabled":false})", Antwortart::erfolg,
         "null"},
        {"schalter_zahl", "set_kel_mail_disclosure_enabled", R"({"enabled":1})", Antwortart::fehler,
         ""},
        {"abgleich_ohne_treffer", "signaturkontakt_abgleich",
         R"({"kontakt":{"name":"Max"},"id":null,"konto":"k"})", Antwortart::erfolg,
         R"({"kontakt":null,"felder":[{"schluessel":"name","wert":"Max","vorhanden":"","lage":"neu"}]})"},
    };
    for (const auto& f : faelle) {
        const auto r = rufen(f.befehl, f.argumente);
        EXPECT_EQ(r.art, f.art) << f.name << ": " << r.json;
        if (!f.json.empty()) {
            EXPECT_EQ(r.json, f.json) << f.name;
        }
    }
    const auto angaben = rufen("signatur_angaben").json;
    EXPECT_TRUE(
        angaben.starts_with(R"({"department":"","meetingUrl":"","privacyInfo":"","name":"Anna")"))
        << angaben;
}

// Stored lists from before the flags had defaults load whole.
TEST_F(Kompositionsbefehle, GespeicherteSignaturOhneSchalter) {
    meta("signaturen", R"([{"name":"A","html":"x"}])");
    EXPECT_EQ(rufen("signaturen").json,
              R"([{"name":"A","html":"x","konto":null,"standard":false,"standardAntwort":false}])");
    EXPECT_TRUE(
        rufen("signatur_angaben")
            .json.starts_with(R"({"department":"","meetingUrl":"","privacyInfo":"","name":"")"));
}

TEST_F(Kompositionsbefehle, VergifteterLeser) {
    state_->leser->sperren()->vergiften();
    for (const std::string befehl : {"signaturen", "signatur_angaben"}) {
        const auto r = rufen(befehl);
        EXPECT_EQ(r.art, Antwortart::fehler);
        EXPECT_EQ(r.json,
                  R"("Der Kern befindet sich in einem unklaren Zustand. Bitte neu starten.")");
    }
}

}  // namespace
}  // namespace kelvo::shell

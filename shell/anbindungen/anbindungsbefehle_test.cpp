/*
 * Drives the connection commands through the dispatcher with JSON text, using a credential store
 * held in memory. One test calls every command from a window that has no access, the other plays a
 * connection's life from saving to removal on one shared state.
 */
#include "shell/anbindungen/anbindungsbefehle.hpp"

#include <gtest/gtest.h>

#include "app/konten/ms_anmeldung.hpp"
#include "shell/mitarbeiter/mitarbeiterbefehle.hpp"
#include "shell/testdata/befehlsaufruf.hpp"

namespace kelvo::shell {
namespace {

using platform::Antwortart;

class Anbindungsbefehle : public test::Befehlsumgebung {
  protected:
    void SetUp() override {
        aufbauen(&anbindungsbefehle_eintragen, [](AppState& s) {
            s.microsoft =
                app::ms_anmeldung_bauen(std::make_shared<platform::SchluesselbundImSpeicher>());
        });
    }
};

TEST_F(Anbindungsbefehle, NurAusHauptUndPersonafenster) {
    // Each argument text is complete, so the refusal comes from the window check and not from
    // reading the arguments. The key "schluessel" may be left out because its parameter is
    // optional.
    const char* befehle[][2] = {
        {"anbindungen_stand", "{}"},
        {"anbindung_speichern",
         R"({"verbindung":{"kennung":"a","name":"A"},"schluesselLoeschen":false})"},
        {"anbindung_entfernen", R"({"kennung":"a"})"},
        {"anbindung_entdecken", R"({"kennung":"a"})"},
        {"anbindung_pruefen", R"({"kennung":"a","werkzeug":"w","argumente":{}})"},
    };
    for (const auto& b : befehle) {
        const auto r = test::befehl_rufen(*dispatcher_, b[0], b[1], "verfassen-1");
        EXPECT_EQ(r.art, Antwortart::fehler) << b[0];
        EXPECT_EQ(r.json, core::json::quote(kNurMitarbeiterfenster)) << b[0];
    }
    // The refused save must not have created the file in the data directory.
    EXPECT_FALSE(std::filesystem::exists(ordner_ / "anbindungen.json"));
}

TEST_F(Anbindungsbefehle, SpeichernUndStandUeberDieBruecke) {
    // The order matters: "crm" is saved first, is still there when discovery is refused for its
    // "rest" protocol, and is removed before the last case expects an empty list. The fourth case
    // fails because schluesselLoeschen is a plain bool and its key is absent. The field json holds
    // only the start of the answer, so the listing can stop before the revision's value; left
    // empty, it means that just the kind of answer counts.
    const struct {
        const char* befehl;
        const char* argumente;
        Antwortart art;
        std::string json;
    } faelle[] = {
        {"anbindung_speichern",
         R"({"verbindung":{"kennung":"crm","name":"CRM","schluesselHeader":"X-API-Key"},"schluessel":"k","schluesselLoeschen":false})",
         Antwortart::erfolg, "null"},
        {"anbindungen_stand", "{}", Antwortart::erfolg,
         R"({"verbindungen":[{"hatSchluessel":true,"verbindung":{"aktiv":false,"art":"sonstige","basisUrl":"","bearer":false,"httpErlaubt":false,"kennung":"crm","name":"CRM","protokoll":"rest","revision":)"},
        // An unknown key in the record is refused before the body runs.
        {"anbindung_speichern",
         R"({"verbindung":{"kennung":"crm","name":"CRM","schluessel":"x"},"schluesselLoeschen":false})",
         Antwortart::fehler, ""},
        {"anbindung_speichern",
         R"({"verbindung":{"kennung":"crm","name":"CRM"},"schluessel":null})", Antwortart::fehler,
         ""},
        {"anbindung_entdecken", R"({"kennung":"crm"})", Antwortart::fehler,
         core::json::quote("Die Werkzeugerkennung ist für MCP-Verbindungen verfügbar.")},
        {"anbindung_entfernen", R"({"kennung":"crm"})", Antwortart::erfolg, "null"},
        {"anbindungen_stand", "{}", Antwortart::erfolg, R"({"verbindungen":[]})"},
    };
    for (const auto& f : faelle) {
        const auto r = test::befehl_rufen(*dispatcher_, f.befehl, f.argumente, "kel-chat");
        EXPECT_EQ(r.art, f.art) << f.befehl << " " << r.json;
        if (!f.json.empty()) {
            EXPECT_TRUE(r.json.starts_with(f.json)) << f.befehl << " " << r.json;
        }
    }
}

}  // namespace
}  // namespace kelvo::shell

#include "shell/mitarbeiter/gedaechtnisbefehle.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/kontext/gedaechtnispflege.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "shell/mitarbeiter/mitarbeiterbefehle.hpp"
#include "shell/testdata/befehlsaufruf.hpp"

namespace kelvo::shell {
namespace {

using platform::Antwortart;

class Gedaechtnisbefehle : public test::Befehlsumgebung {
  protected:
    void SetUp() override { aufbauen(&gedaechtnisbefehle_eintragen); }
    std::int64_t revision() {
        auto db = mitarbeiter::mitarbeiter_db_oeffnen(ordner_);
        return *kontext::gedaechtnis_revision_lesen(db->verbindung);
    }
};

// Arguments first, then the window; nothing is opened before both passed.
TEST_F(Gedaechtnisbefehle, ArgumenteVorFensterUndNurAusDenMitarbeiterfenstern) {
    const std::string fenster = core::json::quote(kNurMitarbeiterfenster);
    struct Fall {
        const char* befehl;
        const char* argumente;
        const char* label;
        bool fensterfehler;  // else an argument refusal naming the key
        const char* schluessel;
    };
    const Fall faelle[] = {
        {"agent_aufbewahrung_einstellen", R"({"gespraech":1,"revision":0,"regel":{"aktiv":true,"tage":30}})", "Main", true, ""},
        {"agent_gedaechtnis_pflegen", R"({"gespraech":1,"revision":0,"befehl":{"art":"index_leeren"}})", "kel-chat-2", true, ""},
        {"agent_bereinigung_vorschau", R"({"gespraech":1})", "editor", true, ""},
        {"agent_erinnerung_pruefen", R"({"gespraech":1,"id":1})", "bearbeiten-1", true, ""},
        {"agent_aufbewahrung_einstellen", R"({"gespraech":1.5,"revision":0,"regel":{"aktiv":true,"tage":30}})", "editor", false, "gespraech"},
        {"agent_aufbewahrung_einstellen", R"({"gespraech":"7","revision":0,"regel":{"aktiv":true,"tage":30}})", "main", false, "gespraech"},
        {"agent_aufbewahrung_einstellen", R"({"gespraech":1,"revision":0,"regel":{"aktiv":true,"tage":-1}})", "main", false, "regel"},
        {"agent_aufbewahrung_einstellen", R"({"gespraech":1,"revision":0,"regel":{"aktiv":true,"tage":1.5}})", "main", false, "regel"},
        {"agent_aufbewahrung_einstellen", R"({"gespraech":1,"revision":0,"regel":{"aktiv":true,"tage":3,"x":1}})", "main", false, "regel"},
        {"agent_gedaechtnis_pflegen", R"({"gespraech":1,"revision":0,"befehl":{"art":"Einordnen"}})", "editor", false, "befehl"},
        {"agent_gedaechtnis_pflegen", R"({"gespraech":1,"revision":0,"befehl":{"art":"rueckgaengig","id":1,"titel":"x"}})", "main", false, "befehl"},
        {"agent_bereinigung_vorschau", R"({"gespraech":1,"vollstaendig":1})", "main", false, "vollstaendig"},
    };
    for (const auto& f : faelle) {
        const auto r = rufen(f.befehl, f.argumente, f.label);
        EXPECT_EQ(r.art, Antwortart::fehler) << f.befehl << f.argumente;
        if (f.fensterfehler) {
            EXPECT_EQ(r.json, fenster) << f.befehl;
        } else {
            EXPECT_NE(r.json, fenster) << f.befehl << f.argumente;
            EXPECT_NE(r.json.find(f.schluessel), std::string::npos) << r.json;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(ordner_ / "mitarbeiter.db"));
}

TEST_F(Gedaechtnisbefehle, AufbewahrungUndPflegeUeberDieSeite) {
    const auto r0 = revision();
    auto r = rufen("agent_aufbewahrung_einstellen",
                   R"({"gespraech":1,"revision":)" + std::to_string(r0 - 1) +
                       R"(,"regel":{"aktiv":true,"tage":0}})");
    EXPECT_EQ(r.json, core::json::quote("Aufbewahrung: 1 bis 36.500 Tage wählen."));
    r = rufen("agent_aufbewahrung_einstellen",
              R"({"gespraech":1,"revision":)" + std::to_string(r0 - 1) +
                  R"(,"regel":{"aktiv":true,"tage":30}})");
    EXPECT_EQ(r.json, core::json::quote("Gedächtnis wurde geändert. Bitte neu laden."));
    r = rufen("agent_aufbewahrung_einstellen",
              R"({"gespraech":1,"revision":)" + std::to_string(r0) +
                  R"(,"regel":{"aktiv":true,"tage":30}})",
              "kel-chat");
    EXPECT_EQ(r.art, Antwortart::erfolg) << r.json;
    EXPECT_EQ(r.json, "null");
    EXPECT_EQ(revision(), r0 + 1);
    r = rufen("agent_gedaechtnis_pflegen",
              R"({"gespraech":1,"revision":)" + std::to_string(r0) + R"(,"befehl":{"art":"index_leeren"}})");
    EXPECT_EQ(r.json, core::json::quote(kontext::kPflegeRevisionAlt));
    r = rufen("agent_gedaechtnis_pflegen",
              R"({"gespraech":1,"revision":)" + std::to_string(r0 + 1) +
                  R"(,"befehl":{"art":"umbenennen","faden":9,"titel":"x"}})");
    EXPECT_EQ(r.json, core::json::quote("Themenfaden gehört nicht zum aktiven Gesprächsbereich."));
    r = rufen("agent_gedaechtnis_pflegen",
              R"({"gespraech":1,"revision":)" + std::to_string(r0 + 1) +
                  R"(,"befehl":{"art":"index_leeren","egal":1}})");
    EXPECT_EQ(r.json, "null");
    r = rufen("agent_bereinigung_vorschau", R"({"gespraech":42})");
    EXPECT_EQ(r.json, core::json::quote("Dieses Gespräch ist nicht vorhanden."));
    r = rufen("agent_bereinigung_vorschau", R"({"gespraech":1,"vollstaendig":null})");
    ASSERT_EQ(r.art, Antwortart::erfolg) << r.json;
    const auto vorschau = nlohmann::json::parse(r.json);
    EXPECT_EQ(vorschau["vollstaendig"], false);
    EXPECT_EQ(vorschau["marke"].get<std::string>().size(), 64u);
}

}  // namespace
}  // namespace kelvo::shell

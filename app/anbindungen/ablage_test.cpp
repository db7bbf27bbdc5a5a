/*
 * Checks loading and saving of the connection file in a temporary directory. Most tests write raw
 * text, load it and compare the exact German message or the resulting configuration; others save
 * and look at the bytes, the mode and the temporary file. Configurations are compared through
 * their compact text form. One test concerns only the check that tells a key from an address and
 * needs no file.
 */
#include "app/anbindungen/ablage.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/testdata/testordner.hpp"

namespace kelvo::app {
namespace {

class Anbindungsablage : public ::testing::Test {
  protected:
    platform::test::Testordner ordner;

    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before anything loads it. Binary mode keeps the byte count exact for the size test.
    void schreiben(const std::string& text) {
        std::ofstream(ordner.pfad() / "anbindungen.json", std::ios::binary) << text;
    }
    std::string datei() {
        std::ifstream f(ordner.pfad() / "anbindungen.json", std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    // The smallest connection that passes the check: an identifier and a name, everything else
    // left at its default.
    static std::string verbindung(std::string_view kennung) {
        return R"({"kennung":")" + std::string(kennung) + R"(","name":"N"})";
    }
};

// A missing file loads as version 1 without connections, and loading does not create it.
TEST_F(Anbindungsablage, OhneDateiLeerUndNichtsAngelegt) {
    const auto k = anbindungen_laden(ordner.pfad());
    ASSERT_TRUE(k);
    EXPECT_EQ(k->version, 1u);
    EXPECT_TRUE(k->verbindungen.empty());
    EXPECT_FALSE(std::filesystem::exists(ordner.pfad() / "anbindungen.json"));
}

TEST_F(Anbindungsablage, FehlerbeimLaden) {
    // The rows follow the order of the stages: an empty text and an unknown field already fail in
    // the parser, version 2 and the repeated "crm" fail in the check of the whole, and "Crm" fails
    // in the check of the single connection because of its capital letter.
    const std::pair<std::string, std::string_view> faelle[] = {
        {"", "Die gespeicherten Anbindungen sind ungültig."},
        {R"({"x":1})", "Die gespeicherten Anbindungen sind ungültig."},
        {R"({"version":2})", "Anbindungsversion oder Anzahl wird nicht unterstützt."},
        {R"({"verbindungen":[)" + verbindung("crm") + "," + verbindung("crm") + "]}",
         "Anbindungskennungen müssen eindeutig sein."},
        {R"({"verbindungen":[{"kennung":"Crm","name":"N"}]})",
         "Anbindung braucht eine eindeutige Kennung (a–z, 0–9, _) und einen Namen; höchstens 128 "
         "Werkzeuge."},
    };
    for (const auto& [text, meldung] : faelle) {
        schreiben(text);
        EXPECT_EQ(anbindungen_laden(ordner.pfad()).error(), meldung) << text;
    }
    std::string viele = R"({"verbindungen":[)";
    // 33 connections with distinct identifiers, v0 to v32, are one over the limit of 32, so the
    // count alone is to blame.
    for (int i = 0; i < 33; ++i) viele += (i ? "," : "") + verbindung("v" + std::to_string(i));
    schreiben(viele + "]}");
    EXPECT_EQ(anbindungen_laden(ordner.pfad()).error(),
              "Anbindungsversion oder Anzahl wird nicht unterstützt.");
}

TEST_F(Anbindungsablage, GroessenGrenze) {
    const std::string kopf = R"({"verbindungen":[)" + verbindung("crm") + "]}";
    // Blanks after the JSON value are allowed, so the padding changes nothing but the size:
    // exactly 2,097,152 bytes load, one more is refused.
    schreiben(kopf + std::string(kMaxAnbindungsbytes - kopf.size(), ' '));
    EXPECT_TRUE(anbindungen_laden(ordner.pfad()));
    schreiben(kopf + std::string(kMaxAnbindungsbytes - kopf.size() + 1, ' '));
    EXPECT_EQ(anbindungen_laden(ordner.pfad()).error(), "Die Anbindungskonfiguration ist zu groß.");
}

// A file that exists but cannot be opened is no empty configuration: a save after it would
// write one connection over all the others.
TEST_F(Anbindungsablage, UnlesbareDateiIstKeineLeereKonfiguration) {
    schreiben(R"({"verbindungen":[)" + verbindung("crm") + "]}");
    const auto pfad = ordner.pfad() / "anbindungen.json";
    std::filesystem::remove(pfad);
    // On Linux a directory can be opened for reading, so it is the first read that fails here, not
    // the open.
    std::filesystem::create_directory(pfad);  // EISDIR on read, whoever runs the test
    EXPECT_EQ(anbindungen_laden(ordner.pfad()).error(),
              "Anbindungen konnten nicht gelesen werden.");
}

TEST_F(Anbindungsablage, GenerischeNamenNurFuerMcpUndNurImSpeicher) {
    const std::string stand(64, 'a');
    // The first MCP tool is generic and gets renamed. The other two only resemble the pattern, one
    // without digits and one with a letter at the end. The second connection has no protocol given
    // and holds the same tool as the first, so it shows that the renaming is tied to MCP.
    const std::string text =
        R"({"verbindungen":[{"kennung":"m","name":"M","protokoll":"mcp","werkzeuge":[
        {"kennung":"werkzeug_3","beschreibung":"b","remoteName":"Kunden suchen"},
        {"kennung":"werkzeug_","beschreibung":"b","remoteName":"x"},
        {"kennung":"werkzeug_3a","beschreibung":"b","remoteName":"y"}]},
        {"kennung":"r","name":"R","werkzeuge":[{"kennung":"werkzeug_3","beschreibung":"b","remoteName":"Kunden suchen"}]}]})";
    schreiben(text);
    const auto k = anbindungen_laden(ordner.pfad());
    ASSERT_TRUE(k) << k.error();
    const auto& m = k->verbindungen[0].werkzeuge;
    EXPECT_EQ(m[0].kennung, "kunden_suchen");
    EXPECT_EQ(m[0].legacyNames, std::vector<std::string>{"werkzeug_3"});
    EXPECT_EQ(m[1].kennung, "werkzeug_");
    EXPECT_EQ(m[2].kennung, "werkzeug_3a");
    EXPECT_EQ(k->verbindungen[1].werkzeuge[0].kennung, "werkzeug_3");
    // Loading again from the unchanged file must assign the same names, otherwise a tool's name
    // would change from one use to the next.
    EXPECT_EQ(kompakt(*anbindungen_laden(ordner.pfad())), kompakt(*k));
    // The renaming stays in memory; the file still holds "werkzeug_3".
    EXPECT_EQ(datei(), text);
}

TEST_F(Anbindungsablage, SpeichernUndWiederLesen) {
    Konfiguration k;
    k.verbindungen.push_back(Verbindung{.kennung = "crm", .name = "CRM"});
    ASSERT_TRUE(anbindungen_speichern(ordner.pfad(), k));
    EXPECT_EQ(datei(), dateiform(k));
    EXPECT_EQ(kompakt(*anbindungen_laden(ordner.pfad())), kompakt(k));
    struct stat st {};
    ASSERT_EQ(::stat((ordner.pfad() / "anbindungen.json").c_str(), &st), 0);
    // The temporary file is created with mode 0600 and the rename carries that over to the final
    // name.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A refused configuration writes nothing, not even the temporary file, and the old file stays
// whole.
TEST_F(Anbindungsablage, AbgelehntesSpeichernSchreibtNichts) {
    Konfiguration k;
    k.verbindungen.push_back(Verbindung{.kennung = "crm", .name = "CRM"});
    ASSERT_TRUE(anbindungen_speichern(ordner.pfad(), k));
    const auto vorher = datei();
    k.verbindungen.push_back(Verbindung{.kennung = "crm", .name = "Doppelt"});
    // The duplicate is found before the temporary file is opened. The first save renamed its own
    // away, so a file under that name afterwards could only come from this call.
    EXPECT_EQ(anbindungen_speichern(ordner.pfad(), k).error(),
              "Anbindungskennungen müssen eindeutig sein.");
    EXPECT_EQ(datei(), vorher);
    EXPECT_FALSE(std::filesystem::exists(ordner.pfad() / "anbindungen.json.neu"));
    // A temporary name that cannot be created leaves the file as it was.
    k.verbindungen.pop_back();
    // The configuration is valid again and differs from the saved one, so the unchanged file below
    // really shows that nothing was written.
    k.verbindungen[0].name = "Neu";
    // A directory cannot be opened for writing, so the save fails at its first step on the disk.
    std::filesystem::create_directory(ordner.pfad() / "anbindungen.json.neu");
    EXPECT_EQ(anbindungen_speichern(ordner.pfad(), k).error(),
              "Anbindungen konnten nicht gespeichert werden.");
    EXPECT_EQ(datei(), vorher);
}

TEST_F(Anbindungsablage, AdresseImSchluesselfeld) {
    // The address begins with a blank and the key typed below ends with a blank and a tab; both
    // are trimmed before the comparison and therefore match. The protocol decides that the message
    // speaks of "MCP-Adresse".
    Verbindung v{.kennung = "crm",
                 .name = "CRM",
                 .protokoll = Protokoll::mcp,
                 .basisUrl = " https://crm.example/mcp"};
    EXPECT_EQ(
        schluessel_adresse_pruefen(v, "https://crm.example/mcp \t").error(),
        "Bei „CRM“ steht im Feld Zugangsschlüssel die Adresse der Verbindung. Bitte unter "
        "Einstellungen → Anbindungen den vollständigen API-Schlüssel eintragen und speichern. "
        "Die Verbindungsadresse gehört ins Feld „MCP-Adresse“.");
    EXPECT_TRUE(schluessel_adresse_pruefen(v, "geheim"));
    // Both texts are empty and thus equal, but a connection without an address must not raise the
    // complaint.
    v.basisUrl = "";
    EXPECT_TRUE(schluessel_adresse_pruefen(v, ""));
}

}  // namespace
}  // namespace kelvo::app

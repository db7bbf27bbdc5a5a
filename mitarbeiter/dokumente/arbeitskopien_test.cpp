#include "mitarbeiter/dokumente/arbeitskopien.hpp"

#include <gtest/gtest.h>

#include "core/json.hpp"
#include "mitarbeiter/dokumente/arbeitsdokumente.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter {
namespace {

struct Arbeitskopien : ::testing::Test {
    test::Ablage a;
    app::Bearbeitungsablage ablage;

    std::int64_t ablegen(std::string_view name, std::string_view bytes,
                         std::int64_t gespraech = 1) {
        auto id = arbeitsdokument_ablegen(a.db.verbindung, gespraech, name, bytes,
                                          nlohmann::json{{"art", "dateiauswahl"}});
        EXPECT_TRUE(id) << id.error();
        return id.value_or(-1);
    }
    std::size_t sitzungen() { return (*ablage.sitzungen.sperren())->size(); }
    Ergebnis<app::BearbeitungStand> oeffnen(std::int64_t gespraech, std::int64_t dokument,
                                            std::string name = "Plan.txt") {
        return arbeitskopie_oeffnen(a.db.verbindung, gespraech, ablage, dokument, std::move(name),
                                    "Inhalt");
    }
};

// Twice the same document: two sessions under different keys, each with its own row, as the
// editor keeps them; the stored document stays as it was.
TEST_F(Arbeitskopien, JedesOeffnenIstEineEigeneSitzung) {
    const auto dok = ablegen("Plan.txt", "Inhalt");
    const auto vorher = a.text("SELECT hex(original)||text FROM arbeitsdokumente");
    auto eins = oeffnen(1, dok, "Plan.docx");
    auto zwei = oeffnen(1, dok, "Plan.docx");
    ASSERT_TRUE(eins && zwei) << (eins ? zwei.error() : eins.error());
    EXPECT_NE(eins->schluessel, zwei->schluessel);
    EXPECT_EQ(core::json::to_json(*eins),
              R"({"schluessel":")" + eins->schluessel +
                  R"(","name":"Plan.docx","art":"application/vnd.openxmlformats-officedocument.)"
                  R"(wordprocessingml.document","gespeichert":false,"groesse":6,"nachricht":null,)"
                  R"("konto":null})");
    EXPECT_EQ(a.zahl("SELECT count(*) FROM agent_editor_sessions WHERE conversation=1 AND "
                     "document_id=" +
                     std::to_string(dok) + " AND created_at>0 AND session IN ('" +
                     eins->schluessel + "','" + zwei->schluessel + "')"),
              2);
    EXPECT_EQ(sitzungen(), 2u);
    EXPECT_EQ(a.text("SELECT hex(original)||text FROM arbeitsdokumente"), vorher);
}

// Each refusal registers no session and writes no row; the topic is checked before the
// archive mark, and a row that cannot be written takes its session back out.
TEST_F(Arbeitskopien, AbweisungenLassenKeineSitzungZurueck) {
    const auto dok = ablegen("Plan.txt", "Inhalt");
    auto fremd = gespraech_anlegen(a.db, "Fremd", 1);
    auto archiv = gespraech_im_thema_anlegen(a.db, "Archiv", 1);
    ASSERT_TRUE(fremd && archiv);
    a.sql("UPDATE gespraeche SET archiviert=1 WHERE id IN (" + std::to_string(*fremd) + "," +
          std::to_string(*archiv) + ")");
    EXPECT_EQ(oeffnen(*fremd, dok).error().text, kDokumentNichtImThema);
    EXPECT_EQ(oeffnen(*archiv, dok).error().text, kArbeitskopieArchiviert);
    EXPECT_EQ(oeffnen(1, dok + 99).error().text, kDokumentNichtImThema);

    a.sql(
        "CREATE TRIGGER nein BEFORE INSERT ON agent_editor_sessions BEGIN "
        "SELECT RAISE(ABORT, 'voll'); END");
    auto fehler = oeffnen(1, dok);
    ASSERT_FALSE(fehler);
    EXPECT_NE(fehler.error().text.find("voll"), std::string::npos) << fehler.error().text;
    EXPECT_EQ(sitzungen(), 0u);
    EXPECT_EQ(a.zahl("SELECT count(*) FROM agent_editor_sessions"), 0);
}

// A holder that failed while holding the lock leaves it refused; in a child process, since
// the lock is the whole process's.
TEST_F(Arbeitskopien, EinGescheiterterHalterSperrtDieArbeitskopien) {
    const auto dok = ablegen("Plan.txt", "Inhalt");
    EXPECT_EXIT(
        {
            arbeitskopien_sperren()->vergiften();
            const auto r = oeffnen(1, dok);
            std::exit(!r && r.error().text == kArbeitskopienGesperrt && sitzungen() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(oeffnen(1, dok));
}

}  // namespace
}  // namespace kelvo::mitarbeiter

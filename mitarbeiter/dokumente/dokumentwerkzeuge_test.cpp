#include "mitarbeiter/dokumente/dokumentwerkzeuge.hpp"

#include <gtest/gtest.h>

#include "agent/einbett_testserver.hpp"
#include "auth/ms_konfiguration.hpp"
#include "mitarbeiter/aufbau/aufbau.hpp"
#include "mitarbeiter/dienste/dataloader.hpp"
#include "mitarbeiter/dienste/testdata/dataloader_fake.hpp"
#include "mitarbeiter/dokumente/arbeitsdokumente.hpp"
#include "mitarbeiter/testdata/test_verarbeitung.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

agent::EinbettTestserver::Antwort folge(std::vector<std::string> schritte) {
    auto n = std::make_shared<std::size_t>(0);
    return [=](const json& a, httplib::Response& res) {
        const auto i = std::min(*n, schritte.size() - 1);
        ++*n;
        agent::EinbettTestserver::chat(schritte[i])(a, res);
    };
}

// Job processing with the real registry, a key store in memory and a stored PDF.
struct Dokumentwerkzeuge : ::testing::Test {
    test::Werkstatt w{&werkzeugregister()};
    std::shared_ptr<platform::SchluesselbundImSpeicher> bund =
        std::make_shared<platform::SchluesselbundImSpeicher>();
    Werkzeugdelegaten delegaten;
    Schalendienste schale;
    std::int64_t pdf = 0;

    void SetUp() override {
        w.umgebung->delegaten = &delegaten;
        w.umgebung->schale = &schale;
        auto ms = std::make_shared<auth::MsAnmeldung>();
        ms->anmeldespeicher = bund;
        w.anwendung.microsoft = ms;
        auto id = arbeitsdokument_ablegen(w.ablage.db, "Scan.pdf", "%PDF-1.7 x",
                                          json{{"art", "dateiauswahl"}});
        ASSERT_TRUE(id) << id.error();
        pdf = *id;
    }
    void einstellen(const std::string& basis, bool http) {
        ASSERT_TRUE(dataloader_einstellungen_ablegen(
            *bund, w.ablage.ordner.pfad(), {.aktiv = true, .basisUrl = basis, .httpErlaubt = http},
            "k", false));
    }
    Ergebnis<json> rufen(std::string_view name, const json& a) {
        Verteilerkontext k{
            .db = w.ablage.db, .betrieb = w.anwendung, .delegaten = delegaten, .schale = schale};
        return dokumentwerkzeug_ausfuehren(k, name, a);
    }
};

TEST_F(Dokumentwerkzeuge, ArgumenteUndSchluesselregel) {
    for (const json& id : {json(3.0), json("1"), json(nullptr), json(9223372036854775808ULL),
                           json(-1) /* passes, not found */})
        EXPECT_EQ(rufen("dokumente.lesen", {{"id", id}}).error().text,
                  id == json(-1) ? kDokumentNichtImThema : "Dokument fehlt.")
            << id;
    EXPECT_EQ(rufen("dokumente.auswerten", json::object()).error().text, "Dokument fehlt.");
    EXPECT_EQ(rufen("dokumente.loeschen", json::object()).error().text,
              "Unbekanntes Dokumentwerkzeug.");
    // A start that is no non-negative integer reads from 0; struktur only as a boolean.
    auto r = rufen("dokumente.lesen", {{"id", pdf}, {"start", -4}, {"struktur", "ja"}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["format"], "text");
    EXPECT_EQ((*r)["start"], 0);
    ASSERT_EQ(rufen("dokumente.liste", json::object())->size(), 1u);

    EXPECT_EQ(rufen("dokumente.auswerten", {{"id", pdf}}).error().text, kDataloaderSchluesselFehlt);
    // http is allowed and stored, but the key does not go there: nothing is sent, the PDF waits.
    einstellen("http://odl.example/v1", true);
    EXPECT_EQ(rufen("dokumente.auswerten", {{"id", pdf}}).error().text,
              kDataloaderSchluesselUnsicher);
    EXPECT_EQ(w.ablage.text("SELECT status||coalesce(bindung,'') FROM arbeitsdokumente"), "bereit");
    // The same http on this machine receives the upload.
    test::DataloaderFake hier;
    einstellen(hier.basis(), true);
    auto laeuft = rufen("dokumente.auswerten", {{"id", pdf}});
    ASSERT_TRUE(laeuft) << laeuft.error();
    EXPECT_EQ((*laeuft)["status"], "laeuft");
    EXPECT_EQ(hier.uploads(), 1);
}

// A running evaluation puts the job back for the spacing instead of letting the model poll;
// the pending call, run again, answers from the stored state and uploads nothing more.
TEST_F(Dokumentwerkzeuge, LaufendeAuswertungWartetImAuftrag) {
    test::DataloaderFake dienst;
    einstellen(dienst.basis(), true);
    agent::EinbettTestserver modell;
    modell.antworten(folge(
        {test::schritt("", "dokumente.auswerten", {{"id", pdf}}), test::schritt("Ausgewertet.")}));
    w.modell_an(modell.basis());
    const auto job = w.chat("Werte die PDF aus");
    w.zyklus();
    EXPECT_EQ(w.status(job), "wartet");
    EXPECT_EQ(w.inhalt(job)["bereitMs"], w.uhr + 5'000);
    EXPECT_EQ(w.inhalt(job)["ausstehend"]["werkzeug"], "dokumente.auswerten");
    EXPECT_EQ(w.meta("status"), kDokumentWirdAusgewertet);
    EXPECT_EQ(dienst.uploads(), 1);
    EXPECT_EQ(modell.anfragen().size(), 1u);

    w.uhr += 5'000;
    w.zyklus();
    EXPECT_EQ(w.status(job), "wartet");
    EXPECT_EQ(dienst.uploads(), 1);
    EXPECT_EQ(dienst.anfragen().size(), 1u);
    EXPECT_EQ(modell.anfragen().size(), 1u);
}

}  // namespace
}  // namespace kelvo::mitarbeiter

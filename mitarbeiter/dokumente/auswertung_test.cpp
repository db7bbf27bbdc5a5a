/*
 * Runs the evaluation against a fake service over https and checks three things after a step: the
 * answer, the columns of the row, and the requests the fake has counted. The counts carry the main
 * promise, that a document is uploaded once and that calls within the spacing send nothing. Time
 * is not waited for but moved in the database. The fake's answers are switched between calls to
 * play a running, finished, failing or refusing job.
 */
#include "mitarbeiter/dokumente/auswertung.hpp"

#include <gtest/gtest.h>

#include "core/zeit/zeit.hpp"
#include "mitarbeiter/dienste/testdata/dataloader_fake.hpp"
#include "mitarbeiter/dokumente/arbeitsdokumente.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;
using test::OdlAntwort;

constexpr std::string_view kHttp401 =
    "OpenDataLoader antwortet mit HTTP 401. Schlüssel, Rechte und Dienststatus prüfen.";

// A stored PDF of conversation 1 and the fake service with an https connection to it.
struct Auswertung : ::testing::Test {
    test::Ablage a;
    platform::test::Umgebung umgebung;
    // Written into the folder of `a`, so it has to be declared after it.
    platform::test::TlsZertifikat zertifikat{a.ordner.pfad()};
    // Filled in SetUp, once the environment names the certificate.
    std::optional<test::DataloaderFake> dienst;
    std::optional<DataloaderVerbindung> verbindung;
    std::int64_t pdf = 0;

    void SetUp() override {
        // Points OpenSSL's certificate lookup at the fake's own certificate, before a connection
        // is built.
        umgebung.setzen("SSL_CERT_FILE", zertifikat.zertifikat.string());
        dienst.emplace(zertifikat);
        verbindung = verbinden("schluessel");
        auto id = arbeitsdokument_ablegen(a.db, "Scan.pdf", "%PDF-1.7 gescannt",
                                          json{{"art", "dateiauswahl"}});
        ASSERT_TRUE(id) << id.error();
        pdf = *id;
    }
    // The address stays the same, so two connections from here differ in their key alone, which is
    // enough for another binding.
    DataloaderVerbindung verbinden(std::string_view schluessel) {
        auto v = dataloader_verbindung_bauen(
            {.aktiv = true, .basisUrl = dienst->basis(), .httpErlaubt = false}, schluessel);
        EXPECT_TRUE(v) << v.error();
        return std::move(*v);
    }
    Ergebnis<json> auswerten() { return auswerten_mit(*verbindung); }
    Ergebnis<json> auswerten_mit(const DataloaderVerbindung& v) {
        return arbeitsdokument_auswerten(a.db.verbindung, 1, pdf, v);
    }
    // Takes any column and returns it as text. NULL reads as "NULL", so it can be told from an
    // empty string.
    std::string spalte(const std::string& s) {
        return a.text("SELECT CAST(coalesce(" + s +
                      ",'NULL') AS TEXT) FROM arbeitsdokumente WHERE id=" + std::to_string(pdf));
    }
    // The last check lies the spacing back.
    void abstand_vergangen() {
        // Shifts the stored time instead of sleeping. The difference is then at least 5,000, which
        // the `<` in the spacing check no longer holds back.
        a.sql("UPDATE arbeitsdokumente SET geprueft=geprueft-5000 WHERE id=" + std::to_string(pdf));
    }
};

// Follows one document from upload to stored text, with the fake's answers changing on the way.
TEST_F(Auswertung, EinmalEinreichenMitAbstandAbholenUndSpeichern) {
    const auto vorher = core::jetzt_ms();
    auto r = auswerten();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["auftrag"], "j1");
    EXPECT_EQ((*r)["dokument"], pdf);
    EXPECT_EQ((*r)["status"], "laeuft");
    // A lower bound, because the submission time is taken during the call, after `vorher`.
    EXPECT_GE((*r)["erneutAbMs"].get<std::int64_t>(), vorher + 5'000);
    // Four fields mean no "hinweis": that one is added when a call comes within the spacing.
    EXPECT_EQ(r->size(), 4u);
    EXPECT_EQ(dienst->uploads(), 1);
    const auto upload = dienst->anfragen().front();
    EXPECT_EQ(upload.autorisierung, "Bearer schluessel");
    EXPECT_NE(upload.body.find("%PDF-1.7 gescannt"), std::string::npos);
    // The closing bars make an empty hint visible: NULL would give "laeuftj1|NULL|".
    EXPECT_EQ(spalte("status") + spalte("job") + "|" + spalte("hinweis") + "|", "laeuftj1||");
    EXPECT_EQ(spalte("bindung"), dataloader_bindung(*verbindung));

    // Within the spacing the stored state answers and nothing is sent.
    auto zwischen = auswerten();
    ASSERT_TRUE(zwischen);
    EXPECT_EQ((*zwischen)["hinweis"], kAuswertungLaeuft);
    // Counted from the stored check, so asking early does not push the next time back.
    EXPECT_EQ(
        (*zwischen)["erneutAbMs"],
        a.zahl("SELECT geprueft FROM arbeitsdokumente WHERE id=" + std::to_string(pdf)) + 5'000);
    EXPECT_EQ(dienst->anfragen().size(), 1u);

    abstand_vergangen();
    ASSERT_EQ((*auswerten())["status"], "laeuft");
    // The upload and one status request.
    EXPECT_EQ(dienst->anfragen().size(), 2u);
    EXPECT_EQ(dienst->anfragen()[1].pfad, "/v1/dataloader/jobs/j1");

    // Done, but the Markdown not yet there: still running.
    dienst->status({200, R"({"status":"done"})"});
    // The fake's 409 stands for a result that is not ready, which must not end in an error.
    dienst->markdown({409, ""});
    abstand_vergangen();
    ASSERT_EQ((*auswerten())["status"], "laeuft");
    EXPECT_EQ(spalte("status"), "laeuft");

    dienst->markdown({200, "\n\n# Bericht\n\nInhalt"});
    abstand_vergangen();
    // Emptied first, so the count of 1 below comes from the finishing call and not from storing
    // the document.
    a.sql("DELETE FROM gedaechtnis_aktivitaet");
    auto fertig = auswerten();
    ASSERT_TRUE(fertig) << fertig.error();
    // The leading blank lines are kept: the Markdown is stored as delivered.
    EXPECT_EQ((*fertig)["text"], "\n\n# Bericht\n\nInhalt");
    EXPECT_EQ((*fertig)["hinweis"], kDokumentFremdmaterial);
    EXPECT_EQ(spalte("status") + "|" + spalte("struktur") + "|" + spalte("hinweis"),
              R"(fertig|{"seiten":1}|)");
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_aktivitaet WHERE gespraech=1"), 1);
    // Finished: the text, whatever the binding, and no request.
    const auto anfragen = dienst->anfragen().size();
    // Another key would be refused while the job runs; here the finished state is checked first.
    auto danach = auswerten_mit(verbinden("anderer"));
    ASSERT_TRUE(danach);
    EXPECT_EQ((*danach)["text"], "\n\n# Bericht\n\nInhalt");
    EXPECT_EQ(dienst->anfragen().size(), anfragen);
    EXPECT_EQ(dienst->uploads(), 1);
}

// A refused upload still uses up the claim, and the row keeps the service's message as its hint.
TEST_F(Auswertung, AbgelehnteEinreichungWirdNieWiederholt) {
    dienst->einreichung({401, R"({"fehler":"nein"})"});
    EXPECT_EQ(auswerten().error().text, kHttp401);
    EXPECT_EQ(spalte("status") + "|" + spalte("hinweis"),
              "ausgang_pruefen|" + std::string(kHttp401));
    // The fake would accept now, so the next refusal can come only from the claim.
    dienst->einreichung({202, R"({"job_id":"j2"})"});
    EXPECT_EQ(auswerten().error().text, kEinreichungUnklar);
    // A corrected key is another binding: neither polled nor submitted again.
    EXPECT_EQ(auswerten_mit(verbinden("richtig")).error().text,
              "Der Auftrag gehört zum zuvor eingerichteten Dienst und Schlüssel. Diese Verbindung "
              "wiederherstellen; nicht erneut einreichen.");
    // The one upload is the refused one; neither later call reached the service.
    EXPECT_EQ(dienst->uploads(), 1);
    EXPECT_EQ(spalte("status"), "ausgang_pruefen");
}

// One job passes through an error, a foreign binding and a failed request, and still finishes.
TEST_F(Auswertung, FehlerDesDienstesUndBindung) {
    ASSERT_TRUE(auswerten());
    dienst->status({200, R"({"status":"error"})"});
    abstand_vergangen();
    EXPECT_EQ(auswerten().error().text,
              "OpenDataLoader konnte das Dokument nicht auswerten. Auftrag bleibt erhalten; keine "
              "neue Einreichung.");
    EXPECT_EQ(spalte("status") + spalte("job"), "fehlerj1");
    // Within the spacing the stored status is repeated, here "fehler" and not "laeuft".
    EXPECT_EQ((*auswerten())["status"], "fehler");
    // Another address or key: nothing is asked and the row stays.
    abstand_vergangen();
    // The spacing has passed, so it is the binding that keeps the request back.
    const auto anfragen = dienst->anfragen().size();
    EXPECT_FALSE(auswerten_mit(verbinden("neu")));
    EXPECT_EQ(dienst->anfragen().size(), anfragen);
    // A failed status request writes nothing.
    dienst->status({500, "kaputt"});
    // The refused call left the check time alone, so the spacing is still over and the next call
    // does reach the service.
    const auto geprueft = spalte("geprueft");
    EXPECT_EQ(auswerten().error().text,
              "OpenDataLoader antwortet mit HTTP 500. Schlüssel, Rechte und Dienststatus prüfen.");
    EXPECT_EQ(spalte("geprueft") + spalte("status"), geprueft + "fehler");
    // A later call asks again; done with Markdown and no JSON result yet: an empty structure.
    dienst->status({200, R"({"status":"done"})"});
    dienst->json({409, ""});
    // No shift of time is needed before this call: the failed request has not started a new
    // spacing.
    auto r = auswerten();
    ASSERT_TRUE(r) << r.error();
    // The empty part between the bars shows an empty string in the column, not NULL.
    EXPECT_EQ(spalte("status") + "|" + spalte("struktur") + "|", "fertig||");
}

// Covers the two ways out before any contact with the service: a document id without a row, and a
// text that needs no evaluation.
TEST_F(Auswertung, NichtImThemaUndNichtEinreichbar) {
    EXPECT_EQ(arbeitsdokument_auswerten(a.db.verbindung, 1, pdf + 1, *verbindung).error().text,
              kDokumentNichtImThema);
    // A text document is answered at once.
    auto txt = arbeitsdokument_ablegen(a.db, "n.txt", "Notiz", json::object());
    // The connection is passed along but not used, as the count of requests below confirms.
    auto r = arbeitsdokument_auswerten(a.db.verbindung, 1, *txt, *verbindung);
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["text"], "Notiz");
    EXPECT_TRUE(dienst->anfragen().empty());
}

}  // namespace
}  // namespace kelvo::mitarbeiter

/*
 * Drives einbett_modell_setzen against a test server and then looks at the answer, the meta rows,
 * the vector count of the index and the requests received. The core starts without an endpoint, so
 * a test that should get as far as the request calls endpunkt() first.
 */
#include "app/modell/einbettmodell.hpp"

#include <gtest/gtest.h>

#include "app/modell/modellwahl.hpp"
#include "app/modell/testdata/modellbetrieb.hpp"
#include "search/suchindex.hpp"

namespace kelvo::app {
namespace {

using agent::EinbettModellAntwort;
using agent::EinbettTestserver;

class EinbettModell : public ::testing::Test, protected test::Modellbetrieb {
  protected:
    // Stands in for setting up the text model: the address goes straight into meta, the key into
    // the credential store.
    void endpunkt() {
        sql("INSERT INTO meta(key, value) VALUES ('llm_url', '" + fake.basis() + "')");
        ASSERT_TRUE(modellschluessel_schreiben(ablage, "geheim"));
    }
    std::expected<EinbettModellAntwort, std::string> setzen(std::string_view name) {
        return einbett_modell_setzen(b, ablage, name);
    }
    std::size_t vektoren() {
        return search::suchindex_vektoranzahl((*b.kern->sperren())->api.index);
    }

    // Answers with vectors of 768 numbers until antworten() replaces the reply.
    EinbettTestserver fake{768};
};

// Three blanks trim to an empty name and take the switch-off path. A real name then stops at the
// absent address, so neither call reaches the server.
TEST_F(EinbettModell, LeererNameSchaltetAbAuchOhneEndpunkt) {
    EXPECT_EQ(setzen("   ").value(), (EinbettModellAntwort{0, 0}));
    EXPECT_EQ(meta("llm_einbett_modell"), "");
    EXPECT_EQ(setzen("nomic").error(),
              "Richte zuerst den Endpunkt beim Textmodell ein — das Einbettungsmodell spricht "
              "denselben.");
    EXPECT_TRUE(fake.anfragen().empty());
}

// A new width empties the index; the same width keeps it.
TEST_F(EinbettModell, BreitenwechselVerwirftDieVektoren) {
    endpunkt();
    ASSERT_EQ(setzen(" e768 ").value(), (EinbettModellAntwort{768, 0}));
    {
        // The guard has to end with this block: setzen below tries the core only once and would
        // answer busy while it is held.
        auto k = b.kern->sperren();
        for (int i = 0; i < 5000; ++i)
            ASSERT_TRUE(search::suchindex_vektor_setzen(
                (*k)->api.index, "v" + std::to_string(i),
                EinbettTestserver::vektor_fuer(std::to_string(i), 768)));
    }
    // Another model name with the same width: 768 stays 768, so nothing is dropped and all 5000
    // vectors remain.
    EXPECT_EQ(setzen("e768-b").value(), (EinbettModellAntwort{768, 0}));
    EXPECT_EQ(vektoren(), 5000u);

    // From here on each text gets 1024 numbers, so the next call changes the width and reports the
    // 5000 stored vectors as dropped.
    fake.antworten([](const nlohmann::json& a, httplib::Response& res) {
        res.set_content(EinbettTestserver::vektoren_fuer(a, 1024).dump(), "application/json");
    });
    EXPECT_EQ(setzen("e1024").value(), (EinbettModellAntwort{1024, 5000}));
    EXPECT_EQ(vektoren(), 0u);
    // Name and width are both stored when the embedder is installed in the core.
    EXPECT_EQ(meta("llm_einbett_modell") + "|" + meta("llm_einbett_breite"), "e1024|1024");
    const auto stand = modell_lesen(b, ablage).value();
    EXPECT_EQ(stand.einbettModell, "e1024");
    EXPECT_EQ(stand.einbettBreite, 1024u);

    // The latest request is the test question sent for "e1024"; it has to carry the stored key as
    // a bearer token.
    const auto test = fake.anfragen().back();
    EXPECT_EQ(test.pfad, "/v1/embeddings");
    EXPECT_EQ(test.authorization, "Bearer geheim");
    EXPECT_EQ(nlohmann::json::parse(test.body)["input"], nlohmann::json::array({"Test"}));
}

// Refusals of the endpoint name the model and change nothing.
TEST_F(EinbettModell, EndpunktLehntAb) {
    endpunkt();
    const struct {
        EinbettTestserver::Antwort antwort;
        std::string text;
    } faelle[] = {
        {EinbettTestserver::roh(R"({"data":[{"index":0,"embedding":[]}]})"),
         "Antwort des Modells unlesbar: Der Endpunkt lieferte einen leeren Vektor"},
        {EinbettTestserver::mit_status(404, "model not found"),
         agent::einbettfehler_text(agent::ModellFehler::mit_status(404, "model not found"))},
    };
    for (const auto& f : faelle) {
        fake.antworten(f.antwort);
        EXPECT_EQ(setzen("nomic").error(),
                  "Der Endpunkt nimmt „nomic“ nicht als Einbettungsmodell: " + f.text);
    }
    fake.antworten(EinbettTestserver::roh(R"({"data":[]})"));
    // Only the start is compared, as the rest of the text is the reader's own wording for an
    // answer without vectors.
    EXPECT_TRUE(setzen("nomic").error().starts_with(
        "Der Endpunkt nimmt „nomic“ nicht als Einbettungsmodell: Antwort des Modells unlesbar: "));
    // Each refusal returned before the second lock, so neither the stored name nor the embedder in
    // the core was set.
    EXPECT_EQ(meta("llm_einbett_modell"), "(fehlt)");
    EXPECT_EQ((*b.kern->sperren())->api.einbettung, nullptr);
}

TEST_F(EinbettModell, KernBesetztOderVergiftet) {
    endpunkt();
    {
        // With the guard held, the single try fails at once, so the call returns the busy text
        // instead of blocking on a lock that its own thread holds.
        auto gehalten = b.kern->sperren();
        EXPECT_EQ(setzen("nomic").error(), kModellAbgleichLaeuft);
    }
    // The temporary guard is released at the end of this statement, so from here on the core is
    // free but poisoned.
    b.kern->sperren()->vergiften();
    EXPECT_EQ(setzen("nomic").error(),
              "Der Kern befindet sich in einem unklaren Zustand. Bitte neu starten.");
    // Switching off takes the waiting lock instead of the single try, and has to report a poisoned
    // core with the same text.
    EXPECT_EQ(setzen("").error(),
              "Der Kern befindet sich in einem unklaren Zustand. Bitte neu starten.");
}

}  // namespace
}  // namespace kelvo::app

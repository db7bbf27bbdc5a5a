/*
 * Checks token booking, the model slot, the embedding client and the start-up settings against
 * real stores and a local HTTP test server instead of mocks. The booking test drives one reader
 * through a chain of states, so its row counts build on each other and its steps cannot be
 * reordered. The embedding tests begin with a filled vector index and look at what a change of
 * width leaves of it. The start-up tests first write settings and key, then open the core as the
 * program does, and finally compare the core's connection with the one in the slot.
 */
#include "app/laufzeit/modellzugang.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "agent/einbett_testserver.hpp"
#include "app/laufzeit/modell_einstellung.hpp"
#include "auth/speicher.hpp"
#include "core/zeit/zeit.hpp"
#include "platform/testdata/schluesselbund_sitzung.hpp"
#include "platform/testdata/testordner.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using store::test::zahl;

agent::Anfrage anfrage() { return {"S", "U", nlohmann::json{{"type", "object"}}, 100}; }

// Two stream events: the first carries the text "{}", which fits the object schema that anfrage()
// asks for; the second has no choices and reports the usage, 1 token in and 1 out.
std::string antwort_strom() {
    return agent::EinbettTestserver::ereignisse(
        {{{"choices", {{{"delta", {{"content", "{}"}}}}}}},
         {{"choices", nlohmann::json::array()},
          {"usage", {{"prompt_tokens", 1}, {"completion_tokens", 1}}}}});
}

core::Gesperrt<Kernzustand> kern_im_speicher() {
    auto k = kern_oeffnen(std::nullopt);
    EXPECT_TRUE(k);
    return core::Gesperrt<Kernzustand>(std::in_place, std::move(*k));
}

TEST(VerbrauchBuchen, NurMitGemeldetemVerbrauch) {
    platform::test::Testordner ordner;
    auto offen = store::store_open_in_data_dir(ordner.pfad());
    ASSERT_TRUE(offen);
    Betrieb b;
    b.leser = std::make_shared<core::Gesperrt<store::Store>>(std::in_place, std::move(*offen));
    // The guard is a temporary and lets go at the end of this statement. Kept in a variable, it
    // would hold the reader, and each booking below would be put off instead of written.
    auto& s = **b.leser->sperren();
    verbrauch_buchen(b, "a@x", "kontext", "qwen3", 0, 0);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM llm_verbrauch"), 0);
    // Taken before the booking, so it is a lower bound for the row's time stamp.
    const auto vorher = core::jetzt_ms();
    // One count above zero is enough for a row: 0 in and 5 out is booked, whereas 0 and 0 above
    // left the table empty.
    verbrauch_buchen(b, "a@x", "kontext", "qwen3", 0, 5);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM llm_verbrauch"), 1);
    EXPECT_EQ(store::test::text(s,
                                "SELECT konto || '|' || anlass || '|' || modell || '|' || "
                                "eingabe_token || '|' || ausgabe_token FROM llm_verbrauch"),
              "a@x|kontext|qwen3|0|5");
    EXPECT_GE(zahl(s, "SELECT wann_ms FROM llm_verbrauch"), vorher);

    // While a sync pass writes tarvex.db the booking neither waits for it under the reader nor
    // is lost: it goes in with the next one.
    auto schreiber = store::store_open_in_data_dir(ordner.pfad());
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without a write, so this second
    // connection stands in for the pass.
    ASSERT_TRUE(schreiber && schreiber->db().stapel("BEGIN IMMEDIATE"));
    verbrauch_buchen(b, "a@x", "auftrag", "qwen3", 3, 4);
    ASSERT_TRUE(schreiber->db().stapel("COMMIT"));
    // Still 1: the end of the other transaction does not itself write the kept row; the next
    // booking does, putting "auftrag" ahead of its own "kontext".
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM llm_verbrauch"), 1);
    verbrauch_buchen(b, "a@x", "kontext", "qwen3", 1, 1);
    EXPECT_EQ(store::test::text(s, "SELECT group_concat(anlass, ' ') FROM llm_verbrauch"),
              "kontext auftrag kontext");

    // Nor does it wait for the reader while another holds it (a background assessment may
    // itself wait there for the pass): the row goes in with the next booking once it is free.
    {
        // One promise reports that the reader is held, the other ends the hold. The holder is a
        // thread of its own because the booking has to meet a lock taken elsewhere.
        std::promise<void> gehalten, freigeben;
        std::thread halter([&] {
            auto z = b.leser->sperren();
            gehalten.set_value();
            // Bounded, so that a booking that waited for the reader fails below instead of hanging.
            (void)freigeben.get_future().wait_for(std::chrono::minutes(1));
        });
        // Without this wait the booking could reach the reader first and write its row at once,
        // and the count below would be 4 instead of 3.
        gehalten.get_future().wait();
        verbrauch_buchen(b, "a@x", "einschaetzung", "qwen3", 2, 2);
        freigeben.set_value();
        // The join ensures that the reader is free again; otherwise verbrauch_nachtragen could
        // find it held and leave the row waiting.
        halter.join();
    }
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM llm_verbrauch"), 3);
    verbrauch_nachtragen(b);
    EXPECT_EQ(store::test::text(s, "SELECT group_concat(anlass, ' ') FROM llm_verbrauch"),
              "kontext auftrag kontext einschaetzung");

    // A failed insert goes to standard error and nowhere else.
    ASSERT_TRUE(s.db().stapel("DROP TABLE llm_verbrauch"));
    ::testing::internal::CaptureStderr();
    verbrauch_buchen(b, "a@x", "auftrag", "qwen3", 3, 4);
    EXPECT_TRUE(::testing::internal::GetCapturedStderr().starts_with(
        "Tokenverbrauch konnte nicht gespeichert werden: Speicher: "));
}

TEST(KiVerbindungHolen, LeerGesetztVergiftet) {
    Betrieb state;
    state.modell = std::make_shared<core::Gesperrt<std::shared_ptr<const KiVerbindung>>>();
    EXPECT_EQ(ki_verbindung_holen(state).value(), nullptr);
    // No request is sent in this test, so the address needs no server behind it.
    auto v = ki_verbindung_bauen({"http://127.0.0.1:9", "m", false}, std::nullopt);
    **state.modell->sperren() = v;
    const auto geholt = ki_verbindung_holen(state).value();
    EXPECT_EQ(geholt, v);
    // Replacing the slot leaves the handle already taken working.
    **state.modell->sperren() = nullptr;
    EXPECT_EQ(geholt->modell(), "m");
    // Keeps two cases apart: an empty slot answers a null handle as a value, a poisoned one
    // answers an error.
    state.modell->sperren()->vergiften();
    EXPECT_EQ(ki_verbindung_holen(state).error(), "poisoned lock: another task failed inside");

    // Moves the core out of its temporary holder, since ki_verbindung_setzen takes a plain
    // Kernzustand and does no locking itself.
    Kernzustand k = std::move(**kern_im_speicher().sperren());
    ki_verbindung_setzen(k, v);
    EXPECT_EQ(k.modell, v);
    ki_verbindung_setzen(k, nullptr);
    EXPECT_EQ(k.modell, nullptr);
}

// Starts each test with an index of width 4 that holds three vectors, so a result of 0 or 3 tells
// whether the change kept or dropped them.
class EinbettungSetzen : public ::testing::Test {
  protected:
    void SetUp() override {
        // The width comes before the vectors, which have four components each.
        ASSERT_TRUE(search::suchindex_vektorbreite_setzen(kern.api.index, 4));
        for (const char* key : {"a", "b", "c"})
            ASSERT_TRUE(search::suchindex_vektor_setzen(kern.api.index, key,
                                                        std::vector<float>{1, 0, 0, 0}));
        // Cleared so that a true value later can only come from einbettung_setzen.
        kern.api.einbettung_nachholen = false;
    }
    agent::Einbetter client(std::string modell) {
        return agent::einbetter_neu(fake.basis(), std::move(modell), std::nullopt, 45s);
    }
    // A missing entry reads as "(fehlt)", so a failed comparison shows that the key is absent; a
    // failing store throws through value().
    std::string meta(std::string_view key) {
        return store::store_get_meta(kern.api.haupt.speicher, key).value().value_or("(fehlt)");
    }

    agent::EinbettTestserver fake;
    Kernzustand kern = kern_oeffnen(std::nullopt).value();
};

TEST_F(EinbettungSetzen, GleicheBreiteBehaeltDieVektoren) {
    EXPECT_EQ(einbettung_setzen(kern, client("e1"), 4).value(), 0u);
    EXPECT_EQ(search::suchindex_vektoranzahl(kern.api.index), 3u);
    EXPECT_FALSE(kern.api.einbettung_nachholen);
    ASSERT_NE(kern.api.einbettung, nullptr);
    EXPECT_EQ(kern.api.einbettung->einbetter.modell, "e1");
    EXPECT_EQ(kern.api.einbettung->breite, 4u);
    EXPECT_EQ(meta("llm_einbett_modell"), "e1");
    EXPECT_EQ(meta("llm_einbett_breite"), "4");

    // Clearing the client at the same width drops no vectors either.
    EXPECT_EQ(einbettung_setzen(kern, std::nullopt, 4).value(), 0u);
    EXPECT_EQ(kern.api.einbettung, nullptr);
}

TEST_F(EinbettungSetzen, NeueBreiteVerwirftUndFuelltNach) {
    // From width 4 to 8 all three vectors go, as four components cannot fill eight. The answer is
    // 3, and the flag asks for the back-fill.
    EXPECT_EQ(einbettung_setzen(kern, client("e2"), 8).value(), 3u);
    EXPECT_EQ(search::suchindex_vektoranzahl(kern.api.index), 0u);
    EXPECT_EQ(search::suchindex_vektorbreite(kern.api.index), 8u);
    EXPECT_TRUE(kern.api.einbettung_nachholen);
    EXPECT_EQ(kern.api.einbettung->breite, 8u);
    EXPECT_EQ(meta("llm_einbett_breite"), "8");
}

TEST_F(EinbettungSetzen, FehlerBehaeltDenBisherigenClient) {
    ASSERT_TRUE(einbettung_setzen(kern, client("alt"), 4));
    // A copy of the handle, so the last comparison proves that the very same client object stayed,
    // not merely an equal one.
    const auto alt = kern.api.einbettung;
    // Makes the call fail in the store: the model name and the width are kept in this table.
    ASSERT_TRUE(kern.api.haupt.speicher.db().stapel("DROP TABLE meta"));
    const auto r = einbettung_setzen(kern, client("neu"), 4);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().text().starts_with("Speicher: ")) << r.error().text();
    EXPECT_EQ(kern.api.einbettung, alt);
}

// The settings at start against the real keyring of a private session.
class ModellStart : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(platform::test::gemeinsame_sitzung().bereit())
            << "kein gnome-keyring in privater Sitzung";
        speicher = platform::schluesselbund_secret_service();
        // The keyring session is shared between tests, so a key left by an earlier one would
        // otherwise be found here.
        ASSERT_TRUE(auth::abgelegte_anmeldung_entfernen(ablage(), kModellSchluesselEintrag));
        fake.antworten(agent::EinbettTestserver::strom({antwort_strom()}));
        umgebung.setzen("TARVEX_LLM_URL", fake.basis());
        umgebung.setzen("TARVEX_LLM_MODEL", std::nullopt);
        // Differs from the key stored in the keyring, so a connection that took its key from the
        // wrong source is noticed.
        umgebung.setzen("TARVEX_LLM_KEY", "aus-der-umgebung");
    }
    auth::Anmeldeablage ablage() { return {std::string(auth::kAnmeldeDienst), speicher}; }
    // The store is closed again on return, before starten() opens the core on the same folder.
    void speichern(std::string_view key, std::string wert) {
        auto s = store::store_open_in_data_dir(ordner).value();
        ASSERT_TRUE(store::store_set_meta(s, key, wert));
    }
    // The model key travels in the refresh_token field of a sign-in entry; the access token stays
    // empty and the expiry 0.
    void schluessel_ablegen(std::string schluessel) {
        ASSERT_TRUE(
            auth::anmeldung_ablegen(ablage(), {.name = std::string(kModellSchluesselEintrag),
                                               .access_token = {},
                                               .refresh_token = std::move(schluessel),
                                               .ablauf_ms = 0}));
    }

    // As the start-up does it: the core, the stored settings, the two holders.
    void starten() {
        auto k = kern_oeffnen(ordner);
        ASSERT_TRUE(k);
        auto modell = modelleinstellungen_anwenden(*k, speicher, ordner, hinweis);
        // Asks the core, not `modell`: with only the environment's connection the latter is null
        // although the core has one. It must be read before the core is moved into its holder
        // below.
        state.modell_bereit =
            std::make_shared<core::Gesperrt<bool>>(std::in_place, k->modell != nullptr);
        state.modell = std::make_shared<core::Gesperrt<std::shared_ptr<const KiVerbindung>>>(
            std::in_place, modell);
        state.kern = std::make_shared<core::Gesperrt<Kernzustand>>(std::in_place, std::move(*k));
    }
    std::shared_ptr<const KiVerbindung> kernmodell() { return (*state.kern->sperren())->modell; }
    bool bereit() { return **state.modell_bereit->sperren(); }

    platform::test::Testordner testordner;
    // Built from testordner, so it has to be declared after it.
    const fs::path ordner = testordner.pfad() / "TARVEX";
    platform::test::Umgebung umgebung;
    std::shared_ptr<platform::Schluesselbund> speicher;
    agent::EinbettTestserver fake;
    Hinweisfach hinweis;
    Betrieb state;
};

TEST_F(ModellStart, NurDieUmgebung) {
    speichern("llm_einbett_modell", "e");
    starten();
    ASSERT_NE(kernmodell(), nullptr);
    EXPECT_EQ(kernmodell()->modell(), "qwen3");
    EXPECT_TRUE(dynamic_cast<const agent::EndpunktVerbindung&>(*kernmodell()).denken());
    // Null although the core has a connection: the slot gets only what was built from stored
    // settings.
    EXPECT_EQ(ki_verbindung_holen(state).value(), nullptr);
    EXPECT_TRUE(bereit());
    // Without a stored endpoint no embedding model is set.
    EXPECT_EQ((*state.kern->sperren())->api.einbettung, nullptr);
}

TEST_F(ModellStart, GespeicherterEndpunktMitSchluesselImSchluesselbund) {
    // The extra slashes must vanish when the request path is formed; the server sees
    // "/v1/chat/completions" below.
    speichern("llm_url", fake.basis() + "///");
    speichern("llm_modell", "gespeichert");
    // With the trailing blank the value leaves denken() false, while the environment's connection
    // in NurDieUmgebung has it true.
    speichern("llm_denken", "1 ");
    speichern("llm_einbett_modell", "e");
    schluessel_ablegen("geheim");
    starten();
    const auto geholt = ki_verbindung_holen(state).value();
    ASSERT_NE(geholt, nullptr);
    EXPECT_EQ(geholt, kernmodell());
    EXPECT_TRUE(bereit());
    const auto& e = dynamic_cast<const agent::EndpunktVerbindung&>(*geholt);
    EXPECT_EQ(e.modell(), "gespeichert");
    EXPECT_FALSE(e.denken());
    ASSERT_TRUE(geholt->antwort_holen(anfrage()));
    const auto a = fake.anfragen();
    // Exactly one request, the one just made: start-up sent none, not even for the embedding
    // model.
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].pfad, "/v1/chat/completions");
    EXPECT_EQ(a[0].authorization, "Bearer geheim");

    // The embedding model at the index's own width: nothing dropped, the
    // back-fill flag stays as the core opening set it.
    auto k = state.kern->sperren().value();
    ASSERT_NE(k->api.einbettung, nullptr);
    EXPECT_EQ(k->api.einbettung->einbetter.modell, "e");
    // The embedding client is given the same key as the chat connection.
    EXPECT_EQ(k->api.einbettung->einbetter.schluessel, "geheim");
    EXPECT_TRUE(k->api.einbettung_nachholen);
    EXPECT_EQ(*hinweis_lesen(hinweis), std::nullopt);
}

TEST_F(ModellStart, OhneSchluesselbundOhneSchluessel) {
    speichern("llm_url", fake.basis());
    auto k = kern_oeffnen(ordner);
    ASSERT_TRUE(k);
    const auto v = modelleinstellungen_anwenden(*k, nullptr, ordner, hinweis);
    ASSERT_NE(v, nullptr);
    // The environment still holds a key here, but a stored endpoint does not fall back to it.
    EXPECT_EQ(dynamic_cast<const agent::EndpunktVerbindung&>(*v).schluessel(), std::nullopt);
    EXPECT_EQ(k->modell, v);
}

TEST_F(ModellStart, GespeicherterEndpunktOhneSchluesselSendetKeinen) {
    speichern("llm_url", fake.basis());
    schluessel_ablegen("");  // an empty secret counts as none
    starten();
    const auto geholt = ki_verbindung_holen(state).value();
    ASSERT_NE(geholt, nullptr);
    EXPECT_EQ(geholt->modell(), "qwen3");
    ASSERT_TRUE(geholt->antwort_holen(anfrage()));
    ASSERT_EQ(fake.anfragen().size(), 1u);
    // Checks the request as received: no header at all, rather than one with an empty key or the
    // environment's.
    EXPECT_FALSE(fake.anfragen()[0].mit_authorization);
}

}  // namespace
}  // namespace kelvo::app

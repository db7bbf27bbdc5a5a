/*
 * Checks the workplace description, the capability check with and without the core, and the choice
 * of an account entry. The fixture sets up two accounts with test providers; tests change those
 * providers' capabilities directly and look at the texts that result. Account b is known to the
 * store from the start but gets a provider through `b_anbinden`, so leaving that call out tests
 * the unconnected case. The German texts are compared word for word, so a changed wording in the
 * code must be changed here as well.
 */
#include "app/arbeitsplatz/arbeitsplatz.hpp"

#include <gtest/gtest.h>

#include "app/arbeitsplatz/faehigkeitspruefung.hpp"
#include "app/laufzeit/kernzustand.hpp"
#include "app/laufzeit/testdata/test_anbieter.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "core/json.hpp"
#include "store/konten.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

using nlohmann::json;

// Starts with a space because it is appended directly to the refusal text.
constexpr std::string_view schlusssatz =
    " Keine Aktion ausgeführt. Fehlende Angaben als normale Chatfrage klären; keine "
    "Freigabekarte für die Einrichtung erzeugen.";

// The main account "a" (graph) with every capability; "b" (imap) connected as a shared
// mailbox with a calendar and nothing else but mail and changes.
class Arbeitsplatz : public ::testing::Test {
  protected:
    // The fixture keeps its own pointers to the providers, so a test can change them after the
    // core has received them. Both must stay declared before `kern`, whose initialiser uses
    // `haupt`.
    std::shared_ptr<test::TestAnbieter> haupt = std::make_shared<test::TestAnbieter>();
    std::shared_ptr<test::TestAnbieter> zweit = std::make_shared<test::TestAnbieter>();
    Kern kern = test::kern_mit(haupt, "a");

    void SetUp() override {
        // The values are given by position. The single false is `ohne_push`, which is why the
        // description expects "LongPoll" and true everywhere else; a new field in the middle of
        // the struct would shift them.
        haupt->faehigkeiten = core::Faehigkeiten{true, true, true, true, true, false,
                                                 true, true, true, true, true, true};
        // Fields not named here keep their defaults; the expected hints for contacts, tasks and
        // notes rely on these being false.
        zweit->faehigkeiten =
            core::Faehigkeiten{.mail = true, .kalender = true, .aenderungen = true};
        // The main mark comes from this entry, not from the provider handed to the core; one test
        // deletes it again and then finds no main mailbox.
        ASSERT_TRUE(store::store_set_meta(kern.haupt.speicher, "ms_konto", "a"));
        ASSERT_TRUE(
            store::store_set_account_setting(kern.haupt.speicher, "b", "protokoll", "imap"));
    }
    // Adds b as a shared mailbox with its own empty store and the second provider.
    void b_anbinden() {
        auto s = store::store_open_in_memory();
        ASSERT_TRUE(s);
        kern.geteilte_postfaecher.emplace_back("b", Kontozugang{std::move(*s), zweit});
    }
    // Returns the model's text, or "frei" when the tool may run. The user's text is not looked at
    // here.
    std::string pruefen(std::string_view werkzeug, const char* argumente) {
        const auto nein = konto_faehigkeit_pruefen(kern, werkzeug, json::parse(argumente));
        return nein ? nein->modell : "frei";
    }
};

TEST_F(Arbeitsplatz, BeschreibungJeKonto) {
    b_anbinden();
    const auto alles = arbeitsplatz_beschreiben(kern, std::nullopt).value();
    ASSERT_EQ(alles["postfaecher"].size(), 2u);
    const auto& a = alles["postfaecher"][0];
    EXPECT_EQ(a["hauptpostfach"], true);
    EXPECT_EQ(a["hinweise"], json::array());
    EXPECT_EQ(a["folderManagement"], true);
    // Comparing the dumped text covers names, values and the absence of further keys in one go.
    EXPECT_EQ(
        core::json::dump(a["funktionen"]),
        R"({"ablage_anlegen":true,"abwesenheit":true,"calendar":true,"contacts":true,"einladungen":true,"mail":true,"notes":true,"ordner_anlegen":true,"push":"LongPoll","rules":true,"tasks":true,"writable":true})");
    const auto& b = alles["postfaecher"][1];
    // The order of the hints is part of the expectation, not just their presence.
    std::vector<std::string> arten;
    for (const auto& h : b["hinweise"]) arten.push_back(h["art"]);
    EXPECT_EQ(arten, (std::vector<std::string>{"kontakte", "einladungen", "aufgaben", "notizen"}));
    EXPECT_EQ(b["hinweise"][0]["bedienweg"],
              "Einstellungen → Konten → Server, Kontakte und Kalender bearbeiten");
    EXPECT_EQ(b["hauptpostfach"], false);
    EXPECT_EQ(alles["liveErreichbarkeitGeprueft"], false);
    EXPECT_EQ(alles["externeVerfuegbarkeit"], "nicht unterstützt");

    const auto nur_b = arbeitsplatz_beschreiben(kern, "b").value();
    ASSERT_EQ(nur_b["postfaecher"].size(), 1u);
    EXPECT_EQ(nur_b["postfaecher"][0]["konto"], "b");
    // Wrong case, a leading space and an empty text are each refused: the id is neither trimmed
    // nor folded, and the message repeats it unchanged.
    for (const char* falsch : {"B", " b", "", "x"}) {
        auto r = arbeitsplatz_beschreiben(kern, std::string(falsch));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text(),
                  "Dieses Postfach ist nicht eingerichtet: " + std::string(falsch));
    }
}

// Without `b_anbinden` the description still succeeds; the missing provider shows in the entry
// itself.
TEST_F(Arbeitsplatz, NichtAngebundenesKonto) {
    const auto b = arbeitsplatz_beschreiben(kern, "b").value()["postfaecher"][0];
    EXPECT_EQ(b["anbindungBereit"], false);
    EXPECT_TRUE(b["funktionen"].is_null());
    // These two keys are left out altogether, while `funktionen` is present and null.
    EXPECT_FALSE(b.contains("folderManagement") || b.contains("lokal"));
    ASSERT_EQ(b["hinweise"].size(), 1u);
    EXPECT_EQ(b["hinweise"][0]["art"], "verbindung");
    EXPECT_FALSE(b["fehler"].get<std::string>().empty());
    // No main account stored: no entry is the main mailbox.
    store::test::sql(kern.haupt.speicher, "DELETE FROM meta WHERE key = 'ms_konto'");
    const auto ohne_haupt = arbeitsplatz_beschreiben(kern, std::nullopt).value();
    for (const auto& e : ohne_haupt["postfaecher"]) EXPECT_EQ(e["hauptpostfach"], false);
    EXPECT_EQ(arbeitsplatz_konto_eintraege({}, "").size(), 0u);
}

TEST_F(Arbeitsplatz, FaehigkeitspruefungVerweigert) {
    b_anbinden();
    // A reading tool passes without an account although two are set up; the question of the target
    // arises for changing tools.
    EXPECT_EQ(pruefen("mail.suchen", "{}"), "frei");
    // An empty id counts as none, and with two accounts the target is then unclear.
    EXPECT_EQ(pruefen("mail.verschieben", R"({"konto":""})"),
              "Für diese Änderung fehlt das Zielkonto und mehrere Konten sind eingerichtet. Das "
              "Konto aus dem eindeutigen Nutzerauftrag oder Originalbeleg verwenden; andernfalls "
              "als normale Chatfrage nachfragen. Keine Aktion ausgeführt.");
    const std::string caldav =
        "CalDAV-Einladungsversand ist noch nicht angebunden. Im Chat zwischen persönlichem "
        "Termin und Einladung über einen geeigneten Kalenderdienst klären; Teilnehmer nicht "
        "still entfernen." +
        std::string(schlusssatz);
    EXPECT_EQ(pruefen("kalender.anlegen", R"({"konto":"b","teilnehmer":["x@y.de"]})"), caldav);
    // An empty list, blank text, null and a missing field all mean a personal appointment without
    // participants, which the CalDAV account accepts.
    for (const char* ohne :
         {R"({"konto":"b","teilnehmer":[]})", R"({"konto":"b","teilnehmer":" "})",
          R"({"konto":"b","teilnehmer":null})", R"({"konto":"b"})"})
        EXPECT_EQ(pruefen("kalender.anlegen", ohne), "frei") << ohne;
    // On the graph account invitations are not refused.
    EXPECT_EQ(pruefen("kalender.anlegen", R"({"konto":"a","teilnehmer":["x@y.de"]})"), "frei");
    EXPECT_EQ(pruefen("kontakte.speichern", R"({"konto":"b"})"),
              "Für dieses Konto ist kein Kontaktzugang eingerichtet. Ein passendes vorhandenes "
              "Adressbuch wählen oder CardDAV in den Kontoeinstellungen ergänzen." +
                  std::string(schlusssatz));
    EXPECT_EQ(pruefen("mail.create_rule", R"({"konto":"b"})"),
              "Diese Anbindung unterstützt keine Posteingangsregeln." + std::string(schlusssatz));
    EXPECT_EQ(pruefen("notizen.ordner_anlegen", R"({"konto":"b"})"),
              "Dieses Konto kann keine Aufgaben- oder Notizordner beim Anbieter anlegen. Einzelne "
              "Aufgaben und Notizen sind weiterhin lokal möglich." +
                  std::string(schlusssatz));
    // Saving a note passes although b has no notes at its provider, since notes can be kept
    // locally; the refusal above concerns creating a folder there.
    EXPECT_EQ(pruefen("notizen.speichern", R"({"konto":"b"})"), "frei");
    // Folder management is a separate answer of the provider, not one of its capability flags, and
    // its refusal lacks the closing sentence.
    zweit->ordneraenderungen = false;
    EXPECT_EQ(pruefen("mail.move_folder", R"({"konto":"b"})"),
              "Diese Anbindung unterstützt keine Ordnerverwaltung.");
    // Cleared last, because without changes the general refusal would come before the specific
    // ones tested above.
    zweit->faehigkeiten.aenderungen = false;
    EXPECT_EQ(pruefen("mail.verschieben", R"({"konto":"b"})"),
              "Dieser Anbieterzugang unterstützt keine Änderungen." + std::string(schlusssatz));
    // An account the core has not connected: its lookup text, without the closing sentence.
    const auto fremd = pruefen("mail.verschieben", R"({"konto":"c"})");
    EXPECT_EQ(fremd.find("Keine Aktion"), std::string::npos) << fremd;
    EXPECT_NE(fremd, "frei");
}

// Off the core the check answers as it does under it: the accounts from a reader of the same
// store, the providers from the registry, and no core in the runtime at all.
TEST_F(Arbeitsplatz, OhneKernDieselbenAntworten) {
    b_anbinden();
    zweit->ordneraenderungen = false;
    // The cases cover a reading tool, an id with surrounding spaces, an empty id, refusals by
    // capability, folder management on both accounts and an account that isn't connected.
    const std::vector<std::pair<const char*, const char*>> faelle{
        {"mail.suchen", "{}"},
        {"mail.senden", R"({"konto":"a"})"},
        {"mail.senden", R"({"konto":" b "})"},
        {"mail.verschieben", R"({"konto":""})"},
        {"kalender.anlegen", R"({"konto":"b","teilnehmer":["x@y.de"]})"},
        {"kontakte.speichern", R"({"konto":"b"})"},
        {"mail.create_rule", R"({"konto":"b"})"},
        {"mail.move_folder", R"({"konto":"b"})"},
        {"mail.move_folder", R"({"konto":"a"})"},
        {"mail.verschieben", R"({"konto":"c"})"},
    };
    // Joins both texts, so a difference in the user's wording fails the comparison too.
    const auto beide = [](const std::optional<Kontoabweisung>& nein) {
        return nein ? nein->modell + " | " + nein->nutzer : std::string("frei");
    };
    // The answers under the core must be collected first, because its store is moved into the
    // reader below.
    std::vector<std::string> im_kern;
    for (const auto& [werkzeug, argumente] : faelle)
        im_kern.push_back(beide(konto_faehigkeit_pruefen(kern, werkzeug, json::parse(argumente))));

    Betrieb b;
    b.leser = std::make_shared<core::Gesperrt<store::Store>>(std::in_place,
                                                             std::move(kern.haupt.speicher));
    // The registry receives the same provider objects as the core, so a differing answer can come
    // only from the way accounts and providers are found.
    b.anhaenge = anhangsregister_fuer_konto("a", haupt);
    anhangsregister_anfrage(*b.anhaenge, "b", zweit);
    for (std::size_t i = 0; i < faelle.size(); ++i) {
        const auto& [werkzeug, argumente] = faelle[i];
        auto r = konto_faehigkeit_pruefen(b, werkzeug, json::parse(argumente));
        // The outer result tells whether the reader could be used; the refusal, if there is one,
        // is inside it.
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(beide(*r), im_kern[i]) << werkzeug << " " << argumente;
    }

    // No mailbox connected: the placeholder's answer on both roads.
    Kern leer = test::kern_ohne_postfach();
    // Computed before the store of `leer` is moved away.
    const auto ohne = beide(konto_faehigkeit_pruefen(leer, "mail.senden", json::object()));
    EXPECT_NE(ohne, "frei");
    Betrieb ohne_postfach;
    ohne_postfach.leser = std::make_shared<core::Gesperrt<store::Store>>(
        std::in_place, std::move(leer.haupt.speicher));
    ohne_postfach.anhaenge = anhangsregister_neu();
    auto r = konto_faehigkeit_pruefen(ohne_postfach, "mail.senden", json::object());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(beide(*r), ohne);
}

// With one account left, a call without a target is not ambiguous and goes to the main account.
TEST_F(Arbeitsplatz, EinKontoOhneZielNimmtDasHauptkonto) {
    store::test::sql(kern.haupt.speicher, "DELETE FROM accounts WHERE id = 'b'");
    haupt->faehigkeiten.regeln = false;
    EXPECT_EQ(pruefen("mail.create_rule", "{}"),
              "Diese Anbindung unterstützt keine Posteingangsregeln." + std::string(schlusssatz));
    // The missing rules affect the rule tool alone; moving mail on the same account still passes.
    EXPECT_EQ(pruefen("mail.verschieben", "{}"), "frei");
}

// The ids differ only in case, and comparing addresses shows that the entry of the vector itself
// is returned, not a copy.
TEST(Kontoeintrag, WahlNachKontoOderHauptmarke) {
    std::vector<KontoDto> konten(2);
    konten[0].adresse = "A";
    konten[0].verbunden = true;
    konten[1].adresse = "a";
    EXPECT_EQ(kontoeintrag_waehlen(konten, "a"), &konten[1]);
    EXPECT_EQ(kontoeintrag_waehlen(konten, std::nullopt), &konten[0]);
    EXPECT_EQ(kontoeintrag_waehlen(konten, "b"), nullptr);
}

}  // namespace
}  // namespace kelvo::app

// An attachment from a real Dovecot through the editor commands to the SMTP
// sink: opened for editing, saved by the editor, handed to a compose window
// and sent with its token; the sink receives the saved document.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/abgleich/abgleich.hpp"
#include "app/bearbeitung/sitzungen.hpp"
#include "app/bearbeitung/testdata/editorpaket.hpp"
#include "app/komposition/base64.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "core/testdata/abwarten.hpp"
#include "core/zeit/zeit.hpp"
#include "shell/bearbeitung/bearbeitungsbefehle.hpp"
#include "shell/mail/mailbefehle.hpp"
#include "shell/testdata/befehlsaufruf.hpp"
#include "standards/mail/testdata/postfach.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::shell {
namespace {

using platform::Antwortart;
using test::Ergebnis;

// One address serves as account id, mail address and the ms_konto entry, and the core is built for
// it too.
constexpr const char* kKonto = "absender@kelvo.test";

// The attachment is declared as application/octet-stream, so its document type can be learned from
// the name alone. The name starts with "con." to exercise the renaming of device names.
const std::string kMitDokument =
    "From: Jonas Keller <jonas@kelvo.test>\r\nTo: absender@kelvo.test\r\nSubject: Entwurf\r\n"
    "Message-ID: <entwurf@kelvo.test>\r\nDate: Fri, 01 Mar 2024 10:00:00 +0000\r\n"
    "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"g\"\r\n\r\n--g\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n\r\nBitte ergänzen.\r\n--g\r\n"
    "Content-Type: application/octet-stream; name=\"con.Bericht.docx\"\r\n"
    "Content-Disposition: attachment; filename=\"con.Bericht.docx\"\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\n" +
    app::base64_kodieren("PK alter Bericht") + "\r\n--g--\r\n";

// Builds the whole chain by hand: mailbox, synchronised store, core, editing sessions and a
// dispatcher that knows both the mail and the editor commands.
class BearbeitungImPostfach : public mail::test::Postfach {
  protected:
    void SetUp() override {
        // The message has to lie in the mailbox before the synchronisation below, which is what
        // brings it into the store.
        dovecot.ablegen(benutzer, "INBOX", kMitDokument);
        const auto datenordner = ordner / "TARVEX";
        // Two handles on the same data folder: one becomes the state's reader, the other moves
        // into the core. What one writes, the other has to see.
        auto leser = store::store_open_in_data_dir(datenordner);
        auto kernspeicher = store::store_open_in_data_dir(datenordner);
        ASSERT_TRUE(leser && kernspeicher);
        // The account row must exist before the synchronisation runs for that account.
        store::test::sql(*leser, std::string("INSERT INTO accounts VALUES ('") + kKonto +
                                     "', 'A', '" + kKonto +
                                     "', 'imap'); INSERT INTO meta(key, value) VALUES "
                                     "('ms_konto', '" +
                                     kKonto + "')");
        state_->leser =
            std::make_shared<core::Gesperrt<store::Store>>(std::in_place, std::move(*leser));
        auto anbieter = adapter();
        app::Kern api{kKonto,  app::Kontozugang{std::move(*kernspeicher), anbieter},
                      {},      app::test::index_im_speicher(),
                      nullptr, true};
        auto abgleich = app::postfaecher_abgleichen(api, {}, core::jetzt_ms());
        ASSERT_TRUE(abgleich) << abgleich.error().text();
        // Both ids arise during synchronisation and are read while api still owns its store;
        // further down api is moved into the state and must not be used any more.
        nachricht_ = store::test::text(api.haupt.speicher,
                                       "SELECT id FROM messages WHERE subject='Entwurf'");
        // Attachments are kept as a JSON array in the message row; this takes the id of the first
        // one. The check below stops the set-up if there is none.
        anhang_ = store::test::text(
            api.haupt.speicher,
            "SELECT json_extract(anhaenge, '$[0].id') FROM messages WHERE subject='Entwurf'");
        ASSERT_FALSE(anhang_.empty());
        state_->anhaenge = app::anhangsregister_fuer_konto(kKonto, anbieter);
        state_->kern = std::make_shared<core::Gesperrt<app::Kernzustand>>(
            std::in_place, app::Kernzustand{std::move(api), {}, {}, {}});
        state_->stand = std::make_shared<std::atomic<std::uint64_t>>(0);
        state_->hinweis = std::make_shared<app::Hinweisfach>();
        state_->bearbeitungen = std::make_shared<app::Bearbeitungsablage>();
        state_->editor = std::make_shared<const app::Editorpaket>(werkstatt_.paket());
        // Both command groups get this one state. That lets senden redeem a token which
        // bearbeitung_abschliessen has put aside.
        zustaende_->verwalten(state_);
        Befehlstabelle t;
        mailbefehle_eintragen(t);
        bearbeitungsbefehle_eintragen(t);
        // The callback ignores what it is given; the test looks at answers and at the sink.
        dispatcher_.emplace(std::move(t), zustaende_, laufzeit_,
                            [](std::string_view, std::uint64_t, std::string_view) {});
    }
    Ergebnis rufen(std::string befehl, std::string argumente) {
        return test::befehl_rufen(*dispatcher_, std::move(befehl), std::move(argumente));
    }

    app::test::Editorpaketwerkstatt werkstatt_;
    core::Laufzeit laufzeit_{2};
    std::shared_ptr<AppState> state_ = std::make_shared<AppState>();
    std::shared_ptr<Zustaende> zustaende_ = std::make_shared<Zustaende>();
    // Optional because it can be built only once SetUp has filled the table. It is declared after
    // the runtime and the states, so it is destroyed before them.
    std::optional<Dispatcher> dispatcher_;
    std::string nachricht_;
    std::string anhang_;
};

TEST_F(BearbeitungImPostfach, VomAnhangUeberDenEditorZurSenke) {
    // The arguments are joined as plain text, which works as long as the ids contain no quote or
    // backslash.
    const std::string argumente = R"({"id":")" + nachricht_ + R"(","konto":null,"anhang":")" +
                                  anhang_ + R"(","name":"con.Bericht.docx"})";
    // A name the editor does not take downloads nothing and leaves no session.
    auto fremd = rufen("bearbeitung_beginnen", R"({"id":")" + nachricht_ +
                                                   R"(","konto":null,)"
                                                   R"("anhang":")" +
                                                   anhang_ + R"(","name":"a.txt"})");
    EXPECT_EQ(fremd,
              (Ergebnis{Antwortart::fehler,
                        R"("„a.txt“ bearbeitet Euro-Office nicht — es kann docx, xlsx, pptx.")"}));
    EXPECT_TRUE((*state_->bearbeitungen->sitzungen.sperren())->empty());

    auto begonnen = rufen("bearbeitung_beginnen", argumente);
    ASSERT_EQ(begonnen.art, Antwortart::erfolg) << begonnen.json;
    const auto stand = nlohmann::json::parse(begonnen.json);
    const auto schluessel = stand.at("schluessel").get<std::string>();
    EXPECT_EQ(stand.at("name"), "_con.Bericht.docx");  // a device name before the first dot
    // Derived from the ending .docx, not from the type the message declares.
    EXPECT_EQ(stand.at("art"),
              "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
    // The size counts decoded bytes: 16 here, where the base64 text has 24 characters.
    EXPECT_EQ(stand.at("groesse"), std::string("PK alter Bericht").size());
    EXPECT_EQ(stand.at("nachricht"), nachricht_);
    // The account is handed back as it was passed; null is not replaced by the account's id.
    EXPECT_TRUE(stand.at("konto").is_null());
    EXPECT_EQ(app::bearbeitung_dokument(*state_->bearbeitungen, schluessel)->inhalt,
              "PK alter Bericht");

    // A refused attempt leaves the session intact: the same key succeeds below once a result has
    // been saved.
    EXPECT_EQ(rufen("bearbeitung_abschliessen", R"({"schluessel":")" + schluessel + "\"}"),
              (Ergebnis{Antwortart::fehler,
                        R"("Ablage: „_con.Bericht.docx“ wurde im Editor noch nicht gespeichert — )"
                        R"(erst speichern, dann anhängen.")"}));
    // What the editor posts to /ergebnis/<key>.
    ASSERT_TRUE(
        app::bearbeitung_ergebnis_setzen(*state_->bearbeitungen, schluessel, "PK neuer Bericht"));
    auto marke = rufen("bearbeitung_abschliessen", R"({"schluessel":")" + schluessel + "\"}");
    ASSERT_EQ(marke.art, Antwortart::erfolg) << marke.json;
    // The answer is a JSON string, so it is parsed to take off the quotes before the token is put
    // into the next arguments.
    const auto token = nlohmann::json::parse(marke.json).get<std::string>();

    // The page sends neither file name nor content, just the token; the document itself comes from
    // the program's own state.
    EXPECT_EQ(rufen("senden", R"({"an":["anna@kelvo.test"],"betreff":"Bericht",)"
                              R"("html":"<p>Anbei</p>","uebernahme":")" +
                                  token + "\"}"),
              (Ergebnis{Antwortart::erfolg, "null"}));
    // The sink records on its own side, so the test waits for its entry instead of reading it at
    // once.
    core::test::abwarten_bis([&] { return !senke.eintraege("data").empty(); },
                             "die Nachricht an der Senke");
    const auto daten = senke.eintraege("data");
    ASSERT_EQ(daten.size(), 1u);
    // If decoding fails the text is empty, and the search for the file name below reports it.
    const auto roh = app::base64_dekodieren(daten[0]["daten"].get<std::string>()).value_or("");
    EXPECT_NE(roh.find("_con.Bericht.docx"), std::string::npos) << roh;
    // The 16 bytes encode to 24 characters, which fit in one base64 line of 76, so no line break
    // can split the search text.
    EXPECT_NE(roh.find(app::base64_kodieren("PK neuer Bericht")), std::string::npos) << roh;
    // Together with the line above this shows that the saved version was sent and not the
    // attachment as it arrived.
    EXPECT_EQ(roh.find(app::base64_kodieren("PK alter Bericht")), std::string::npos) << roh;
}

}  // namespace
}  // namespace kelvo::shell

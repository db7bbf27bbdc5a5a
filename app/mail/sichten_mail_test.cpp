/*
 * Pins the JSON shape of the mail DTOs and the state a forward derives from its attachments. DTOs
 * are written as text, with keys in declared order, or as a value, with keys in byte order, and
 * compared with literal strings, so a renamed, added or reordered field fails a test. Reading is
 * checked on objects, on positional arrays and on error texts with their columns. Tables of cases
 * carry a `name` that is printed when a row fails. The tests share no state.
 */
#include "app/mail/sichten_mail.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/testdata/datensaetze.hpp"

namespace kelvo::app {
namespace {

using core::test::lesefehler_text;
using core::test::schluessel;

// The interface reads a whole message by these keys in this order; the row it
// holds must not show as a nested object. Every field is set so that none hides
// behind a default.
TEST(SichtenMail, MailDtoKeysInWireOrderInBothForms) {
    MailDto m;
    // The 16 values fill the row by position, so they must follow the declared field order; with
    // the five fields set below they make up the 21 elements named in the error text further down.
    m.zeile = MailZeileDto{
        "m1",   "inbox",     "t1",
        "Anna", "anna@x.de", "A",
        "Bob",  "Plan",      "Hallo",
        5000,   true,        true,
        true,   "allen",     AnlassDto{"termin", 1, 2, "Raum", "anfrage", "offen", true},
        {"Rot"}};
    m.body = {"Hallo", "zweiter"};
    m.html = "<p>Hallo</p>";
    m.anListe = {core::Address{"Bob", "bob@x.de"}};
    // One address with a name and one without: the missing name must appear as null, not as a
    // dropped key or an empty string.
    m.ccListe = {core::Address{std::nullopt, "c@x.de"}};
    m.anhaenge = {AnhangDto{"1", "plan.pdf", 3, "application/pdf"}};

    constexpr std::string_view objekt =
        R"({"id":"m1","folder":"inbox","thread":"t1","fromLabel":"Anna","fromEmail":"anna@x.de",)"
        R"("initials":"A","an":"Bob","subject":"Plan","preview":"Hallo","receivedAt":5000,)"
        R"("isRead":true,"isFlagged":true,"hasAttachments":true,"antwort":"allen",)"
        R"("anlass":{"art":"termin","start":1,"ende":2,"ort":"Raum","einladung":"anfrage",)"
        R"("zusage":"offen","beantwortbar":true},"kategorien":["Rot"],"body":["Hallo","zweiter"],)"
        R"("html":"<p>Hallo</p>","anListe":[{"name":"Bob","email":"bob@x.de"}],)"
        R"("ccListe":[{"name":null,"email":"c@x.de"}],)"
        R"("anhaenge":[{"id":"1","name":"plan.pdf","groesse":3,"art":"application/pdf"}]})";
    // In the positional form the row is flattened too, while `anlass`, the addresses and the
    // attachments stay arrays of their own. A null keeps the place of the missing name, since
    // position alone tells the fields apart.
    constexpr std::string_view array =
        R"(["m1","inbox","t1","Anna","anna@x.de","A","Bob","Plan","Hallo",5000,true,true,true,)"
        R"("allen",["termin",1,2,"Raum","anfrage","offen",true],["Rot"],["Hallo","zweiter"],)"
        R"("<p>Hallo</p>",[["Bob","bob@x.de"]],[[null,"c@x.de"]],)"
        R"([["1","plan.pdf",3,"application/pdf"]]])";

    EXPECT_EQ(core::json::to_json(m), objekt);
    EXPECT_EQ(core::json::from_json<MailDto>(objekt).value(), m);
    EXPECT_EQ(core::json::from_json<MailDto>(array).value(), m);
    // The value form sorts its keys, so this round trip shows that reading an object does not
    // depend on key order.
    EXPECT_EQ(core::json::from_value<MailDto>(core::json::to_value(m)).value(), m);
    // The last `,[[` opens the attachment list, so cutting there and closing the bracket again
    // leaves 20 of 21 elements. The error is expected at the closing bracket, the last character,
    // hence the column equals the length of the text.
    const std::string ohne_anhaenge = std::string(array.substr(0, array.rfind(",[["))) + "]";
    EXPECT_EQ(core::json::from_json<MailDto>(ohne_anhaenge).error().text(),
              "invalid length 20, expected struct MailDto with 21 elements at line 1 column " +
                  std::to_string(ohne_anhaenge.size()));
}

// The command form: every key in declared order, absent values as null,
// empty lists as [].
TEST(SichtenMail, BefehlsformMitAllenSchluesseln) {
    MailZeileDto zeile;
    zeile.id = "m1";
    // A negative time must come through unchanged.
    zeile.receivedAt = -5;
    AnlassDto aufgabe{"aufgabe",    std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt, std::nullopt, false};
    PostausgangDto ausgang;
    ausgang.versuche = 3;
    const struct {
        const char* name;
        std::string json;
        const char* erwartet;
    } faelle[] = {
        {"zeile_ohne_anlass_und_kategorien", core::json::to_json(zeile),
         R"({"id":"m1","folder":"","thread":"","fromLabel":"","fromEmail":"","initials":"",)"
         R"("an":"","subject":"","preview":"","receivedAt":-5,"isRead":false,"isFlagged":false,)"
         R"("hasAttachments":false,"antwort":"","anlass":null,"kategorien":[]})"},
        {"aufgabe_ohne_faelligkeit", core::json::to_json(aufgabe),
         R"({"art":"aufgabe","start":null,"ende":null,"ort":null,"einladung":null,)"
         R"("zusage":null,"beantwortbar":false})"},
        {"postausgang_ohne_fehler", core::json::to_json(ausgang),
         R"({"background":false,"account":"","marke":"","text":"","betreff":"","an":"",)"
         R"("versuche":3,"fehler":null,"haengt":false,"eingereihtMs":0,"unklar":false,)"
         R"("laeuft":false})"},
        {"adresse_ohne_name", core::json::to_json(AdresseDto{std::nullopt, "a@b.de"}),
         R"({"name":null,"email":"a@b.de"})"},
        {"leere_seite", core::json::to_json(MailSeiteDto{{}, 17}), R"({"messages":[],"total":17})"},
        {"suche_ohne_klage", core::json::to_json(SuchergebnisDto{}),
         R"({"treffer":[],"gesamt":0,"bedeutung":"unverfuegbar","klage":"","aufbauOffen":0,)"
         R"("bereich":""})"},
        {"kein_vermerk", core::json::to_json(std::optional<EntwurfVermerkDto>{}), "null"},
    };
    for (const auto& f : faelle) EXPECT_EQ(f.json, f.erwartet) << f.name;
}

// The value form keeps the same keys and values, in byte order of the keys.
TEST(SichtenMail, WertformSortiertDieSchluessel) {
    // `AnhangDto` declares id, name, groesse, art; the value form turns that into art, groesse,
    // id, name. Texts of the two forms can therefore not be compared with each other.
    EXPECT_EQ(core::json::dump(core::json::to_value(AnhangDto{"1", "a.pdf", 9, "application/pdf"})),
              R"({"art":"application/pdf","groesse":9,"id":"1","name":"a.pdf"})");
}

TEST(SichtenMail, GespeicherteEinschaetzungLesen) {
    // The object lacks `uebergangen` and `ausAblage` and ends in a newline. Both must be accepted:
    // the missing keys become no value and false, and whitespace behind the object is not leftover
    // input.
    const auto ohne_rest = core::json::from_json<AssistDto>(
        R"({"priority":"Hoch","bullets":["a"],"needsReply":true,"model":"m"})"
        "\n");
    ASSERT_TRUE(ohne_rest);
    EXPECT_EQ(*ohne_rest, (AssistDto{"Hoch", {"a"}, true, "m", std::nullopt, false}));

    // A wrong type is reported where the value ends: the string "ja" fills columns 43 to 46.
    EXPECT_EQ(lesefehler_text<AssistDto>(
                  R"({"priority":"H","bullets":[],"needsReply":"ja","model":"m"})"),
              "invalid type: string \"ja\", expected a boolean at line 1 column 46");
    // An array has no keys to tell what is missing, so unlike the object above a short one is
    // refused; column 14 is its closing bracket.
    EXPECT_EQ(lesefehler_text<AssistDto>(R"(["H",[],false])"),
              "invalid length 3, expected struct AssistDto with 6 elements at line 1 column 14");
    EXPECT_NE(lesefehler_text<AssistDto>(
                  R"({"priority":"H","bullets":[],"needsReply":false,"model":"m"}{})"),
              "(gelesen)");
}

TEST(SichtenMail, WeiterleitungStand) {
    const auto anhang = [](std::string zustand) {
        WeiterleitungAnhangDto a;
        a.zustand = std::move(zustand);
        return a;
    };
    const std::string fehlt =
        "Diese Nachricht trägt Anhänge, deren Liste hier noch fehlt — Fenra Kelvo schlägt sie "
        "beim Anbieter nach. Sie erscheinen gleich.";
    // The rows show the precedence: an attachment in `holt` or `offen`, or a missing list, means
    // still running and not sendable. With nothing running, a single `fehler` blocks sending until
    // it is `verworfen`. In `einer_holt` both occur, and running is reported although the other
    // one has failed.
    const struct {
        const char* name;
        std::vector<std::string> zustaende;
        // A missing list outweighs the states: even with no attachment, or with all of them
        // `bereit`, the forward must not be sendable, and the sentence above explains why.
        bool liste_fehlt;
        bool laeuft, sendbar;
        std::string klage;
    } faelle[] = {
        {"alle_bereit", {"bereit", "bereit"}, false, false, true, ""},
        {"einer_fehlgeschlagen", {"bereit", "fehler"}, false, false, false, ""},
        {"fehlgeschlagener_verworfen", {"bereit", "verworfen"}, false, false, true, ""},
        {"einer_holt", {"holt", "fehler"}, false, true, false, ""},
        {"einer_offen", {"offen"}, false, true, false, ""},
        {"liste_fehlt_leer", {}, true, true, false, fehlt},
        {"liste_fehlt_bereit", {"bereit"}, true, true, false, fehlt},
    };
    for (const auto& f : faelle) {
        std::vector<WeiterleitungAnhangDto> anhaenge;
        for (const auto& z : f.zustaende) anhaenge.push_back(anhang(z));
        const auto stand = weiterleitung_stand_bauen("mk", anhaenge, f.liste_fehlt);
        EXPECT_EQ(stand.laeuft, f.laeuft) << f.name;
        EXPECT_EQ(stand.sendbar, f.sendbar) << f.name;
        EXPECT_EQ(stand.klage, f.klage) << f.name;
        EXPECT_EQ(stand.marke, "mk");
        EXPECT_EQ(stand.anhaenge, anhaenge);
    }
}

// The array form is read by position, so the declared order is part of the contract and not just
// the set of keys; swapping two fields of the same type would mix up their values without an
// error.
TEST(SichtenMail, SchluesselUndReihenfolgeDerAntworten) {
    const struct {
        const char* name;
        std::string ist;
        const char* soll;
    } faelle[] = {
        {"AnhangDto", schluessel<AnhangDto>(), "id,name,groesse,art"},
        {"SuchtrefferDto", schluessel<SuchtrefferDto>(),
         "id,konto,ordner,ordnerName,subject,fromLabel,receivedAt,gelesen,ausschnitt,quelle,"
         "hatAnhang,anlass"},
        {"AntwortFundDto", schluessel<AntwortFundDto>(),
         "id,folder,folderName,subject,an,receivedAt,woher"},
        {"WeiterleitungAnhangDto", schluessel<WeiterleitungAnhangDto>(),
         "anhang,name,groesse,art,zustand,klage"},
        {"EntwurfVermerkDto", schluessel<EntwurfVermerkDto>(), "betreff,text,wannMs"},
        {"AssistDto", schluessel<AssistDto>(),
         "priority,bullets,needsReply,model,uebergangen,ausAblage"},
        {"KategorieFarbeDto", schluessel<KategorieFarbeDto>(), "name,farbe,gewaehlt"},
        {"MeldungPostfachDto", schluessel<MeldungPostfachDto>(), "adresse,name,an"},
        {"AuftragStandDto", schluessel<AuftragStandDto>(), "vorhanden,erledigt,kennung"},
        {"Email", schluessel<Email>(), "subject,sender,to,cc,date,body,attachments,truncated"},
        {"AntwortSucheDto", schluessel<AntwortSucheDto>(), "treffer,hinweis"},
        {"WeiterleitungStandDto", schluessel<WeiterleitungStandDto>(),
         "marke,anhaenge,laeuft,sendbar,klage"},
    };
    for (const auto& f : faelle) EXPECT_EQ(f.ist, f.soll) << f.name;
}

// The file viewer's mail: as a value in byte order of the keys, as text in declared order;
// a mail without a date has null.
TEST(SichtenMail, EmailAlsWertUndText) {
    // An empty `cc` stays an empty string while the missing date becomes null, so a reader can
    // tell an empty value from none. The recipients are one text with commas, not a list.
    const Email e{"", "a@x.de", "b@x.de, c@x.de", "", std::nullopt, "Hallo", {"a.pdf"}, true};
    EXPECT_EQ(
        core::json::dump(core::json::to_value(e)),
        R"({"attachments":["a.pdf"],"body":"Hallo","cc":"","date":null,"sender":"a@x.de","subject":"","to":"b@x.de, c@x.de","truncated":true})");
    EXPECT_EQ(
        core::json::to_json(e),
        R"({"subject":"","sender":"a@x.de","to":"b@x.de, c@x.de","cc":"","date":null,"body":"Hallo","attachments":["a.pdf"],"truncated":true})");
}

}  // namespace
}  // namespace kelvo::app

/*
 * Pins down the exact texts and limits of the context items. The first two tests work on values
 * alone: the mail description, then the version and size checks with their German messages and the
 * JSON round trip. The last one grows a conversation in a test database step by step, so its
 * statements depend on their order.
 */
#include "mitarbeiter/kel_server/anlagen.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// Carries the same type and source as the items kel_anlagen_bauen makes, because the source text
// counts toward the size checked below.
ContextItem datei(std::string name, std::string text) {
    return {"document", std::move(name), std::move(text), "Kelvo: angehängte Textdatei"};
}

// Compares whole contents where possible, so a changed line order or blank line shows up too.
TEST(KelAnlagen, MailAusDemKontextBeschrieben) {
    const KelMailInhalt mail{{"  Erster Absatz  ", " ", "Zweiter"},
                             {{"Anna", "anna@example.org"}, {std::nullopt, "bob@example.org"}},
                             {}};
    // Covers several rules at once: the padded konto still matches the sender after trimming, a
    // name equal to the address is written once, and a 300-unit subject is cut to 256 in the title
    // only.
    auto item = kel_mail_anlage(json{{"konto", " ich@example.org "},
                                     {"folder", "Posteingang"},
                                     {"senderEmail", "ich@example.org"},
                                     {"senderName", "ich@example.org"},
                                     {"titel", std::string(300, 'B')}},
                                mail);
    EXPECT_EQ(item.type, "mail");
    EXPECT_EQ(item.title, std::string(256, 'B'));
    EXPECT_EQ(item.source, "Kelvo: einbezogene Mail");
    EXPECT_EQ(item.content,
              "Postfach des Nutzers: ich@example.org (Ordner: Posteingang)\n"
              "Der Nutzer hat diese Mail selbst geschrieben.\n"
              "Von: ich@example.org\n"
              "An: Anna <anna@example.org>, bob@example.org\n"
              "Betreff: " +
                  std::string(300, 'B') + "\n\nErster Absatz\n\nZweiter");

    // No subject, the address alone, a fractional time, no readable text.
    item = kel_mail_anlage(json{{"senderEmail", "x@example.org"}, {"receivedAt", 1.5}},
                           KelMailInhalt{{" "}, {}, {}});
    EXPECT_EQ(item.title, "Ohne Betreff");
    EXPECT_EQ(item.content,
              "Von: x@example.org\nBetreff: Ohne Betreff\n\n(Die Mail hat keinen lesbaren Text.)");
    // The time is a string here, so no "Empfangen" line may appear although the digits would be a
    // valid time.
    item = kel_mail_anlage(json{{"senderName", "Max"},
                                {"senderEmail", "m@example.org"},
                                {"receivedAt", "1700000000000"}},
                           KelMailInhalt{{"t"}, {}, {}});
    EXPECT_EQ(item.content, "Von: Max <m@example.org>\nBetreff: Ohne Betreff\n\nt");
    // Only the presence of the line is checked, because the date and hour depend on the zone of
    // the computer running the test: in UTC it would read 14.11.2023 22:13.
    item = kel_mail_anlage(json{{"receivedAt", 1'700'000'000'000}}, KelMailInhalt{{"t"}, {}, {}});
    EXPECT_NE(item.content.find("\nEmpfangen: "), std::string::npos) << item.content;
    EXPECT_NE(item.content.find("Von: unbekannt"), std::string::npos);
}

// Each row runs through the same check; the rows reach the old-server branch, the wording of the
// notice and each of the limits on name, count and total size.
TEST(KelAnlagen, NachServerversionGeprueft) {
    const auto mail = ContextItem{"mail", "Angebot", "Inhalt", "Kelvo: einbezogene Mail"};
    struct Fall {
        std::string version;
        KelAnlagen anlagen;
        std::string erwartet;  // the notice, or the error text
        std::size_t items;
    };
    // The last row sits just over the limit: 127'990 letters and five emoji of two units make
    // 128'000, two one-letter titles add 2 and two sources of 27 units add 54, giving 128'056.
    // Counting code points instead of UTF-16 units would give 128'051.
    const std::vector<Fall> faelle = {
        {"0.5.9",
         {{}, mail},
         "Die einbezogene Mail wurde nicht mitgeschickt. Dieser Kel-Server sieht nur den Text der "
         "Nachricht.",
         0},
        {"0.5.9",
         {{datei("a.txt", "x")}, {}},
         "Dieser Kel-Server (Version 0.5.9) nimmt noch keine Dateien an. Bitte die Datei entfernen "
         "oder den Kel-Server in den Einstellungen trennen.",
         0},
        {"",
         {{datei("a.txt", "x")}, {}},
         "Dieser Kel-Server (Version unbekannt) nimmt noch keine Dateien an. Bitte die Datei "
         "entfernen oder den Kel-Server in den Einstellungen trennen.",
         0},
        {"0.6",
         {{datei("a.txt", "x")}, mail},
         "Mit an den Kel-Server ging die einbezogene Mail „Angebot“ und eine Textdatei.",
         2},
        {"0.6",
         {{datei("a.txt", "x"), datei("b.txt", "y")}, {}},
         "Mit an den Kel-Server ging 2 Textdateien.",
         2},
        {"0.6",
         {{datei(" ", "x")}, {}},
         "Eine Anlage hat keinen Namen oder keinen Inhalt. Es wurde nichts an den Kel-Server "
         "geschickt.",
         0},
        {"0.6",
         {std::vector<ContextItem>(17, datei("a", "x")), {}},
         "Der Kel-Server nimmt höchstens 16 Anlagen je Auftrag an. Diese Nachricht hat 17.",
         0},
        {"0.6",
         {{datei("a", std::string(127'990, 'x')), datei("b", "😀😀😀😀😀")}, {}},
         "Die Anlagen haben zusammen 128056 Zeichen. Der Kel-Server nimmt höchstens 128000 je "
         "Auftrag an.",
         0},
    };
    for (const auto& f : faelle) {
        auto r = kel_anlagen_pruefen(f.version, f.anlagen);
        // Notice and error share one column, since a row has either one or the other. No row
        // expects an empty text, so a missing notice fails the comparison.
        const std::string text = r ? r->notice.value_or("") : r.error().text;
        EXPECT_EQ(text, f.erwartet) << f.version;
        // The item count means something only on success; the 0 in the refused rows is not
        // compared.
        if (r) {
            EXPECT_EQ(r->items.size(), f.items);
        }
    }
    // Files are passed first in the struct, yet the mail must lead in the JSON, which fixes the
    // sending order.
    auto r = kel_anlagen_pruefen("0.6", {{datei("a.txt", "x")}, mail});
    EXPECT_EQ(
        kel_anlagen_json(r->items),
        R"([{"type":"mail","title":"Angebot","content":"Inhalt","source":"Kelvo: einbezogene Mail"},{"type":"document","title":"a.txt","content":"x","source":"Kelvo: angehängte Textdatei"}])");
    // Writing and reading back must give equal items, umlauts included.
    EXPECT_EQ(kel_anlagen_lesen(kel_anlagen_json(r->items)), r->items);
    // The content member is missing, so the whole array counts as unreadable instead of yielding
    // an item with empty content.
    EXPECT_EQ(kel_anlagen_lesen(R"([{"type":"text","title":"t"}])"), std::nullopt);
    EXPECT_EQ(kel_anlagen_json({}), "[]");
}

TEST(KelAnlagen, VorigeNachrichtNurVonKelUndNichtSchonBeantwortet) {
    test::Ablage a;
    // An empty conversation is not an error: the outer result holds a value and the inner optional
    // is empty.
    EXPECT_EQ(*kel_vorige_nachricht_kontext(a.db), std::nullopt);
    a.sql(
        "INSERT INTO nachrichten(id,rolle,text,zeit,gespraech) VALUES(1,'assistent','  Hier die "
        "Liste. ',0,1)");
    // The stored text has spaces around it, which must be gone from the item.
    auto item = *kel_vorige_nachricht_kontext(a.db);
    ASSERT_TRUE(item);
    EXPECT_EQ(*item,
              (ContextItem{"text", "Vorige Nachricht von Kel, auf die der Nutzer antwortet",
                           "Hier die Liste.", "Kelvo: dieses Gespräch, vor dieser Nachricht"}));
    // The newer message takes over from the first one. Its 9'000 letters are above the limit, so
    // 8'000 must remain.
    a.sql("INSERT INTO nachrichten(id,rolle,text,zeit,gespraech) VALUES(2,'thema','" +
          std::string(9'000, 'z') + "',0,1)");
    item = *kel_vorige_nachricht_kontext(a.db);
    EXPECT_EQ(item->title, "Themenkarte von Kel, auf die der Nutzer antwortet");
    EXPECT_EQ(item->content.size(), 8'000u);
    // The posted answer of a run: the server knows it already.
    a.sql(
        "INSERT INTO "
        "kel_server_runs(gespraech,nachricht,server,owner,request_key,prompt,zeit,reply) "
        "VALUES(1,1,'s','u','k','p',0,2)");
    // The run's reply column names message 2, so the latest message now counts as answered.
    // Message 1 must not step in for it.
    EXPECT_EQ(*kel_vorige_nachricht_kontext(a.db), std::nullopt);
    // Message 3 is no run's reply, so here it is the role alone that leads to no item.
    a.sql("INSERT INTO nachrichten(id,rolle,text,zeit,gespraech) VALUES(3,'nutzer','x',0,1)");
    EXPECT_EQ(*kel_vorige_nachricht_kontext(a.db), std::nullopt);
}

}  // namespace
}  // namespace kelvo::mitarbeiter

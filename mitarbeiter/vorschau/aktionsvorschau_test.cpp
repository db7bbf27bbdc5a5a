/*
 * Drives previews through both of their stages against a prepared mail store, and checks the path
 * and mail helpers on plain JSON. The preparation tests hand a tool name and arguments to the
 * store and look at two things: the refusal text, where "" means accepted, and the marker left in
 * the arguments. The display tests pass a list of actions in their stored form to
 * aktion_vorschau_bauen and read the keys it added. One of them makes the reader unavailable, to
 * show what remains without a store.
 */
#include "mitarbeiter/vorschau/aktionsvorschau.hpp"

#include <gtest/gtest.h>

#include "app/mail/regeln/regeln.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "mitarbeiter/vorschau/mailordner_vorschau.hpp"
#include "mitarbeiter/vorschau/test_postlage.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;
using test::Postlage;

constexpr std::string_view kNichtAufloesbar =
    "Die betroffene Mail oder der Zielordner ist nicht eindeutig auflösbar.";

// Covers the tools that write `_kelvoMailPreview`: a move needs a resolvable target, other tools
// do not, and a refused call must not carry the marker.
TEST(AktionVorbereiten, MailnachrichtWerkzeuge) {
    Postlage p;
    json ohne_ziel = {{"konto", "k"}, {"kennung", "m1"}};
    EXPECT_EQ(p.vorbereiten("mail.verschieben", ohne_ziel), kNichtAufloesbar);
    EXPECT_FALSE(ohne_ziel.contains("_kelvoMailPreview"));
    // Null, a number and an empty text all have to behave like the missing target above.
    for (const json& ziel : {json(nullptr), json(5), json("")}) {
        json falsches_ziel = {{"konto", "k"}, {"kennung", "m1"}, {"ordner", ziel}};
        EXPECT_EQ(p.vorbereiten("mail.verschieben", falsches_ziel), kNichtAufloesbar) << ziel;
        EXPECT_FALSE(falsches_ziel.contains("_kelvoMailPreview"));
    }

    // The target is given by its id "pk" and shown by its name, and the source folder appears as
    // the full path from the top.
    json mit_ziel = {{"konto", "k"}, {"kennung", "m1"}, {"ordner", "pk"}};
    EXPECT_EQ(p.vorbereiten("mail.verschieben", mit_ziel), "");
    EXPECT_EQ(mit_ziel["_kelvoMailPreview"], (json{{"account", "k"},
                                                   {"subject", "Lieferung"},
                                                   {"sender", "anna@x.de"},
                                                   {"senderName", "Anna Berg"},
                                                   {"receivedAt", 1000},
                                                   {"sourceFolder", "Posteingang / Projekte"},
                                                   {"targetFolder", "Papierkorb"},
                                                   {"resolved", true}}));

    // Marking is accepted with neither a target nor a source path. The source folder lies in a
    // parent loop, so its path is none, yet that does not keep the mail from being resolved.
    json markieren = {{"konto", "k"}, {"kennung", "m3"}};
    EXPECT_EQ(p.vorbereiten("mail.markieren", markieren), "");
    EXPECT_EQ(markieren["_kelvoMailPreview"]["targetFolder"], nullptr);
    EXPECT_EQ(markieren["_kelvoMailPreview"]["subject"], "Ohne Betreff");
    EXPECT_EQ(markieren["_kelvoMailPreview"]["sourceFolder"], nullptr);  // loop

    struct Fall {
        json argumente;
        std::string_view text;
    };
    // The account is checked before the message id: with both of them unusable, the third case
    // names the account. The last case asks account "j" for a mail that is held in "k".
    const Fall faelle[] = {
        {{{"kennung", "m1"}}, "Postfach fehlt."},
        {{{"konto", "k"}, {"kennung", 5}}, "Nachrichtenkennung fehlt."},
        {{{"konto", nullptr}, {"kennung", 5}}, "Postfach fehlt."},
        {{{"konto", "k"}, {"kennung", "weg"}},
         "Die Mail ist in diesem Postfach nicht mehr verfügbar."},
        {{{"konto", "j"}, {"kennung", "m1"}},
         "Die Mail ist in diesem Postfach nicht mehr verfügbar."},
    };
    // Each case is copied because preparation may write into the arguments.
    for (auto f : faelle) EXPECT_EQ(p.vorbereiten("mail.entfernen", f.argumente), f.text);
}

TEST(AktionVorbereiten, RegelzielUndPapierkorb) {
    Postlage p;
    // The folder is named in words here, and preparation replaces it by the id "pk" in the
    // arguments, while the preview row keeps the readable name.
    json regel = {{"konto", "k"}, {"folder", "Papierkorb"}, {"sender", "a@b.de"}, {"name", "R"}};
    EXPECT_EQ(p.vorbereiten("mail.create_rule", regel), "");
    EXPECT_EQ(regel["folder"], "pk");
    const auto& v = regel["_kelvoOperationPreview"];
    EXPECT_EQ(v["rows"], json::parse(R"([{"label":"Postfach","value":"k"},)"
                                     R"({"label":"Zielordner","value":"Papierkorb"},)"
                                     R"({"label":"Regelname","value":"R"},)"
                                     R"({"label":"Absender","value":"a@b.de"}])"));
    EXPECT_EQ(v["kind"], "operation");
    EXPECT_EQ(v["resolved"], true);

    // The sender must be an address; a display name is refused although the target folder is fine.
    json anzeigename = {{"konto", "k"}, {"folder", "pk"}, {"sender", "Anna Berg"}};
    EXPECT_EQ(p.vorbereiten("mail.create_rule", anzeigename), app::absender_ungueltig_text);

    // With two folders in the trash role, the wording used below no longer picks a single one. The
    // call is refused and the argument keeps its original text instead of being set to either id.
    p.ordner_setzen("k", {{"pk", std::nullopt, "Papierkorb", core::FolderRole::trash},
                          {"pk2", std::nullopt, "Gelöscht", core::FolderRole::trash}});
    json zwei = {{"konto", "k"}, {"folder", "GELÖSCHTE Elemente"}, {"sender", "a@b.de"}};
    EXPECT_EQ(p.vorbereiten("mail.create_rule", zwei),
              "Der Zielordner gehört nicht zum Postfach k oder ist nicht eindeutig bekannt. Lies "
              "mail.ordner für genau dieses Postfach und verwende dessen tatsächliche "
              "Ordnerkennung; keine Kennung aus einem anderen Postfach übernehmen.");
    EXPECT_EQ(zwei["folder"], "GELÖSCHTE Elemente");
}

// Runs each case with a marker already planted in the arguments, and checks either the refusal or
// the summary with the first and last row of the preview that replaced it.
TEST(AktionVorbereiten, OrdnerAusgangUndEntwurf) {
    Postlage p;
    struct Fall {
        const char* werkzeug;
        json argumente;
        std::string_view text;  // "" passes
        std::string_view zusammenfassung;
        // Compared with the last row only, and ignored when the case expects a refusal.
        json letzte_zeile;
    };
    // Optional arguments of the wrong kind do not refuse a call. The text "ja" for `favorite`
    // counts as not set and removes the favourite, a number as `parent` moves the folder directly
    // into the mailbox, and a null `name` shows as null. Required ones such as `konto`, `folder`
    // or `token` do refuse it.
    const Fall faelle[] = {
        {"mail.move_folder",
         {{"konto", "k"}, {"folder", "pr"}},
         "",
         "Der ganze Ordner einschließlich seiner Unterordner wird verschoben.",
         {{"label", "Verschieben nach"}, {"value", "Direkt im Postfach"}}},
        {"mail.move_folder",
         {{"konto", "k"}, {"folder", "pr"}, {"parent", "jf"}},
         "Zielordner ist nicht auflösbar.",
         "",
         nullptr},
        {"mail.rename_folder",
         {{"konto", "k"}, {"folder", "jf"}, {"name", "N"}},
         "Der Ordner gehört nicht zum gewählten Postfach.",
         "",
         nullptr},
        {"mail.rename_folder", {{"konto", "k"}, {"name", "N"}}, "Ordner fehlt.", "", nullptr},
        {"mail.empty_folder",
         {{"konto", "k"}, {"folder", "pk"}},
         "",
         "Alle Nachrichten und Unterordner des Papierkorbs oder Spamordners werden endgültig "
         "gelöscht. Der Serverbestand kann größer als die lokale Ansicht sein.",
         {{"label", "Zuletzt gemeldeter Serverbestand"}, {"value", 7}}},
        {"mail.set_folder_favorite",
         {{"konto", "k"}, {"folder", "lose"}, {"favorite", "ja"}},
         "",
         "Dieser Ordner wird aus den Favoriten entfernt.",
         {{"label", "Ordner"}, {"value", "Lose"}}},
        {"mail.discard_outbox",
         {{"konto", "k"}, {"token", "tj"}},
         "Offener Auftrag gehört nicht zu diesem Postfach.",
         "",
         nullptr},
        {"mail.retry_outbox",
         {{"konto", "k"}, {"token", "tk"}},
         "",
         "Der bestehende offene Auftrag wird erneut zur Verarbeitung vorgesehen. Bei unklarem "
         "Ausgang bleibt er gesperrt.",
         {{"label", "Empfänger"}, {"value", ""}}},
        {"mail.discard_draft",
         {{"konto", "j"}, {"id", "d1"}},
         "",
         "Dieser Entwurf wird verworfen; es wird keine E-Mail versendet.",
         {{"label", "Entwurf"}, {"value", "Angebot"}}},
        {"mail.discard_draft",
         {{"konto", "k"}, {"id", "d1"}},
         "Der Entwurf ist nicht mehr vorhanden.",
         "",
         nullptr},
        {"mail.delete_folder", "kaputt", "Argumente fehlen.", "", nullptr},
        {"mail.delete_folder", {{"folder", "pr"}}, "Postfach fehlt.", "", nullptr},
        // Wrong kinds and nulls, and which of two bad arguments is named first.
        {"mail.delete_folder", {{"konto", 5}, {"folder", 5}}, "Postfach fehlt.", "", nullptr},
        {"mail.rename_folder", {{"konto", "k"}, {"folder", nullptr}}, "Ordner fehlt.", "", nullptr},
        {"mail.move_folder",
         {{"konto", "k"}, {"folder", "pr"}, {"parent", 5}},
         "",
         "Der ganze Ordner einschließlich seiner Unterordner wird verschoben.",
         {{"label", "Verschieben nach"}, {"value", "Direkt im Postfach"}}},
        {"mail.rename_folder",
         {{"konto", "k"}, {"folder", "pr"}, {"name", nullptr}},
         "",
         "Der Ordner erhält den angegebenen Namen.",
         {{"label", "Neuer Name"}, {"value", nullptr}}},
        {"mail.set_folder_favorite",
         {{"konto", "k"}, {"folder", "lose"}, {"favorite", true}},
         "",
         "Dieser Ordner wird zu den Favoriten hinzugefügt.",
         {{"label", "Ordner"}, {"value", "Lose"}}},
        {"mail.retry_outbox",
         {{"konto", "k"}, {"token", 5}},
         "Offener Auftrag gehört nicht zu diesem Postfach.",
         "",
         nullptr},
    };
    // A copy, since both the planted marker and the preparation change the arguments. The marker
    // is planted only in objects: indexing the text "kaputt" by a key would throw.
    for (auto f : faelle) {
        SCOPED_TRACE(std::string(f.werkzeug) + " " + f.argumente.dump());
        // The model's own preview never survives a builder.
        if (f.argumente.is_object()) f.argumente["_kelvoOperationPreview"] = {{"summary", "x"}};
        auto r = aktion_vorschau_vorbereiten(*p.speicher, f.werkzeug, f.argumente);
        // In a refused case only the text is checked; the rows and the summary exist for accepted
        // calls alone.
        if (!f.text.empty()) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), f.text);
            continue;
        }
        ASSERT_TRUE(r) << r.error();
        const auto& v = f.argumente["_kelvoOperationPreview"];
        EXPECT_EQ(v["summary"], f.zusammenfassung);
        // Every operation preview in this table opens with the account row.
        EXPECT_EQ(v["rows"][0], (json{{"label", "Postfach"}, {"value", f.argumente["konto"]}}));
        EXPECT_EQ(v["rows"].back(), f.letzte_zeile);
    }
}

// No builder takes it: no marker is written, a model's marker is not touched
// here (job processing has dropped it before).
TEST(AktionVorbereiten, OhneZustaendigenBauer) {
    // The arguments are compared as a whole, so any key added by preparation would be noticed.
    Postlage p;
    json a = {{"text", "x"}};
    EXPECT_EQ(p.vorbereiten("gedaechtnis.merken", a), "");
    EXPECT_EQ(a, (json{{"text", "x"}}));
}

TEST(Ordnerpfad, SchleifeUndFehlenderElternordner) {
    // The list holds a loop between a and b, a folder c whose parent is not listed, a folder e
    // whose name is a number, and the id d in two accounts.
    const json ordner = json::parse(R"([
        {"id":"a","konto":"k","name":"A","parent":"b"},
        {"id":"b","konto":"k","name":"B","parent":"a"},
        {"id":"c","konto":"k","name":"C","parent":"fehlt"},
        {"id":"d","konto":"k","name":"D","parent":"c"},
        {"id":"e","konto":"k","name":7},
        {"id":"d","konto":"x","name":"Fremd"}])");
    // The climb visits a, then b, then a again, and the repeated id ends it without a path.
    EXPECT_EQ(ordnerpfad_text(ordner, "k", "a"), std::nullopt);
    // The unlisted parent of c ends the path there; what was collected up to that point is kept.
    EXPECT_EQ(ordnerpfad_text(ordner, "k", "d"), "C / D");
    // The same id gives another folder here because the account is part of the match.
    EXPECT_EQ(ordnerpfad_text(ordner, "x", "d"), "Fremd");
    EXPECT_EQ(ordnerpfad_text(ordner, "k", "e"), std::nullopt);
    EXPECT_EQ(ordnerpfad_text(ordner, "k", ""), std::nullopt);
    // Builds a chain of 40 folders in which folder i lies in folder i - 1 and folder 0 is the top.
    json tief = json::array();
    for (int i = 0; i < 40; ++i)
        tief.push_back({{"id", std::to_string(i)},
                        {"konto", "k"},
                        {"name", "N"},
                        {"parent", i ? json(std::to_string(i - 1)) : json(nullptr)}});
    EXPECT_EQ(ordnerpfad_text(tief, "k", "31"), ordnerpfad_text(tief, "k", "31"));
    // From "31" the climb visits 32 folders, which is the limit; from "32" it would need a 33rd.
    EXPECT_TRUE(ordnerpfad_text(tief, "k", "31"));
    EXPECT_FALSE(ordnerpfad_text(tief, "k", "32"));
}

TEST(Mailvorschau, EmpfangszeitOhneGanzzahlZaehltTrotzdem) {
    // A time of 1.5 is not an integer, so it is dropped from the preview while the mail still
    // counts as found.
    const json ansicht = {{"id", "m1"}, {"subject", "S"}, {"receivedAt", 1.5}};
    auto v = mailvorschau_bauen("mail.markieren", {{"konto", "k"}, {"kennung", "m1"}}, &ansicht,
                                json::array());
    EXPECT_TRUE(v.resolved);
    EXPECT_EQ(v.als_json()["receivedAt"], nullptr);
    // The id compares as a JSON value: a number never matches its text.
    auto zahl = mailvorschau_bauen("mail.markieren", {{"konto", "k"}, {"kennung", 1}}, &ansicht,
                                   json::array());
    EXPECT_FALSE(zahl.resolved);
}

// Wraps a call in the form in which a listed action is stored.
json aktion(std::string werkzeug, json argumente) {
    return {{"werkzeug", std::move(werkzeug)}, {"argumente", std::move(argumente)}};
}

// Each list entry stands for one branch of the listing, and the checks below refer to the entries
// by position, so new cases belong at the end.
TEST(AktionAnzeige, VorschauUndBezuege) {
    Postlage p;
    const json gespeichert = {{"subject", "S"}};
    json liste = json::array({
        aktion("mail.verschieben", {{"konto", "k"}, {"_kelvoMailPreview", gespeichert}}),
        aktion("mail.senden", {{"konto", "k"}, {"antwortAuf", "weg"}, {"weiterleitungVon", " "}}),
        aktion("aufgaben.speichern", {{"konto", "k"}, {"quelle", "m1"}}),
        aktion("kalender.anlegen", {{"konto", "k"}, {"quelle", "m1"}}),
        aktion("gedaechtnis.merken", {{"text", "x"}}),
        aktion("mail.markieren", {{"konto", "k"}, {"kennung", "m1"}}),
        aktion("mail.senden", {{"_kelvoOperationPreview", {{"summary", "gespeichert"}}}}),
        "kein Objekt",
        aktion("mail.anhang_speichern",
               {{"konto", "k"}, {"kennung", "m1"}, {"anhang", "a1"}, {"ordner", "C:\\Windows"}}),
    });
    // Reads through the runtime's reader on the same folder, the way the running program does,
    // instead of passing the store directly.
    auto b = test::leserbetrieb(p.ordner.pfad());
    aktion_vorschau_bauen(b, liste);

    // A stored mail preview is taken over unchanged, and the reference keys are not added at all.
    EXPECT_EQ(liste[0]["preview"], gespeichert);
    EXPECT_FALSE(liste[0].contains("references"));
    EXPECT_FALSE(liste[0].contains("referenceErrors"));

    // The unknown mail "weg" gives the single error, while the forwarding reference of one blank
    // is skipped silently.
    EXPECT_EQ(liste[1]["references"], json::array());
    EXPECT_EQ(liste[1]["referenceErrors"],
              json::array({"Antwort auf diese E-Mail: Angaben sind in diesem Postfach nicht "
                           "mehr verfügbar. Bitte neu vorbereiten."}));
    // Sending is not one of the mail message tools and no display builder takes it, so without a
    // stored marker there is no preview.
    EXPECT_FALSE(liste[1].contains("preview"));

    // Saving a task resolves its source mail although its name does not start with "mail.".
    ASSERT_EQ(liste[2]["references"].size(), 1u);
    EXPECT_EQ(liste[2]["references"][0]["usage"], "Quell-E-Mail");
    EXPECT_EQ(liste[2]["references"][0]["folder"], "Posteingang / Projekte");
    // The calendar call names the same source mail, but its references are not read: both arrays
    // exist and are empty.
    EXPECT_EQ(liste[3]["references"], json::array());
    EXPECT_EQ(liste[3]["referenceErrors"], json::array());

    EXPECT_FALSE(liste[4].contains("preview"));
    // Nothing was stored for this action, so its preview comes from the store at listing time.
    EXPECT_EQ(liste[5]["preview"]["sourceFolder"], "Posteingang / Projekte");
    EXPECT_EQ(liste[5]["preview"]["resolved"], true);
    EXPECT_EQ(liste[6]["preview"], (json{{"summary", "gespeichert"}}));
    // An entry that is not an object passes through untouched and does not stop the entries after
    // it.
    EXPECT_EQ(liste[7], "kein Objekt");
    // Built at listing time, the folder shown as the call names it.
    EXPECT_EQ(liste[8]["preview"]["targetFolder"], "C:\\Windows");
    EXPECT_EQ(liste[8]["preview"]["fileName"], "Rech_nung.pdf");
}

TEST(AktionAnzeige, OhneSpeicher) {
    platform::test::Testordner ordner;
    auto b = test::leserbetrieb(ordner.pfad());
    // A poisoned lock cannot be handed out any more, so the listing runs with a null store.
    b.leser->sperren()->vergiften();
    json liste = json::array({aktion("mail.verschieben", {{"konto", "k"}, {"kennung", "m1"}})});
    aktion_vorschau_bauen(b, liste);
    // Only the account, which is taken from the arguments, can be filled in. The mail id is given
    // but nothing could be loaded for it, so `resolved` is false.
    EXPECT_EQ(liste[0]["preview"], (json{{"account", "k"},
                                         {"subject", nullptr},
                                         {"sender", nullptr},
                                         {"senderName", nullptr},
                                         {"receivedAt", nullptr},
                                         {"sourceFolder", nullptr},
                                         {"targetFolder", nullptr},
                                         {"resolved", false}}));
    // References need the store, so their keys are left out rather than written as empty arrays.
    EXPECT_FALSE(liste[0].contains("references"));
}

}  // namespace
}  // namespace kelvo::mitarbeiter

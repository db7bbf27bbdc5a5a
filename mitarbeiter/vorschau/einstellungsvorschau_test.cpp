/*
 * Runs einstellungsvorschau_bauen against the store of a Postlage fixture and compares the result
 * with what is expected. A table covers single calls: the rows of a preview, the exact text of a
 * rejection and "nicht zuständig" for a tool of another group. The helper ausgang folds these
 * outcomes into one JSON value, so a case needs only one expected value. A second test fills the
 * outbox past the number of orders that are listed and looks into the preview itself.
 */
#include "mitarbeiter/vorschau/einstellungsvorschau.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/vorschau/test_postlage.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;
using test::Postlage;

// A preview compares as an array with one object per row, label to value; a rejection or a foreign
// tool compares as a plain string. Rows therefore have to match in order as well as in content,
// and the summary takes no part in the comparison.
json ausgang(Postlage& p, std::string_view werkzeug, const json& argumente) {
    return test::zeilen_oder_text(einstellungsvorschau_bauen(*p.speicher, werkzeug, argumente));
}

TEST(Einstellungsvorschau, ZeilenJeWerkzeug) {
    // All cases share this one store, so they rely on the builder changing nothing: a case that
    // wrote to it could alter what the later ones see.
    Postlage p;
    const struct {
        const char* werkzeug;
        // nlohmann reads a braced list as an object when each element is a pair that starts with a
        // string, otherwise as an array: {{"konto", "k"}} is an object, while the {"pr", 5} under
        // ids is a list with one wrong entry.
        json argumente;
        // An array stands for a preview and a string for a text, which must match character for
        // character.
        json erwartet;
    } faelle[] = {
        {"mail.list_rules", json::object(), "nicht zuständig"},
        {"mail.set_preferences",
         {{"konto", "k"}, {"notifications", false}},
         json::parse(R"([{"Postfach":"k"},{"Meldungen für dieses Postfach":"Ausgeschaltet"}])")},
        {"mail.set_preferences",
         {{"aiScope", "inherit"}, {"globalNotifications", true}},
         json::parse(R"([{"KI-Umfang":"Allgemeine Einstellung übernehmen"},)"
                     R"({"Meldungen insgesamt":"Eingeschaltet"}])")},
        {"mail.save_signatures",
         {{"konto", ""}, {"signatures", json::array({json::object()})}},
         json::parse(R"([{"Signatur: Ohne Namen":""},)"
                     R"({"Zuordnung":"Alle Postfächer · Neue Mails: Keine Vorgabe · )"
                     R"(Antworten: Keine Vorgabe"}])")},
        {"mail.save_signatures",
         {{"signatures", json::parse(R"([{"name":"Büro","html":"<p>Gruß&amp;Dank</p>",)"
                                     R"("konto":"k","standard":true}])")}},
         json::parse(R"([{"Signatur: Büro":"Gruß&Dank"},)"
                     R"({"Zuordnung":"k · Neue Mails: Vorgabe · Antworten: Keine Vorgabe"}])")},
        {"mail.save_signatures", {{"signatures", "x"}}, "Signaturliste fehlt."},
        {"mail.set_folder_order",
         {{"konto", "k"}, {"ids", {"pr", "pr"}}},
         json::parse(R"([{"Postfach":"k"},{"Position 1":"Posteingang / Projekte"},)"
                     R"({"Position 2":"Posteingang / Projekte"}])")},
        {"mail.set_favorite_order",
         {{"konto", "k"}, {"ids", json::array()}},
         json::parse(R"([{"Postfach":"k"}])")},
        {"mail.set_folder_order", {{"konto", "k"}, {"ids", {"pr", 5}}}, "Ordnerkennung fehlt."},
        {"mail.set_folder_order",
         {{"konto", "k"}, {"ids", {"jf"}}},
         "Ein Ordner gehört nicht zu diesem Postfach."},
        {"mail.set_folder_order", {{"konto", "k"}}, "Ordnerliste fehlt."},
        {"office.set_folder_order",
         {{"konto", "k"}, {"kind", "tasks"}, {"ids", {"pr", 5}}},
         "Die Reihenfolge enthält einen fremden Ordner."},
        {"office.set_folder_order",
         {{"konto", "k"}, {"kind", "kalender"}, {"ids", {"x"}}},
         "Unbekannte Ordnerart."},
        {"mail.set_answer_status",
         {{"konto", "k"}, {"id", "m1"}, {"status", "none"}},
         json::parse(R"([{"Postfach":"k"},{"Nachricht":"Lieferung"},{"Von":"anna@x.de"},)"
                     R"({"Kennzeichen":"Kein Antwortkennzeichen"}])")},
        {"mail.set_answer_status",
         {{"konto", "j"}, {"id", "m1"}},
         "Die Nachricht gehört nicht zu diesem Postfach oder ist nicht mehr vorhanden."},
        {"mail.set_answer_status", {{"konto", "k"}}, "Nachrichtenkennung fehlt."},
        {"mail.set_sender_profile",
         {{"profile", {{"pflicht", false}, {"logo", ""}, {"name", "M"}, {"fremd", 1}}}},
         json::parse(R"([{"Name":"M"},{"Gesellschaftsangaben anzeigen":false},)"
                     R"({"Logo":"Entfernen"}])")},
        {"office.set_calendar_color",
         {{"konto", "k"}},
         json::parse(R"([{"Postfach":"k"},{"Farbe":"Vorgabefarbe wiederherstellen"}])")},
        {"mail.delete_category_color",
         {{"name", "Kunde"}},
         json::parse(R"([{"Kategorie":"Kunde"},{"Farbe":"Vorgabefarbe wiederherstellen"}])")},
        {"mail.flush_outbox",
         {{"konto", "j"}},
         json::parse(R"([{"Postfach":"j"},{"Offene Aufträge":1},{"Vorgang":"Merker setzen"}])")},
        // Values of another kind and nulls are not shown; a profile's own values are, null too.
        {"mail.set_preferences",
         {{"konto", 5}, {"aiScope", 1}, {"notifications", nullptr}, {"globalNotifications", "ja"}},
         json::array()},
        {"mail.save_signatures",
         {{"signatures", json::parse(R"([3,{"name":5,"html":null,"konto":1,"standard":1,)"
                                     R"("standardAntwort":true}])")}},
         json::parse(R"([{"Signatur: Ohne Namen":""},)"
                     R"({"Zuordnung":"Alle Postfächer · Neue Mails: Keine Vorgabe · )"
                     R"(Antworten: Keine Vorgabe"},{"Signatur: Ohne Namen":""},)"
                     R"({"Zuordnung":"Alle Postfächer · Neue Mails: Keine Vorgabe · )"
                     R"(Antworten: Vorgabe"}])")},
        {"mail.save_signatures", {{"signatures", nullptr}}, "Signaturliste fehlt."},
        {"mail.set_folder_order", {{"konto", "k"}, {"ids", nullptr}}, "Ordnerliste fehlt."},
        {"mail.set_folder_order", {{"konto", "k"}, {"ids", "pr"}}, "Ordnerliste fehlt."},
        // The folder kind is checked before the list.
        {"office.set_folder_order",
         {{"konto", "k"}, {"kind", 5}, {"ids", 5}},
         "Unbekannte Ordnerart."},
        {"office.set_folder_order",
         {{"konto", "k"}, {"kind", "tasks"}, {"ids", nullptr}},
         "Ordnerliste fehlt."},
        {"mail.set_answer_status", {{"konto", "k"}, {"id", 7}}, "Nachrichtenkennung fehlt."},
        {"mail.set_answer_status",
         {{"konto", "k"}, {"id", "m1"}, {"status", 1}},
         json::parse(R"([{"Postfach":"k"},{"Nachricht":"Lieferung"},{"Von":"anna@x.de"},)"
                     R"({"Kennzeichen":"Kein Antwortkennzeichen"}])")},
        {"mail.set_sender_profile",
         {{"profile", {{"name", nullptr}, {"logo", 5}, {"farbe", "#fff"}}}},
         json::parse(R"([{"Name":null},{"Farbe":"#fff"}])")},
        {"mail.set_sender_profile", {{"profile", "M"}}, json::array()},
        {"mail.delete_category_color",
         {{"name", 5}, {"color", nullptr}},
         json::parse(R"([{"Farbe":"Vorgabefarbe wiederherstellen"}])")},
    };
    // EXPECT lets the loop go on after a mismatch; the tool and its arguments are printed because
    // every case fails at the same statement.
    for (const auto& f : faelle)
        EXPECT_EQ(ausgang(p, f.werkzeug, f.argumente), f.erwartet)
            << f.werkzeug << " " << f.argumente;
}

// 25 pending orders: all are counted, the 20 oldest listed; a blank account
// shows a row but lists the main account.
TEST(Einstellungsvorschau, AusgangMitVielenAuftraegen) {
    Postlage p;
    // Names k as the main account, which the blank account of the call below falls back to.
    ASSERT_TRUE(store::store_set_meta(*p.speicher, "ms_konto", "k"));
    const std::string payload = sync::mutation_als_json(core::mutation::Flag{"m1", true});
    // Adds t0 to t23 with last arguments 20 to 43. The count of 25 below thus includes one order
    // that the fixture already holds for k.
    for (int i = 0; i < 24; ++i)
        ASSERT_TRUE(store::store_enqueue_outbox(*p.speicher, "t" + std::to_string(i), "k", payload,
                                                20 + i));
    auto v = einstellungsvorschau_bauen(*p.speicher, "mail.flush_outbox", {{"konto", " "}});
    // The outer value says that the tool belongs to this builder, the inner one that a preview and
    // not a rejection came back; both must hold before the rows are read.
    ASSERT_TRUE(v && *v);
    const auto& z = (*v)->rows;
    // One row for the account, one for the count and 20 for the listed orders make 22. The check
    // has to stop the test on failure, since index 21 below could otherwise lie beyond the rows.
    ASSERT_EQ(z.size(), 22u);
    EXPECT_EQ(z[0].label, "Postfach");
    EXPECT_EQ(z[1].value, 25);
    // Index 21 is the last listed order, so five of the 25 get no row.
    EXPECT_EQ(z[21].label, "Vorgang");
    EXPECT_EQ((*v)->summary,
              "Bereits eingereihte Aufträge dieses Postfachs werden verarbeitet. Unklare Vorgänge "
              "werden nicht zurückgesetzt. Dies ist keine Zustellbestätigung.");
}

}  // namespace
}  // namespace kelvo::mitarbeiter

/*
 * Runs the preview builders and the local-time formatter against a small local store and compares
 * whole outcomes. The fixture adds calendar, contact, task and note data to the mail store it
 * inherits, and its helper turns a builder's answer into JSON: an array of one-key rows, the
 * refusal text, or a fixed phrase when the builder is not responsible. Tables of calls can
 * therefore state rows, their order and refusals in one form. Times are expected as Berlin
 * wall-clock text, so the zone has to be set before anything is formatted.
 */
#include "mitarbeiter/vorschau/pim_vorschau.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "mitarbeiter/vorschau/ortszeit.hpp"
#include "mitarbeiter/vorschau/test_postlage.hpp"
#include "store/pim/aufgaben.hpp"
#include "store/pim/kontakte.hpp"
#include "store/pim/notizen.hpp"
#include "store/pim/pim_ordner.hpp"
#include "store/pim/termine.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// 2023-11-14 22:13:20 UTC, 23:13 in Berlin.
constexpr std::int64_t kZeit = 1'700'000'000'000;

// The fixture's accounts with an event, a contact, a task, a note and task
// and note folders of account "k"; times read in Europe/Berlin.
struct Pimlage : test::Postlage {
    // The base constructor has run by now, so the store is open and account "k" exists before
    // entries are added to it.
    Pimlage() {
        ::setenv("TZ", "Europe/Berlin", 1);
        auto& s = *speicher;
        EXPECT_TRUE(store::store_upsert_termin(s, {.id = "e1",
                                                   .account = "k",
                                                   .title = "Planung",
                                                   .starts_at = kZeit,
                                                   .ends_at = kZeit + 3'600'000}));
        // Even without mail addresses the contact is expected to get its "Angaben" row, with an
        // empty text.
        EXPECT_TRUE(store::store_upsert_kontakt(
            s, {.id = "c1", .account = "k", .display_name = "Anna", .emails = {}}));
        // The title is a blank and a tab, which the preview replaces with "Ohne Titel"; with no
        // due date stored, no row for a present one is expected.
        EXPECT_TRUE(store::store_upsert_aufgabe(
            s, {.id = "t1", .account = "k", .title = " \t", .due_at = std::nullopt}));
        // The leading blank is expected back unchanged: a title that is not wholly blank is shown
        // untrimmed.
        EXPECT_TRUE(store::store_upsert_notiz(s, {.id = "n1", .account = "k", .titel = " Idee"}));
        // The task folder and the note folder have different ids, so a task call naming "nf" must
        // be refused although the account has a note folder of that id.
        EXPECT_TRUE(
            store::store_upsert_aufgabenordner(s, {.id = "tf", .account = "k", .name = "Projekt"}));
        EXPECT_TRUE(
            store::store_upsert_notizordner(s, {.id = "nf", .account = "k", .name = "Ablage"}));
    }
    // The summary is lost in this form, so it has to be checked on the builder's own answer.
    json ausgang(std::string_view werkzeug, const json& argumente) {
        return test::zeilen_oder_text(pim_vorschau_bauen(*speicher, werkzeug, argumente));
    }
};

TEST(Ortszeit, LokalUndGrenzen) {
    ::setenv("TZ", "Europe/Berlin", 1);
    EXPECT_EQ(ortszeit_text(kZeit), "14.11.2023 23:13");
    // One millisecond before the epoch is 00:59:59.999 in Berlin, an hour ahead of UTC; rounding
    // towards zero instead of down would show 01:00.
    EXPECT_EQ(ortszeit_text(-1), "01.01.1970 00:59");
    // This many milliseconds is roughly 12,675 years, which leads past the year 9999; the answer
    // is none instead of a longer date.
    EXPECT_EQ(ortszeit_text(400'000'000'000'000), std::nullopt);
}

TEST(PimVorschau, ZeilenJeWerkzeug) {
    Pimlage p;
    // An empty `kennung` counts as none, while a blank one is looked up and refused. In the long
    // calendar case the stored times come first, then the arguments in key order, so "Z" precedes
    // the lower-case keys. The value 1.5 is no whole number and stays as given; `vonMs` keeps its
    // key as the label, yet its value is shown as a time. `_kelvoOperationPreview` and `quelle`
    // get no row, and an empty `ordner` yields no target folder.
    const struct {
        const char* werkzeug;
        json argumente;
        json erwartet;
    } faelle[] = {
        {"kalender.speichern", {{"konto", "k"}, {"titel", "Neu"}}, "nicht zuständig"},
        {"kalender.speichern", {{"konto", "k"}, {"kennung", ""}}, "nicht zuständig"},
        {"kalender.termine", {{"konto", "k"}, {"kennung", "e1"}}, "nicht zuständig"},
        {"kalender.speichern", {{"kennung", "e1"}}, "Postfach für den Bezug fehlt."},
        {"kalender.speichern",
         {{"konto", "k"},
          {"kennung", "e1"},
          {"titel", "B"},
          {"beginnMs", 1.5},
          {"vonMs", kZeit},
          {"_kelvoOperationPreview", 1},
          {"Z", 1}},
         json::parse(R"([{"Postfach":"k"},{"Betroffener Eintrag":"Planung"},)"
                     R"({"Bisheriger Beginn":"14.11.2023 23:13"},)"
                     R"({"Bisheriges Ende":"15.11.2023 00:13"},{"Z":1},{"Neuer Beginn":1.5},)"
                     R"({"Neuer Titel":"B"},{"vonMs":"14.11.2023 23:13"}])")},
        {"kontakte.entfernen",
         {{"konto", "k"}, {"kennung", "c1"}},
         json::parse(R"([{"Postfach":"k"},{"Betroffener Eintrag":"Anna"},{"Angaben":""}])")},
        {"aufgaben.speichern",
         {{"konto", "k"},
          {"kennung", "t1"},
          {"erledigt", false},
          {"faelligMs", kZeit},
          {"quelle", "m1"},
          {"ordner", "tf"}},
         json::parse(R"([{"Postfach":"k"},{"Betroffener Eintrag":"Ohne Titel"},)"
                     R"({"Angaben":"Offen"},{"Zielordner":"Projekt"},{"Erledigt":false},)"
                     R"({"Neue Fälligkeit":"14.11.2023 23:13"}])")},
        {"aufgaben.verschieben",
         {{"konto", "k"}, {"kennung", "t1"}, {"ordner", "nf"}},
         "Der Zielordner ist in diesem Postfach nicht auflösbar."},
        {"notizen.verschieben",
         {{"konto", "k"}, {"kennung", "n1"}, {"ordner", ""}},
         json::parse(R"([{"Postfach":"k"},{"Betroffener Eintrag":" Idee"}])")},
        {"notizen.ordner_entfernen",
         {{"konto", "k"}, {"kennung", "nf"}},
         json::parse(R"([{"Postfach":"k"},{"Ordner":"Ablage"}])")},
        {"aufgaben.ordner_entfernen",
         {{"konto", "k"}, {"kennung", "nf"}},
         "Der betroffene Büroordner ist in diesem Postfach nicht auflösbar."},
        {"notizen.entfernen",
         {{"konto", "j"}, {"kennung", "n1"}},
         "Der betroffene Eintrag ist in diesem Postfach nicht auflösbar. Bitte neu vorbereiten."},
        {"notizen.entfernen",
         {{"konto", "k"}, {"kennung", " "}},
         "Der betroffene Eintrag ist in diesem Postfach nicht auflösbar. Bitte neu vorbereiten."},
    };
    // A refusal is compared as a JSON string and a preview as an array, so one cannot pass for the
    // other.
    for (const auto& f : faelle)
        EXPECT_EQ(p.ausgang(f.werkzeug, f.argumente), f.erwartet)
            << f.werkzeug << " " << f.argumente;
    auto v =
        pim_vorschau_bauen(*p.speicher, "kalender.absagen", {{"konto", "k"}, {"kennung", "e1"}});
    // Both layers must be checked before the summary is read: the outer one is empty for a tool
    // the builder does not handle, the inner one holds either the preview or a refusal text.
    ASSERT_TRUE(v && *v);
    EXPECT_EQ((*v)->summary, "Dieser Termin wird abgesagt; Teilnehmende werden benachrichtigt.");
}

// Invitations: mails of account "k" carrying meeting occasions.
TEST(PimVorschau, Einladungsantwort) {
    Pimlage p;
    using core::Einladungsart;
    // The empty subject leads to "Ohne Betreff", and with no sender name the address is shown on
    // both sides of the dot.
    const auto einladung = [&](std::string id, std::optional<core::Anlass> anlass) {
        auto m = store::test::nachricht(id, 1000, "in", "k");
        m.subject = "";
        m.from = core::Address{std::nullopt, "org@x.de"};
        m.anlass = std::move(anlass);
        EXPECT_TRUE(store::store_upsert_message(*p.speicher, m));
    };
    // Without `art` the event carries no invitation data, which is the half-loaded case. The
    // missing end and the blank place leave no rows in the expected preview.
    const auto termin = [](std::optional<Einladungsart> art) {
        core::anlass::Termin t{.start = kZeit, .ende = std::nullopt, .ort = " "};
        if (art) t.einladung = core::Einladung{*art, core::Zusage::offen};
        return core::Anlass(t);
    };
    einladung("offen", termin(Einladungsart::anfrage));
    einladung("abgesagt", termin(Einladungsart::absage));
    einladung("aufgabe", core::Anlass(core::anlass::Aufgabe{.faellig = kZeit}));
    einladung("halb", termin(std::nullopt));
    const auto ruf = [&](json a) { return p.ausgang("kalender.einladung_beantworten", a); };
    json ok = {{"konto", "k"},
               {"kennung", "offen"},
               {"antwort", "absagen"},
               {"kommentar", "x"},
               {"senden", false}};
    // The comment is a proper text here but gets no row, because the organiser is not told.
    EXPECT_EQ(ruf(ok),
              json::parse(R"([{"Postfach":"k"},{"Einladung":"Ohne Betreff"},)"
                          R"({"Absender":"org@x.de · org@x.de"},{"Beginn":"14.11.2023 23:13"},)"
                          R"({"Antwort":"Absagen"},{"Organisator benachrichtigen":"Nein"}])"));
    // Anything but a flag notifies the organiser; a comment of another kind is not shown.
    for (const json& senden : {json("false"), json(nullptr), json(0)}) {
        // The comment row comes last, so `back()` is enough to see that it appeared.
        ok["senden"] = senden;
        EXPECT_EQ(ruf(ok).back(), (json{{"Kommentar", "x"}})) << senden;
    }
    // `senden` still holds 0 from the loop's last pass, so the organiser is told; the numeric
    // comment adds no row, which leaves the notification row at the end.
    ok["kommentar"] = 5;
    EXPECT_EQ(ruf(ok).back(), (json{{"Organisator benachrichtigen", "Ja"}}));
    // The cases also fix the order of the checks: the account before the id, and the mail with its
    // invitation data before the answer. That is why "weg" and "halb" get their own texts although
    // `antwort` is missing. The capital letter alone makes "Zusagen" an unknown answer.
    const struct {
        json argumente;
        std::string_view text;
    } faelle[] = {
        {{{"konto", " "}, {"kennung", "offen"}}, "Postfach für die Einladung fehlt."},
        {{{"konto", "k"}, {"kennung", " "}}, "Nachrichtenkennung der Einladung fehlt."},
        {{{"konto", "k"}, {"kennung", "weg"}},
         "Die Einladungs-Mail ist in diesem Postfach nicht mehr verfügbar. Bitte öffne sie "
         "erneut."},
        {{{"konto", "k"}, {"kennung", "aufgabe"}},
         "Diese E-Mail enthält keine Besprechungsanfrage."},
        {{{"konto", "k"}, {"kennung", "m1"}}, "Diese E-Mail enthält keine Besprechungsanfrage."},
        {{{"konto", "k"}, {"kennung", "halb"}},
         "Die Einladungsangaben sind noch nicht vollständig geladen. Bitte öffne die Mail erneut "
         "und versuche es danach noch einmal."},
        {{{"konto", "k"}, {"kennung", "abgesagt"}, {"antwort", "zusagen"}},
         "Diese Terminmail kann nicht zugesagt oder abgesagt werden: Sie ist keine offene Anfrage "
         "an dich."},
        {{{"konto", "k"}, {"kennung", "offen"}, {"antwort", "Zusagen"}},
         "Unbekannte Einladungsantwort."},
        // Wrong kinds and nulls, and which of two bad arguments is named first.
        {{{"konto", 5}, {"kennung", nullptr}}, "Postfach für die Einladung fehlt."},
        {{{"konto", "k"}, {"kennung", 5}, {"antwort", 1}},
         "Nachrichtenkennung der Einladung fehlt."},
        {{{"konto", "k"}, {"kennung", "offen"}, {"antwort", nullptr}},
         "Unbekannte Einladungsantwort."},
    };
    for (const auto& f : faelle) EXPECT_EQ(ruf(f.argumente), f.text) << f.argumente;
}

}  // namespace
}  // namespace kelvo::mitarbeiter

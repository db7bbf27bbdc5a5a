#include "app/werkzeugruf/rueckfrage.hpp"

#include <gtest/gtest.h>

namespace kelvo::app::werkzeugruf {
namespace {

using nlohmann::json;

TEST(WerkzeugRueckfrage, TexteNachWerkzeugUndArgumenten) {
    const struct {
        const char* name;
        json argumente;
        const char* text;
    } faelle[] = {
        {"mail.senden",
         {{"konto", ""}, {"an", {"Vertrieb", 7, "Einkauf"}}, {"betreff", "B"}},
         "Eine Nachricht an Vertrieb, Einkauf senden — Betreff „B“. Sie verlässt damit das Haus."},
        {"mail.senden",
         {{"konto", "k"}, {"an", "x@y.de"}},
         "Eine Nachricht aus dem Postfach k an x@y.de senden — Betreff „“. Sie verlässt damit das "
         "Haus."},
        {"mail.verschieben",
         {{"kennung", "m1"}},
         "Die Nachricht m1 in einen anderen Ordner verschieben."},
        {"kalender.anlegen", {{"titel", "T"}, {"teilnehmer", {1, 2}}}, "Den Termin „T“ anlegen."},
        {"kalender.anlegen",
         {{"teilnehmer", {"a@b.de"}}},
         "Den Termin „“ anlegen und a@b.de einladen. Die Einladung geht hinaus."},
        {"planning.set_calendar_permission",
         {{"recipient", "r"}, {"role", "reviewer"}, {"calendarId", R"(["id","Team"])"}},
         "Exchange-Kalenderfreigabe für r ändern? Berechtigung: Unbekannt. Kalender: Team."},
        {"planning.set_calendar_permission",
         {{"role", "Editor"}, {"calendarId", R"(["a","b","c"])"}},
         "Exchange-Kalenderfreigabe für  ändern? Berechtigung: Bearbeiten. Kalender: "
         "[\"a\",\"b\",\"c\"]."},
        {"mail.delete_folder", json::object(), "„mail.delete_folder“ ausführen."},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(werkzeug_rueckfrage_text(f.name, f.argumente), f.text) << f.name;
}

TEST(WerkzeugRueckfrage, RechtFehlendOderWerkzeugUnbekannt) {
    const std::vector<Werkzeugrecht> lesen = {Werkzeugrecht::MailLesen};
    EXPECT_EQ((*werkzeug_recht_pruefen("mail.lesen", lesen))->name, "mail.lesen");
    EXPECT_EQ(werkzeug_recht_fehler_text(werkzeug_recht_pruefen("mail.senden", lesen).error()),
              "„mail.senden\" braucht das Recht „mail-schreiben\", und dieses Plugin hat es nicht "
              "verlangt. Es steht im Manifest, und du müsstest ihm beim Einspielen zustimmen.");
    EXPECT_EQ(werkzeug_recht_fehler_text(werkzeug_recht_pruefen("MAIL.lesen", lesen).error()),
              "Das Werkzeug „MAIL.lesen\" gibt es in dieser Fassung von Fenra Kelvo nicht.");
}

}  // namespace
}  // namespace kelvo::app::werkzeugruf

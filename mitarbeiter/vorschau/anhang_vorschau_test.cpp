#include "mitarbeiter/vorschau/anhang_vorschau.hpp"

#include <gtest/gtest.h>

#include "app/dateien/dateiname.hpp"
#include "mitarbeiter/vorschau/test_postlage.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;
using test::Postlage;

TEST(Anhangvorschau, VorbereitungUndAnzeige) {
    Postlage p;
    platform::test::Testordner ablage;
    const std::string ziel = ablage.pfad().string();
    const json a = {{"konto", "k"}, {"kennung", "m1"}, {"anhang", "a1"}, {"ordner", ziel}};
    auto v = anhangspeichern_vorschau_bauen(*p.speicher, "mail.anhang_speichern", a,
                                            Vorschaumodus::Vorbereitung);
    ASSERT_TRUE(v && *v) << (v ? (*v).error() : "nicht zuständig");
    const json wert = (*v)->als_json();
    // The first of two attachments with the same id, its name made safe.
    EXPECT_EQ(wert["attachmentName"], "Rech:nung.pdf");
    EXPECT_EQ(wert["fileName"], "Rech_nung.pdf");
    EXPECT_EQ(wert["sizeBytes"], 2048);
    EXPECT_EQ(wert["contentType"], "application/pdf");
    EXPECT_EQ(wert["rows"][1], (json{{"label", "Quellmail"}, {"value", "Lieferung"}}));
    EXPECT_EQ(wert["rows"][5], (json{{"label", "Größe"}, {"value", "2 KB (2048 Bytes)"}}));
    EXPECT_EQ(wert["rows"][7]["label"], "Dateiname beim Speichern");
    EXPECT_EQ(wert["rows"].size(), 8u);

    auto leer = a;
    leer["dateiname"] = "   ";
    EXPECT_EQ((*anhangspeichern_vorschau_bauen(*p.speicher, "mail.anhang_speichern", leer,
                                               Vorschaumodus::Vorbereitung))
                  ->zusatz["fileName"],
              "Rech_nung.pdf");

    // A protected folder is shown as given in the listing, refused when preparing.
    auto geschuetzt = a;
    geschuetzt["ordner"] = p.ordner.pfad().string();  // the data folder
    EXPECT_TRUE(*anhangspeichern_vorschau_bauen(*p.speicher, "mail.anhang_speichern", geschuetzt,
                                                Vorschaumodus::Anzeige));
    EXPECT_FALSE(*anhangspeichern_vorschau_bauen(*p.speicher, "mail.anhang_speichern", geschuetzt,
                                                 Vorschaumodus::Vorbereitung));
}

TEST(Anhangvorschau, Abweisungen) {
    Postlage p;
    platform::test::Testordner ablage;
    const std::string ziel = ablage.pfad().string();
    EXPECT_FALSE(anhangspeichern_vorschau_bauen(*p.speicher, "mail.anhang_lesen", json::object(),
                                                Vorschaumodus::Vorbereitung));
    const struct {
        json argumente;
        std::string text;
    } faelle[] = {
        {{{"konto", 1}, {"kennung", "m1"}}, "Postfach fehlt."},
        {{{"konto", "k"}}, "Nachrichtenkennung fehlt."},
        {{{"konto", "j"}, {"kennung", "m1"}, {"anhang", "a1"}},
         "Die Quellmail ist in diesem Postfach nicht mehr verfügbar."},
        // The file name is no id; the mail is looked at before the folder.
        {{{"konto", "k"}, {"kennung", "m1"}, {"anhang", "bild.png"}},
         "Der Anhang ist in dieser Quellmail nicht mehr verfügbar."},
        {{{"konto", "k"},
          {"kennung", "m1"},
          {"anhang", "a2"},
          {"ordner", ziel},
          {"dateiname", "b.exe"}},
         app::gesperrte_endung_text("b.exe", "exe")},
    };
    for (const auto& f : faelle) {
        auto v = anhangspeichern_vorschau_bauen(*p.speicher, "mail.anhang_speichern", f.argumente,
                                                Vorschaumodus::Vorbereitung);
        ASSERT_TRUE(v) << f.argumente;
        ASSERT_FALSE(*v) << f.argumente;
        EXPECT_EQ((*v).error(), f.text) << f.argumente;
    }
}

}  // namespace
}  // namespace kelvo::mitarbeiter

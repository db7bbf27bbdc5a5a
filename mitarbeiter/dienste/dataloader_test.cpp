#include "mitarbeiter/dienste/dataloader.hpp"

#include <gtest/gtest.h>

#include "app/anbindungen/schluessel.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::mitarbeiter {
namespace {

std::optional<std::string> gespeichert(const std::filesystem::path& ordner) {
    auto db = mitarbeiter_db_oeffnen(ordner);
    return *meta_lesen(*db, "dataloader");
}

TEST(Dataloader, EinstellungenUndSchluessel) {
    platform::test::Testordner ordner;
    platform::SchluesselbundImSpeicher bund;
    const auto e = *core::json::from_json<app::DataloaderEinstellungen>(
        R"([true,"http://intern.example/v1/dataloader/",true])");
    ASSERT_TRUE(dataloader_einstellungen_ablegen(bund, ordner.pfad(), e, "k1", false));
    EXPECT_EQ(
        gespeichert(ordner.pfad()),
        R"({"aktiv":true,"basisUrl":"http://intern.example/v1/dataloader/","httpErlaubt":true})");
    EXPECT_EQ(*app::anbindungsschluessel_lesen(bund, ordner.pfad(), app::kDataloaderKennung), "k1");
    // Neither a key nor deleting: the stored key stays.
    ASSERT_TRUE(dataloader_einstellungen_ablegen(bund, ordner.pfad(), {}, std::nullopt, false));
    EXPECT_EQ(*app::anbindungsschluessel_lesen(bund, ordner.pfad(), app::kDataloaderKennung), "k1");
    // Deleting wins over a given key.
    ASSERT_TRUE(dataloader_einstellungen_ablegen(bund, ordner.pfad(), {}, "k2", true));
    EXPECT_EQ(*app::anbindungsschluessel_lesen(bund, ordner.pfad(), app::kDataloaderKennung),
              std::nullopt);
    // A refused key leaves the settings as they were.
    const auto vorher = gespeichert(ordner.pfad());
    EXPECT_EQ(
        dataloader_einstellungen_ablegen(bund, ordner.pfad(), e, std::string(32'001, 'x'), false)
            .error()
            .text,
        "Der Verbindungsschlüssel ist leer, zu lang oder enthält Zeilenumbrüche.");
    EXPECT_EQ(gespeichert(ordner.pfad()), vorher);
    EXPECT_FALSE(core::json::from_json<app::DataloaderEinstellungen>(R"({"aktiv":true,"x":1})"));
    EXPECT_FALSE(
        core::json::from_json<app::DataloaderEinstellungen>(R"({"aktiv":true,"aktiv":true})"));
    EXPECT_FALSE(core::json::from_json<app::DataloaderEinstellungen>(R"([true,"a",false,1])"));
}

// The address is checked first, whatever `aktiv` says; a refusal stores neither the settings
// nor the key.
TEST(Dataloader, AdressePruefenVorDemAblegen) {
    constexpr std::string_view ungueltig = "Ungültige OpenDataLoader-Adresse.";
    constexpr std::string_view https =
        "OpenDataLoader braucht HTTPS und eine Adresse ohne Zugangsdaten, Suchparameter oder "
        "Fragment.";
    const struct {
        const char* adresse;
        bool http;
        std::string_view fehler;  // empty: accepted
    } faelle[] = {
        {"https://dienst.example/v1/dataloader", false, ""},
        {"http://intern.example/v1/dataloader", true, ""},
        {"http://intern.example/v1/dataloader", false, https},
        {"https://nutzer:geheim@dienst.example/v1", false, https},
        {"https://nutzer@dienst.example/v1", false, https},
        {"https://dienst.example/v1?schluessel=1", false, https},
        {"https://dienst.example/v1?", false, https},
        {"https://dienst.example/v1#teil", false, https},
        {"ftp://dienst.example/v1", true, https},
        {"dienst.example/v1", false, ungueltig},
        {"", false, ungueltig},
        {"https://", false, ungueltig},
    };
    for (const auto& f : faelle) {
        platform::test::Testordner ordner;
        platform::SchluesselbundImSpeicher bund;
        const app::DataloaderEinstellungen e{.aktiv = false, .basisUrl = f.adresse,
                                             .httpErlaubt = f.http};
        auto r = dataloader_einstellungen_ablegen(bund, ordner.pfad(), e, "k1", false);
        if (f.fehler.empty()) {
            EXPECT_TRUE(r) << f.adresse;
            continue;
        }
        ASSERT_FALSE(r) << f.adresse;
        EXPECT_EQ(r.error().text, f.fehler) << f.adresse;
        EXPECT_EQ(gespeichert(ordner.pfad()), std::nullopt) << f.adresse;
        EXPECT_EQ(*app::anbindungsschluessel_lesen(bund, ordner.pfad(), app::kDataloaderKennung),
                  std::nullopt)
            << f.adresse;
    }
}

TEST(Dataloader, StandMitVorgabenUndSchluesselkennzeichen) {
    platform::test::Testordner ordner;
    platform::SchluesselbundImSpeicher bund;
    const auto als_json = [&] {
        return core::json::to_json(*dataloader_stand_lesen(bund, ordner.pfad()));
    };
    const std::string vorgabe = std::string(R"({"einstellungen":{"aktiv":false,"basisUrl":")") +
                                std::string(app::kDataloaderStandardadresse) +
                                R"(","httpErlaubt":false},"hatSchluessel":false})";
    EXPECT_EQ(als_json(), vorgabe);
    // Unreadable stored texts read as the defaults, silently.
    for (const char* kaputt : {"kein json", R"({"aktiv":true,"x":1})", R"([true,"a",false,1])",
                               R"({"aktiv":"ja"})"}) {
        auto db = mitarbeiter_db_oeffnen(ordner.pfad());
        ASSERT_TRUE(meta_schreiben(*db, "dataloader", kaputt));
        EXPECT_EQ(als_json(), vorgabe) << kaputt;
    }
    const app::DataloaderEinstellungen e{.aktiv = true, .basisUrl = "http://intern.example/x",
                                         .httpErlaubt = true};
    ASSERT_TRUE(dataloader_einstellungen_ablegen(bund, ordner.pfad(), e, "geheim-1", false));
    const auto mit = als_json();
    EXPECT_EQ(mit,
              R"({"einstellungen":{"aktiv":true,"basisUrl":"http://intern.example/x","httpErlaubt":true},"hatSchluessel":true})");
    EXPECT_EQ(mit.find("geheim-1"), std::string::npos);
    ASSERT_TRUE(dataloader_einstellungen_ablegen(bund, ordner.pfad(), e, std::nullopt, true));
    EXPECT_FALSE(dataloader_stand_lesen(bund, ordner.pfad())->hatSchluessel);
}

}  // namespace
}  // namespace kelvo::mitarbeiter

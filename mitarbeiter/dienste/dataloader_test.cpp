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

}  // namespace
}  // namespace kelvo::mitarbeiter

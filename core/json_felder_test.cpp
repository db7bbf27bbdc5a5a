#include "core/json_felder.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>

namespace kelvo::core::json {
namespace {

// Anything but a text under the key of an object counts as none.
TEST(Textfeld, NurEinTextUnterDemSchluessel) {
    struct Fall {
        const char* wert;
        std::optional<std::string> text;
        bool leer = false;  // blank: no text for `nichtleerer_text`
    };
    const Fall faelle[] = {
        {R"({"k":"Wert"})", "Wert"},      {R"({"k":""})", "", true},
        {R"({"k":" a "})", " a "},        {R"({"k":" \t\n"})", " \t\n", true},
        {R"({"k":null})", std::nullopt},  {R"({"k":1})", std::nullopt},
        {R"({"k":["a"]})", std::nullopt}, {R"({"x":"a"})", std::nullopt},
        {R"(["k","a"])", std::nullopt},   {R"("k")", std::nullopt},
    };
    for (const auto& f : faelle) {
        const auto wert = nlohmann::json::parse(f.wert);
        const auto* text = textfeld(wert, "k");
        EXPECT_EQ(text ? std::optional<std::string>(*text) : std::nullopt, f.text) << f.wert;
        EXPECT_EQ(feld(wert, "k") != nullptr, wert.is_object() && wert.contains("k")) << f.wert;
        EXPECT_EQ(text_oder_leer(wert, "k"), f.text.value_or("")) << f.wert;
        EXPECT_EQ(textkopie(wert, "k"), f.text) << f.wert;
        EXPECT_EQ(nichtleerer_text(wert, "k"), f.leer ? std::nullopt : f.text) << f.wert;
    }
}

}  // namespace
}  // namespace kelvo::core::json

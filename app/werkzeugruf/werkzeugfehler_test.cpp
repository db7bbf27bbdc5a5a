#include "app/werkzeugruf/werkzeugfehler.hpp"

#include <gtest/gtest.h>

#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/testdata/ajv_orakel.hpp"

namespace kelvo::app::werkzeugruf {
namespace {

using nlohmann::json;

json schema_von(std::string_view name) {
    return json::parse(kern_werkzeugdefinition_finden(name)->schema);
}

std::string pruefung(std::string_view name, const char* argumente) {
    auto r = werkzeugargumente_pruefen(schema_von(name), json::parse(argumente));
    return r ? "ok" : r.error();
}

TEST(Werkzeugargumente, DeutscheBeschreibungDerFehler) {
    const std::vector<std::tuple<std::string_view, const char*, std::string>> faelle = {
        {"mail.lesen", "{}",
         R"(Werkzeugargumente passen nicht zum Schema. Argumentobjekt: Pflichtfeld „kennung“ fehlt.)"},
        {"mail.lesen", R"({"kennung":5})",
         "Werkzeugargumente passen nicht zum Schema. Feld /kennung: Falscher Datentyp; "
         "erwartet: ein Text."},
        {"mail.move_folder", R"({"konto":"a","folder":"f","x":1})",
         "Werkzeugargumente passen nicht zum Schema. Argumentobjekt: Unbekannte Felder; "
         "erlaubte Felder: folder, konto, parent."},
        // Two unknown fields fail one clause, said once.
        {"mail.move_folder", R"({"konto":"a","folder":"f","x":1,"y":2})",
         "Werkzeugargumente passen nicht zum Schema. Argumentobjekt: Unbekannte Felder; "
         "erlaubte Felder: folder, konto, parent."},
        {"mail.senden",
         R"({"an":["x@y.de"],"betreff":"b","text":"t","anhaenge":[{"kennung":"k","anhang":"a","zu":1}]})",
         "Werkzeugargumente passen nicht zum Schema. Feld /anhaenge/0: Unbekannte Felder; "
         "erlaubte Felder: anhang, kennung, konto."},
        {"kontakte.speichern", R"({"name":"n","anschrift":5})",
         "Werkzeugargumente passen nicht zum Schema. Feld /anschrift: Falscher Datentyp; "
         "erwartet: ein Objekt oder leer (null)."},
        {"mail.senden", R"({"an":"x@y.de","betreff":"b","text":"t"})",
         "Werkzeugargumente passen nicht zum Schema. Feld /an: Falscher Datentyp; "
         "erwartet: eine Liste."},
        {"office.set_calendar_color", R"({"konto":"a","color":"rot"})",
         "Werkzeugargumente passen nicht zum Schema. Feld /color: Vorgabe pattern nicht erfüllt."},
        {"mail.lesen", R"({"kennung":"k","weiter":1})", "ok"},
        {"zeit.umrechnen", "{}", "ok"},
        {"mail.lesen", "[]", "Werkzeugargumente sind ungültig oder zu groß."},
        {"mail.lesen", R"("text")", "Werkzeugargumente sind ungültig oder zu groß."},
        {"mail.lesen", "null", "Werkzeugargumente sind ungültig oder zu groß."},
    };
    for (const auto& [name, argumente, text] : faelle)
        EXPECT_EQ(pruefung(name, argumente), text) << name << " " << argumente;
}

TEST(Werkzeugargumente, VierBeschreibungenGroesseSchemaUndPfad) {
    // Six errors, four described.
    const json s = json::parse(
        R"({"type":"object","properties":{"a":{"type":"string"},"b":{"type":"string"},"c":{"type":"string"}},"required":["d","e","f"]})");
    auto r = werkzeugargumente_pruefen(s, json::parse(R"({"a":1,"b":2,"c":3})"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              "Werkzeugargumente passen nicht zum Schema. Feld /a: Falscher Datentyp; erwartet: "
              "ein Text; Feld /b: Falscher Datentyp; erwartet: ein Text; Feld /c: "
              "Falscher Datentyp; erwartet: ein Text; Argumentobjekt: Pflichtfeld „d“ "
              "fehlt.");
    EXPECT_EQ(r.error().back(), '.');
    EXPECT_EQ(r.error().find(".."), std::string::npos);

    // Exactly 256,000 bytes pass; one more does not.
    const json leer = json::parse(R"({"type":"object"})");
    const std::string rahmen = R"({"a":""})";
    json gross{{"a", std::string(max_argumentgroesse - rahmen.size(), 'x')}};
    EXPECT_TRUE(werkzeugargumente_pruefen(leer, gross));
    gross["a"] = gross["a"].get<std::string>() + "x";
    EXPECT_EQ(werkzeugargumente_pruefen(leer, gross).error(), argumente_ungueltig_text);

    // Too deep arguments are refused like too large ones, never a crash.
    json tief = json::object();
    for (int i = 0; i < 200; ++i) tief = json{{"a", tief}};
    EXPECT_EQ(werkzeugargumente_pruefen(leer, tief).error(), argumente_ungueltig_text);

    for (const char* ungueltig : {R"({"type":"objekt"})", R"({"required":"x"})",
                                  R"({"minLength":-1})", R"({"pattern":"(?<=a)b"})"})
        EXPECT_EQ(werkzeugargumente_pruefen(json::parse(ungueltig), json::object()).error(),
                  schema_ungueltig_text)
            << ungueltig;

    // A key with a line break is shown without it; a long path is cut to 160 characters.
    EXPECT_EQ(pfadtext_bereinigen("/a\nb\x7f"), "/ab");
    std::string lang = "/";
    for (int i = 0; i < 200; ++i) lang += "ä";
    EXPECT_EQ(pfadtext_bereinigen(lang).size(), 1 + 159 * 2);
}

TEST(Werkzeugfehler, TexteDerVarianten) {
    EXPECT_EQ(werkzeugfehler_text(Werkzeugfehler::huellenwerkzeug("dateien.lesen")),
              "„dateien.lesen“ bedient die Hülle, nicht der Kern.");
    EXPECT_EQ(werkzeugfehler_text(Werkzeugfehler::meldung("Text.")), "Text.");
    EXPECT_EQ(werkzeugfehler_text(Werkzeugfehler::app(AppError::not_found("7"))),
              "Nachricht 7 nicht gefunden");
}

// A wrong value for a property schema, by its type.
json falsch(const json& p) {
    const auto& t = p.value("type", json("string"));
    if (t.is_array()) return 5;
    return t == "string" ? json(5) : json("x");
}

// Every table schema against typical faults of a model's call, checked against ajv.
TEST(Werkzeugargumente, TabellenschemasWieAjv) {
    std::vector<std::pair<json, json>> faelle;
    for (const auto& w : KERN_WERKZEUGE) {
        const json s = json::parse(w.schema);
        faelle.emplace_back(s, json::object());
        faelle.emplace_back(s, json{{"zusatzFeld", 1}});
        for (const auto& [k, p] : s["properties"].items()) {
            faelle.emplace_back(s, json{{k, falsch(p)}});
            if (p.contains("enum")) faelle.emplace_back(s, json{{k, "falsch"}});
            if (p.contains("pattern")) faelle.emplace_back(s, json{{k, "#12"}});
            if (p.contains("minimum"))
                faelle.emplace_back(s, json{{k, p["minimum"].get<int>() - 1}});
            if (p.contains("maxLength")) faelle.emplace_back(s, json{{k, ""}});
            if (!p.contains("items")) continue;
            const json& items = p["items"];
            faelle.emplace_back(s, json{{k, json::array({falsch(items)})}});
            if (items.contains("properties"))
                faelle.emplace_back(s, json{{k, json::array({json{{"zu", 1}}})}});
            if (p.contains("maxItems"))
                faelle.emplace_back(
                    s, json{{k, json(p["maxItems"].get<std::size_t>() + 1,
                                     items.value("type", "") == "string" ? json("x")
                                                                         : json::object())}});
            if (p.contains("minItems")) faelle.emplace_back(s, json{{k, json::array()}});
        }
    }
    core::test::wie_ajv(faelle);
}

}  // namespace
}  // namespace kelvo::app::werkzeugruf

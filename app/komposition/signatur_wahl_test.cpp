/*
 * Pins down the order in which signatures are chosen, the lookup of the source mail and the
 * alignment of HTML and text. The selection tests go through a helper that turns the nested result
 * into one string, so a refusal, no signature and a chosen name can be compared alike. The JSON
 * tests feed literal arguments and compare values or the whole dump.
 */
#include "app/komposition/signatur_wahl.hpp"

#include <gtest/gtest.h>

namespace kelvo::app {
namespace {

SignaturDto sig(std::string name, std::optional<std::string> konto, bool standard = false,
                bool antwort = false) {
    return SignaturDto{std::move(name), "<p>" + name + "</p>", std::move(konto), standard, antwort};
}

// Three outcomes in one string: the refusal with its text, "keine" for no signature, else the
// name.
std::string wahl(const std::vector<SignaturDto>& liste, std::string_view konto, bool antwort,
                 std::optional<std::string_view> name) {
    auto r = signatur_waehlen(liste, konto, antwort, name);
    if (!r) return "Fehler: " + r.error();
    return *r ? (*r)->name : "keine";
}

TEST(SignaturWahl, VorgabenNamenUndKonten) {
    const std::vector<SignaturDto> liste = {
        sig("allgemein-antwort", std::nullopt, false, true), sig("fremd", "andere@x.de", true),
        sig("eigen", " Ich@X.de ", true), sig("none", std::nullopt)};
    // "eigen" is bound but no reply default, so the general reply default wins before the new-mail
    // defaults are tried.
    EXPECT_EQ(wahl(liste, "ich@x.de", true, std::nullopt), "allgemein-antwort");
    EXPECT_EQ(wahl(liste, "ich@x.de", false, std::nullopt), "eigen");
    EXPECT_EQ(wahl(liste, "ich@x.de", false, "auto"), "eigen");
    EXPECT_EQ(wahl(liste, "ich@x.de", false, "  "), "eigen");
    // The list holds a signature named "none"; "keine" shows that the keyword comes first.
    EXPECT_EQ(wahl(liste, "ich@x.de", false, "none"), "keine");
    EXPECT_EQ(wahl(liste, "ich@x.de", false, " none "), "keine");
    EXPECT_EQ(wahl(liste, "ich@x.de", false, "fremd"),
              "Fehler: Diese Signatur ist für das gewählte Postfach nicht eingerichtet.");
    // Names are compared with case, unlike accounts.
    EXPECT_EQ(wahl(liste, "ich@x.de", false, "Eigen"),
              "Fehler: Diese Signatur ist für das gewählte Postfach nicht eingerichtet.");
    // Without any default the first account-bound one, else none.
    const std::vector<SignaturDto> ohne = {sig("allgemein", std::nullopt), sig("gebunden", "k")};
    EXPECT_EQ(wahl(ohne, "K", false, std::nullopt), "gebunden");
    // For "x" only the general entry is a candidate, and without a default flag it is not picked.
    EXPECT_EQ(wahl(ohne, "x", false, std::nullopt), "keine");
}

TEST(SignaturWahl, Quellmail) {
    using nlohmann::json;
    EXPECT_EQ(quellmail_kennung(json::parse(R"({"antwortAuf":"a","weiterleitungVon":"w"})")), "a");
    EXPECT_EQ(quellmail_kennung(json::parse(R"({"antwortAuf":"  ","weiterleitungVon":"w"})")), "w");
    // A number is passed over like a missing field.
    EXPECT_EQ(quellmail_kennung(json::parse(R"({"antwortAuf":5})")), std::nullopt);
    EXPECT_EQ(quellmail_kennung(json::parse("[]")), std::nullopt);
}

TEST(SignaturWahl, HtmlUndTextAngleichen) {
    const struct {
        const char* name;
        const char* vorher;
        const char* nachher;
    } faelle[] = {
        {"a whole document typed as text",
         R"({"text":"  <html><body><p>Hallo</p></body></html> "})",
         R"({"html":"<html><body><p>Hallo</p></body></html>","text":"Hallo"})"},
        {"explicit HTML wins", R"({"text":"alt","html":"<p>Neu</p>"})",
         R"({"html":"<p>Neu</p>","text":"Neu"})"},
        {"blank HTML and plain text", R"({"text":"Hallo","html":"  "})",
         R"({"html":"  ","text":"Hallo"})"},
        {"HTML no string", R"({"text":"Hallo","html":3})", R"({"html":3,"text":"Hallo"})"},
        {"no object", "[1]", "[1]"},
    };
    for (const auto& f : faelle) {
        auto a = nlohmann::json::parse(f.vorher);
        html_und_text_angleichen(a);
        // The dump sorts object keys, so "html" stands before "text" whatever the input order.
        EXPECT_EQ(a.dump(), f.nachher) << f.name;
    }
}

}  // namespace
}  // namespace kelvo::app

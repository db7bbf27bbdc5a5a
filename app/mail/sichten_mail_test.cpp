#include "app/mail/sichten_mail.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kelvo::app {
namespace {

// The interface reads a whole message by these keys in this order; the row it
// holds must not show as a nested object. Every field is set so that none hides
// behind a default.
TEST(SichtenMail, MailDtoKeysInWireOrderInBothForms) {
    MailDto m;
    m.zeile = MailZeileDto{
        "m1",   "inbox",     "t1",
        "Anna", "anna@x.de", "A",
        "Bob",  "Plan",      "Hallo",
        5000,   true,        true,
        true,   "allen",     AnlassDto{"termin", 1, 2, "Raum", "anfrage", "offen", true},
        {"Rot"}};
    m.body = {"Hallo", "zweiter"};
    m.html = "<p>Hallo</p>";
    m.anListe = {core::Address{"Bob", "bob@x.de"}};
    m.ccListe = {core::Address{std::nullopt, "c@x.de"}};
    m.anhaenge = {AnhangDto{"1", "plan.pdf", 3, "application/pdf"}};

    constexpr std::string_view objekt =
        R"({"id":"m1","folder":"inbox","thread":"t1","fromLabel":"Anna","fromEmail":"anna@x.de",)"
        R"("initials":"A","an":"Bob","subject":"Plan","preview":"Hallo","receivedAt":5000,)"
        R"("isRead":true,"isFlagged":true,"hasAttachments":true,"antwort":"allen",)"
        R"("anlass":{"art":"termin","start":1,"ende":2,"ort":"Raum","einladung":"anfrage",)"
        R"("zusage":"offen","beantwortbar":true},"kategorien":["Rot"],"body":["Hallo","zweiter"],)"
        R"("html":"<p>Hallo</p>","anListe":[{"name":"Bob","email":"bob@x.de"}],)"
        R"("ccListe":[{"name":null,"email":"c@x.de"}],)"
        R"("anhaenge":[{"id":"1","name":"plan.pdf","groesse":3,"art":"application/pdf"}]})";
    constexpr std::string_view array =
        R"(["m1","inbox","t1","Anna","anna@x.de","A","Bob","Plan","Hallo",5000,true,true,true,)"
        R"("allen",["termin",1,2,"Raum","anfrage","offen",true],["Rot"],["Hallo","zweiter"],)"
        R"("<p>Hallo</p>",[["Bob","bob@x.de"]],[[null,"c@x.de"]],)"
        R"([["1","plan.pdf",3,"application/pdf"]]])";

    EXPECT_EQ(core::json::to_json(m), objekt);
    EXPECT_EQ(core::json::from_json<MailDto>(objekt).value(), m);
    EXPECT_EQ(core::json::from_json<MailDto>(array).value(), m);
    EXPECT_EQ(core::json::from_value<MailDto>(core::json::to_value(m)).value(), m);
    const std::string ohne_anhaenge = std::string(array.substr(0, array.rfind(",[["))) + "]";
    EXPECT_EQ(core::json::from_json<MailDto>(ohne_anhaenge).error().text(),
              "invalid length 20, expected struct MailDto with 21 elements at line 1 column " +
                  std::to_string(ohne_anhaenge.size()));
}

}  // namespace
}  // namespace kelvo::app

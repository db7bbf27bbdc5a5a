#include "app/mail/mailansicht.hpp"

#include <gtest/gtest.h>

namespace kelvo::app {
namespace {

// The co-worker takes a digest of these bytes: only the quotation mark, the
// backslash and control characters are escaped, "/" and umlauts stay, and
// absent values are written as null rather than left out.
TEST(Mailansicht, TextFormEscapesOnlyWhatJsonNeeds) {
    MailDto m;
    m.zeile.id = "m/1";
    m.zeile.subject = "Über \"Plan\"\tA\\B\x1f";
    m.zeile.fromLabel = "Jörg";
    std::string text = "[";
    mailansicht_json_text(m, text);
    EXPECT_EQ(text,
              R"([{"id":"m/1","folder":"","thread":"","fromLabel":"Jörg","fromEmail":"",)"
              R"("initials":"","an":"","subject":"Über \"Plan\"\tA\\B\u001f","preview":"",)"
              R"("receivedAt":0,"isRead":false,"isFlagged":false,"hasAttachments":false,)"
              R"("antwort":"","anlass":null,"kategorien":[],"body":[],"html":null,"anListe":[],)"
              R"("ccListe":[],"anhaenge":[]})");
    const auto wert = mailansicht_json_wert(m);
    EXPECT_EQ(wert.size(), 21u);
    EXPECT_TRUE(wert["html"].is_null());
    EXPECT_EQ(wert["subject"], m.zeile.subject);
}

}  // namespace
}  // namespace kelvo::app

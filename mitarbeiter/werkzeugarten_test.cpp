/*
 * Checks the name lookups and the attachment test without any real module: a lambda stands in for
 * the file module's definitions, and mail arguments are parsed from short JSON texts. The cases
 * lean on near misses, since a wrong true is as much a failure as a wrong false.
 */
#include "mitarbeiter/werkzeugarten.hpp"

#include <gtest/gtest.h>

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

TEST(Werkzeugarten, NamenGenau) {
    EXPECT_TRUE(ist_office_dokument_werkzeug("documents.compare"));
    EXPECT_TRUE(ist_office_dokument_werkzeug("documents.create_presentation"));
    // A trailing space, a capital letter and, further down, a bare prefix must all miss, which
    // rules out trimming, case folding and prefix matching.
    EXPECT_FALSE(ist_office_dokument_werkzeug("documents.compare "));
    EXPECT_FALSE(ist_office_dokument_werkzeug("Documents.compare"));
    EXPECT_TRUE(ist_arbeitsplan_werkzeug("briefing.einstellen"));
    EXPECT_TRUE(ist_rueckfrage_werkzeug("rueckfragen.liste"));
    EXPECT_FALSE(ist_rueckfrage_werkzeug("rueckfragen"));
}

// A module's test follows its current definitions: a tool it stops offering is no longer one.
TEST(Werkzeugarten, DefinitionslistenJeAufruf) {
    Werkzeugdelegaten d;
    EXPECT_FALSE(ist_datei_werkzeug(d, "files.read"));
    bool angeboten = true;
    // The lambda captures `angeboten` by reference, so flipping the flag changes the next lookup
    // without setting the delegate again.
    d.datei_definitionen = [&] {
        // The entry whose name is 5 sits before `files.read`, so the search has to step over it
        // without throwing to reach the match.
        std::vector<json> l{{{"name", "files.roots"}}, {{"name", 5}}};
        if (angeboten) l.push_back({{"name", "files.read"}});
        return l;
    };
    EXPECT_TRUE(ist_datei_werkzeug(d, "files.read"));
    angeboten = false;
    EXPECT_FALSE(ist_datei_werkzeug(d, "files.read"));
    EXPECT_TRUE(ist_datei_werkzeug(d, "files.roots"));
    EXPECT_FALSE(ist_desktop_werkzeug(d, "files.roots"));
}

TEST(Werkzeugarten, MailMitAnhaengen) {
    // The first row is true through the second list alone, and the last is false because of its
    // name despite a filled list.
    const std::vector<std::tuple<std::string_view, std::string_view, bool>> faelle = {
        {"mail.senden", R"({"anhaenge":[],"dokumentAnhaenge":[1]})", true},
        {"mail.senden", R"({"anhaenge":[],"dokumentAnhaenge":[]})", false},
        {"mail.senden", "{}", false},
        {"mail.entwurf", R"({"anhaenge":{"a":1}})", false},
        {"mail.revise_draft", R"({"anhaenge":["x"]})", true},
        {"mail.anhang_speichern", R"({"anhaenge":["x"]})", false},
    };
    for (const auto& [name, a, erwartet] : faelle)
        EXPECT_EQ(mail_mit_anhaengen(name, json::parse(a)), erwartet) << name << a;
}

}  // namespace
}  // namespace kelvo::mitarbeiter

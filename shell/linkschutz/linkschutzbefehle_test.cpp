/*
 * Checks the link-protection commands from the outside: JSON arguments go in through the
 * dispatcher, and both the answer text and the database rows are compared. The rows are read by
 * the separate sqlite3 program, so the checks do not rely on the code under test.
 */
#include "shell/linkschutz/linkschutzbefehle.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include "shell/testdata/befehlsaufruf.hpp"

namespace kelvo::shell {
namespace {

using platform::Antwortart;
using test::Ergebnis;

class Linkschutzbefehle : public test::Befehlsumgebung {
  protected:
    void SetUp() override {
        // The state is registered before the commands are set up, because they take it from the
        // registry.
        zustaende_->verwalten(linkschutz_);
        aufbauen(&linkschutzbefehle_eintragen);
    }

    // The rows as the sqlite3 program prints them.
    std::string sqlite3(const std::string& sql) {
        // Path and statement stand between single quotes for the shell, so neither may contain
        // one. Error output is merged in, so a failed query shows up in the compared text.
        const std::string befehl =
            "sqlite3 '" + linkschutz_->pfad.string() + "' '" + sql + "' 2>&1";
        std::FILE* rohr = ::popen(befehl.c_str(), "r");
        std::string aus;
        char puffer[256];
        while (rohr && std::fgets(puffer, sizeof puffer, rohr)) aus += puffer;
        // A pipe that could not be opened gives an empty string, which then fails the comparison.
        if (rohr) ::pclose(rohr);
        return aus;
    }

    std::shared_ptr<app::Linkschutz> linkschutz_ = app::linkschutz_neu(ordner_);
};

// A fresh folder before any feed run: all nine members with their nulls, and the new row.
TEST_F(Linkschutzbefehle, FrischerOrdner) {
    // The whole answer is compared as text, so the order of the members counts too.
    EXPECT_EQ(rufen("check_mail_link", R"({"url":"https://beispiel.de/"})"),
              (Ergebnis{Antwortart::erfolg,
                        R"({"status":"unavailable","excludedDomain":null,"stale":true,)"
                        R"("feedUpdatedAt":null,"lastUpdatedAt":null,"nextUpdateAt":0,)"
                        R"("entryCount":0,"updating":false,"error":null})"}));
    // The program prints NULL as nothing between the bars.
    EXPECT_EQ(sqlite3("SELECT * FROM feed_state"), "1|||0|0|0|||\n");
    EXPECT_EQ(rufen("get_link_domain_exceptions"), (Ergebnis{Antwortart::erfolg, "[]"}));
}

// Arguments of the wrong shape are refused before the command runs; nothing is stored.
TEST_F(Linkschutzbefehle, FalscheArgumente) {
    // A valid rule is stored first, so that a refused save which emptied or replaced the list
    // would be noticed.
    ASSERT_EQ(rufen("save_link_domain_exceptions",
                    R"({"rules":[{"domain":"alt.de","includeSubdomains":false}]})")
                  .art,
              Antwortart::erfolg);
    // In order: a missing member, a number for a boolean, an unknown member, a repeated member, an
    // object for the list, and no rules at all.
    for (const char* falsch :
         {R"({"rules":[{"domain":"b.de"}]})",
          R"({"rules":[{"domain":"b.de","includeSubdomains":1}]})",
          R"({"rules":[{"domain":"b.de","includeSubdomains":true,"x":0}]})",
          R"({"rules":[{"domain":"b.de","includeSubdomains":true,"domain":"c.de"}]})",
          R"({"rules":{}})", R"({})"})
        EXPECT_EQ(rufen("save_link_domain_exceptions", falsch).art, Antwortart::fehler) << falsch;
    EXPECT_EQ(rufen("check_mail_link", R"({"url":5})").art, Antwortart::fehler);
    EXPECT_EQ(sqlite3("SELECT * FROM domain_exceptions"), "alt.de|0\n");
    // These arguments have the right shape, so the refusal comes from the operation: b.de and B.DE
    // count as the same domain.
    EXPECT_EQ(
        rufen("save_link_domain_exceptions",
              R"({"rules":[{"domain":"b.de","includeSubdomains":true},)"
              R"({"domain":"B.DE","includeSubdomains":false}]})"),
        (Ergebnis{Antwortart::fehler, R"("Diese Domain steht bereits in der Ausnahmeliste.")"}));
    EXPECT_EQ(
        rufen("check_mail_link", R"({"url":"ftp://x"})"),
        (Ergebnis{Antwortart::fehler, R"("Nur HTTP- und HTTPS-Adressen können geprüft werden.")"}));
}

}  // namespace
}  // namespace kelvo::shell

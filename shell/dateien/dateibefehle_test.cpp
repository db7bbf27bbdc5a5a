#include "shell/dateien/dateibefehle.hpp"

#include <gtest/gtest.h>

#include "app/laufzeit/sperren.hpp"
#include "core/json.hpp"
#include "shell/testdata/befehlsaufruf.hpp"

namespace kelvo::shell {
namespace {

using platform::Antwortart;
using test::Ergebnis;

class Dateibefehle : public test::Befehlsumgebung {
  protected:
    void SetUp() override { aufbauen(&dateibefehle_eintragen); }
};

// The outbox-order state the undo asks for: an unknown mark is no failure, and the reader's
// failures reach the bridge with their kind, which answers them as their text: the store's
// under "Speicher: ", a poisoned reader the core's sentence alone.
TEST_F(Dateibefehle, AuftragsstandUndDieFehlerDesLesers) {
    EXPECT_EQ(
        rufen("auftrag_stand", R"({"marke":"weg"})"),
        (Ergebnis{Antwortart::erfolg, R"({"vorhanden":false,"erledigt":false,"kennung":""})"}));
    EXPECT_EQ(rufen("auftrag_verwerfen", R"({"marke":"weg"})"),
              (Ergebnis{Antwortart::erfolg, "false"}));
    {
        auto s = state_->leser->sperren();
        ASSERT_TRUE(s);
        ASSERT_TRUE((*s)->db().ausfuehren("ALTER TABLE outbox RENAME TO outbox_weg"));
    }
    for (const char* befehl : {"auftrag_stand", "auftrag_verwerfen"}) {
        const auto r = rufen(befehl, R"({"marke":"weg"})");
        EXPECT_EQ(r.art, Antwortart::fehler) << befehl;
        EXPECT_TRUE(r.json.starts_with(R"("Speicher: )")) << befehl << ": " << r.json;
    }
    state_->leser->sperren()->vergiften();
    for (const char* befehl : {"auftrag_stand", "auftrag_verwerfen"})
        EXPECT_EQ(rufen(befehl, R"({"marke":"weg"})"),
                  (Ergebnis{Antwortart::fehler, core::json::quote(app::kKernUnklar)}))
            << befehl;
}

}  // namespace
}  // namespace kelvo::shell

// A follow-up that still waits for the core when the program ends keeps neither the flush list
// nor the core alive: its timer lives in the flush list, so a follow-up holding that list would
// hold itself, and the core with its stores would never be closed.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/konten/geteiltes_postfach.hpp"
#include "app/konten/konten.hpp"
#include "app/laufzeit/testdata/test_anbieter.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "app/mail/versand/postausgang_nachlauf.hpp"
#include "core/laufzeit.hpp"

namespace kelvo::app {
namespace {

struct Start {
    std::string name;
    std::function<void(Betrieb&, core::Laufzeit&, Kernzustand&)> starten;
};

TEST(Nachlaufgriff, EinWartenderNachlaufHaeltDenBetriebNichtUeberSeinEnde) {
    const std::vector<Start> starts = {
        {"Erstabgleich eines freigegebenen Postfachs",
         [](Betrieb& b, core::Laufzeit& l, Kernzustand&) { freigabe_erstabgleich(b, &l, "a"); }},
        {"Versand",
         [](Betrieb& b, core::Laufzeit& l, Kernzustand&) {
             postausgang_nachlauf_starten(b, &l, Nachlaufart::versand);
         }},
        {"Postausgang aller Konten",
         [](Betrieb& b, core::Laufzeit& l, Kernzustand&) {
             postausgang_nachlauf_starten(b, &l, Nachlaufart::alle_mit_stand);
         }},
        {"Postausgang eines Kontos",
         [](Betrieb& b, core::Laufzeit& l, Kernzustand&) { konto_nachlauf_starten(b, &l, "a"); }},
        {"Nachtrag von Index und Einbettung",
         [](Betrieb& b, core::Laufzeit& l, Kernzustand&) { nachtrag_nachlauf_starten(b, &l); }},
        // A pass that left the store short plans its try on the runtime's timer.
        {"Neuer Versuch nach einem kurzen Abgleich",
         [](Betrieb& b, core::Laufzeit& l, Kernzustand& k) {
             abgleich_nachbereiten(
                 b, &l, k.api,
                 std::unexpected(AppError::anbieter(core::BackendError::network("weg"))));
             std::lock_guard sperre(b.nachlaeufe->m);
             ASSERT_TRUE(b.nachlaeufe->wiederholung.has_value());
         }},
    };
    for (const auto& s : starts) {
        SCOPED_TRACE(s.name);
        core::Laufzeit laufzeit(1);
        std::weak_ptr<Nachlaeufe> nachlaeufe;
        std::weak_ptr<core::Gesperrt<Kernzustand>> kern;
        {
            Betrieb b = test::betrieb_mit(test::kern_mit(std::make_shared<test::TestAnbieter>()));
            b.hinweis = std::make_shared<Hinweisfach>();
            nachlaeufe = b.nachlaeufe;
            kern = b.kern;
            // The core held: the follow-up waits on its timer, as behind a long pass.
            auto gehalten = b.kern->sperren();
            ASSERT_TRUE(gehalten);
            s.starten(b, laufzeit, **gehalten);
            {
                std::lock_guard sperre(b.nachlaeufe->m);
                EXPECT_FALSE(b.nachlaeufe->uhren.empty() && !b.nachlaeufe->wiederholung);
            }
            // The program ends: the runtime stops, then the runtime's handles go.
            laufzeit.anhalten();
        }
        EXPECT_TRUE(nachlaeufe.expired());
        EXPECT_TRUE(kern.expired());
    }
}

}  // namespace
}  // namespace kelvo::app

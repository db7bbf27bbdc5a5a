#include "app/werkzeuge/werkzeugkarte.hpp"

#include <gtest/gtest.h>

#include <set>

#include "app/werkzeuge/dateien.hpp"
#include "app/werkzeuge/quarantaene.hpp"
#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "platform/schluesselbund.hpp"

namespace kelvo::app::werkzeugruf {
namespace {

using nlohmann::json;

// Every card stands in its own row and fills what its callers read; the rules a card names
// fit its right.
TEST(Werkzeugkarte, JedeKarteFuelltIhreFelder) {
    std::set<std::string_view> namen;
    for (std::size_t i = 0; i < KERN_WERKZEUGE.size(); ++i) {
        const auto& k = KERN_WERKZEUGE[i];
        EXPECT_EQ(k.rang, i) << k.name;
        EXPECT_TRUE(namen.insert(k.name).second) << k.name;
        EXPECT_NE(k.name.find('.'), std::string_view::npos) << k.name;
        EXPECT_FALSE(k.beschreibung.empty()) << k.name;
        // The user reads a tool by its title, never by its name.
        EXPECT_FALSE(kartentitel(k).empty()) << k.name;
        const auto schema = json::parse(k.schema, nullptr, false);
        ASSERT_TRUE(schema.is_object()) << k.name;
        EXPECT_EQ(schema.value("type", ""), "object") << k.name;
        EXPECT_EQ(k.automatik == McpAutomatik::Nie, k.automatik_text.empty()) << k.name;
        const bool regel = k.automatik != McpAutomatik::Nie ||
                           k.freigabe != Mitarbeiterfreigabe::NachFolgen || k.aendert_konto;
        EXPECT_TRUE(!regel || ist_schreibrecht(k.recht)) << k.name;
        EXPECT_TRUE(k.verwaltung == Verwaltung::Keine || k.zustaendigkeit != Zustaendigkeit::Huelle)
            << k.name;
        EXPECT_TRUE(!k.name.starts_with("planning.") || k.zustaendigkeit == Zustaendigkeit::Huelle)
            << k.name;
        EXPECT_TRUE(!k.rueckfrage || !k.rueckfrage(json::object()).empty()) << k.name;
        // What the synchronous executor serves it has an entry for, and nothing else.
        EXPECT_EQ(k.ausfuehrung != nullptr, k.zustaendigkeit == Zustaendigkeit::KernSynchron ||
                                                k.verwaltung != Verwaltung::Keine ||
                                                k.recht == Werkzeugrecht::DateienLesen)
            << k.name;
        // The provider-bound executor serves every tool of its own through the card's entry;
        // the administration tools over the store have a body of their own.
        EXPECT_EQ(k.anbieter != nullptr, k.zustaendigkeit == Zustaendigkeit::KernAsynchron)
            << k.name;
        EXPECT_EQ(k.lokal != nullptr, k.zustaendigkeit == Zustaendigkeit::KernSynchron &&
                                          k.verwaltung != Verwaltung::Keine)
            << k.name;
        EXPECT_TRUE(k.faehigkeit == Kontofaehigkeit::Keine || k.aendert_konto) << k.name;
        // A change at the provider is checked against the access of its right's family.
        EXPECT_TRUE(!k.aendert_konto || k.recht == Werkzeugrecht::MailSchreiben ||
                    k.recht == Werkzeugrecht::KalenderSchreiben ||
                    k.recht == Werkzeugrecht::KontakteSchreiben ||
                    k.faehigkeit == Kontofaehigkeit::PimOrdner)
            << k.name;
        EXPECT_EQ(k.planung != nullptr, k.name.starts_with("planning.")) << k.name;
        EXPECT_EQ(k.mcp, nullptr) << k.name;
        EXPECT_EQ(k.quarantaene != Quarantaeneaktion::Keine, k.name.starts_with("quarantaene."))
            << k.name;
        EXPECT_EQ(k.datei != Dateiwerkzeug::Keins, k.recht == Werkzeugrecht::DateienLesen)
            << k.name;
        // A removal is named done by the removal words, whatever its family.
        EXPECT_TRUE(!k.name.ends_with(".entfernen") || k.worte == &kEntfernworte) << k.name;
        // The final answer's sentence for several calls counts them and has its single form.
        EXPECT_TRUE(
            k.abschluss_mehrere.empty() ||
            (!k.abschluss.empty() && k.abschluss_mehrere.find("{}") != std::string_view::npos))
            << k.name;
    }
    // Each tool has an entry of its own: no entry asks which tool it serves, but the three mail
    // writers' one, which reads the card's writer.
    const auto eigen = [](auto eintrag, auto feld) {
        std::size_t n = 0;
        for (const auto& k : KERN_WERKZEUGE) n += (k.*feld == eintrag) ? 1 : 0;
        return n == 1;
    };
    for (const auto& k : KERN_WERKZEUGE) {
        // The administration tools share the entry that runs the card's body.
        if (k.ausfuehrung && k.verwaltung == Verwaltung::Keine &&
            k.recht != Werkzeugrecht::DateienLesen && k.mailschreiben == Mailschreiben::Keine) {
            EXPECT_TRUE(eigen(k.ausfuehrung, &Werkzeugkarte::ausfuehrung)) << k.name;
        }
        if (k.anbieter) {
            EXPECT_TRUE(eigen(k.anbieter, &Werkzeugkarte::anbieter)) << k.name;
        }
        if (k.lokal) {
            EXPECT_TRUE(eigen(k.lokal, &Werkzeugkarte::lokal)) << k.name;
        }
        if (k.planung) {
            EXPECT_TRUE(eigen(k.planung, &Werkzeugkarte::planung)) << k.name;
        }
        if (k.quarantaene != Quarantaeneaktion::Keine) {
            EXPECT_TRUE(eigen(k.quarantaene, &Werkzeugkarte::quarantaene)) << k.name;
        }
        if (k.datei != Dateiwerkzeug::Keins) {
            EXPECT_TRUE(eigen(k.datei, &Werkzeugkarte::datei)) << k.name;
            EXPECT_EQ(dateiwerkzeug_von(k.name), k.datei) << k.name;
        }
    }
}

// A quarantine call by name reaches the relay through its card; a name without a card is
// refused as before, with nothing sent.
TEST(Werkzeugkarte, QuarantaeneNachNamen) {
    Relmorabetrieb r{std::make_shared<platform::SchluesselbundImSpeicher>()};
    EXPECT_EQ(quarantaene_ausfuehren(r, "quarantaene.status", json::object())->dump(),
              R"({"zustand":"getrennt"})");
    for (const auto* name : {"quarantaene.loeschen", "quarantaene.", "mail.senden"})
        EXPECT_EQ(quarantaene_ausfuehren(r, name, json::object()).error(),
                  "Unbekannte Quarantäneaktion.")
            << name;
}

// What the target account must offer before the change, the rest left to the right's family.
TEST(Werkzeugkarte, Kontofaehigkeiten) {
    using F = Kontofaehigkeit;
    const std::pair<const char*, F> faelle[] = {
        {"mail.move_folder", F::Ordnerverwaltung},
        {"mail.rename_folder", F::Ordnerverwaltung},
        {"mail.delete_folder", F::Ordnerverwaltung},
        {"mail.create_rule", F::Regeln},
        {"mail.delete_rule", F::Regeln},
        {"mail.set_auto_reply", F::Abwesenheit},
        {"mail.ordner_anlegen", F::Mailordner},
        {"notizen.ordner_anlegen", F::PimOrdner},
        {"aufgaben.ordner_anlegen", F::PimOrdner},
        {"kalender.einladung_beantworten", F::Einladungsantwort},
        {"kalender.anlegen", F::Einladungsversand},
        {"kalender.speichern", F::Einladungsversand},
        {"kalender.absagen", F::Keine},
        {"mail.senden", F::Keine},
        {"mail.empty_folder", F::Keine},
    };
    for (const auto& [name, faehigkeit] : faelle) {
        const auto* k = kern_werkzeugdefinition_finden(name);
        ASSERT_NE(k, nullptr) << name;
        EXPECT_TRUE(k->aendert_konto) << name;
        EXPECT_EQ(k->faehigkeit, faehigkeit) << name;
    }
}

}  // namespace
}  // namespace kelvo::app::werkzeugruf

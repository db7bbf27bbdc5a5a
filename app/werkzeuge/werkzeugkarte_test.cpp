#include "app/werkzeuge/werkzeugkarte.hpp"

#include <gtest/gtest.h>

#include <set>

#include "app/werkzeugruf/werkzeugtabelle.hpp"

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
    }
}

TEST(Werkzeugkarte, AngabenEinzelnerKarten) {
    using Z = Zustaendigkeit;
    using V = Verwaltung;
    using F = Mitarbeiterfreigabe;
    using A = McpAutomatik;
    const struct {
        const char* name;
        Z zustaendigkeit;
        V verwaltung;
        bool aendert_konto;
        F freigabe;
        A automatik;
        bool rueckfrage;
    } faelle[] = {
        {"mail.senden", Z::KernSynchron, V::Keine, true, F::Immer, A::Nie, true},
        {"mail.entwurf", Z::KernSynchron, V::Keine, true, F::NachFolgen, A::Gewaehlt, false},
        {"mail.markieren", Z::KernSynchron, V::Keine, true, F::NachFolgen, A::NurKennzeichen,
         false},
        {"mail.list_page", Z::KernSynchron, V::Abruf, false, F::NachFolgen, A::Nie, false},
        {"mail.sync_folder", Z::KernAsynchron, V::Abruf, false, F::NachFolgen, A::Nie, false},
        {"mail.set_auto_reply", Z::KernAsynchron, V::Pflege, true, F::NachFolgen, A::Nie, false},
        {"kalender.anlegen", Z::KernAsynchron, V::Keine, true, F::MitTeilnehmern, A::Nie, true},
        {"kalender.einladung_beantworten", Z::KernAsynchron, V::Keine, true, F::Immer, A::Nie,
         false},
        {"aufgaben.speichern", Z::KernAsynchron, V::Keine, false, F::NachFolgen, A::Gewaehlt,
         false},
        {"quarantaene.spam", Z::Huelle, V::Keine, false, F::NachFolgen, A::Nie, true},
        {"planning.set_calendar_permission", Z::Huelle, V::Keine, false, F::NachFolgen, A::Nie,
         true},
        {"dateien.lesen", Z::Huelle, V::Keine, false, F::NachFolgen, A::Nie, false},
    };
    for (const auto& f : faelle) {
        const auto* k = kern_werkzeugdefinition_finden(f.name);
        ASSERT_NE(k, nullptr) << f.name;
        EXPECT_EQ(k->zustaendigkeit, f.zustaendigkeit) << f.name;
        EXPECT_EQ(k->verwaltung, f.verwaltung) << f.name;
        EXPECT_EQ(k->aendert_konto, f.aendert_konto) << f.name;
        EXPECT_EQ(k->freigabe, f.freigabe) << f.name;
        EXPECT_EQ(k->automatik, f.automatik) << f.name;
        EXPECT_EQ(k->rueckfrage != nullptr, f.rueckfrage) << f.name;
    }
}

}  // namespace
}  // namespace kelvo::app::werkzeugruf

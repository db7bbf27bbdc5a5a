#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/json.hpp"
#include "mitarbeiter/speicher/gedaechtnis/wissen.hpp"
#include "mitarbeiter/werkzeuge/werkzeugklassen.hpp"

namespace kelvo::mitarbeiter {
namespace {

bool vom_verteiler(Weg w) {
    switch (w) {
        case Weg::Computerstatus:
        case Weg::Tokenverbrauch:
        case Weg::Skillliste:
        case Weg::Journal:
        case Weg::Skill:
        case Weg::Internetsuche:
        case Weg::Webseite:
        case Weg::Anbindungsliste:
        case Weg::AnhangLesen:
        case Weg::AnhangSpeichern:
        case Weg::Dokumentliste:
        case Weg::Dokumentlesen:
        case Weg::Dokumentauswertung:
        case Weg::Dokumentanhang:
        case Weg::Dokumenterstellung:
        case Weg::Bueodokumente:
        case Weg::Dateien:
        case Weg::Desktop:
        case Weg::Speicherauswahl:
        case Weg::Arbeitsbereich:
        case Weg::Office:
        case Weg::Thema:
            return true;
        default:
            return false;
    }
}

bool selbst_getragen(Weg w) {
    return (w >= Weg::Stand && w <= Weg::Ablaufschritt) ||
           (w >= Weg::Briefing && w <= Weg::RueckfragenEinstellen);
}

TEST(Mitarbeiterkarte, JedeKarteFuelltWasIhreLeserBrauchen) {
    std::set<std::string_view> namen;
    for (const auto& k : app::werkzeugruf::KERN_WERKZEUGE) namen.insert(k.name);
    for (const auto& k : mitarbeiterkarten()) {
        SCOPED_TRACE(std::string(k.name));
        EXPECT_TRUE(namen.insert(k.name).second) << "zweimal vergeben";
        EXPECT_EQ(mitarbeiterkarte_finden(k.name), &k);
        EXPECT_NE(k.name.find('.'), std::string_view::npos);
        // A card of a built family and every own entry carry everything the model is shown.
        if (k.traeger != Traeger::Keiner || k.abschnitt == Werkzeugabschnitt::Eigen) {
            EXPECT_TRUE(k.im_katalog);
            EXPECT_FALSE(k.beschreibung.empty());
            const auto schema = core::json::parse(k.schema);
            ASSERT_TRUE(schema && schema->is_object());
            EXPECT_EQ((*schema)["type"], "object");
            EXPECT_EQ(kartendefinition(k).schema, *schema);
        } else {
            EXPECT_TRUE(k.beschreibung.empty() && k.schema.empty());
        }
        // The router answers the whole PC-control section before it asks for a handler.
        if (k.traeger == Traeger::Verteiler) {
            EXPECT_TRUE(vom_verteiler(k.weg) || k.abschnitt == Werkzeugabschnitt::Computer);
        }
        if (k.traeger == Traeger::Selbst) {
            EXPECT_TRUE(selbst_getragen(k.weg));
        }
        // A reading tool never asks, nor is it held to a direct request or repeated freely.
        if (k.lesend) {
            EXPECT_FALSE(k.freigabe || k.wiederholbar);
        }
        if (k.interne_suche || k.lesewiederholung) {
            EXPECT_TRUE(k.lesend);
        }
        // A call the plan's sentence reports has none of its own; plan counts come from files.
        if (k.abschluss_im_plan || k.fensterlesend) {
            EXPECT_TRUE(k.abschluss.empty());
        }
        if (k.fensterlesend || k.diagramm != Diagrammkopie::Keine || k.ablage) {
            EXPECT_EQ(k.weg, Weg::Office);
        }
        if (k.fensterlesend) {
            EXPECT_FALSE(k.lesend || k.freigabe);
        }
        if (k.dateiplan != Dateiplanschritt::Keiner) {
            EXPECT_EQ(k.abschnitt, Werkzeugabschnitt::Dateien);
        }
        // Only requests to the main window are prepared, shown or noted by the window; a read
        // of a request's state is no request of its own.
        if (k.fensterauftrag != Fensterauftrag::Wie || k.fensterdialog ||
            k.fensterhinweis != Fensterhinweis::Keiner) {
            EXPECT_EQ(k.abschnitt, Werkzeugabschnitt::Desktop);
        }
        if (k.fensterauftrag == Fensterauftrag::Stand) {
            EXPECT_TRUE(k.lesend && !k.fensterdialog && k.fensterhinweis == Fensterhinweis::Keiner);
        }
        if (k.fensterhinweis != Fensterhinweis::Keiner) {
            EXPECT_TRUE(k.fensterdialog);
        }
        if (k.officeweg != Officeweg::Auftrag) {
            EXPECT_TRUE(k.weg == Weg::Office && k.lesend);
        }
        // An editor window's upload lands in the topic archive.
        if (k.upload != app::Bueroupload::Keiner) {
            EXPECT_TRUE(k.ablage);
        }
    }
    for (const auto upload : {app::Bueroupload::Speichern, app::Bueroupload::Export})
        EXPECT_EQ(std::count_if(mitarbeiterkarten().begin(), mitarbeiterkarten().end(),
                                [upload](const auto& k) { return k.upload == upload; }),
                  1);
    for (const auto weg : {Officeweg::Sitzungen, Officeweg::Stand})
        EXPECT_EQ(std::count_if(mitarbeiterkarten().begin(), mitarbeiterkarten().end(),
                                [weg](const auto& k) { return k.officeweg == weg; }),
                  1);
    EXPECT_EQ(mitarbeiterkarte_finden("Agent.audit_log"), nullptr);
    EXPECT_EQ(mitarbeiterkarte_finden("agent.audit_log "), nullptr);
}

TEST(Mitarbeiterkarte, EinHandlerGehoertGenauEinerKarte) {
    // The handlers that name one tool; the delegates of later modules serve families.
    const Weg einzeln[] = {Weg::Computerstatus,
                           Weg::Tokenverbrauch,
                           Weg::Thema,
                           Weg::Skillliste,
                           Weg::Journal,
                           Weg::Skill,
                           Weg::Internetsuche,
                           Weg::Webseite,
                           Weg::Anbindungsliste,
                           Weg::AnhangLesen,
                           Weg::AnhangSpeichern,
                           Weg::Stand,
                           Weg::Einstellen,
                           Weg::Merken,
                           Weg::RegelMerken,
                           Weg::Aendern,
                           Weg::Vergessen,
                           Weg::Ablaufliste,
                           Weg::Ablaufplan,
                           Weg::Ablaufschritt,
                           Weg::Protokollexport,
                           Weg::Speicherauswahl,
                           Weg::Briefing,
                           Weg::BriefingEinstellen,
                           Weg::WiedervorlagenListe,
                           Weg::WiedervorlagenSpeichern,
                           Weg::Dokumentliste,
                           Weg::Dokumentlesen,
                           Weg::Dokumentauswertung,
                           Weg::Dokumentanhang,
                           Weg::RueckfragenListe,
                           Weg::RueckfragenEinstellen};
    for (auto w : einzeln) {
        int zahl = 0;
        for (const auto& k : mitarbeiterkarten()) zahl += k.weg == w ? 1 : 0;
        EXPECT_EQ(zahl, 1) << static_cast<int>(w);
        EXPECT_TRUE(hat_weg(kartenname(w), w));
        EXPECT_EQ(kartendefinition_json(w)["name"], kartenname(w));
    }
}

TEST(Mitarbeiterkarte, KernkartenTragenWasDerMitarbeiterLiest) {
    namespace wr = app::werkzeugruf;
    // The receipts, previews and feeds take these forms for one tool each.
    for (auto form :
         {wr::Zusageform::Verschieben, wr::Zusageform::Ordner, wr::Zusageform::Einladung}) {
        int zahl = 0;
        for (const auto& k : wr::KERN_WERKZEUGE) zahl += k.zusageform == form ? 1 : 0;
        EXPECT_EQ(zahl, 1) << static_cast<int>(form);
    }
    for (const auto& k : wr::KERN_WERKZEUGE) {
        SCOPED_TRACE(std::string(k.name));
        EXPECT_EQ(kernvorschau(k.name), k.vorschau);
        EXPECT_EQ(kernzusageform(k.name), k.zusageform);
        // A preview shows what a call changes; the internal search and the repeat check read.
        if (k.vorschau != wr::Vorschau::Keine) {
            EXPECT_TRUE(wr::ist_schreibrecht(k.recht));
        }
        if (k.mitarbeiter_interne_suche || k.mitarbeiter_lesewiederholung) {
            EXPECT_FALSE(wr::ist_schreibrecht(k.recht));
        }
        if (!k.mitarbeiter_schema.empty()) {
            const auto zusatz = core::json::parse(k.mitarbeiter_schema);
            EXPECT_TRUE(zusatz && zusatz->is_object());
        }
        EXPECT_EQ(mitarbeiterkarte_finden(k.name), nullptr);
    }
    EXPECT_EQ(kernvorschau("agent.audit_log"), wr::Vorschau::Keine);
    EXPECT_EQ(kernzusageform("Mail.verschieben"), wr::Zusageform::Fest);
}

// The store ties old rules to their jobs by the rule tool's stored name: the card keeps it.
TEST(Mitarbeiterkarte, DasRegelwerkzeugTraegtDenGespeichertenNamen) {
    EXPECT_EQ(kartenname(Weg::RegelMerken), kRegelwerkzeugGespeichert);
}

}  // namespace
}  // namespace kelvo::mitarbeiter

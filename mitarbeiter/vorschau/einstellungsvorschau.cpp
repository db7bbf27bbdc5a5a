#include "mitarbeiter/vorschau/einstellungsvorschau.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "app/komposition/mime.hpp"
#include "app/mail/mail_laden.hpp"
#include "app/mail/versand/postausgang_sicht.hpp"
#include "app/pim/kontaktlisten.hpp"
#include "app/pim/pimlisten.hpp"
#include "core/docs.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

namespace {

using Zeilen = std::vector<Vorschauzeile>;
using Schritt = std::expected<void, std::string>;

constexpr std::string_view kFarbsatz =
    "Die persönliche Anzeigefarbe wird geändert. Kategorien und Kalenderinhalte bleiben "
    "erhalten.";
constexpr std::string_view kOrdnerfolge =
    "Die aufgeführten Ordner werden in dieser Reihenfolge angezeigt. Nachrichten werden dabei "
    "nicht verschoben.";

using V = app::werkzeugruf::Vorschau;

std::string_view zusammenfassung(V w) {
    if (w == V::Postausgang)
        return "Bereits eingereihte Aufträge dieses Postfachs werden verarbeitet. Unklare "
               "Vorgänge werden nicht zurückgesetzt. Dies ist keine Zustellbestätigung.";
    if (w == V::Postfacheinstellungen)
        return "Nur die aufgeführten Postfacheinstellungen werden geändert.";
    if (w == V::Signaturen)
        return "Die gespeicherte Signaturliste wird durch diese vollständige Liste ersetzt. "
               "Eingebettete Bilder und Gestaltung bleiben in den Vorlagen enthalten.";
    if (w == V::Mailordnerfolge) return kOrdnerfolge;
    if (w == V::Bueroordnerfolge)
        return "Die vorhandenen Büroordner werden in dieser Reihenfolge angezeigt; ihre Inhalte "
               "bleiben unverändert.";
    if (w == V::Antwortkennzeichen)
        return "Nur das Antwortkennzeichen wird geändert; es wird keine Antwort oder "
               "Weiterleitung versendet.";
    if (w == V::Absenderprofil)
        return "Diese eigenen Angaben werden im Signaturbaukasten gespeichert. Bereits fertige "
               "Signaturvorlagen werden dadurch nicht umgeschrieben.";
    if (w == V::Anzeigefarbe) return kFarbsatz;
    return {};
}

Schritt ausgang(store::Store& s, const std::string& konto, Zeilen& z) {
    auto offen = app::outbox_offene_auflisten(s, konto, app::outbox_auftrag_zusammenfassen);
    if (!offen) return std::unexpected(app::appfehler_text(offen.error()));
    z.push_back({"Offene Aufträge", offen->size()});
    constexpr std::size_t kHoechstens = 20;
    for (std::size_t i = 0; i < offen->size() && i < kHoechstens; ++i)
        z.push_back({"Vorgang", (*offen)[i].betreff});
    return {};
}

std::string_view an_aus(bool an) { return an ? "Eingeschaltet" : "Ausgeschaltet"; }

void postfacheinstellungen(const json& a, Zeilen& z) {
    if (const auto* umfang = json_textfeld(a, "aiScope"))
        z.push_back({"KI-Umfang", *umfang == "off"          ? "Ausgeschaltet"
                                  : *umfang == "on_request" ? "Nur auf Anfrage"
                                  : *umfang == "full"
                                      ? "Vollständig – einschließlich automatischer Postfacharbeit"
                                      : "Allgemeine Einstellung übernehmen"});
    if (const auto* m = json_feld(a, "notifications"); m && m->is_boolean())
        z.push_back({"Meldungen für dieses Postfach", an_aus(m->get<bool>())});
    if (const auto* m = json_feld(a, "globalNotifications"); m && m->is_boolean())
        z.push_back({"Meldungen insgesamt", an_aus(m->get<bool>())});
}

Schritt signaturen(const json& a, Zeilen& z) {
    const auto* liste = json_feld(a, "signatures");
    if (!liste || !liste->is_array()) return std::unexpected(std::string("Signaturliste fehlt."));
    const auto vorgabe = [](const json& s, const char* k) {
        const auto* f = json_feld(s, k);
        return f && *f == true ? "Vorgabe" : "Keine Vorgabe";
    };
    for (const auto& s : *liste) {
        const auto* name = json_textfeld(s, "name");
        const auto* html = json_textfeld(s, "html");
        const auto* konto = json_textfeld(s, "konto");
        z.push_back({"Signatur: " + (name ? *name : std::string("Ohne Namen")),
                     html ? core::html_to_text(*html) : std::string()});
        z.push_back({"Zuordnung", (konto ? *konto : std::string("Alle Postfächer")) +
                                      " · Neue Mails: " + vorgabe(s, "standard") +
                                      " · Antworten: " + vorgabe(s, "standardAntwort")});
    }
    return {};
}

Schritt mailordnerfolge(store::Store& s, const std::string& konto, const json& a, Zeilen& z) {
    auto ordner = ordnerliste_laden(s, konto);
    if (!ordner) return std::unexpected(ordner.error());
    const auto* ids = json_feld(a, "ids");
    if (!ids || !ids->is_array()) return std::unexpected(std::string("Ordnerliste fehlt."));
    std::size_t n = 0;
    for (const auto& id : *ids) {
        if (!id.is_string()) return std::unexpected(std::string("Ordnerkennung fehlt."));
        auto pfad = ordnerpfad_text(*ordner, konto, id.get_ref<const std::string&>());
        if (!pfad)
            return std::unexpected(std::string("Ein Ordner gehört nicht zu diesem Postfach."));
        z.push_back({"Position " + std::to_string(++n), *pfad});
    }
    return {};
}

Schritt bueroordnerfolge(store::Store& s, const std::string& konto, const json& a, Zeilen& z) {
    const auto* art = json_textfeld(a, "kind");
    std::vector<std::pair<std::string, std::string>> ordner;  // id, name
    const auto uebernehmen = [&](const auto& liste) {
        for (const auto& o : liste) ordner.emplace_back(o.id, o.name);
    };
    if (art && *art == "contacts") {
        auto l = app::kontaktordner_auflisten(s, konto);
        if (!l) return std::unexpected(app::appfehler_text(l.error()));
        uebernehmen(*l);
    } else if (art && (*art == "tasks" || *art == "notes")) {
        auto l = *art == "tasks" ? app::aufgabenordner_auflisten(s, konto)
                                 : app::notizordner_auflisten(s, konto);
        if (!l) return std::unexpected(app::appfehler_text(l.error()));
        uebernehmen(*l);
    } else {
        return std::unexpected(std::string("Unbekannte Ordnerart."));
    }
    const auto* ids = json_feld(a, "ids");
    if (!ids || !ids->is_array()) return std::unexpected(std::string("Ordnerliste fehlt."));
    std::size_t n = 0;
    for (const auto& id : *ids) {
        const auto it = std::find_if(ordner.begin(), ordner.end(), [&](const auto& o) {
            return id.is_string() && o.first == id.get_ref<const std::string&>();
        });
        if (it == ordner.end())
            return std::unexpected(std::string("Die Reihenfolge enthält einen fremden Ordner."));
        z.push_back({"Position " + std::to_string(++n), it->second});
    }
    return {};
}

Schritt antwortkennzeichen(store::Store& s, const std::string& konto, const json& a, Zeilen& z) {
    const auto* id = json_textfeld(a, "id");
    if (!id) return std::unexpected(std::string("Nachrichtenkennung fehlt."));
    auto mail = app::mail_laden(s, konto, *id);
    if (!mail) return std::unexpected(app::appfehler_text(mail.error()));
    if (!*mail)
        return std::unexpected(std::string(
            "Die Nachricht gehört nicht zu diesem Postfach oder ist nicht mehr vorhanden."));
    const auto* status = json_textfeld(a, "status");
    z.push_back({"Nachricht", (*mail)->zeile.subject});
    z.push_back({"Von", (*mail)->zeile.fromEmail});
    z.push_back({"Kennzeichen", status && *status == "replied"     ? "Beantwortet"
                                : status && *status == "forwarded" ? "Weitergeleitet"
                                                                   : "Kein Antwortkennzeichen"});
    return {};
}

void absenderprofil(const json& a, Zeilen& z) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kFelder{{
        {"name", "Name"},
        {"rolle", "Funktion"},
        {"firma", "Unternehmen"},
        {"email", "E-Mail"},
        {"telefon", "Telefon"},
        {"mobil", "Mobil"},
        {"webseite", "Webseite"},
        {"strasse", "Straße"},
        {"plz", "Postleitzahl"},
        {"ort", "Ort"},
        {"sitz", "Firmensitz"},
        {"gericht", "Registergericht"},
        {"hrnummer", "Registernummer"},
        {"pflicht", "Gesellschaftsangaben anzeigen"},
        {"geschaeftsfuehrer", "Geschäftsführung"},
        {"aufsichtsrat", "Aufsichtsrat"},
        {"ustid", "USt-ID"},
        {"farbe", "Farbe"},
    }};
    const auto* profil = json_feld(a, "profile");
    if (!profil || !profil->is_object()) return;
    for (const auto& [schluessel, label] : kFelder)
        if (const auto* w = json_feld(*profil, schluessel)) z.push_back({std::string(label), *w});
    // The image itself never enters the preview.
    if (const auto* logo = json_textfeld(*profil, "logo"))
        z.push_back({"Logo", logo->empty() ? "Entfernen" : "Eingebettetes Bild übernehmen"});
}

void farbe(const json& a, Zeilen& z) {
    if (const auto* name = json_textfeld(a, "name")) z.push_back({"Kategorie", *name});
    const auto* f = json_textfeld(a, "color");
    z.push_back({"Farbe", f ? json(*f) : json("Vorgabefarbe wiederherstellen")});
}

}  // namespace

Vorschauausgang einstellungsvorschau_bauen(store::Store& speicher, std::string_view werkzeug,
                                           const json& argumente) {
    const auto w = kernvorschau(werkzeug);
    const std::string_view satz = zusammenfassung(w);
    if (satz.empty()) return std::nullopt;
    const auto* k = json_textfeld(argumente, "konto");
    const std::string konto = k ? *k : std::string();
    Vorgangsvorschau v{.account = konto, .summary = std::string(satz), .rows = {}};
    if (!konto.empty()) v.rows.push_back({"Postfach", konto});
    Schritt r;
    if (w == V::Postausgang)
        r = ausgang(speicher, konto, v.rows);
    else if (w == V::Postfacheinstellungen)
        postfacheinstellungen(argumente, v.rows);
    else if (w == V::Signaturen)
        r = signaturen(argumente, v.rows);
    else if (w == V::Mailordnerfolge)
        r = mailordnerfolge(speicher, konto, argumente, v.rows);
    else if (w == V::Bueroordnerfolge)
        r = bueroordnerfolge(speicher, konto, argumente, v.rows);
    else if (w == V::Antwortkennzeichen)
        r = antwortkennzeichen(speicher, konto, argumente, v.rows);
    else if (w == V::Absenderprofil)
        absenderprofil(argumente, v.rows);
    else
        farbe(argumente, v.rows);
    if (!r) return vorschau_abweisen(r.error());
    return v;
}

}  // namespace kelvo::mitarbeiter

#include "mitarbeiter/vorschau/einstellungsvorschau.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <utility>

#include "app/komposition/mime.hpp"
#include "app/mail/mail_laden.hpp"
#include "app/mail/versand/postausgang_sicht.hpp"
#include "app/pim/kontaktlisten.hpp"
#include "app/pim/pimlisten.hpp"
#include "core/docs.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/werkzeuge/argumente.hpp"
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

namespace j = core::json;

// What each preview shows of its call's arguments; a value of another kind is not shown.
struct Postfachangaben {
    std::optional<std::string> aiScope;
    std::optional<bool> notifications;
    std::optional<bool> globalNotifications;
    static constexpr auto json_fields() {
        return j::record("Postfachangaben", j::field("aiScope", &Postfachangaben::aiScope),
                         j::field("notifications", &Postfachangaben::notifications),
                         j::field("globalNotifications", &Postfachangaben::globalNotifications))
            .lenient();
    }
};
struct Signatur {
    std::optional<std::string> name;
    std::optional<std::string> html;
    std::optional<std::string> konto;
    bool standard = false;
    bool standardAntwort = false;
    static constexpr auto json_fields() {
        return j::record("Signatur", j::field("name", &Signatur::name),
                         j::field("html", &Signatur::html), j::field("konto", &Signatur::konto),
                         j::field("standard", &Signatur::standard),
                         j::field("standardAntwort", &Signatur::standardAntwort))
            .lenient();
    }
};
struct Signaturliste {
    std::optional<std::vector<Signatur>> signatures;
    static constexpr auto json_fields() {
        return j::record("Signaturliste", j::field("signatures", &Signaturliste::signatures))
            .lenient();
    }
};
// Elements of any kind: each is checked against the folders with its own text.
struct Ordnerfolge {
    std::optional<std::string> kind;
    std::optional<std::vector<json>> ids;
    static constexpr auto json_fields() {
        return j::record("Ordnerfolge", j::field("kind", &Ordnerfolge::kind),
                         j::field("ids", &Ordnerfolge::ids))
            .lenient();
    }
};
struct Kennzeichenwahl {
    std::optional<std::string> id;
    std::optional<std::string> status;
    static constexpr auto json_fields() {
        return j::record("Kennzeichenwahl", j::field("id", &Kennzeichenwahl::id),
                         j::field("status", &Kennzeichenwahl::status))
            .lenient();
    }
};
// A profile's values are shown as written, null among them.
struct Absenderangaben {
    std::map<std::string, json> profile;
    static constexpr auto json_fields() {
        return j::record("Absenderangaben", j::field("profile", &Absenderangaben::profile))
            .lenient();
    }
};
struct Farbwahl {
    std::optional<std::string> name;
    std::optional<std::string> color;
    static constexpr auto json_fields() {
        return j::record("Farbwahl", j::field("name", &Farbwahl::name),
                         j::field("color", &Farbwahl::color))
            .lenient();
    }
};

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
    const auto p = angaben_lesen<Postfachangaben>(a);
    if (const auto& umfang = p.aiScope)
        z.push_back({"KI-Umfang", *umfang == "off"          ? "Ausgeschaltet"
                                  : *umfang == "on_request" ? "Nur auf Anfrage"
                                  : *umfang == "full"
                                      ? "Vollständig – einschließlich automatischer Postfacharbeit"
                                      : "Allgemeine Einstellung übernehmen"});
    if (p.notifications) z.push_back({"Meldungen für dieses Postfach", an_aus(*p.notifications)});
    if (p.globalNotifications) z.push_back({"Meldungen insgesamt", an_aus(*p.globalNotifications)});
}

Schritt signaturen(const json& a, Zeilen& z) {
    const auto liste = angaben_lesen<Signaturliste>(a).signatures;
    if (!liste) return std::unexpected(std::string("Signaturliste fehlt."));
    const auto vorgabe = [](bool an) { return an ? "Vorgabe" : "Keine Vorgabe"; };
    for (const auto& s : *liste) {
        z.push_back({"Signatur: " + s.name.value_or("Ohne Namen"),
                     s.html ? core::html_to_text(*s.html) : std::string()});
        z.push_back({"Zuordnung", s.konto.value_or("Alle Postfächer") +
                                      " · Neue Mails: " + vorgabe(s.standard) +
                                      " · Antworten: " + vorgabe(s.standardAntwort)});
    }
    return {};
}

Schritt mailordnerfolge(store::Store& s, const std::string& konto, const json& a, Zeilen& z) {
    auto ordner = ordnerliste_laden(s, konto);
    if (!ordner) return std::unexpected(ordner.error());
    const auto ids = angaben_lesen<Ordnerfolge>(a).ids;
    if (!ids) return std::unexpected(std::string("Ordnerliste fehlt."));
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
    const auto folge = angaben_lesen<Ordnerfolge>(a);
    const auto& art = folge.kind;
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
    const auto& ids = folge.ids;
    if (!ids) return std::unexpected(std::string("Ordnerliste fehlt."));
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
    const auto wahl = angaben_lesen<Kennzeichenwahl>(a);
    const auto& id = wahl.id;
    if (!id) return std::unexpected(std::string("Nachrichtenkennung fehlt."));
    auto mail = app::mail_laden(s, konto, *id);
    if (!mail) return std::unexpected(app::appfehler_text(mail.error()));
    if (!*mail)
        return std::unexpected(std::string(
            "Die Nachricht gehört nicht zu diesem Postfach oder ist nicht mehr vorhanden."));
    const auto& status = wahl.status;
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
    const auto profil = angaben_lesen<Absenderangaben>(a).profile;
    for (const auto& [schluessel, label] : kFelder)
        if (const auto w = profil.find(std::string(schluessel)); w != profil.end())
            z.push_back({std::string(label), w->second});
    // The image itself never enters the preview.
    if (const auto logo = profil.find("logo"); logo != profil.end() && logo->second.is_string())
        z.push_back({"Logo", logo->second.get_ref<const std::string&>().empty()
                                 ? "Entfernen"
                                 : "Eingebettetes Bild übernehmen"});
}

void farbe(const json& a, Zeilen& z) {
    const auto wahl = angaben_lesen<Farbwahl>(a);
    if (wahl.name) z.push_back({"Kategorie", *wahl.name});
    z.push_back({"Farbe", wahl.color ? json(*wahl.color) : json("Vorgabefarbe wiederherstellen")});
}

}  // namespace

Vorschauausgang einstellungsvorschau_bauen(store::Store& speicher, std::string_view werkzeug,
                                           const json& argumente) {
    const auto w = kernvorschau(werkzeug);
    const std::string_view satz = zusammenfassung(w);
    if (satz.empty()) return std::nullopt;
    const std::string konto = angaben_lesen<Postfachbezug>(argumente).konto.value_or(std::string());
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

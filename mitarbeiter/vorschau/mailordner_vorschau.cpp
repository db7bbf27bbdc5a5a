/*
 * Checks mail tool calls against the local store and describes in rows and a summary what they
 * would do. Each entry point reads the arguments into a lenient record, resolves what they name
 * and stops at the first failure with a text. mailordner_vorschau_bauen turns the tool name into a
 * value of V and sends it to the folder, outbox or draft branch. The arguments are shared state:
 * regelziel_pruefen may replace the folder in them and mailordner_vorschau_bauen removes a key, so
 * later readers see the changed call.
 */
#include "mitarbeiter/vorschau/mailordner_vorschau.hpp"

#include "app/komposition/mime.hpp"
#include "app/mail/mail_laden.hpp"
#include "app/mail/mailansicht.hpp"
#include "app/mail/ordner/ordner_sicht.hpp"
#include "app/mail/regeln/regeln.hpp"
#include "app/mail/versand/postausgang_sicht.hpp"
#include "app/werkzeugruf/entwurf_laden.hpp"
#include "core/text.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/werkzeuge/argumente.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

namespace {

constexpr std::string_view kPostfachFehlt = "Postfach fehlt.";

using V = app::werkzeugruf::Vorschau;

// Relies on the order in which V declares its values: whatever lies from Regel to OrdnerFavorit
// counts as a folder tool. A value added inside that range would also reach ordnerzeilen, where
// one without a branch of its own is described as a favourite change.
bool ist_ordnerwerkzeug(V w) { return w >= V::Regel && w <= V::OrdnerFavorit; }

bool ist_ausgangswerkzeug(V w) { return w == V::AuftragWiederholen || w == V::AuftragVerwerfen; }

namespace j = core::json;

// What the folder and outbox tools' checks and previews read of their arguments; a value of
// another kind reads as missing. Name and sender are shown as written.
struct Ordnerangaben {
    std::optional<std::string> konto;
    std::optional<std::string> folder;
    json name;
    json sender;
    std::optional<std::string> subjectContains;
    std::optional<std::string> parent;
    std::optional<bool> favorite;
    std::optional<std::string> token;
    static constexpr auto json_fields() {
        return j::record("Ordnerangaben", j::field("konto", &Ordnerangaben::konto),
                         j::field("folder", &Ordnerangaben::folder),
                         j::field("name", &Ordnerangaben::name),
                         j::field("sender", &Ordnerangaben::sender),
                         j::field("subjectContains", &Ordnerangaben::subjectContains),
                         j::field("parent", &Ordnerangaben::parent),
                         j::field("favorite", &Ordnerangaben::favorite),
                         j::field("token", &Ordnerangaben::token))
            .lenient();
    }
};
// The part of a rule call that regelziel_pruefen checks. Here the sender is text, unlike in
// Ordnerangaben, because it is checked as an address; a number in its place reads as missing.
struct Regelziel {
    std::optional<std::string> sender;
    std::optional<std::string> konto;
    std::optional<std::string> folder;
    static constexpr auto json_fields() {
        return j::record("Regelziel", j::field("sender", &Regelziel::sender),
                         j::field("konto", &Regelziel::konto),
                         j::field("folder", &Regelziel::folder))
            .lenient();
    }
};
struct Nachrichtwahl {
    std::optional<std::string> konto;
    std::optional<std::string> kennung;
    static constexpr auto json_fields() {
        return j::record("Nachrichtwahl", j::field("konto", &Nachrichtwahl::konto),
                         j::field("kennung", &Nachrichtwahl::kennung))
            .lenient();
    }
};

std::string_view ausgang_zusammenfassung(V w) {
    if (w == V::AuftragWiederholen)
        return "Der bestehende offene Auftrag wird erneut zur Verarbeitung vorgesehen. Bei "
               "unklarem Ausgang bleibt er gesperrt.";
    return "Nur der noch offene Auftrag wird aus der Warteschlange entfernt. Bereits "
           "ausgeführte Änderungen bleiben bestehen.";
}

// The rows after "Postfach" and the summary of a folder tool.
std::expected<void, std::string> ordnerzeilen(V w, const Ordnerangaben& a, const json& ordner,
                                              const std::string& konto, Vorgangsvorschau& v) {
    const auto& folder = a.folder;
    if (!folder) return std::unexpected(std::string("Ordner fehlt."));
    // The path lookup is also the check of ownership: a folder that the list does not resolve for
    // this account gives no path and ends the preview.
    auto pfad = ordnerpfad_text(ordner, konto, *folder);
    if (!pfad)
        return std::unexpected(std::string("Der Ordner gehört nicht zum gewählten Postfach."));
    v.rows.push_back({w == V::Regel ? "Zielordner" : "Ordner", *pfad});
    if (w == V::Regel) {
        v.rows.push_back({"Regelname", a.name});
        v.rows.push_back({"Absender", a.sender});
        if (a.subjectContains) v.rows.push_back({"UND Betreff enthält", *a.subjectContains});
        v.summary =
            "Nur künftige Nachrichten, die alle angegebenen Bedingungen erfüllen, werden "
            "automatisch in den Zielordner verschoben. Bereits vorhandene Nachrichten werden "
            "nicht nachträglich verschoben.";
    } else if (w == V::OrdnerVerschieben) {
        json ziel = "Direkt im Postfach";
        // Without a parent the folder goes to the top of the mailbox. A parent that is given but
        // not found is an error and never falls back to that text; the caller then drops v
        // together with the rows already added.
        if (const auto& eltern = a.parent) {
            auto p = ordnerpfad_text(ordner, konto, *eltern);
            if (!p) return std::unexpected(std::string("Zielordner ist nicht auflösbar."));
            ziel = *p;
        }
        v.rows.push_back({"Verschieben nach", std::move(ziel)});
        v.summary = "Der ganze Ordner einschließlich seiner Unterordner wird verschoben.";
    } else if (w == V::OrdnerUmbenennen) {
        v.rows.push_back({"Neuer Name", a.name});
        v.summary = "Der Ordner erhält den angegebenen Namen.";
    } else if (w == V::OrdnerLoeschen) {
        v.summary =
            "Dieser benutzerdefinierte Ordner wird nur entfernt, wenn er auf dem Server leer ist "
            "und keine Unterordner enthält.";
    } else if (w == V::OrdnerLeeren) {
        // The value is null when the folder entry has no onlineTotal, so an unknown number is not
        // shown as 0.
        const auto* o = ordner_nach_id_finden(ordner, *folder);
        v.rows.push_back(
            {"Zuletzt gemeldeter Serverbestand", o ? o->value("onlineTotal", json()) : json()});
        v.summary =
            "Alle Nachrichten und Unterordner des Papierkorbs oder Spamordners werden endgültig "
            "gelöscht. Der Serverbestand kann größer als die lokale Ansicht sein.";
    } else {
        // An empty optional does not equal true, so a call that leaves favorite out is described
        // as a removal, the same as false.
        v.summary = a.favorite == true ? "Dieser Ordner wird zu den Favoriten hinzugefügt."
                                       : "Dieser Ordner wird aus den Favoriten entfernt.";
    }
    return {};
}

}  // namespace

// On success the folder in the arguments is the id of a folder of this account, either as given or
// put in place of a trash alias. Sender, account and target are checked before the folders are
// loaded, and nothing is written on failure.
std::expected<void, std::string> regelziel_pruefen(store::Store& speicher, json& argumente) {
    const auto a = angaben_lesen<Regelziel>(argumente);
    if (auto r = app::absenderadresse_pruefen(a.sender.value_or(std::string())); !r) return r;
    const auto& konto = a.konto;
    if (!konto) return std::unexpected(std::string(kPostfachFehlt));
    const auto& folder = a.folder;
    if (!folder) return std::unexpected(std::string("Zielordner fehlt."));
    auto ordner = app::konto_ordner_laden(*konto, speicher);
    if (!ordner) return std::unexpected(app::appfehler_text(ordner.error()));
    // An exact id wins before any alias is tried, so a folder whose id happens to be "trash" is
    // taken as it is.
    for (const auto& o : *ordner)
        if (o.id == *folder) return {};
    const std::string klein = core::klein(*folder);
    if (klein == "trash" || klein == "papierkorb" || klein == "deleteditems" ||
        klein == "deleted_items" || klein == "gelöschte elemente") {
        const app::OrdnerDto* papierkorb = nullptr;
        // The alias holds only for exactly one folder with the role trash. With none or with two,
        // the call ends in the error below instead of picking one.
        std::size_t anzahl = 0;
        for (const auto& o : *ordner)
            if (o.role == "trash") {
                papierkorb = &o;
                ++anzahl;
            }
        if (anzahl == 1) {
            // Writes the id into the call itself, so that whatever reads the arguments next works
            // with the folder and not the alias.
            argumente["folder"] = papierkorb->id;
            return {};
        }
    }
    return std::unexpected(
        "Der Zielordner gehört nicht zum Postfach " + *konto +
        " oder ist nicht eindeutig bekannt. Lies mail.ordner für genau dieses Postfach und "
        "verwende dessen tatsächliche Ordnerkennung; keine Kennung aus einem anderen Postfach "
        "übernehmen.");
}

std::expected<Mailvorschau, std::string> mailnachricht_pruefen(store::Store& speicher,
                                                               std::string_view werkzeug,
                                                               const json& argumente) {
    const auto wahl = angaben_lesen<Nachrichtwahl>(argumente);
    const auto& konto = wahl.konto;
    if (!konto) return std::unexpected(std::string(kPostfachFehlt));
    const auto& kennung = wahl.kennung;
    if (!kennung) return std::unexpected(std::string("Nachrichtenkennung fehlt."));
    // Two levels of result: an outer error is a failed read, an empty inner value means that the
    // account does not have the mail. Each gets its own text.
    auto mail = app::mail_laden(speicher, *konto, *kennung);
    if (!mail) return std::unexpected(app::appfehler_text(mail.error()));
    if (!*mail)
        return std::unexpected(
            std::string("Die Mail ist in diesem Postfach nicht mehr verfügbar."));
    const json ansicht = app::mailansicht_json_wert(**mail);
    auto ordner = ordnerliste_laden(speicher, *konto);
    if (!ordner) return std::unexpected(ordner.error());
    // The view goes in by pointer, so ansicht has to live until the call returns. An unresolved
    // preview becomes an error here, so callers receive only resolved ones.
    auto v = mailvorschau_bauen(werkzeug, argumente, &ansicht, *ordner);
    if (!v.resolved)
        return std::unexpected(
            std::string("Die betroffene Mail oder der Zielordner ist nicht eindeutig auflösbar."));
    return v;
}

Vorschauausgang mailordner_vorschau_bauen(store::Store& speicher, std::string_view werkzeug,
                                          json& argumente) {
    const auto w = kernvorschau(werkzeug);
    // Comes before any look at the arguments: a tool of another group yields none, not a
    // rejection, even when its arguments are malformed.
    if (!ist_ordnerwerkzeug(w) && !ist_ausgangswerkzeug(w) && w != V::EntwurfVerwerfen)
        return std::nullopt;
    // The erase by key below throws on a JSON value that is not an object, so this check has to
    // stay in front of it.
    if (!argumente.is_object()) return vorschau_abweisen("Argumente fehlen.");
    // What the model wrote under the key is never what the user approves.
    argumente.erase(std::string(kVorgangsschluessel));
    const auto a = angaben_lesen<Ordnerangaben>(argumente);
    const auto& konto = a.konto;
    if (!konto) return vorschau_abweisen(std::string(kPostfachFehlt));
    auto ordner = ordnerliste_laden(speicher, *konto);
    if (!ordner) return vorschau_abweisen(ordner.error());
    Vorgangsvorschau v{.account = *konto, .summary = {}, .rows = {{"Postfach", *konto}}};
    if (ist_ordnerwerkzeug(w)) {
        if (auto r = ordnerzeilen(w, a, *ordner, *konto, v); !r)
            return vorschau_abweisen(r.error());
    } else if (ist_ausgangswerkzeug(w)) {
        // Only this account's open orders are searched, so a token from another account, one that
        // is no longer open and a missing one all end in the same rejection.
        auto offen =
            app::outbox_offene_auflisten(speicher, *konto, app::outbox_auftrag_zusammenfassen);
        if (!offen) return vorschau_abweisen(app::appfehler_text(offen.error()));
        const auto& token = a.token;
        const sync::OutboxEintrag* eintrag = nullptr;
        for (const auto& e : *offen)
            if (token && e.marke == *token) {
                eintrag = &e;
                break;
            }
        if (!eintrag) return vorschau_abweisen("Offener Auftrag gehört nicht zu diesem Postfach.");
        v.rows.push_back({"Vorgang", eintrag->betreff});
        v.rows.push_back({"Empfänger", eintrag->an});
        v.summary = ausgang_zusammenfassung(w);
    } else {
        auto entwurf = app::werkzeugruf::entwurf_aus_argumenten_laden(speicher, argumente);
        if (!entwurf)
            return vorschau_abweisen(app::werkzeugruf::werkzeugfehler_text(entwurf.error()));
        v.rows.push_back({"Entwurf", entwurf->zeile.subject});
        v.summary = "Dieser Entwurf wird verworfen; es wird keine E-Mail versendet.";
    }
    return v;
}

}  // namespace kelvo::mitarbeiter

/*
 * Describes calls that change, move, cancel or remove an existing note, contact, appointment or
 * task, and replies to invitations. pim_vorschau_bauen hands an invitation to its own builder and
 * splits other tool names into area and operation. It then takes folder names and the entry's
 * current state from the store and adds the new values from the arguments. A call outside its
 * field yields none, while one that names something the store cannot resolve is rejected with a
 * text. Its rows keep a fixed order: account, what is affected, target folder, new values.
 */
#include "mitarbeiter/vorschau/pim_vorschau.hpp"

#include <utility>
#include <vector>

#include "app/mail/mail_laden.hpp"
#include "app/pim/kontaktlisten.hpp"
#include "app/pim/pimlisten.hpp"
#include "app/pim/termine.hpp"
#include "core/json_felder.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/vorschau/ortszeit.hpp"
#include "mitarbeiter/werkzeuge/argumente.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "store/pim/aufgaben.hpp"
#include "store/pim/kontakte.hpp"
#include "store/pim/notizen.hpp"
#include "store/pim/termine.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

namespace {

using Ordnerpaare = std::vector<std::pair<std::string, std::string>>;  // id, name

namespace j = core::json;

// What the previews read of a call's arguments; a value of another kind reads as missing.
struct Eintragsbezug {
    std::optional<std::string> konto;
    std::optional<std::string> kennung;
    std::optional<std::string> ordner;
    static constexpr auto json_fields() {
        return j::record("Eintragsbezug", j::field("konto", &Eintragsbezug::konto),
                         j::field("kennung", &Eintragsbezug::kennung),
                         j::field("ordner", &Eintragsbezug::ordner))
            .lenient();
    }
};
struct Einladungsbescheid {
    std::optional<std::string> konto;
    std::optional<std::string> kennung;
    std::optional<std::string> antwort;
    // Stays true when the call does not mention it, so the preview then says that the organizer is
    // notified.
    bool senden = true;
    std::optional<std::string> kommentar;
    static constexpr auto json_fields() {
        return j::record("Einladungsbescheid", j::field("konto", &Einladungsbescheid::konto),
                         j::field("kennung", &Einladungsbescheid::kennung),
                         j::field("antwort", &Einladungsbescheid::antwort),
                         j::field("senden", &Einladungsbescheid::senden),
                         j::field("kommentar", &Einladungsbescheid::kommentar))
            .lenient();
    }
};

constexpr std::pair<std::string_view, std::string_view> kArgumentlabels[] = {
    {"titel", "Neuer Titel"},
    {"beginnMs", "Neuer Beginn"},
    {"endeMs", "Neues Ende"},
    {"faelligMs", "Neue Fälligkeit"},
    {"ort", "Ort"},
    {"text", "Inhalt"},
    {"name", "Name"},
    {"teilnehmer", "Teilnehmende"},
    {"erledigt", "Erledigt"},
    {"antwort", "Antwort"},
    {"kommentar", "Kommentar"},
};

// Also decides which operations have a preview: pim_vorschau_bauen treats the empty result as a
// tool that is not its own. A new operation therefore needs its sentence here first.
std::string_view zusammenfassung(std::string_view operation) {
    if (operation == "speichern")
        return "Dieser bestehende Eintrag wird mit den aufgeführten Angaben geändert.";
    if (operation == "entfernen") return "Dieser Eintrag wird entfernt.";
    if (operation == "verschieben")
        return "Dieser Eintrag wird in den angegebenen Zielordner verschoben.";
    if (operation == "absagen")
        return "Dieser Termin wird abgesagt; Teilnehmende werden benachrichtigt.";
    if (operation == "ordner_entfernen") return "Dieser leere Büroordner wird entfernt.";
    if (operation == "einladung_beantworten")
        return "Diese Einladung wird mit der aufgeführten Antwort beantwortet.";
    return {};
}

// The local time of an integer instant, none for anything else.
std::optional<std::string> zeit_aus(const json* wert) {
    const auto ms = json_ganzzahl(wert);
    return ms ? ortszeit_text(*ms) : std::nullopt;
}

// The folders of an area as id and name. There is no branch for "kalender", so its list is empty,
// and a calendar call that names a folder finds no match and is rejected.
app::AppResult<Ordnerpaare> ordnerpaare(store::Store& s, std::string_view bereich,
                                        std::string_view konto) {
    Ordnerpaare paare;
    // Takes any list whose elements have id and name. Both are copied, so the pairs stay valid
    // after the list is gone.
    const auto uebernehmen = [&](const auto& liste) {
        for (const auto& o : liste) paare.emplace_back(o.id, o.name);
    };
    if (bereich == "kontakte") {
        auto l = app::kontaktordner_auflisten(s, konto);
        if (!l) return std::unexpected(std::move(l.error()));
        uebernehmen(*l);
    } else if (bereich == "aufgaben" || bereich == "notizen") {
        auto l = bereich == "aufgaben" ? app::aufgabenordner_auflisten(s, konto)
                                       : app::notizordner_auflisten(s, konto);
        if (!l) return std::unexpected(std::move(l.error()));
        uebernehmen(*l);
    }
    return paare;
}

// Returns a pointer into paare, so the pairs must outlive it; null means that the account has no
// such folder in this area.
const std::string* ordnername(const Ordnerpaare& paare, std::string_view id) {
    for (const auto& [i, name] : paare)
        if (i == id) return &name;
    return nullptr;
}

std::string antwortlabel(core::Einladungsantwort antwort) {
    switch (antwort) {
        case core::Einladungsantwort::zusagen:
            return "Zusagen";
        case core::Einladungsantwort::vorlaeufig:
            return "Mit Vorbehalt zusagen";
        case core::Einladungsantwort::absagen:
            break;
    }
    return "Absagen";
}

}  // namespace

// A task without a due time keeps the key with null, which zeit_aus turns into no row.
json aufgabe_uebersicht(const core::Task& a) {
    return {{"title", a.title},
            {"details", a.completed ? "Erledigt" : "Offen"},
            {"dueMs", a.due_at ? json(*a.due_at) : json(nullptr)}};
}

// Brings the four areas to common keys, so that the caller needs no branch for each. There are
// three outcomes: an error when the read fails, an empty optional when the account has no such
// entry or the area is unknown, and otherwise an object whose keys depend on the area.
app::AppResult<std::optional<json>> eintrag_uebersicht_laden(store::Store& s,
                                                             std::string_view konto,
                                                             std::string_view bereich,
                                                             std::string_view kennung) {
    const auto fehler = [](store::StoreError e) {
        return std::unexpected(app::AppError::store(std::move(e)));
    };
    if (bereich == "notizen") {
        auto n = store::store_get_notiz(s, konto, kennung);
        if (!n) return fehler(std::move(n.error()));
        if (!*n) return std::optional<json>{};
        return std::optional<json>(json{{"title", (*n)->titel}});
    }
    if (bereich == "kontakte") {
        auto k = store::store_get_kontakt(s, konto, kennung);
        if (!k) return fehler(std::move(k.error()));
        if (!*k) return std::optional<json>{};
        std::string adressen;
        // The comma goes in front of an address once the text is no longer empty: two addresses
        // give "a, b", none gives an empty text.
        for (const auto& e : (*k)->emails) adressen += (adressen.empty() ? "" : ", ") + e;
        return std::optional<json>(json{{"title", (*k)->display_name}, {"details", adressen}});
    }
    if (bereich == "kalender") {
        auto t = store::store_get_termin(s, konto, kennung);
        if (!t) return fehler(std::move(t.error()));
        if (!*t) return std::optional<json>{};
        const auto& e = **t;
        return std::optional<json>(json{{"title", e.title},
                                        {"details", e.location ? json(*e.location) : json(nullptr)},
                                        {"startMs", e.starts_at},
                                        {"endMs", e.ends_at},
                                        {"allDay", e.all_day}});
    }
    if (bereich == "aufgaben") {
        auto a = store::store_get_aufgabe(s, konto, kennung);
        if (!a) return fehler(std::move(a.error()));
        if (!*a) return std::optional<json>{};
        return std::optional<json>(aufgabe_uebersicht(**a));
    }
    return std::optional<json>{};
}

// Checks from the outside in: the account and mail id, the mail, its invitation, then the answer.
// The first failure gives the text, so each later step can rely on what the earlier ones found.
std::expected<Vorgangsvorschau, std::string> einladungsantwort_vorschau_bauen(
    store::Store& s, const json& argumente) {
    const auto a = angaben_lesen<Einladungsbescheid>(argumente);
    const auto& konto = a.konto;
    if (!konto || core::utf8::ist_leer(*konto))
        return std::unexpected(std::string("Postfach für die Einladung fehlt."));
    const auto& kennung = a.kennung;
    if (!kennung || core::utf8::ist_leer(*kennung))
        return std::unexpected(std::string("Nachrichtenkennung der Einladung fehlt."));
    auto mail = app::mail_laden(s, *konto, *kennung);
    if (!mail) return std::unexpected(app::appfehler_text(mail.error()));
    if (!*mail)
        return std::unexpected(std::string(
            "Die Einladungs-Mail ist in diesem Postfach nicht mehr verfügbar. Bitte öffne sie "
            "erneut."));
    const auto& zeile = (*mail)->zeile;
    if (!zeile.anlass || zeile.anlass->art != "termin")
        return std::unexpected(std::string("Diese E-Mail enthält keine Besprechungsanfrage."));
    const auto& anlass = *zeile.anlass;
    // Comes before beantwortbar, so that a mail whose details are not loaded yet is reported as
    // incomplete and not as one that cannot be answered.
    if (!anlass.einladung)
        return std::unexpected(std::string(
            "Die Einladungsangaben sind noch nicht vollständig geladen. Bitte öffne die Mail "
            "erneut und versuche es danach noch einmal."));
    if (!anlass.beantwortbar)
        return std::unexpected(std::string(
            "Diese Terminmail kann nicht zugesagt oder abgesagt werden: Sie ist keine offene "
            "Anfrage an dich."));
    // A missing answer and one that cannot be read lead to the same text; no answer is assumed.
    const auto antwort = a.antwort ? app::einladungsantwort_lesen(*a.antwort) : std::nullopt;
    if (!antwort) return std::unexpected(std::string("Unbekannte Einladungsantwort."));
    const bool melden = a.senden;
    Vorgangsvorschau v{
        .account = *konto,
        .summary = melden ? "Die Besprechungsanfrage wird mit dieser Antwort "
                            "beantwortet. Der Organisator wird benachrichtigt."
                          : "Die Antwort wird im eigenen Kalender gespeichert. "
                            "Der Organisator wird nicht benachrichtigt.",
        .rows = {{"Postfach", *konto},
                 {"Einladung", core::utf8::ist_leer(zeile.subject) ? std::string("Ohne Betreff")
                                                                   : zeile.subject},
                 {"Absender", zeile.fromLabel + " · " + zeile.fromEmail}}};
    // No row appears when the start is missing or lies outside the years that ortszeit_text can
    // show; neither stops the preview.
    if (anlass.start)
        if (auto t = ortszeit_text(*anlass.start)) v.rows.push_back({"Beginn", *t});
    if (anlass.ende)
        if (auto t = ortszeit_text(*anlass.ende)) v.rows.push_back({"Ende", *t});
    if (anlass.ort && !core::utf8::ist_leer(*anlass.ort)) v.rows.push_back({"Ort", *anlass.ort});
    v.rows.push_back({"Antwort", antwortlabel(*antwort)});
    v.rows.push_back({"Organisator benachrichtigen", melden ? "Ja" : "Nein"});
    // With senden false the comment is left out of the preview even when the call has one, as the
    // organizer is not notified.
    if (const auto& kommentar = a.kommentar;
        melden && kommentar && !core::utf8::ist_leer(*kommentar))
        v.rows.push_back({"Kommentar", *kommentar});
    return v;
}

Vorschauausgang pim_vorschau_bauen(store::Store& s, std::string_view werkzeug,
                                   const json& argumente) {
    // Decided by the tool's form of approval and before the split, so an invitation never reaches
    // the area and operation checks below.
    if (kernzusageform(werkzeug) == app::werkzeugruf::Zusageform::Einladung) {
        auto v = einladungsantwort_vorschau_bauen(s, argumente);
        if (!v) return vorschau_abweisen(v.error());
        return std::move(*v);
    }
    // Splits at the first dot: "notizen.speichern" gives the area "notizen" and the operation
    // "speichern". A name without a dot is not handled here.
    const auto punkt = werkzeug.find('.');
    if (punkt == std::string_view::npos) return std::nullopt;
    const auto bereich = werkzeug.substr(0, punkt);
    const auto operation = werkzeug.substr(punkt + 1);
    if (bereich != "notizen" && bereich != "kontakte" && bereich != "kalender" &&
        bereich != "aufgaben")
        return std::nullopt;
    const std::string_view satz = zusammenfassung(operation);
    if (satz.empty()) return std::nullopt;
    const auto bezug = angaben_lesen<Eintragsbezug>(argumente);
    const auto& kennung = bezug.kennung;
    // Without an id there is no existing entry to describe, as when a new note is saved, so the
    // result is none. This has to come before the account check, which rejects the call.
    if (!kennung || kennung->empty()) return std::nullopt;
    const auto& konto = bezug.konto;
    if (!konto) return vorschau_abweisen("Postfach für den Bezug fehlt.");
    Vorgangsvorschau v{
        .account = *konto, .summary = std::string(satz), .rows = {{"Postfach", *konto}}};
    // Loaded once for both uses below: the folder to be removed and the target folder.
    auto paare = ordnerpaare(s, bereich, *konto);
    if (!paare) return vorschau_abweisen(app::appfehler_text(paare.error()));
    // For this operation kennung is the id of a folder; for the others it is the id of an entry.
    if (operation == "ordner_entfernen") {
        const auto* name = ordnername(*paare, *kennung);
        if (!name)
            return vorschau_abweisen(
                "Der betroffene Büroordner ist in diesem Postfach nicht auflösbar.");
        v.rows.push_back({"Ordner", *name});
    } else {
        auto eintrag = eintrag_uebersicht_laden(s, *konto, bereich, *kennung);
        if (!eintrag) return vorschau_abweisen(app::appfehler_text(eintrag.error()));
        if (!*eintrag)
            return vorschau_abweisen(
                "Der betroffene Eintrag ist in diesem Postfach nicht auflösbar. Bitte neu "
                "vorbereiten.");
        const json& e = **eintrag;
        const auto* titel = core::json::textfeld(e, "title");
        v.rows.push_back({"Betroffener Eintrag", titel && !core::utf8::ist_leer(*titel)
                                                     ? *titel
                                                     : std::string("Ohne Titel")});
        if (const auto* d = core::json::feld(e, "details"); d && !d->is_null())
            v.rows.push_back({"Angaben", *d});
        // The current times, to be read against the new ones from the arguments. Only keys that
        // the entry has give a row: start and end for an appointment, the due time for a task,
        // none for a note or contact.
        const std::pair<const char*, const char*> zeiten[] = {{"startMs", "Bisheriger Beginn"},
                                                              {"endMs", "Bisheriges Ende"},
                                                              {"dueMs", "Bisherige Fälligkeit"}};
        for (const auto& [schluessel, label] : zeiten)
            if (auto t = zeit_aus(core::json::feld(e, schluessel))) v.rows.push_back({label, *t});
    }
    // Resolved for each operation that passes a folder, not just for a move; an empty text counts
    // as no folder.
    if (const auto& ordner = bezug.ordner; ordner && !ordner->empty()) {
        const auto* name = ordnername(*paare, *ordner);
        if (!name)
            return vorschau_abweisen("Der Zielordner ist in diesem Postfach nicht auflösbar.");
        v.rows.push_back({"Zielordner", *name});
    }
    // The value object keeps its keys in byte order, the order of these rows.
    for (const auto& [name, wert] : argumente.items()) {
        // Account, id and folder have been dealt with above; keys with a leading underscore and
        // quelle are kept out of the rows as well.
        if (name.starts_with('_') || name == "konto" || name == "kennung" || name == "ordner" ||
            name == "quelle")
            continue;
        std::string label = name;
        for (const auto& [schluessel, text] : kArgumentlabels)
            if (name == schluessel) label = text;
        json anzeige = wert;
        // Keys ending in Ms hold instants: beginnMs with 1700000000000 becomes "14.11.2023 22:13"
        // in UTC. A value that gives no time is shown as it was written.
        if (name.size() >= 2 && name.ends_with("Ms"))
            if (auto t = zeit_aus(&wert)) anzeige = *t;
        v.rows.push_back({std::move(label), std::move(anzeige)});
    }
    return v;
}

}  // namespace kelvo::mitarbeiter

/*
 * Reads and updates the JSON state of a running job. The dialog is a flat array in which a call
 * entry with `werkzeug` and `argumente` is normally followed by the entry holding its result;
 * stage change, repetition check and step list all rely on that neighbourhood. The loop counter is
 * written into the payload passed in, and the progress goes to the database under a key for the
 * conversation. The remaining functions leave their input unchanged.
 */
#include "mitarbeiter/lauf/arbeitshilfen.hpp"
#include "app/werkzeugruf/werkzeugtabelle.hpp"

#include "app/anbindungen/datensaetze.hpp"
#include "core/json.hpp"
#include "core/json_felder.hpp"
#include "mitarbeiter/freigabe/etappen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "mitarbeiter/werkzeuge/werkzeugklassen.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

namespace {

// A result moved into the archive answers with its reference.
const json* ergebnis_von(const json& eintrag) {
    // For an archived result the whole entry is the answer, even if it also has an `ergebnis`. The
    // pointer refers into the entry and is good only while that entry stays unchanged.
    if (core::json::feld(eintrag, "archivObjekt")) return &eintrag;
    return core::json::feld(eintrag, "ergebnis");
}

}  // namespace

bool etappe_wechseln(const json& inhalt) {
    auto schritte = werkzeugaufrufe_zaehlen(inhalt);
    // Calls made before the stage began are taken off: 40 calls with a start of 8 leave 32. A
    // start beyond the count, such as 50, gives 0, and a missing or negative start counts all
    // calls.
    if (const auto start = json_ganzzahl(inhalt, "stageStart"); start && *start >= 0)
        schritte = std::max<std::int64_t>(schritte - *start, 0);
    if (schritte >= kEtappenSchritte) return true;
    const auto* dialog = core::json::feld(inhalt, "dialog");
    // The size test protects the access to the last two entries below, which must be the plan step
    // and its result.
    if (schritte < 8 || !dialog || !dialog->is_array() || dialog->size() < 2) return false;
    const auto& aufruf = (*dialog)[dialog->size() - 2];
    const auto* werkzeug = core::json::feld(aufruf, "werkzeug");
    const auto* argumente = core::json::feld(aufruf, "argumente");
    const auto* aktion = argumente ? core::json::feld(*argumente, "aktion") : nullptr;
    // The string test has to come before `get_ref`, which throws on another type, and `aktion`
    // must be known to exist before it is compared.
    if (!werkzeug || !werkzeug->is_string() ||
        !hat_weg(werkzeug->get_ref<const std::string&>(), Weg::Ablaufschritt) || !aktion ||
        *aktion != "abschliessen")
        return false;
    const auto ergebnis = dialogergebnis_lesen(dialog->back());
    return ergebnis && werkzeugergebnis_ist_erfolg(*ergebnis) &&
           ergebnis_hat_offene_schritte(*ergebnis);
}

json quelle_kurzfassung(const json& quelle) {
    json kurz = json::object();
    for (auto k : {"abgerufen", "aktualisiert", "kennung", "stelle", "titel", "url"}) {
        const auto* w = core::json::feld(quelle, k);
        kurz[k] = w ? *w : json();
    }
    return kurz;
}

// The views point into the strings of `inhalt`, so they must not be used after it is changed or
// destroyed.
std::vector<std::string_view> textteile_sammeln(const json& inhalt) {
    std::vector<std::string_view> teile;
    if (!inhalt.is_array()) return teile;
    for (const auto& teil : inhalt) {
        const auto* art = core::json::textfeld(teil, "type");
        const auto* text = core::json::textfeld(teil, "text");
        if (art && *art == "text" && text) teile.emplace_back(*text);
    }
    return teile;
}

bool ist_wiederholtes_lesen(const json& dialog, std::string_view name, const json& argumente) {
    const bool anbindung = ist_anbindung_werkzeugname(name);
    const auto* kern = app::werkzeugruf::kern_werkzeugdefinition_finden(name);
    const auto* eigene = mitarbeiterkarte_finden(name);
    // Connector tools are watched by their name alone; core tools and the co-worker's own tools
    // need the `lesewiederholung` mark in their definition. A tool outside these groups may repeat
    // freely.
    if (!anbindung && !(kern && kern->mitarbeiter_lesewiederholung) &&
        !(eigene && eigene->lesewiederholung))
        return false;
    if (!dialog.is_array() || dialog.size() < 2) return false;
    // Walks back one entry at a time, not in pairs, because a call may still be open. With call,
    // result, open call, the first round looks at the result entry and skips it, and the second
    // finds the finished call. The size test above keeps the unsigned start from wrapping.
    for (std::size_t k = dialog.size() - 1; k >= 1; --k) {
        const auto& aufruf = dialog[k - 1];
        const auto* w = core::json::feld(aufruf, "werkzeug");
        if (!w || !w->is_string() || !ergebnis_von(dialog[k])) continue;
        // The newest completed call decides alone. A different tool in between ends the search, so
        // reading the same record again after other work is allowed.
        if (*w != name) return false;
        // Missing arguments are compared as null. The library's own == would treat 7 and 7.0 as
        // equal.
        const auto* a = core::json::feld(aufruf, "argumente");
        // 7 and 7.0 are different arguments.
        if (!core::json::gleich(a ? *a : json(), argumente)) return false;
        const auto ergebnis = dialogergebnis_lesen(dialog[k]);
        if (!ergebnis) return false;
        // Connectors passed the first gate on their name, so here the result itself must say
        // `readOnly` true. For other tools a result that is not null is enough to go on. `value`
        // throws on anything but an object, hence the type test before it.
        if (anbindung ? !(ergebnis->is_object() && ergebnis->value("readOnly", json()) == true)
                      : ergebnis->is_null())
            return false;
        if (ergebnis->is_object()) {
            // The key alone marks a failure, whatever its value. A failed read may be tried again.
            if (ergebnis->contains("fehler") || ergebnis->contains("error")) return false;
            const auto* i = core::json::feld(*ergebnis, "inhalt");
            if (i && i->is_object() && i->value("isError", json()) == true) return false;
            const auto* ausgefuehrt = core::json::feld(*ergebnis, "ausgefuehrt");
            // An explicit flag settles the matter; without one, a result free of error marks
            // counts as a success.
            if (ausgefuehrt && ausgefuehrt->is_boolean()) return ausgefuehrt->get<bool>();
        }
        return true;
    }
    return false;
}

// The count goes on across tools, and only the latest tool's name is kept. An unusable old count
// starts again at 1. The first two repetitions return none, the third returns the stop text, with
// the record already updated.
std::optional<std::string> schleifenschutz_vermerken(json& inhalt, std::string_view name) {
    std::int64_t mal = 1;
    if (const auto* alt = core::json::feld(inhalt, "loopRecovery"))
        if (const auto n = json_ganzzahl(*alt, "attempts"); n && *n >= 0) mal = *n + 1;
    inhalt["loopRecovery"] = {{"attempts", mal}, {"tool", name}, {"hint", kSchleifenHinweis}};
    if (mal <= 2) return std::nullopt;
    return std::string(kSchleifenStopp);
}

Ergebnis<void> fortschritt_melden(MitarbeiterDb& db, std::int64_t arbeit, std::string_view phase,
                                  std::string_view text, std::int64_t jetzt) {
    const std::string schluessel = "doing:" + std::to_string(db.gespraech);
    auto alt = meta_lesen(db, schluessel);
    if (!alt) return std::unexpected(alt.error());
    json liste = json::array();
    std::int64_t seq = 0;
    if (*alt)
        if (auto w = json_lesen(**alt); w && w->is_array())
            for (auto& e : *w) {
                // The highest number is taken over all stored entries, including those of other
                // jobs about to be dropped, so numbering goes on rising when the job changes. It
                // must be read before the entry is moved away.
                if (const auto n = json_ganzzahl(e, "seq")) seq = std::max(seq, *n);
                if (json_ganzzahl(e, "job") == arbeit) liste.push_back(std::move(e));
            }
    // Compares with the last entry only: A, A gives one entry, while A, B, A gives three. Nothing
    // is written in the repeated case, not even the status.
    if (!liste.empty()) {
        const auto* letzter = core::json::textfeld(liste.back(), "text");
        if (letzter && *letzter == text) return {};
    }
    liste.push_back(
        {{"at", jetzt}, {"job", arbeit}, {"phase", phase}, {"seq", seq + 1}, {"text", text}});
    // The list is written first; if that fails, the status keeps its old text.
    if (auto r = anzeige_schreiben(db, schluessel, json_kompakt(liste)); !r) return r;
    return anzeige_schreiben(db, "status", "Kel " + std::string(text));
}

Fortschritt werkzeug_fortschritt(std::string_view name) {
    // Without a dot `find` returns npos and the whole name becomes the segment, as with
    // "internet". The comparison is case-sensitive, so "Mail.lesen" ends at the general phrase.
    const auto segment = name.substr(0, name.find('.'));
    const auto ist = [&](std::initializer_list<std::string_view> namen) {
        return einer_von(segment, namen);
    };
    // Words are searched in the whole name and the search group is tried first, so a name matching
    // both groups shows as a search. "mail.list_page" matches through "page", and "mail.senden"
    // matches neither group.
    if (segment == "mail") {
        for (auto teil : {"such", "liste", "page"})
            if (name.find(teil) != std::string_view::npos)
                return {"search", "durchsucht das Postfach …"};
        for (auto teil : {"lesen", "anhang"})
            if (name.find(teil) != std::string_view::npos) return {"read", "liest eine Mail …"};
        return {"mail", "arbeitet im Postfach …"};
    }
    if (ist({"file", "files", "dateien", "workspace"}))
        return {"files", "sieht in den Dateien nach …"};
    if (ist({"office", "dokument", "document", "dokumente"}))
        return {"document", "arbeitet an einem Dokument …"};
    if (ist({"ablauf", "arbeitsplan"})) return {"plan", "plant die Schritte …"};
    if (ist({"notizen", "aufgaben"})) return {"tasks", "sieht in Aufgaben und Notizen nach …"};
    // Decided by the tool's way and not by its segment: "auftrag.merken" is caught here,
    // "auftrag.anderes" falls through to the end.
    if (hat_weg(name, Weg::RegelMerken)) return {"remember", "merkt sich etwas …"};
    if (ist({"desktop", "computer"})) return {"desktop", "arbeitet am Bildschirm …"};
    if (ist({"kalender", "planning"})) return {"calendar", "sieht im Kalender nach …"};
    if (segment == "kontakte") return {"contacts", "sieht in den Kontakten nach …"};
    if (segment == "internet") return {"web", "recherchiert im Internet …"};
    if (ist({"anbindung", "anbindungen"})) return {"tool", "fragt eine Anbindung ab …"};
    if (segment == "quarantaene") return {"mail", "arbeitet im Postfach …"};
    if (segment == "gedaechtnis") return {"memory", "schlägt im Gedächtnis nach …"};
    return {"tool", "nutzt ein Werkzeug …"};
}

json arbeitsschritte_bauen(const json& dialog) {
    json schritte = json::array();
    if (!dialog.is_array()) return schritte;
    for (std::size_t i = 0; i < dialog.size(); ++i) {
        const auto* w = core::json::feld(dialog[i], "werkzeug");
        // Result entries have no `werkzeug` and are passed over; they are picked up through the
        // call before them.
        if (!w || !w->is_string()) continue;
        json schritt = {{"werkzeug", *w},
                        {"argumente", dialog[i].value("argumente", json::object())}};
        // The result is taken only from the entry directly after the call. An open call gets no
        // `ergebnis` key, and an archived result puts its whole entry there.
        if (i + 1 < dialog.size())
            if (const auto* e = ergebnis_von(dialog[i + 1])) schritt["ergebnis"] = *e;
        schritte.push_back(std::move(schritt));
    }
    return schritte;
}

}  // namespace kelvo::mitarbeiter

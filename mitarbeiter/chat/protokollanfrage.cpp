/*
 * Sorts a chat text by plain word tests and, for a log request, writes the answer straight into
 * the co-worker's database. A request without a file word ends after one message, with the job set
 * to "erledigt". An export is a chain in which one step feeds the next: journal text, document,
 * record of the export, record of the save request, the request itself, then the chat messages.
 * The job's status is written last, so an error on the way returns with that status untouched.
 */
#include "mitarbeiter/chat/protokollanfrage.hpp"

#include "core/json_felder.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/freigabe/aktionsjournal.hpp"
#include "mitarbeiter/freigabe/belege.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "mitarbeiter/werkzeuge/verteilerkontext.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

namespace {

// ASCII letters and digits, and from U+00AA on what ICU calls alphabetic or
// numeric: below U+00AA nothing else qualifies, so the shared test fits.
bool hat_ausloesewort(std::string_view klein) {
    // Positions are byte offsets, and the loops end because naechstes moves its position forward.
    // A run of word characters is taken whole before it is compared, so "login" stays "login" and
    // does not match "log".
    std::size_t pos = 0;
    while (pos < klein.size()) {
        const auto anfang = pos;
        if (!core::ist_wortzeichen(core::utf8::naechstes(klein, pos))) continue;
        auto ende = pos;
        while (ende < klein.size()) {
            // Read ahead on a copy: when the next code point ends the word, ende still marks the
            // byte after its last character.
            auto weiter = ende;
            if (!core::ist_wortzeichen(core::utf8::naechstes(klein, weiter))) break;
            ende = weiter;
        }
        const auto wort = klein.substr(anfang, ende - anfang);
        for (auto t :
             {"log", "chatprotokoll", "aktionsjournal", "aktionsprotokoll", "arbeitsprotokoll"})
            if (wort == t) return true;
        pos = ende;
    }
    return false;
}

// A substring search, unlike the whole-word test above: "erstell" also finds "erstelle" and
// "erstellen".
bool enthaelt(std::string_view text, std::initializer_list<std::string_view> teile) {
    for (auto t : teile)
        if (text.find(t) != std::string_view::npos) return true;
    return false;
}

// Stands in for an empty service, since calling an empty std::function would throw instead of
// returning an error.
Ergebnis<json> nicht_verfuegbar() { return kontext::ohne_art(std::string(kNochNichtVerfuegbar)); }

}  // namespace

Protokollwunsch protokollwunsch_erkennen(std::string_view text) {
    const auto klein = core::klein(text);
    if (!hat_ausloesewort(klein)) return Protokollwunsch::Keiner;
    if (!enthaelt(klein, {"als log", "zusammen", "erstell", "export", "speicher", "zeige",
                          "zeig mir", "gib mir"}))
        return Protokollwunsch::Keiner;
    // "speicher" and "export" are in both lists, so "speichere das log" is a request and an export
    // at once. "datei" is not a request phrase: "log datei" has already left as Keiner.
    return enthaelt(klein, {"datei", "speicher", "export"}) ? Protokollwunsch::Export
                                                            : Protokollwunsch::Journal;
}

Ergebnis<bool> protokollanfrage_bearbeiten(MitarbeiterDb& db, const Protokollwerkzeuge& werkzeuge,
                                           std::int64_t arbeit, const json& inhalt,
                                           std::int64_t jetzt) {
    // A missing text, or one that is not a string, counts as empty and so asks for nothing.
    const auto* t = core::json::textfeld(inhalt, "text");
    const std::string_view text = t ? std::string_view(*t) : std::string_view();
    const auto wunsch = protokollwunsch_erkennen(text);
    if (wunsch == Protokollwunsch::Keiner) return false;
    // Only a fresh request: a job that has taken a model turn goes on as it is.
    if (const auto* d = core::json::feld(inhalt, "dialog"); d && d->is_array() && !d->empty())
        return false;
    // Built before this request adds its own actions, so the journal does not list the export it
    // is part of.
    auto journal = aktionsjournal_erstellen(db, std::nullopt, jetzt);
    if (!journal) return std::unexpected(journal.error());
    if (wunsch == Protokollwunsch::Journal) {
        if (auto r = nachricht_zur_arbeit_einfuegen(db, arbeit, "assistent", *journal, jetzt); !r)
            return std::unexpected(r.error());
        if (auto r = arbeit_status_setzen(db, arbeit, "erledigt"); !r)
            return std::unexpected(r.error());
        return true;
    }
    // Markdown unless the text names docx in upper or lower case.
    const json dokumentargumente = {
        {"format", core::klein(text).find("docx") != std::string::npos ? "docx" : "md"},
        {"inhalt",
         {{"abschnitte",
           json::array({{{"text", *journal}, {"ueberschrift", "Protokollierte Arbeitsschritte"}}})},
          {"tabellen", json::array()},
          {"titel", "Belegtes Aktionsprotokoll"}}},
        {"quellen", json::array()}};
    auto dokument = werkzeuge.arbeitsdokument_erstellen
                        ? werkzeuge.arbeitsdokument_erstellen(db, dokumentargumente)
                        : nicht_verfuegbar();
    if (!dokument) return std::unexpected(dokument.error());
    // Recorded after the document exists: a failed creation leaves no action behind.
    auto export_aktion = aktion_einfuegen(db, arbeit, kartenname(Weg::Protokollexport),
                                          json{{"format", "journal"}}, "laeuft", jetzt);
    if (!export_aktion) return std::unexpected(export_aktion.error());
    if (auto r = aktion_status_setzen(db, *export_aktion, "erledigt", *dokument); !r)
        return std::unexpected(r.error());
    // The new document's id becomes the save request's argument, 42 giving {"id":42}. Without that
    // field the id is null.
    const auto* kennung = core::json::feld(*dokument, "dokument");
    const json argumente = {{"id", kennung ? *kennung : json()}};
    // This row goes in before the request is made, so success and failure below both have a record
    // to close.
    auto speichern =
        aktion_einfuegen(db, arbeit, kartenname(Weg::Speicherauswahl), argumente, "laeuft", jetzt);
    if (!speichern) return std::unexpected(speichern.error());
    auto anfrage =
        werkzeuge.desktop_aktion_ausfuehren
            ? werkzeuge.desktop_aktion_ausfuehren(db, kartenname(Weg::Speicherauswahl), argumente)
            : nicht_verfuegbar();
    if (!anfrage) {
        // The request never reached the interface: the save ends here, so
        // the journal and the feed do not show it as running for ever.
        if (auto r =
                aktion_status_setzen(db, *speichern, "failed", {{"fehler", anfrage.error().text}});
            !r)
            return std::unexpected(r.error());
        return std::unexpected(anfrage.error());
    }
    // The receipt must be in the result before it is stored. For a request that waits for the user
    // the row then reads "queued", although "erledigt" is passed here.
    json ergebnis = std::move(*anfrage);
    attach_queued_receipt(argumente, ergebnis);
    if (auto r = aktion_status_setzen(db, *speichern, "erledigt", ergebnis); !r)
        return std::unexpected(r.error());
    if (auto r =
            nachricht_zur_arbeit_einfuegen(db, arbeit, "assistent", kProtokollBestaetigung, jetzt);
        !r)
        return std::unexpected(r.error());
    if (auto r = nachricht_zur_arbeit_einfuegen(db, arbeit, "job",
                                                json_kompakt({{"jobId", arbeit}}), jetzt);
        !r)
        return std::unexpected(r.error());
    if (auto r = arbeit_status_setzen(db, arbeit, "pending_actions"); !r)
        return std::unexpected(r.error());
    return true;
}

}  // namespace kelvo::mitarbeiter

/*
 * Binds the page's file, attachment and outbox commands to the functions that do the work. Most
 * bodies only unwrap the state and pass their arguments on; opening, dragging and the order state
 * add decisions of their own. The table at the end gives each body its command name, its argument
 * keys and its route: `ui` entries run on the thread that dispatches the call, `aufgabe` entries
 * as a task on the runtime. Failures travel back as values, and the fixed texts in the table
 * answer only when a body throws.
 */
#include "shell/dateien/dateibefehle.hpp"

#include <utility>

#include "app/dateien/ablage.hpp"
#include "app/dateien/anhaenge.hpp"
#include "app/dateien/dateiansicht.hpp"
#include "app/laufzeit/im_betrieb.hpp"
#include "app/mail/versand/postausgang_sicht.hpp"
#include "dokument/dateiart.hpp"
#include "platform/datenverzeichnis.hpp"
#include "shell/medienserver.hpp"

namespace kelvo::shell {

std::vector<app::DateiortDto> dateiorte() { return app::dateiorte_sammeln(); }

std::expected<app::OrdnerInhaltDto, std::string> ordner_lesen(std::string pfad) {
    return app::ordnerinhalt_lesen(pfad);
}

std::expected<app::AnhangVonPlatteDto, std::string> anhang_von_platte(std::string pfad) {
    return app::platten_anhang_lesen(pfad, platform::data_dir());
}

std::expected<app::DateiansichtDto, std::string> anhang_ansehen(Zustand<AppState> state,
                                                                std::string id,
                                                                std::optional<std::string> konto,
                                                                std::string anhang,
                                                                std::string name) {
    return app::anhang_ansehen(*state, id, konto, anhang, name);
}

// The bytes come from the page, not from disk. They are taken by value and moved on, so a large
// file is not copied again here.
std::expected<app::DateiansichtDto, std::string> datei_ansehen(std::string name,
                                                               std::vector<std::uint8_t> inhalt) {
    return app::datei_ansicht_laden(name, std::move(inhalt));
}

// The namespace is needed: unqualified, the name would find this function and call itself. The
// same holds for the other bodies that share their name with the function they call.
bool dokument_zeigbar(std::string name) { return dokument::dokument_zeigbar(name); }

std::expected<void, std::string> ordner_zeigen(std::string pfad) {
    return app::ordner_zeigen(pfad);
}

std::expected<std::optional<std::string>, std::string> anhang_oeffnen(
    Zustand<AppState> state, App app, std::string id, std::optional<std::string> konto,
    std::string anhang, std::string name) {
    // On the desktop the attachment is opened right here, and success becomes an empty optional,
    // because the page has nothing left to do. In the browser the file is only laid down and the
    // page gets a link to fetch it.
    if (!app.im_browser()) {
        auto r = app::anhang_oeffnen(*state, id, konto, anhang, name);
        if (!r) return std::unexpected(std::move(r.error()));
        return std::nullopt;
    }
    auto pfad = app::anhang_zum_oeffnen_ablegen(*state, id, konto, anhang, name);
    if (!pfad) return std::unexpected(std::move(pfad.error()));
    // The download is named after the file as it was laid down, not after the `name` argument, so
    // the two may differ.
    const std::filesystem::path datei(*pfad);
    return download_freigeben(datei, datei.filename().string());
}

std::expected<std::string, std::string> anhang_bereitstellen(Zustand<AppState> state,
                                                             std::string id,
                                                             std::optional<std::string> konto,
                                                             std::string anhang, std::string name) {
    return app::anhang_bereitstellen(*state, id, konto, anhang, name);
}

std::expected<std::string, std::string> anhang_ablegen(Zustand<AppState> state, std::string id,
                                                       std::optional<std::string> konto,
                                                       std::string anhang, std::string name,
                                                       std::string ordner,
                                                       std::optional<std::string> wunschname,
                                                       bool ueberschreiben) {
    return app::anhang_ablegen(*state, id, konto, anhang, name, ordner, wunschname, ueberschreiben);
}

// Only tray files leave the window; the drag runs on the window's UI thread and answers once
// it has ended. Browser mode has no window to drag from.
std::expected<void, std::string> anhang_ziehen(App app, platform::Fenster f, std::string pfad) {
    // The path is checked before the window, so an unsuitable path gets the same error in both
    // modes. From here on the checked result is used, not the page's string.
    auto datei = app::ziehbarer_anhang(pfad);
    if (!datei) return std::unexpected(datei.error());
    // The null test protects the call below, which goes through this pointer.
    if (app.fenster == nullptr || app.im_browser())
        return std::unexpected(std::string(platform::kZiehenNichtGestartet) +
                               "Im Browser gibt es kein Programmfenster, aus dem gezogen wird.");
    // The label picks the window that sent the call as the source of the drag.
    return app.fenster->datei_hinausziehen(f.label, *datei);
}

app::AppResult<app::AuftragStandDto> auftrag_stand(Zustand<AppState> state, std::string marke) {
    // The return type is spelled out because the branches return different types, an `unexpected`
    // and a record, from which none could be deduced.
    return app::im_leser(*state, [&](store::Store& s) -> app::AppResult<app::AuftragStandDto> {
        auto r = app::outbox_ergebnis_laden(s, marke);
        // Two layers are told apart: the outer one is a failed read, the inner one an order that
        // does not exist.
        if (!r) return std::unexpected(std::move(r.error()));
        // An unknown mark is an ordinary answer: the default record reads as not present, not done
        // and with an empty id.
        if (!*r) return app::AuftragStandDto{};
        // A finished order without a new id gives true, true and "", one still waiting without an
        // id true, false and "".
        return app::AuftragStandDto{true, (*r)->done_at.has_value(), (*r)->new_id.value_or("")};
    });
}

// An unknown mark answers false, not an error; errors are left for the reader and the store.
app::AppResult<bool> auftrag_verwerfen(Zustand<AppState> state, std::string marke) {
    return app::im_leser(*state,
                         [&](store::Store& s) { return app::outbox_auftrag_verwerfen(s, marke); });
}

// Names must be 5 to 31 characters of a to z and underscore and may occur once, otherwise the
// program aborts while the table is filled. The keys stand in the order of the parameters that the
// page supplies; state, app and window come from the dispatcher and have no key.
void dateibefehle_eintragen(Befehlstabelle& t) {
    t.ui("dateiorte", &dateiorte);
    t.aufgabe("ordner_lesen", &ordner_lesen, {"pfad"},
              Abbruchtext::fest("Das Lesen des Ordners ist abgerissen."));
    t.aufgabe("anhang_von_platte", &anhang_von_platte, {"pfad"},
              Abbruchtext::fest("Das Lesen der Datei ist abgerissen."));
    t.aufgabe("anhang_ansehen", &anhang_ansehen, {"id", "konto", "anhang", "name"},
              Abbruchtext::fest("Das Lesen des Dokuments ist abgerissen."));
    // The dispatcher has a fast reader for this command that knows exactly the keys `name` and
    // `inhalt`; renaming one here alone would break the match.
    t.aufgabe("datei_ansehen", &datei_ansehen, {"name", "inhalt"},
              Abbruchtext::fest("Das Lesen des Dokuments ist abgerissen."));
    t.ui("dokument_zeigbar", &dokument_zeigbar, {"name"});
    t.ui("ordner_zeigen", &ordner_zeigen, {"pfad"});
    t.aufgabe("anhang_oeffnen", &anhang_oeffnen, {"id", "konto", "anhang", "name"},
              Abbruchtext::fest("Das Ablegen des Anhangs ist abgerissen."));
    t.aufgabe("anhang_bereitstellen", &anhang_bereitstellen, {"id", "konto", "anhang", "name"},
              Abbruchtext::fest("Das Ablegen des Anhangs ist abgerissen."));
    // Eight keys for the eight parameters after the state; swapping two of the same type would
    // still compile and mix up the values.
    t.aufgabe("anhang_ablegen", &anhang_ablegen,
              {"id", "konto", "anhang", "name", "ordner", "wunschname", "ueberschreiben"},
              Abbruchtext::fest("Das Speichern des Anhangs ist abgerissen."));
    // Has to be a task: the body waits until the drag has ended and would block the dispatching
    // thread for that long.
    t.aufgabe("anhang_ziehen", &anhang_ziehen, {"pfad"},
              Abbruchtext::fest("Der Ziehvorgang ist abgerissen."));
    t.ui("auftrag_stand", &auftrag_stand, {"marke"});
    t.ui("auftrag_verwerfen", &auftrag_verwerfen, {"marke"});
}

}  // namespace kelvo::shell

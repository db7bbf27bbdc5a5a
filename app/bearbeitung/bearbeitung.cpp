/*
 * Opens editing sessions from a template, a mail attachment or a local file, and takes their saved
 * results out again. Each source first asks for the loaded package, then gets the bytes, and ends
 * in one shared helper that registers the session and returns its state read back by key. The
 * sessions live in the Bearbeitungsablage the caller passes in, so the functions keep nothing
 * between calls. A saved result leaves in two ways: the hand-over to a mail takes the session out,
 * while filing in a folder works on a copy and keeps it.
 */
#include "app/bearbeitung/bearbeitung.hpp"

#include <span>
#include <utility>

#include <fmt/format.h>

#include "app/bearbeitung/paketdatei.hpp"
#include "app/dateien/ablage.hpp"
#include "app/dateien/dateiname.hpp"
#include "app/dateien/herunterladen.hpp"
#include "app/plugins/installiert.hpp"
#include "core/utf8.hpp"
#include "platform/text.hpp"

namespace kelvo::app {

namespace {

constexpr std::string_view kNichtBereit = "Der eingebaute Editor steht nicht bereit: ";

// The loaded package, or the refusal that names why it is missing.
std::expected<const InstalliertesPlugin*, std::string> bereit(const Editorpaket& paket) {
    // Editorpaket holds either the failure text or the plugin. The returned pointer points into
    // the caller's object, so it must not outlive that object.
    if (const auto* fehler = std::get_if<std::string>(&paket))
        return std::unexpected(std::string(kNichtBereit) + *fehler);
    return &std::get<InstalliertesPlugin>(paket);
}

std::expected<void, std::string> bearbeitbar(const Manifest& m, std::string_view name) {
    if (dateiendung_unterstuetzt(m.endungen, name)) return {};
    std::string liste;
    // The separator goes in front of every entry but the first, and the endings keep the
    // manifest's order.
    for (const auto& e : m.endungen) liste += (liste.empty() ? "" : ", ") + e;
    return std::unexpected(
        fmt::format("„{}“ bearbeitet {} nicht — es kann {}.", name, m.name, liste));
}

// Registers and reads back; a failed read-back leaves the session to the registry.
Bearbeitungsergebnis anlegen_und_holen(Bearbeitungsablage& ablage, std::string name,
                                       std::string art, std::string inhalt,
                                       std::optional<std::string> nachricht,
                                       std::optional<std::string> konto, std::uint64_t jetzt_ms) {
    // The arguments are moved away here, so the answer below has to come from the registry and not
    // from them.
    auto schluessel =
        bearbeitung_anlegen(ablage, std::move(name), std::move(art), std::move(inhalt),
                            std::move(nachricht), std::move(konto), jetzt_ms);
    if (!schluessel) return std::unexpected(std::move(schluessel.error()));
    auto stand = bearbeitung_holen(ablage, *schluessel);
    if (!stand) return std::unexpected(std::move(stand.error()));
    return std::move(*stand);
}

std::string bytes_als_text(std::span<const std::uint8_t> bytes) {
    // The length is passed along, so zero bytes inside a document survive the copy.
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

Bearbeitungsergebnis bearbeitung_neu(Bearbeitungsablage& ablage, const Editorpaket& paket,
                                     std::string_view endung,
                                     const std::optional<std::string>& name,
                                     std::uint64_t jetzt_ms) {
    auto plugin = bereit(paket);
    if (!plugin) return std::unexpected(AppError::ungueltig(std::move(plugin.error())));
    const Manifest& m = (*plugin)->manifest;
    while (endung.starts_with('.')) endung.remove_prefix(1);
    // This one spelling serves as lookup key, in the refusal and in the default name: ".DOCX"
    // becomes "docx" and leads to "Neu.docx".
    const std::string klein = platform::klein_ascii(endung);
    const auto vorlage = m.vorlagen.find(klein);
    if (vorlage == m.vorlagen.end()) {
        std::string liste;
        // Lists the template keys, not the endings the editor can open; the two sets may differ.
        for (const auto& [e, _] : m.vorlagen) liste += (liste.empty() ? "" : ", ") + e;
        return std::unexpected(AppError::ungueltig(
            fmt::format("„{}“ kann kein neues .{} anlegen — es hat Vorlagen für {}.", m.name, klein,
                        liste.empty() ? "nichts" : liste)));
    }
    // The manifest's paths passed the package path rule: plain names below the root.
    const auto pfad = (*plugin)->ordner / vorlage->second;
    auto inhalt = paketdatei_lesen(pfad);
    if (!inhalt) {
        return std::unexpected(AppError::ungueltig(
            fmt::format("Die Vorlage {} liess sich nicht lesen: {}", pfad.string(),
                        dateifehler_text(inhalt.error().fehlernummer))));
    }
    // A given name gets no extension added: "Bericht" stays "Bericht" even when it was made from
    // the docx template, and its type then follows from that bare name.
    std::string dateiname = name ? sicherer_dateiname(*name) : "Neu." + klein;
    // Worked out before the call below, which moves dateiname away.
    std::string art(dokument_mime_typ(dateiname));
    return anlegen_und_holen(ablage, std::move(dateiname), std::move(art), std::move(*inhalt),
                             std::nullopt, std::nullopt, jetzt_ms);
}

Bearbeitungsergebnis bearbeitung_stand(Bearbeitungsablage& ablage, std::string_view schluessel) {
    auto stand = bearbeitung_holen(ablage, schluessel);
    if (!stand) return std::unexpected(std::move(stand.error()));
    return std::move(*stand);
}

AppResult<std::string> bearbeitung_abschliessen(Bearbeitungsablage& ablage,
                                                UebernahmeVorrat& uebernahmen,
                                                std::string_view schluessel,
                                                std::int64_t jetzt_ms) {
    // Takes the session out of the registry, so every failure after this point has to put it back.
    // An unsaved session is refused here and stays registered, which is why the result can be
    // dereferenced below without another check.
    auto sitzung = bearbeitung_entnehmen(ablage, schluessel);
    if (!sitzung) return std::unexpected(std::move(sitzung.error()));
    // Name, type and result are passed without std::move, because the session must still be whole
    // if it has to go back.
    auto marke = bearbeitung_hinterlegen(uebernahmen, sitzung->name, sitzung->art,
                                         *sitzung->ergebnis, jetzt_ms);
    if (!marke) {
        // The saved result is not lost with the hand-over: the window keeps its session.
        bearbeitung_zuruecklegen(ablage, std::string(schluessel), std::move(*sitzung));
        return std::unexpected(std::move(marke.error()));
    }
    return std::move(*marke);
}

void bearbeitung_verwerfen(Bearbeitungsablage& ablage, std::string_view schluessel) {
    bearbeitung_entfernen(ablage, schluessel);
}

Bearbeitungsergebnis bearbeitung_beginnen(Bearbeitungsablage& ablage, const Editorpaket& paket,
                                          core::Gesperrt<Anhangsregister>& anhaenge,
                                          std::string_view id,
                                          const std::optional<std::string>& konto,
                                          std::string_view anhang, std::string_view name,
                                          std::uint64_t jetzt_ms) {
    auto plugin = bereit(paket);
    if (!plugin) return std::unexpected(AppError::ungueltig(std::move(plugin.error())));
    // Nothing is downloaded for a name the editor does not take.
    if (auto ok = bearbeitbar((*plugin)->manifest, name); !ok)
        return std::unexpected(AppError::ungueltig(std::move(ok.error())));
    // The download gets an empty string when no account is given, while the session keeps the
    // optional as it came.
    auto daten = anhang_herunterladen(anhaenge, konto.value_or(std::string()), id, anhang);
    if (!daten) return std::unexpected(std::move(daten.error()));
    // The type is taken from the name as given, the session stores the name made safe. The mail id
    // goes along, so the session knows which message it came from; sessions from a template or a
    // file carry none.
    return anlegen_und_holen(ablage, sicherer_dateiname(name), std::string(dokument_mime_typ(name)),
                             bytes_als_text((*daten)->daten), std::string(id), konto, jetzt_ms);
}

Bearbeitungsergebnis bearbeitung_datei(Bearbeitungsablage& ablage, const Editorpaket& paket,
                                       const std::filesystem::path& pfad,
                                       const Betrachterleser& lesen, std::uint64_t jetzt_ms) {
    auto plugin = bereit(paket);
    if (!plugin) return std::unexpected(AppError::ungueltig(std::move(plugin.error())));
    // A file name on disk may hold bytes that are not valid UTF-8. It is repaired first, because
    // it goes into messages and into the session; the file itself is still opened through the
    // untouched path.
    std::string name = core::utf8::reparieren(pfad.filename().string());
    // The ending is checked before the reader runs, so a file the editor does not take is never
    // opened.
    if (auto ok = bearbeitbar((*plugin)->manifest, name); !ok)
        return std::unexpected(AppError::ungueltig(std::move(ok.error())));
    // The size limit is handed to the reader, whose refusal text is passed on unchanged.
    auto bytes = lesen(pfad, kBearbeitungHoechstBytes, std::nullopt);
    if (!bytes) return std::unexpected(AppError::ungueltig(std::move(bytes.error())));
    // The name stays as the file has it; a header it cannot form is refused where it is sent.
    std::string art(dokument_mime_typ(name));
    // The type needs its own statement above: name is moved in this call, and C++ leaves the order
    // in which arguments are evaluated open.
    return anlegen_und_holen(ablage, std::move(name), std::move(art), bytes_als_text(*bytes),
                             std::nullopt, std::nullopt, jetzt_ms);
}

AppResult<std::string> bearbeitung_ablegen(Bearbeitungsablage& ablage, std::string_view schluessel,
                                           const std::filesystem::path& ordner,
                                           std::string_view name, bool ueberschreiben) {
    // Works on a copy, so the session stays open and can be filed again, also after a failed
    // write. A session that was never saved is refused here, before the folder is touched.
    auto gespeichert = bearbeitung_ergebnis_kopieren(ablage, schluessel);
    if (!gespeichert) return std::unexpected(std::move(gespeichert.error()));
    // The session's own name is the fallback for a blank one, and separators are replaced:
    // "a/b.docx" is written as "a_b.docx" in the folder itself.
    auto dateiname = dateiname_pruefen(name, gespeichert->first);
    if (!dateiname) return std::unexpected(AppError::ungueltig(std::move(dateiname.error())));
    const auto& bytes = gespeichert->second;
    // The span only borrows the bytes of gespeichert, which lives until the function returns.
    auto geschrieben = datei_in_ordner_ablegen(
        ordner, *dateiname,
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
        ueberschreiben);
    // The refusal text goes out unchanged, because the "SCHON_DA:" prefix tells an existing file
    // from other failures.
    if (!geschrieben) return std::unexpected(AppError::ungueltig(std::move(geschrieben.error())));
    return geschrieben->string();
}

}  // namespace kelvo::app

/*
 * Carries a stored document through its evaluation one step per call, with the database row as the
 * only memory between calls. A call either answers from the row, submits the document, or asks
 * about its job and fetches the results. The order of checks matters: topic, finished text,
 * binding, claim, spacing, then the service. Each change of state is written to the row before the
 * answer that reports it.
 */
#include "mitarbeiter/dokumente/auswertung.hpp"

#include <optional>
#include <string>
#include <utility>

#include "core/zeit/zeit.hpp"
#include "mitarbeiter/dokumente/arbeitsdokumente.hpp"
#include "mitarbeiter/speicher/dokumente/arbeitsdokumente.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;
using store::Verbindung;

// Folds two kinds of failure into one: a failed read keeps its own error, and a missing row
// becomes the same refusal as a document outside the topic.
Ergebnis<Auswertungszeile> zeile_lesen(Verbindung& v, std::int64_t dokument) {
    auto z = auswertungszeile_lesen(v, dokument);
    if (!z) return std::unexpected(z.error());
    if (!*z) return kontext::ohne_art(std::string(kDokumentNichtImThema));
    return std::move(**z);
}

// `erneut_ab` is an absolute time in milliseconds, not a waiting period.
json fortschritt(std::int64_t dokument, std::string_view status, std::string_view auftrag,
                 std::int64_t erneut_ab) {
    return {{"dokument", dokument},
            {"status", status},
            {"auftrag", auftrag},
            {"erneutAbMs", erneut_ab}};
}

}  // namespace

Ergebnis<json> arbeitsdokument_auswerten(Verbindung& v, std::int64_t gespraech,
                                         std::int64_t dokument, const DataloaderVerbindung& d) {
    if (auto r = arbeitsdokument_im_thema(v, gespraech, dokument); !r)
        return std::unexpected(r.error());
    auto zeile = zeile_lesen(v, dokument);
    if (!zeile) return std::unexpected(zeile.error());
    // Before the binding check, so a finished text stays readable after the key or address has
    // changed.
    if (zeile->status == "fertig") return arbeitsdokument_lesen(v, gespraech, dokument, 0, false);
    const auto bindung = dataloader_bindung(d);
    // A row without a binding passes; the claim below stores the current one.
    if (zeile->bindung && *zeile->bindung != bindung)
        return kontext::ohne_art(std::string(
            "Der Auftrag gehört zum zuvor eingerichteten Dienst und Schlüssel. Diese Verbindung "
            "wiederherstellen; nicht erneut einreichen."));

    if (!zeile->job) {
        // The claim first: only one caller moves the document out of "bereit", and a document
        // that leaves it without a confirmed job is never uploaded again.
        auto genommen = auswertung_beanspruchen(v, dokument, bindung);
        if (!genommen) return std::unexpected(genommen.error());
        // Also reached when an earlier upload failed: the row has left "bereit" but holds no job.
        if (*genommen != 1) return kontext::ohne_art(std::string(kEinreichungUnklar));
        auto auftrag = dataloader_einreichen(d, zeile->name, zeile->original);
        if (!auftrag) {
            // Keeps the reason in the row, since the claim stands and later calls will not upload
            // again.
            if (auto r = auswertungshinweis_setzen(v, dokument, auftrag.error().text); !r)
                return std::unexpected(r.error());
            return std::unexpected(std::move(auftrag.error()));
        }
        // Read after the upload, so the spacing counts from the accepted submission.
        const auto jetzt = core::jetzt_ms();
        if (auto r = auswertung_eingereicht(v, dokument, *auftrag, jetzt); !r)
            return std::unexpected(r.error());
        return fortschritt(dokument, "laeuft", *auftrag, jetzt + kAuswertungAbstandMs);
    }

    const auto& auftrag = *zeile->job;
    const auto jetzt = core::jetzt_ms();
    // With a check at 100,000, a call at 104,999 is answered from the row and told 105,000; a call
    // at 105,000 asks the service.
    if (jetzt - zeile->geprueft < kAuswertungAbstandMs) {
        auto antwort =
            fortschritt(dokument, zeile->status, auftrag, zeile->geprueft + kAuswertungAbstandMs);
        antwort["hinweis"] = kAuswertungLaeuft;
        return antwort;
    }
    auto status = dataloader_status(d, auftrag);
    // Returns before the check time is written, so a failed request does not start a new spacing.
    if (!status) return std::unexpected(std::move(status.error()));
    // "done" is still stored as "laeuft": the row turns "fertig" together with its text. Writing
    // the time here also makes a failed fetch of the results below wait out the spacing.
    if (auto r = auswertung_geprueft(v, dokument, jetzt, *status == "error" ? "fehler" : "laeuft");
        !r)
        return std::unexpected(r.error());
    if (*status == "error")
        return kontext::ohne_art(std::string(
            "OpenDataLoader konnte das Dokument nicht auswerten. Auftrag bleibt erhalten; keine "
            "neue Einreichung."));
    if (*status != "done")
        return fortschritt(dokument, "laeuft", auftrag, jetzt + kAuswertungAbstandMs);
    auto markdown = dataloader_ergebnis(d, auftrag, "markdown");
    if (!markdown) return std::unexpected(std::move(markdown.error()));
    // No error but no Markdown either means the result is not ready yet; a later call asks again.
    if (!*markdown) return fortschritt(dokument, "laeuft", auftrag, jetzt + kAuswertungAbstandMs);
    auto struktur = dataloader_ergebnis(d, auftrag, "json");
    if (!struktur) return std::unexpected(std::move(struktur.error()));
    // Missing JSON does not hold the text back: it is stored as an empty string, and "fertig" ends
    // the asking.
    if (auto r = auswertung_fertig(v, dokument, **markdown, struktur->value_or(std::string())); !r)
        return std::unexpected(r.error());
    if (auto r = gedaechtnis_aktivitaet_vermerken(v, gespraech); !r)
        return std::unexpected(r.error());
    return arbeitsdokument_lesen(v, gespraech, dokument, 0, false);
}

}  // namespace kelvo::mitarbeiter

#include "mitarbeiter/dokumente/auswertung.hpp"

#include <optional>
#include <string>
#include <utility>

#include "core/zeit/zeit.hpp"
#include "mitarbeiter/dokumente/arbeitsdokumente.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;
using store::Verbindung;

struct Auswertungszeile {
    std::string name;
    std::string original;
    std::string status;
    std::optional<std::string> job;
    std::optional<std::string> bindung;
    std::int64_t geprueft = 0;
};

Ergebnis<Auswertungszeile> zeile_lesen(Verbindung& v, std::int64_t dokument) {
    auto a = v.vorbereiten(
        "SELECT name,original,status,job,bindung,geprueft FROM arbeitsdokumente WHERE id=?");
    if (!a) return std::unexpected(a.error());
    auto z = a->binden(dokument).erste(
        [](const store::Zeile& z) -> std::expected<Auswertungszeile, store::StoreError> {
            auto name = z.text(0);
            if (!name) return std::unexpected(std::move(name.error()));
            auto original = z.bytes(1);
            if (!original) return std::unexpected(std::move(original.error()));
            auto status = z.text(2);
            if (!status) return std::unexpected(std::move(status.error()));
            auto job = z.text_opt(3);
            if (!job) return std::unexpected(std::move(job.error()));
            auto bindung = z.text_opt(4);
            if (!bindung) return std::unexpected(std::move(bindung.error()));
            auto geprueft = z.i64(5);
            if (!geprueft) return std::unexpected(std::move(geprueft.error()));
            return Auswertungszeile{
                std::move(*name),
                std::string(reinterpret_cast<const char*>(original->data()), original->size()),
                std::move(*status), std::move(*job), std::move(*bindung), *geprueft};
        });
    if (!z) return std::unexpected(z.error());
    if (!*z) return std::unexpected(std::string(kDokumentNichtImThema));
    return std::move(**z);
}

json fortschritt(std::int64_t dokument, std::string_view status, std::string_view auftrag,
                 std::int64_t erneut_ab) {
    return {{"dokument", dokument},
            {"status", status},
            {"auftrag", auftrag},
            {"erneutAbMs", erneut_ab}};
}

Ergebnis<void> schreiben(Verbindung& v, std::string_view sql, const auto&... werte) {
    if (auto r = v.ausfuehren(sql, werte...); !r) return std::unexpected(r.error());
    return {};
}

}  // namespace

Ergebnis<json> arbeitsdokument_auswerten(Verbindung& v, std::int64_t gespraech,
                                         std::int64_t dokument, const DataloaderVerbindung& d) {
    if (auto r = arbeitsdokument_im_thema(v, gespraech, dokument); !r)
        return std::unexpected(r.error());
    auto zeile = zeile_lesen(v, dokument);
    if (!zeile) return std::unexpected(zeile.error());
    if (zeile->status == "fertig") return arbeitsdokument_lesen(v, gespraech, dokument, 0, false);
    const auto bindung = dataloader_bindung(d);
    if (zeile->bindung && *zeile->bindung != bindung)
        return std::unexpected(std::string(
            "Der Auftrag gehört zum zuvor eingerichteten Dienst und Schlüssel. Diese Verbindung "
            "wiederherstellen; nicht erneut einreichen."));

    if (!zeile->job) {
        // The claim first: only one caller moves the document out of "bereit", and a document
        // that leaves it without a confirmed job is never uploaded again.
        if (auto r = schreiben(v,
                               "UPDATE arbeitsdokumente SET status='ausgang_pruefen',bindung=?,"
                               "hinweis='Einreichung begonnen; ohne bestätigte Auftragskennung "
                               "nicht wiederholen.' WHERE id=? AND status='bereit' AND job IS NULL",
                               bindung, dokument);
            !r)
            return std::unexpected(r.error());
        if (v.geaendert() != 1) return std::unexpected(std::string(kEinreichungUnklar));
        auto auftrag = dataloader_einreichen(d, zeile->name, zeile->original);
        if (!auftrag) {
            if (auto r = schreiben(v, "UPDATE arbeitsdokumente SET hinweis=? WHERE id=?",
                                   auftrag.error().text, dokument);
                !r)
                return std::unexpected(r.error());
            return std::unexpected(std::move(auftrag.error()));
        }
        const auto jetzt = core::jetzt_ms();
        if (auto r = schreiben(v,
                               "UPDATE arbeitsdokumente SET job=?,status='laeuft',geprueft=?,"
                               "hinweis='' WHERE id=?",
                               *auftrag, jetzt, dokument);
            !r)
            return std::unexpected(r.error());
        return fortschritt(dokument, "laeuft", *auftrag, jetzt + kAuswertungAbstandMs);
    }

    const auto& auftrag = *zeile->job;
    const auto jetzt = core::jetzt_ms();
    if (jetzt - zeile->geprueft < kAuswertungAbstandMs) {
        auto antwort = fortschritt(dokument, zeile->status, auftrag,
                                   zeile->geprueft + kAuswertungAbstandMs);
        antwort["hinweis"] = kAuswertungLaeuft;
        return antwort;
    }
    auto status = dataloader_status(d, auftrag);
    if (!status) return std::unexpected(std::move(status.error()));
    if (auto r = schreiben(v, "UPDATE arbeitsdokumente SET geprueft=?,status=? WHERE id=?", jetzt,
                           *status == "error" ? "fehler" : "laeuft", dokument);
        !r)
        return std::unexpected(r.error());
    if (*status == "error")
        return std::unexpected(std::string(
            "OpenDataLoader konnte das Dokument nicht auswerten. Auftrag bleibt erhalten; keine "
            "neue Einreichung."));
    if (*status != "done") return fortschritt(dokument, "laeuft", auftrag, jetzt + kAuswertungAbstandMs);
    auto markdown = dataloader_ergebnis(d, auftrag, "markdown");
    if (!markdown) return std::unexpected(std::move(markdown.error()));
    if (!*markdown) return fortschritt(dokument, "laeuft", auftrag, jetzt + kAuswertungAbstandMs);
    auto struktur = dataloader_ergebnis(d, auftrag, "json");
    if (!struktur) return std::unexpected(std::move(struktur.error()));
    if (auto r = schreiben(v,
                           "UPDATE arbeitsdokumente SET text=?,struktur=?,status='fertig',"
                           "hinweis='' WHERE id=?",
                           **markdown, struktur->value_or(std::string()), dokument);
        !r)
        return std::unexpected(r.error());
    if (auto r = gedaechtnis_aktivitaet_vermerken(v, gespraech); !r)
        return std::unexpected(r.error());
    return arbeitsdokument_lesen(v, gespraech, dokument, 0, false);
}

}  // namespace kelvo::mitarbeiter

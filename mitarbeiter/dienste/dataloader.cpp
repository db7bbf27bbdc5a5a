/*
 * Keeps the settings and key for a PDF conversion service and talks to that service over HTTP. The
 * settings live as JSON in the database and the key in the credential store; loading joins the two
 * into a DataloaderVerbindung, which the request functions take as their first argument. A job
 * runs in three steps: submitting yields a job id, the status is asked with that id, and the
 * result is fetched with it. The requests share one pattern: build the address below the base,
 * send, judge the HTTP status, then read the body within a limit. Failures come back as German
 * messages in the Ergebnis, and no state is held between calls.
 */
#include "mitarbeiter/dienste/dataloader.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"

#include <array>
#include <chrono>
#include <cstdint>

#include "app/anbindungen/schluessel.hpp"
#include "core/json.hpp"
#include "core/sha256.hpp"
#include "core/utf8.hpp"
#include "platform/zufall.hpp"

namespace kelvo::mitarbeiter {

Ergebnis<core::Url> dataloader_adresse_pruefen(const app::DataloaderEinstellungen& einstellungen) {
    auto url = core::Url::pruefen(einstellungen.basisUrl);
    // Text that is no URL at all gets its own short message. Other parse errors fall through to
    // the check below and get the message that lists the requirements.
    if (!url && url.error() == core::UrlFehler::KeineUrl)
        return std::unexpected(Mitarbeiterfehler("Ungültige OpenDataLoader-Adresse."));
    // False when url holds an error, so the || chain below stops at its first operand and does not
    // dereference a missing URL. Keep this test in front.
    const bool schema_passt =
        url && (url->schema() == "https" || (einstellungen.httpErlaubt && url->schema() == "http"));
    if (!schema_passt || !url->benutzer().empty() || !url->passwort().empty() || url->query() ||
        url->fragment() || url->host().empty())
        return std::unexpected(Mitarbeiterfehler(
            "OpenDataLoader braucht HTTPS und eine Adresse ohne Zugangsdaten, Suchparameter oder "
            "Fragment."));
    auto adresse = std::move(*url);
    // Exactly one slash at the end, so that relative job paths land below the base path.
    std::string pfad = adresse.pfad();
    while (!pfad.empty() && pfad.back() == '/') pfad.pop_back();
    auto normal = core::Url::lesen(adresse.schema() + "://" + adresse.host() +
                                   (adresse.port() ? ":" + std::to_string(*adresse.port()) : "") +
                                   pfad + "/");
    if (!normal) return std::unexpected(Mitarbeiterfehler("Ungültige OpenDataLoader-Adresse."));
    return std::move(*normal);
}

Ergebnis<DataloaderStand> dataloader_stand_lesen(platform::Schluesselbund& bund,
                                                 const std::filesystem::path& datenordner) {
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(std::move(db.error()));
    auto text = meta_lesen(*db, "dataloader");
    if (!text) return std::unexpected(std::move(text.error()));
    DataloaderStand stand;
    // A damaged record reads as the defaults, as the evaluation reads it.
    if (*text)
        if (auto e = core::json::from_json<app::DataloaderEinstellungen>(**text))
            stand.einstellungen = std::move(*e);
    // A key that cannot be read is an error, whereas a key that is absent is a normal state and
    // ends as hatSchluessel = false. The key text itself does not go into the returned record.
    auto schluessel = app::anbindungsschluessel_lesen(bund, datenordner, app::kDataloaderKennung);
    if (!schluessel) return std::unexpected(Mitarbeiterfehler(std::move(schluessel.error())));
    stand.hatSchluessel = schluessel->has_value();
    return stand;
}

// The steps run from harmless to lasting: check the address, open the database, change the key,
// write the settings. If a step fails, the later ones do not run, so a failed key change leaves
// the stored settings as they were.
Ergebnis<void> dataloader_einstellungen_ablegen(platform::Schluesselbund& bund,
                                                const std::filesystem::path& datenordner,
                                                const app::DataloaderEinstellungen& einstellungen,
                                                const std::optional<std::string>& schluessel,
                                                bool loeschen) {
    // An address that fails its check stores nothing, not even the key.
    if (auto a = dataloader_adresse_pruefen(einstellungen); !a)
        return std::unexpected(std::move(a.error()));
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(std::move(db.error()));
    // Three cases: loeschen removes the key and wins even if a new key is given too; a given key
    // without loeschen replaces the old one; neither leaves the stored key alone. Saving settings
    // therefore does not require entering the key again.
    if (loeschen || schluessel) {
        if (auto r = app::anbindungsschluessel_schreiben(bund, datenordner, app::kDataloaderKennung,
                                                         loeschen ? std::nullopt : schluessel);
            !r)
            return kontext::ohne_art(std::move(r.error()));
    }
    return meta_schreiben(*db, "dataloader", core::json::to_json(einstellungen));
}

namespace {

constexpr std::string_view kHttpVorne = "OpenDataLoader antwortet mit HTTP ";
constexpr std::string_view kHttpHinten = ". Schlüssel, Rechte und Dienststatus prüfen.";

Mitarbeiterfehler http_fehler(long status) {
    return Mitarbeiterfehler(std::string(kHttpVorne) + std::to_string(status) +
                             std::string(kHttpHinten));
}

// Text counts as UTF-8 when repairing it would change nothing.
bool ist_utf8(std::string_view t) { return core::utf8::reparieren(t) == t; }

// A job id becomes a path segment of later request addresses, so only ASCII letters, digits, _ and
// - pass, at 1 to 256 bytes. An id such as a/../b fails at its first slash and cannot lead out of
// jobs/.
bool auftrag_gueltig(std::string_view a) {
    if (a.empty() || a.size() > 256) return false;
    for (const char c : a) {
        const bool buchstabe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!buchstabe && !(c >= '0' && c <= '9') && c != '_' && c != '-') return false;
    }
    return true;
}

platform::Kopfzeilen kopf(const DataloaderVerbindung& v) {
    return {{"Authorization", "Bearer " + v.schluessel}};
}

// The status of an answer whose head arrived, also when its body then failed.
std::optional<long> antwortstatus(
    const std::expected<platform::HttpAntwort, platform::HttpFehler>& a) {
    if (a) return a->status;
    // An error carries a usable status only if the answer had begun and the number is not 0. An
    // empty return thus means that nothing is known about how the service reacted.
    if (a.error().antwort_begonnen && a.error().status != 0) return a.error().status;
    return std::nullopt;
}

// Line breaks would end the part's header line early, and slashes would make the name look like a
// path. Each becomes one underscore: a/b.pdf turns into a_b.pdf. The replaced characters are
// ASCII, so multi-byte UTF-8 letters stay intact.
std::string dateiname_fuer_teil(std::string_view name) {
    std::string aus(name);
    for (char& c : aus)
        if (c == '\n' || c == '\r' || c == '/' || c == '\\') c = '_';
    return aus;
}

// A quoted multipart parameter: the double quote is escaped as browsers do.
std::string zitiert(std::string_view text) {
    std::string aus;
    for (const char c : text) aus += c == '"' ? std::string("%22") : std::string(1, c);
    return aus;
}

}  // namespace

Ergebnis<DataloaderVerbindung> dataloader_verbindung_bauen(
    const app::DataloaderEinstellungen& einstellungen, std::string_view schluessel) {
    if (!einstellungen.aktiv)
        return std::unexpected(Mitarbeiterfehler(
            "OpenDataLoader unter Einstellungen → Anbindungen einrichten und einschalten."));
    // The key is placed in a header line by kopf, so a key with a line break is refused here,
    // before it could start a header of its own.
    if (schluessel.empty() || schluessel.find_first_of("\r\n") != std::string_view::npos)
        return std::unexpected(
            Mitarbeiterfehler("OpenDataLoader-Zugangsschlüssel fehlt oder ist ungültig."));
    platform::HttpOptionen optionen;
    optionen.verbindungs_zeitlimit = std::chrono::seconds(10);
    optionen.gesamt_zeitlimit = std::chrono::seconds(60);
    // A redirect could name an address that did not pass the checks below. Unfollowed, a 3xx
    // reaches the callers as a status and is reported as an HTTP error.
    optionen.weiterleitungen_folgen = false;
    optionen.komprimierung_anbieten = false;
    // One byte above the limit, so a body of 20,971,521 bytes still fits this cap and is refused
    // by the size check in dataloader_antwort_lesen. The requests below set their own cap in the
    // same way.
    optionen.max_antwort_bytes = kDataloaderErgebnisHoechstens + 1;
    auto klient = platform::HttpKlient::neu(optionen);
    if (!klient)
        return std::unexpected(Mitarbeiterfehler("OpenDataLoader-Verbindung nicht verfügbar."));
    // Checked again although storing checks it too, because the settings arrive here as a plain
    // argument and may not have come through that path.
    auto basis = dataloader_adresse_pruefen(einstellungen);
    if (!basis) return std::unexpected(std::move(basis.error()));
    // An allowed http address stays stored, but the bearer key never crosses a network in clear.
    if (!platform::url_schuetzt_zugangsdaten(basis->text()))
        return std::unexpected(Mitarbeiterfehler(std::string(kDataloaderSchluesselUnsicher)));
    return DataloaderVerbindung{std::move(*basis), std::string(schluessel), std::move(*klient)};
}

Ergebnis<DataloaderVerbindung> dataloader_verbindung_laden(
    MitarbeiterDb& db, platform::Schluesselbund& bund, const std::filesystem::path& datenordner) {
    auto text = meta_lesen(db, "dataloader");
    if (!text) return std::unexpected(std::move(text.error()));
    app::DataloaderEinstellungen einstellungen;
    if (*text)
        if (auto e = core::json::from_json<app::DataloaderEinstellungen>(**text))
            einstellungen = std::move(*e);
    auto schluessel = app::anbindungsschluessel_lesen(bund, datenordner, app::kDataloaderKennung);
    if (!schluessel) return std::unexpected(Mitarbeiterfehler(std::move(schluessel.error())));
    // Tested before dataloader_verbindung_bauen looks at aktiv, so a missing key is the message
    // given even when the service is switched off.
    if (!*schluessel)
        return std::unexpected(Mitarbeiterfehler(std::string(kDataloaderSchluesselFehlt)));
    return dataloader_verbindung_bauen(einstellungen, **schluessel);
}

std::string dataloader_bindung(const DataloaderVerbindung& v) {
    std::string daten = v.basis.text();
    daten.push_back('\0');
    daten += v.schluessel;
    return core::sha256_hex(daten);
}

Ergebnis<core::Url> dataloader_auftragsadresse(const DataloaderVerbindung& v,
                                               std::string_view auftrag, bool ergebnis) {
    if (!auftrag_gueltig(auftrag))
        return std::unexpected(Mitarbeiterfehler("Ungültige OpenDataLoader-Auftragskennung."));
    auto url =
        core::Url::lesen("jobs/" + std::string(auftrag) + (ergebnis ? "/result" : ""), v.basis);
    if (!url) return std::unexpected(Mitarbeiterfehler("Ungültiger Auftragspfad."));
    return std::move(*url);
}

// Does not look at the HTTP status; the callers judge that first and come here only with an
// accepted one. An oversized body gets the same message whether the transport stopped it or the
// size check did.
Ergebnis<std::string> dataloader_antwort_lesen(
    const std::expected<platform::HttpAntwort, platform::HttpFehler>& antwort, std::size_t grenze) {
    constexpr std::string_view grenze_text =
        "OpenDataLoader-Ergebnis überschreitet die lokale Grenze; keine vollständige Auswertung "
        "verfügbar.";
    if (!antwort) {
        if (antwort.error().kind == platform::HttpFehler::Kind::ZuGross)
            return std::unexpected(Mitarbeiterfehler(std::string(grenze_text)));
        return std::unexpected(Mitarbeiterfehler("OpenDataLoader-Antwort wurde unterbrochen."));
    }
    if (antwort->body.size() > grenze)
        return std::unexpected(Mitarbeiterfehler(std::string(grenze_text)));
    if (!ist_utf8(antwort->body))
        return std::unexpected(Mitarbeiterfehler("OpenDataLoader-Antwort ist kein UTF-8-Text."));
    return antwort->body;
}

Ergebnis<std::string> dataloader_einreichantwort_lesen(std::string_view body) {
    auto wert = core::json::parse(body);
    if (!wert)
        return std::unexpected(Mitarbeiterfehler("Einreichungsantwort unlesbar; Ausgang prüfen."));
    // Null covers both a body that is no object and an object without the field, so one test below
    // handles them. The pointer refers into wert and is valid only as long as wert lives.
    const auto* id = wert->is_object() && wert->contains("job_id") ? &(*wert)["job_id"] : nullptr;
    if (!id || !id->is_string())
        return std::unexpected(
            Mitarbeiterfehler("Einreichungsantwort ohne Auftragskennung; Ausgang prüfen."));
    if (!auftrag_gueltig(id->get_ref<const std::string&>()))
        return std::unexpected(Mitarbeiterfehler("Ungültige OpenDataLoader-Auftragskennung."));
    return id->get<std::string>();
}

Ergebnis<std::string> dataloader_statusantwort_lesen(std::string_view body) {
    auto wert = core::json::parse(body);
    if (!wert) return std::unexpected(Mitarbeiterfehler("Statusantwort unlesbar."));
    const auto* s = wert->is_object() && wert->contains("status") ? &(*wert)["status"] : nullptr;
    // Compared exactly against the four known words, so Done or an unknown state is an error and
    // callers need not handle other values.
    if (s && s->is_string())
        for (std::string_view w : {"queued", "running", "done", "error"})
            if (s->get_ref<const std::string&>() == w) return std::string(w);
    return std::unexpected(Mitarbeiterfehler("Unbekannter OpenDataLoader-Status."));
}

Ergebnis<std::string> dataloader_einreichen(const DataloaderVerbindung& v, std::string_view name,
                                            std::string_view pdf) {
    // The upper limit is inclusive: 25 × 1024 × 1024 = 26,214,400 bytes still pass. The leading
    // bytes are checked too, so a renamed file of another type is refused before anything is sent.
    if (pdf.size() < 5 || pdf.size() > kDataloaderPdfHoechstens || !pdf.starts_with("%PDF-"))
        return std::unexpected(Mitarbeiterfehler(
            "OpenDataLoader erwartet eine PDF-Datei mit höchstens 25 MiB, auch für gescannte "
            "Dokumente."));
    // The multipart boundary must not occur inside the PDF. The body is not searched for it; 128
    // random bits make a match practically impossible.
    std::array<std::uint8_t, 16> zufall{};
    if (!platform::zufall_fuellen(zufall))
        return std::unexpected(Mitarbeiterfehler("PDF-Upload nicht verfügbar."));
    std::string grenze = "----KelvoGrenze";
    constexpr std::string_view ziffern = "0123456789abcdef";
    // Each byte gives two hex digits, high half first: 0xa7 adds a, then 7. Sixteen bytes add 32
    // characters.
    for (const auto z : zufall) {
        grenze += ziffern[z >> 4];
        grenze += ziffern[z & 0xf];
    }
    auto ziel = core::Url::lesen("jobs", v.basis);
    if (!ziel) return std::unexpected(Mitarbeiterfehler("Ungültige Dienstadresse."));
    platform::HttpAnfrage anfrage;
    anfrage.methode = "POST";
    anfrage.url = ziel->text();
    anfrage.kopfzeilen = kopf(v);
    anfrage.kopfzeilen.emplace_back("Content-Type", "multipart/form-data; boundary=" + grenze);
    anfrage.max_antwort_bytes = kDataloaderAntwortHoechstens + 1;
    std::string& b = anfrage.body;
    b.reserve(pdf.size() + 512);
    b += "--" + grenze +
         "\r\nContent-Disposition: form-data; name=\"formats\"\r\n\r\nmarkdown,json\r\n";
    b += "--" + grenze + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
         zitiert(dateiname_fuer_teil(name)) + "\"\r\nContent-Type: application/pdf\r\n\r\n";
    b += pdf;
    // The line break before the boundary belongs to the delimiter, not to the file, so the PDF
    // bytes arrive unchanged. The two trailing dashes mark the end of the whole body.
    b += "\r\n--" + grenze + "--\r\n";
    const auto antwort = v.klient.senden(anfrage);
    const auto status = antwortstatus(antwort);
    // With no status it is open whether the job was accepted. Sending again here could create a
    // second job, so the decision is left to the caller.
    if (!status)
        return std::unexpected(Mitarbeiterfehler(
            "Einreichungsantwort fehlt. Der Auftrag könnte angenommen worden sein; nicht "
            "automatisch erneut einreichen."));
    // Only 202 counts as accepted; even a 200 is reported as an error. A 202 whose body then broke
    // off passes this line and fails in the reading below.
    if (*status != 202) return std::unexpected(http_fehler(*status));
    auto text = dataloader_antwort_lesen(antwort, kDataloaderAntwortHoechstens);
    if (!text) return std::unexpected(std::move(text.error()));
    return dataloader_einreichantwort_lesen(*text);
}

Ergebnis<std::string> dataloader_status(const DataloaderVerbindung& v, std::string_view auftrag) {
    auto ziel = dataloader_auftragsadresse(v, auftrag, false);
    if (!ziel) return std::unexpected(std::move(ziel.error()));
    platform::HttpAnfrage anfrage;
    anfrage.url = ziel->text();
    anfrage.kopfzeilen = kopf(v);
    anfrage.max_antwort_bytes = kDataloaderAntwortHoechstens + 1;
    const auto antwort = v.klient.senden(anfrage);
    const auto status = antwortstatus(antwort);
    if (!status)
        return std::unexpected(Mitarbeiterfehler(
            "Status momentan nicht erreichbar. Die bekannte Auftragskennung bleibt erhalten."));
    // Any 2xx will do here, unlike on submission.
    if (*status < 200 || *status > 299) return std::unexpected(http_fehler(*status));
    auto text = dataloader_antwort_lesen(antwort, kDataloaderAntwortHoechstens);
    if (!text) return std::unexpected(std::move(text.error()));
    return dataloader_statusantwort_lesen(*text);
}

Ergebnis<std::optional<std::string>> dataloader_ergebnis(const DataloaderVerbindung& v,
                                                         std::string_view auftrag,
                                                         std::string_view format) {
    // The format goes into the query text unescaped, so just these two words are let through.
    if (format != "markdown" && format != "json")
        return std::unexpected(Mitarbeiterfehler("Unbekanntes Ergebnisformat."));
    auto ziel = dataloader_auftragsadresse(v, auftrag, true);
    if (!ziel) return std::unexpected(std::move(ziel.error()));
    platform::HttpAnfrage anfrage;
    anfrage.url = ziel->text() + "?format=" + std::string(format);
    anfrage.kopfzeilen = kopf(v);
    anfrage.max_antwort_bytes = kDataloaderErgebnisHoechstens + 1;
    const auto antwort = v.klient.senden(anfrage);
    const auto status = antwortstatus(antwort);
    if (!status)
        return std::unexpected(
            Mitarbeiterfehler("Ergebnis momentan nicht erreichbar; später erneut abholen."));
    // Must stand before the range check, which would turn 409 into an error. The empty optional
    // tells the caller to ask again later, as distinct from a failure.
    if (*status == 409) return std::optional<std::string>{};
    if (*status < 200 || *status > 299) return std::unexpected(http_fehler(*status));
    auto text = dataloader_antwort_lesen(antwort, kDataloaderErgebnisHoechstens);
    if (!text) return std::unexpected(std::move(text.error()));
    // A body of nothing but white space is an error, not the empty optional, although the service
    // answered with success.
    if (core::utf8::trimmen(*text).empty())
        return std::unexpected(
            Mitarbeiterfehler("OpenDataLoader liefert noch keinen verwertbaren Inhalt."));
    // Parsed only as a test; the caller receives the text as the service sent it.
    if (format == "json" && !core::json::parse(*text))
        return std::unexpected(
            Mitarbeiterfehler("Strukturiertes Ergebnis ist kein gültiges JSON."));
    return std::optional<std::string>(std::move(*text));
}

}  // namespace kelvo::mitarbeiter

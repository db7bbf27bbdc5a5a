/*
 * Answers one `editor` request by holding its path against fixed routes in order: the first that
 * fits decides, and a path that none of them claims is read from the package folder. The bridge,
 * export, session and font routes come before the look at the package, so they still answer when
 * no package is loaded. Bodies sent with 200 pass through editor_antwort, which may refuse a
 * header value, and oder_kopffehler turns that refusal into a 500. Errors and the empty 204
 * confirmations come from editor_fehlerantwort. The method is checked just on the two routes that
 * take data in.
 */
#include "app/bearbeitung/editorhost.hpp"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/bearbeitung/paketdatei.hpp"
#include "app/plugins/installiert.hpp"
#include "platform/text.hpp"

namespace kelvo::app {

namespace fs = std::filesystem;
using platform::SchemaAnfrage;
using platform::SchemaAntwort;

namespace {

// This path also stands in the src of kBrueckenElement below. Change both together, or the editor
// page asks for a script that no route serves.
constexpr std::string_view kBrueckenPfad = "/kel-office-bridge.js";
constexpr std::string_view kBrueckenElement = "\n<script src=\"/kel-office-bridge.js\"></script>\n";
constexpr std::string_view kKopfzeileFehlt = "Kopfzeile liess sich nicht bauen.";

// Lets tab and bytes from 0x80 up through, so a UTF-8 file name passes, and refuses line feed,
// carriage return and DEL. The loop variable is unsigned for that reason: as a negative signed
// char, the bytes of an umlaut would count as below 0x20.
bool kopfwert_tauglich(std::string_view wert) {
    for (const unsigned char c : wert) {
        if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
    }
    return true;
}

// Closes the one gap between editor_antwort and a route: a refused header becomes a 500 with the
// given text, so a route has an answer to return either way.
SchemaAntwort oder_kopffehler(std::expected<SchemaAntwort, std::monostate> antwort,
                              std::string_view text = kKopfzeileFehlt) {
    if (antwort) return std::move(*antwort);
    return editor_fehlerantwort(500, text);
}

// The first Accept-Encoding, when it is visible ASCII or tab, names brotli.
bool nimmt_brotli(const SchemaAnfrage& a) {
    // The name is compared in lower case as it stands. The first match decides, since both ways
    // out of the inner loop return; a second header of the same name is not looked at.
    for (const auto& [name, wert] : a.kopfzeilen) {
        if (name != "accept-encoding") continue;
        // One control or non-ASCII byte voids the whole header, even if a later piece names br;
        // the client then gets the plain file.
        for (const unsigned char c : wert) {
            if (c != '\t' && (c < 0x20 || c > 0x7e)) return false;
        }
        std::string_view rest = wert;
        while (true) {
            const auto komma = rest.find(',');
            std::string_view stueck = rest.substr(0, komma);
            while (!stueck.empty() && (stueck.front() == ' ' || stueck.front() == '\t'))
                stueck.remove_prefix(1);
            while (!stueck.empty() && (stueck.back() == ' ' || stueck.back() == '\t'))
                stueck.remove_suffix(1);
            // Two letters decide, so "brotli" and "br;q=0.5" match while "b" does not. In "gzip,
            // br" the second piece arrives as " br" and matches after the trimming above.
            if (stueck.size() >= 2 && stueck.starts_with("br")) return true;
            if (komma == std::string_view::npos) return false;
            rest.remove_prefix(komma + 1);
        }
    }
    return false;
}

// Picks the type by the text after the last dot, in lower case: "a.min.JS" gives "js". A name
// without a dot, such as a font called "000", gets the general binary type. The views returned
// point at literals, so they outlive the local strings.
std::string_view inhaltstyp_fuer(const fs::path& pfad) {
    static constexpr std::pair<std::string_view, std::string_view> kTypen[] = {
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"html", "text/html; charset=utf-8"},
        {"htm", "text/html; charset=utf-8"},
        {"css", "text/css"},
        {"json", "application/json"},
        {"wasm", "application/wasm"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"svg", "image/svg+xml"},
        {"ico", "image/x-icon"},
        {"ttf", "font/ttf"},
        {"otf", "font/otf"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"pdf", "application/pdf"},
        {"txt", "text/plain; charset=utf-8"},
        {"dic", "text/plain; charset=utf-8"},
        {"aff", "text/plain; charset=utf-8"},
    };
    const std::string name = pfad.filename().string();
    const auto punkt = name.rfind('.');
    if (punkt == std::string::npos) return "application/octet-stream";
    const std::string endung = platform::klein_ascii(std::string_view(name).substr(punkt + 1));
    for (const auto& [e, typ] : kTypen) {
        if (e == endung) return typ;
    }
    return "application/octet-stream";
}

SchemaAntwort unlesbar(const fs::path& pfad, int fehlernummer) {
    return editor_fehlerantwort(500, paketdatei_fehlertext(pfad, fehlernummer));
}

// An unsigned 64-bit decimal, one leading "+" allowed.
std::optional<std::uint64_t> auftragsnummer(std::string_view text) {
    // A single plus is taken off because from_chars accepts none. "++5" therefore still fails on
    // its second plus, and "+" alone is left empty and refused.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t wert = 0;
    const auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), wert);
    // from_chars stops quietly at the first character that is not a digit, so the end is compared
    // as well: "5x" parses as 5 but ends one short. A value of 2^64 or more comes back as a range
    // error.
    if (fehler != std::errc{} || ende != text.data() + text.size()) return std::nullopt;
    return wert;
}

SchemaAntwort office_export(const SchemaAnfrage& a, std::string_view rest,
                            const Editorumgebung& u) {
    if (a.methode != "POST") return editor_fehlerantwort(405, "Office-Exporte kommen per POST.");
    std::vector<std::string_view> stuecke;
    // Splits at each slash and keeps empty pieces, so the count below is strict: "abc/5/pdf" gives
    // three, "abc/5/pdf/" gives four, and an empty rest gives one.
    while (true) {
        const auto strich = rest.find('/');
        stuecke.push_back(rest.substr(0, strich));
        if (strich == std::string_view::npos) break;
        rest.remove_prefix(strich + 1);
    }
    if (stuecke.size() != 3) return editor_fehlerantwort(400, "Ungültiger Exportauftrag.");
    const auto nummer = auftragsnummer(stuecke[1]);
    if (!nummer) return editor_fehlerantwort(400, "Ungültige Auftragsnummer.");
    // The value returned here is the reason for a refusal; none means the export was taken.
    if (auto abgelehnt = office_export_uebernehmen(u.buero, u.bueroanfrage, stuecke[0], *nummer,
                                                   stuecke[2], a.koerper))
        return editor_fehlerantwort(400, *abgelehnt);
    return editor_fehlerantwort(204, "");
}

SchemaAntwort arbeitskopie(std::string_view schluessel, const Editorumgebung& u) {
    auto kopie = bearbeitung_dokument(u.ablage, schluessel);
    if (!kopie) return editor_fehlerantwort(404, kopie.error().text());
    std::string name = std::move(kopie->name);
    // The name is placed between double quotes in the header, where a quote of its own would end
    // the value early. A line feed in the name is left alone here and makes editor_antwort refuse
    // the header.
    for (auto& c : name) {
        if (c == '"') c = '\'';
    }
    return oder_kopffehler(
        editor_antwort(kopie->art, std::move(kopie->inhalt),
                       {{"Content-Disposition", fmt::format("inline; filename=\"{}\"", name)}}));
}

SchemaAntwort ergebnis(const SchemaAnfrage& a, std::string_view schluessel,
                       const Editorumgebung& u) {
    if (a.methode != "POST") return editor_fehlerantwort(405, "Das Ergebnis kommt per POST.");
    auto gesetzt = bearbeitung_ergebnis_setzen(u.ablage, schluessel, a.koerper);
    if (!gesetzt) return editor_fehlerantwort(400, gesetzt.error().text());
    return editor_fehlerantwort(204, "");
}

// Builds the target piece by piece below the root, then picks between the precompressed twin, the
// plain file and the editor page with its added script. The path is not percent-decoded here, so
// "%2e%2e" is an ordinary name.
SchemaAntwort paketdatei(const SchemaAnfrage& a, std::string_view pfad, const fs::path& wurzel) {
    const bool brotli = nimmt_brotli(a);
    fs::path ziel = wurzel;
    std::string_view rest = pfad;
    while (!rest.empty()) {
        const auto strich = rest.find('/');
        const std::string_view stueck = rest.substr(0, strich);
        rest = strich == std::string_view::npos ? std::string_view() : rest.substr(strich + 1);
        // Empty and "." pieces drop out: "/a//./b.js" becomes a/b.js, and "/" stays at the root
        // itself.
        if (stueck.empty() || stueck == ".") continue;
        // ".." is refused rather than resolved, even where the result would lie in the package. On
        // Windows a backslash separates folders and a colon marks a drive, and appending a piece
        // with a drive of its own can replace the path built so far.
        if (stueck == ".." || stueck.find('\\') != std::string_view::npos ||
            stueck.find(':') != std::string_view::npos)
            return editor_fehlerantwort(400, "Kein gültiger Pfad im Paket.");
        ziel /= std::string(stueck);
    }
    std::error_code ec;
    // An error from this check counts as "not a folder"; the read further down then reports what
    // is wrong.
    if (fs::is_directory(ziel, ec)) ziel /= "index.html";
    // Taken before ".br" is appended, so app.js.br still goes out as JavaScript, with the packing
    // told by Content-Encoding.
    const auto typ = inhaltstyp_fuer(ziel);
    const bool einfuegen = ziel.filename() == "bearbeiten.html";
    // The editor page must be read plain, because the script element is appended to its bytes as
    // text. For other files a twin that exists but cannot be read is a 500, with no falling back
    // to the plain file.
    if (brotli && !einfuegen) {
        fs::path gepackt = ziel;
        gepackt += ".br";
        if (fs::exists(gepackt, ec)) {
            auto bytes = paketdatei_lesen(gepackt);
            if (!bytes) return unlesbar(gepackt, bytes.error().fehlernummer);
            return oder_kopffehler(
                editor_antwort(typ, std::move(*bytes), {{"Content-Encoding", "br"}}));
        }
    }
    auto bytes = paketdatei_lesen(ziel, einfuegen ? kBrueckenElement.size() : 0);
    if (!bytes) {
        if (bytes.error().fehlt)
            return editor_fehlerantwort(404, fmt::format("Nicht im Editor-Paket: {}", pfad));
        return unlesbar(ziel, bytes.error().fehlernummer);
    }
    if (einfuegen) bytes->append(kBrueckenElement);
    return oder_kopffehler(editor_antwort(typ, std::move(*bytes)));
}

// The handles of the catalogue state, taken briefly; a poisoned lock counts as no catalogue.
Schriftkatalogzustand schriften_schnappschuss(const Editorumgebung& u) {
    if (u.schriften == nullptr) return {};
    auto z = u.schriften->sperren();
    if (!z) return {};
    // The copy is made while the guard z still holds the lock; callers then read files and build
    // answers without holding it.
    return **z;
}

// The catalogue's AllFonts.js and its font files; nothing when the package serves.
std::optional<SchemaAntwort> schriftroute(std::string_view pfad, const Editorumgebung& u) {
    constexpr std::string_view kSchriften = "/fonts/";
    const bool skript = pfad == "/sdkjs/common/AllFonts.js";
    if (!skript && !pfad.starts_with(kSchriften)) return std::nullopt;
    const auto stand = schriften_schnappschuss(u);
    if (skript) {
        // Without a catalogue in force the request goes on to the package, which may have an
        // AllFonts.js of its own.
        if (!stand.aktuell) return std::nullopt;
        return oder_kopffehler(editor_antwort("text/javascript", stand.aktuell->text));
    }
    // The id is all that follows "/fonts/", slashes included. An unknown id goes on to the
    // package, but a known one whose file cannot be read ends here with a 404 that names the file.
    const auto* eintrag = schrift_finden(stand, std::string(pfad.substr(kSchriften.size())));
    if (eintrag == nullptr) return std::nullopt;
    auto bytes = paketdatei_lesen(eintrag->pfad);
    if (!bytes)
        return editor_fehlerantwort(
            404, paketdatei_fehlertext(eintrag->pfad, bytes.error().fehlernummer));
    // Entries marked as masked already go out as they lie; masking those again would change their
    // bytes once more.
    if (!eintrag->verkleidet) schrift_verkleiden(*bytes, stand.maske);
    return oder_kopffehler(editor_antwort("application/octet-stream", std::move(*bytes)));
}

}  // namespace

std::expected<SchemaAntwort, std::monostate> editor_antwort(
    std::string_view inhaltstyp, std::string koerper,
    std::vector<std::pair<std::string, std::string>> weitere) {
    // The type needs the check as well: for a working copy it comes from the session, not from the
    // table above.
    if (!kopfwert_tauglich(inhaltstyp)) return std::unexpected(std::monostate{});
    for (const auto& [_, wert] : weitere) {
        if (!kopfwert_tauglich(wert)) return std::unexpected(std::monostate{});
    }
    SchemaAntwort antwort{200, std::string(inhaltstyp), std::move(koerper), {}};
    antwort.kopfzeilen.emplace_back("Cache-Control", "no-cache");
    antwort.kopfzeilen.emplace_back("X-Content-Type-Options", "nosniff");
    // Compared by prefix, so that "text/html; charset=utf-8" gets the policy too.
    if (inhaltstyp.starts_with("text/html"))
        antwort.kopfzeilen.emplace_back("Content-Security-Policy", kEditorInhaltsrichtlinie);
    for (auto& k : weitere) antwort.kopfzeilen.push_back(std::move(k));
    return antwort;
}

SchemaAntwort editor_fehlerantwort(int status, std::string_view text) {
    // A 204 carries no body, so any text given with it is dropped.
    SchemaAntwort antwort{
        status, "text/plain; charset=utf-8", status == 204 ? std::string() : std::string(text), {}};
    antwort.kopfzeilen.emplace_back("Cache-Control", "no-store");
    return antwort;
}

std::string plugin_verzeichnis_text() {
    // A variable that is set but empty is returned as it is; the plugin folder is asked for just
    // when the variable is not set.
    if (const char* ort = std::getenv("TARVEX_PLUGINS"); ort != nullptr) return ort;
    if (auto ordner = plugin_verzeichnis()) return ordner->string();
    return "%LOCALAPPDATA%\\Fenra Kelvo\\plugins";
}

SchemaAntwort editor_anfrage_bedienen(const SchemaAnfrage& a, const Editorumgebung& u) {
    const std::string_view pfad = a.pfad.empty() ? std::string_view("/") : std::string_view(a.pfad);
    if (pfad == kBrueckenPfad) {
        if (u.bruecke.empty())
            return editor_fehlerantwort(500, "Office-Brücke konnte nicht geladen werden.");
        // The bridge takes the package's font mask off fonts it fetches: another mask than
        // the built-in one goes in front of the script.
        std::string skript;
        // The mask must come from the same state that schriftroute masks with, or the page would
        // unmask fonts with the wrong bytes. For a mask starting 1, 2 the line begins
        // "window.__kelSchriftmaske=[1,2".
        if (const auto maske = schriften_schnappschuss(u).maske; maske != kSchriftmaske) {
            skript = "window.__kelSchriftmaske=[";
            for (std::size_t i = 0; i < maske.size(); ++i)
                skript += (i == 0 ? "" : ",") + std::to_string(maske[i]);
            skript += "];\n";
        }
        skript += u.bruecke;
        return oder_kopffehler(editor_antwort("text/javascript", std::move(skript)),
                               "Office-Brücke konnte nicht geladen werden.");
    }
    constexpr std::string_view kExport = "/office-export/";
    if (pfad.starts_with(kExport)) return office_export(a, pfad.substr(kExport.size()), u);
    for (const std::string_view vorn :
         {std::string_view("/dokument/"), std::string_view("/downloadfile/")}) {
        if (pfad.starts_with(vorn)) return arbeitskopie(pfad.substr(vorn.size()), u);
    }
    constexpr std::string_view kErgebnis = "/ergebnis/";
    if (pfad.starts_with(kErgebnis)) return ergebnis(a, pfad.substr(kErgebnis.size()), u);
    // Asked before the package, because the catalogue's AllFonts.js takes the place of the
    // package's file at the same path.
    if (auto antwort = schriftroute(pfad, u)) return std::move(*antwort);
    if (const auto* fehler = std::get_if<std::string>(&u.paket)) {
        return editor_fehlerantwort(
            404, fmt::format("Das Editor-Plugin ist nicht geladen: {}\n\nPlugins liegen unter {}.",
                             *fehler, plugin_verzeichnis_text()));
    }
    return paketdatei(a, pfad, std::get<InstalliertesPlugin>(u.paket).ordner);
}

}  // namespace kelvo::app

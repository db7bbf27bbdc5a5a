/*
 * Turns a request path into a complete response from the Brotli-compressed files held in memory.
 * The constructor builds a map from path to file; a request then runs through lookup,
 * decompression, content type and headers in that order, and a failed lookup or decompression ends
 * it with an error status. Type and headers follow the path of the file found, not the path asked
 * for. Unpacked bytes are not kept, so each request decompresses its file anew.
 */
#include "platform/fenster/fenster_assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

#include "platform/text.hpp"

namespace kelvo::platform {
namespace {

std::string_view ohne_schraegstrich(std::string_view pfad) {
    if (pfad.starts_with('/')) pfad.remove_prefix(1);
    return pfad;
}

// The interface's build names everything under assets/ by its content: a file
// ("app-BdX3k9aZ.js") or a folder of fixed files ("pdfjs-BdX3k9aZ/cmaps/…"). Such a name never
// stands for other bytes, so the browser may keep the file and need not fetch and unpack it again
// (the 1 MB PDF worker and the PDF fonts on every opening).
bool nach_inhalt_benannt(std::string_view pfad) {
    constexpr std::string_view kOrdner = "/assets/";
    constexpr std::size_t kHash = 8;
    if (!pfad.starts_with(kOrdner)) return false;
    auto name = pfad.substr(kOrdner.size());
    // Below a folder the folder's whole name is judged, dots included; for a file directly under
    // assets/ just the last extension is cut off, so "pdf.worker.min-CIqJB0yW.mjs" keeps its inner
    // dots.
    if (const auto schraeg = name.find('/'); schraeg != std::string_view::npos)
        name = name.substr(0, schraeg);
    else if (const auto punkt = name.rfind('.'); punkt != std::string_view::npos)
        name = name.substr(0, punkt);
    else
        return false;
    // "app-BdX3k9aZ" has 12 characters, so the dash must stand at index 12 - 8 - 1 = 3. The length
    // test comes first: it keeps that index from wrapping below zero and demands a character
    // before the dash. The place is counted from the end because the hash may itself hold a dash,
    // as "BAy4Vx0-" does.
    if (name.size() < kHash + 2 || name[name.size() - kHash - 1] != '-') return false;
    const auto hash = name.substr(name.size() - kHash);
    return std::all_of(hash.begin(), hash.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

}  // namespace

// The keys are views into the assets' paths and the values point into the span, so both must
// outlive this object. When two assets share a path, emplace keeps the first.
Assetsatz::Assetsatz(std::span<const Asset> assets, std::string csp) : csp_(std::move(csp)) {
    karte_.reserve(assets.size());
    for (const Asset& asset : assets) karte_.emplace(ohne_schraegstrich(asset.pfad), &asset);
}

const Asset* Assetsatz::genau(std::string_view pfad) const {
    auto treffer = karte_.find(pfad);
    return treffer == karte_.end() ? nullptr : treffer->second;
}

const Asset* Assetsatz::finden(std::string_view pfad) const {
    pfad = ohne_schraegstrich(pfad);
    if (pfad.empty()) return genau("index.html");
    if (const Asset* a = genau(pfad)) return a;
    std::string versuch(pfad);
    versuch += ".html";
    if (const Asset* a = genau(versuch)) return a;
    // For "/hilfe/" the slash is already there and the attempt is "hilfe/index.html"; "/hilfe"
    // gets one added and ends at the same file.
    versuch.assign(pfad);
    if (!versuch.ends_with('/')) versuch += '/';
    versuch += "index.html";
    if (const Asset* a = genau(versuch)) return a;
    return genau("index.html");
}

SchemaAntwort Assetsatz::ausliefern(std::string_view pfad) const {
    SchemaAntwort antwort;
    const Asset* asset = finden(pfad);
    if (asset == nullptr) {
        antwort.status = 404;
        antwort.inhaltstyp = "text/plain; charset=utf-8";
        antwort.koerper = "Die Seite gibt es nicht.";
        return antwort;
    }
    auto inhalt = asset_entpacken(*asset);
    if (!inhalt) {
        antwort.status = 500;
        antwort.inhaltstyp = "text/plain; charset=utf-8";
        antwort.koerper = "Die eingebettete Datei ist beschädigt.";
        return antwort;
    }
    antwort.inhaltstyp = inhaltstyp_fuer(asset->pfad);
    antwort.koerper = std::move(*inhalt);
    if (antwort.inhaltstyp.starts_with("text/html") && !csp_.empty()) {
        antwort.kopfzeilen.emplace_back("Content-Security-Policy", csp_);
    }
    // By the file found: an unknown name answered with the entry page is never kept.
    if (nach_inhalt_benannt(asset->pfad))
        antwort.kopfzeilen.emplace_back("Cache-Control", "public, max-age=31536000, immutable");
    return antwort;
}

std::string_view inhaltstyp_fuer(std::string_view pfad) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kTypen{{
        {"html", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        // A module worker is refused unless it comes with a script type.
        {"mjs", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"json", "application/json"},
        {"map", "application/json"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"ico", "image/x-icon"},
        {"woff2", "font/woff2"},
        {"woff", "font/woff"},
        {"ttf", "font/ttf"},
        {"wasm", "application/wasm"},
        {"txt", "text/plain; charset=utf-8"},
    }};
    auto punkt = pfad.rfind('.');
    auto schraeg = pfad.rfind('/');
    // A dot before the last slash belongs to a folder: "/ordner.x/datei" has no extension.
    if (punkt == std::string_view::npos || (schraeg != std::string_view::npos && punkt < schraeg)) {
        return "application/octet-stream";
    }
    std::string endung = klein_ascii(pfad.substr(punkt + 1));
    for (const auto& [name, typ] : kTypen) {
        if (name == endung) return typ;
    }
    return "application/octet-stream";
}

std::optional<std::string> asset_entpacken(const Asset& asset) {
    std::string roh(asset.roh_groesse, '\0');
    // Holds the buffer's capacity going in and the number of bytes written coming out. A stream
    // longer than roh_groesse makes the decoder fail, while a shorter one succeeds and is caught
    // by the size comparison.
    std::size_t groesse = roh.size();
    auto ergebnis = BrotliDecoderDecompress(asset.groesse, asset.daten, &groesse,
                                            reinterpret_cast<std::uint8_t*>(roh.data()));
    if (ergebnis != BROTLI_DECODER_RESULT_SUCCESS || groesse != asset.roh_groesse)
        return std::nullopt;
    return roh;
}

}  // namespace kelvo::platform

/*
 * Serves plugin pages to the windows, from memory for registered plugins and from disk for the
 * quarantine page. At start `plugins_beim_start_erfassen` checks each package with pages, reads
 * its listed files and records them by scheme; `plugin_seite_liefern` then answers from that
 * registry without touching the disk. The quarantine page is instead loaded and checked again on
 * each request. Files are read beneath an opened folder with a size limit, and replies go through
 * `antwort`, which attaches the content policy.
 */
#include "app/plugins/pluginseiten.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <expected>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "core/sha256.hpp"
#include "core/utf8.hpp"
#include "platform/dauerhaft.hpp"

namespace kelvo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSeitenRichtlinie =
    "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' "
    "data:; font-src 'self'; connect-src 'none'; frame-src 'none'; form-action 'none'; base-uri "
    "'none'";
// Stricter than the policy above: no inline styles and no images, not even `data:` ones.
constexpr std::string_view kQuarantaeneRichtlinie =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'none'; img-src 'none'; "
    "form-action 'none'; base-uri 'none'";
constexpr std::string_view kText = "text/plain; charset=utf-8";
constexpr std::string_view kHtml = "text/html; charset=utf-8";

// Takes what follows the last dot, so "b.min.js" is a script. The match is case-sensitive: "a.JS"
// becomes a plain byte stream, which the `nosniff` header keeps the browser from running as a
// script.
std::string_view seitentyp(std::string_view pfad) {
    const auto punkt = pfad.rfind('.');
    const auto endung = punkt == std::string_view::npos ? pfad : pfad.substr(punkt + 1);
    static constexpr std::pair<std::string_view, std::string_view> kTypen[] = {
        {"html", kHtml},
        {"js", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"json", "application/json"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"svg", "image/svg+xml"},
        {"woff2", "font/woff2"},
    };
    for (const auto& [e, typ] : kTypen)
        if (e == endung) return typ;
    return "application/octet-stream";
}

// `no-store` keeps replies out of the cache, so a page from before a restart is not shown in place
// of the newly recorded one.
platform::SchemaAntwort antwort(int status, std::string_view typ, std::string koerper,
                                std::string_view richtlinie) {
    return {status,
            std::string(typ),
            std::move(koerper),
            {{"Content-Security-Policy", std::string(richtlinie)},
             {"X-Content-Type-Options", "nosniff"},
             {"Cache-Control", "no-store"}}};
}

// The page as UTF-8 (ill-formed bytes replaced) with the SDK tag before its head's end.
std::string mit_sdk(std::string_view roh) {
    std::string text = core::utf8::reparieren(roh);
    // The search runs on a lowered copy so that "</HEAD>" is found too. Only ASCII letters are
    // changed, byte for byte, so a position in the copy is valid in `text`; full Unicode lowering
    // could change lengths and shift the insertion point.
    std::string klein = text;
    std::transform(klein.begin(), klein.end(), klein.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    const auto p = klein.find("</head>");
    // A page without a head end gets the tag at its very beginning.
    text.insert(p == std::string::npos ? 0 : p, kSdkMarke);
    return text;
}

// A file beneath the opened folder, no link followed; none when it is missing, unreadable or
// larger than `hoechstens`.
std::optional<std::string> unterhalb_lesen(const platform::OffenerOrdner& ordner,
                                           std::string_view pfad, std::uint64_t hoechstens) {
    auto fd = platform::unterhalb_oeffnen(ordner, pfad, O_RDONLY | O_NOFOLLOW);
    if (!fd) return std::nullopt;
    struct ::stat st {};
    // Size and kind are asked of the open descriptor, not of the path, so they belong to the very
    // file that is read below. Directories, pipes and devices are refused.
    if (::fstat(*fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) > hoechstens) {
        ::close(*fd);
        return std::nullopt;
    }
    std::string inhalt(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t gelesen = 0;
    // A read may deliver less than asked, hence the loop. An interrupted call is repeated; an end
    // of file before the expected size means the file has shrunk and gives none instead of a text
    // padded with zero bytes.
    while (gelesen < inhalt.size()) {
        const auto n = ::read(*fd, inhalt.data() + gelesen, inhalt.size() - gelesen);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(*fd);
            return std::nullopt;
        }
        gelesen += static_cast<std::size_t>(n);
    }
    ::close(*fd);
    return inhalt;
}

// The files of one plugin's check list, read and checked; none when any line fails.
std::optional<std::map<std::string, std::string, std::less<>>> seiten_lesen(
    const fs::path& paketordner) {
    std::error_code ec;
    const auto ordner = fs::canonical(paketordner, ec);
    if (ec) return std::nullopt;
    auto offen = platform::OffenerOrdner::oeffnen(ordner);
    if (!offen) return std::nullopt;
    auto liste = unterhalb_lesen(*offen, "dateien.sha256", kSeitenpluginHoechstens);
    if (!liste) return std::nullopt;
    std::map<std::string, std::string, std::less<>> dateien;
    std::uint64_t summe = 0;
    const std::string_view text = *liste;
    // Each line is a digest, two spaces and a path. A last line without a line break counts as
    // well, since `ende` then becomes the text's length and the next start lies beyond it, which
    // ends the loop.
    for (std::size_t anfang = 0; anfang < text.size();) {
        auto ende = text.find('\n', anfang);
        if (ende == std::string_view::npos) ende = text.size();
        auto zeile = text.substr(anfang, ende - anfang);
        anfang = ende + 1;
        // Lists with CRLF line ends are accepted; otherwise the carriage return would become part
        // of the path.
        if (zeile.ends_with('\r')) zeile.remove_suffix(1);
        if (zeile.find_first_not_of(" \t\f\v") == std::string_view::npos) continue;
        // The first pair of spaces separates, so a path may itself contain two spaces in a row.
        const auto trenner = zeile.find("  ");
        if (trenner == std::string_view::npos) return std::nullopt;
        const auto digest = zeile.substr(0, trenner);
        const auto pfad = zeile.substr(trenner + 2);
        // `_tarvex/` is reserved for the built-in resources that `plugin_seite_liefern` answers
        // before it looks at a plugin's files.
        if (!relativer_pfad_zulaessig(pfad) || pfad.starts_with("_tarvex/")) return std::nullopt;
        // The digest is taken over the same bytes that are kept and later served, so a change on
        // disk after this point has no effect on them.
        auto bytes = unterhalb_lesen(*offen, pfad, kSeiteHoechstens);
        if (!bytes || core::sha256_hex(*bytes) != digest) return std::nullopt;
        summe += bytes->size();
        // The total is checked after each file, so at most one file of up to `kSeiteHoechstens` is
        // held beyond the limit before the whole plugin is refused. A path listed twice counts
        // twice, though the later line replaces the earlier.
        if (summe > kSeitenpluginHoechstens) return std::nullopt;
        dateien.insert_or_assign(std::string(pfad), std::move(*bytes));
    }
    return dateien;
}

}  // namespace

bool relativer_pfad_zulaessig(std::string_view pfad) {
    if (pfad.empty() || pfad.front() == '/') return false;
    // The length 4 is spelled out because the set ends in a NUL byte, at which a plain literal
    // would stop. Refusing "%" means no escaped form such as "%2e" gets through as a name.
    if (pfad.find_first_of(std::string_view("%:\\\0", 4)) != std::string_view::npos) return false;
    for (std::size_t anfang = 0;;) {
        // Without a further slash the part reaches to the end. For "a/" the second round starts at
        // 2, the path's length, and yields an empty part, so a trailing slash is refused.
        const auto ende = std::min(pfad.find('/', anfang), pfad.size());
        const auto teil = pfad.substr(anfang, ende - anfang);
        if (teil.empty() || teil == "." || teil == "..") return false;
        if (ende == pfad.size()) return true;
        anfang = ende + 1;
    }
}

PluginsBeimStart plugins_beim_start_erfassen(const std::vector<PluginLadung>& liste) {
    PluginsBeimStart r;
    // Doubled schemes are collected and erased only after the loop. Erasing at the second package
    // would let a third with the same scheme be recorded as if it were the only one.
    std::set<std::string, std::less<>> doppelt;
    for (const auto& element : liste) {
        const auto* p = std::get_if<InstalliertesPlugin>(&element);
        if (p == nullptr) continue;
        const auto& m = p->manifest;
        if (r.nach_schema.contains(m.schema)) {
            doppelt.insert(m.schema);
            continue;
        }
        // Without pages it is never served: its package (a model's weights, say) is not hashed
        // at every start for nothing. It still counts for a doubled scheme above.
        if (!m.ui || !paket_pruefen(p->ordner, m)) continue;
        auto dateien = seiten_lesen(p->ordner);
        if (!dateien) continue;
        // Each page the manifest names must be among the checked files, or the plugin is not
        // recorded at all, rather than showing an entry that leads to a 404.
        const bool alle_da =
            std::all_of(m.ui->beitraege.begin(), m.ui->beitraege.end(),
                        [&](const UiBeitrag& b) { return dateien->contains(b.seite); });
        if (!alle_da) continue;
        // The identity taken before and after the bytes are read: a file written in between
        // records none, and every call then reads it again.
        const auto vorher = manifestkennung(*p);
        auto text = manifesttext_lesen(*p);
        // Reads the first line of the file that names the current package folder. Without an
        // identity the path is empty, the stream does not open and the result is an empty string.
        const auto aktuell = [&] {
            std::ifstream ein(vorher ? vorher->aktuell_pfad : std::string(), std::ios::binary);
            std::string zeile;
            std::getline(ein, zeile);
            return std::string(core::utf8::trimmen(zeile));
        };
        const auto nachher = manifestkennung(*p);
        // Both identities are tested before they are dereferenced. The folder name must match too:
        // if the current package was switched after `liste` was loaded, the two identities may
        // agree with each other yet belong to another folder.
        const bool fest =
            vorher && nachher && !text.empty() && aktuell() == p->ordner.filename().string() &&
            vorher->aktuell == nachher->aktuell && vorher->manifest == nachher->manifest;
        // A plugin whose files moved meanwhile is still served from the bytes read; it merely
        // carries no identity, so `manifestdateien_wie_beim_start` answers false for it.
        r.nach_schema.emplace(m.schema,
                              Seitenplugin{m, std::move(*dateien), std::move(text),
                                           fest ? vorher : std::nullopt, 0, plugin_rechte(m)});
    }
    for (const auto& s : doppelt) r.nach_schema.erase(s);
    // Groups are handed out after the doubled schemes are gone, so no removed entry is watched.
    // The watch itself is created only when some entry has an identity.
    for (auto& [schema, eintrag] : r.nach_schema) {
        if (!eintrag.kennung) continue;
        if (!r.wache) r.wache = std::make_shared<platform::Pfadwache>();
        eintrag.wachgruppe =
            r.wache->gruppe({eintrag.kennung->aktuell_pfad, eintrag.kennung->manifest_pfad});
    }
    return r;
}

platform::SchemaAntwort plugin_seite_liefern(const PluginsBeimStart& beim_start,
                                             std::string_view schema,
                                             const platform::SchemaAnfrage& anfrage) {
    std::string_view pfad = anfrage.pfad;
    // "//a.html" becomes "a.html"; a path of slashes alone becomes empty and is refused below.
    pfad.remove_prefix(std::min(pfad.find_first_not_of('/'), pfad.size()));
    const auto typ = seitentyp(pfad);
    const auto fehlt = [&] {
        return antwort(404, typ, std::string(kPluginSeiteFehlt), kSeitenRichtlinie);
    };
    if (anfrage.methode != "GET" || !relativer_pfad_zulaessig(pfad)) return fehlt();
    // Answered before the plugin is looked up, so it does not depend on the scheme. Other names
    // under this prefix fall through and end in a 404, because `seiten_lesen` lets no plugin bring
    // such a path.
    if (pfad.starts_with("_tarvex/")) {
        const auto name = pfad.substr(8);
        if (name == "sdk.js" || name == "ui.css" || name == "font.woff2")
            return antwort(200, typ, std::string(seitenressource(name)), kSeitenRichtlinie);
    }
    const auto plugin = beim_start.nach_schema.find(schema);
    if (plugin == beim_start.nach_schema.end()) return fehlt();
    const auto datei = plugin->second.dateien.find(pfad);
    if (datei == plugin->second.dateien.end()) return fehlt();
    std::string bytes =
        pfad.size() >= 5 && pfad.ends_with(".html") ? mit_sdk(datei->second) : datei->second;
    return antwort(200, typ, std::move(bytes), kSeitenRichtlinie);
}

platform::SchemaAntwort quarantaene_seite_liefern(const platform::SchemaAnfrage& anfrage) {
    // The requested path is only compared with this table, and the file name opened later comes
    // from the table, so no request text reaches the file system.
    static constexpr std::pair<std::string_view, std::pair<std::string_view, std::string_view>>
        kDateien[] = {
            {"/", {"index.html", kHtml}},
            {"/index.html", {"index.html", kHtml}},
            {"/app.js", {"app.js", "text/javascript; charset=utf-8"}},
            {"/style.css", {"style.css", "text/css; charset=utf-8"}},
        };
    const auto fehlt = [] {
        return antwort(404, kText, std::string(kRelmoraFehlt), kQuarantaeneRichtlinie);
    };
    const std::string_view pfad = anfrage.pfad.empty() ? "/" : std::string_view(anfrage.pfad);
    const auto* eintrag = std::find_if(std::begin(kDateien), std::end(kDateien),
                                       [&](const auto& e) { return e.first == pfad; });
    if (anfrage.methode != "GET" || eintrag == std::end(kDateien)) return fehlt();
    auto p = plugin_laden("relmora");
    // The scheme is compared first because it is cheap; the package check goes through the files
    // and runs last. All failures give the same 404, so the page does not learn the reason.
    if (!p || p->manifest.schema != "quarantaene" || !paket_pruefen(p->ordner, p->manifest))
        return fehlt();
    auto offen = platform::OffenerOrdner::oeffnen(p->ordner);
    if (!offen) return fehlt();
    auto bytes = unterhalb_lesen(*offen, eintrag->second.first, kSeiteHoechstens);
    if (!bytes) return fehlt();
    return antwort(200, eintrag->second.second, std::move(*bytes), kQuarantaeneRichtlinie);
}

}  // namespace kelvo::app

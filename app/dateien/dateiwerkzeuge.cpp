/*
 * Reads files for the viewer, and files and folders for plugins, giving bytes or JSON text on
 * success and a German message on failure. A plugin request is first resolved to a real folder,
 * then matched against the granted folders, and only then opened, beneath the grant that matched.
 * File content for plugins goes through the same reader as the viewer's, so the kind and size
 * limits hold there too. Each step hands its error on as std::unexpected with the finished
 * message.
 */
#include "app/dateien/dateiwerkzeuge.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

#include <fmt/format.h>

#include "app/dateien/ablage.hpp"
#include "app/dateien/dateiansicht.hpp"
#include "app/dateien/sichten_dateien.hpp"
#include "core/json.hpp"
#include "core/utf8.hpp"
#include "dokument/dateiart.hpp"
#include "platform/datenverzeichnis.hpp"
#include "platform/dauerhaft.hpp"
#include "platform/nutzerdatei.hpp"
#include "platform/systemfehler.hpp"

namespace kelvo::app {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr std::uint64_t kMiB = 1'048'576;

// Repaired to valid UTF-8 because a Linux file name may hold any bytes, while this one goes into
// messages.
std::string meldename(const fs::path& pfad) {
    return core::utf8::reparieren(pfad.filename().string());
}

std::unexpected<std::string> nicht_anzeigbar(const std::string& name) {
    return std::unexpected(fmt::format("„{}“ kann Fenra Kelvo nicht selbst anzeigen.", name));
}

std::unexpected<std::string> nicht_lesbar(const std::string& name, const std::string& fehler) {
    return std::unexpected(fmt::format("„{}“ liess sich nicht lesen: {}", name, fehler));
}

// Passes the program's data folder along, so that files of its own come back as eigene_daten and
// get their own message. Links and system errors leave the switch and are reported with the text
// of the error number.
std::expected<platform::Nutzerdatei, std::string> regulaer_oeffnen(const fs::path& pfad,
                                                                   const std::string& name) {
    using A = platform::NutzerdateiFehler::Art;
    auto d = platform::nutzerdatei_oeffnen(pfad, platform::data_dir());
    if (d) return std::move(*d);
    switch (d.error().art) {
        case A::ordner:
        case A::keine_datei:
            return std::unexpected(fmt::format("„{}“ ist keine Datei.", name));
        case A::eigene_daten:
            return std::unexpected(eigene_daten_text(name));
        case A::verknuepfung:
        case A::system:
            break;
    }
    return nicht_lesbar(name, platform::systemfehler_text(d.error().fehlernummer));
}

std::expected<std::vector<std::uint8_t>, std::string> bytes_lesen(const platform::Nutzerdatei& d,
                                                                  std::size_t n,
                                                                  const std::string& name) {
    auto text = d.anfang_lesen(n);
    if (!text) return nicht_lesbar(name, platform::systemfehler_text(text.error()));
    return std::vector<std::uint8_t>(text->begin(), text->end());
}

// Arguments that are no object, a missing "pfad" and one that is not a string all give the empty
// string, which dateiwerkzeug_ordner answers with one message. The result is a copy, so it does
// not depend on the JSON value.
std::string pfad_getrimmt(const Json& argumente) {
    const auto it = argumente.is_object() ? argumente.find("pfad") : argumente.end();
    if (!argumente.is_object() || it == argumente.end() || !it->is_string()) return {};
    return std::string(core::utf8::trimmen(it->get_ref<const std::string&>()));
}

std::string anzeigename(const fs::path& pfad, const std::string& roh) {
    const auto name = pfad.filename().string();
    // A path such as "/home/" has an empty last part and "/home/.." has only dots; the text as
    // requested says more in a message.
    return name.empty() || name == ".." ? core::utf8::reparieren(roh)
                                        : core::utf8::reparieren(name);
}

// A descriptor of `ziel` opened beneath the grant with `flags`; no component may be a link.
std::expected<int, std::string> unter_freigabe_oeffnen(const fs::path& freigabe,
                                                       const fs::path& ziel, int flags,
                                                       const std::string& name) {
    auto ordner = platform::OffenerOrdner::oeffnen(freigabe);
    if (!ordner) return nicht_lesbar(name, ordner.error().text());
    // For the grant /a/b and the target /a/b/c/d.txt this is "c/d.txt", and for the grant itself
    // ".". It is computed from the spelling alone, so both paths must already be in resolved form.
    const auto relativ = ziel.lexically_relative(freigabe).string();
    auto fd = platform::unterhalb_oeffnen(*ordner, relativ == "." ? "." : relativ, flags);
    if (!fd) return nicht_lesbar(name, fd.error().text());
    return *fd;
}

// The listing's JSON text with its members in byte order, as its generic value writes it,
// written directly: a folder of 5,000 entries would otherwise build and free a tree of some
// 45,000 values.
std::string ordnerinhalt_als_text(const OrdnerInhaltDto& inhalt) {
    std::string aus;
    // Only a starting size; longer names and paths let the string grow.
    aus.reserve(96 + inhalt.eintraege.size() * 128);
    core::json::detail::Writer w(aus);
    // Each member after the object's first is preceded by a comma.
    const auto feld = [&](std::string_view name, bool erstes = false) {
        if (!erstes) w.raw(',');
        w.key(name);
    };
    const auto text = [&](std::string_view name, const std::string& wert) {
        feld(name);
        w.string(wert);
    };
    const auto ja_nein = [&](std::string_view name, bool wert) {
        feld(name);
        w.boolean(wert);
    };
    w.raw('{');
    // The calls stand in sorted order of the member names, here and inside each entry. A new
    // member has to go in at its sorted place, or the text no longer matches the generic form.
    feld("aufwaerts", true);
    // An absent value is written as null, not left out, so each object has the same members.
    inhalt.aufwaerts ? w.string(*inhalt.aufwaerts) : w.null();
    feld("eintraege");
    w.raw('[');
    for (std::size_t i = 0; i < inhalt.eintraege.size(); ++i) {
        const auto& e = inhalt.eintraege[i];
        // The comma between entries is written here; the one between members comes from `feld`,
        // which is told to skip it right after the brace.
        w.raw(i > 0 ? ",{" : "{");
        feld("geaendert", true);
        e.geaendert ? w.integer(*e.geaendert) : w.null();
        feld("groesse");
        e.groesse ? w.unsigned_(*e.groesse) : w.null();
        text("name", e.name);
        ja_nein("ordner", e.ordner);
        text("pfad", e.pfad);
        ja_nein("zeigbar", e.zeigbar);
        w.raw('}');
    }
    w.raw(']');
    ja_nein("gekuerzt", inhalt.gekuerzt);
    text("name", inhalt.name);
    text("pfad", inhalt.pfad);
    w.raw('}');
    return aus;
}

}  // namespace

std::string eigene_daten_text(std::string_view name) {
    return fmt::format("„{}“ gehört zu den Daten von Fenra Kelvo und wird hier nicht gelesen.",
                       name);
}

// `anzeige` replaces the name taken from the path, for messages and for the kind check.
// plugin_datei_lesen needs this: its path looks like /proc/self/fd/7, whose last part "7" says
// nothing about the kind of file.
std::expected<std::vector<std::uint8_t>, std::string> betrachterdatei_lesen(
    const fs::path& pfad, std::uint64_t grenze, std::optional<std::string> anzeige) {
    const auto name = anzeige ? std::move(*anzeige) : meldename(pfad);
    if (!dokument::datei_ist_anzeigbar(name)) return nicht_anzeigbar(name);
    auto datei = regulaer_oeffnen(pfad, name);
    if (!datei) return std::unexpected(std::move(datei.error()));
    const auto groesse = datei->groesse();
    // The size comes from the opened file, not from a separate look at the path. A file of exactly
    // `grenze` bytes is accepted.
    if (groesse > grenze) {
        // Both figures are whole megabytes, rounded down: 2.5 MiB shows as 2.
        return std::unexpected(fmt::format("„{}“ ist {} MB gross — der Betrachter nimmt bis {} MB.",
                                           name, groesse / kMiB, grenze / kMiB));
    }
    return bytes_lesen(*datei, static_cast<std::size_t>(groesse), name);
}

// There is no size limit here, since only the first `n` bytes are asked for, however large the
// file is.
std::expected<std::vector<std::uint8_t>, std::string> dateianfang_lesen(const fs::path& pfad,
                                                                        std::size_t n) {
    const auto name = meldename(pfad);
    if (!dokument::datei_ist_anzeigbar(name)) return nicht_anzeigbar(name);
    auto datei = regulaer_oeffnen(pfad, name);
    if (!datei) return std::unexpected(std::move(datei.error()));
    return bytes_lesen(*datei, n, name);
}

// Finds the folder that needs a grant: the requested folder itself, or the one in which the
// requested file really lies.
std::expected<fs::path, std::string> dateiwerkzeug_ordner(Dateiwerkzeug art,
                                                          std::string_view werkzeug,
                                                          const Json& argumente) {
    if (art == Dateiwerkzeug::Keins)
        return std::unexpected(fmt::format(
            "Das Werkzeug {} wurde falsch zugeordnet. Bitte Fenra Kelvo aktualisieren.", werkzeug));
    const auto roh = pfad_getrimmt(argumente);
    if (roh.empty()) return std::unexpected(std::string("Das Feld „pfad“ fehlt oder ist leer."));
    std::error_code ec;
    // Links are resolved before any grant is considered. If /x/a.pdf is a link to /y/b.pdf, the
    // answer is /y, so a grant for /x does not cover it.
    const auto echt = fs::canonical(fs::path(roh), ec);
    if (art == Dateiwerkzeug::Ordner) {
        if (ec || !fs::is_directory(echt, ec))
            return std::unexpected(
                fmt::format("„{}“ ist kein Ordner — oder nicht erreichbar.", roh));
        return echt;
    }
    const auto name = anzeigename(fs::path(roh), roh);
    // Comes before the look at `ec`, so a kind that cannot be shown is reported as such even when
    // the file does not exist.
    if (!dokument::datei_ist_anzeigbar(name)) return nicht_anzeigbar(name);
    if (ec) return nicht_lesbar(name, platform::systemfehler_text(ec.value()));
    return echt.parent_path();
}

std::optional<fs::path> freigabe_fuer(const fs::path& ordner, std::span<const fs::path> freigaben) {
    for (const auto& f : freigaben) {
        const auto rest = ordner.lexically_relative(f);
        // For the folder /a/b/c, the grant /a/b leaves "c" and /a/b/c leaves ".", and both match;
        // /a/bc leaves "../b/c" and does not, as whole path parts are compared. The rest is empty
        // when no relative path exists, and must be tested before its first part is read. The
        // first match in the list wins, not the closest.
        if (!rest.empty() && *rest.begin() != "..") return f;
    }
    return std::nullopt;
}

// Names the subfolders because freigabe_fuer lets a grant cover everything below it. The repaired
// path is for display only.
std::string ordnerfrage_text(std::string_view plugin_name, const fs::path& ordner) {
    return fmt::format(
        "„{}“ möchte den Ordner {} mit seinen Unterordnern lesen — nur lesen, nichts ändern.",
        plugin_name, core::utf8::reparieren(ordner.string()));
}

// Works out folder and grant anew on each call, so the result rests on the grants passed in now
// and not on an earlier answer.
std::expected<std::string, std::string> plugin_datei_lesen(Dateiwerkzeug art,
                                                           std::string_view werkzeug,
                                                           const Json& argumente,
                                                           std::span<const fs::path> freigaben) {
    auto ordner = dateiwerkzeug_ordner(art, werkzeug, argumente);
    if (!ordner) return std::unexpected(std::move(ordner.error()));
    const auto freigabe = freigabe_fuer(*ordner, freigaben);
    if (!freigabe)
        return std::unexpected(fmt::format("Der Ordner {} ist für dieses Plugin nicht freigegeben.",
                                           core::utf8::reparieren(ordner->string())));
    const auto roh = pfad_getrimmt(argumente);
    if (art == Dateiwerkzeug::Ordner) {
        auto fd = unter_freigabe_oeffnen(*freigabe, *ordner, O_RDONLY | O_DIRECTORY, roh);
        if (!fd) return std::unexpected(std::move(fd.error()));
        // Lists through the descriptor just opened rather than by path, so the listing belongs to
        // the folder that was opened beneath the grant.
        auto inhalt = ordnerinhalt_aus(*fd, roh);
        if (!inhalt) return std::unexpected(std::move(inhalt.error()));
        return ordnerinhalt_als_text(*inhalt);
    }
    const auto name = anzeigename(fs::path(roh), roh);
    std::error_code ec;
    // dateiwerkzeug_ordner returned only the parent folder. The file's own resolved path is needed
    // as well, because a link left in it would make the opening beneath the grant fail.
    const auto datei = fs::canonical(fs::path(roh), ec);
    if (ec) return nicht_lesbar(name, platform::systemfehler_text(ec.value()));
    // Opened as a place only; the viewer's reader then opens that very file for reading.
    auto ort = unter_freigabe_oeffnen(*freigabe, datei, O_PATH, name);
    if (!ort) return std::unexpected(std::move(ort.error()));
    // The path under /proc/self/fd works only while the descriptor is open, so it is closed after
    // the read has returned. The outcome is examined after that, which closes the descriptor on
    // failure too.
    auto bytes =
        betrachterdatei_lesen("/proc/self/fd/" + std::to_string(*ort), kBetrachterGrenze, name);
    ::close(*ort);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    auto ansicht = datei_ansicht_laden(name, std::move(*bytes));
    if (!ansicht) return std::unexpected(std::move(ansicht.error()));
    return core::json::dump(dateiansicht_als_json(std::move(*ansicht)));
}

}  // namespace kelvo::app

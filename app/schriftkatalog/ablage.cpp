/*
 * Stores a built font catalogue as a script and a JSON list in one folder, and reads the pair back
 * at start. Two comparisons guard the reading: the package identity (name, version and script
 * checksum) must equal that of the installed package, and the generation in the list must match
 * the first file entry in the script. Writing reports its errors, while loading treats any
 * mismatch or failure as having no catalogue. The folder and the font mask can be set through
 * environment variables, which are read anew on each call.
 */
#include "app/schriftkatalog/ablage.hpp"

#include <fmt/format.h>
#include <fontconfig/fontconfig.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/plugins/installiert.hpp"
#include "core/sha256.hpp"
#include "platform/datenverzeichnis.hpp"

namespace kelvo::app {

namespace fs = std::filesystem;

namespace {

// `errno` is cleared first so that an old value from an earlier call is not reported. Where the
// stream fails without setting it, ENOENT stands in on opening and EIO on reading.
std::expected<std::string, std::string> ganz_lesen(const fs::path& p) {
    errno = 0;
    std::ifstream ein(p, std::ios::binary);
    if (!ein) return std::unexpected(dateifehler_text(errno != 0 ? errno : ENOENT));
    std::string text((std::istreambuf_iterator<char>(ein)), std::istreambuf_iterator<char>());
    if (ein.bad()) return std::unexpected(dateifehler_text(errno != 0 ? errno : EIO));
    return text;
}

std::expected<void, std::string> schreiben(const fs::path& p, std::string_view text) {
    errno = 0;
    std::ofstream aus(p, std::ios::binary | std::ios::trunc);
    if (!aus) return std::unexpected(dateifehler_text(errno != 0 ? errno : EACCES));
    aus.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the buffer, so a failure such as a full disk may show up only now; the
    // stream is therefore checked after it.
    aus.close();
    if (!aus) return std::unexpected(dateifehler_text(errno != 0 ? errno : EIO));
    return {};
}

// Puts each new digit in front: 71 gives "z" (35), then "1", so "1z". Zero never enters the loop
// and gives an empty string.
std::string basis36(std::uint64_t v) {
    static constexpr std::string_view kZiffern = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string aus;
    for (; v != 0; v /= 36) aus.insert(aus.begin(), kZiffern[v % 36]);
    return aus;
}

std::atomic<std::uint32_t> g_zaehler{0};

}  // namespace

fs::path schriften_ordner() {
    if (const char* ort = std::getenv("TARVEX_SCHRIFTEN"); ort != nullptr) return fs::path(ort);
    return platform::data_dir() / "schriften";
}

// Only an unset variable selects the built-in mask. A variable set to an empty text has the wrong
// length and is refused like any other bad value.
std::expected<std::array<std::uint8_t, 16>, std::string> schriftmaske_einstellung() {
    const char* wert = std::getenv("TARVEX_SCHRIFTMASKE");
    if (wert == nullptr) return kSchriftmaske;
    const std::string_view text(wert);
    const auto ziffer = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::array<std::uint8_t, 16> maske{};
    bool gut = text.size() == 32;
    // The length check comes first, so index 2 * i + 1 stays within the 32 characters. Each pair
    // makes one byte: "3f" gives 3 and 15, so 63. The first bad digit ends the loop, and the mask
    // is then not returned.
    for (std::size_t i = 0; gut && i < 16; ++i) {
        const int hoch = ziffer(text[2 * i]);
        const int tief = ziffer(text[2 * i + 1]);
        gut = hoch >= 0 && tief >= 0;
        maske[i] = static_cast<std::uint8_t>((hoch << 4) | tief);
    }
    if (!gut)
        return std::unexpected(std::string(
            "TARVEX_SCHRIFTMASKE muss 32 Hexadezimalziffern haben; es gilt die eingebaute Maske."));
    return maske;
}

// Returns an empty list when fontconfig cannot load its configuration. The configuration belongs
// to this function, which has to release the list and then the configuration on the way out.
std::vector<fs::path> schriftordner_finden() {
    std::vector<fs::path> ordner;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr) return ordner;
    if (FcStrList* liste = FcConfigGetFontDirs(config); liste != nullptr) {
        while (FcChar8* d = FcStrListNext(liste)) {
            // The path takes its own copy, because the string belongs to the list that is released
            // below.
            fs::path p(reinterpret_cast<const char*>(d));
            std::error_code ec;
            // With `ec` a folder that cannot be examined is skipped instead of throwing. The
            // search drops repeated folders and keeps the first position.
            if (fs::is_directory(p, ec) &&
                std::find(ordner.begin(), ordner.end(), p) == ordner.end())
                ordner.push_back(std::move(p));
        }
        FcStrListDone(liste);
    }
    FcConfigDestroy(config);
    return ordner;
}

std::string allfonts_pruefsumme(std::string_view bytes) {
    return core::sha256_hex(bytes).substr(0, 16);
}

fs::path allfonts_pfad(const InstalliertesPlugin& paket) {
    return paket.ordner / "sdkjs" / "common" / "AllFonts.js";
}

std::expected<std::string, std::string> paketskript_lesen(const InstalliertesPlugin& paket) {
    const auto pfad = allfonts_pfad(paket);
    auto text = ganz_lesen(pfad);
    if (!text)
        return std::unexpected(
            fmt::format("{} liess sich nicht lesen: {}", pfad.string(), text.error()));
    return text;
}

// Storing and loading both depend on this form, as the two strings are compared for equality
// later. The checksum also tells apart packages that have the same name and version but a
// different script.
Paketkennung paketkennung_bilden(const InstalliertesPlugin& paket, std::string_view skript) {
    return {paket.manifest.kennung + " " + paket.manifest.fassung, allfonts_pruefsumme(skript)};
}

std::expected<Paketkennung, std::string> schriftkatalog_allfonts_laden(
    const InstalliertesPlugin& paket) {
    const auto skript = paketskript_lesen(paket);
    if (!skript) return std::unexpected(skript.error());
    return paketkennung_bilden(paket, *skript);
}

std::string katalogkennzeichen_bilden(std::int64_t ms) {
    // Adding 1 before negating keeps the smallest 64-bit value from overflowing: -5 becomes 4,
    // then 5.
    const std::uint64_t betrag =
        ms < 0 ? static_cast<std::uint64_t>(-(ms + 1)) + 1 : static_cast<std::uint64_t>(ms);
    // The counter separates marks made in the same millisecond, for up to 36 in a row. A time of
    // 71 with the counter at 3 gives "k1z3".
    return "k" + basis36(betrag) + basis36(g_zaehler.fetch_add(1) % 36);
}

// Key names must stay in step with Abgelegt::json_fields, through which
// abgelegten_schriftkatalog_lesen parses this text. Strings go through to_json, which supplies
// their quotes and escapes.
std::string abgelegt_schreiben(const Abgelegt& a) {
    auto s = [](const std::string& t) { return core::json::to_json(t); };
    std::string aus = "{\n";
    aus += "  \"generation\": " + s(a.generation) + ",\n";
    aus += "  \"paket\": " + s(a.paket) + ",\n";
    aus += "  \"summe\": " + s(a.summe) + ",\n";
    if (a.dateien.empty()) {
        aus += "  \"dateien\": [],\n";
    } else {
        aus += "  \"dateien\": [\n";
        for (std::size_t i = 0; i < a.dateien.size(); ++i) {
            const auto& e = a.dateien[i];
            aus += "    {\n      \"id\": " + s(e.id) + ",\n      \"pfad\": " + s(e.pfad) +
                   ",\n      \"verkleidet\": " + (e.verkleidet ? "true" : "false") + "\n    }";
            aus += i + 1 < a.dateien.size() ? ",\n" : "\n";
        }
        aus += "  ],\n";
    }
    aus += fmt::format("  \"neue_familien\": {},\n  \"neue_dateien\": {}\n}}", a.neue_familien,
                       a.neue_dateien);
    return aus;
}

// Until the first rename the stored pair is untouched, so a failure while writing leaves the
// previous catalogue usable.
AppResult<void> schriftkatalog_ablegen(const Katalogbau& bau, const Paketkennung& kennung) {
    const fs::path ordner = schriften_ordner();
    // An empty path means the current folder, which needs no creating.
    if (!ordner.empty()) {
        std::error_code ec;
        fs::create_directories(ordner, ec);
        if (ec)
            return std::unexpected(AppError::ablage(fmt::format(
                "{} liess sich nicht anlegen: {}", ordner.string(), dateifehler_text(ec.value()))));
    }
    const fs::path skript_neu = ordner / "AllFonts.js.neu";
    if (auto r = schreiben(skript_neu, bau.text); !r)
        return std::unexpected(AppError::ablage(
            fmt::format("{} liess sich nicht schreiben: {}", skript_neu.string(), r.error())));
    // The mark of the build becomes the list's `generation`, which the loader later looks for in
    // the script.
    const std::string liste =
        abgelegt_schreiben({bau.kennzeichen, kennung.paket, kennung.summe, bau.eintraege,
                            bau.neue_familien, bau.neue_dateien});
    const fs::path liste_neu = ordner / "dateien.json.neu";
    if (auto r = schreiben(liste_neu, liste); !r)
        return std::unexpected(AppError::ablage(
            fmt::format("dateien.json liess sich nicht schreiben: {}", r.error())));
    std::error_code ec;
    fs::rename(skript_neu, ordner / "AllFonts.js", ec);
    if (ec)
        return std::unexpected(AppError::ablage(fmt::format(
            "AllFonts.js liess sich nicht umhängen: {}", dateifehler_text(ec.value()))));
    // If this rename fails, the new script lies beside the old list. The loader notices the
    // differing generation and ignores the pair.
    fs::rename(liste_neu, ordner / "dateien.json", ec);
    if (ec)
        return std::unexpected(AppError::ablage(fmt::format(
            "dateien.json liess sich nicht umhängen: {}", dateifehler_text(ec.value()))));
    return {};
}

// Files that are already gone count as removed, so calling it twice is fine. Another error stops
// at that file, but once one of the two is gone the loader finds no catalogue.
AppResult<void> schriftkatalog_entfernen() {
    const fs::path ordner = schriften_ordner();
    for (const char* name : {"AllFonts.js", "dateien.json"}) {
        std::error_code ec;
        fs::remove(ordner / name, ec);
        if (ec && ec != std::errc::no_such_file_or_directory)
            return std::unexpected(AppError::ablage(fmt::format(
                "{} liess sich nicht entfernen: {}", name, dateifehler_text(ec.value()))));
    }
    return {};
}

// Reads the installed package's script first, since without its checksum the stored list cannot be
// judged. Callers get a null pointer for every failure and cannot tell the reasons apart.
std::shared_ptr<const Schriftkatalog> abgelegten_schriftkatalog_lesen(
    const InstalliertesPlugin& paket) {
    const auto kennung = schriftkatalog_allfonts_laden(paket);
    if (!kennung) return nullptr;
    const fs::path ordner = schriften_ordner();
    const auto liste_text = ganz_lesen(ordner / "dateien.json");
    if (!liste_text) return nullptr;
    auto liste = core::json::from_json<Abgelegt>(*liste_text);
    if (!liste) return nullptr;  // "Die abgelegte Dateiliste ist unlesbar: …", dropped
    if (liste->paket != kennung->paket || liste->summe != kennung->summe) return nullptr;
    auto skript = ganz_lesen(ordner / "AllFonts.js");
    if (!skript) return nullptr;  // "Der abgelegte Katalog liess sich nicht lesen: …", dropped
    // A list beside the script of another build (a store broken between its renames).
    const auto erste = allfonts_abschnitt(*skript, "window[\"__fonts_files\"] = [\n\"", "\"");
    // The slash makes the comparison cover the whole mark: without it generation "k1z" would also
    // match an entry starting with "k1z3/".
    if (!erste || !erste->starts_with(liste->generation + "/")) return nullptr;
    auto k = std::make_shared<Schriftkatalog>();
    k->text = std::move(*skript);
    for (auto& e : liste->dateien) {
        // The key is copied out before the entry, which holds the same id, is moved into the
        // table.
        auto id = e.id;
        k->tafel.emplace(std::move(id), std::move(e));
    }
    k->neue_familien = liste->neue_familien;
    k->neue_dateien = liste->neue_dateien;
    return k;
}

// Does nothing unless `paket` holds an InstalliertesPlugin. The state keeps what it had when there
// is no usable catalogue or the lock is not obtained.
void abgelegten_schriftkatalog_laden(const Editorpaket& paket,
                                     core::Gesperrt<Schriftkatalogzustand>& zustand) {
    const auto* geladen = std::get_if<InstalliertesPlugin>(&paket);
    if (geladen == nullptr) return;
    // Files are read and parsed before the lock is taken, so other users of the state do not wait
    // for the disk.
    auto k = abgelegten_schriftkatalog_lesen(*geladen);
    if (!k) return;
    if (auto z = zustand.sperren()) schriftkatalog_einsetzen(**z, std::move(k));
}

}  // namespace kelvo::app

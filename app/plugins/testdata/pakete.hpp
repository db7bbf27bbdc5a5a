#pragma once

// Test helper: a plugin folder and a data directory of their own, minisign
// keys (one the user trusts, one nobody trusts), and signed plugin archives
// written by Python's zipfile from a folder of files with their
// dateien.sha256 and a manifest whose checksum fits.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/sha256.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::app::test {

#ifndef KELVO_PLUGIN_TESTDATEN
#error "KELVO_PLUGIN_TESTDATEN must name app/plugins/testdata"
#endif

inline void ausfuehren(const std::string& befehl) {
    if (std::system((befehl + " >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("Befehl scheiterte: " + befehl);
}

struct Paketwerkstatt {
    platform::test::Testordner ordner;
    platform::test::Umgebung umgebung;
    std::filesystem::path plugins = ordner / "plugins";
    std::filesystem::path daten = ordner / "appdata" / "TARVEX";

    Paketwerkstatt() {
        std::filesystem::create_directories(plugins);
        std::filesystem::create_directories(daten);
        umgebung.setzen("TARVEX_PLUGINS", plugins.string());
        umgebung.setzen("APPDATA", (ordner / "appdata").string());
        schluessel_machen("vertraut");
        schluessel_machen("fremd");
        std::filesystem::copy_file(ordner / "vertraut.pub", daten / "plugin-schluessel.pub");
    }

    void schluessel_machen(const std::string& name) {
        ausfuehren("minisign -G -W -p " + (ordner / (name + ".pub")).string() + " -s " +
                   (ordner / (name + ".key")).string());
    }

    // The files of a package: an editor plugin "testplugin" 1.0.0 with three listed files
    // unless `dateien` says otherwise; `manifest_zusatz` adds JSON members to plugin.json.
    std::filesystem::path quelle(
        const std::string& name,
        std::map<std::string, std::string> dateien = {{"index.html", "<p>hallo</p>"},
                                                      {"app.js", "1;"},
                                                      {"bilder/logo.svg", "<svg/>"}},
        const std::string& manifest_zusatz = "", const std::string& fassung = "1.0.0") {
        return quelle_schreiben(
            ordner / ("quelle-" + name), dateien,
            R"({"kennung":"testplugin","name":"Testplugin","fassung":")" + fassung +
                R"(","schema":"plugtest","einstieg":"index.html","vertrag":2,"rechte":["mail-lesen"],)"
                R"("lizenz":"MIT",)",
            manifest_zusatz);
    }

    // The files of a package in the folder `q`, their list (after `liste_aendern`, when given)
    // and plugin.json: `kopf` (its members up to a comma), the list's "pruefsumme", then
    // `zusatz` and the closing brace.
    static std::filesystem::path quelle_schreiben(
        const std::filesystem::path& q, const std::map<std::string, std::string>& dateien,
        const std::string& kopf, const std::string& zusatz = "",
        const std::function<std::string(std::string)>& liste_aendern = {}) {
        std::string liste;
        for (const auto& [pfad, inhalt] : dateien) {
            platform::test::datei_schreiben(q / pfad, inhalt);
            liste += core::sha256_hex(inhalt) + "  " + pfad + "\n";
        }
        if (liste_aendern) liste = liste_aendern(liste);
        platform::test::datei_schreiben(q / "dateien.sha256", liste);
        platform::test::datei_schreiben(
            q / "plugin.json",
            kopf + R"("pruefsumme":"sha256:)" + core::sha256_hex(liste) + "\"" + zusatz + "}");
        return q;
    }

    // An archive of the folder, signed by the key `schluessel` (empty: not signed).
    std::filesystem::path archiv(const std::string& name, const std::filesystem::path& quelle,
                                 const std::string& schalter = "",
                                 const std::string& schluessel = "vertraut") {
        const auto zip = ordner / (name + ".zip");
        ausfuehren(std::string(KELVO_PLUGIN_TESTDATEN) + "/paket_bauen.py " + zip.string() + " " +
                   quelle.string() + " " + schalter);
        if (!schluessel.empty()) signieren(zip, schluessel);
        return zip;
    }

    void signieren(const std::filesystem::path& datei, const std::string& schluessel) {
        ausfuehren("minisign -S -W -s " + (ordner / (schluessel + ".key")).string() + " -m " +
                   datei.string());
    }

    // Everything below the plugin folder, as relative paths.
    [[nodiscard]] std::vector<std::string> inhalt() const {
        std::vector<std::string> aus;
        for (const auto& e : std::filesystem::recursive_directory_iterator(plugins))
            aus.push_back(std::filesystem::relative(e.path(), plugins).string());
        std::sort(aus.begin(), aus.end());
        return aus;
    }
};

}  // namespace kelvo::app::test

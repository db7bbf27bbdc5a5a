#pragma once

// Test helper: plugin packages with pages, built from a folder of files and installed through
// the signed installation road, as a user would install them.

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <string>

#include "app/plugins/einspielen.hpp"
#include "app/plugins/testdata/pakete.hpp"

namespace kelvo::app::test {

struct Seitenpaket {
    std::string kennung;
    std::string schema;
    std::map<std::string, std::string> dateien;
    // Members added to plugin.json, e.g. a `ui` record.
    std::string zusatz;
    std::string rechte = R"(["mail-lesen"])";
    // Changes the check list's lines before they are written (a digest in upper case).
    std::function<std::string(std::string)> liste_aendern;
};

// `ui` with one contribution per place, every one opening `seite`.
inline std::string ui_je_ort(const std::string& seite) {
    std::string b;
    for (const char* ort : {"sidebar", "mail-kontext", "einstellungen", "werkzeugleiste"})
        b += std::string(b.empty() ? "" : ",") + R"({"id":")" + ort + R"(","ort":")" + ort +
             R"(","titel":"Seite","icon":"stern","seite":")" + seite + R"("})";
    return R"(,"ui":{"vertrag":1,"beitraege":[)" + b + "]}";
}

// Writes, signs and installs the package; the installation's error text, or empty.
inline std::string seitenpaket_einspielen(Paketwerkstatt& w, const Seitenpaket& p) {
    const auto q = w.ordner / ("seiten-" + p.kennung);
    std::string liste;
    for (const auto& [pfad, inhalt] : p.dateien) {
        platform::test::datei_schreiben(q / pfad, inhalt);
        liste += core::sha256_hex(inhalt) + "  " + pfad + "\n";
    }
    if (p.liste_aendern) liste = p.liste_aendern(liste);
    platform::test::datei_schreiben(q / "dateien.sha256", liste);
    const std::string einstieg = "index.html";
    platform::test::datei_schreiben(
        q / "plugin.json", R"({"kennung":")" + p.kennung + R"(","name":")" + p.kennung +
                               R"(","fassung":"1.0.0","schema":")" + p.schema +
                               R"(","einstieg":")" + einstieg + R"(","vertrag":2,"rechte":)" +
                               p.rechte + R"(,"lizenz":"MIT","pruefsumme":"sha256:)" +
                               core::sha256_hex(liste) + "\"" + p.zusatz + "}");
    auto e = plugin_install_archive(w.archiv(p.kennung, q));
    return e ? std::string() : e.error().text();
}

}  // namespace kelvo::app::test

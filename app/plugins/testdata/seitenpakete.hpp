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
    std::function<std::string(std::string)> liste_aendern{};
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
    const auto q = Paketwerkstatt::quelle_schreiben(
        w.ordner / ("seiten-" + p.kennung), p.dateien,
        R"({"kennung":")" + p.kennung + R"(","name":")" + p.kennung +
            R"(","fassung":"1.0.0","schema":")" + p.schema +
            R"(","einstieg":"index.html","vertrag":2,"rechte":)" + p.rechte + R"(,"lizenz":"MIT",)",
        p.zusatz, p.liste_aendern);
    auto e = plugin_install_archive(w.archiv(p.kennung, q));
    return e ? std::string() : e.error().text();
}

}  // namespace kelvo::app::test

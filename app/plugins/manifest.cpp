/*
 * Reads plugin manifests and supply answers from JSON, checks a manifest's fields against the
 * package rules and orders version strings. Reading and checking are separate steps:
 * manifest_lesen yields a Manifest that is well formed but unchecked, and pruefen must pass before
 * its values are relied on. pruefen runs the UI rules, the id and version, the rules of the plugin
 * kind, then rights, extensions, templates, name and contract, and stops at the first failure, so
 * this order decides which text the user sees. Version comparison stands apart and accepts any
 * text, checked or not.
 */
#include "app/plugins/manifest.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/utf8.hpp"

namespace kelvo::app {

namespace {

constexpr std::string_view kUnbrauchbar = "Das Plugin-Manifest ist unbrauchbar: ";
constexpr std::string_view kEndungZeichen = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kKleinbuchstaben = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kUiFehler = "Ungültiger oder doppelter UI-Beitrag.";

AppResult<void> ablage(std::string text) {
    return std::unexpected(AppError::ablage(std::move(text)));
}

// A record is a JSON object; the reader would also take an array of the fields.
template <class T>
std::expected<T, std::string> objekt_lesen(std::string_view text) {
    // Leading JSON whitespace is skipped so that " [" is caught as well as "[". Empty or blank
    // text passes this test and is left to the reader to refuse.
    const auto anfang = text.find_first_not_of(" \t\r\n");
    if (anfang != std::string_view::npos && text[anfang] == '[')
        return std::unexpected(std::string("invalid type: sequence, expected an object"));
    auto r = core::json::from_json<T>(text);
    if (!r) return std::unexpected(r.error().text());
    return std::move(*r);
}

bool titel_passt(std::string_view titel) {
    if (core::utf8::ist_leer(titel)) return false;
    // The limit counts code points, not bytes: a title of 60 "ä" takes 120 bytes and still passes.
    // Control characters are refused in both ranges, below 0x20 and from 0x7f to 0x9f.
    std::size_t zeichen = 0;
    for (std::size_t pos = 0; pos < titel.size();) {
        const char32_t c = core::utf8::naechstes(titel, pos);
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return false;
        ++zeichen;
    }
    return zeichen <= 60;
}

std::string rechte_liste() {
    std::string liste;
    // Covers the enumerators 0 to 12. The bound is a plain number, so it has to grow along with
    // the enumeration or a new right will be absent from the message.
    for (std::size_t i = 0; i < 13; ++i) {
        if (i) liste += ", ";
        liste += werkzeugruf::recht_name(static_cast<werkzeugruf::Werkzeugrecht>(i));
    }
    return liste;
}

AppResult<void> ui_pruefen(const Manifest& m) {
    // The caller must have made sure that m.ui is set; pruefen does so.
    const auto& ui = *m.ui;
    // The size test refuses the bare prefix: "plug" fails, "plugtest" passes. A manifest of
    // contract 1 that carries a UI block fails here, although pruefen accepts contract 1 without
    // one.
    if (m.vertrag != 2 || ui.vertrag != 1 || m.art != PluginArt::editor ||
        !m.schema.starts_with("plug") || m.schema.size() <= 4 || ui.beitraege.empty() ||
        ui.beitraege.size() > 16)
        return ablage("UI-Vertrag 1 benötigt ein eigenes plug…-Schema und 1–16 Beiträge.");
    for (std::size_t i = 0; i < ui.beitraege.size(); ++i) {
        const auto& b = ui.beitraege[i];
        if (auto r = textfeld_pruefen(b.id, kKennungZeichen, 40, "ui.id"); !r) return r;
        // Each id is compared only with those before it, which is enough to find any pair. With at
        // most 16 entries this stays at 120 comparisons.
        const bool doppelt = std::any_of(ui.beitraege.begin(), ui.beitraege.begin() + i,
                                         [&](const UiBeitrag& f) { return f.id == b.id; });
        if (doppelt) return ablage(std::string(kUiFehler));
        if (b.ort != "sidebar" && b.ort != "mail-kontext" && b.ort != "einstellungen" &&
            b.ort != "werkzeugleiste")
            return ablage(std::string(kUiFehler));
        if (!titel_passt(b.titel)) return ablage(std::string(kUiFehler));
        // The right is looked up by its name in the raw manifest list, because pruefen turns to
        // the rights only after this function.
        if (b.ort == "mail-kontext" &&
            std::find(m.rechte.begin(), m.rechte.end(), "mail-lesen") == m.rechte.end())
            return ablage("Mail-Kontext benötigt das Recht mail-lesen.");
        if (auto r = textfeld_pruefen(b.icon, "abcdefghijklmnopqrstuvwxyz-", 50, "ui.icon"); !r)
            return r;
        if (auto r = paketpfad_pruefen(b.seite, "ui.seite"); !r) return r;
        if (!b.seite.ends_with(".html")) return ablage("Eine Plugin-Seite muss auf .html enden.");
    }
    return {};
}

AppResult<void> art_pruefen(const Manifest& m) {
    if (m.art == PluginArt::modell) {
        // A model has no page, so either field being filled is an error rather than something to
        // ignore.
        if (!m.schema.empty() || !m.einstieg.empty())
            return ablage(
                "Ein Modell-Plugin darf weder „schema“ noch „einstieg“ nennen — es hat keine Seite "
                "und bekommt keinen eigenen Ursprung.");
        // Has to come before the lines below, which dereference m.modell.
        if (!m.modell)
            return ablage(std::string(kUnbrauchbar) + "art ist „modell“, aber „modell“ fehlt.");
        if (auto r = textfeld_pruefen(m.modell->zweck, kKleinbuchstaben, 20, "modell.zweck"); !r)
            return r;
        if (auto r = paketpfad_pruefen(m.modell->gewichte, "modell.gewichte"); !r) return r;
        if (auto r = paketpfad_pruefen(m.modell->wortschatz, "modell.wortschatz"); !r) return r;
        return paketpfad_pruefen(m.modell->aufbau, "modell.aufbau");
    }
    // Also applies to schemas that ui_pruefen has let through: "plug-x" has the right prefix but
    // fails here on the dash.
    if (auto r = textfeld_pruefen(m.schema, kKleinbuchstaben, 20, "schema"); !r) return r;
    if (auto r = paketpfad_pruefen(m.einstieg, "einstieg"); !r) return r;
    if (!m.einstieg.ends_with(".html"))
        return ablage(std::string(kUnbrauchbar) + "„einstieg“ ist keine .html-Seite.");
    return {};
}

}  // namespace

std::expected<Manifest, std::string> manifest_lesen(std::string_view text) {
    return objekt_lesen<Manifest>(text);
}

std::expected<Nachschub, std::string> nachschub_lesen(std::string_view text) {
    return objekt_lesen<Nachschub>(text);
}

AppResult<void> textfeld_pruefen(std::string_view wert, std::string_view erlaubt,
                                 std::size_t hoechstens, std::string_view feld) {
    // Length is counted in bytes and tested first, so the value quoted in the second message is
    // never longer than `hoechstens`.
    if (wert.empty() || wert.size() > hoechstens)
        return ablage(fmt::format("{}„{}“ ist leer oder länger als {} Zeichen.", kUnbrauchbar, feld,
                                  hoechstens));
    // The search goes byte by byte. With the ASCII sets used in this file any byte of a multi-byte
    // UTF-8 character is refused. For the id "Abc" it stops at the "A".
    if (wert.find_first_not_of(erlaubt) != std::string_view::npos)
        return ablage(fmt::format("{}„{}“ enthält Zeichen, die dort nicht stehen dürfen ({}).",
                                  kUnbrauchbar, feld, wert));
    return {};
}

AppResult<void> paketpfad_pruefen(std::string_view wert, std::string_view feld) {
    if (wert.empty() || wert.size() > 200)
        return ablage(fmt::format("{}„{}“ fehlt.", kUnbrauchbar, feld));
    // Backslash and colon are refused because Windows reads them as separator and drive mark:
    // "a\\b" or "C:x" would otherwise count as one plain name.
    bool gut = !wert.starts_with('/') && wert.find_first_of("\\:") == std::string_view::npos;
    // The condition is <= so that a trailing slash is noticed: for "a/" the second round starts at
    // 2, the size, and finds an empty part. For "a/b" the start moves from 0 to 2 to 4 and the
    // loop ends. This judges the text alone; links on disk are not its concern.
    for (std::size_t anfang = 0; gut && anfang <= wert.size();) {
        auto ende = wert.find('/', anfang);
        if (ende == std::string_view::npos) ende = wert.size();
        const auto teil = wert.substr(anfang, ende - anfang);
        gut = !teil.empty() && teil != "." && teil != "..";
        anfang = ende + 1;
    }
    if (!gut)
        return ablage(fmt::format("{}„{}“ ist kein Pfad im Paket ({}).", kUnbrauchbar, feld, wert));
    return {};
}

AppResult<void> pruefen(const Manifest& m) {
    if (m.ui)
        if (auto r = ui_pruefen(m); !r) return r;
    if (auto r = textfeld_pruefen(m.kennung, kKennungZeichen, 40, "kennung"); !r) return r;
    // The dash is among the permitted characters, so its place at either end needs a rule of its
    // own.
    if (m.kennung.starts_with('-') || m.kennung.ends_with('-'))
        return ablage(std::string(kUnbrauchbar) + "„kennung“ fängt oder endet mit einem Strich.");
    if (auto r = textfeld_pruefen(m.fassung, kFassungZeichen, 60, "fassung"); !r) return r;
    if (auto r = art_pruefen(m); !r) return r;
    // One unknown name rejects the whole manifest, and the message lists the known rights.
    for (const auto& recht : m.rechte)
        if (!werkzeugruf::recht_aus_name(recht))
            return ablage(
                fmt::format("Das Plugin-Manifest verlangt das Recht „{}“, das es nicht "
                            "gibt.{:22}Bekannt sind: {}.",
                            recht, "", rechte_liste()));
    // Extensions are written without a dot and in lower case: "xlsx" passes, ".xlsx" and "XLSX" do
    // not.
    for (const auto& endung : m.endungen)
        if (auto r = textfeld_pruefen(endung, kEndungZeichen, 8, "endungen"); !r) return r;
    for (const auto& [endung, pfad] : m.vorlagen) {  // a std::map walks in byte order
        if (auto r = textfeld_pruefen(endung, kEndungZeichen, 8, "vorlagen"); !r) return r;
        if (auto r = paketpfad_pruefen(pfad, "vorlagen"); !r) return r;
    }
    // Unlike the UI titles, the name is limited to 60 bytes, so umlauts count twice. The check
    // comes before the contract check, whose message quotes the name.
    if (core::utf8::ist_leer(m.name) || m.name.size() > 60)
        return ablage(std::string(kUnbrauchbar) + "„name“ fehlt oder ist zu lang.");
    if (m.vertrag != 1 && m.vertrag != 2)
        return ablage(fmt::format(
            "„{}“ ist für eine andere Fassung von Fenra Kelvo gebaut (Plugin-Vertrag {}, Fenra "
            "Kelvo spricht {}). Bitte das passende Paket installieren.",
            m.name, m.vertrag, kPluginVertrag));
    return {};
}

std::vector<werkzeugruf::Werkzeugrecht> plugin_rechte(const Manifest& m) {
    std::vector<werkzeugruf::Werkzeugrecht> rechte;
    rechte.reserve(m.rechte.size());
    // For a manifest that passed pruefen nothing is skipped here. A right named twice appears
    // twice in the result.
    for (const auto& name : m.rechte)
        if (auto r = werkzeugruf::recht_aus_name(name)) rechte.push_back(*r);
    return rechte;
}

std::vector<TextPaar> rechte_mit_beschreibung(std::span<const werkzeugruf::Werkzeugrecht> rechte) {
    std::vector<TextPaar> paare;
    paare.reserve(rechte.size());
    for (const auto r : rechte)
        paare.push_back({std::string(werkzeugruf::recht_name(r)),
                         std::string(werkzeugruf::recht_beschreibung(r))});
    return paare;
}

namespace {

// One dotted list after the other, part by part; a list that ends first is the smaller.
int teile_vergleichen(std::string_view a, std::string_view b) {
    // An empty part, as between the dots of "1..2", is not a number and therefore compares as
    // text.
    const auto ziffern = [](std::string_view t) {
        return !t.empty() &&
               std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    while (!a.empty() || !b.empty()) {
        // Reached only when all earlier parts were equal, so "1" is older than "1.0".
        if (a.empty()) return -1;
        if (b.empty()) return 1;
        const auto pa = a.find('.');
        const auto pb = b.find('.');
        auto x = a.substr(0, pa);
        auto y = b.substr(0, pb);
        // Cuts off the part just taken together with its dot. A final dot leaves nothing behind,
        // which makes "1." equal to "1".
        a = pa == std::string_view::npos ? std::string_view() : a.substr(pa + 1);
        b = pb == std::string_view::npos ? std::string_view() : b.substr(pb + 1);
        int r = 0;
        if (ziffern(x) && ziffern(y)) {
            while (x.size() > 1 && x.front() == '0') x.remove_prefix(1);
            while (y.size() > 1 && y.front() == '0') y.remove_prefix(1);
            // Numbers are never converted, so their length cannot overflow. With leading zeros
            // gone the longer one is the greater, and equal lengths compare digit by digit: "10"
            // beats "9", and "007" equals "7".
            r = x.size() != y.size() ? (x.size() < y.size() ? -1 : 1) : x.compare(y);
        } else if (ziffern(x) != ziffern(y)) {
            r = ziffern(x) ? -1 : 1;  // a number comes before a word
        } else {
            r = x.compare(y);
        }
        // compare may return any positive or negative value; callers get -1, 0 or 1.
        if (r != 0) return r < 0 ? -1 : 1;
    }
    return 0;
}

}  // namespace

int fassungen_vergleichen(std::string_view a, std::string_view b) {
    // The part after "+" goes first, or the dash in "1.0+a-b" would be taken for the start of a
    // pre-release. A result of 0 therefore does not mean equal texts: "1.0+a" and "1.0+b" tie.
    a = a.substr(0, a.find('+'));
    b = b.substr(0, b.find('+'));
    // The first dash separates, so "1.0-rc-1" splits into "1.0" and "rc-1".
    const auto va = a.find('-');
    const auto vb = b.find('-');
    if (int r = teile_vergleichen(a.substr(0, va), b.substr(0, vb)); r != 0) return r;
    // At least one side has no pre-release. Equal positions can then only mean that both have
    // none; otherwise the side without one is newer: "1.0" against "1.0-rc.1" gives 1.
    if (va == std::string_view::npos || vb == std::string_view::npos)
        return va == vb ? 0 : (va == std::string_view::npos ? 1 : -1);
    // Dots matter here too: "rc.2" is older than "rc.10" because 2 and 10 compare as numbers,
    // while "rc2" is newer than "rc10" because both are compared as text.
    return teile_vergleichen(a.substr(va + 1), b.substr(vb + 1));
}

}  // namespace kelvo::app

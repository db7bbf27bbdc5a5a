/*
 * Imports the formatting of a DOCX template: paragraph and character styles with inheritance
 * worked out, and the page measures of the first section. docx_template_import opens the package
 * and then reads theme fonts, styles and sections in that order, since styles refer to theme fonts
 * by group. The later steps fill one shared DocxVorlage, and the first failure ends the import
 * without a partial result. Theme and styles parts may be absent, the main document part may not.
 * Two further functions turn the results into JSON.
 */
#include "dokument/vorlage.hpp"

#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <string_view>

#include "dokument/docx.hpp"
#include "dokument/xml.hpp"

namespace kelvo::dokument {

namespace {

using Themenschriften = std::map<std::string, std::string, std::less<>>;
using Vorlagentabelle = std::map<std::string, Formatvorlage>;

constexpr std::size_t kHoechstStile = 500;
// Bounds the inheritance chain and with it the recursion depth of formatvorlage_aufloesen.
constexpr std::size_t kHoechstTiefe = 32;

Officefehler vererbungsfehler() {
    return Officefehler::nicht_lesbar("Zyklische oder zu tiefe Vererbung der Formatvorlagen.");
}

// An absent attribute and a malformed number both come back empty, so callers treat an unusable
// measure as not given.
std::optional<double> zahl_attribut(const XmlEreignis& e, std::string_view name) {
    const auto wert = xml_attribut(e, name);
    if (!wert) return std::nullopt;
    return gleitzahl_lesen(*wert);
}

// A twip is 1/1440 inch and an inch is 25.4 mm: 11906 gives 11906 * 25.4 / 1440, about 210.01 mm.
std::optional<double> twips_in_mm(const XmlEreignis& e, std::string_view name) {
    const auto wert = zahl_attribut(e, name);
    if (!wert) return std::nullopt;
    return *wert * 25.4 / 1440.0;
}

// Values outside this list come back empty, which leaves the alignment open to be filled from the
// parent style or the document defaults.
std::optional<std::string> ausrichtung_abbilden(std::string_view val) {
    if (val == "left" || val == "start") return "left";
    if (val == "right" || val == "end") return "right";
    if (val == "center") return "center";
    if (val == "both") return "justify";
    return std::nullopt;
}

// A font named directly wins over a theme reference, and ascii wins over hAnsi. Of a theme
// reference only the start counts: "majorHAnsi" looks up majorFont, and anything not starting with
// "major" looks up minorFont.
std::optional<std::string> themenschrift_aufloesen(const XmlEreignis& e,
                                                   const Themenschriften& thema) {
    if (auto s = xml_attribut(e, "ascii")) return std::string(*s);
    if (auto s = xml_attribut(e, "hAnsi")) return std::string(*s);
    auto gruppe = xml_attribut(e, "asciiTheme");
    if (!gruppe) gruppe = xml_attribut(e, "hAnsiTheme");
    if (!gruppe) return std::nullopt;
    const auto it =
        thema.find(gruppe->size() >= 5 && gruppe->starts_with("major") ? "majorFont" : "minorFont");
    if (it == thema.end()) return std::nullopt;
    return it->second;
}

// Fills gaps only, so the value set closest to the style wins. The test asks whether a value is
// present, not what it is, so bold switched off explicitly is not overwritten by a bold parent.
// Name, kind and basedOn belong to the style itself and are not inherited.
void formatvorlage_ergaenzen(Formatvorlage& ziel, const Formatvorlage& quelle) {
    const auto fuellen = [](auto& z, const auto& q) {
        if (!z) z = q;
    };
    fuellen(ziel.fontFamily, quelle.fontFamily);
    fuellen(ziel.fontSize, quelle.fontSize);
    fuellen(ziel.bold, quelle.bold);
    fuellen(ziel.italic, quelle.italic);
    fuellen(ziel.alignment, quelle.alignment);
    fuellen(ziel.spaceBeforePt, quelle.spaceBeforePt);
    fuellen(ziel.spaceAfterPt, quelle.spaceAfterPt);
    fuellen(ziel.lineSpacing, quelle.lineSpacing);
}

// Resolves a style by first resolving its parent completely and then filling its own gaps from the
// result. besucht holds the ids on the current chain: if A is based on B and B on A, the second
// insert of A fails and reports the cycle. A chain of 32 styles still passes, a 33rd is refused.
Officeergebnis<Formatvorlage> formatvorlage_aufloesen(const std::string& id,
                                                      const Vorlagentabelle& tabelle,
                                                      const Formatvorlage& standard,
                                                      std::set<std::string>& besucht) {
    if (besucht.size() >= kHoechstTiefe) return std::unexpected(vererbungsfehler());
    if (!besucht.insert(id).second) return std::unexpected(vererbungsfehler());
    const auto it = tabelle.find(id);
    if (it == tabelle.end())
        return std::unexpected(Officefehler::nicht_lesbar("Formatvorlage nicht gefunden."));
    // Works on a copy, so the table keeps the styles as read and the outcome does not depend on
    // the order in which they are resolved.
    Formatvorlage kopie = it->second;
    // A parent that is not in the table is ignored rather than reported. That includes styles of
    // other kinds, which stile_lesen does not keep. The basedOn id stays in the result either way.
    if (kopie.basedOn && tabelle.contains(*kopie.basedOn)) {
        auto eltern = formatvorlage_aufloesen(*kopie.basedOn, tabelle, standard, besucht);
        if (!eltern) return std::unexpected(std::move(eltern.error()));
        formatvorlage_ergaenzen(kopie, *eltern);
    }
    // Document defaults come last because they rank below every style. With a resolved parent they
    // have already arrived through it, so this matters for styles at the top of a chain.
    formatvorlage_ergaenzen(kopie, standard);
    besucht.erase(id);
    return kopie;
}

Officeergebnis<Themenschriften> themenschriften_lesen(OfficePaket& paket) {
    Themenschriften thema;
    // Without a theme part the map stays empty, and theme references then resolve to no font.
    if (!office_teil_vorhanden(paket, "word/theme/theme1.xml")) return thema;
    auto teil = office_teil_lesen(paket, "word/theme/theme1.xml");
    if (!teil) return std::unexpected(std::move(teil.error()));
    // Remembers which font group is open, so that the latin element inside it is stored under
    // majorFont or minorFont.
    std::string gruppe;
    auto r = xml_durchlaufen(*teil, paket.grenzen().max_tiefe, [&](const XmlEreignis& e) {
        if (e.art == XmlEreignis::Art::Anfang) {
            if (e.name == "majorFont" || e.name == "minorFont") gruppe = e.name;
            if (e.name == "latin") {
                const auto schrift = xml_attribut(e, "typeface");
                if (schrift && !schrift->empty()) thema[gruppe] = std::string(*schrift);
            }
        } else if (e.art == XmlEreignis::Art::Ende && e.name == gruppe) {
            gruppe.clear();
        }
        return true;
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return thema;
}

// Collects the styles in one pass over the XML and resolves inheritance only afterwards, because a
// style may refer to a parent that comes later in the part.
Officeergebnis<void> stile_lesen(OfficePaket& paket, const Themenschriften& thema,
                                 DocxVorlage& vorlage) {
    if (!office_teil_vorhanden(paket, "word/styles.xml")) return {};
    auto teil = office_teil_lesen(paket, "word/styles.xml");
    if (!teil) return std::unexpected(std::move(teil.error()));
    Vorlagentabelle tabelle;
    Formatvorlage standard;
    std::optional<std::pair<std::string, Formatvorlage>> offen;
    bool in_standard = false;
    bool in_lauf = false;
    auto r = xml_durchlaufen(*teil, paket.grenzen().max_tiefe, [&](const XmlEreignis& e) {
        using A = XmlEreignis::Art;
        const std::string_view n = e.name;
        if (e.art == A::Ende) {
            if (n == "docDefaults") in_standard = false;
            if (n == "rPr") in_lauf = false;
            if (n == "style" && offen) {
                // Only paragraph and character styles are kept. If an id occurs twice, the later
                // style replaces the earlier one.
                if (offen->second.kind == "paragraph" || offen->second.kind == "character")
                    tabelle.insert_or_assign(std::move(offen->first), std::move(offen->second));
                offen.reset();
            }
            return true;
        }
        if (e.art != A::Anfang) return true;
        if (n == "style") {
            Formatvorlage f;
            std::string id(xml_attribut(e, "styleId").value_or(""));
            // The id serves as the name until a name element supplies one.
            f.name = id;
            f.kind = std::string(xml_attribut(e, "type").value_or("paragraph"));
            offen.emplace(std::move(id), std::move(f));
            return true;
        }
        if (n == "docDefaults") in_standard = true;
        if (n == "rPr") in_lauf = true;
        // An open style receives the values, otherwise the document defaults do; elements outside
        // both are skipped.
        Formatvorlage* ziel = offen ? &offen->second : in_standard ? &standard : nullptr;
        if (!ziel) return true;
        const auto val = xml_attribut(e, "val");
        if (n == "name") {
            if (val) ziel->name = std::string(*val);
        } else if (n == "basedOn") {
            ziel->basedOn = val ? std::optional<std::string>(*val) : std::nullopt;
        } else if (n == "b") {
            ziel->bold = schalter_wert(val);
        } else if (n == "i") {
            ziel->italic = schalter_wert(val);
        } else if (n == "sz") {
            const auto halbe = zahl_attribut(e, "val");
            // Font sizes are given in half points: 24 means 12 pt.
            ziel->fontSize = halbe ? std::optional<double>(*halbe * 0.5) : std::nullopt;
        } else if (n == "jc") {
            ziel->alignment = val ? ausrichtung_abbilden(*val) : std::nullopt;
        } else if (n == "rFonts") {
            ziel->fontFamily = themenschrift_aufloesen(e, thema);
        } else if (n == "spacing" && !in_lauf) {
            const auto vor = zahl_attribut(e, "before");
            const auto nach = zahl_attribut(e, "after");
            // Paragraph distances are in twentieths of a point: 240 gives 12 pt. The branch
            // excludes run properties, where an element of the same name sets character spacing
            // instead.
            ziel->spaceBeforePt = vor ? std::optional<double>(*vor / 20) : std::nullopt;
            ziel->spaceAfterPt = nach ? std::optional<double>(*nach / 20) : std::nullopt;
            const auto regel = xml_attribut(e, "lineRule");
            if (!regel || *regel == "auto") {
                const auto zeile = zahl_attribut(e, "line");
                // With the automatic rule, 240 stands for a single line: 276 gives 1.15.
                ziel->lineSpacing = zeile ? std::optional<double>(*zeile / 240) : std::nullopt;
            } else {
                // A fixed or minimum height has no relative equivalent, so lineSpacing stays as it
                // was and the result carries a note instead.
                vorlage.limitations.push_back(
                    "Formatvorlage " + ziel->name +
                    ": feste Zeilenhöhe wird nicht in einen relativen Zeilenabstand umgedeutet.");
            }
        }
        return true;
    });
    if (!r) return std::unexpected(std::move(r.error()));
    // Counted before any chain is resolved, and only over the styles kept; exactly 500 still pass.
    if (tabelle.size() > kHoechstStile)
        return std::unexpected(Officefehler::zu_gross("mehr als 500 Formatvorlagen"));
    for (const auto& [id, _] : tabelle) {
        // Each style starts with a fresh set, so ids from one chain are not mistaken for a cycle
        // in the next. One style that cannot be resolved fails the whole import. The results come
        // out sorted by id, the order of the map.
        std::set<std::string> besucht;
        auto f = formatvorlage_aufloesen(id, tabelle, standard, besucht);
        if (!f) return std::unexpected(std::move(f.error()));
        vorlage.styles.push_back(std::move(*f));
    }
    return {};
}

Officeergebnis<void> seite_lesen(OfficePaket& paket, DocxVorlage& vorlage) {
    auto teil = office_teil_lesen(paket, "word/document.xml");
    if (!teil) return std::unexpected(std::move(teil.error()));
    bool im_abschnitt = false;
    Seitenmass werte;
    auto r = xml_durchlaufen(*teil, paket.grenzen().max_tiefe, [&](const XmlEreignis& e) {
        using A = XmlEreignis::Art;
        if (e.art == A::Anfang) {
            if (e.name == "sectPr") {
                ++vorlage.sections;
                // Starts each section empty, so a measure missing there is not carried over from
                // the one before.
                werte = {};
                im_abschnitt = true;
            } else if (im_abschnitt && e.name == "pgSz") {
                werte.widthMm = twips_in_mm(e, "w");
                werte.heightMm = twips_in_mm(e, "h");
            } else if (im_abschnitt && e.name == "pgMar") {
                werte.topMm = twips_in_mm(e, "top");
                werte.rightMm = twips_in_mm(e, "right");
                werte.bottomMm = twips_in_mm(e, "bottom");
                werte.leftMm = twips_in_mm(e, "left");
            }
        } else if (e.art == A::Ende && e.name == "sectPr") {
            // Only the first section to end sets the page; later ones are just counted, which
            // triggers the note below.
            if (!vorlage.page) vorlage.page = werte;
            im_abschnitt = false;
        }
        return true;
    });
    if (!r) return std::unexpected(std::move(r.error()));
    if (vorlage.sections > 1)
        vorlage.limitations.emplace_back(
            "Die Vorlage enthält mehrere Abschnitte; page beschreibt nur den ersten Abschnitt.");
    return {};
}

}  // namespace

// Checks the whole string against a plain decimal form first, because std::from_chars alone would
// also take "inf" or "nan" and stop quietly before trailing text. "+1.5e3" gives 1500 and ".5"
// gives 0.5, while "1e", "." and "12pt" give nothing.
std::optional<double> gleitzahl_lesen(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t ziffern = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++ziffern;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++ziffern;
    }
    if (ziffern == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exponent;
        if (exponent == 0) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    // std::from_chars does not accept a leading plus, though the check above does.
    if (s.starts_with('+')) s.remove_prefix(1);
    double wert = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), wert);
    // Catches what the form cannot show, such as "1e999", which is well formed but too large for a
    // double.
    if (r.ec != std::errc{} || r.ptr != s.data() + s.size() || !std::isfinite(wert))
        return std::nullopt;
    return wert;
}

Officeergebnis<DocxVorlage> docx_template_import(std::vector<std::uint8_t> bytes,
                                                 const Paketgrenzen& grenzen) {
    auto paket = office_paket_oeffnen(std::move(bytes), grenzen);
    if (!paket) return std::unexpected(std::move(paket.error()));
    // Checked up front so that a package of another kind is reported as not being a DOCX document
    // rather than as one with a missing part. seite_lesen relies on this and reads the part
    // without asking again.
    if (!office_teil_vorhanden(*paket, "word/document.xml"))
        return std::unexpected(Officefehler::ungueltig("Die Vorlage ist kein DOCX-Dokument."));
    DocxVorlage vorlage;
    // Every successful import carries this entry first; notes found along the way follow it.
    vorlage.limitations.emplace_back(kVorlageUebernimmt);
    auto thema = themenschriften_lesen(*paket);
    if (!thema) return std::unexpected(std::move(thema.error()));
    if (auto r = stile_lesen(*paket, *thema, vorlage); !r) return std::unexpected(r.error());
    if (auto r = seite_lesen(*paket, vorlage); !r) return std::unexpected(r.error());
    return vorlage;
}

// Values that are not set are left out of the object instead of being written as null, so a reader
// has to test for the key. Name and kind are always present.
nlohmann::json formatvorlage_json(const Formatvorlage& f) {
    nlohmann::json j = nlohmann::json::object();
    j["name"] = f.name;
    j["kind"] = f.kind;
    const auto setzen = [&j](const char* name, const auto& wert) {
        if (wert) j[name] = *wert;
    };
    setzen("fontFamily", f.fontFamily);
    setzen("fontSize", f.fontSize);
    setzen("bold", f.bold);
    setzen("italic", f.italic);
    setzen("alignment", f.alignment);
    setzen("spaceBeforePt", f.spaceBeforePt);
    setzen("spaceAfterPt", f.spaceAfterPt);
    setzen("lineSpacing", f.lineSpacing);
    setzen("basedOn", f.basedOn);
    return j;
}

// Follows the same rule, so a section that gives no measures becomes an empty object.
nlohmann::json seitenmass_json(const Seitenmass& s) {
    nlohmann::json j = nlohmann::json::object();
    const auto setzen = [&j](const char* name, const std::optional<double>& wert) {
        if (wert) j[name] = *wert;
    };
    setzen("widthMm", s.widthMm);
    setzen("heightMm", s.heightMm);
    setzen("topMm", s.topMm);
    setzen("rightMm", s.rightMm);
    setzen("bottomMm", s.bottomMm);
    setzen("leftMm", s.leftMm);
    return j;
}

}  // namespace kelvo::dokument

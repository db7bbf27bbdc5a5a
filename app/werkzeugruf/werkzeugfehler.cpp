#include "app/werkzeugruf/werkzeugfehler.hpp"

#include <algorithm>
#include <vector>

#include "core/json.hpp"
#include "core/json_schema.hpp"
#include "core/utf8.hpp"

namespace kelvo::app::werkzeugruf {

namespace {

using nlohmann::json;
namespace schema = core::json_schema;

constexpr std::size_t max_beschriebene_fehler = 4;
constexpr std::size_t max_feldnamen = 19;
constexpr std::size_t max_pfadzeichen = 160;

// The JSON Schema types in the words of the texts.
std::string typname(std::string_view t) {
    constexpr std::pair<std::string_view, std::string_view> namen[] = {
        {"string", "ein Text"},         {"array", "eine Liste"}, {"object", "ein Objekt"},
        {"integer", "eine ganze Zahl"}, {"number", "eine Zahl"}, {"boolean", "ja oder nein"},
        {"null", "leer (null)"},
    };
    for (const auto& [typ, name] : namen)
        if (typ == t) return std::string(name);
    return std::string(t);
}

std::string erwarteter_typ(const json& daten) {
    if (daten.is_string()) return typname(daten.get_ref<const std::string&>());
    std::string s;
    for (const auto& t : daten) {
        if (!t.is_string()) continue;
        if (!s.empty()) s += " oder ";
        s += typname(t.get_ref<const std::string&>());
    }
    return s;
}

// The allowed fields of the object schema that holds the failed `additionalProperties`.
std::string erlaubte_felder(const json& wurzel, std::string_view schemazeiger) {
    const auto schnitt = schemazeiger.rfind('/');
    const std::string eltern(
        schemazeiger.substr(0, schnitt == std::string_view::npos ? 0 : schnitt));
    const json* k = nullptr;
    try {
        const json::json_pointer p(eltern);
        if (wurzel.contains(p)) k = &wurzel.at(p);
    } catch (const json::exception&) {
        k = nullptr;
    }
    if (k == nullptr || !k->is_object()) return "";
    auto eig = k->find("properties");
    if (eig == k->end() || !eig->is_object()) return "";
    // nlohmann's objects keep their keys in byte order.
    std::string out;
    std::size_t n = 0;
    for (auto it = eig->begin(); it != eig->end() && n < max_feldnamen; ++it, ++n) {
        if (n > 0) out += ", ";
        out += it.key();
    }
    return out;
}

std::string schemafehler_beschreiben(const json& wurzel, const schema::Fehler& f) {
    std::string text =
        f.instanz.empty() ? "Argumentobjekt" : "Feld " + pfadtext_bereinigen(f.instanz);
    text += ": ";
    if (f.schluesselwort == "additionalProperties") {
        text += "Unbekannte Felder; erlaubte Felder: " + erlaubte_felder(wurzel, f.schema);
    } else if (f.schluesselwort == "required") {
        text += "Pflichtfeld „" +
                (f.daten.is_string() ? pfadtext_bereinigen(f.daten.get_ref<const std::string&>())
                                     : core::json::dump(f.daten)) +
                "“ fehlt";
    } else if (f.schluesselwort == "type") {
        text += "Falscher Datentyp; erwartet: " + erwarteter_typ(f.daten);
    } else {
        text += "Vorgabe " + f.schluesselwort + " nicht erfüllt";
    }
    return text;
}

}  // namespace

std::string werkzeugfehler_text(const Werkzeugfehler& f) {
    switch (f.art) {
        case Werkzeugfehler::Art::Meldung:
            return std::get<std::string>(f.inhalt);
        case Werkzeugfehler::Art::App:
            return appfehler_text(std::get<AppError>(f.inhalt));
        case Werkzeugfehler::Art::Huellenwerkzeug:
            return "„" + std::get<std::string>(f.inhalt) + "“ bedient die Hülle, nicht der Kern.";
    }
    return {};
}

AppError werkzeugfehler_als_appfehler(Werkzeugfehler f) {
    if (f.art == Werkzeugfehler::Art::App) return std::get<AppError>(std::move(f.inhalt));
    return AppError::ungueltig(werkzeugfehler_text(f));
}

std::string pfadtext_bereinigen(std::string_view pfad) {
    std::string out;
    std::size_t zeichen = 0;
    std::size_t pos = 0;
    while (pos < pfad.size() && zeichen < max_pfadzeichen) {
        const std::size_t anfang = pos;
        const char32_t c = core::utf8::naechstes(pfad, pos);
        if (c < 32 || (c >= 127 && c <= 159)) continue;
        out.append(pfad.substr(anfang, pos - anfang));
        ++zeichen;
    }
    return out;
}

std::expected<void, std::string> werkzeugargumente_pruefen(const json& schema_wert,
                                                           const json& argumente) {
    if (!argumente.is_object()) return std::unexpected(std::string(argumente_ungueltig_text));
    // The size is measured before anything is compiled, so an oversized call costs nothing more.
    if (schema::tiefer_als(argumente, schema::max_tiefe) ||
        core::json::dump(argumente).size() > max_argumentgroesse)
        return std::unexpected(std::string(argumente_ungueltig_text));
    auto validator = schema::Validator::kompilieren(schema_wert);
    if (!validator) return std::unexpected(std::string(schema_ungueltig_text));
    const auto fehler = validator->pruefen(argumente);
    if (fehler.empty()) return {};
    // Each unknown field fails the same clause; the reader is told it once.
    std::vector<std::string> saetze;
    for (std::size_t i = 0; i < fehler.size() && saetze.size() < max_beschriebene_fehler; ++i)
        if (auto satz = schemafehler_beschreiben(schema_wert, fehler[i]);
            std::ranges::find(saetze, satz) == saetze.end())
            saetze.push_back(std::move(satz));
    std::string text = "Werkzeugargumente passen nicht zum Schema. ";
    for (std::size_t i = 0; i < saetze.size(); ++i) text += (i > 0 ? "; " : "") + saetze[i];
    return std::unexpected(text + ".");
}

}  // namespace kelvo::app::werkzeugruf

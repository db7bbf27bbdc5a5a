#include "mitarbeiter/anhaenge/anhangwerkzeuge.hpp"

#include <string>
#include <utility>

#include "app/dateien/ablage.hpp"
#include "app/dateien/dateiansicht.hpp"
#include "app/dateien/dateiname.hpp"
#include "app/dateien/mailanhang.hpp"
#include "core/json_felder.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/anhaenge/geschuetzte_ordner.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

using core::json::text_oder_leer;

bool vorschau_stimmt(const json& a, std::string_view ordner, std::string_view name) {
    if (!a.is_object()) return false;
    auto v = a.find("_kelvoOperationPreview");
    if (v == a.end() || !v->is_object()) return false;
    auto o = v->find("targetFolder");
    auto n = v->find("fileName");
    return o != v->end() && o->is_string() && o->get_ref<const std::string&>() == ordner &&
           n != v->end() && n->is_string() && n->get_ref<const std::string&>() == name;
}

bool ist_utf8(const std::vector<std::uint8_t>& d) {
    const std::string_view t(reinterpret_cast<const char*>(d.data()), d.size());
    return core::utf8::reparieren(t) == t;
}

}  // namespace

Ergebnis<json> mailanhang_lesen(Verteilerkontext& k, const json& a) {
    auto bezug = app::mailanhang_laden(k.betrieb, a);
    if (!bezug) return kontext::ohne_art(std::move(bezug.error()));
    if (bezug->eintrag.size > app::kAnhangLesegrenze)
        return kontext::ohne_art("Zum Lesen sind Anhänge auf 5 MiB begrenzt; bitte speichern.");
    auto daten = app::anhang_bytes_laden(k.betrieb, *bezug);
    if (!daten) return kontext::ohne_art(std::move(daten.error()));
    const auto& bytes = (*daten)->daten;
    if (bytes.size() > app::kAnhangLesegrenze)
        return kontext::ohne_art("Anhang ist zum Lesen zu groß.");
    const auto& name = bezug->eintrag.filename;
    if (app::ist_textanhang(name)) {
        if (!ist_utf8(bytes))
            return kontext::ohne_art("Dieser Textanhang ist nicht UTF-8-kodiert.");
        return json{{"name", name}, {"text", std::string(bytes.begin(), bytes.end())}};
    }
    if (app::ist_officeanhang(name)) {
        auto ansicht = app::datei_ansicht_laden(name, bytes);
        if (!ansicht) return kontext::ohne_art(std::move(ansicht.error()));
        return app::dateiansicht_als_json(std::move(*ansicht));
    }
    return kontext::ohne_art(
        "Dieser Anhang kann gespeichert werden; die Textauswertung unterstützt TXT, CSV, JSON, "
        "DOCX und XLSX.");
}

Ergebnis<json> mailanhang_speichern(Verteilerkontext& k, const json& a) {
    auto bezug = app::mailanhang_laden(k.betrieb, a);
    if (!bezug) return kontext::ohne_art(std::move(bezug.error()));
    auto ordner = protected_path_kind(text_oder_leer(a, "ordner"), k.betrieb.datenordner);
    if (!ordner) return std::unexpected(std::move(ordner.error()));
    auto name = app::dateiname_pruefen(text_oder_leer(a, "dateiname"),
                                       app::sicherer_dateiname(bezug->eintrag.filename));
    if (!name) return kontext::ohne_art(std::move(name.error()));
    if (!vorschau_stimmt(a, *ordner, *name))
        return kontext::ohne_art(
            "Zielordner oder Dateiname stimmen nicht mit der freigegebenen Vorschau überein. Es "
            "wurde nichts gespeichert; bitte neu vorbereiten.");
    auto daten = app::anhang_bytes_laden(k.betrieb, *bezug);
    if (!daten) return kontext::ohne_art(std::move(daten.error()));
    const auto& bytes = (*daten)->daten;
    auto pfad = app::datei_in_ordner_ablegen(*ordner, *name, bytes, false);
    if (!pfad) return kontext::ohne_art(std::move(pfad.error()));
    app::herkunftsmarke_setzen(*pfad);
    return json{{"gespeichert", true}, {"groesse", bytes.size()}, {"pfad", pfad->string()}};
}

}  // namespace kelvo::mitarbeiter

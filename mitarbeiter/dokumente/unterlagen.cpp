#include "mitarbeiter/dokumente/unterlagen.hpp"

#include <utility>

#include "app/arbeitsunterlagen/unterlage.hpp"
#include "app/dateien/dateiname.hpp"
#include "core/json.hpp"
#include "mitarbeiter/dokumente/arbeitsdokumente.hpp"
#include "mitarbeiter/speicher/arbeitsdokumente.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

constexpr std::size_t kHoechstQuellen = 50;

// Name and hash of a source, without loading its bytes.
Ergebnis<std::pair<std::string, std::string>> quelle_lesen(store::Verbindung& v,
                                                           std::int64_t id) {
    auto zeile = dokumentname_und_sha(v, id);
    if (!zeile) return std::unexpected(zeile.error());
    if (!*zeile) return std::unexpected(std::string("Arbeitsdokument nicht gefunden."));
    return std::move(**zeile);
}

}  // namespace

Ergebnis<json> arbeitsunterlage_anlegen(store::Verbindung& v, std::int64_t gespraech,
                                        const json& argumente) {
    const json* inhalt = json_feld(argumente, "inhalt");
    auto unterlage = app::unterlage_lesen(inhalt ? *inhalt : json(nullptr));
    if (!unterlage) return std::unexpected(std::move(unterlage.error()));

    const json* quellen = json_feld(argumente, "quellen");
    if (!quellen || !quellen->is_array())
        return std::unexpected(
            std::string("Quellenliste fehlt; ohne Quellen eine leere Liste angeben."));
    if (quellen->size() > kHoechstQuellen)
        return std::unexpected(std::string("Höchstens 50 Quelldokumente."));
    std::string quelltext;
    std::vector<Quellbezug> bezuege;
    for (const auto& element : *quellen) {
        const auto id = json_ganzzahl(&element);
        if (!id) return std::unexpected(std::string(kUngueltigeQuelle));
        if (auto r = arbeitsdokument_im_thema(v, gespraech, *id); !r)
            return std::unexpected(std::move(r.error()));
        auto q = quelle_lesen(v, *id);
        if (!q) return std::unexpected(std::move(q.error()));
        quelltext += "Dokument " + std::to_string(*id) + ": " + q->first + " · SHA256 " +
                     q->second + "\n";
        bezuege.push_back({*id, std::move(q->second)});
    }
    if (!quelltext.empty()) unterlage->abschnitte.push_back({"Quellen", std::move(quelltext)});

    const json* f = json_feld(argumente, "format");
    const std::string format = f && f->is_string() ? f->get<std::string>() : "docx";
    auto bytes = app::arbeitsunterlage_erstellen(*unterlage, format);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    const std::string name = app::sicherer_dateiname(unterlage->titel + "." + format);
    auto id = arbeitsdokument_ablegen(v, gespraech, name, *bytes,
                                      json{{"art", "erstellt"}, {"entwurf", true}});
    if (!id) return std::unexpected(std::move(id.error()));
    // The picture's data stays readable as text.
    if (format == "png")
        if (auto r = dokumenttext_setzen(v, *id, core::json::to_json(*unterlage)); !r)
            return std::unexpected(r.error());
    if (auto r = quellen_verknuepfen(v, *id, bezuege); !r) return std::unexpected(r.error());
    return json{{"dokument", *id},
                {"name", name},
                {"erstellt", true},
                {"entwurf", true},
                {"hinweis", kUnterlageErstellt}};
}

}  // namespace kelvo::mitarbeiter

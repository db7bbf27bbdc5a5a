#include "mitarbeiter/vorschau/anhang_vorschau.hpp"

#include "app/dateien/dateiname.hpp"
#include "app/dateien/mailanhang.hpp"
#include "app/mail/mail_laden.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/anhaenge/geschuetzte_ordner.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/werkzeuge/argumente.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

namespace {

namespace j = core::json;

// What the preview reads of the call; a value of another kind reads as missing.
struct Anhangwahl {
    std::optional<std::string> konto;
    std::optional<std::string> kennung;
    std::optional<std::string> anhang;
    std::string dateiname;
    std::string ordner;
    static constexpr auto json_fields() {
        return j::record("Anhangwahl", j::field("konto", &Anhangwahl::konto),
                         j::field("kennung", &Anhangwahl::kennung),
                         j::field("anhang", &Anhangwahl::anhang),
                         j::field("dateiname", &Anhangwahl::dateiname),
                         j::field("ordner", &Anhangwahl::ordner))
            .lenient();
    }
};

}  // namespace

const app::AnhangDto* anhang_finden(const std::vector<app::AnhangDto>& anhaenge,
                                    const json& argumente) {
    const auto id = angaben_lesen<Anhangwahl>(argumente).anhang;
    if (!id) return nullptr;
    for (const auto& a : anhaenge)
        if (a.id == *id) return &a;
    return nullptr;
}

Vorschauausgang anhangspeichern_vorschau_bauen(store::Store& speicher, std::string_view werkzeug,
                                               const json& argumente, Vorschaumodus modus) {
    if (!hat_weg(werkzeug, Weg::AnhangSpeichern)) return std::nullopt;
    auto wahl = angaben_lesen<Anhangwahl>(argumente);
    const auto& konto = wahl.konto;
    if (!konto) return vorschau_abweisen("Postfach fehlt.");
    const auto& kennung = wahl.kennung;
    if (!kennung) return vorschau_abweisen("Nachrichtenkennung fehlt.");
    auto mail = app::mail_laden(speicher, *konto, *kennung);
    if (!mail) return vorschau_abweisen(app::appfehler_text(mail.error()));
    if (!*mail)
        return vorschau_abweisen("Die Quellmail ist in diesem Postfach nicht mehr verfügbar.");
    const auto* anhang = anhang_finden((*mail)->anhaenge, argumente);
    if (!anhang)
        return vorschau_abweisen("Der Anhang ist in dieser Quellmail nicht mehr verfügbar.");
    auto name = app::dateiname_pruefen(wahl.dateiname, app::sicherer_dateiname(anhang->name));
    if (!name) return vorschau_abweisen(name.error());
    std::string ordner = std::move(wahl.ordner);
    if (modus == Vorschaumodus::Vorbereitung) {
        const auto datei = store::store_datei(speicher);
        auto geprueft =
            protected_path_kind(ordner, datei ? datei->parent_path() : std::filesystem::path());
        if (!geprueft) return vorschau_abweisen(geprueft.error().text);
        ordner = std::move(*geprueft);
    }
    const auto& betreff = (*mail)->zeile.subject;
    Vorgangsvorschau v{
        .account = *konto,
        .summary =
            "Dieser konkrete Mailanhang wird im angegebenen lokalen Ordner gespeichert. "
            "Bestehende Dateien werden nicht überschrieben.",
        .rows = {{"Postfach", *konto},
                 {"Quellmail", core::utf8::ist_leer(betreff) ? "Ohne Betreff" : betreff},
                 {"Von", (*mail)->zeile.fromEmail},
                 {"Anhang", anhang->name},
                 {"Dateityp", anhang->art},
                 {"Größe", app::dateigroesse_text(anhang->groesse)},
                 {"Zielordner", ordner},
                 {"Dateiname beim Speichern", *name}},
        .zusatz = {{"attachmentName", anhang->name},
                   {"fileName", *name},
                   {"targetFolder", ordner},
                   {"sizeBytes", anhang->groesse},
                   {"contentType", anhang->art}}};
    return v;
}

}  // namespace kelvo::mitarbeiter

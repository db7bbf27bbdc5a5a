#include "app/pim/pimaenderungen.hpp"

#include <utility>

#include "app/laufzeit/sperren.hpp"
#include "app/pim/notizen.hpp"
#include "app/pim/notizordner.hpp"

namespace kelvo::app {

namespace {

// The stamp rises after the core is released, so a view that follows it does
// not wait for the core.
template <class F>
auto geaendert(Betrieb& b, F operation) {
    auto r = unter_kern_gemessen(b, std::move(operation));
    if (r) stand_erhoehen(b);
    return r;
}

}  // namespace

std::expected<std::string, std::string> termin_speichern(Betrieb& b,
                                                         std::optional<std::string_view> konto,
                                                         const TerminEingabe& eingabe) {
    return unter_kern_gemessen(
        b, [&](Kern& k) { return termin_beim_anbieter_speichern(k, konto, eingabe); });
}

std::expected<void, std::string> termin_entfernen(Betrieb& b, std::optional<std::string_view> konto,
                                                  std::string_view id) {
    return unter_kern_gemessen(
        b, [&](Kern& k) { return termin_beim_anbieter_loeschen(k, id, konto); });
}

std::expected<void, std::string> einladung_beantworten(
    Betrieb& b, std::optional<std::string_view> konto, std::string_view id,
    core::Einladungsantwort antwort, std::optional<std::string_view> kommentar, bool senden) {
    auto kern = sperren_gemessen(*b.kern, kWartenKern);
    if (!kern) return std::unexpected(std::move(kern.error()));
    auto r =
        einladung_beim_anbieter_beantworten((*kern)->api, konto, id, antwort, kommentar, senden);
    if (!r) return std::unexpected(r.error().text());
    stand_erhoehen(b);
    return {};
}

std::expected<std::string, std::string> kontakt_speichern(Betrieb& b,
                                                          std::optional<std::string_view> konto,
                                                          const KontaktEingabe& eingabe) {
    return unter_kern_gemessen(
        b, [&](Kern& k) { return kontakt_beim_anbieter_speichern(k, konto, eingabe); });
}

std::expected<void, std::string> kontakt_entfernen(Betrieb& b,
                                                   std::optional<std::string_view> konto,
                                                   std::string_view id) {
    return unter_kern_gemessen(
        b, [&](Kern& k) { return kontakt_beim_anbieter_loeschen(k, konto, id); });
}

std::expected<std::string, std::string> kontakt_verschieben(Betrieb& b,
                                                            std::optional<std::string_view> konto,
                                                            std::string_view id,
                                                            std::optional<std::string_view> nach) {
    return unter_kern_gemessen(
        b, [&](Kern& k) { return kontakt_beim_anbieter_verschieben(k, konto, id, nach); });
}

std::expected<std::string, std::string> aufgabe_speichern(Betrieb& b,
                                                          std::optional<std::string_view> konto,
                                                          std::uint64_t zeit,
                                                          const AufgabeEingabe& eingabe) {
    return geaendert(
        b, [&](Kern& k) { return aufgabe_beim_anbieter_speichern(k, konto, zeit, eingabe); });
}

std::expected<bool, std::string> aufgabe_entfernen(Betrieb& b,
                                                   std::optional<std::string_view> konto,
                                                   std::string_view id) {
    return geaendert(b, [&](Kern& k) { return aufgabe_beim_anbieter_loeschen(k, id, konto); });
}

std::expected<std::string, std::string> aufgabe_verschieben(Betrieb& b,
                                                            std::optional<std::string_view> konto,
                                                            std::string_view id,
                                                            std::string_view ziel) {
    return geaendert(
        b, [&](Kern& k) { return aufgabe_beim_anbieter_verschieben(k, konto, id, ziel); });
}

std::expected<PimOrdnerDto, std::string> aufgabenordner_anlegen(
    Betrieb& b, std::optional<std::string_view> konto, std::string_view name) {
    return geaendert(b,
                     [&](Kern& k) { return aufgabenordner_beim_anbieter_anlegen(k, name, konto); });
}

std::expected<void, std::string> aufgabenordner_entfernen(Betrieb& b,
                                                          std::optional<std::string_view> konto,
                                                          std::string_view id) {
    return geaendert(b,
                     [&](Kern& k) { return aufgabenordner_beim_anbieter_loeschen(k, id, konto); });
}

std::expected<std::string, std::string> notiz_speichern(
    Betrieb& b, std::optional<std::string_view> konto, std::optional<std::string_view> id,
    std::string_view titel, std::string_view text, std::string_view html, std::int64_t zeit,
    bool nur_lokal) {
    return geaendert(b, [&](Kern& k) {
        return notiz_beim_anbieter_speichern(k, konto, id, titel, text, html, zeit, nur_lokal);
    });
}

std::expected<NotizLoeschenDto, std::string> notiz_entfernen(Betrieb& b,
                                                             std::optional<std::string_view> konto,
                                                             std::string_view id) {
    return geaendert(b, [&](Kern& k) { return notiz_beim_anbieter_loeschen(k, konto, id); });
}

std::expected<std::string, std::string> notiz_verschieben(Betrieb& b,
                                                          std::optional<std::string_view> konto,
                                                          std::string_view id,
                                                          std::string_view ziel) {
    return geaendert(b,
                     [&](Kern& k) { return notiz_beim_anbieter_verschieben(k, konto, id, ziel); });
}

std::expected<PimOrdnerDto, std::string> notizordner_anlegen(Betrieb& b,
                                                             std::optional<std::string_view> konto,
                                                             std::string_view name) {
    return geaendert(b, [&](Kern& k) -> AppResult<PimOrdnerDto> {
        auto o = notizordner_beim_anbieter_anlegen(k, konto, name);
        if (!o) return std::unexpected(std::move(o.error()));
        return PimOrdnerDto{std::move(o->id), std::move(o->account), std::move(o->name),
                            o->standard, 0};
    });
}

std::expected<void, std::string> notizordner_entfernen(Betrieb& b,
                                                       std::optional<std::string_view> konto,
                                                       std::string_view id) {
    return geaendert(b, [&](Kern& k) { return notizordner_beim_anbieter_loeschen(k, konto, id); });
}

std::expected<NotizordnerUmbenennungDto, std::string> notizordner_umbenennen(
    Betrieb& b, std::string_view konto, std::string_view id, std::string_view name) {
    return geaendert(
        b, [&](Kern& k) { return notizordner_beim_anbieter_umbenennen(k, konto, id, name); });
}

}  // namespace kelvo::app

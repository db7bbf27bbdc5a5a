/*
 * Turns a JMAP account's settings and secrets into a running backend, on two paths that build
 * their adapter through the same factory and the same send-journal path. jmap_anbieter_bauen
 * starts from a remembered account and fetches its secrets from the credential store.
 * jmap_verbinden starts from entered values, tries them on a temporary adapter and then hands
 * verbinden::einsetzen two callbacks, one of which is jmap_anbieter_bauen itself. Errors travel as
 * display text, which jmap_verbinden wraps in a VerbindungsfehlerDto.
 */
#include "app/konten/jmap_konto.hpp"

#include "app/konten/imap_einstellungen.hpp"
#include "app/konten/standardkonto.hpp"
#include "core/json.hpp"
#include "standards/dav/pruefen.hpp"
#include "standards/jmap/adapter.hpp"
#include "standards/jmap/methode.hpp"

namespace kelvo::app {

namespace {

std::unexpected<VerbindungsfehlerDto> fehler(std::string text) {
    return std::unexpected(VerbindungsfehlerDto{std::move(text), std::nullopt});
}

// The server, the account and one sending identity, before anything is stored.
std::expected<void, std::string> dienst_pruefen(const jmap::JmapAdapter& a) {
    auto s = a.sitzung();
    if (!s) return std::unexpected(s.error().text());
    auto antwort =
        jmap::jmap_methode_aufrufen(a.zugang(), *s, "Identity/get", nlohmann::json::object());
    if (!antwort) return std::unexpected(antwort.error().text());
    auto liste = jmap::jmap_liste_holen(*antwort, "list");
    if (!liste) return std::unexpected(liste.error().text());
    // The call can succeed and still list no identity; such an account is refused here, at connect
    // time.
    if ((*liste)->empty())
        return std::unexpected(
            core::BackendError::unsupported("JMAP stellt keine Versandidentität bereit.").text());
    return {};
}

}  // namespace

std::expected<std::unique_ptr<core::Backend>, std::string> jmap_anbieter_bauen(
    const auth::MsAnmeldung& ms, const std::filesystem::path& datenordner,
    const GemerktJmap& konto) {
    auto text = verbinden::gespeicherte_geheimnisse(
        ms, konto.konto, "Der JMAP-Zugang fehlt im Anmeldespeicher. Bitte neu verbinden.");
    if (!text) return std::unexpected(std::move(text.error()));
    // The stored text is the JSON that jmap_verbinden wrote with to_json, so a change to the
    // fields of JmapGeheimnisse also affects entries already stored.
    auto geheim = core::json::from_json<jmap::JmapGeheimnisse>(*text);
    if (!geheim)
        return std::unexpected(std::string("Der JMAP-Zugang ist unlesbar. Bitte neu verbinden."));
    auto adapter = jmap::jmap_adapter_neu(konto.konto, konto.einstellungen, std::move(*geheim),
                                          versandjournal_pfad(datenordner));
    if (!adapter) return std::unexpected(adapter.error().text());
    return std::unique_ptr<core::Backend>(std::move(*adapter));
}

std::expected<std::string, VerbindungsfehlerDto> jmap_verbinden(
    Betrieb& s, std::string adresse, jmap::JmapEinstellungen einstellungen,
    jmap::JmapGeheimnisse geheimnisse, std::optional<std::uint32_t> aufbewahrung_tage) {
    auto geprueft = verbinden::adresse_pruefen(adresse);
    if (!geprueft) return fehler(std::move(geprueft.error()));
    const std::string konto = std::move(*geprueft);
    // The checks on the plain input come before the adapter is built, so a bad address or
    // retention value fails without a request to the server.
    if (auto r = verbinden::aufbewahrung_pruefen(aufbewahrung_tage); !r)
        return fehler(std::move(r.error()));
    if (auto r = verbinden::zugang_pruefen(s, konto, "jmap"); !r)
        return fehler(std::move(r.error()));

    // Checked with exactly what will be stored, before anything is.
    auto adapter = jmap::jmap_adapter_neu(konto, einstellungen, geheimnisse,
                                          versandjournal_pfad(s.datenordner));
    if (!adapter) return fehler(adapter.error().text());
    if (auto r = dienst_pruefen(**adapter); !r) return fehler(std::move(r.error()));
    if (auto r = dav::dav_zugang_pruefen((*adapter)->dav()); !r) return fehler(r.error().text());
    // Destroys the trial adapter before einsetzen has a second one built over the same journal
    // path. The expected still holds a value, but its pointer is now null.
    adapter->reset();

    // The build callback passes no secrets: it reads them back from the credential store, so it
    // can succeed only once the JSON given here is stored. Both lambdas capture locals by
    // reference and must not outlive this call.
    auto r = verbinden::einsetzen(
        s, konto, "jmap", core::json::to_json(geheimnisse),
        [&] {
            return jmap_anbieter_bauen(*s.microsoft, s.datenordner,
                                       GemerktJmap{konto, einstellungen});
        },
        [&](store::Store& db) { return jmap_einstellungen_speichern(db, konto, einstellungen); },
        aufbewahrung_tage);
    if (!r) return fehler(std::move(r.error()));
    // Returns the address as adresse_pruefen gave it back, the id used for every step above, which
    // may differ from the text passed in.
    return konto;
}

}  // namespace kelvo::app

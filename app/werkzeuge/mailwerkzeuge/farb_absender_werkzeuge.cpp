// The category and calendar colour tools and the sender profile tools: personal settings in
// the local store that no provider learns of.

#include <utility>

#include "app/komposition/signatur_angaben.hpp"
#include "app/mail/kategorie_farben.hpp"
#include "app/pim/kalenderfarben.hpp"
#include "app/werkzeuge/mailwerkzeuge/koerper.hpp"
#include "core/versuch.hpp"

namespace kelvo::app::werkzeugruf {

using nlohmann::json;

namespace {

namespace j = core::json;

struct Farbe {
    std::string color;
    static constexpr auto json_fields() {
        return j::record("Farbe", j::field("color", &Farbe::color, pflichtfeld)).lenient();
    }
};

struct Kategoriename {
    std::string name;
    static constexpr auto json_fields() {
        return j::record("Kategoriename", j::field("name", &Kategoriename::name, pflichtfeld))
            .lenient();
    }
};

struct Kalenderfarbe {
    std::string konto;
    std::optional<std::string> color;
    static constexpr auto json_fields() {
        return j::record("Kalenderfarbe", j::field("konto", &Kalenderfarbe::konto, pflichtfeld),
                         j::field("color", &Kalenderfarbe::color))
            .lenient();
    }
};

// The named details as given; null and absent alike name none.
struct Absenderprofil {
    std::optional<json> profile;
    static constexpr auto json_fields() {
        return j::record("Absenderprofil", j::field("profile", &Absenderprofil::profile)).lenient();
    }
};

}  // namespace

Mailwerkzeugantwort kategoriefarben_auflisten_werkzeug(store::Store& s) {
    KELVO_VERSUCH(auto farben, kategorie_farben_laden(s));
    json liste = json::array();
    for (const auto& f : farben) liste.push_back(core::json::to_value(f));
    return json{{"categories", std::move(liste)}};
}

// The colour is checked untrimmed and before the name, so a bad colour without a name
// reports the colour.
Mailwerkzeugantwort kategoriefarbe_setzen_werkzeug(store::Store& s, const json& a) {
    KELVO_VERSUCH(auto farbe, argumente_lesen<Farbe>(a));
    if (!ist_hex_farbe(farbe.color)) return meldung("Ungültige Farbe.");
    KELVO_VERSUCH(auto kategorie, argumente_lesen<Kategoriename>(a));
    KELVO_SCHRITT(kategorie_farbe_schreiben(s, kategorie.name, farbe.color));
    return json{{"saved", true}};
}

Mailwerkzeugantwort kategoriefarbe_entfernen_werkzeug(store::Store& s, const json& a) {
    KELVO_VERSUCH(auto kategorie, argumente_lesen<Kategoriename>(a));
    KELVO_SCHRITT(kategorie_farbe_entfernen(s, kategorie.name));
    return json{{"saved", true}};
}

Mailwerkzeugantwort kalenderfarben_auflisten_werkzeug(store::Store& s) {
    KELVO_VERSUCH(auto farben, kalender_farben_lesen(s));
    json karte = json::object();
    for (const auto& [kalender, farbe] : farben) karte[kalender] = farbe;
    return json{{"colors", std::move(karte)}};
}

Mailwerkzeugantwort kalenderfarbe_setzen_werkzeug(store::Store& s, const json& a) {
    KELVO_VERSUCH(auto wahl, argumente_lesen<Kalenderfarbe>(a));
    KELVO_SCHRITT(postfach_eingerichtet_pruefen(s, wahl.konto));
    KELVO_SCHRITT(kalender_farbe_schreiben(s, wahl.konto, wahl.color));
    return json{{"saved", true}};
}

Mailwerkzeugantwort absenderprofil_lesen_werkzeug(store::Store& s) {
    KELVO_VERSUCH(auto angaben, signatur_angaben_laden(s));
    return json{{"profile", core::json::to_value(angaben)}};
}

// Only the named details change; the working copy is read back by the record's own rules, so
// a value of the wrong type fails with the reader's text and nothing is stored.
Mailwerkzeugantwort absenderprofil_setzen_werkzeug(store::Store& s, const json& a) {
    KELVO_VERSUCH(auto angaben, signatur_angaben_laden(s));
    json kopie = core::json::to_value(angaben);
    KELVO_VERSUCH(auto wahl, argumente_lesen<Absenderprofil>(a));
    const auto& profil = wahl.profile;
    if (!profil || !profil->is_object()) return meldung("Absenderangaben fehlen.");
    for (auto it = profil->begin(); it != profil->end(); ++it) {
        if (!kopie.contains(it.key())) return meldung("Unbekanntes Absenderfeld.");
        kopie[it.key()] = *it;
    }
    auto neu = core::json::from_value<SignaturAngabenDto>(kopie);
    if (!neu) return meldung(neu.error().text());
    KELVO_SCHRITT(signatur_angaben_speichern(s, *neu));
    return json{{"profile", core::json::to_value(*neu)}, {"saved", true}};
}

}  // namespace kelvo::app::werkzeugruf

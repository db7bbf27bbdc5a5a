#include "app/werkzeugruf/werkzeugruf.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "app/mail/mailstil.hpp"
#include "app/werkzeuge/mailwerkzeuge/mailwerkzeuge.hpp"
#include "app/werkzeugruf/familien.hpp"
#include "app/werkzeugruf/werkzeugruf_async.hpp"
#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/docs.hpp"
#include "core/json.hpp"
#include "platform/netz/smtp_client.hpp"

namespace kelvo::app::werkzeugruf {

Werkzeugantwort zeit_eintrag(Betrieb&, const Aufrufer&, store::Store&, std::string_view,
                             const nlohmann::json& argumente, std::int64_t) {
    return zeit_umrechnen(argumente);
}

Werkzeugantwort empfaengerstil_eintrag(Betrieb&, const Aufrufer&, store::Store& store,
                                       std::string_view, const nlohmann::json& argumente,
                                       std::int64_t) {
    auto stil = mailstil_ermitteln(store, argumente);
    if (!stil) return meldung(std::move(stil.error()));
    return core::json::to_value(*stil);
}

Werkzeugantwort huellen_eintrag(Betrieb&, const Aufrufer&, store::Store&, std::string_view name,
                                const nlohmann::json&, std::int64_t) {
    return std::unexpected(Werkzeugfehler::huellenwerkzeug(std::string(name)));
}

std::expected<void, std::string> empfaenger_pruefen(std::string_view name,
                                                   const nlohmann::json& argumente) {
    const auto* karte = kern_werkzeugdefinition_finden(name);
    if (karte == nullptr || karte->mailschreiben == Mailschreiben::Keine || !argumente.is_object())
        return {};
    for (const char* feld : {"an", "kopie", "blindkopie"}) {
        const auto liste = argumente.find(feld);
        if (liste == argumente.end() || !liste->is_array()) continue;
        for (const auto& e : *liste) {
            if (!e.is_string())
                return std::unexpected(fmt::format("Ungültige Empfängerangabe in „{}“.", feld));
            const auto& text = e.get_ref<const std::string&>();
            const auto adresse = core::adresse_aus_text(text);
            const bool steuerzeichen = std::any_of(text.begin(), text.end(), [](char c) {
                return static_cast<unsigned char>(c) < 32 || c == 127;
            });
            if (steuerzeichen || !adresse || !platform::smtp_adresse_pruefen(adresse->email))
                return std::unexpected(fmt::format("Ungültige Empfängeradresse in „{}“: „{}“.",
                                                   feld, pfadtext_bereinigen(text)));
        }
    }
    return {};
}

std::expected<void, std::string> kernaufruf_pruefen(std::string_view name,
                                                   const nlohmann::json& argumente) {
    const auto* karte = kern_werkzeugdefinition_finden(name);
    if (karte == nullptr) return {};
    auto schema = core::json::parse(karte->schema);
    if (!schema) return std::unexpected(std::string(schema_ungueltig_text));
    if (auto r = werkzeugargumente_pruefen(*schema, argumente); !r) return r;
    return empfaenger_pruefen(name, argumente);
}

Werkzeugergebnis<nlohmann::json> werkzeugruf_ausfuehren(Betrieb& b, const Aufrufer& aufrufer,
                                                        store::Store& store, std::string_view name,
                                                        const nlohmann::json& argumente,
                                                        std::int64_t jetzt_ms) {
    const auto* karte = kern_werkzeugdefinition_finden(name);
    // A provider-bound tool needs the core its caller holds; without it only the store's entry
    // (the administration tools') serves it.
    const bool beim_anbieter = karte != nullptr && aufrufer.kern != nullptr &&
                               karte->zustaendigkeit == Zustaendigkeit::KernAsynchron;
    if (karte == nullptr || (!beim_anbieter && !karte->ausfuehrung))
        return meldung("„" + std::string(name) + "\" wird hier nicht bedient — siehe `weg()`.");
    // The last guard: no caller's card or question may have let a broken address through.
    if (auto r = empfaenger_pruefen(name, argumente); !r) return meldung(std::move(r.error()));
    // A writing tool that went through shows in the views as the command of the same change
    // does: the stamp rises once, here, and the entries it goes through leave it.
    Aufrufer eintrag = aufrufer;
    eintrag.stand_beim_aufrufer = true;
    auto r = beim_anbieter ? werkzeugruf_async_ausfuehren(b, eintrag, name, jetzt_ms, argumente)
                           : karte->ausfuehrung(b, eintrag, store, name, argumente, jetzt_ms);
    if (r && b.stand && !eingebautes_werkzeug_ist_lesend(*karte)) stand_erhoehen(b);
    return r;
}

}  // namespace kelvo::app::werkzeugruf

#include "app/werkzeugruf/werkzeugruf.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "app/mail/mailstil.hpp"
#include "app/werkzeuge/mailwerkzeuge/mailwerkzeuge.hpp"
#include "app/werkzeugruf/familien.hpp"
#include "app/werkzeugruf/rueckfrage.hpp"
#include "app/werkzeugruf/werkzeugruf_async.hpp"
#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/docs.hpp"
#include "core/json.hpp"
#include "core/utf8.hpp"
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

namespace {

// The fields that may hold several lines; every other text of a call stands in one line of a
// question or a card.
bool mehrzeilig(std::string_view schluessel) {
    for (std::string_view k : {"text", "html", "externalText", "internalText", "kommentar"})
        if (k == schluessel) return true;
    return false;
}

enum class Zeichenfehler { Keiner, Zeilenumbruch, Steuerzeichen };

// C0 and C1 controls, DEL and the Unicode line and paragraph separators.
Zeichenfehler zeichenfehler(std::string_view t) {
    auto fehler = Zeichenfehler::Keiner;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const auto c = static_cast<unsigned char>(t[i]);
        const auto n = i + 1 < t.size() ? static_cast<unsigned char>(t[i + 1]) : 0;
        const auto m = i + 2 < t.size() ? static_cast<unsigned char>(t[i + 2]) : 0;
        const bool umbruch = c == '\n' || c == '\r' || c == '\v' || c == '\f' ||
                             (c == 0xC2 && n == 0x85) ||
                             (c == 0xE2 && n == 0x80 && (m == 0xA8 || m == 0xA9));
        if (umbruch) return Zeichenfehler::Zeilenumbruch;
        if (c < 0x20 || c == 0x7F || (c == 0xC2 && n >= 0x80 && n <= 0x9F))
            fehler = Zeichenfehler::Steuerzeichen;
    }
    return fehler;
}

std::expected<void, std::string> einzeilig_pruefen(const nlohmann::json& wert,
                                                   std::string_view schluessel) {
    if (wert.is_object()) {
        for (auto it = wert.begin(); it != wert.end(); ++it)
            if (!mehrzeilig(it.key()))
                if (auto r = einzeilig_pruefen(it.value(), it.key()); !r) return r;
    } else if (wert.is_array()) {
        for (const auto& e : wert)
            if (auto r = einzeilig_pruefen(e, schluessel); !r) return r;
    } else if (wert.is_string()) {
        const auto f = zeichenfehler(wert.get_ref<const std::string&>());
        if (f == Zeichenfehler::Keiner) return {};
        const auto was = f == Zeichenfehler::Zeilenumbruch ? "Zeilenumbrüche" : "Steuerzeichen";
        if (schluessel == "betreff")
            return std::unexpected(fmt::format("Der Betreff darf keine {} enthalten.", was));
        return std::unexpected(
            fmt::format("Das Feld „{}“ darf keine {} enthalten.", feldname(schluessel), was));
    }
    return {};
}

// Invisible and direction-changing characters (Unicode's format characters that reach mail
// text): with them an address reads as another one.
bool formatzeichen(char32_t c) {
    return c == 0xAD || c == 0x61C || c == 0x180E || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
           (c >= 0x2066 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB);
}

// The recipient as the reason shows it: every character beyond ASCII as its code, so that the
// message itself neither hides nor turns one.
std::string empfaenger_zeigen(std::string_view text) {
    std::string aus;
    for (std::size_t pos = 0; pos < text.size() && aus.size() < 400;) {
        const char32_t c = core::utf8::naechstes(text, pos);
        if (c >= 0x20 && c < 0x7F)
            aus += static_cast<char>(c);
        else
            aus += fmt::format("[U+{:04X}]", static_cast<std::uint32_t>(c));
    }
    return aus;
}

// Why the outbox would refuse the recipient, before any card or question shows it: an address
// the user cannot tell from another must not look sendable.
std::optional<std::string> empfaenger_ablehnen(std::string_view feld, std::string_view text) {
    bool unsichtbar = false;
    for (std::size_t pos = 0; pos < text.size();)
        unsichtbar = formatzeichen(core::utf8::naechstes(text, pos)) || unsichtbar;
    if (unsichtbar)
        return fmt::format(
            "Die Empfängeradresse in „{}“ enthält unsichtbare oder richtungsändernde Zeichen und "
            "würde wie eine andere aussehen: „{}“.",
            feld, empfaenger_zeigen(text));
    const bool steuerzeichen = std::any_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 32 || c == 127;
    });
    const auto adresse = core::adresse_aus_text(text);
    if (steuerzeichen || !adresse || !platform::smtp_adresse_pruefen(adresse->email))
        return fmt::format("Ungültige Empfängeradresse in „{}“: „{}“.", feld,
                           pfadtext_bereinigen(text));
    if (core::empfaengeradresse_ungueltig(adresse->email))
        return fmt::format(
            "Die Empfängeradresse in „{}“ enthält Zeichen außerhalb von ASCII, die wie andere "
            "Buchstaben aussehen können; Kelvo versendet nur an ASCII-Adressen: „{}“.",
            feld, empfaenger_zeigen(adresse->email));
    return std::nullopt;
}

// The recipients of a mail writer, each a mailbox address the outbox accepts.
std::expected<void, std::string> empfaenger_einzeln_pruefen(const KernWerkzeug& karte,
                                                            const nlohmann::json& argumente) {
    if (karte.mailschreiben == Mailschreiben::Keine) return {};
    for (const char* feld : {"an", "kopie", "blindkopie"}) {
        const auto liste = argumente.find(feld);
        if (liste == argumente.end() || !liste->is_array()) continue;
        for (const auto& e : *liste) {
            if (!e.is_string())
                return std::unexpected(fmt::format("Ungültige Empfängerangabe in „{}“.", feld));
            if (auto nein = empfaenger_ablehnen(feld, e.get_ref<const std::string&>()))
                return std::unexpected(std::move(*nein));
        }
    }
    return {};
}

}  // namespace

std::expected<void, std::string> empfaenger_pruefen(std::string_view name,
                                                    const nlohmann::json& argumente) {
    const auto* karte = kern_werkzeugdefinition_finden(name);
    if (karte == nullptr || !argumente.is_object()) return {};
    if (auto r = empfaenger_einzeln_pruefen(*karte, argumente); !r) return r;
    // Before any question or card exists: a line break in a one-line field would forge lines.
    return einzeilig_pruefen(argumente, {});
}

AppResult<void> kernaufruf_pruefen(std::string_view name, const nlohmann::json& argumente) {
    const auto* karte = kern_werkzeugdefinition_finden(name);
    if (karte == nullptr) return {};
    auto schema = core::json::parse(karte->schema);
    if (!schema) return std::unexpected(AppError::ungueltig(std::string(schema_ungueltig_text)));
    if (auto r = werkzeugargumente_pruefen(*schema, argumente); !r)
        return std::unexpected(AppError::ungueltig(std::move(r.error())));
    if (auto r = empfaenger_pruefen(name, argumente); !r)
        return std::unexpected(AppError::ungueltig(std::move(r.error())));
    // A program must not widen what the co-worker may reach in the background.
    if (name == "mail.set_preferences" && argumente.is_object() && argumente.contains("aiScope"))
        return std::unexpected(AppError::ungueltig(std::string(kKiZugriffNurEinstellungen)));
    return {};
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
        return meldung("„" + std::string(name) + "“ wird hier nicht bedient — siehe `weg()`.");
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

// The entry of the fourteen provider tools, the folder tools and the tools that sync, reload
// and flush. Every body asks the provider first and changes the local store only after it
// confirmed.

#include <array>
#include <cstdio>
#include <utility>

#include "app/abgleich/einzelordner.hpp"
#include "app/abgleich/zubehoer.hpp"
#include "app/mail/anbieter_holen.hpp"
#include "app/abgleich/suchpflege.hpp"
#include "app/mail/ordner/ordner_aktionen.hpp"
#include "app/mail/ordner/ordner_sicht.hpp"
#include "app/mail/versand/postausgang.hpp"
#include "app/werkzeuge/mailwerkzeuge/koerper.hpp"
#include "core/versuch.hpp"
#include "search/suchindex.hpp"

namespace kelvo::app::werkzeugruf {

namespace {

using nlohmann::json;

using Koerper = Mailwerkzeugantwort (*)(Kern&, const json&, std::int64_t);

struct Mailwerkzeug {
    std::string_view name;
    Koerper koerper;
};

constexpr std::array<Mailwerkzeug, 14> werkzeuge{{
    {"office.sync", zubehoer_abgleich_werkzeug},
    {"mail.list_rules",
     [](Kern& k, const json& a, std::int64_t) { return regeln_auflisten_werkzeug(k, a); }},
    {"mail.move_folder",
     [](Kern& k, const json& a, std::int64_t) { return ordnerwerkzeug(k, "move", a); }},
    {"mail.create_rule",
     [](Kern& k, const json& a, std::int64_t) { return regel_anlegen_werkzeug(k, a); }},
    {"mail.delete_rule",
     [](Kern& k, const json& a, std::int64_t) { return regel_loeschen_werkzeug(k, a); }},
    {"mail.sync_folder", ordner_abgleich_werkzeug},
    {"mail.flush_outbox", postausgang_abarbeiten_werkzeug},
    {"mail.empty_folder",
     [](Kern& k, const json& a, std::int64_t) { return ordner_leeren_werkzeug(k, a); }},
    {"mail.rename_folder",
     [](Kern& k, const json& a, std::int64_t) { return ordnerwerkzeug(k, "rename", a); }},
    {"mail.delete_folder",
     [](Kern& k, const json& a, std::int64_t) { return ordnerwerkzeug(k, "delete", a); }},
    {"mail.get_auto_reply",
     [](Kern& k, const json& a, std::int64_t) { return abwesenheit_lesen_werkzeug(k, a); }},
    {"mail.set_auto_reply",
     [](Kern& k, const json& a, std::int64_t) { return abwesenheit_setzen_werkzeug(k, a); }},
    {"mail.refresh_folders",
     [](Kern& k, const json& a, std::int64_t) { return ordner_auffrischen_werkzeug(k, a); }},
    {"mail.refresh_message",
     [](Kern& k, const json& a, std::int64_t) { return nachricht_auffrischen_werkzeug(k, a); }},
}};

}  // namespace

Werkzeugergebnis<json> mailwerkzeug_ausfuehren(Kern& kern, std::string_view name,
                                               const json& argumente, std::int64_t jetzt_ms) {
    for (const auto& w : werkzeuge)
        if (w.name == name) return w.koerper(kern, argumente, jetzt_ms);
    return meldung(std::string(unbekanntes_mailwerkzeug_text));
}

Mailwerkzeugantwort ordnerwerkzeug(Kern& kern, std::string_view aktion, const json& a) {
    KELVO_VERSUCH(auto konto, pflichtargument_text(a, "konto"));
    KELVO_VERSUCH(auto ordner, pflichtargument_text(a, "folder"));
    const auto name = argument_zeichenkette(a, "name");
    const auto parent = argument_zeichenkette(a, "parent");
    KELVO_VERSUCH(auto aenderung,
                  ordner_beim_anbieter_aendern(kern, konto, ordner, aktion, name, parent));
    return core::json::to_value(aenderung);
}

// The notice of an unfinished local clean-up has no slot on this road (the tool sees only the
// core); the next sync pass completes the clean-up all the same.
Mailwerkzeugantwort ordner_leeren_werkzeug(Kern& kern, const json& a) {
    KELVO_VERSUCH(auto ordner, pflichtargument_text(a, "folder"));
    const auto konto = argument_zeichenkette(a, "konto");
    KELVO_VERSUCH(auto leerung, ordner_beim_anbieter_leeren(kern, konto, ordner));
    return json{{"removedLocal", leerung.entfernt}};
}

Mailwerkzeugantwort ordner_auffrischen_werkzeug(Kern& kern, const json& a) {
    KELVO_VERSUCH(auto konto, pflichtargument_text(a, "konto"));
    KELVO_VERSUCH(core::Backend * anbieter, backend_fuer_konto(kern, konto));
    const std::string account = konto_oder_standard(konto, kern.hauptkonto);
    // The same choice as the provider's: the account's own connection holds its folders.
    Kontozugang* zugang = zugang_genau(kern, account);
    if (zugang == nullptr)
        return app_fehler(AppError::ablage(account + " ist hier nicht angebunden."));
    auto liste = anbieter->list_folders();
    if (!liste) return app_fehler(AppError::anbieter(std::move(liste.error())));
    KELVO_VERSUCH(auto entfernt, ordnerliste_ersetzen(kern, zugang->speicher, account, *liste));
    if (!entfernt.empty()) {
        if (auto c = search::suchindex_commit(kern.index); !c)
            std::fprintf(stderr, "Suchindex nach Ordnerabgleich: %s\n", c.error().text().c_str());
    }
    KELVO_VERSUCH(auto ordner, konto_ordner_auflisten(account, zugang->speicher));
    json folders = json::array();
    for (const auto& o : ordner) folders.push_back(core::json::to_value(o));
    return json{{"folders", std::move(folders)}};
}

Mailwerkzeugantwort zubehoer_abgleich_werkzeug(Kern& kern, const json& a, std::int64_t jetzt_ms) {
    KELVO_VERSUCH(auto konto, pflichtargument_text(a, "konto"));
    KELVO_VERSUCH(auto bericht, zubehoer_abgleichen(kern, konto, jetzt_ms));
    return json{{"synced", core::json::to_value(bericht)}};
}

Mailwerkzeugantwort ordner_abgleich_werkzeug(Kern& kern, const json& a, std::int64_t jetzt_ms) {
    KELVO_VERSUCH(auto konto, pflichtargument_text(a, "konto"));
    KELVO_VERSUCH(auto ordner, pflichtargument_text(a, "folder"));
    KELVO_VERSUCH(auto zahl, einzelordner_abgleichen(kern, konto, ordner, jetzt_ms));
    return json{{"synced", zahl}};
}

Mailwerkzeugantwort nachricht_auffrischen_werkzeug(Kern& kern, const json& a) {
    KELVO_VERSUCH(auto id, pflichtargument_text(a, "id"));
    const auto konto = argument_zeichenkette(a, "konto");
    KELVO_VERSUCH(bool gespeichert, nachricht_nachschlagen(kern, konto, id));
    return json{{"refreshed", gespeichert}};
}

Mailwerkzeugantwort postausgang_abarbeiten_werkzeug(Kern& kern, const json& a,
                                                    std::int64_t jetzt_ms) {
    KELVO_VERSUCH(auto konto, pflichtargument_text(a, "konto"));
    KELVO_VERSUCH(auto erledigt, postausgang_konto_abarbeiten(kern, konto, jetzt_ms));
    return json{{"completed", erledigt},
                {"hint",
                 "Verarbeitete Aufträge, keine Zustellbestätigung. Unklare Vorgänge bleiben "
                 "gesperrt."}};
}

}  // namespace kelvo::app::werkzeugruf

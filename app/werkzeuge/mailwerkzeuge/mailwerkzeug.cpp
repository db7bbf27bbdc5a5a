// The entry of the fourteen provider tools, the folder tools and the tools that sync, reload
// and flush. Every body asks the provider first and changes the local store only after it
// confirmed.

#include <cstdio>
#include <utility>

#include "app/abgleich/einzelordner.hpp"
#include "app/abgleich/suchpflege.hpp"
#include "app/abgleich/zubehoer.hpp"
#include "app/mail/anbieter_holen.hpp"
#include "app/mail/ordner/ordner_aktionen.hpp"
#include "app/mail/ordner/ordner_sicht.hpp"
#include "app/mail/versand/postausgang.hpp"
#include "app/werkzeuge/mailwerkzeuge/koerper.hpp"
#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/versuch.hpp"
#include "search/suchindex.hpp"

namespace kelvo::app::werkzeugruf {

using nlohmann::json;

namespace {

namespace j = core::json;

// Arguments shared by move, rename and delete. Only the account and the folder are compulsory,
// because name matters to a rename and parent to a move; whether the right one is present is left
// to ordner_beim_anbieter_aendern. The record is lenient: mailwerkzeug_test sends parent 7
// together with a stray marker key, and the move still runs, with parent empty.
struct Ordneraenderung {
    std::string konto;
    std::string folder;
    std::optional<std::string> name;
    std::optional<std::string> parent;
    static constexpr auto json_fields() {
        using A = Ordneraenderung;
        // The order of the fields decides which missing one is reported: an empty object is
        // answered with konto, an object that holds just konto with folder.
        return j::record("Ordneraenderung", j::field("konto", &A::konto, pflichtfeld),
                         j::field("folder", &A::folder, pflichtfeld), j::field("name", &A::name),
                         j::field("parent", &A::parent))
            .lenient();
    }
};

// Unlike the record above, the account may be left out here, so a folder id alone is a complete
// call.
struct Ordnerleerung {
    std::string folder;
    std::optional<std::string> konto;
    static constexpr auto json_fields() {
        using A = Ordnerleerung;
        return j::record("Ordnerleerung", j::field("folder", &A::folder, pflichtfeld),
                         j::field("konto", &A::konto))
            .lenient();
    }
};

}  // namespace

// This entry and those below share one signature so that the tool table can hold them as plain
// function pointers. The account view stays unnamed in them because the bodies read the account
// from the arguments themselves.
Mailwerkzeugantwort office_sync_eintrag(Anbieterruf& r, std::optional<std::string_view>,
                                        const json& a, std::int64_t jetzt_ms) {
    return zubehoer_abgleich_werkzeug(r.kern, a, jetzt_ms);
}

Mailwerkzeugantwort mail_list_rules_eintrag(Anbieterruf& r, std::optional<std::string_view>,
                                            const json& a, std::int64_t) {
    return regeln_auflisten_werkzeug(r.kern, a);
}

// The move, rename and delete entries differ in nothing but the action word they hand to
// ordnerwerkzeug.
Mailwerkzeugantwort mail_move_folder_eintrag(Anbieterruf& r, std::optional<std::string_view>,
                                             const json& a, std::int64_t) {
    return ordnerwerkzeug(r.kern, "move", a);
}

Mailwerkzeugantwort mail_create_rule_eintrag(Anbieterruf& r, std::optional<std::string_view>,
                                             const json& a, std::int64_t) {
    return regel_anlegen_werkzeug(r.kern, a);
}

Mailwerkzeugantwort mail_delete_rule_eintrag(Anbieterruf& r, std::optional<std::string_view>,
                                             const json& a, std::int64_t) {
    return regel_loeschen_werkzeug(r.kern, a);
}

Mailwerkzeugantwort mail_sync_folder_eintrag(Anbieterruf& r, std::optional<std::string_view>,
                                             const json& a, std::int64_t jetzt_ms) {
    return ordner_abgleich_werkzeug(r.kern, a, jetzt_ms);
}

Mailwerkzeugantwort mail_flush_outbox_eintrag(Anbieterruf& r, std::optional<std::string_view>,
                                              const json& a, std::int64_t jetzt_ms) {
    return postausgang_abarbeiten_werkzeug(r.kern, a, jetzt_ms);
}

Mailwerkzeugantwort mail_empty_folder_eintrag(Anbieterruf& r, std::optional<std::string_view>,
                                              const json& a, std::int64_t) {
    return ordner_leeren_werkzeug(r.kern, a);
}

Mailwerkzeugantwort mail_rename_folder_eintrag(Anbieterruf& r, std::optional<std::string_view>,
                                               const json& a, std::int64_t) {
    return ordnerwerkzeug(r.kern, "rename", a);
}

Mailwerkzeugantwort mail_delete_folder_eintrag(Anbieterruf& r, std::optional<std::string_view>,
                                               const json& a, std::int64_t) {
    return ordnerwerkzeug(r.kern, "delete", a);
}

Mailwerkzeugantwort mail_get_auto_reply_eintrag(Anbieterruf& r, std::optional<std::string_view>,
                                                const json& a, std::int64_t) {
    return abwesenheit_lesen_werkzeug(r.kern, a);
}

Mailwerkzeugantwort mail_set_auto_reply_eintrag(Anbieterruf& r, std::optional<std::string_view>,
                                                const json& a, std::int64_t) {
    return abwesenheit_setzen_werkzeug(r.kern, a);
}

Mailwerkzeugantwort mail_refresh_folders_eintrag(Anbieterruf& r, std::optional<std::string_view>,
                                                 const json& a, std::int64_t) {
    return ordner_auffrischen_werkzeug(r.kern, a);
}

Mailwerkzeugantwort mail_refresh_message_eintrag(Anbieterruf& r, std::optional<std::string_view>,
                                                 const json& a, std::int64_t) {
    return nachricht_auffrischen_werkzeug(r.kern, a);
}

// Finds the tool's card by name, reads the optional account and calls the function stored on the
// card. The name is settled before the arguments are looked at, so a wrong name is reported even
// when the arguments are unusable too.
Werkzeugergebnis<json> mailwerkzeug_ausfuehren(Kern& kern, std::string_view name,
                                               const json& argumente, std::int64_t jetzt_ms) {
    const auto* karte = kern_werkzeugdefinition_finden(name);
    // A missing card, a card outside the administration tools and a card without a provider
    // function get the same answer. The null test has to stay first because the other two read
    // through the pointer.
    if (karte == nullptr || karte->verwaltung == Verwaltung::Keine || karte->anbieter == nullptr)
        return meldung(std::string(unbekanntes_mailwerkzeug_text));
    // This read serves the account parameter alone; the tool receives the complete arguments and
    // parses them again into its own record.
    KELVO_VERSUCH(const auto wahl, argumente_lesen<Kontoangabe>(argumente));
    Anbieterruf ruf{kern};
    // The view points into wahl, so wahl must stay alive until the called tool has returned. An
    // absent account is passed as nullopt, not as an empty text.
    return karte->anbieter(ruf,
                           wahl.konto ? std::optional<std::string_view>(*wahl.konto) : std::nullopt,
                           argumente, jetzt_ms);
}

Mailwerkzeugantwort ordnerwerkzeug(Kern& kern, std::string_view aktion, const json& a) {
    KELVO_VERSUCH(auto o, argumente_lesen<Ordneraenderung>(a));
    // Name and parent are passed on whatever the action is, so this function does not reject a
    // parent that comes with a rename.
    KELVO_VERSUCH(auto aenderung,
                  ordner_beim_anbieter_aendern(kern, o.konto, o.folder, aktion, o.name, o.parent));
    return core::json::to_value(aenderung);
}

// The notice of an unfinished local clean-up has no slot on this road (the tool sees only the
// core); the next sync pass completes the clean-up all the same.
Mailwerkzeugantwort ordner_leeren_werkzeug(Kern& kern, const json& a) {
    KELVO_VERSUCH(auto o, argumente_lesen<Ordnerleerung>(a));
    // The account goes on as an optional; no default is filled in at this point.
    KELVO_VERSUCH(auto leerung, ordner_beim_anbieter_leeren(kern, o.konto, o.folder));
    // The number counts local removals, not what the provider deleted: emptying a trash folder
    // with no stored messages answers 0 although the provider was asked.
    return json{{"removedLocal", leerung.entfernt}};
}

// Fetches the provider's folder list, replaces the stored one with it and answers from the store.
// The order matters: until the provider has delivered a list, nothing local is touched.
Mailwerkzeugantwort ordner_auffrischen_werkzeug(Kern& kern, const json& a) {
    KELVO_VERSUCH(auto postfach, argumente_lesen<Postfach>(a));
    const std::string& konto = postfach.konto;
    KELVO_VERSUCH(core::Backend * anbieter, backend_fuer_konto(kern, konto));
    // From here on the resolved account is used for the lookup, the replacement and the error
    // text, so that all three mean the same mailbox.
    const std::string account = konto_oder_standard(konto, kern.hauptkonto);
    // The same choice as the provider's: the account's own connection holds its folders.
    Kontozugang* zugang = zugang_genau(kern, account);
    // Checked before list_folders, so an account that is not connected costs no provider request
    // and no other store gets its folders.
    if (zugang == nullptr)
        return app_fehler(AppError::ablage(account + " ist hier nicht angebunden."));
    auto liste = anbieter->list_folders();
    // Returning here keeps the stored folders as they were: in the test a network error leaves all
    // three rows in place.
    if (!liste) return app_fehler(AppError::anbieter(std::move(liste.error())));
    KELVO_VERSUCH(auto entfernt, ordnerliste_ersetzen(kern, zugang->speicher, account, *liste));
    // The index is committed only when the replacement reports something removed; a refresh
    // without losses skips that work.
    if (!entfernt.empty()) {
        // A failed commit is logged and does not fail the call, because the folder list has
        // already been replaced by then.
        if (auto c = search::suchindex_commit(kern.index); !c)
            std::fprintf(stderr, "Suchindex nach Ordnerabgleich: %s\n", c.error().text().c_str());
    }
    // The answer is read back from the store instead of being built from the provider's list, so
    // the caller sees what was really kept.
    KELVO_VERSUCH(auto ordner, konto_ordner_auflisten(account, zugang->speicher));
    json folders = json::array();
    for (const auto& o : ordner) folders.push_back(core::json::to_value(o));
    return json{{"folders", std::move(folders)}};
}

Mailwerkzeugantwort zubehoer_abgleich_werkzeug(Kern& kern, const json& a, std::int64_t jetzt_ms) {
    KELVO_VERSUCH(auto postfach, argumente_lesen<Postfach>(a));
    KELVO_VERSUCH(auto bericht, zubehoer_abgleichen(kern, postfach.konto, jetzt_ms));
    // Here synced holds a whole report, whereas ordner_abgleich_werkzeug puts a plain number under
    // the same key.
    return json{{"synced", core::json::to_value(bericht)}};
}

Mailwerkzeugantwort ordner_abgleich_werkzeug(Kern& kern, const json& a, std::int64_t jetzt_ms) {
    KELVO_VERSUCH(auto o, argumente_lesen<Postfachordner>(a));
    KELVO_VERSUCH(auto zahl, einzelordner_abgleichen(kern, o.konto, o.folder, jetzt_ms));
    return json{{"synced", zahl}};
}

Mailwerkzeugantwort nachricht_auffrischen_werkzeug(Kern& kern, const json& a) {
    KELVO_VERSUCH(auto n, argumente_lesen<Nachrichtkennung>(a));
    // A false result is a normal answer, as for an account that is not connected. A provider
    // failure leaves as an error instead, so the two cases stay distinguishable.
    KELVO_VERSUCH(bool gespeichert, nachricht_nachschlagen(kern, n.konto, n.id));
    return json{{"refreshed", gespeichert}};
}

Mailwerkzeugantwort postausgang_abarbeiten_werkzeug(Kern& kern, const json& a,
                                                    std::int64_t jetzt_ms) {
    KELVO_VERSUCH(auto postfach, argumente_lesen<Postfach>(a));
    KELVO_VERSUCH(auto erledigt, postausgang_konto_abarbeiten(kern, postfach.konto, jetzt_ms));
    // The hint goes out with every successful answer, even when completed is 0, so that the count
    // is not read as proof of delivery.
    return json{{"completed", erledigt},
                {"hint",
                 "Verarbeitete Aufträge, keine Zustellbestätigung. Unklare Vorgänge bleiben "
                 "gesperrt."}};
}

}  // namespace kelvo::app::werkzeugruf

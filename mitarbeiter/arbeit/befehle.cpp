/*
 * Carries out the user's commands on conversations, settings, approvals, workflow plans and
 * remembered knowledge. Apart from the stop itself, which works on a handle it is given, the
 * functions open the database in the data directory and hand the work to one or two operations of
 * other modules. Where a conversation is named, it is checked before anything is changed, and the
 * operations after it use the same handle, since several take their conversation from
 * `db.gespraech` and not as an argument. Errors are passed up unchanged or with their text, and
 * the handle closes when the function returns.
 */
#include "mitarbeiter/arbeit/befehle.hpp"

#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/ablauf/ablauf.hpp"
#include "mitarbeiter/arbeit/einstellungen_speichern.hpp"
#include "mitarbeiter/buero/buero.hpp"
#include "mitarbeiter/chateingang/eingang.hpp"
#include "mitarbeiter/dateien/arbeitsordner.hpp"
#include "mitarbeiter/freigabe/freigaben.hpp"
#include "mitarbeiter/kel_server/laeufe.hpp"
#include "mitarbeiter/speicher/auftraege/arbeitsstand.hpp"
#include "mitarbeiter/speicher/auftraege/warteschlange.hpp"
#include "mitarbeiter/speicher/gedaechtnis/wissen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/werkzeuge/pc_sitzung.hpp"

namespace kelvo::mitarbeiter {

Ergebnis<void> gespraech_auftraege_stoppen(MitarbeiterDb& db, std::int64_t jetzt,
                                           app::Bueroablage* buero) {
    // The PC session and the server runs are ended before the transaction and are not part of it:
    // if a later step fails, they stay ended while the jobs in the database keep their state.
    pc_sitzung_des_gespraechs_beenden(pc_sitzung_slot(), db.gespraech);
    if (auto r = kel_server_laeufe_stoppen(db); !r) return r;
    // Immediate takes the write lock at the start, so no other writer can add or change jobs
    // between the steps below. Each early return leaves without the commit, and none of the four
    // changes is kept.
    auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate);
    if (!t) return kontext::aus_speicher(t.error());
    if (auto r = gespraech_arbeit_stoppen(db); !r) return r;
    if (auto r = gespraech_aktionen_ablehnen(db.verbindung, db.gespraech); !r)
        return kontext::ohne_art(std::move(r.error().text));
    // Empties the entry of this conversation, `live:1` for conversation 1, and leaves those of
    // other conversations alone.
    if (auto r = meta_schreiben(db, "live:" + std::to_string(db.gespraech), ""); !r) return r;
    if (auto r = nachricht_einfuegen(db, "assistent", kGestopptHinweis, jetzt); !r)
        return std::unexpected(r.error());
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    // Only a committed stop cancels the editor's queue: a failed one leaves everything running.
    if (buero) office_gespraech_stoppen(*buero, db.gespraech);
    // No file batch approved before the stop touches a file.
    abbruchgeneration_erhoehen(db.gespraech);
    return {};
}

Ergebnis<void> einstellungen_speichern(const Pfad& datenordner, const Einstellungen& neu) {
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(db.error());
    return mitarbeiter_einstellungen_speichern(*db, datenordner, neu);
}

Ergebnis<void> kontext_speichern(const Pfad& datenordner, const KontextEinstellungen& kontext) {
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(db.error());
    // Saving takes the complete settings, so the stored ones are loaded first and just the context
    // part is replaced. Passing a fresh object would reset the rest.
    auto e = mitarbeiter_einstellungen_laden(*db);
    if (!e) return std::unexpected(e.error());
    e->kontext = kontext;
    return mitarbeiter_einstellungen_speichern(*db, datenordner, *e);
}

Ergebnis<void> freigabe_beschliessen(const Pfad& datenordner, std::int64_t aktion, bool erlauben,
                                     const std::optional<std::string>& fingerabdruck) {
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(db.error());
    // No conversation is selected: the command decides in conversation 1 only.
    return freigabe_im_gespraech_entscheiden(*db, aktion, erlauben, fingerabdruck,
                                             core::jetzt_ms());
}

Ergebnis<void> gespraech_abbrechen(const Pfad& datenordner, std::optional<std::int64_t> gespraech,
                                   app::Bueroablage* buero) {
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(db.error());
    // Without an id this is conversation 1. The stop below receives no id and works on the
    // conversation of the handle, so the check has to come first.
    if (auto r = gespraech_vorhanden_pruefen(*db, gespraech.value_or(1)); !r) return r;
    return gespraech_auftraege_stoppen(*db, core::jetzt_ms(), buero);
}

Ergebnis<std::int64_t> gespraech_neu(const Pfad& datenordner, const std::string& titel,
                                     std::optional<std::int64_t> fortsetzen) {
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(db.error());
    // Without `fortsetzen` the conversation starts on its own. Otherwise the earlier one must
    // exist, and the new one is created within its topic; the call gets no id and relies on the
    // handle for it.
    if (!fortsetzen) return gespraech_anlegen(*db, titel, core::jetzt_ms());
    if (auto r = gespraech_vorhanden_pruefen(*db, *fortsetzen); !r)
        return std::unexpected(r.error());
    return gespraech_im_thema_anlegen(*db, titel, core::jetzt_ms());
}

Ergebnis<void> gespraech_bearbeiten(const Pfad& datenordner, std::int64_t id,
                                    const std::string& titel, bool archiviert,
                                    app::Bueroablage* buero) {
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(db.error());
    if (auto r = gespraech_vorhanden_pruefen(*db, id); !r) return r;
    if (auto r = gespraech_aendern(*db, id, titel, archiviert); !r) return r;
    // Renaming or taking a conversation out of the archive ends here. Archiving goes on to stop
    // its jobs, so that none keeps working in a conversation put away.
    if (!archiviert) return {};
    // The new title and flag stay even when stopping fails.
    return gespraech_auftraege_stoppen(*db, core::jetzt_ms(), buero);
}

Ergebnis<void> ablauf_steuern_befehl(const Pfad& datenordner, std::int64_t gespraech,
                                     std::int64_t ablauf, std::int64_t version,
                                     const std::string& aktion) {
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(db.error());
    if (auto r = gespraech_vorhanden_pruefen(*db, gespraech); !r) return r;
    if (auto r = ablauf_steuern(db->verbindung, gespraech, ablauf, version, aktion); !r) return r;
    // The other actions are complete once the plan has changed. If posting the message below
    // fails, the plan stays resumed and the caller gets the error.
    if (aktion != "fortsetzen") return {};
    // A fresh chat job reads the plan and works on its open steps.
    return nutzernachricht_verarbeiten(*db, fortsetzungstext(ablauf), std::nullopt,
                                       core::jetzt_ms());
}

Ergebnis<void> nutzerwissen_merken(const Pfad& datenordner, const std::string& art,
                                   const std::string& text) {
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(db.error());
    // Conversation 1 as opened: the general one.
    return wissen_eintragen(*db, art, text, "Nutzer", core::jetzt_ms());
}

Ergebnis<void> nutzerwissen_vergessen(const Pfad& datenordner, std::int64_t id) {
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(db.error());
    // The success value is dropped, which is how an unknown id passes without an error.
    if (auto r = wissen_loeschen(*db, id); !r) return std::unexpected(std::move(r.error()));
    return {};
}

Ergebnis<void> nutzerwissen_aendern(const Pfad& datenordner, std::int64_t id,
                                    const std::string& text) {
    // Checked before the database is opened. The limit counts characters, not bytes: 8,000 times
    // "ä" is 16,000 bytes in UTF-8 and still passes.
    if (core::utf8::ist_leer(text) || core::utf8::zeichen_zahl(text) > 8'000)
        return kontext::ohne_art(std::string("Gültiger Gedächtnistext fehlt."));
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(db.error());
    auto r = wissen_aendern(*db, id, text, "Nutzer", core::jetzt_ms());
    if (!r) return std::unexpected(std::move(r.error()));
    // The outer result reports a failed operation, the inner one whether the entry was found.
    // Unlike forgetting, changing an entry that is gone is an error, because the user's text would
    // otherwise be lost unnoticed.
    if (!*r) return kontext::ohne_art(std::string("Dieser Eintrag ist nicht mehr vorhanden."));
    return {};
}

}  // namespace kelvo::mitarbeiter

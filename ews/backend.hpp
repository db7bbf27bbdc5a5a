#pragma once

// The Exchange provider: `EwsAdapter`, the `Backend` of one mailbox (the
// own one or a shared one reached with the same sign-in) over EWS, and the
// pieces every operation shares: the one SOAP exchange (`ews_aufruf`), the
// judgement of HTTP statuses, SOAP faults and error response messages, and
// the paged searches. Every request names the mailbox in its distinguished
// folder ids, so one code path serves own and shared mailboxes.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/backend.hpp"
#include "core/zeit/wiederholung.hpp"
#include "ews/transport.hpp"
#include "ews/xml.hpp"

namespace kelvo::ews {

// The failure of one item change: the text for the user, whether a later try may work and
// whether the server named the item unknown.
struct AntwortFehlschlag {
    std::string text;
    bool voruebergehend = false;
    bool unbekannt = false;
    // The server answered the item with an error of its own: it carried nothing out.
    bool abgelehnt = false;
    bool zielordner_fehlt = false;  // a move's target folder is gone
    std::string detail = {};        // the server's own words of a refusal
    friend bool operator==(const AntwortFehlschlag&, const AntwortFehlschlag&) = default;
};

// The pauses and limits of the change watch; tests shorten them.
struct Lauschfristen {
    std::chrono::milliseconds stille{std::chrono::seconds(120)};
    std::chrono::milliseconds nach_verlust{std::chrono::seconds(15)};
    std::chrono::milliseconds abruf_abstand{std::chrono::seconds(45)};
    int abrufe = 12;
};

enum class StromGeht : std::uint8_t { unversucht, ja, nein };

// The stream `watch_changes` answers reads through the adapter: the caller
// keeps the adapter while it reads the stream.
class EwsAdapter final : public core::Backend {
  public:
    EwsAdapter(EwsTransportHandle transport, std::string postfach, Lauschfristen fristen = {});

    [[nodiscard]] const std::string& postfach() const { return postfach_; }
    [[nodiscard]] const EwsTransport& transport() const { return *transport_; }

    [[nodiscard]] core::Faehigkeiten capabilities() const override;
    core::BackendResult<std::vector<core::Folder>> list_folders() override;
    core::BackendResult<core::SyncBatch> sync_folder(std::string_view folder_id,
                                                     core::SyncAnfrage anfrage) override;
    std::optional<std::uint64_t> estimate_folder(std::string_view folder_id,
                                                 core::SyncAnfrage anfrage) override;
    core::BackendResult<std::vector<core::Item>> fetch_message(
        const std::vector<std::string>& message_ids) override;
    core::BackendResult<std::vector<core::MutationOutcome>> apply_mutation(
        std::vector<core::Mutation> mutations) override;
    core::BackendResult<std::unique_ptr<core::ChangeSignal>> watch_changes(
        std::string_view folder_id) override;
    [[nodiscard]] bool can_rename_note_folders() const override { return true; }
    core::BackendResult<core::AttachmentContent> fetch_attachment(
        std::string_view message_id, std::string_view attachment_id) override;
    core::BackendResult<void> empty_folder(std::string_view folder_id) override;
    core::BackendResult<core::Folder> create_folder(
        std::string_view name, std::optional<std::string_view> parent_id) override;
    core::BackendResult<std::optional<std::string>> change_folder(
        std::string_view folder_id, std::string_view action,
        std::optional<std::string_view> new_name,
        std::optional<std::string_view> new_parent_id) override;
    core::BackendResult<std::vector<core::Task>> list_tasks() override;
    core::BackendResult<std::string> save_task(const core::Task& task) override;
    core::BackendResult<void> delete_task(const core::Task& task) override;
    core::BackendResult<std::vector<core::PimOrdner>> list_task_folders() override;
    core::BackendResult<core::PimOrdner> create_task_folder(std::string_view name) override;
    core::BackendResult<void> delete_task_folder(std::string_view folder_id) override;
    core::BackendResult<std::string> move_task(const core::Task& task,
                                               std::string_view target_folder_id) override;
    core::BackendResult<std::vector<core::Note>> list_notes() override;
    core::BackendResult<std::string> save_note(const core::Note& note) override;
    core::BackendResult<void> delete_note(std::string_view note_id) override;
    core::BackendResult<std::vector<core::PimOrdner>> list_note_folders() override;
    core::BackendResult<core::PimOrdner> create_note_folder(std::string_view name) override;
    core::BackendResult<void> delete_note_folder(std::string_view folder_id) override;
    core::BackendResult<std::string> move_note(const core::Note& note,
                                               std::string_view target_folder_id) override;
    core::BackendResult<std::vector<core::Posteingangsregel>> list_rules() override;
    core::BackendResult<std::string> save_rule(core::Posteingangsregel rule) override;
    core::BackendResult<void> delete_rule(std::string_view rule_id) override;
    core::BackendResult<core::Abwesenheit> get_auto_reply() override;
    core::BackendResult<void> set_auto_reply(const core::Abwesenheit& settings) override;
    core::BackendResult<std::vector<core::Contact>> list_contacts() override;
    core::BackendResult<std::vector<core::Contact>> list_contacts_in(
        std::string_view address_book_id) override;
    core::BackendResult<std::vector<core::PimOrdner>> list_contact_folders() override;
    core::BackendResult<std::string> save_contact(const core::Contact& contact) override;
    core::BackendResult<void> delete_contact(std::string_view contact_id,
                                             std::string_view address_book_id) override;
    core::BackendResult<std::string> move_contact(std::string_view contact_id,
                                                  std::string_view source_address_book_id,
                                                  std::string_view target_address_book_id) override;
    core::BackendResult<core::KalenderAuszug> list_events(std::int64_t start_ms,
                                                          std::int64_t end_ms) override;
    core::BackendResult<std::optional<core::CalendarEvent>> get_event(
        std::string_view event_id) override;
    core::BackendResult<std::string> save_event(const core::CalendarEvent& event) override;
    core::BackendResult<void> delete_event(std::string_view event_id) override;
    core::BackendResult<void> respond_invitation(std::string_view message_id,
                                                 core::Einladungsantwort antwort,
                                                 std::optional<std::string_view> comment,
                                                 bool send_response) override;

    // The watch itself: the folder ids with events (none: changes anywhere),
    // or an empty list when nothing happened within the limits.
    core::BackendResult<std::vector<std::optional<std::string>>> lauschen(
        std::string_view folder_id, std::stop_token stop);

    // State of the change watch, for tests.
    [[nodiscard]] StromGeht strom_geht() const;
    [[nodiscard]] std::optional<std::string> strom_abo() const;
    [[nodiscard]] std::optional<std::pair<std::string, std::string>> abo() const;

  private:
    friend core::BackendResult<core::MutationOutcome> ews_nachricht_senden(EwsAdapter& a,
                                                                           std::string_view token,
                                                                           std::string_view mime,
                                                                           bool senden);

    using Signale = core::BackendResult<std::vector<std::optional<std::string>>>;
    std::optional<Signale> strom_lauschen(std::string_view folder_id, std::stop_token stop);
    Signale abruf_lauschen(std::string_view folder_id, std::stop_token stop);

    EwsTransportHandle transport_;
    std::string postfach_;
    Lauschfristen fristen_;
    mutable std::mutex marken_m_;
    std::set<std::string> gesendete_marken_;
    mutable std::mutex abo_m_;
    std::optional<std::pair<std::string, std::string>> abo_;
    mutable std::mutex strom_abo_m_;
    std::optional<std::string> strom_abo_;
    mutable std::mutex strom_geht_m_;
    StromGeht strom_geht_ = StromGeht::unversucht;
};

[[nodiscard]] std::unique_ptr<EwsAdapter> ews_adapter_neu(EwsTransportHandle transport,
                                                          std::string postfach,
                                                          Lauschfristen fristen = {});

// The SOAP 1.1 envelope around a request body, request server version Exchange2010_SP2.
[[nodiscard]] std::string ews_umschlag(std::string_view body);
// The answer tree of a 200, or the error the status, the fault or the words of the body give.
[[nodiscard]] core::BackendResult<XmlElement> ews_soap_fault(std::string_view label,
                                                             std::uint16_t status,
                                                             std::string_view text);
// The refusal of a request while the server's back-off for `postfach` runs (the one of
// core/zurueckhaltung.hpp, which every connection of the mailbox keeps); none when it may go.
[[nodiscard]] std::optional<core::BackendError> ews_zurueckgehalten(std::string_view postfach);
// The one SOAP exchange; inside the mailbox's back-off nothing is sent.
[[nodiscard]] core::BackendResult<XmlElement> ews_aufruf(const EwsAdapter& a,
                                                         std::string_view label,
                                                         std::string_view body);
// The error of a response message whose class is "Error".
[[nodiscard]] core::BackendError ews_antwort_pruefen(const XmlElement& nachricht,
                                                     std::string_view label,
                                                     std::string_view postfach);
// One message of a batch: use the item, leave it out, or stop.
[[nodiscard]] core::BackendResult<bool> ews_antwort_tolerant_pruefen(const EwsAdapter& a,
                                                                     const XmlElement& nachricht,
                                                                     std::string_view label);
[[nodiscard]] std::expected<std::optional<std::string>, AntwortFehlschlag> ews_neue_item_id(
    const EwsAdapter& a, const XmlElement& antwort, std::string_view nachrichtname,
    std::string_view label);
// A DeleteItem's answer for one contact, task, note or event: an id the server does not hold,
// gone already or one it cannot read as an id of its own (ErrorInvalidIdMalformed), is NotFound,
// so the caller drops its own copy; any other refusal is a protocol error after `praefix`.
[[nodiscard]] core::BackendResult<void> ews_loeschantwort_pruefen(const EwsAdapter& a,
                                                                  const XmlElement& antwort,
                                                                  std::string_view label,
                                                                  std::string_view praefix);
[[nodiscard]] core::BackendError backendfehler_protokoll(std::string_view text);
[[nodiscard]] core::MutationOutcome als_ergebnis(
    std::expected<std::optional<std::string>, AntwortFehlschlag> r);

// "<t:Mailbox><t:EmailAddress>…</t:EmailAddress></t:Mailbox>"
[[nodiscard]] std::string ews_postfach_element(std::string_view postfach);

// Shared routines of the paged listings.
[[nodiscard]] core::BackendResult<XmlElement> ews_finditem_seite_lesen(const EwsAdapter& a,
                                                                       std::string_view body,
                                                                       std::string_view label);
[[nodiscard]] core::BackendResult<std::string> ews_standardordner_holen(
    const EwsAdapter& a, std::string_view distinguished_id, std::string_view label);
[[nodiscard]] core::BackendResult<std::vector<core::PimOrdner>> ews_ordner_suchen(
    const EwsAdapter& a, std::string_view standardordner, std::string_view elementname,
    std::string_view klassenpraefix, std::string_view label);

// Item updates shared by every item kind.
[[nodiscard]] core::BackendResult<std::optional<std::string>> ews_change_key_holen(
    const EwsAdapter& a, std::string_view item_id);
[[nodiscard]] core::BackendResult<core::MutationOutcome> ews_item_aendern(
    const EwsAdapter& a, std::string_view item_id, std::string_view aenderungen);

// Saves a draft (`senden` false) or sends (true) a finished MIME message,
// guarded against a second send by the marker "TARVEX-Sendemarke".
[[nodiscard]] core::BackendResult<core::MutationOutcome> ews_nachricht_senden(
    EwsAdapter& a, std::string_view token, std::string_view mime, bool senden);

// One envelope of the notification stream.
struct StromLesung {
    enum class Art : std::uint8_t { Ordner, Nichts, AboWeg };
    Art art = Art::Nichts;
    std::vector<std::string> ordner;
};
[[nodiscard]] core::BackendResult<StromLesung> ews_strom_umschlag_lesen(std::string_view umschlag);

// Attachments and signed envelopes: envelopes above the first size are not opened, images
// above the second are not embedded into the HTML.
inline constexpr std::size_t kHuellenGrenze = 26'214'400;
inline constexpr std::size_t kBildGrenze = 1'500'000;
[[nodiscard]] core::BackendResult<core::AttachmentContent> ews_anhang_holen(
    const EwsAdapter& a, std::string_view anhang_id);
[[nodiscard]] bool ews_ist_signiert(std::string_view medientyp, std::string_view dateiname);
struct SignierteKennung {
    std::string huelle;
    std::uint64_t index = 0;
};
[[nodiscard]] core::BackendResult<std::optional<SignierteKennung>> ews_signierte_anhang_id_lesen(
    std::string_view id);
[[nodiscard]] std::string ews_signierte_anhang_id(std::uint64_t index, std::string_view huelle);
[[nodiscard]] core::BackendResult<std::vector<core::Attachment>> ews_signierte_anhaenge_auflisten(
    std::string_view huelle_id, std::string_view inhalt, std::optional<std::string>& html);
[[nodiscard]] core::BackendResult<core::AttachmentContent> ews_signierten_anhang_lesen(
    std::string_view inhalt, std::uint64_t index);

// The folder tree below the root, page by page: each child of "Folders" goes to `nimm`.
[[nodiscard]] core::BackendResult<void> ews_ordnerbaum_durchgehen(
    const EwsAdapter& a, std::string_view label, std::string_view zusatzfelder,
    const std::function<void(const XmlElement&)>& nimm);
// Whether a folder carries the hidden flag (extended property 0x10f4 "true").
[[nodiscard]] bool ews_ordner_versteckt(const XmlElement& ordner);
// The "Id" attribute of the first child `kind`.
[[nodiscard]] std::optional<std::string> ews_kind_id(const XmlElement& e, std::string_view kind);

// GetItem in batches of 20 ids with the given item shape; each item element of the answers
// goes to `nimm` (items the server answers with a tolerated per-item code are left out).
[[nodiscard]] core::BackendResult<void> ews_getitem_stapelweise(
    const EwsAdapter& a, std::span<const std::string> ids, std::string_view label,
    std::string_view form, const std::function<void(const XmlElement&)>& nimm);

// Folder names: trimmed, not empty, at most 256 characters.
[[nodiscard]] core::BackendResult<std::string> ews_ordnername_pruefen(std::string_view name);
struct EwsNeuerOrdner {
    std::string id;
    std::string name;  // as the server reads it back, else the name asked for
};
// CreateFolder of a class below a folder (none: the root), then the name read back.
[[nodiscard]] core::BackendResult<EwsNeuerOrdner> ews_ordner_erstellen(
    const EwsAdapter& a, std::string_view name, std::string_view klasse,
    std::optional<std::string_view> eltern, std::string_view label, std::string_view label_lesen);

// Tasks and notes, and what both kinds share.
[[nodiscard]] core::BackendResult<std::vector<std::string>> ews_item_ids_auflisten(
    const EwsAdapter& a, std::string_view ordner_id, std::string_view element,
    std::string_view label);
[[nodiscard]] core::BackendResult<std::string> ews_item_verschieben(const EwsAdapter& a,
                                                                    std::string_view item_id,
                                                                    std::string_view ziel,
                                                                    std::string_view label);
[[nodiscard]] core::BackendResult<core::PimOrdner> ews_pim_ordner_anlegen(const EwsAdapter& a,
                                                                          std::string_view name,
                                                                          std::string_view klasse,
                                                                          std::string_view label);
[[nodiscard]] core::BackendResult<void> ews_leeren_ordner_loeschen(const EwsAdapter& a,
                                                                   std::string_view ordner_id,
                                                                   std::string_view element,
                                                                   std::string_view label);
[[nodiscard]] std::string ews_ablageordner_schreiben(const EwsAdapter& a,
                                                     std::string_view ordner_id,
                                                     std::string_view standardname);
[[nodiscard]] std::optional<core::Task> ews_aufgabe_lesen(const XmlElement& item,
                                                          std::string_view postfach,
                                                          std::string_view ordner_id);
[[nodiscard]] std::optional<core::Note> ews_notiz_lesen(const XmlElement& item,
                                                        std::string_view postfach,
                                                        std::string_view ordner_id);

// Inbox rules and automatic replies.
[[nodiscard]] core::BackendResult<void> ews_regeln_aktualisieren(const EwsAdapter& a,
                                                                 std::string_view body);
// The element of an answer that carries the server's error, or none.
[[nodiscard]] const XmlElement* ews_fehlerelement_finden(const XmlElement& antwort);

// Whole messages and their model.
[[nodiscard]] std::optional<core::Message> ews_nachricht_lesen(const EwsAdapter& a,
                                                               const XmlElement& item);
[[nodiscard]] std::optional<core::Address> ews_mailbox_lesen(const XmlElement& mailbox);
[[nodiscard]] std::optional<core::Attachment> ews_anhang_lesen(const XmlElement& anhang);
// A "Size" text read as bytes; 0 where it is missing or no plain unsigned number.
[[nodiscard]] std::uint64_t ews_groesse_lesen(const XmlElement& e);

// Events: the model of one "CalendarItem" and the batched GetItem behind listing and lookup.
[[nodiscard]] std::optional<core::CalendarEvent> ews_termin_lesen(const XmlElement& item,
                                                                  const EwsAdapter& a);
[[nodiscard]] std::optional<core::Address> ews_mailbox_adresse_lesen(const XmlElement& halter);
[[nodiscard]] std::vector<int> ews_wochentage_lesen(std::string_view text);
[[nodiscard]] std::optional<int> ews_wochentag_nummer(std::string_view wort);
[[nodiscard]] core::BackendResult<std::vector<core::CalendarEvent>> ews_termine_holen(
    const EwsAdapter& a, std::span<const std::string> ids, std::string_view label);

// Writing events: the CreateItem body, the changes of an UpdateItem, the series element.
[[nodiscard]] core::BackendResult<std::string> ews_termin_anlage_bauen(
    std::string_view postfach_element, const core::CalendarEvent& event);
[[nodiscard]] std::string ews_termin_aenderungen_bauen(const core::CalendarEvent& event);
[[nodiscard]] core::BackendResult<std::string> ews_wiederholung_schreiben(
    const core::Wiederholung& regel, std::int64_t start_ms);

// Contacts: the model of one "Contact", its dictionaries, and the listing of an address book.
[[nodiscard]] std::optional<core::Contact> ews_kontakt_lesen(const EwsAdapter& a,
                                                             const XmlElement& item,
                                                             std::string_view ersatz_sammlung);
[[nodiscard]] std::vector<const XmlElement*> ews_eintraege_sortiert(
    const XmlElement& item, std::string_view woerterbuch,
    std::span<const std::string_view> schluessel);
[[nodiscard]] std::string ews_adressbuch_element(std::string_view postfach_element,
                                                 std::string_view adressbuch_id);
[[nodiscard]] core::BackendResult<std::vector<core::Contact>> ews_kontakte_laden(
    const EwsAdapter& a, std::string_view adressbuch_id);
// Writing contacts: the name that may go to the server (never a made-up one), the
// dictionaries for a new contact and their three changes each.
[[nodiscard]] std::optional<std::string> ews_kontakt_echter_name(const core::Contact& c);
[[nodiscard]] std::string ews_eintraege_schreiben(std::string_view woerterbuch,
                                                  std::span<const std::string_view> schluessel,
                                                  std::span<const std::string> texte);
[[nodiscard]] std::string ews_eintraege_aendern(std::string_view feld, std::string_view woerterbuch,
                                                std::span<const std::string_view> schluessel,
                                                std::span<const std::string> texte);
[[nodiscard]] std::optional<std::string> ews_anschrift_feld(const core::Anschrift& a,
                                                            std::string_view element);

// The delegate mailboxes an Autodiscover answer offers.
struct Vertretungspostfach {
    std::string adresse;
    std::string anzeigename;
    friend bool operator==(const Vertretungspostfach&, const Vertretungspostfach&) = default;
};
[[nodiscard]] std::vector<Vertretungspostfach> alternative_postfaecher_lesen(
    std::string_view antwort);

}  // namespace kelvo::ews

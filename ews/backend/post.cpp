// Mail synchronisation, the outbox mutations and sending of the Exchange
// adapter.

#include <fmt/format.h>

#include "core/docs.hpp"
#include "core/zeit/zeit.hpp"
#include "ews/backend.hpp"

namespace kelvo::ews {

namespace {

using core::BackendError;
using core::BackendResult;

// Only "Error" counts; a response message marked as a warning is processed like a success.
bool ist_fehler(const XmlElement& n) { return ews_xml_attribut(n, "ResponseClass") == "Error"; }

// Looks at direct children only. That fits an item element as well as the Delete and
// ReadFlagChange entries of a sync, which hold their ItemId directly. A missing element or
// attribute gives nullopt, and the sync passes over such an entry.
std::optional<std::string> item_id(const XmlElement& e) {
    const auto* k = ews_xml_kind(e, "ItemId");
    if (!k) return std::nullopt;
    auto id = ews_xml_attribut(*k, "Id");
    if (!id) return std::nullopt;
    return std::string(*id);
}

// Names the property that carries the client token. CreateItem writes it and the probe before
// sending searches for it, so both must use this one definition. If it changed, messages sent
// earlier would no longer be recognised.
constexpr std::string_view kMarke =
    "<t:ExtendedFieldURI DistinguishedPropertySetId=\"PublicStrings\" "
    "PropertyName=\"TARVEX-Sendemarke\" PropertyType=\"String\"/>";
constexpr std::string_view kFlagge =
    "<t:ExtendedFieldURI PropertyTag=\"0x1090\" PropertyType=\"Integer\"/>";
constexpr std::string_view kBeantwortet =
    "<t:ExtendedFieldURI PropertyTag=\"0x1081\" PropertyType=\"Integer\"/>";

// Both arguments are finished XML and are inserted unchanged, so any escaping is up to the caller.
// For an extended property the field appears twice in the result: once as the path to change and
// once inside the value made by eigenschaft.
std::string setzen(std::string_view feld, std::string_view inhalt) {
    return fmt::format("<t:SetItemField>{}<t:Message>{}</t:Message></t:SetItemField>", feld,
                       inhalt);
}
std::string loeschen(std::string_view feld) {
    return fmt::format("<t:DeleteItemField>{}</t:DeleteItemField>", feld);
}
std::string eigenschaft(std::string_view feld, std::string_view wert) {
    return fmt::format("<t:ExtendedProperty>{}<t:Value>{}</t:Value></t:ExtendedProperty>", feld,
                       wert);
}

// The empty result for keine is a signal and not a value: MarkAnswered then deletes the property
// instead of writing one. With no default branch, compilers can warn when a new enum value is not
// handled here.
std::string_view antwortwert(core::Antwortstatus a) {
    switch (a) {
        case core::Antwortstatus::geantwortet:
            return "102";
        case core::Antwortstatus::allen_geantwortet:
            return "103";
        case core::Antwortstatus::weitergeleitet:
            return "104";
        case core::Antwortstatus::keine:
            break;
    }
    return {};
}

BackendResult<core::MutationOutcome> verschieben_oder_loeschen(const EwsAdapter& a,
                                                               std::string_view label,
                                                               std::string body,
                                                               std::string_view nachricht) {
    // Two kinds of failure part ways here. If the call itself fails, its error goes straight up
    // and ends the run of mutations; once there is an answer, als_ergebnis decides what the
    // server's verdict means for this one mutation.
    auto antwort = ews_aufruf(a, label, body);
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    return als_ergebnis(ews_neue_item_id(a, *antwort, nachricht, label));
}

// Only a view: the bytes stay in the mutation, which has to live until the request has been built.
std::string_view mime_text(const std::vector<std::uint8_t>& b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Synchronisation

BackendResult<core::SyncBatch> EwsAdapter::sync_folder(std::string_view folder_id,
                                                       core::SyncAnfrage anfrage) {
    constexpr std::string_view label = "Abgleich (SyncFolderItems)";
    // A working copy, because a refused state is dropped below and the folder is then asked for
    // without one.
    std::optional<std::string> stand = anfrage.stand;
    bool verworfen = false;
    // Runs at most twice. The only way back to the top sets verworfen, and with that set a second
    // refusal is returned as an error.
    while (true) {
        std::string body =
            "<m:SyncFolderItems><m:ItemShape><t:BaseShape>IdOnly</t:BaseShape>"
            "<t:AdditionalProperties><t:FieldURI FieldURI=\"item:DateTimeReceived\"/>"
            "</t:AdditionalProperties></m:ItemShape><m:SyncFolderId><t:FolderId Id=\"" +
            core::xml_maskieren(folder_id) + "\"/></m:SyncFolderId>";
        // Without a SyncState Exchange reports the folder from its beginning. That is what the
        // first sync and the restart after a refused state make use of.
        if (stand) body += "<m:SyncState>" + core::xml_maskieren(*stand) + "</m:SyncState>";
        body += "<m:MaxChangesReturned>100</m:MaxChangesReturned></m:SyncFolderItems>";
        auto antwort = ews_aufruf(*this, label, body);
        if (!antwort) return std::unexpected(std::move(antwort.error()));
        const auto* n = ews_xml_element_suchen(*antwort, "SyncFolderItemsResponseMessage");
        if (!n)
            return std::unexpected(
                backendfehler_protokoll("Abgleich (SyncFolderItems): keine Antwortmeldung"));
        if (ist_fehler(*n)) {
            // A state the server no longer accepts: start the folder over, once.
            if (ews_xml_kindtext(*n, "ResponseCode") == "ErrorInvalidSyncStateData" && stand &&
                !verworfen) {
                stand.reset();
                verworfen = true;
                continue;
            }
            return std::unexpected(ews_antwort_pruefen(*n, label, postfach_));
        }
        // The caller needs this state to ask for the next changes, so an answer without it is
        // refused even if it lists changes.
        auto naechster = ews_xml_kindtext(*n, "SyncState");
        if (!naechster)
            return std::unexpected(
                backendfehler_protokoll("Abgleich (SyncFolderItems): kein SyncState"));
        core::SyncBatch b;
        b.new_state = std::move(*naechster);
        // Anything but "true", a missing element included, means that more is to come. At worst
        // the caller asks once more, whereas taking silence for the end could lose changes.
        b.has_more = ews_xml_kindtext(*n, "IncludesLastItemInRange") != "true";
        // True when this answer was obtained without a state, so it holds for a first sync as well
        // as for the restart. Follow-up batches, which send the new state, have it false again.
        b.reset_baseline = !stand;
        if (const auto* changes = ews_xml_kind(*n, "Changes")) {
            for (const auto& c : changes->kinder) {
                if (c.name == "Create" || c.name == "Update") {
                    // The child is an item of whatever type, such as a message or a meeting
                    // request, so its element name is not checked.
                    for (const auto& item : c.kinder) {
                        auto id = item_id(item);
                        if (!id) continue;
                        // Leaves out items received before the limit: with seit_ms = 1000 a time
                        // of 999 is skipped and 1000 is kept. An item whose time is missing or
                        // unreadable is kept, since nothing shows that it is too old.
                        if (anfrage.seit_ms)
                            if (auto t = ews_xml_kindtext(item, "DateTimeReceived"))
                                if (auto ms = core::iso_zeit_zu_ms(*t);
                                    ms && *ms < *anfrage.seit_ms)
                                    continue;
                        // Only the id is passed on, because the request asks for IdOnly plus the
                        // time received. The content has to be fetched separately.
                        b.changes.push_back(core::change::Upsert{std::move(*id), std::nullopt});
                    }
                } else if (c.name == "Delete") {
                    // The time limit does not apply to deletions, so a Delete can name an item
                    // that was left out above and never reported.
                    if (auto id = item_id(c))
                        b.changes.push_back(core::change::Delete{std::move(*id)});
                } else if (c.name == "ReadFlagChange") {
                    // A changed read flag is reported like any other update. The new flag value in
                    // the answer is not read; fetching the item brings it.
                    if (auto id = item_id(c))
                        b.changes.push_back(core::change::Upsert{std::move(*id), std::nullopt});
                }
            }
        }
        return b;
    }
}

// ---------------------------------------------------------------------------------------------
// Item updates

BackendResult<std::optional<std::string>> ews_change_key_holen(const EwsAdapter& a,
                                                               std::string_view item_id) {
    // There are three results to tell apart: a key, an empty optional when the server does not
    // know the item, and an error for everything else. The empty optional counts as a success of
    // the call, so callers have to check both levels.
    constexpr std::string_view label = "Schluessel holen (GetItem)";
    auto antwort = ews_aufruf(a, label,
                              "<m:GetItem><m:ItemShape><t:BaseShape>IdOnly</t:BaseShape>"
                              "</m:ItemShape><m:ItemIds><t:ItemId Id=\"" +
                                  core::xml_maskieren(item_id) + "\"/></m:ItemIds></m:GetItem>");
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    const auto* n = ews_xml_element_suchen(*antwort, "GetItemResponseMessage");
    if (!n)
        return std::unexpected(
            backendfehler_protokoll("Schluessel holen (GetItem): keine Antwortmeldung"));
    if (ist_fehler(*n)) {
        if (ews_xml_kindtext(*n, "ResponseCode") == "ErrorItemNotFound") return std::nullopt;
        return std::unexpected(ews_antwort_pruefen(*n, label, a.postfach()));
    }
    const auto* item = ews_xml_element_suchen(*n, "ItemId");
    auto key = item ? ews_xml_attribut(*item, "ChangeKey") : std::nullopt;
    // An empty key is treated like a missing one, so callers can rely on a non-empty key whenever
    // they get one.
    if (!key || key->empty())
        return std::unexpected(
            backendfehler_protokoll("Schluessel holen (GetItem): Änderungsschlüssel fehlt"));
    return std::string(*key);
}

BackendResult<core::MutationOutcome> ews_item_aendern(const EwsAdapter& a, std::string_view item_id,
                                                      std::string_view aenderungen) {
    constexpr std::string_view label = "Aendern (UpdateItem)";
    // The key is read afresh for each change, so every item update costs two requests and no key
    // is kept between them.
    auto key = ews_change_key_holen(a, item_id);
    if (!key) return std::unexpected(std::move(key.error()));
    // An item that is gone is an outcome of this one mutation and not an error of the call, so
    // apply_mutation carries on with the rest of its list.
    if (!*key)
        return core::outcome::Failed{
            std::string(item_id) + " ist beim Server nicht (mehr) bekannt.", 0, false, false, true};
    // AlwaysOverwrite lets the change go through even if the item was altered between reading the
    // key and this request. SaveOnly stores the message without sending it. The updates are
    // inserted as finished XML from setzen or loeschen.
    auto antwort = ews_aufruf(
        a, label,
        fmt::format("<m:UpdateItem ConflictResolution=\"AlwaysOverwrite\" "
                    "MessageDisposition=\"SaveOnly\"><m:ItemChanges><t:ItemChange><t:ItemId "
                    "Id=\"{}\" ChangeKey=\"{}\"/><t:Updates>{}</t:Updates></t:ItemChange>"
                    "</m:ItemChanges></m:UpdateItem>",
                    core::xml_maskieren(item_id), core::xml_maskieren(**key), aenderungen));
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    return als_ergebnis(ews_neue_item_id(a, *antwort, "UpdateItemResponseMessage", label));
}

// ---------------------------------------------------------------------------------------------
// Mutations

BackendResult<std::vector<core::MutationOutcome>> EwsAdapter::apply_mutation(
    std::vector<core::Mutation> mutations) {
    // Filled in the order of the mutations, one outcome each, so on success the caller can match
    // them by index.
    std::vector<core::MutationOutcome> aus;
    aus.reserve(mutations.size());
    for (auto& m : mutations) {
        // The return type is spelled out because the branches differ in what they return and
        // std::visit needs one common type for all alternatives.
        auto r = std::visit(
            [&](auto& v) -> BackendResult<core::MutationOutcome> {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, core::mutation::MarkRead>) {
                    return ews_item_aendern(*this, v.id,
                                            setzen("<t:FieldURI FieldURI=\"message:IsRead\"/>",
                                                   v.read ? "<t:IsRead>true</t:IsRead>"
                                                          : "<t:IsRead>false</t:IsRead>"));
                } else if constexpr (std::is_same_v<T, core::mutation::Flag>) {
                    // Flagging writes the value "2"; taking the flag off removes the property
                    // instead of writing another value.
                    return ews_item_aendern(
                        *this, v.id,
                        v.flagged ? setzen(kFlagge, eigenschaft(kFlagge, "2")) : loeschen(kFlagge));
                } else if constexpr (std::is_same_v<T, core::mutation::MarkAnswered>) {
                    const auto wert = antwortwert(v.antwort);
                    return ews_item_aendern(
                        *this, v.id,
                        wert.empty() ? loeschen(kBeantwortet)
                                     : setzen(kBeantwortet, eigenschaft(kBeantwortet, wert)));
                } else if constexpr (std::is_same_v<T, core::mutation::SetCategories>) {
                    constexpr std::string_view feld = "<t:FieldURI FieldURI=\"item:Categories\"/>";
                    return ews_item_aendern(
                        *this, v.id,
                        v.kategorien.empty()
                            ? loeschen(feld)
                            : setzen(feld, "<t:Categories>" + ews_strings_schreiben(v.kategorien) +
                                               "</t:Categories>"));
                } else if constexpr (std::is_same_v<T, core::mutation::Move>) {
                    return verschieben_oder_loeschen(
                        *this, "Verschieben (MoveItem)",
                        "<m:MoveItem><m:ToFolderId><t:FolderId Id=\"" + core::xml_maskieren(v.to) +
                            "\"/></m:ToFolderId><m:ItemIds><t:ItemId Id=\"" +
                            core::xml_maskieren(v.id) + "\"/></m:ItemIds></m:MoveItem>",
                        "MoveItemResponseMessage");
                } else if constexpr (std::is_same_v<T, core::mutation::Delete>) {
                    // Deleting means moving to the deleted items here, so the item is not lost at
                    // once.
                    return verschieben_oder_loeschen(
                        *this, "Loeschen (DeleteItem)",
                        "<m:DeleteItem DeleteType=\"MoveToDeletedItems\"><m:ItemIds><t:ItemId "
                        "Id=\"" +
                            core::xml_maskieren(v.id) + "\"/></m:ItemIds></m:DeleteItem>",
                        "DeleteItemResponseMessage");
                } else if constexpr (std::is_same_v<T, core::mutation::SaveDraft>) {
                    // Drafts take the same path as sending. The last argument alone decides
                    // whether the message goes out.
                    return ews_nachricht_senden(*this, v.client_token, mime_text(v.raw_mime),
                                                false);
                } else {
                    // This branch takes whatever type is left over and sends it. A new kind of
                    // mutation therefore needs a branch of its own above, or it would either fail
                    // to compile or go out as mail.
                    return ews_nachricht_senden(*this, v.client_token, mime_text(v.raw_mime), true);
                }
            },
            m);
        // An error ends the run: later mutations are not tried, and the outcomes gathered so far
        // are not returned, although those changes have already reached the server.
        if (!r) return std::unexpected(std::move(r.error()));
        aus.push_back(std::move(*r));
    }
    return aus;
}

// ---------------------------------------------------------------------------------------------
// Sending

BackendResult<core::MutationOutcome> ews_nachricht_senden(EwsAdapter& a, std::string_view token,
                                                          std::string_view mime, bool senden) {
    {
        // A token already confirmed by this adapter is answered with Done and no request, for
        // drafts as well as for sending. The inner block releases the lock before the network
        // calls, so a slow server does not hold up other threads that need the set.
        std::lock_guard l(a.marken_m_);
        if (a.gesendete_marken_.contains(std::string(token))) return core::outcome::Done{};
    }
    const std::string mb = ews_postfach_element(a.postfach());
    // Escaped once and used twice: as an attribute value in the probe and as element text when
    // creating the message.
    const std::string marke = core::xml_maskieren(token);
    // The set in memory only knows what this adapter object has sent. The probe also finds a
    // message from an earlier attempt whose answer got lost, by looking for its token among the
    // sent items. A draft skips it and relies on the set alone.
    if (senden) {
        constexpr std::string_view label = "Sendeprobe (FindItem)";
        // One entry is enough because the items themselves do not matter; the decision rests on
        // the total count in the answer.
        auto probe = ews_aufruf(
            a, label,
            fmt::format(
                "<m:FindItem Traversal=\"Shallow\"><m:ItemShape><t:BaseShape>IdOnly"
                "</t:BaseShape></m:ItemShape><m:IndexedPageItemView MaxEntriesReturned=\"1\" "
                "Offset=\"0\" BasePoint=\"Beginning\"/><m:Restriction><t:IsEqualTo>{}"
                "<t:FieldURIOrConstant><t:Constant Value=\"{}\"/></t:FieldURIOrConstant>"
                "</t:IsEqualTo></m:Restriction><m:ParentFolderIds><t:DistinguishedFolderId "
                "Id=\"sentitems\">{}</t:DistinguishedFolderId></m:ParentFolderIds>"
                "</m:FindItem>",
                kMarke, marke, mb));
        if (!probe) return std::unexpected(std::move(probe.error()));
        if (const auto* n = ews_xml_element_suchen(*probe, "FindItemResponseMessage")) {
            // A refused probe leaves open whether an earlier attempt went out: sending
            // now could send twice, so the order waits for a clear answer.
            if (ist_fehler(*n))
                return std::unexpected(ews_antwort_pruefen(*n, label, a.postfach()));
            if (const auto* w = ews_xml_kind(*n, "RootFolder"))
                if (auto t = ews_xml_attribut(*w, "TotalItemsInView"))
                    if (auto zahl = ews_zahl_lesen(*t); zahl && *zahl > 0) {
                        std::lock_guard l(a.marken_m_);
                        a.gesendete_marken_.emplace(token);
                        return core::outcome::Done{};
                    }
        }
    }
    constexpr std::string_view label = "Senden (CreateItem)";
    // The token travels as an extended property beside the MIME content, so the copy saved in the
    // sent items carries it and a later probe can find it. MessageDisposition and target folder
    // change together: SendAndSaveCopy with the sent items, SaveOnly with the drafts.
    auto antwort = ews_aufruf(
        a, label,
        fmt::format(
            "<m:CreateItem MessageDisposition=\"{}\"><m:SavedItemFolderId>"
            "<t:DistinguishedFolderId Id=\"{}\">{}</t:DistinguishedFolderId>"
            "</m:SavedItemFolderId><m:Items><t:Message><t:MimeContent CharacterSet=\"UTF-8\">"
            "{}</t:MimeContent><t:ExtendedProperty>{}<t:Value>{}</t:Value>"
            "</t:ExtendedProperty></t:Message></m:Items></m:CreateItem>",
            senden ? "SendAndSaveCopy" : "SaveOnly", senden ? "sentitems" : "drafts", mb,
            ews_base64_schreiben(mime), kMarke, marke));
    // If the call fails, it is unknown whether the message went out. The token is not remembered,
    // so a repeated send with the same token goes through the probe first.
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    auto r = ews_neue_item_id(a, *antwort, "CreateItemResponseMessage", label);
    // Only a confirmed creation is remembered. After a refusal the same token can be used for
    // another attempt.
    if (r) {
        std::lock_guard l(a.marken_m_);
        a.gesendete_marken_.emplace(token);
    }
    return als_ergebnis(std::move(r));
}

}  // namespace kelvo::ews

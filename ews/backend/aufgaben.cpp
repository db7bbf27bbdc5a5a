// Tasks and notes kept in their folders at the server, with the routines
// both kinds share: ids of one folder, moving an item, creating a folder of
// a class, deleting a folder only when it is empty.

#include <fmt/format.h>

#include "core/docs.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "ews/backend.hpp"
#include "platform/text.hpp"

namespace kelvo::ews {

namespace {

using core::BackendError;
using core::BackendResult;

// Reads, saves, moves and deletes tasks and notes through EWS requests, both kinds using the same
// helpers. Listing goes from the folders to the item ids in them and then to batched GetItem
// calls, whose elements a reader function turns into a `Task` or `Note`. Saving treats an empty id
// as a new item and otherwise sends field changes; callers go on with the id returned, which can
// differ from the old one. No items are cached here, so each listing asks the server again.
// `kGrenze` bounds the paging through item ids.
constexpr std::size_t kGrenze = 100'000;

std::string getrimmt(std::string_view t) { return std::string(core::utf8::trimmen(t)); }

// A body without a `BodyType` attribute counts as plain text.
bool ist_html(const XmlElement& body) {
    auto art = ews_xml_attribut(body, "BodyType");
    return art && art->size() == 4 && platform::gleich_ohne_ascii_gross(*art, "html");
}

// The items of every folder of one kind; a folder that cannot be read whole is left out.
template <class T, class Lesen>
std::vector<T> alle_lesen(const EwsAdapter& a, const std::vector<core::PimOrdner>& ordner,
                          std::string_view element, std::string_view label_ids,
                          std::string_view label_items, Lesen lesen) {
    std::vector<T> aus;
    for (const auto& o : ordner) {
        auto ids = ews_item_ids_auflisten(a, o.id, element, label_ids);
        if (!ids) continue;
        // Items gather here first, so a failure in a later batch also drops the folder's earlier
        // items and no half-read folder reaches the result.
        std::vector<T> hier;
        auto r = ews_getitem_stapelweise(a, *ids, label_items,
                                         "<t:BaseShape>AllProperties</t:BaseShape>",
                                         [&](const XmlElement& k) {
                                             if (auto t = lesen(k, o.id)) hier.push_back(*t);
                                         });
        if (!r) continue;
        for (auto& t : hier) aus.push_back(std::move(t));
    }
    return aus;
}

// The outcome of an UpdateItem as the saved item's id.
BackendResult<std::string> gespeichert(BackendResult<core::MutationOutcome> r,
                                       const std::string& id, std::string_view praefix) {
    // A failed call keeps its own error, while a `Failed` outcome becomes a protocol error with
    // the caller's prefix.
    if (!r) return std::unexpected(std::move(r.error()));
    if (const auto* f = std::get_if<core::outcome::Failed>(&*r))
        return std::unexpected(backendfehler_protokoll(fmt::format("{}{}", praefix, f->message)));
    // `Failed` is dealt with above, so `Done` is expected here; `std::get` throws on any other
    // alternative. If no new id came back, the old one still holds: saving `A` without a `new_id`
    // returns `A`.
    return std::get<core::outcome::Done>(*r).new_id.value_or(id);
}

// Sends a finished CreateItem body and returns the new item's id. A refusal found in the response
// gets `praefix`; a success without an id is an error with the text `ohne_kennung`, since the
// caller could not address the item afterwards.
BackendResult<std::string> angelegt(const EwsAdapter& a, std::string_view label,
                                    std::string_view body, std::string_view ohne_kennung,
                                    std::string_view praefix) {
    auto antwort = ews_aufruf(a, label, body);
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    auto id = ews_neue_item_id(a, *antwort, "CreateItemResponseMessage", label);
    if (!id)
        return std::unexpected(
            backendfehler_protokoll(fmt::format("{}{}", praefix, id.error().text)));
    if (!*id) return std::unexpected(backendfehler_protokoll(ohne_kennung));
    return std::move(**id);
}

// The response is checked as well as the call, because an EWS request can succeed as a whole and
// still report an error for its item.
BackendResult<void> geloescht(const EwsAdapter& a, std::string_view label, std::string_view body,
                              std::string_view praefix) {
    auto antwort = ews_aufruf(a, label, body);
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    return ews_loeschantwort_pruefen(a, *antwort, label, praefix);
}

// Builds one SetItemField of an UpdateItem: the field's URI, then an item element of type `art`
// that holds the new value. `element` is inserted unescaped, so callers must escape its text
// beforehand.
std::string feld(std::string_view uri, std::string_view art, std::string_view element) {
    return fmt::format(
        "<t:SetItemField><t:FieldURI FieldURI=\"{}\"/><t:{}>{}</t:{}></t:SetItemField>", uri, art,
        element, art);
}

BackendResult<core::PimOrdner> pim_ordner(const EwsAdapter& a, BackendResult<EwsNeuerOrdner> neu) {
    if (!neu) return std::unexpected(std::move(neu.error()));
    return core::PimOrdner{std::move(neu->id), a.postfach(), std::move(neu->name), false};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared by tasks and notes

BackendResult<std::vector<std::string>> ews_item_ids_auflisten(const EwsAdapter& a,
                                                               std::string_view ordner_id,
                                                               std::string_view element,
                                                               std::string_view label) {
    // An error on a later page discards the ids already found, so callers do not mistake part of a
    // folder for the whole.
    std::vector<std::string> ids;
    for (std::size_t offset = 0;;) {
        auto wurzel = ews_finditem_seite_lesen(
            a,
            fmt::format("<m:FindItem Traversal=\"Shallow\"><m:ItemShape><t:BaseShape>IdOnly"
                        "</t:BaseShape></m:ItemShape><m:IndexedPageItemView "
                        "MaxEntriesReturned=\"512\" Offset=\"{}\" BasePoint=\"Beginning\"/>"
                        "<m:ParentFolderIds><t:FolderId Id=\"{}\"/></m:ParentFolderIds>"
                        "</m:FindItem>",
                        offset, core::xml_maskieren(ordner_id)),
            label);
        if (!wurzel) return std::unexpected(std::move(wurzel.error()));
        std::size_t n = 0;
        if (const auto* items = ews_xml_kind(*wurzel, "Items")) {
            for (const auto& k : items->kinder) {
                // Counts children of other kinds too, because the server's offset does. A page of
                // 512 entries with 500 matching ones yields 500 ids, yet the next request must
                // start at 512.
                ++n;
                if (k.name != element) continue;
                if (auto id = ews_kind_id(k, "ItemId")) ids.push_back(std::move(*id));
            }
        }
        // An empty page ends the loop even without the flag; `offset` would not advance and the
        // same request would repeat.
        if (ews_xml_attribut(*wurzel, "IncludesLastItemInRange") == "true" || n == 0) return ids;
        offset += n;
        // Ends the loop if the flag never comes. With full pages of 512, 195 pages reach 99,840
        // and go on, while the 196th brings 100,352 and gives the error. A folder that really
        // continues past this point fails too, instead of coming back cut short.
        if (offset > kGrenze)
            return std::unexpected(backendfehler_protokoll(
                fmt::format("{}: der Server nimmt 'IncludesLastItemInRange' nie zurueck", label)));
    }
}

// Exchange gives a moved item a new id, and callers must use the returned one from then on. A
// confirmation without an id is therefore reported as an error, although the server has confirmed
// the move.
BackendResult<std::string> ews_item_verschieben(const EwsAdapter& a, std::string_view item_id,
                                                std::string_view ziel, std::string_view label) {
    if (ziel.empty())
        return std::unexpected(
            BackendError::other("Ohne Zielordner laesst sich nichts verschieben."));
    auto antwort = ews_aufruf(
        a, label,
        fmt::format("<m:MoveItem><m:ToFolderId><t:FolderId Id=\"{}\"/></m:ToFolderId><m:ItemIds>"
                    "<t:ItemId Id=\"{}\"/></m:ItemIds></m:MoveItem>",
                    core::xml_maskieren(ziel), core::xml_maskieren(item_id)));
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    auto id = ews_neue_item_id(a, *antwort, "MoveItemResponseMessage", label);
    if (!id) return std::unexpected(backendfehler_protokoll(id.error().text));
    if (!*id)
        return std::unexpected(backendfehler_protokoll(fmt::format(
            "{}: Der Server hat den Zug bestaetigt, aber keine neue Kennung genannt.", label)));
    return std::move(**id);
}

// `klasse` is the folder class, such as `IPF.Task`. It has to match the class that the folder
// listing of the same kind searches for, or the new folder may not show up there.
BackendResult<core::PimOrdner> ews_pim_ordner_anlegen(const EwsAdapter& a, std::string_view name,
                                                      std::string_view klasse,
                                                      std::string_view label) {
    return pim_ordner(a, ews_ordner_erstellen(a, name, klasse, std::nullopt, label, label));
}

// Looks for items of kind `element` before the folder is moved to Deleted Items. If that lookup
// fails, no delete request is sent.
BackendResult<void> ews_leeren_ordner_loeschen(const EwsAdapter& a, std::string_view ordner_id,
                                               std::string_view element, std::string_view label) {
    auto ids = ews_item_ids_auflisten(a, ordner_id, element, label);
    if (!ids) return std::unexpected(std::move(ids.error()));
    if (const auto n = ids->size(); n > 0) {
        // Verb and noun follow the count: 1 gives "liegt noch 1 Aufgabe", 3 gives "liegen noch 3
        // Aufgaben". Any kind other than `Task` is called a note.
        const bool aufgabe = element == "Task";
        const auto* nomen =
            aufgabe ? (n == 1 ? "Aufgabe" : "Aufgaben") : (n == 1 ? "Notiz" : "Notizen");
        return std::unexpected(BackendError::other(
            fmt::format("Der Ordner ist nicht leer — es {} noch {} {} darin. Raeume ihn erst leer.",
                        n == 1 ? "liegt" : "liegen", n, nomen)));
    }
    auto antwort =
        ews_aufruf(a, label,
                   "<m:DeleteFolder DeleteType=\"MoveToDeletedItems\"><m:FolderIds>"
                   "<t:FolderId Id=\"" +
                       core::xml_maskieren(ordner_id) + "\"/></m:FolderIds></m:DeleteFolder>");
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    // Read for its error alone; a deleted folder has no new id to hand back.
    auto r = ews_neue_item_id(a, *antwort, "DeleteFolderResponseMessage", label);
    if (!r) return std::unexpected(backendfehler_protokoll(r.error().text));
    return {};
}

// Names the target folder of a new item. An id from the caller is used directly; without one, a
// standard folder such as `tasks` is addressed, and the mailbox goes with it because that name
// exists in each mailbox.
std::string ews_ablageordner_schreiben(const EwsAdapter& a, std::string_view ordner_id,
                                       std::string_view standardname) {
    if (!ordner_id.empty()) return "<t:FolderId Id=\"" + core::xml_maskieren(ordner_id) + "\"/>";
    return fmt::format("<t:DistinguishedFolderId Id=\"{}\">{}</t:DistinguishedFolderId>",
                       standardname, ews_postfach_element(a.postfach()));
}

// ---------------------------------------------------------------------------------------------
// Tasks

std::optional<core::Task> ews_aufgabe_lesen(const XmlElement& item, std::string_view postfach,
                                            std::string_view ordner_id) {
    // Other elements, and tasks without an id, give none; `alle_lesen` then skips them without an
    // error.
    if (item.name != "Task") return std::nullopt;
    auto id = ews_kind_id(item, "ItemId");
    if (!id) return std::nullopt;
    core::Task t;
    t.id = std::move(*id);
    t.account = std::string(postfach);
    t.title = ews_xml_kindtext(item, "Subject").value_or("");
    if (auto f = ews_xml_kindtext(item, "DueDate")) t.due_at = core::iso_zeit_zu_ms(*f);
    // A missing element compares unequal to "true", so such a task counts as open.
    t.completed = ews_xml_kindtext(item, "IsComplete") == "true";
    t.collection = std::string(ordner_id);
    return t;
}

// Failing to find the folders fails the whole call, while a single unreadable folder just leaves
// its tasks out of a successful result.
BackendResult<std::vector<core::Task>> EwsAdapter::list_tasks() {
    auto ordner = list_task_folders();
    if (!ordner) return std::unexpected(std::move(ordner.error()));
    return alle_lesen<core::Task>(*this, *ordner, "Task", "Aufgaben (FindItem)",
                                  "Aufgaben (GetItem)",
                                  [&](const XmlElement& k, const std::string& o) {
                                      return ews_aufgabe_lesen(k, postfach_, o);
                                  });
}

// Creates the task when its id is empty and updates it otherwise. `collection` is used for a new
// task alone; an existing one changes folder through `move_task`.
BackendResult<std::string> EwsAdapter::save_task(const core::Task& task) {
    // Trimming comes before the check, so a title made of blanks is refused like an empty one,
    // without a request to the server.
    const auto titel = getrimmt(task.title);
    if (titel.empty())
        return std::unexpected(
            BackendError::other("Eine Aufgabe ohne Titel laesst sich nicht anlegen."));
    // Completion is read from IsComplete but written as `Status`, because IsComplete is read-only
    // in EWS.
    const std::string status = task.completed ? "Completed" : "NotStarted";
    if (task.id.empty()) {
        std::string inhalt = "<t:Subject>" + core::xml_maskieren(titel) + "</t:Subject>";
        if (task.due_at)
            inhalt += "<t:DueDate>" + core::ms_zu_iso_utc(*task.due_at) + "</t:DueDate>";
        // EWS expects child elements in schema order, so `Status` has to follow `DueDate`.
        inhalt += "<t:Status>" + status + "</t:Status>";
        return angelegt(
            *this, "Aufgabe anlegen (CreateItem)",
            fmt::format("<m:CreateItem MessageDisposition=\"SaveOnly\"><m:SavedItemFolderId>{}"
                        "</m:SavedItemFolderId><m:Items><t:Task>{}</t:Task></m:Items>"
                        "</m:CreateItem>",
                        ews_ablageordner_schreiben(*this, task.collection, "tasks"), inhalt),
            "Exchange hat die neue Aufgabe ohne Kennung bestaetigt.", "Aufgabe speichern: ");
    }
    std::string aenderungen =
        feld("item:Subject", "Task", "<t:Subject>" + core::xml_maskieren(titel) + "</t:Subject>") +
        feld("task:Status", "Task", "<t:Status>" + status + "</t:Status>");
    // Leaving the due date out of the update would keep the server's old value, so clearing it
    // takes an explicit DeleteItemField.
    if (task.due_at)
        aenderungen += feld("task:DueDate", "Task",
                            "<t:DueDate>" + core::ms_zu_iso_utc(*task.due_at) + "</t:DueDate>");
    else
        aenderungen +=
            "<t:DeleteItemField><t:FieldURI FieldURI=\"task:DueDate\"/></t:DeleteItemField>";
    return gespeichert(ews_item_aendern(*this, task.id, aenderungen), task.id,
                       "Aufgabe speichern: ");
}

// EWS demands AffectedTaskOccurrences when tasks are deleted; AllOccurrences takes a recurring
// task away as a whole series.
BackendResult<void> EwsAdapter::delete_task(const core::Task& task) {
    return geloescht(*this, "Aufgabe loeschen (DeleteItem)",
                     "<m:DeleteItem DeleteType=\"MoveToDeletedItems\" "
                     "AffectedTaskOccurrences=\"AllOccurrences\"><m:ItemIds><t:ItemId Id=\"" +
                         core::xml_maskieren(task.id) + "\"/></m:ItemIds></m:DeleteItem>",
                     "Aufgabe loeschen: ");
}

// EWS returns task folders as `TasksFolder` elements. Note folders have no element type of their
// own and come as `Folder`, which is why the two listings pass different names.
BackendResult<std::vector<core::PimOrdner>> EwsAdapter::list_task_folders() {
    return ews_ordner_suchen(*this, "tasks", "TasksFolder", "IPF.Task",
                             "Aufgabenordner (FindFolder)");
}

BackendResult<core::PimOrdner> EwsAdapter::create_task_folder(std::string_view name) {
    return ews_pim_ordner_anlegen(*this, name, "IPF.Task", "Aufgabenordner anlegen (CreateFolder)");
}

BackendResult<void> EwsAdapter::delete_task_folder(std::string_view folder_id) {
    return ews_leeren_ordner_loeschen(*this, folder_id, "Task",
                                      "Aufgabenordner loeschen (DeleteFolder)");
}

BackendResult<std::string> EwsAdapter::move_task(const core::Task& task, std::string_view ziel) {
    return ews_item_verschieben(*this, task.id, ziel, "Aufgabe verschieben (MoveItem)");
}

// ---------------------------------------------------------------------------------------------
// Notes

std::optional<core::Note> ews_notiz_lesen(const XmlElement& item, std::string_view postfach,
                                          std::string_view ordner_id) {
    // Notes arrive as `Message` elements, so the item class has to tell them from mail. The prefix
    // match also admits derived classes, such as `IPM.StickyNote.Custom`.
    if (!ews_xml_kindtext(item, "ItemClass").value_or("").starts_with("IPM.StickyNote"))
        return std::nullopt;
    auto id = ews_kind_id(item, "ItemId");
    if (!id) return std::nullopt;
    core::Note n;
    n.id = std::move(*id);
    n.account = std::string(postfach);
    n.ordner = std::string(ordner_id);
    n.titel = ews_xml_kindtext(item, "Subject").value_or("");
    if (const auto* body = ews_xml_kind(item, "Body")) {
        if (ist_html(*body)) {
            // An HTML note keeps its markup and gets plain text derived from it. A text note fills
            // `text` alone, and `save_note` later picks the body type by whether `html` is blank.
            n.html = body->text;
            n.text = core::html_to_text(body->text);
        } else {
            n.text = body->text;
        }
    }
    // A missing time element gives none, so the two lines below can each choose their own
    // fallback.
    const auto zeit = [&](std::string_view name) {
        auto t = ews_xml_kindtext(item, name);
        return t ? core::iso_zeit_zu_ms(*t) : std::nullopt;
    };
    n.erstellt_ms = zeit("DateTimeCreated").value_or(0);
    // The creation time stands in for a missing modification time; if both are missing, both are
    // 0.
    n.geaendert_ms = zeit("LastModifiedTime").value_or(n.erstellt_ms);
    return n;
}

BackendResult<std::vector<core::Note>> EwsAdapter::list_notes() {
    auto ordner = list_note_folders();
    if (!ordner) return std::unexpected(std::move(ordner.error()));
    return alle_lesen<core::Note>(*this, *ordner, "Message", "Notizen (FindItem)",
                                  "Notizen (GetItem)",
                                  [&](const XmlElement& k, const std::string& o) {
                                      return ews_notiz_lesen(k, postfach_, o);
                                  });
}

// Unlike `save_task`, this accepts an empty title. `ordner` is used for a new note alone; an
// existing one changes folder through `move_note`.
BackendResult<std::string> EwsAdapter::save_note(const core::Note& note) {
    const auto titel = core::xml_maskieren(getrimmt(note.titel));
    // Non-blank HTML wins and `text` is then ignored, so a caller that edits `text` must also
    // update or clear `html`.
    const bool html = !core::utf8::trimmen(note.html).empty();
    // HTML is escaped just like plain text, because the Body element carries it as character data
    // and not as child elements.
    const auto body = fmt::format("<t:Body BodyType=\"{}\">{}</t:Body>", html ? "HTML" : "Text",
                                  core::xml_maskieren(html ? note.html : note.text));
    // The item class makes the new `Message` a note; without it, `ews_notiz_lesen` would pass over
    // the item at the next listing.
    if (note.id.empty())
        return angelegt(
            *this, "Notiz anlegen (CreateItem)",
            fmt::format("<m:CreateItem MessageDisposition=\"SaveOnly\"><m:SavedItemFolderId>{}"
                        "</m:SavedItemFolderId><m:Items><t:Message><t:ItemClass>IPM.StickyNote"
                        "</t:ItemClass><t:Subject>{}</t:Subject>{}</t:Message></m:Items>"
                        "</m:CreateItem>",
                        ews_ablageordner_schreiben(*this, note.ordner, "notes"), titel, body),
            "Exchange hat die neue Notiz ohne Kennung bestaetigt.", "Notiz speichern: ");
    // `titel` and `body` were escaped above and go into `feld` as they are; escaping them again
    // would leave visible entities in the note.
    return gespeichert(
        ews_item_aendern(*this, note.id,
                         feld("item:Subject", "Message", "<t:Subject>" + titel + "</t:Subject>") +
                             feld("item:Body", "Message", body)),
        note.id, "Notiz speichern: ");
}

BackendResult<void> EwsAdapter::delete_note(std::string_view note_id) {
    return geloescht(*this, "Notiz loeschen (DeleteItem)",
                     "<m:DeleteItem DeleteType=\"MoveToDeletedItems\"><m:ItemIds><t:ItemId Id=\"" +
                         core::xml_maskieren(note_id) + "\"/></m:ItemIds></m:DeleteItem>",
                     "Notiz loeschen: ");
}

BackendResult<std::vector<core::PimOrdner>> EwsAdapter::list_note_folders() {
    return ews_ordner_suchen(*this, "notes", "Folder", "IPF.StickyNote",
                             "Notizordner (FindFolder)");
}

BackendResult<core::PimOrdner> EwsAdapter::create_note_folder(std::string_view name) {
    return ews_pim_ordner_anlegen(*this, name, "IPF.StickyNote",
                                  "Notizordner anlegen (CreateFolder)");
}

// Looks for `Message` elements, the form in which notes are listed, so the refusal speaks of
// notes.
BackendResult<void> EwsAdapter::delete_note_folder(std::string_view folder_id) {
    return ews_leeren_ordner_loeschen(*this, folder_id, "Message",
                                      "Notizordner loeschen (DeleteFolder)");
}

// Returns the note's id in the target folder, which replaces `note.id` for later calls.
BackendResult<std::string> EwsAdapter::move_note(const core::Note& note, std::string_view ziel) {
    return ews_item_verschieben(*this, note.id, ziel, "Notiz verschieben (MoveItem)");
}

}  // namespace kelvo::ews

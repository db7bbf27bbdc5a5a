// Mail folder actions (create, move, rename, delete, empty) and the
// folder creation that task and note folders share with them.

#include <fmt/format.h>

#include "core/docs.hpp"
#include "core/utf8.hpp"
#include "ews/backend.hpp"

namespace kelvo::ews {

namespace {

using core::BackendError;
using core::BackendResult;

// Counted in characters, not bytes: 256 times "ä" is 512 bytes and still fits. The error text
// below spells the number out, so both have to change together.
constexpr std::size_t kNamensgrenze = 256;

// The folder below which to create or into which to move: a given one, else the root.
std::string ziel_element(const EwsAdapter& a, std::optional<std::string_view> ordner_id) {
    if (ordner_id) return "<t:FolderId Id=\"" + core::xml_maskieren(*ordner_id) + "\"/>";
    // The root has no id known here, so it is addressed by its fixed name. The mailbox element
    // inside says whose root is meant.
    return "<t:DistinguishedFolderId Id=\"msgfolderroot\">" + ews_postfach_element(a.postfach()) +
           "</t:DistinguishedFolderId>";
}

// Takes the raw id and escapes it itself. Passing an id that is already escaped would turn "&amp;"
// into "&amp;amp;" and name a folder that does not exist.
std::string ordner_ids(std::string_view id) {
    return "<m:FolderIds><t:FolderId Id=\"" + core::xml_maskieren(id) + "\"/></m:FolderIds>";
}

}  // namespace

BackendResult<std::string> ews_ordnername_pruefen(std::string_view name) {
    // Trimming comes before both checks, so a name of blanks counts as empty and blanks around a
    // name do not use up the limit. The caller gets the trimmed name back and should send that
    // one.
    const auto n = core::utf8::trimmen(name);
    if (n.empty()) return std::unexpected(BackendError::other("Ein Ordner braucht einen Namen."));
    if (core::utf8::zeichen_zahl(n) > kNamensgrenze)
        return std::unexpected(
            BackendError::other("Der Name ist zu lang — Exchange nimmt hoechstens 256 Zeichen."));
    return std::string(n);
}

BackendResult<EwsNeuerOrdner> ews_ordner_erstellen(const EwsAdapter& a, std::string_view name,
                                                   std::string_view klasse,
                                                   std::optional<std::string_view> eltern,
                                                   std::string_view label,
                                                   std::string_view label_lesen) {
    // The name is checked before anything is sent, so a bad name costs no request and leaves
    // nothing behind at the server.
    auto getrimmt = ews_ordnername_pruefen(name);
    if (!getrimmt) return std::unexpected(std::move(getrimmt.error()));
    // The class goes into the XML as passed, so callers give a fixed one such as IPF.Note, while
    // the name is escaped. FolderClass stands before DisplayName because the Exchange schema
    // prescribes that order.
    auto antwort = ews_aufruf(
        a, label,
        fmt::format("<m:CreateFolder><m:ParentFolderId>{}</m:ParentFolderId><m:Folders><t:Folder>"
                    "<t:FolderClass>{}</t:FolderClass><t:DisplayName>{}</t:DisplayName>"
                    "</t:Folder></m:Folders></m:CreateFolder>",
                    ziel_element(a, eltern), klasse, core::xml_maskieren(*getrimmt)));
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    const auto* n = ews_xml_element_suchen(*antwort, "CreateFolderResponseMessage");
    if (!n)
        return std::unexpected(
            backendfehler_protokoll(fmt::format("{}: keine Antwortmeldung", label)));
    // A call that went through can still carry a refusal inside its response message, so this is
    // checked apart from the failure of the call. Anything other than "Error", a warning for
    // instance, goes on to the id.
    if (ews_xml_attribut(*n, "ResponseClass") == "Error")
        return std::unexpected(ews_antwort_pruefen(*n, label, a.postfach()));
    const auto* f = ews_xml_element_suchen(*n, "FolderId");
    const auto id = f ? ews_xml_attribut(*f, "Id") : std::nullopt;
    // Without an id the caller could not address the new folder, so this is an error even though
    // the server reported no refusal.
    if (!id)
        return std::unexpected(backendfehler_protokoll(
            fmt::format("{}: der neue Ordner traegt keine Kennung", label)));
    EwsNeuerOrdner neu{std::string(*id), std::move(*getrimmt)};
    // The folder exists now: a failed read-back only keeps the name asked for.
    auto zurueck = ews_aufruf(a, label_lesen,
                              "<m:GetFolder><m:FolderShape><t:BaseShape>Default</t:BaseShape>"
                              "</m:FolderShape>" +
                                  ordner_ids(neu.id) + "</m:GetFolder>");
    if (zurueck)
        if (const auto* g = ews_xml_element_suchen(*zurueck, "GetFolderResponseMessage");
            g && ews_xml_attribut(*g, "ResponseClass") != "Error")
            if (const auto* d = ews_xml_element_suchen(*g, "DisplayName")) neu.name = d->text;
    return neu;
}

BackendResult<core::Folder> EwsAdapter::create_folder(std::string_view name,
                                                      std::optional<std::string_view> parent_id) {
    auto neu = ews_ordner_erstellen(*this, name, "IPF.Note", parent_id,
                                    "Ordner anlegen (CreateFolder)", "Neuer Ordner (GetFolder)");
    if (!neu) return std::unexpected(std::move(neu.error()));
    core::Folder f;
    f.id = std::move(neu->id);
    f.account = postfach_;
    // A folder created below the root keeps an empty parent; the root's own id is not looked up.
    if (parent_id) f.parent = std::string(*parent_id);
    f.name = std::move(neu->name);
    return f;
}

BackendResult<std::optional<std::string>> EwsAdapter::change_folder(
    std::string_view folder_id, std::string_view action, std::optional<std::string_view> new_name,
    std::optional<std::string_view> new_parent_id) {
    // Escaped for the rename request, which writes its own FolderId element. The other requests
    // pass the raw folder_id to ordner_ids, which does the escaping.
    const auto id = core::xml_maskieren(folder_id);
    // For these actions the label must be the exact operation name, because the answer is looked
    // up under label + "ResponseMessage": "MoveFolder" gives "MoveFolderResponseMessage".
    std::string label;
    std::string body;
    // Actions are compared exactly, including case: "Delete" ends in the last branch and is
    // refused without a request.
    if (action == "move") {
        label = "MoveFolder";
        body = fmt::format("<m:MoveFolder><m:ToFolderId>{}</m:ToFolderId>{}</m:MoveFolder>",
                           ziel_element(*this, new_parent_id), ordner_ids(folder_id));
    } else if (action == "rename") {
        // UpdateFolder is sent with the folder's current ChangeKey, so a rename first reads the
        // folder. It takes two requests, where move and delete take one.
        auto stand = ews_aufruf(*this, "Ordnerstand vor Umbenennen lesen",
                                "<m:GetFolder><m:FolderShape><t:BaseShape>IdOnly</t:BaseShape>"
                                "</m:FolderShape>" +
                                    ordner_ids(folder_id) + "</m:GetFolder>");
        if (!stand) return std::unexpected(std::move(stand.error()));
        const auto* n = ews_xml_element_suchen(*stand, "GetFolderResponseMessage");
        if (!n) return std::unexpected(backendfehler_protokoll("Der aktuelle Ordnerstand fehlt."));
        if (ews_xml_attribut(*n, "ResponseClass") != "Success")
            return std::unexpected(ews_antwort_pruefen(*n, "GetFolder", postfach_));
        const auto* f = ews_xml_element_suchen(*n, "FolderId");
        // The key may only be used for the folder it belongs to. If "projekte" was asked for and
        // "anderer" comes back, or no id at all, nothing is renamed.
        if (!f || ews_xml_attribut(*f, "Id") != folder_id)
            return std::unexpected(backendfehler_protokoll(
                "Der gelesene Ordnerstand gehört nicht zum ausgewählten Ordner."));
        const auto key = ews_xml_attribut(*f, "ChangeKey");
        if (!key || key->empty())
            return std::unexpected(backendfehler_protokoll(
                "Der aktuelle Änderungsschlüssel des Ordners fehlt. Nicht umbenannt."));
        // Checked after the read, so a rename without a name has already sent its GetFolder but no
        // UpdateFolder.
        if (!new_name) return std::unexpected(backendfehler_protokoll("Ordnername fehlt."));
        label = "UpdateFolder";
        body = fmt::format(
            "<m:UpdateFolder><m:FolderChanges><t:FolderChange><t:FolderId Id=\"{}\" "
            "ChangeKey=\"{}\"/><t:Updates><t:SetFolderField><t:FieldURI "
            "FieldURI=\"folder:DisplayName\"/><t:Folder><t:DisplayName>{}</t:DisplayName>"
            "</t:Folder></t:SetFolderField></t:Updates></t:FolderChange></m:FolderChanges>"
            "</m:UpdateFolder>",
            id, core::xml_maskieren(*key), core::xml_maskieren(*new_name));
    } else if (action == "delete") {
        // The folder goes to the deleted items and can still be taken back from there, unlike the
        // contents removed by empty_folder.
        label = "DeleteFolder";
        body = "<m:DeleteFolder DeleteType=\"MoveToDeletedItems\">" + ordner_ids(folder_id) +
               "</m:DeleteFolder>";
    } else {
        return std::unexpected(BackendError::unsupported("Unbekannte Ordneraktion."));
    }
    auto antwort = ews_aufruf(*this, label, body);
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    const auto* n = ews_xml_element_suchen(*antwort, label + "ResponseMessage");
    if (!n) return std::unexpected(backendfehler_protokoll("Keine Bestätigung der Ordneraktion."));
    // Stricter than in ews_ordner_erstellen: a warning or a missing ResponseClass also counts as
    // not confirmed.
    if (ews_xml_attribut(*n, "ResponseClass") != "Success")
        return std::unexpected(ews_antwort_pruefen(*n, label, postfach_));
    // No id is handed back after a delete, although the folder lives on in the deleted items.
    if (action == "delete") return std::optional<std::string>{};
    const auto* f = ews_xml_element_suchen(*n, "FolderId");
    const auto neu = f ? ews_xml_attribut(*f, "Id") : std::nullopt;
    // An id in the answer wins, since a moved folder may have got a new one. If it is missing, a
    // rename can fall back on the old id, but a move cannot.
    if (neu && !neu->empty()) return std::optional<std::string>(std::string(*neu));
    if (action == "rename") return std::optional<std::string>(std::string(folder_id));
    // The move has happened at the server: say so rather than try again.
    return std::unexpected(backendfehler_protokoll(
        "Ordner verschoben, aber neue Kennung fehlt. Vor einem weiteren Versuch den Serverstand "
        "prüfen."));
}

BackendResult<void> EwsAdapter::empty_folder(std::string_view folder_id) {
    // Here the label is only text for messages; the name of the response element is passed on
    // separately below.
    constexpr std::string_view label = "Ordner leeren (EmptyFolder)";
    auto antwort =
        ews_aufruf(*this, label,
                   "<m:EmptyFolder DeleteType=\"HardDelete\" DeleteSubFolders=\"true\">" +
                       ordner_ids(folder_id) + "</m:EmptyFolder>");
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    // Called for its check of the answer; the value it returns on success is not used.
    auto r = ews_neue_item_id(*this, *antwort, "EmptyFolderResponseMessage", label);
    if (!r) return std::unexpected(backendfehler_protokoll(r.error().text));
    return {};
}

}  // namespace kelvo::ews

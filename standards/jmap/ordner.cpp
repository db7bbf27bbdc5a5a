/*
 * Lists, creates, changes and empties the folders of a JMAP account. Loading takes two steps,
 * first all the ids by query and then the mailboxes in batches, and an incomplete batch fails the
 * whole load. The adapter methods fetch the session first, check incoming folder ids against it
 * and use the server's own id in calls; ids handed to the caller are formed by kennung_bilden. A
 * change counts as done only when the server's answer names the affected object.
 */
#include "standards/jmap/ordner.hpp"

#include <algorithm>
#include <limits>

#include "standards/jmap/abgleich.hpp"
#include "standards/jmap/adapter.hpp"
#include "standards/jmap/methode.hpp"

namespace kelvo::jmap {

namespace {

// Counts are not worth failing a folder for: a missing or unusable number becomes 0, and one
// beyond 32 bits is capped at 4294967295 instead of wrapping round to a small value.
std::uint32_t anzahl(const nlohmann::json& postfach, const char* key) {
    const auto it = postfach.find(key);
    const auto zahl = it == postfach.end() ? std::nullopt : nicht_negativ(*it);
    if (!zahl) return 0;
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(*zahl, std::numeric_limits<std::uint32_t>::max()));
}

// A missing role, null or a role outside the six below all end as `other`, so an unfamiliar role
// does not hide the folder.
core::FolderRole rolle_von(const nlohmann::json& postfach) {
    const auto it = postfach.find("role");
    if (it == postfach.end() || !it->is_string()) return core::FolderRole::other;
    const auto& r = it->get_ref<const std::string&>();
    for (const auto rolle :
         {core::FolderRole::inbox, core::FolderRole::drafts, core::FolderRole::sent,
          core::FolderRole::trash, core::FolderRole::junk, core::FolderRole::archive}) {
        if (r == core::folder_role_text(rolle)) return rolle;
    }
    return core::FolderRole::other;
}

// The created id of "neu" in a /set answer, else Protocol with the refusal's type or `sonst`.
core::BackendResult<std::string> angelegt(const nlohmann::json& antwort, std::string_view sonst) {
    // value() returns a copy, which the reference keeps alive. The server may send null for
    // "created" when nothing was made, hence the type check before looking for "neu".
    const auto& c = antwort.value("created", nlohmann::json::object());
    if (c.is_object() && c.contains("neu") && c["neu"].is_object() && c["neu"].contains("id") &&
        c["neu"]["id"].is_string()) {
        return c["neu"]["id"].get<std::string>();
    }
    const auto& n = antwort.value("notCreated", nlohmann::json::object());
    if (n.is_object() && n.contains("neu") && n["neu"].is_object() && n["neu"].contains("type") &&
        n["neu"]["type"].is_string()) {
        return std::unexpected(jmap_protokollfehler(n["neu"]["type"].get<std::string>()));
    }
    return std::unexpected(jmap_protokollfehler(sonst));
}

// Filled by position, so the order must follow the fields of Abfragetexte. The last entry is the
// limit: a listing of more than 100,000 folders is refused.
constexpr Abfragetexte ordnertexte{
    "JMAP-Ordnerliste hat sich während des Abrufs geändert; bitte erneut abgleichen.",
    "Gesamtzahl der Ordner fehlt",
    "Unpassende Ordnerposition",
    "Ungültige Ordnerkennung",
    "Ordnerliste widersprüchlich oder zu groß",
    "Ordnerliste unvollständig",
    100'000,
};

// Anything but an array contains nothing, so a list absent from the answer reads as "not
// confirmed".
bool enthaelt_text(const nlohmann::json& liste, std::string_view text) {
    return liste.is_array() &&
           std::any_of(liste.begin(), liste.end(), [&](const auto& e) { return e == text; });
}

}  // namespace

// Returns the mailboxes as the server sent them, complete or not at all.
core::BackendResult<std::vector<nlohmann::json>> jmap_ordner_laden(const JmapZugang& zugang,
                                                                   const JmapSitzung& sitzung) {
    auto ids = jmap_abfrage_seiten(zugang, sitzung, "Mailbox/query", nlohmann::json::object(),
                                   ordnertexte);
    if (!ids) return std::unexpected(std::move(ids.error()));
    std::vector<nlohmann::json> postfaecher;
    // Batches keep to the session's limit for one get. With 120 ids and a limit of 50 they cover 0
    // to 50, 50 to 100 and 100 to 120. The limit has to be at least 1 for the loop to advance.
    for (std::size_t ab = 0; ab < ids->size(); ab += sitzung.max_objects_in_get) {
        const auto bis = std::min(ids->size(), ab + sitzung.max_objects_in_get);
        const nlohmann::json stueck =
            std::vector<std::string>(ids->begin() + static_cast<std::ptrdiff_t>(ab),
                                     ids->begin() + static_cast<std::ptrdiff_t>(bis));
        auto antwort = jmap_methode_aufrufen(zugang, sitzung, "Mailbox/get", {{"ids", stueck}});
        if (!antwort) return std::unexpected(std::move(antwort.error()));
        auto liste = jmap_liste_holen(*antwort, "list");
        if (!liste) return std::unexpected(std::move(liste.error()));
        const auto& l = **liste;
        // Equal size and every requested id present: together they rule out both gaps and extras.
        // A folder that was deleted between the query and this get therefore fails the load, and
        // the caller starts over with a fresh listing.
        const bool vollstaendig =
            l.size() == stueck.size() &&
            std::all_of(stueck.begin(), stueck.end(), [&](const auto& id) {
                return std::any_of(l.begin(), l.end(), [&](const auto& p) {
                    return p.is_object() && p.value("id", nlohmann::json()) == id;
                });
            });
        if (!vollstaendig)
            return std::unexpected(
                jmap_protokollfehler("Ordnerbestand unvollständig; bitte erneut abgleichen"));
        postfaecher.insert(postfaecher.end(), l.begin(), l.end());
    }
    return postfaecher;
}

// Only id and name are required. Unusable counts become 0 and an unknown role `other`, without an
// error.
core::BackendResult<core::Folder> postfach_als_ordner(const JmapSitzung& sitzung,
                                                      std::string_view konto,
                                                      const nlohmann::json& postfach) {
    auto id = jmap_text_holen(postfach, "id");
    if (!id) return std::unexpected(std::move(id.error()));
    auto name = jmap_text_holen(postfach, "name");
    if (!name) return std::unexpected(std::move(name.error()));
    core::Folder f;
    f.id = kennung_bilden(sitzung, *id, "");
    f.account = std::string(konto);
    f.name = std::move(*name);
    // A folder at the top level has null here, and f.parent then stays unset. Otherwise the
    // parent's id is formed just like f.id, so the two can be compared to build the tree.
    if (const auto p = postfach.find("parentId"); p != postfach.end() && p->is_string()) {
        f.parent = kennung_bilden(sitzung, p->get<std::string>(), "");
    }
    f.total = anzahl(postfach, "totalEmails");
    f.unread = anzahl(postfach, "unreadEmails");
    f.role = rolle_von(postfach);
    return f;
}

// Finds the folder with the given role or creates it. The result is the server's own id, ready for
// further JMAP calls, not the id form that list_folders hands out. Each call loads the full folder
// list.
core::BackendResult<std::string> jmap_rollenordner_holen(const JmapZugang& zugang,
                                                         const JmapSitzung& sitzung,
                                                         std::string_view rolle) {
    auto postfaecher = jmap_ordner_laden(zugang, sitzung);
    if (!postfaecher) return std::unexpected(std::move(postfaecher.error()));
    for (const auto& p : *postfaecher) {
        // The first match decides. A null role simply compares unequal.
        if (const auto r = p.find("role"); r != p.end() && *r == rolle)
            return jmap_text_holen(p, "id");
    }
    // Names are needed only for a folder about to be created. Any role besides these three lends
    // its own text, so "archive" would become a folder named "archive".
    const std::string name = rolle == "trash"    ? "Papierkorb"
                             : rolle == "drafts" ? "Entwürfe"
                             : rolle == "sent"   ? "Gesendet"
                                                 : std::string(rolle);
    // The role is sent along with the name, so that the next call finds this folder by its role
    // instead of creating a second one.
    auto antwort = jmap_methode_aufrufen(
        zugang, sitzung, "Mailbox/set", {{"create", {{"neu", {{"name", name}, {"role", rolle}}}}}});
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    return angelegt(*antwort, "Zielordner fehlt");
}

core::BackendResult<std::vector<core::Folder>> JmapAdapter::list_folders() {
    auto s = sitzung();
    if (!s) return std::unexpected(std::move(s.error()));
    auto postfaecher = jmap_ordner_laden(zugang_, *s);
    if (!postfaecher) return std::unexpected(std::move(postfaecher.error()));
    std::vector<core::Folder> ordner;
    ordner.reserve(postfaecher->size());
    for (const auto& p : *postfaecher) {
        // One mailbox without a usable id or name fails the whole list; a shortened list could be
        // taken for deleted folders.
        auto f = postfach_als_ordner(*s, zugang_.konto, p);
        if (!f) return std::unexpected(std::move(f.error()));
        ordner.push_back(std::move(*f));
    }
    return ordner;
}

core::BackendResult<core::Folder> JmapAdapter::create_folder(
    std::string_view name, std::optional<std::string_view> parent_id) {
    // Finds the first character that is not white space; npos means that the name is empty or
    // blank. Such names are refused before a request goes out, but " Rechnungen" passes and keeps
    // its leading blank.
    const auto rand = name.find_first_not_of(" \t\r\n\f\v");
    if (rand == std::string_view::npos ||
        name.find_first_of(std::string_view("\0\n\r", 3)) != std::string_view::npos) {
        return std::unexpected(
            core::BackendError::other("Ungültiger Ordnername.").vor_dem_senden());
    }
    auto s = sitzung();
    if (!s) return std::unexpected(std::move(s.error()));
    // Null as parentId stands for the top level, which is where the folder goes when no parent is
    // given.
    nlohmann::json eltern = nullptr;
    if (parent_id) {
        auto k = kennung_pruefen(*s, *parent_id);
        if (!k) return std::unexpected(std::move(k.error()));
        // The server knows only its own mailbox id, not the form that the caller holds.
        eltern = k->folder;
    }
    auto antwort =
        jmap_methode_aufrufen(zugang_, *s, "Mailbox/set",
                              {{"create", {{"neu", {{"name", name}, {"parentId", eltern}}}}}});
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    auto neu = angelegt(*antwort, "Ordner nicht bestätigt");
    if (!neu) return std::unexpected(std::move(neu.error()));
    // The creation yields just the new id, so name, role and counts are read back with the whole
    // list. From here on the folder exists on the server: an error below does not mean that
    // nothing was created.
    auto ordner = list_folders();
    if (!ordner) return std::unexpected(std::move(ordner.error()));
    // Formed in the same way as in postfach_als_ordner; otherwise the comparison below could not
    // match.
    const std::string gesucht = kennung_bilden(*s, *neu, "");
    for (auto& f : *ordner) {
        if (f.id == gesucht) return std::move(f);
    }
    return std::unexpected(jmap_protokollfehler("Neuer Ordner ist noch nicht abrufbar"));
}

// Renames, moves or deletes a folder, depending on `action`. All three use one Mailbox/set and
// differ only in its arguments and in the form of the confirmation. A delete returns no id.
core::BackendResult<std::optional<std::string>> JmapAdapter::change_folder(
    std::string_view folder_id, std::string_view action, std::optional<std::string_view> new_name,
    std::optional<std::string_view> new_parent_id) {
    auto s = sitzung();
    if (!s) return std::unexpected(std::move(s.error()));
    auto k = kennung_pruefen(*s, folder_id);
    if (!k) return std::unexpected(std::move(k.error()));
    const std::string& m = k->folder;
    nlohmann::json argumente;
    if (action == "rename") {
        if (!new_name) return std::unexpected(jmap_protokollfehler("Ordnername fehlt"));
        argumente = {{"update", {{m, {{"name", *new_name}}}}}};
    } else if (action == "move") {
        // Stays null without a new parent, which moves the folder to the top level.
        nlohmann::json ziel = nullptr;
        if (new_parent_id) {
            auto t = kennung_pruefen(*s, *new_parent_id);
            if (!t) return std::unexpected(std::move(t.error()));
            ziel = t->folder;
        }
        argumente = {{"update", {{m, {{"parentId", ziel}}}}}};
    } else if (action == "delete") {
        // With onDestroyRemoveEmails false the server refuses to delete a folder that still holds
        // mail, so no message is lost along with it.
        argumente = {{"destroy", {m}}, {"onDestroyRemoveEmails", false}};
    } else {
        return std::unexpected(core::BackendError::unsupported("Unbekannte Ordneraktion."));
    }
    auto antwort = jmap_methode_aufrufen(zugang_, *s, "Mailbox/set", std::move(argumente));
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    // The two confirmations differ in shape: "destroyed" is a list of ids, "updated" an object
    // with the ids as keys. Only the key is looked for, because its value may be null even on
    // success.
    const bool bestaetigt = action == "delete"
                                ? enthaelt_text(antwort->value("destroyed", nlohmann::json()), m)
                                : antwort->value("updated", nlohmann::json()).is_object() &&
                                      (*antwort)["updated"].contains(m);
    if (!bestaetigt)
        return std::unexpected(
            jmap_protokollfehler("Ordneraktion wurde vom Server nicht bestätigt"));
    if (action == "delete") return std::optional<std::string>();
    // The id is made from the mailbox id, not from name or parent, so it outlasts a rename or a
    // move.
    return std::optional<std::string>(std::string(folder_id));
}

// Takes all messages out of the folder, batch by batch. Messages that lie in other folders too are
// only detached from this one. An empty folder succeeds without any change being sent.
core::BackendResult<void> JmapAdapter::empty_folder(std::string_view folder_id) {
    auto s = sitzung();
    if (!s) return std::unexpected(std::move(s.error()));
    auto k = kennung_pruefen(*s, folder_id);
    if (!k) return std::unexpected(std::move(k.error()));
    const std::string& m = k->folder;
    // All ids are collected before the first removal, so the removals cannot shift the positions
    // of the paged query.
    auto ids = jmap_mails_aufzaehlen(zugang_, *s, {{"inMailbox", m}});
    if (!ids) return std::unexpected(std::move(ids.error()));
    // Each batch is read with a get and changed with a set, so it has to fit both limits: with 500
    // and 200 it is 200.
    const auto stapel = std::min(s->max_objects_in_get, s->max_objects_in_set);
    for (std::size_t ab = 0; ab < ids->size(); ab += stapel) {
        const auto bis = std::min<std::size_t>(ids->size(), ab + stapel);
        const std::vector<std::string> teil(ids->begin() + static_cast<std::ptrdiff_t>(ab),
                                            ids->begin() + static_cast<std::ptrdiff_t>(bis));
        auto antwort = jmap_methode_aufrufen(zugang_, *s, "Email/get",
                                             {{"ids", teil}, {"properties", {"id", "mailboxIds"}}});
        if (!antwort) return std::unexpected(std::move(antwort.error()));
        auto liste = jmap_liste_holen(*antwort, "list");
        if (!liste) return std::unexpected(std::move(liste.error()));
        auto fehlt = jmap_liste_holen(*antwort, "notFound");
        if (!fehlt) return std::unexpected(std::move(fehlt.error()));
        const auto& l = **liste;
        // Checks both directions. Each requested message must be either returned or reported as
        // not found, and nothing may come back that was not requested. Without the second half a
        // stray entry in the answer could lead to the deletion of a message outside this batch.
        const bool passend =
            std::all_of(teil.begin(), teil.end(),
                        [&](const std::string& id) {
                            return enthaelt_text(**fehlt, id) ||
                                   std::any_of(l.begin(), l.end(), [&](const auto& e) {
                                       return e.is_object() &&
                                              e.value("id", nlohmann::json()) == id;
                                   });
                        }) &&
            std::all_of(l.begin(), l.end(), [&](const auto& e) {
                return e.is_object() && e.contains("id") && e["id"].is_string() &&
                       std::find(teil.begin(), teil.end(), e["id"].template get<std::string>()) !=
                           teil.end();
            });
        if (!passend)
            return std::unexpected(
                jmap_protokollfehler("Nachrichtenbestand zum Leeren ist unvollständig"));
        // Created explicitly as array and object, so that an empty one is sent as [] or {} and not
        // as null.
        nlohmann::json zerstoeren = nlohmann::json::array();
        nlohmann::json aendern = nlohmann::json::object();
        for (const auto& e : l) {
            auto id = jmap_text_holen(e, "id");
            if (!id) return std::unexpected(std::move(id.error()));
            const auto zuordnung = e.find("mailboxIds");
            if (zuordnung == e.end() || !zuordnung->is_object()) {
                return std::unexpected(jmap_protokollfehler("Ordnerzuordnung fehlt"));
            }
            // Moved elsewhere since the query, so it is no longer this folder's to clear.
            if (!zuordnung->contains(m)) continue;
            // With {"m1": true} the folder m1 is the message's only place, and it is destroyed.
            // With m1 and m2 it stays in m2 and only the entry for m1 is removed.
            if (zuordnung->size() == 1) {
                zerstoeren.push_back(*id);
            } else {
                // Setting a path to null removes just that entry and leaves the other folders
                // alone. The id is one step of a JSON pointer here, so a slash or tilde in it has
                // to be masked.
                aendern[*id] = {{"mailboxIds/" + json_zeiger_maskieren(m), nullptr}};
            }
        }
        if (zerstoeren.empty() && aendern.empty()) continue;
        // The state belongs to the get just evaluated. It is read anew in each batch, because the
        // previous batch's set has moved it on.
        auto zustand = jmap_text_holen(*antwort, "state");
        if (!zustand) return std::unexpected(std::move(zustand.error()));
        // ifInState makes the server reject the whole set if any mail has changed since the get.
        // Otherwise a message filed into a second folder in the meantime would be destroyed for
        // good on outdated information.
        auto gesetzt = jmap_methode_aufrufen(
            zugang_, *s, "Email/set",
            {{"ifInState", *zustand}, {"destroy", zerstoeren}, {"update", aendern}});
        if (!gesetzt) return std::unexpected(std::move(gesetzt.error()));
        const auto& zerstoert = gesetzt->value("destroyed", nlohmann::json());
        const auto& geaendert = gesetzt->value("updated", nlohmann::json());
        // Both kinds have to be confirmed id by id; a message missing from either list counts as a
        // failure.
        bool ok = std::all_of(zerstoeren.begin(), zerstoeren.end(), [&](const auto& id) {
            return enthaelt_text(zerstoert, id.template get<std::string>());
        });
        for (const auto& [id, _] : aendern.items())
            ok = ok && geaendert.is_object() && geaendert.contains(id);
        // Earlier batches, and the confirmed part of this one, are already carried out and are not
        // undone, so the caller has to reload before going on.
        if (!ok)
            return std::unexpected(jmap_protokollfehler(
                "Ordner konnte nur teilweise geleert werden; Bestand neu laden"));
    }
    return {};
}

}  // namespace kelvo::jmap

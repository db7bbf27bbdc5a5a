/*
 * Answers core::Backend calls from public members that the test fills, and keeps what it was sent
 * in others that the test reads afterwards. Operations that can be made to fail pass through
 * pruefen, which notes the call and looks up a planted error; arguments are normally recorded only
 * once that check is passed. Saves and moves take their answer from antwort_fuer, with one counter
 * for all kinds. What is saved does not flow into the PIM lists, so a test that wants to see a
 * change in the next listing sets it itself. The members are plain and unlocked: read them when no
 * call is running.
 */
#pragma once

// For the application API's tests only: a provider whose folder, rule,
// auto-reply and PIM answers the test sets directly, that records what it
// was asked and fails where the test says. It also takes PIM changes: saves
// and moves answer a set id, the id sent, or (as CalDAV and CardDAV do) a new
// id on every call. (Mail feeds and the outbox are the sync engine's test
// mailbox, sync/test_postfach.hpp.) Header only.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/backend.hpp"

namespace kelvo::app::test {

class TestAnbieter final : public core::Backend {
  public:
    // Mail only by default; tests of the PIM kinds assign volle_faehigkeiten() or their own set.
    core::Faehigkeiten faehigkeiten{.mail = true};
    // The answer of can_rename_note_folders. change_folder does not consult it.
    bool ordneraenderungen = true;

    // create_folder appends here, so a new folder shows up in the next listing, unless
    // ordner_nachher replaces the list.
    std::vector<core::Folder> ordner;
    // The folder list after a change, when the test wants it different, or
    // the error of listing it.
    std::optional<std::vector<core::Folder>> ordner_nachher;
    // Takes precedence over ordner_nachher when both are set.
    std::optional<core::BackendError> ordner_nachher_fehler;
    // Ids of the folders emptied; a call that failed leaves no entry.
    std::vector<std::string> geleert;
    // One successful change_folder call. name and parent stay unset when the caller gave none, so
    // a test can tell that from an empty text.
    struct Aenderung {
        std::string id, aktion;
        std::optional<std::string> name, parent;
    };
    std::vector<Aenderung> aenderungen;
    // What change_folder answers on success, whatever the action was; unset means no id is
    // reported back.
    std::optional<std::string> geaenderte_id;

    // save_rule appends to this list, but delete_rule leaves it as it is.
    std::vector<core::Posteingangsregel> regeln;
    std::vector<std::string> geloeschte_regeln;
    core::Abwesenheit abwesenheit;
    // Each successful setting in order, while abwesenheit holds just the latest.
    std::vector<core::Abwesenheit> gesetzte_abwesenheit;

    // Folder id -> the estimate `estimate_folder` answers (none: no estimate).
    std::map<std::string, std::uint64_t> schaetzungen;

    // The same answer for each fetch, whichever ids were asked for.
    std::vector<core::Item> abruf_antwort;
    // One list of ids per call, failed calls included.
    std::vector<std::vector<std::string>> abrufe;
    core::AttachmentContent anhang;
    // Runs first in every attachment download (on the caller's thread): lets a test hold a
    // download in flight.
    std::function<void()> vor_anhang;

    std::vector<core::PimOrdner> kontaktordner, aufgabenordner, notizordner;
    std::map<std::string, std::vector<core::Contact>> kontakte;  // by address book
    // Returned whole by list_events; the time range asked for is ignored.
    core::KalenderAuszug termine;
    std::vector<core::Task> aufgaben;
    std::vector<core::Note> notizen;

    // --- PIM changes ---
    // The account the provider reports its new folders under.
    std::string konto = "a";
    // The id every save and move answers; none: the id sent, or "neu-<n>"
    // for a new item.
    std::optional<std::string> antwort_id;
    // Every save and move answers a new id "v<n>", whatever was sent.
    bool neue_id_je_speichern = false;
    // What `get_event` finds, by id.
    std::map<std::string, core::CalendarEvent> einzeltermine;
    // What was saved, in order, as sent.
    std::vector<core::CalendarEvent> gespeicherte_termine;
    // Kept apart from aufgaben: list_tasks goes on answering the prepared list after a save.
    std::vector<core::Task> gespeicherte_aufgaben;
    std::vector<core::Note> gespeicherte_notizen;
    std::vector<core::Contact> gespeicherte_kontakte;
    // Deletions of items and folders: the operation, the id and, for a
    // contact, its address book.
    struct Loeschung {
        // ordner is empty for the operations other than delete_contact.
        std::string op, id, ordner;
        // Lets a test compare the whole list of records in one check.
        friend bool operator==(const Loeschung&, const Loeschung&) = default;
    };
    std::vector<Loeschung> loeschungen;
    // One successful move. von is the place the caller named, not one looked up here.
    struct Verschiebung {
        std::string op, id, von, nach;
        friend bool operator==(const Verschiebung&, const Verschiebung&) = default;
    };
    std::vector<Verschiebung> verschiebungen;
    // One successful reply to an invitation, with the arguments as they came in.
    struct Antwort {
        std::string id;
        core::Einladungsantwort antwort = core::Einladungsantwort::zusagen;
        std::optional<std::string> kommentar;
        bool senden = false;
    };
    std::vector<Antwort> einladungsantworten;
    std::vector<std::string> angelegte_ordner;  // names, as sent

    // Operation name ("list_folders", "empty_folder", …) -> the error of its next calls.
    std::map<std::string, core::BackendError> fehler;
    // Every operation called, in order.
    std::vector<std::string> aufrufe;

    // Failed calls count too, because the name is noted before the error is looked up.
    [[nodiscard]] int anzahl(const std::string& op) const {
        int n = 0;
        // The comparison yields a bool, which adds 1 for a match and 0 otherwise.
        for (const auto& a : aufrufe) n += a == op;
        return n;
    }

    [[nodiscard]] core::Faehigkeiten capabilities() const override { return faehigkeiten; }

    core::BackendResult<std::vector<core::Folder>> list_folders() override {
        if (auto f = pruefen("list_folders")) return std::unexpected(*f);
        // The switch to the later answers hangs on change_folder having been called, not on its
        // success: once aufrufe holds the name, even from a failed call, the count is above 0.
        if (anzahl("change_folder") > 0 && ordner_nachher_fehler)
            return std::unexpected(*ordner_nachher_fehler);
        if (anzahl("change_folder") > 0 && ordner_nachher) return *ordner_nachher;
        return ordner;
    }
    // Answers an empty batch, since this provider feeds no mail.
    core::BackendResult<core::SyncBatch> sync_folder(std::string_view, core::SyncAnfrage) override {
        if (auto f = pruefen("sync_folder")) return std::unexpected(*f);
        return core::SyncBatch{};
    }
    // The return type has no room for an error, so the call is noted directly and an entry in
    // fehler has no effect on it.
    std::optional<std::uint64_t> estimate_folder(std::string_view id, core::SyncAnfrage) override {
        aufrufe.push_back("estimate_folder");
        // The map compares std::string keys, so the view has to be turned into one first.
        auto s = schaetzungen.find(std::string(id));
        if (s == schaetzungen.end()) return std::nullopt;
        return s->second;
    }
    core::BackendResult<std::vector<core::Item>> fetch_message(
        const std::vector<std::string>& ids) override {
        // Recorded before the check, so that a test also sees which ids a failed fetch asked for.
        abrufe.push_back(ids);
        if (auto f = pruefen("fetch_message")) return std::unexpected(*f);
        return abruf_antwort;
    }
    core::BackendResult<std::vector<core::MutationOutcome>> apply_mutation(
        std::vector<core::Mutation> mutations) override {
        if (auto f = pruefen("apply_mutation")) return std::unexpected(*f);
        // One Done per mutation, so that the answer matches the request in length: three mutations
        // give three outcomes.
        return std::vector<core::MutationOutcome>(mutations.size(), core::outcome::Done{});
    }
    core::BackendResult<std::unique_ptr<core::ChangeSignal>> watch_changes(
        std::string_view) override {
        // Neither noted in aufrufe nor able to fail.
        return std::make_unique<core::StilleChangeSignal>();
    }
    core::BackendResult<void> empty_folder(std::string_view id) override {
        if (auto f = pruefen("empty_folder")) return std::unexpected(*f);
        geleert.emplace_back(id);
        return {};
    }
    core::BackendResult<core::Folder> create_folder(
        std::string_view name, std::optional<std::string_view> parent) override {
        if (auto f = pruefen("create_folder")) return std::unexpected(*f);
        core::Folder neu;
        // The id follows from the name: "Archiv" becomes "neu-Archiv". Creating the same name
        // twice therefore gives two entries with the same id.
        neu.id = "neu-" + std::string(name);
        neu.name = std::string(name);
        if (parent) neu.parent = std::string(*parent);
        neu.total = 7;  // whatever the provider reports; the view shows 0
        ordner.push_back(neu);
        return neu;
    }
    [[nodiscard]] bool can_rename_note_folders() const override { return ordneraenderungen; }
    core::BackendResult<std::optional<std::string>> change_folder(
        std::string_view id, std::string_view aktion, std::optional<std::string_view> name,
        std::optional<std::string_view> parent) override {
        if (auto f = pruefen("change_folder")) return std::unexpected(*f);
        // The views are copied into strings, because the record outlives the call.
        Aenderung a{std::string(id), std::string(aktion), std::nullopt, std::nullopt};
        if (name) a.name = std::string(*name);
        if (parent) a.parent = std::string(*parent);
        aenderungen.push_back(std::move(a));
        return geaenderte_id;
    }
    core::BackendResult<core::AttachmentContent> fetch_attachment(std::string_view,
                                                                  std::string_view) override {
        // Runs before the call is noted, so while the hook holds a download, aufrufe does not
        // contain it yet.
        if (vor_anhang) vor_anhang();
        if (auto f = pruefen("fetch_attachment")) return std::unexpected(*f);
        return anhang;
    }
    core::BackendResult<std::vector<core::Posteingangsregel>> list_rules() override {
        if (auto f = pruefen("list_rules")) return std::unexpected(*f);
        return regeln;
    }
    core::BackendResult<std::string> save_rule(core::Posteingangsregel r) override {
        if (auto f = pruefen("save_rule")) return std::unexpected(*f);
        // Replaces any id sent with one from the list length: with two rules present the next is
        // "r3". A rule saved again is appended, not replaced.
        r.id = "r" + std::to_string(regeln.size() + 1);
        regeln.push_back(r);
        return r.id;
    }
    core::BackendResult<void> delete_rule(std::string_view id) override {
        if (auto f = pruefen("delete_rule")) return std::unexpected(*f);
        // Records the id only; the rule stays in regeln and in the next list_rules answer.
        geloeschte_regeln.emplace_back(id);
        return {};
    }
    core::BackendResult<core::Abwesenheit> get_auto_reply() override {
        if (auto f = pruefen("get_auto_reply")) return std::unexpected(*f);
        return abwesenheit;
    }
    core::BackendResult<void> set_auto_reply(const core::Abwesenheit& a) override {
        if (auto f = pruefen("set_auto_reply")) return std::unexpected(*f);
        gesetzte_abwesenheit.push_back(a);
        // A later get_auto_reply answers what was set last.
        abwesenheit = a;
        return {};
    }
    core::BackendResult<std::vector<core::PimOrdner>> list_contact_folders() override {
        if (auto f = pruefen("list_contact_folders")) return std::unexpected(*f);
        return kontaktordner;
    }
    core::BackendResult<std::vector<core::Contact>> list_contacts_in(
        std::string_view buch) override {
        if (auto f = pruefen("list_contacts_in")) return std::unexpected(*f);
        auto k = kontakte.find(std::string(buch));
        // An address book without an entry counts as empty, not as an error.
        return k == kontakte.end() ? std::vector<core::Contact>{} : k->second;
    }
    core::BackendResult<core::KalenderAuszug> list_events(std::int64_t, std::int64_t) override {
        if (auto f = pruefen("list_events")) return std::unexpected(*f);
        return termine;
    }
    core::BackendResult<std::vector<core::PimOrdner>> list_task_folders() override {
        if (auto f = pruefen("list_task_folders")) return std::unexpected(*f);
        return aufgabenordner;
    }
    core::BackendResult<std::vector<core::Task>> list_tasks() override {
        if (auto f = pruefen("list_tasks")) return std::unexpected(*f);
        return aufgaben;
    }
    core::BackendResult<std::vector<core::PimOrdner>> list_note_folders() override {
        if (auto f = pruefen("list_note_folders")) return std::unexpected(*f);
        return notizordner;
    }
    core::BackendResult<std::vector<core::Note>> list_notes() override {
        if (auto f = pruefen("list_notes")) return std::unexpected(*f);
        return notizen;
    }

    core::BackendResult<void> respond_invitation(std::string_view id,
                                                 core::Einladungsantwort antwort,
                                                 std::optional<std::string_view> kommentar,
                                                 bool senden) override {
        if (auto f = pruefen("respond_invitation")) return std::unexpected(*f);
        // A missing comment is recorded as none, distinct from an empty one.
        einladungsantworten.push_back(
            {std::string(id), antwort,
             kommentar ? std::optional<std::string>(*kommentar) : std::nullopt, senden});
        return {};
    }
    core::BackendResult<std::string> save_task(const core::Task& t) override {
        // Comes first, so a failed save is neither recorded nor counted for the next id.
        if (auto f = pruefen("save_task")) return std::unexpected(*f);
        gespeicherte_aufgaben.push_back(t);
        return antwort_fuer(t.id);
    }
    core::BackendResult<void> delete_task(const core::Task& t) override {
        return loeschen("delete_task", t.id);
    }
    core::BackendResult<core::PimOrdner> create_task_folder(std::string_view name) override {
        return ordner_anlegen("create_task_folder", name);
    }
    core::BackendResult<void> delete_task_folder(std::string_view id) override {
        return loeschen("delete_task_folder", id);
    }
    core::BackendResult<std::string> move_task(const core::Task& t,
                                               std::string_view nach) override {
        // The origin is taken from the task as sent; a test that checks it must fill in
        // collection.
        return verschieben("move_task", t.id, t.collection, nach);
    }
    core::BackendResult<std::string> save_note(const core::Note& n) override {
        if (auto f = pruefen("save_note")) return std::unexpected(*f);
        gespeicherte_notizen.push_back(n);
        return antwort_fuer(n.id);
    }
    core::BackendResult<void> delete_note(std::string_view id) override {
        return loeschen("delete_note", id);
    }
    core::BackendResult<core::PimOrdner> create_note_folder(std::string_view name) override {
        return ordner_anlegen("create_note_folder", name);
    }
    core::BackendResult<void> delete_note_folder(std::string_view id) override {
        return loeschen("delete_note_folder", id);
    }
    core::BackendResult<std::string> move_note(const core::Note& n,
                                               std::string_view nach) override {
        // As with tasks, the origin comes from the note itself, here from its ordner.
        return verschieben("move_note", n.id, n.ordner, nach);
    }
    core::BackendResult<std::string> save_event(const core::CalendarEvent& e) override {
        if (auto f = pruefen("save_event")) return std::unexpected(*f);
        gespeicherte_termine.push_back(e);
        return antwort_fuer(e.id);
    }
    core::BackendResult<std::optional<core::CalendarEvent>> get_event(
        std::string_view id) override {
        if (auto f = pruefen("get_event")) return std::unexpected(*f);
        auto t = einzeltermine.find(std::string(id));
        // An unknown id is a success without an event. To get an error, plant one for "get_event".
        if (t == einzeltermine.end()) return std::optional<core::CalendarEvent>();
        return t->second;
    }
    core::BackendResult<void> delete_event(std::string_view id) override {
        return loeschen("delete_event", id);
    }
    core::BackendResult<std::string> save_contact(const core::Contact& c) override {
        if (auto f = pruefen("save_contact")) return std::unexpected(*f);
        gespeicherte_kontakte.push_back(c);
        return antwort_fuer(c.id);
    }
    core::BackendResult<void> delete_contact(std::string_view id, std::string_view buch) override {
        return loeschen("delete_contact", id, buch);
    }
    core::BackendResult<std::string> move_contact(std::string_view id, std::string_view von,
                                                  std::string_view nach) override {
        // Contacts are moved by id, so the origin is a separate argument here.
        return verschieben("move_contact", id, von, nach);
    }

  private:
    // Successful saves and moves so far, across tasks, notes, events and contacts.
    int gezaehlt_ = 0;

    // Picks the id in a fixed order: a fresh "v<n>" if asked for, then the set id, then the one
    // sent, then "neu-<n>". The counter rises on each call, whichever branch answers: saving "t1"
    // returns "t1", and a new item saved next gets "neu-2", not "neu-1".
    std::string antwort_fuer(std::string_view gesendet) {
        ++gezaehlt_;
        if (neue_id_je_speichern) return "v" + std::to_string(gezaehlt_);
        if (antwort_id) return *antwort_id;
        if (!gesendet.empty()) return std::string(gesendet);
        return "neu-" + std::to_string(gezaehlt_);
    }
    // Shared by the deletions of PIM items and folders; op serves both as the key into fehler and
    // as the label of the record. The parameter ordner hides the member of that name.
    core::BackendResult<void> loeschen(const std::string& op, std::string_view id,
                                       std::string_view ordner = {}) {
        if (auto f = pruefen(op)) return std::unexpected(*f);
        loeschungen.push_back({op, std::string(id), std::string(ordner)});
        return {};
    }
    // Records the move, then answers like a save, so a move can also hand out a new id.
    core::BackendResult<std::string> verschieben(const std::string& op, std::string_view id,
                                                 std::string_view von, std::string_view nach) {
        if (auto f = pruefen(op)) return std::unexpected(*f);
        verschiebungen.push_back({op, std::string(id), std::string(von), std::string(nach)});
        return antwort_fuer(id);
    }
    // Shared by the task and note folders. "Einkauf" gives the id "ordner-Einkauf" under konto.
    // The folder is not added to aufgabenordner or notizordner.
    core::BackendResult<core::PimOrdner> ordner_anlegen(const std::string& op,
                                                        std::string_view name) {
        if (auto f = pruefen(op)) return std::unexpected(*f);
        angelegte_ordner.emplace_back(name);
        return core::PimOrdner{"ordner-" + std::string(name), konto, std::string(name), false};
    }

    // Notes the call, then returns a copy of the error planted under op, if there is one. The
    // entry stays in the map, so later calls fail as well until the test removes it; a name that
    // matches no operation has no effect.
    std::optional<core::BackendError> pruefen(const std::string& op) {
        aufrufe.push_back(op);
        auto f = fehler.find(op);
        if (f == fehler.end()) return std::nullopt;
        return f->second;
    }
};

// Mail and every PIM kind with changes and folders: a provider that keeps all a tool can ask.
inline core::Faehigkeiten volle_faehigkeiten() {
    // Designated initializers must follow the order of declaration in Faehigkeiten; fields not
    // named keep their defaults.
    return {.mail = true,
            .kalender = true,
            .kontakte = true,
            .aufgaben = true,
            .notizen = true,
            .aenderungen = true,
            .mailordner_anlegen = true,
            .pim_ordner_anlegen = true};
}

// Builds a folder for the list of TestAnbieter; with an id alone it is a top-level folder of role
// other with a total of 0.
inline core::Folder ordner(std::string id, core::FolderRole rolle = core::FolderRole::other,
                           std::optional<std::string> parent = std::nullopt, std::string name = {},
                           std::uint32_t total = 0) {
    core::Folder f;
    f.id = std::move(id);
    // Without a name the id is shown as the name. It is read from f.id because id has already been
    // moved from.
    f.name = name.empty() ? f.id : std::move(name);
    f.parent = std::move(parent);
    f.role = rolle;
    f.total = total;
    return f;
}

}  // namespace kelvo::app::test

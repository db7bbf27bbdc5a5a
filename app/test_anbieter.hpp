#pragma once

// For the application API's tests only: a provider whose folder, rule,
// auto-reply and PIM answers the test sets directly, that records what it
// was asked and fails where the test says. (Mail feeds and the outbox are
// the sync engine's test mailbox, sync/test_postfach.hpp.) Header only.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/backend.hpp"

namespace kelvo::app::test {

class TestAnbieter final : public core::Backend {
  public:
    core::Faehigkeiten faehigkeiten{.mail = true};
    bool ordneraenderungen = true;

    std::vector<core::Folder> ordner;
    // The folder list after a change, when the test wants it different, or
    // the error of listing it.
    std::optional<std::vector<core::Folder>> ordner_nachher;
    std::optional<core::BackendError> ordner_nachher_fehler;
    std::vector<std::string> geleert;
    struct Aenderung {
        std::string id, aktion;
        std::optional<std::string> name, parent;
    };
    std::vector<Aenderung> aenderungen;
    std::optional<std::string> geaenderte_id;

    std::vector<core::Posteingangsregel> regeln;
    std::vector<std::string> geloeschte_regeln;
    core::Abwesenheit abwesenheit;
    std::vector<core::Abwesenheit> gesetzte_abwesenheit;

    // Folder id -> the estimate `estimate_folder` answers (none: no estimate).
    std::map<std::string, std::uint64_t> schaetzungen;

    std::vector<core::Item> abruf_antwort;
    std::vector<std::vector<std::string>> abrufe;
    core::AttachmentContent anhang;

    std::vector<core::PimOrdner> kontaktordner, aufgabenordner, notizordner;
    std::map<std::string, std::vector<core::Contact>> kontakte;  // by address book
    core::KalenderAuszug termine;
    std::vector<core::Task> aufgaben;
    std::vector<core::Note> notizen;

    // Operation name ("list_folders", "empty_folder", …) -> the error of its next calls.
    std::map<std::string, core::BackendError> fehler;
    // Every operation called, in order.
    std::vector<std::string> aufrufe;

    [[nodiscard]] int anzahl(const std::string& op) const {
        int n = 0;
        for (const auto& a : aufrufe) n += a == op;
        return n;
    }

    [[nodiscard]] core::Faehigkeiten capabilities() const override { return faehigkeiten; }

    core::BackendResult<std::vector<core::Folder>> list_folders() override {
        if (auto f = pruefen("list_folders")) return std::unexpected(*f);
        if (anzahl("change_folder") > 0 && ordner_nachher_fehler)
            return std::unexpected(*ordner_nachher_fehler);
        if (anzahl("change_folder") > 0 && ordner_nachher) return *ordner_nachher;
        return ordner;
    }
    core::BackendResult<core::SyncBatch> sync_folder(std::string_view, core::SyncAnfrage) override {
        if (auto f = pruefen("sync_folder")) return std::unexpected(*f);
        return core::SyncBatch{};
    }
    std::optional<std::uint64_t> estimate_folder(std::string_view id, core::SyncAnfrage) override {
        aufrufe.push_back("estimate_folder");
        auto s = schaetzungen.find(std::string(id));
        if (s == schaetzungen.end()) return std::nullopt;
        return s->second;
    }
    core::BackendResult<std::vector<core::Item>> fetch_message(
        const std::vector<std::string>& ids) override {
        abrufe.push_back(ids);
        if (auto f = pruefen("fetch_message")) return std::unexpected(*f);
        return abruf_antwort;
    }
    core::BackendResult<std::vector<core::MutationOutcome>> apply_mutation(
        std::vector<core::Mutation> mutations) override {
        if (auto f = pruefen("apply_mutation")) return std::unexpected(*f);
        return std::vector<core::MutationOutcome>(mutations.size(), core::outcome::Done{});
    }
    core::BackendResult<std::unique_ptr<core::ChangeSignal>> watch_changes(
        std::string_view) override {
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
        Aenderung a{std::string(id), std::string(aktion), std::nullopt, std::nullopt};
        if (name) a.name = std::string(*name);
        if (parent) a.parent = std::string(*parent);
        aenderungen.push_back(std::move(a));
        return geaenderte_id;
    }
    core::BackendResult<core::AttachmentContent> fetch_attachment(std::string_view,
                                                                  std::string_view) override {
        if (auto f = pruefen("fetch_attachment")) return std::unexpected(*f);
        return anhang;
    }
    core::BackendResult<std::vector<core::Posteingangsregel>> list_rules() override {
        if (auto f = pruefen("list_rules")) return std::unexpected(*f);
        return regeln;
    }
    core::BackendResult<std::string> save_rule(core::Posteingangsregel r) override {
        if (auto f = pruefen("save_rule")) return std::unexpected(*f);
        r.id = "r" + std::to_string(regeln.size() + 1);
        regeln.push_back(r);
        return r.id;
    }
    core::BackendResult<void> delete_rule(std::string_view id) override {
        if (auto f = pruefen("delete_rule")) return std::unexpected(*f);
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

  private:
    std::optional<core::BackendError> pruefen(const std::string& op) {
        aufrufe.push_back(op);
        auto f = fehler.find(op);
        if (f == fehler.end()) return std::nullopt;
        return f->second;
    }
};

inline core::Folder ordner(std::string id, core::FolderRole rolle = core::FolderRole::other,
                           std::optional<std::string> parent = std::nullopt, std::string name = {},
                           std::uint32_t total = 0) {
    core::Folder f;
    f.id = std::move(id);
    f.name = name.empty() ? f.id : std::move(name);
    f.parent = std::move(parent);
    f.role = rolle;
    f.total = total;
    return f;
}

}  // namespace kelvo::app::test

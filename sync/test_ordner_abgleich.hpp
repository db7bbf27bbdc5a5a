#pragma once

// For the folder sync tests: a provider that answers from a script, for feeds the test mailbox
// does not produce, mails and changes, and one step of the pass.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>

#include "store/abgleich.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/outbox.hpp"
#include "sync/auftrag.hpp"
#include "sync/ordner_abgleich.hpp"
#include "sync/test_hilfen.hpp"

namespace kelvo::sync::abgleichtest {

// A provider that answers from a script, for feeds the test mailbox does not produce.
struct Skript final : core::Backend {
    std::function<core::BackendResult<core::SyncBatch>(const core::SyncAnfrage&)> seite;
    std::function<core::BackendResult<std::vector<core::Item>>(const std::vector<std::string>&)>
        abruf = [](const std::vector<std::string>&) { return std::vector<core::Item>{}; };
    std::vector<core::SyncAnfrage> anfragen;
    std::vector<std::vector<std::string>> abrufe;

    core::Faehigkeiten capabilities() const override { return {}; }
    core::BackendResult<std::vector<core::Folder>> list_folders() override {
        return std::vector<core::Folder>{};
    }
    core::BackendResult<core::SyncBatch> sync_folder(std::string_view,
                                                     core::SyncAnfrage a) override {
        anfragen.push_back(a);
        return seite(a);
    }
    core::BackendResult<std::vector<core::Item>> fetch_message(
        const std::vector<std::string>& ids) override {
        abrufe.push_back(ids);
        return abruf(ids);
    }
    core::BackendResult<std::vector<core::MutationOutcome>> apply_mutation(
        std::vector<core::Mutation>) override {
        return std::vector<core::MutationOutcome>{};
    }
    core::BackendResult<std::unique_ptr<core::ChangeSignal>> watch_changes(
        std::string_view) override {
        return std::make_unique<core::StilleChangeSignal>();
    }
};

inline core::Change upsert(const core::Message& m) {
    return core::change::Upsert{m.id, core::Item{m}};
}

inline core::Message stub(std::string id) {
    core::Message m;
    m.id = std::move(id);
    m.account = "a";
    m.folder = "INBOX";
    return m;
}

// The page after the token `a` of a folder of `n` mails "m0" … listed 100 a
// page, their mail left to a fetch; the token is the number handed out.
inline core::SyncBatch hunderter_seite(int n, const core::SyncAnfrage& a) {
    const int von = a.stand ? std::stoi(*a.stand) : 0;
    const int bis = std::min(von + 100, n);
    std::vector<core::Change> changes;
    for (int i = von; i < bis; ++i)
        changes.push_back(core::change::Upsert{"m" + std::to_string(i), std::nullopt});
    return core::SyncBatch{std::move(changes), std::to_string(bis), bis < n, von == 0};
}

// The number of a mail id "m<n>" as `hunderter_seite` names them.
inline int nummer(const std::string& id) { return std::stoi(id.substr(1)); }

inline SyncOutcome laufen(Kontext& ctx, std::string_view folder = "INBOX", bool searchable = true,
                          std::optional<std::int64_t> cutoff = std::nullopt,
                          std::int64_t now = 5'000) {
    auto o = sync_folder_step(cutoff, ctx, folder, now, searchable);
    EXPECT_TRUE(o) << (o ? "" : o.error().text());
    return o ? std::move(*o) : SyncOutcome{};
}

}  // namespace kelvo::sync::abgleichtest

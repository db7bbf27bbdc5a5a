#pragma once

// A search index of our own behind `Suchpflege`, for tests of the sync
// engine and of its callers (never part of the product): it keeps the set of
// indexed document keys, what was removed, and how often it was committed,
// and can be told to fail. Header only, free of GoogleTest.

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend.hpp"
#include "store/mail/einbettung.hpp"
#include "store/mail/nachrichten.hpp"
#include "sync/mail_move_refresh.hpp"

namespace kelvo::sync::test {

class TestSuchindex final : public Suchpflege {
  public:
    // Keys of the documents visible after the last commit, and those written since.
    std::set<std::string> sichtbar;
    std::set<std::string> offen;
    std::vector<std::string> entfernt;  // every removal, in order
    std::size_t commits = 0;
    bool scheitern = false;  // every operation fails with "Volltextindex: kaputt"

    std::expected<void, RefreshError> nachrichten_aktualisieren(store::Store& store,
                                                                std::string_view account,
                                                                const std::vector<std::string>& ids,
                                                                bool searchable) override {
        if (scheitern) return std::unexpected(RefreshError::aus_index("Volltextindex: kaputt"));
        for (const auto& id : ids) {
            const std::string key = core::join_with_slash(account, id);
            if (!searchable) {
                if (auto r = entfernen(key); !r) return r;
                auto q = store::store_delete_embed_queue_entry(store, key);
                if (!q) return std::unexpected(RefreshError::aus_store(q.error()));
                continue;
            }
            auto m = store::store_get_message(store, account, id);
            if (!m) return std::unexpected(RefreshError::aus_store(m.error()));
            if (*m) offen.insert(key);
        }
        return {};
    }

    std::expected<void, RefreshError> entfernen(std::string_view doc_key) override {
        if (scheitern) return std::unexpected(RefreshError::aus_index("Volltextindex: kaputt"));
        offen.erase(std::string(doc_key));
        entfernt.emplace_back(doc_key);
        geloescht_.insert(std::string(doc_key));
        return {};
    }

    std::expected<void, RefreshError> commit() override {
        if (scheitern) return std::unexpected(RefreshError::aus_index("Volltextindex: kaputt"));
        for (const auto& k : geloescht_) sichtbar.erase(k);
        sichtbar.insert(offen.begin(), offen.end());
        offen.clear();
        geloescht_.clear();
        ++commits;
        return {};
    }

  private:
    std::set<std::string> geloescht_;
};

}  // namespace kelvo::sync::test

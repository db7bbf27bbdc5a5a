#pragma once

// notmuch through its library, in the benchmark's own process: the reference of the search
// figures (grosses_postfach.cpp, notmuchzeit/).

#include <notmuch.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvo::bench {

[[noreturn]] inline void notmuch_abbruch(const std::string& text) {
    std::fprintf(stderr, "notmuch: %s\n", text.c_str());
    std::exit(1);
}

// notmuch's database, opened once for every query figure.
class Notmuch {
  public:
    explicit Notmuch(const std::filesystem::path& konfiguration) {
        char* meldung = nullptr;
        if (notmuch_database_open_with_config(nullptr, NOTMUCH_DATABASE_MODE_READ_ONLY,
                                              konfiguration.c_str(), nullptr, &db_,
                                              &meldung) != NOTMUCH_STATUS_SUCCESS) {
            const std::string text = meldung ? meldung : "?";
            std::free(meldung);
            notmuch_abbruch("notmuch öffnen: " + text);
        }
    }
    ~Notmuch() { notmuch_database_destroy(db_); }
    Notmuch(const Notmuch&) = delete;
    Notmuch& operator=(const Notmuch&) = delete;

    // The count and the ids of the first `limit` messages of `abfrage` in
    // `ordnung` (newest first, or the engine's own order).
    std::uint32_t zahl_und_erste(const std::string& abfrage, int limit,
                                 notmuch_sort_t ordnung = NOTMUCH_SORT_NEWEST_FIRST) {
        notmuch_query_t* q = notmuch_query_create(db_, abfrage.c_str());
        if (!q) notmuch_abbruch("notmuch: keine Abfrage");
        notmuch_query_set_sort(q, ordnung);
        unsigned zahl = 0;
        if (notmuch_query_count_messages(q, &zahl) != NOTMUCH_STATUS_SUCCESS)
            notmuch_abbruch("notmuch count: " + abfrage);
        notmuch_messages_t* liste = nullptr;
        if (notmuch_query_search_messages(q, &liste) != NOTMUCH_STATUS_SUCCESS)
            notmuch_abbruch("notmuch search: " + abfrage);
        std::vector<std::string> ids;
        for (int k = 0; k < limit && notmuch_messages_valid(liste);
             ++k, notmuch_messages_move_to_next(liste)) {
            notmuch_message_t* m = notmuch_messages_get(liste);
            ids.emplace_back(notmuch_message_get_message_id(m));
            notmuch_message_destroy(m);
        }
        notmuch_query_destroy(q);
        return zahl;
    }

  private:
    notmuch_database_t* db_ = nullptr;
};

}  // namespace kelvo::bench

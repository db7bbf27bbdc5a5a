#pragma once

// For the link protection's tests: a state in a temporary folder, rows read
// back as sqlite3 prints them, and a list seeded straight into the database.

#include <string>
#include <string_view>
#include <vector>

#include "app/linkschutz/datenbank.hpp"
#include "app/linkschutz/normalform.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::app::test {

struct Linkschutzordner {
    platform::test::Testordner ordner;
    std::shared_ptr<Linkschutz> linkschutz = linkschutz_neu(ordner.pfad());

    store::Verbindung db() const {
        auto v = linkschutz_db_oeffnen(*linkschutz);
        if (!v) throw std::runtime_error(v.error());
        return std::move(*v);
    }

    // Rows joined by "\n", columns by "|", NULL as "".
    std::string text(std::string_view sql) const {
        auto v = db();
        auto a = v.vorbereiten(sql);
        if (!a) throw std::runtime_error(a.error().text());
        std::string aus;
        for (;;) {
            auto s = a->schritt();
            if (!s) throw std::runtime_error(s.error().text());
            if (!*s) break;
            if (!aus.empty()) aus += '\n';
            const auto z = a->zeile();
            for (int i = 0; i < z.spalten(); ++i) {
                if (i > 0) aus += '|';
                aus += z.roh(i);
            }
        }
        return aus;
    }

    void ausfuehren(std::string_view sql) const {
        auto v = db();
        if (!v.stapel(sql)) throw std::runtime_error(std::string(sql));
    }

    // The links as an imported list of `entry_count` entries, refreshed at `zeit`.
    void liste(const std::vector<std::string>& links, std::int64_t zeit) const {
        auto v = db();
        std::int64_t id = 1;
        for (const auto& link : links) {
            const auto h = link_hash(link_normalform(link).value());
            if (!v.ausfuehren("INSERT INTO urls VALUES(?1, ?2)", store::Bytes{h.data(), h.size()},
                              id++))
                throw std::runtime_error(link);
        }
        if (!v.ausfuehren("UPDATE feed_state SET last_updated_at=?1, feed_updated_at=?1, "
                          "next_update_at=?2, entry_count=(SELECT COUNT(*) FROM urls)",
                          zeit, zeit + 21'600'000))
            throw std::runtime_error("feed_state");
    }
};

}  // namespace kelvo::app::test

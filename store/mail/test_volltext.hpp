#pragma once

// Helpers for the full-text search's tests: the plain statements' answers,
// which every faster path must give exactly.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/mail/fts_suche.hpp"
#include "store/mail/volltext.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::store::test {

// The count exactly as the plain statement gives it.
inline std::int64_t referenzzahl(Store& s, const std::string& ausdruck, const Suchbereich& b,
                                 const Suchfilter& f) {
    auto a = s.db().vorbereiten_einmalig(
        "SELECT COUNT(*) FROM mail_fts JOIN messages m ON m.rowid = mail_fts.rowid LEFT JOIN "
        "folders f ON f.account = m.account AND f.id = m.folder WHERE mail_fts MATCH ?1 AND (?2 "
        "= '' OR m.account = ?2) AND (?3 = '' OR m.folder = ?3) AND COALESCE(f.role, 'other') "
        "NOT IN ('trash', 'junk') AND (?4 IS NULL OR m.received_at >= ?4) AND (?5 IS NULL OR "
        "m.received_at <  ?5) AND (?6 = 0  OR m.has_attachments <> 0) AND (?7 = '' OR "
        "m.from_email = ?7)");
    EXPECT_TRUE(a);
    auto n = a->binden(ausdruck, b.konto, b.ordner, f.von_ms, f.bis_ms, f.nur_anhang, f.von_adresse)
                 .erste([](const Zeile& z) { return z.i64(0); });
    EXPECT_TRUE(n && *n);
    return n && *n ? **n : -1;
}

inline std::vector<MailTreffer> referenzsuche(Store& s, const std::string& ausdruck,
                                              const Suchbereich& b, const Suchfilter& f,
                                              std::uint32_t limit, bool nach_datum) {
    auto a = s.db().vorbereiten_einmalig(detail::mail_suche_sql(nach_datum));
    EXPECT_TRUE(a);
    auto t = a->binden(ausdruck, b.konto, b.ordner, f.von_ms, f.bis_ms, f.nur_anhang, f.von_adresse,
                       limit)
                 .alle(store_read_mail_treffer);
    EXPECT_TRUE(t);
    return t ? *t : std::vector<MailTreffer>{};
}

// Rows of mail text the snippets' small table still holds (0 when it was never made).
inline std::int64_t ausschnitt_text_uebrig(Store& s) {
    if (zahl(s, "SELECT count(*) FROM temp.sqlite_schema WHERE name = 'kelvo_ausschnitt'") == 0)
        return 0;
    return zahl(s, "SELECT count(*) FROM temp.kelvo_ausschnitt") +
           zahl(s, "SELECT count(*) FROM temp.kelvo_ausschnitt_text");
}

// Every note applied to the index file, as the index thread applies them.
inline void nachziehen(Store& s) {
    for (;;) {
        auto rest = store_volltext_anwenden(s, 1000, true);
        ASSERT_TRUE(rest) << rest.error().text();
        if (*rest == 0) return;
    }
}

// How many mails the whole mailbox's search finds.
inline std::int64_t gefunden(Store& s, const char* text) {
    auto n = store_count_mail_search_hits(s, text, Suchbereich::alles(), {});
    EXPECT_TRUE(n) << n.error().text();
    return n ? *n : -1;
}

// Two connections to one fresh database file holding the accounts a and b:
// what one changes, the other must see. The folder goes with them.
inline std::unique_ptr<Zwei> zwei_verbindungen() {
    auto z = std::make_unique<Zwei>();
    sql(z->a,
        "INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph'), ('b', 'B', 'b@x.de', "
        "'imap')");
    return z;
}

}  // namespace kelvo::store::test

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/mail/fts_suche.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::store {
namespace {

using test::nachricht;
using test::speicher_mit_konten;

std::vector<MailTreffer> referenzsuche(Store& s, std::string_view text, const Suchbereich& b,
                                       std::uint32_t limit, bool nach_datum) {
    auto a = s.db().vorbereiten_einmalig(detail::mail_suche_sql(nach_datum));
    EXPECT_TRUE(a);
    const auto ausdruck = mail_fts_ausdruck(text);
    if (!ausdruck) return {};
    auto t = a->binden(*ausdruck, b.konto, b.ordner, std::optional<std::int64_t>(),
                       std::optional<std::int64_t>(), false, std::string(), limit)
                 .alle(store_read_mail_treffer);
    EXPECT_TRUE(t);
    return t ? *t : std::vector<MailTreffer>{};
}

// Mail that a server received within a few seconds (a copied or imported
// mailbox): thousands of hits share one arrival time, so the newest are the
// lowest ids of that second, which the page index gives last; and more hits
// than the path that merges the match again serves.
TEST(FtsZeitgleich, VieleMailsEinerSekundeWieDieEinfachenAnweisungen) {
    auto s = speicher_mit_konten();
    for (int i = 0; i < 1500; ++i) {
        const std::string konto = i % 5 == 0 ? "b" : "a";
        auto m = nachricht("m" + std::to_string(i), i < 1200 ? 5000 : 6000, "inbox", konto);
        m.subject = i % 3 == 0 ? "Rechnung offen" : "Angebot";
        m.body_text = "Die Rechnung " + std::string(static_cast<std::size_t>(i % 7), 'x') +
                      (i % 4 == 0 ? " und noch eine Rechnung" : "");
        ASSERT_TRUE(store_upsert_message(s, m));
    }
    struct Fall {
        const char* name;
        const char* text;
        Suchbereich bereich;
    };
    const Fall faelle[] = {
        {"ein Wort im Postfach", "Rechnung", Suchbereich::postfach("a")},
        {"ein Wort überall", "Rechnung", Suchbereich::alles()},
        {"ein Präfix", "Rech", Suchbereich::postfach("a")},
        {"zwei Wörter", "Rechnung offen", Suchbereich::postfach("a")},
        {"kein Treffer", "Nirgendwo", Suchbereich::postfach("a")},
    };
    for (const auto& f : faelle) {
        for (std::uint32_t limit : {1u, 60u, 2000u}) {
            // By date first, so that the rank finds the hits the date kept.
            for (bool nach_datum : {true, false}) {
                SCOPED_TRACE(std::string(f.name) + ", limit " + std::to_string(limit) +
                             (nach_datum ? ", nach Datum" : ", nach Rang"));
                auto t = store_search_mail(s, f.text, f.bereich, {}, limit, nach_datum);
                ASSERT_TRUE(t) << t.error().text();
                EXPECT_EQ(*t, referenzsuche(s, f.text, f.bereich, limit, nach_datum));
            }
        }
    }
}

}  // namespace
}  // namespace kelvo::store

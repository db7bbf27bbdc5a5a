// The mail a folder's run holds at once: stapels cut by the bytes of their
// mail, and the fetches ahead of the store bounded by bytes, with large mails
// fetched by id and delivered in the pages themselves; small mails keep the
// full stapels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "sync/ordner_abgleich.hpp"
#include "sync/test_hilfen.hpp"
#include "sync/test_ordner_abgleich.hpp"

namespace kelvo::sync {
namespace {

using namespace abgleichtest;
using test::post;
using test::Umgebung;

struct Fall {
    const char* name;
    int mails;
    std::size_t text;   // bytes of each mail's text body
    std::size_t seite;  // changes a page
    bool in_der_seite;  // the pages carry the mail themselves
    // The stapels still reach AENDERUNGEN_JE_STAPEL (before the read-ahead that reaches the
    // feed's end, which cuts its own smaller).
    bool volle_stapel;
};

TEST(SyncPass, MailInFlightIsBoundedByBytes) {
    const Fall faelle[] = {
        {"grosse Post, einzeln abgerufen", 400, 128 << 10, 20, false, false},
        {"grosse Post in den Seiten", 400, 128 << 10, 20, true, false},
        {"kleine Post, einzeln abgerufen", 4'000, 100, 100, false, true},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        Umgebung u;
        Skript p;
        const auto mail = [&](const std::string& id) {
            auto m = post(id);
            m.body_text = std::string(fall.text, 'x');
            return m;
        };
        std::mutex m;
        std::size_t geholt = 0;          // mails handed out, by page or fetch
        std::size_t geschrieben = 0;     // mails the store reported
        std::size_t hoechst_offen = 0;   // mails handed out and not yet reported, at a request
        std::size_t hoechst_stapel = 0;  // mails of a stapel after the first
        std::size_t transaktionen = 0;
        std::size_t stapelzahl = 0;      // stapels written
        std::size_t zuletzt = 0;         // mails reported when the run was last asked to give way
        std::vector<std::string> folge;  // the ids handed out, in order
        const auto anfrage = [&](std::size_t neu, const std::vector<std::string>& ids) {
            std::lock_guard l(m);
            hoechst_offen = std::max(hoechst_offen, geholt - geschrieben);
            geholt += neu;
            folge.insert(folge.end(), ids.begin(), ids.end());
        };
        p.seite = [&](const core::SyncAnfrage& a) -> core::BackendResult<core::SyncBatch> {
            const int von = a.stand ? std::stoi(*a.stand) : 0;
            const int bis = std::min(von + static_cast<int>(fall.seite), fall.mails);
            std::vector<core::Change> changes;
            std::vector<std::string> ids;
            for (int i = von; i < bis; ++i) {
                const std::string id = "m" + std::to_string(i);
                if (fall.in_der_seite)
                    changes.push_back(upsert(mail(id)));
                else
                    changes.push_back(core::change::Upsert{id, std::nullopt});
                ids.push_back(id);
            }
            if (fall.in_der_seite) anfrage(ids.size(), ids);
            return core::SyncBatch{std::move(changes), std::to_string(bis), bis < fall.mails,
                                   von == 0};
        };
        p.abruf = [&](const std::vector<std::string>& ids)
            -> core::BackendResult<std::vector<core::Item>> {
            anfrage(ids.size(), ids);
            std::vector<core::Item> aus;
            for (const auto& id : ids) aus.emplace_back(mail(id));
            return aus;
        };
        Kontext ctx{"a", u.store, p};
        ctx.gespeichert = [&](std::span<const std::string> ids, store::GeschriebeneTexte&) {
            std::lock_guard l(m);
            geschrieben += ids.size();
            ++transaktionen;
        };
        // Asked before and after each stapel: what was written in between is a stapel.
        ctx.abgeben = [&] {
            std::lock_guard l(m);
            if (geschrieben > zuletzt && stapelzahl++ > 0)
                hoechst_stapel = std::max(hoechst_stapel, geschrieben - zuletzt);
            zuletzt = geschrieben;
            return false;
        };
        const auto o = laufen(ctx);

        // Nothing lost, in the feed's order, each once.
        EXPECT_EQ(o.stored, static_cast<std::uint64_t>(fall.mails));
        EXPECT_EQ(u.ids().size(), static_cast<std::size_t>(fall.mails));
        ASSERT_EQ(folge.size(), static_cast<std::size_t>(fall.mails));
        for (int i = 0; i < fall.mails; ++i) EXPECT_EQ(folge[i], "m" + std::to_string(i));
        EXPECT_EQ(u.text("SELECT state FROM sync_state"), std::to_string(fall.mails));

        const std::size_t je_mail = fall.text + 1'000;  // the text and what a mail holds beside
        const std::size_t seite = fall.seite * je_mail;
        if (fall.volle_stapel) {
            EXPECT_EQ(hoechst_stapel, AENDERUNGEN_JE_STAPEL);
            continue;
        }
        // A stapel after the first, once its mail was seen: STAPEL_BYTES and the page that
        // passes it.
        EXPECT_GT(transaktionen, 2u);
        EXPECT_LE(hoechst_stapel * fall.text, STAPEL_BYTES + seite);
        // Ahead of the store: the bytes fetched ahead and not yet taken, the stapel being
        // written, and pages read ahead up to VORAUS_BYTES when they carry the mail.
        const std::size_t stapel = std::max(ERSTER_STAPEL * je_mail, STAPEL_BYTES + seite);
        const std::size_t grenze =
            VORAUS_BYTES + stapel + (fall.in_der_seite ? VORAUS_BYTES + seite : 0);
        EXPECT_LE(hoechst_offen * fall.text, grenze)
            << hoechst_offen << " Mails offen, Grenze " << grenze / je_mail;
    }
}

}  // namespace
}  // namespace kelvo::sync

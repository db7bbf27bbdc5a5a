// A pass reads pages ahead of what it stores; a look handed to it asks with
// the token the store holds. Against Dovecot: the kept state goes back to that
// token on the session that has the folder selected, instead of the folder
// being selected and the token read again, and from there every change comes
// once, new mail first; the pass then goes on from its own latest token without
// reading it anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "standards/mail/adapter.hpp"
#include "standards/mail/betrieb.hpp"
#include "standards/mail/testdata/postfach.hpp"

namespace kelvo::mail {
namespace {

using test::testnachricht;
using test::zaehlen;

class Vorausgelesen : public test::Postfach {
  protected:
    std::vector<std::uint32_t> uids(const std::string& ordner_name) const {
        std::istringstream ein(
            dovecot.doveadm("fetch -u " + benutzer + " uid mailbox '" + ordner_name + "'"));
        std::vector<std::uint32_t> aus;
        for (std::string zeile; std::getline(ein, zeile);)
            if (zeile.starts_with("uid: ")) aus.push_back(std::stoul(zeile.substr(5)));
        std::ranges::sort(aus);
        return aus;
    }
    std::uint32_t validity(const std::string& ordner_name) const {
        const std::string s =
            dovecot.doveadm("mailbox status -u " + benutzer + " uidvalidity '" + ordner_name + "'");
        return static_cast<std::uint32_t>(std::stoul(s.substr(s.find('=') + 1)));
    }
};

std::string id_von(const core::Change& c) {
    return std::visit([](const auto& v) { return v.id; }, c);
}

TEST_F(Vorausgelesen, DerGespeicherteStandHoltDieVorausgelesenenSeitenWieder) {
    struct Fall {
        const char* name;
        int gespeichert;    // the page whose token the store holds (0: the listing's)
        int vorausgelesen;  // the last page read ahead
        // The page read ahead before which a new mail arrives; none: after the last one.
        std::optional<int> neu_vor;
        bool mit_neuer = true;
    };
    const std::vector<Fall> faelle = {
        {"ohne neue Post", 1, 4, std::nullopt, false},
        {"neue Post nach dem Vorauslesen", 1, 4, std::nullopt},
        {"neue Post schon vorausgelesen", 1, 4, 3},
        {"vom Token der Auflistung an", 0, 3, 2},
        {"nur eine Seite voraus", 3, 4, 4},
    };
    constexpr int nachrichten = 550;
    for (std::size_t n = 0; n < faelle.size(); ++n) {
        const auto& f = faelle[n];
        SCOPED_TRACE(f.name);
        const std::string ordner_name = "Voraus" + std::to_string(n);
        std::vector<std::string> alle;
        for (int i = 1; i <= nachrichten; ++i)
            alle.push_back(testnachricht("V " + std::to_string(i),
                                         "v" + std::to_string(n) + "-" + std::to_string(i) + "@k"));
        dovecot.einlegen(benutzer, alle, "", ordner_name);
        auto a = adapter();
        ASSERT_TRUE(a);
        const auto neue_ablegen = [&] {
            ablegen(ordner_name, testnachricht("Neu", "neu" + std::to_string(n) + "@k"));
        };

        // Pages as a pass reads them ahead: `seiten[j]` asked with `tokens[j - 1]`.
        std::vector<std::vector<std::string>> seiten;
        std::vector<std::string> tokens;
        for (int j = 0; j <= f.vorausgelesen; ++j) {
            if (f.mit_neuer && f.neu_vor == j) neue_ablegen();
            auto b = a->sync_folder(
                ordner_name, {std::nullopt, j == 0 ? std::nullopt : std::optional(tokens.back())});
            ASSERT_TRUE(b) << b.error().text();
            ASSERT_TRUE(b->has_more);
            std::vector<std::string> ids;
            for (const auto& c : b->changes) ids.push_back(id_von(c));
            seiten.push_back(std::move(ids));
            tokens.push_back(b->new_state);
        }
        if (f.mit_neuer && !f.neu_vor) neue_ablegen();
        const auto server = uids(ordner_name);
        const std::uint32_t V = validity(ordner_name);
        const auto id = [&](std::uint32_t uid) { return kennung_fuer(*a, ordner_name, V, uid); };

        // The look from what the store holds.
        const auto vorher = dovecot.befehle(benutzer);
        const auto angemeldet = anmeldungen();
        auto blick = a->sync_folder(
            ordner_name, {std::nullopt, tokens[static_cast<std::size_t>(f.gespeichert)]});
        ASSERT_TRUE(blick) << blick.error().text();
        const auto nachher = dovecot.befehle(benutzer);
        EXPECT_EQ(zaehlen(nachher, " SELECT "), zaehlen(vorher, " SELECT "))
            << "der Ordner wurde neu gewählt";
        EXPECT_EQ(zaehlen(nachher, " LIST "), zaehlen(vorher, " LIST "));
        EXPECT_EQ(anmeldungen(), angemeldet);
        // The new mail first and alone; without it, what the pages read ahead handed out,
        // in their order.
        std::vector<std::string> erwartet;
        if (f.mit_neuer) erwartet.push_back(id(server.back()));
        for (auto j = static_cast<std::size_t>(f.gespeichert) + 1;
             !f.mit_neuer && j < seiten.size(); ++j)
            for (const auto& i : seiten[j]) erwartet.push_back(i);
        erwartet.resize(std::min<std::size_t>(erwartet.size(), 100));
        std::vector<std::string> bekommen;
        for (const auto& c : blick->changes) bekommen.push_back(id_von(c));
        EXPECT_EQ(bekommen, erwartet);

        // The pass goes on from the last page it read ahead on the state it left, not
        // selecting the folder and reading its token anew after the look: none of what it
        // read ahead comes again.
        {
            const auto vor_dem_lauf = dovecot.befehle(benutzer);
            auto lauf = a->sync_folder(ordner_name, {std::nullopt, tokens.back()});
            ASSERT_TRUE(lauf) << lauf.error().text();
            EXPECT_EQ(zaehlen(dovecot.befehle(benutzer), " SELECT "),
                      zaehlen(vor_dem_lauf, " SELECT "))
                << "der Lauf las seinen Token nach dem Blick neu";
            for (const auto& c : lauf->changes)
                for (const auto& seite : seiten)
                    EXPECT_EQ(std::ranges::count(seite, id_von(c)), 0) << id_von(c);
        }

        // From the store's pages on, every message of the folder once.
        std::map<std::string, int> gezaehlt;
        for (int j = 0; j <= f.gespeichert; ++j)
            for (const auto& i : seiten[static_cast<std::size_t>(j)]) ++gezaehlt[i];
        std::optional<core::BackendResult<core::SyncBatch>> b = std::move(blick);
        for (int runde = 0; runde < 20; ++runde) {
            ASSERT_TRUE(*b) << (*b).error().text();
            for (const auto& c : (**b).changes) {
                EXPECT_TRUE(std::holds_alternative<core::change::Upsert>(c));
                ++gezaehlt[id_von(c)];
            }
            if (!(**b).has_more) break;
            const std::string weiter = (**b).new_state;
            b = a->sync_folder(ordner_name, {std::nullopt, weiter});
        }
        ASSERT_FALSE((**b).has_more);
        EXPECT_EQ(gezaehlt.size(), server.size());
        for (const auto uid : server) EXPECT_EQ(gezaehlt[id(uid)], 1) << "UID " << uid;
    }
}

}  // namespace
}  // namespace kelvo::mail

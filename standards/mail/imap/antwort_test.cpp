#include "standards/mail/imap/antwort.hpp"

#include <gtest/gtest.h>

namespace kelvo::mail::imap {
namespace {

Antwort lesen(std::string text, std::vector<Literal> literale = {}) {
    auto a = antwort_lesen(Roh{std::move(text), std::move(literale)});
    EXPECT_TRUE(a.has_value()) << (a ? "" : a.error().text());
    return a ? *a : Antwort{Fortsetzung{}};
}

template <class T>
T ungetaggt(const Antwort& a) {
    const auto* u = std::get_if<Ungetaggt>(&a);
    EXPECT_NE(u, nullptr);
    const T* t = u ? std::get_if<T>(u) : nullptr;
    EXPECT_NE(t, nullptr);
    return t ? *t : T{};
}

TEST(ImapAntwort, StatusZeilenMitCode) {
    auto ok = std::get<Abschluss>(lesen("K7 NO [LIMIT] Too many connections"));
    EXPECT_EQ(ok.tag, "K7");
    EXPECT_EQ(ok.zustand.status, Status::No);
    EXPECT_EQ(ok.zustand.code, "LIMIT");
    EXPECT_EQ(ok.zustand.text, "Too many connections");

    auto u = ungetaggt<Zustand>(lesen("* OK [UIDVALIDITY 1702847] UIDs valid"));
    EXPECT_EQ(u.code, "UIDVALIDITY");
    EXPECT_EQ(u.code_rest, "1702847");

    auto gruss = ungetaggt<Zustand>(lesen("* OK Waiting for authentication process to respond.."));
    EXPECT_TRUE(gruss.code.empty());
    EXPECT_TRUE(std::holds_alternative<Fortsetzung>(lesen("+ idling")));
}

TEST(ImapAntwort, FetchMitLiteralUndFlags) {
    const std::string vorn =
        "* 12 FETCH (UID 42 FLAGS (\\Seen $Forwarded Kelvo-Um90) INTERNALDATE "
        "\"01-Mar-2024 00:30:00 +0000\" RFC822.SIZE 44 MODSEQ (7) BODY[] ";
    auto f = ungetaggt<FetchDaten>(
        lesen(vorn + ")", {Literal{vorn.size(), "Subject: x\r\n\r\nhallo"}}));
    EXPECT_EQ(f.nummer, 12u);
    EXPECT_EQ(f.uid, 42u);
    ASSERT_TRUE(f.flags);
    EXPECT_EQ(*f.flags, (std::vector<std::string>{"\\Seen", "$Forwarded", "Kelvo-Um90"}));
    EXPECT_EQ(f.groesse, 44u);
    EXPECT_EQ(f.body, "Subject: x\r\n\r\nhallo");
    EXPECT_EQ(internaldate_ms(*f.internaldate), 1709253000000);
}

TEST(ImapAntwort, ListStatusSucheUndFaehigkeiten) {
    auto l = ungetaggt<ListEintrag>(lesen("* LIST (\\HasNoChildren \\Sent) \".\" \"Gesendete Objekte\""));
    EXPECT_EQ(l.attribute, (std::vector<std::string>{"\\HasNoChildren", "\\Sent"}));
    EXPECT_EQ(l.trenner, ".");
    EXPECT_EQ(l.name, "Gesendete Objekte");
    auto nil = ungetaggt<ListEintrag>(lesen("* LIST (\\Noselect) NIL INBOX"));
    EXPECT_FALSE(nil.trenner);
    EXPECT_EQ(nil.name, "INBOX");

    auto s = ungetaggt<StatusDaten>(lesen("* STATUS \"M&APw-ll\" (MESSAGES 3 UNSEEN 1)"));
    EXPECT_EQ(s.name, "M&APw-ll");
    EXPECT_EQ(s.messages, 3u);
    EXPECT_EQ(s.unseen, 1u);

    EXPECT_EQ(ungetaggt<Suche>(lesen("* SEARCH 3 1 2")).uids, (std::vector<std::uint32_t>{3, 1, 2}));
    EXPECT_TRUE(ungetaggt<Suche>(lesen("* SEARCH")).uids.empty());
    EXPECT_TRUE(ungetaggt<Faehigkeiten>(lesen("* CAPABILITY IMAP4rev1 idle MOVE")).hat("IDLE"));
}

TEST(ImapAntwort, UnlesbaresNenntDieStelle) {
    for (const char* roh : {"* 1 FETCH (UID x)", "K1 MAYBE", "* LIST (\\A \"", "* 99999999999 EXISTS"}) {
        auto a = antwort_lesen(Roh{roh, {}});
        ASSERT_FALSE(a.has_value()) << roh;
        EXPECT_EQ(a.error().kind, Fehler::Kind::Parse);
        EXPECT_NE(a.error().text().find("at offset"), std::string::npos) << a.error().text();
    }
}

TEST(ImapAntwort, CopyuidPaartDieUids) {
    EXPECT_EQ(copyuid_fuer("38505 304,319:320 3956:3958", 319), (std::pair<std::uint32_t, std::uint32_t>{38505, 3957}));
    EXPECT_EQ(copyuid_fuer("1 5 9", 5), (std::pair<std::uint32_t, std::uint32_t>{1, 9}));
    EXPECT_FALSE(copyuid_fuer("1 5 9", 6));
    EXPECT_FALSE(copyuid_fuer("1 5:6 9", 5));
}

TEST(ImapAntwort, InternaldateMitZone) {
    EXPECT_EQ(internaldate_ms("17-Jul-1996 02:44:25 -0700"), 837596665000);
    EXPECT_EQ(internaldate_ms(" 1-Jan-1970 00:00:00 +0000"), 0);
    EXPECT_FALSE(internaldate_ms("1-Foo-1970 00:00:00 +0000"));
}

TEST(ImapAntwort, VerschachtelungHatEineGrenze) {
    // Values we skip may nest as deep as BODYSTRUCTURE needs, and no deeper:
    // a hostile server must not be able to exhaust the stack.
    for (const auto& [tiefe, gelesen] : {std::pair{std::size_t{1}, true}, std::pair{std::size_t{64}, true},
                                         std::pair{std::size_t{65}, false},
                                         std::pair{std::size_t{1'000'000}, false}}) {
        const std::string text = "* 1 FETCH (FLAGS () X " + std::string(tiefe, '(') + "NIL" +
                                 std::string(tiefe, ')') + " UID 5)";
        auto a = antwort_lesen(Roh{text, {}});
        EXPECT_EQ(a.has_value(), gelesen) << tiefe;
        if (a) {
            EXPECT_EQ(ungetaggt<FetchDaten>(*a).uid, 5u);
        } else {
            EXPECT_EQ(a.error().kind, Fehler::Kind::Parse);
        }
    }
    // Siblings and strings inside a list are skipped as before.
    auto f = ungetaggt<FetchDaten>(
        lesen("* 2 FETCH (BODYSTRUCTURE ((\"TEXT\" \"PLAIN\" NIL) (\"a\" ) NIL) UID 9)",
              {Literal{52, "x)y"}}));
    EXPECT_EQ(f.uid, 9u);
}

}  // namespace
}  // namespace kelvo::mail::imap

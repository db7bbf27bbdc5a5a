/*
 * Feeds hand-written server lines to `antwort_lesen` and compares the typed result, with
 * `internaldate_ms`, `copyuid_fuer` and `belegt` checked alongside. Readable input can go through
 * `lesen`, then `ungetaggt`, which unwraps the inner variant to one type; both record a failure
 * and hand back a default value, so the test keeps running. Input that has to be refused goes to
 * `antwort_lesen` directly, since `lesen` would count the refusal as a failure. Literals are
 * passed apart from the text, each with the offset where it belongs.
 */
#include "standards/mail/imap/antwort.hpp"

#include <gtest/gtest.h>

namespace kelvo::mail::imap {
namespace {

Antwort lesen(std::string text, std::vector<Literal> literale = {}) {
    auto a = antwort_lesen(Roh{std::move(text), std::move(literale)});
    EXPECT_TRUE(a.has_value()) << (a ? "" : a.error().text());
    return a ? *a : Antwort{Fortsetzung{}};
}

// Uses EXPECT because GoogleTest's ASSERT macros need a function returning void. The result is a
// copy, so it outlives the temporary `Antwort` callers pass in.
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
    // `lesen` also returns a `Fortsetzung` when parsing fails, but it has recorded a failure by
    // then, so this line cannot hide one.
    EXPECT_TRUE(std::holds_alternative<Fortsetzung>(lesen("+ idling")));
}

TEST(ImapAntwort, FetchMitLiteralUndFlags) {
    const std::string vorn =
        "* 12 FETCH (UID 42 FLAGS (\\Seen $Forwarded Kelvo-Um90) INTERNALDATE "
        "\"01-Mar-2024 00:30:00 +0000\" RFC822.SIZE 44 MODSEQ (7) BODY[] ";
    // The literal's offset is `vorn.size()`, the index of the closing parenthesis in the text, so
    // its bytes become the value of BODY[].
    auto f =
        ungetaggt<FetchDaten>(lesen(vorn + ")", {Literal{vorn.size(), "Subject: x\r\n\r\nhallo"}}));
    EXPECT_EQ(f.nummer, 12u);
    EXPECT_EQ(f.uid, 42u);
    ASSERT_TRUE(f.flags);
    EXPECT_EQ(*f.flags, (std::vector<std::string>{"\\Seen", "$Forwarded", "Kelvo-Um90"}));
    EXPECT_EQ(f.groesse, 44u);
    EXPECT_EQ(f.modseq, 7u);
    EXPECT_EQ(f.body, "Subject: x\r\n\r\nhallo");
    // The start of 1 March 2024 UTC is 1709251200 seconds; 30 minutes add 1800, and the result is
    // in milliseconds.
    EXPECT_EQ(internaldate_ms(*f.internaldate), 1709253000000);
}

TEST(ImapAntwort, ListStatusSucheUndFaehigkeiten) {
    auto l = ungetaggt<ListEintrag>(
        lesen("* LIST (\\HasNoChildren \\Sent) \".\" \"Gesendete Objekte\""));
    EXPECT_EQ(l.attribute, (std::vector<std::string>{"\\HasNoChildren", "\\Sent"}));
    EXPECT_EQ(l.trenner, ".");
    EXPECT_EQ(l.name, "Gesendete Objekte");
    auto nil = ungetaggt<ListEintrag>(lesen("* LIST (\\Noselect) NIL INBOX"));
    EXPECT_FALSE(nil.trenner);
    EXPECT_EQ(nil.name, "INBOX");

    // The mailbox name stays in its encoded wire form; nothing decodes `&APw-` here.
    auto s = ungetaggt<StatusDaten>(lesen("* STATUS \"M&APw-ll\" (MESSAGES 3 UNSEEN 1)"));
    EXPECT_EQ(s.name, "M&APw-ll");
    EXPECT_EQ(s.messages, 3u);
    EXPECT_EQ(s.unseen, 1u);
    EXPECT_FALSE(s.highestmodseq);
    // 90000000000 needs more than 32 bits, which is why HIGHESTMODSEQ is held in 64.
    auto stand = ungetaggt<StatusDaten>(
        lesen("* STATUS INBOX (UIDVALIDITY 1700000000 HIGHESTMODSEQ 90000000000 MESSAGES 20000)"));
    EXPECT_EQ(stand.uidvalidity, 1700000000u);
    EXPECT_EQ(stand.highestmodseq, 90000000000u);
    EXPECT_EQ(stand.messages, 20000u);
    // A value beyond 32 bits is no UIDVALIDITY.
    EXPECT_FALSE(
        ungetaggt<StatusDaten>(lesen("* STATUS INBOX (UIDVALIDITY 4294967296)")).uidvalidity);

    // UIDs keep the server's order; they are not sorted.
    EXPECT_EQ(ungetaggt<Suche>(lesen("* SEARCH 3 1 2")).uids,
              (std::vector<std::uint32_t>{3, 1, 2}));
    EXPECT_TRUE(ungetaggt<Suche>(lesen("* SEARCH")).uids.empty());
    EXPECT_TRUE(ungetaggt<Faehigkeiten>(lesen("* CAPABILITY IMAP4rev1 idle MOVE")).hat("IDLE"));
}

TEST(ImapAntwort, UnlesbaresNenntDieStelle) {
    // In turn: a UID that is no number, MODSEQ without its parentheses, MODSEQ with a word inside,
    // an unknown status word, a quote left open, and a count beyond 32 bits. Unlike the oversized
    // UIDVALIDITY above, which merely stays empty, each of these fails the whole response.
    for (const char* roh :
         {"* 1 FETCH (UID x)", "* 1 FETCH (UID 1 MODSEQ 7)", "* 1 FETCH (MODSEQ (x))", "K1 MAYBE",
          "* LIST (\\A \"", "* 99999999999 EXISTS"}) {
        auto a = antwort_lesen(Roh{roh, {}});
        ASSERT_FALSE(a.has_value()) << roh;
        EXPECT_EQ(a.error().kind, Fehler::Kind::Parse);
        EXPECT_NE(a.error().text().find("at offset"), std::string::npos) << a.error().text();
    }
}

TEST(ImapAntwort, CopyuidPaartDieUids) {
    // Pairing goes by position: 304, 319, 320 stand against 3956, 3957, 3958, so 319 maps to 3957.
    EXPECT_EQ(copyuid_fuer("38505 304,319:320 3956:3958", 319),
              (std::pair<std::uint32_t, std::uint32_t>{38505, 3957}));
    EXPECT_EQ(copyuid_fuer("1 5 9", 5), (std::pair<std::uint32_t, std::uint32_t>{1, 9}));
    EXPECT_FALSE(copyuid_fuer("1 5 9", 6));
    // Two source UIDs against one destination: no pair, although 5 itself is in the set.
    EXPECT_FALSE(copyuid_fuer("1 5:6 9", 5));
}

TEST(ImapAntwort, CopyuidGehtBereicheOhneSieAuszubreiten) {
    // 40001 ranges of 100000 UIDs make about four billion per set, so expanding them would cost
    // gigabytes, while walking the ranges stays cheap.
    std::string viele = "1:100000";
    for (int k = 0; k < 40000; ++k) viele += ",1:100000";
    const std::string gross = "11 " + viele + " " + viele;
    struct Fall {
        std::string code;
        std::uint32_t uid;
        std::optional<std::uint64_t> genannt;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> paar;
    };
    // A range written backwards counts down: 7:5,9 is 7, 6, 5, 9, so 5 is third and maps to 22,
    // and 9 is fourth and maps to 30. That set names four UIDs, which is what a `genannt` of 4
    // confirms. The last rows must yield nothing: sets of different size, UID 0, a bound beyond 32
    // bits, an empty element and a star.
    const Fall faelle[] = {
        {gross, 5, std::nullopt, std::pair{11u, 5u}},
        {gross, 5, 1, std::nullopt},  // not the one UID the command named
        {"11 1:4294967295 4294967295:1", 4294967295u, std::nullopt, std::pair{11u, 1u}},
        {"11 1:4294967295 4294967295:1", 1, 4294967295u, std::pair{11u, 4294967295u}},
        {"11 7:5,9 20:22,30", 5, 4, std::pair{11u, 22u}},
        {"11 7:5,9 20:22,30", 9, std::nullopt, std::pair{11u, 30u}},
        {"11 7 30", 7, 1, std::pair{11u, 30u}},
        {"11 7 30:31", 7, std::nullopt, std::nullopt},
        {"11 0 30", 0, std::nullopt, std::nullopt},
        {"11 1:4294967296 1:4294967296", 1, std::nullopt, std::nullopt},
        {"11 1,,2 3,4", 1, std::nullopt, std::nullopt},
        {"11 1:* 3:4", 1, std::nullopt, std::nullopt},
    };
    for (const Fall& f : faelle) {
        EXPECT_EQ(copyuid_fuer(f.code, f.uid, f.genannt), f.paar)
            << f.code.substr(0, 40) << " " << f.uid;
    }
}

TEST(ImapAntwort, WasEineAntwortBautHatGrenzen) {
    // Numbering the words (X0, X1, …) keeps them distinct.
    const auto woerter = [](std::size_t n, const std::string& wort) {
        std::string aus;
        for (std::size_t k = 0; k < n; ++k) aus += (k ? " " : "") + wort + std::to_string(k);
        return aus;
    };
    struct Fall {
        std::string text;
        const char* grund;  // empty: read
    };
    // Each limit is tried twice: exactly at the bound, which must read, and one above, which must
    // fail with its own reason.
    const Fall faelle[] = {
        {"* CAPABILITY " + woerter(grenzen::faehigkeiten, "X"), ""},
        {"* CAPABILITY " + woerter(grenzen::faehigkeiten + 1, "X"), "too many capabilities"},
        {"* LIST (" + woerter(grenzen::attribute, "\\A") + ") \"/\" INBOX", ""},
        {"* LIST (" + woerter(grenzen::attribute + 1, "\\A") + ") \"/\" INBOX",
         "too many attributes"},
        {"* 1 FETCH (UID 1 FLAGS (" + woerter(grenzen::flags, "$k") + "))", ""},
        {"* 1 FETCH (UID 1 FLAGS (" + woerter(grenzen::flags + 1, "$k") + "))", "too many flags"},
    };
    for (const Fall& f : faelle) {
        auto a = antwort_lesen(Roh{f.text, {}});
        if (*f.grund == '\0') {
            ASSERT_TRUE(a.has_value()) << f.text.substr(0, 30) << a.error().text();
            // What it holds is counted, many times its wire bytes for short words.
            const auto& u = std::get<Ungetaggt>(*a);
            EXPECT_GT(belegt(u), f.text.size()) << f.text.substr(0, 30);
        } else {
            ASSERT_FALSE(a.has_value()) << f.text.substr(0, 30);
            EXPECT_EQ(a.error().kind, Fehler::Kind::Parse);
            EXPECT_NE(a.error().text().find(f.grund), std::string::npos) << a.error().text();
        }
    }
}

TEST(ImapAntwort, SucheOhneTrefferMitLeerzeichenAmEnde) {
    // A trailing space must not be taken for the start of another number, whereas a word that is
    // no number still fails the response.
    EXPECT_TRUE(ungetaggt<Suche>(lesen("* SEARCH ")).uids.empty());
    EXPECT_EQ(ungetaggt<Suche>(lesen("* SEARCH 4 2 ")).uids, (std::vector<std::uint32_t>{4, 2}));
    EXPECT_FALSE(antwort_lesen(Roh{"* SEARCH 4 x", {}}).has_value());
}

TEST(ImapAntwort, InternaldateMitZone) {
    // The zone is subtracted: 02:44:25 at -0700 is 09:44:25 UTC.
    EXPECT_EQ(internaldate_ms("17-Jul-1996 02:44:25 -0700"), 837596665000);
    // The day may be padded with a space instead of a zero.
    EXPECT_EQ(internaldate_ms(" 1-Jan-1970 00:00:00 +0000"), 0);
    EXPECT_FALSE(internaldate_ms("1-Foo-1970 00:00:00 +0000"));
}

TEST(ImapAntwort, VerschachtelungHatEineGrenze) {
    // Values we skip may nest as deep as BODYSTRUCTURE needs, and no deeper:
    // a hostile server must not be able to exhaust the stack.
    for (const auto& [tiefe, gelesen] :
         {std::pair{std::size_t{1}, true}, std::pair{std::size_t{64}, true},
          std::pair{std::size_t{65}, false}, std::pair{std::size_t{1'000'000}, false}}) {
        // X is an unknown item whose nested value has to be skipped. UID comes after it, so
        // reading 5 shows that the skip ended at the right parenthesis.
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
    // Offset 52 is the parenthesis that closes the list holding "a", so the literal becomes that
    // list's second element. The parenthesis within `x)y` is data and must not end the list, or
    // UID 9 would be missed.
    EXPECT_EQ(f.uid, 9u);
}

}  // namespace
}  // namespace kelvo::mail::imap

/*
 * Checks the stored text of queued changes and the way they enter the outbox. The payload tests
 * run tables of texts through the writer and the reader: exact round trips, wider forms that are
 * only read, and faults with their messages. The queue tests take a token apart, then put an order
 * into a test store and read the row back.
 */
#include "sync/auftrag.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "store/mail/outbox.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::sync {
namespace {

using core::Antwortstatus;
using core::Mutation;
namespace mu = core::mutation;

// The texts are compared byte for byte, so member order, missing white space and escaping are all
// part of what is pinned here. Orders already stored must stay readable, and the outbox queries
// look into this text by JSON path, so a changed expectation means a changed storage format.
TEST(MutationPayload, EveryVariantIsWrittenAndReadBack) {
    const struct {
        const char* name;
        Mutation m;
        // Message bytes are written as Base64: the bytes 0 and 255 are the bits 000000 001111
        // 1111, the last group filled up with two zeros, which gives "AP8=".
        const char* text;
    } rows[] = {
        {"read", mu::MarkRead{"42", false}, R"({"MarkRead":{"id":"42","read":false}})"},
        {"flag", mu::Flag{"42", true}, R"({"Flag":{"id":"42","flagged":true}})"},
        {"answered", mu::MarkAnswered{"42", Antwortstatus::allen_geantwortet},
         R"({"MarkAnswered":{"id":"42","antwort":"allen_geantwortet"}})"},
        {"categories", mu::SetCategories{"42", {"Projekt", "Wichtig"}},
         R"({"SetCategories":{"id":"42","kategorien":["Projekt","Wichtig"]}})"},
        {"move", mu::Move{"42", "Archiv"}, R"({"Move":{"id":"42","to":"Archiv"}})"},
        {"delete", mu::Delete{"42"}, R"({"Delete":{"id":"42"}})"},
        {"draft", mu::SaveDraft{"t1", {'H', 'a', 'l', 'l', 'o'}},
         R"({"SaveDraft":{"client_token":"t1","raw_mime":"SGFsbG8="}})"},
        {"send", mu::Send{"t1", {'H', 'a', 'l', 'l', 'o'}},
         R"({"Send":{"client_token":"t1","raw_mime":"SGFsbG8="}})"},
        {"empty texts and lists", mu::SetCategories{"", {}},
         R"({"SetCategories":{"id":"","kategorien":[]}})"},
        {"empty message", mu::Send{"", {}}, R"({"Send":{"client_token":"","raw_mime":""}})"},
        {"bytes 0 and 255", mu::Send{"t", {0, 255}},
         R"({"Send":{"client_token":"t","raw_mime":"AP8="}})"},
        {"control character escaped", mu::Delete{"a\x01z"}, R"({"Delete":{"id":"a\u0001z"}})"},
        {"non-ASCII and slash kept", mu::Move{"Grüße/1", "Ü"},
         R"({"Move":{"id":"Grüße/1","to":"Ü"}})"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(mutation_als_json(r.m), r.text) << r.name;
        // Reads the expected text and not the writer's output, so a fault in the writer cannot
        // hide one in the reader.
        const auto back = mutation_aus_json(r.text);
        ASSERT_TRUE(back) << r.name << ": " << back.error();
        EXPECT_EQ(*back, r.m) << r.name;
    }
}

// These forms are accepted but not written, so they are checked in one direction only. An array
// body is matched by position: in ["A",true] the first element is the id and the second the read
// mark.
TEST(MutationPayload, WiderFormsRead) {
    const struct {
        const char* name;
        const char* text;
        Mutation m;
    } rows[] = {
        {"members reversed", R"({"Move":{"to":"F","id":"A"}})", mu::Move{"A", "F"}},
        {"unknown member with nested value",
         R"({"MarkRead":{"x":{"y":[1,{"z":null}]},"id":"A","read":true}})",
         mu::MarkRead{"A", true}},
        {"array body", R"({"MarkRead":["A",true]})", mu::MarkRead{"A", true}},
        {"white space everywhere", " {\n\"Flag\" :\t{ \"id\" : \"A\" , \"flagged\" : true } }\r\n",
         mu::Flag{"A", true}},
        {"answered as unit object", R"({"MarkAnswered":{"id":"A","antwort":{"geantwortet":null}}})",
         mu::MarkAnswered{"A", Antwortstatus::geantwortet}},
        {"escaped key and surrogate pair", R"({"Del\u0065te":{"id":"\ud83d\ude00"}})",
         mu::Delete{"\xF0\x9F\x98\x80"}},
    };
    for (const auto& r : rows) {
        const auto m = mutation_aus_json(r.text);
        // An ASSERT, because the next line dereferences the result, which is undefined when it
        // holds an error.
        ASSERT_TRUE(m) << r.name << ": " << m.error();
        EXPECT_EQ(*m, r.m) << r.name;
    }
}

// Each row is a text the reader must refuse, with the wording it must give. The variant lists
// inside the messages follow the model, so a new or renamed variant changes several rows at once.
TEST(MutationPayload, FaultsGiveTheReadersMessages) {
    const struct {
        const char* name;
        const char* text;
        // The message without its position, which the check below expects to follow.
        const char* message;
    } rows[] = {
        {"unknown variant", R"({"Archiv":{"id":"42"}})",
         "unknown variant `Archiv`, expected one of `MarkRead`, `Flag`, `MarkAnswered`, "
         "`SetCategories`, `Move`, `Delete`, `SaveDraft`, `Send`"},
        {"missing field", R"({"Move":{"id":"42"}})", "missing field `to`"},
        {"duplicate field", R"({"Move":{"id":"42","id":"43","to":"F"}})", "duplicate field `id`"},
        {"array too short", R"({"Move":["42"]})",
         "invalid length 1, expected struct variant Mutation::Move with 2 elements"},
        {"empty array of Delete", R"({"Delete":[]})",
         "invalid length 0, expected struct variant Mutation::Delete with 1 element"},
        {"body neither object nor array", R"({"Delete":"42"})",
         "invalid type: string \"42\", expected struct variant Mutation::Delete"},
        {"unknown answered state", R"({"MarkAnswered":{"id":"42","antwort":"offen"}})",
         "unknown variant `offen`, expected one of `keine`, `geantwortet`, `allen_geantwortet`, "
         "`weitergeleitet`"},
        {"raw_mime as text", R"({"Send":{"client_token":"t","raw_mime":"Hallo"}})",
         "invalid type: string \"Hallo\", expected Base64 text or a sequence of bytes"},
        {"byte above 255", R"({"Send":{"client_token":"t","raw_mime":[256]}})",
         "invalid value: integer `256`, expected u8"},
        {"negative byte", R"({"Send":{"client_token":"t","raw_mime":[-1]}})",
         "invalid value: integer `-1`, expected u8"},
        {"second member", R"({"Delete":{"id":"42"},"Flag":{"id":"42","flagged":true}})",
         "expected value"},
        {"empty outer object", "{}", "expected value"},
        {"ends inside the object", R"({"Delete":{"id":"42"})", "EOF while parsing an object"},
        {"second value", R"({"Delete":{"id":"42"}} {"Delete":{"id":"43"}})", "trailing characters"},
        {"array too long", R"({"MarkRead":["A",true,1]})", "trailing characters"},
        {"empty text", "  \n", "EOF while parsing a value"},
        {"read given as 1", R"({"MarkRead":{"id":"A","read":1}})",
         "invalid type: integer `1`, expected a boolean"},
        {"answered object with a value",
         R"({"MarkAnswered":{"id":"A","antwort":{"geantwortet":1}}})",
         "invalid type: integer `1`, expected unit"},
        {"text naming no variant", R"("Archiv")",
         "unknown variant `Archiv`, expected one of `MarkRead`, `Flag`, `MarkAnswered`, "
         "`SetCategories`, `Move`, `Delete`, `SaveDraft`, `Send`"},
        {"variant name in lower case", R"({"move":{"id":"A","to":"F"}})",
         "unknown variant `move`, expected one of `MarkRead`, `Flag`, `MarkAnswered`, "
         "`SetCategories`, `Move`, `Delete`, `SaveDraft`, `Send`"},
    };
    for (const auto& r : rows) {
        const auto m = mutation_aus_json(r.text);
        ASSERT_FALSE(m) << r.name;
        // The " at line " after the message pins where the wording ends, so a longer message does
        // not pass as a match, while the line and column numbers themselves stay open. "missing
        // field `to`" must thus go on as "missing field `to` at line " and then the position.
        EXPECT_THAT(m.error(), ::testing::StartsWith(std::string(r.message) + " at line "))
            << r.name;
    }
    // A bare variant name has no position.
    const auto bare = mutation_aus_json(R"("Delete")");
    // "Delete" is a known variant without its body, and this takes the branch in
    // `mutation_aus_json` that returns the message alone. The unknown name "Archiv" in the table
    // above is also a bare string, but it is reported with a position.
    ASSERT_FALSE(bare);
    EXPECT_EQ(bare.error(), "invalid type: unit variant, expected struct variant");
}

TEST(OutboxQueue, TokenHasKindTimeProcessAndCounter) {
    // The tokens are kept in named strings because the matches below point into them; a temporary
    // would be gone before its groups are read.
    const std::string erster = postausgang_token_bilden(art::lese, 1'700'000'000'123);
    const std::string zweiter = postausgang_token_bilden(art::stern, -5);
    // The time may carry its own minus sign, so the second token starts "stern--5-". Splitting at
    // each dash would break there; the optional minus in the second group takes it.
    const std::regex form(R"(([a-z]+)-(-?\d+)-(\d+)-(\d+))");
    std::smatch a, b;
    ASSERT_TRUE(std::regex_match(erster, a, form)) << erster;
    ASSERT_TRUE(std::regex_match(zweiter, b, form)) << zweiter;
    EXPECT_EQ(a[1], "lese");
    EXPECT_EQ(a[2], "1700000000123");
    EXPECT_EQ(a[3], std::to_string(::getpid()));
    EXPECT_EQ(b[1], "stern");
    EXPECT_EQ(b[2], "-5");
    // Only the distance is checked: the counter belongs to the whole process, so another test may
    // have drawn numbers before. Both tokens must be built one right after the other for the
    // difference to be 1.
    EXPECT_EQ(std::stoull(b[4]), std::stoull(a[4]) + 1);
}

TEST(OutboxQueue, QueuesOnceUnderItsToken) {
    // The store needs its accounts in place: "a" is used as an existing one, and the last check
    // relies on "fehlt" not being there.
    auto s = store::test::speicher_mit_konten();
    const Mutation m = mu::MarkRead{"42", true};
    const auto token = outbox_mutation_einreihen(s, art::lese, "a", m, 1000);
    ASSERT_TRUE(token) << token.error().text();
    // Just the start is compared, since process id and counter differ from run to run.
    EXPECT_TRUE(token->starts_with("lese-1000-"));

    const auto rows = store::store_list_pending_outbox(s, "a");
    ASSERT_TRUE(rows);
    // Must stop the test when the count is wrong, because the lines below index the first row.
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0].client_token, *token);
    EXPECT_EQ((*rows)[0].payload, R"({"MarkRead":{"id":"42","read":true}})");
    EXPECT_EQ((*rows)[0].attempts, 0);
    EXPECT_EQ((*rows)[0].last_error, std::nullopt);
    EXPECT_EQ((*rows)[0].created_at, 1000);

    // The same token again leaves the row as it is.
    ASSERT_TRUE(store::store_enqueue_outbox(s, *token, "a", "{}", 5));
    // The second call succeeds although it changes nothing: neither its payload "{}" nor its time
    // 5 replaces what the first one stored.
    EXPECT_EQ(store::test::text(s, "SELECT payload FROM outbox"),
              R"({"MarkRead":{"id":"42","read":true}})");

    // An account that does not exist fails with the store's error and leaves no row.
    EXPECT_FALSE(outbox_mutation_einreihen(s, art::weg, "fehlt", mu::Delete{"1"}, 2));
    // The one row left is the order queued at the start; the repeated token and the refused
    // account have added none.
    EXPECT_EQ(store::test::zahl(s, "SELECT COUNT(*) FROM outbox"), 1);
}

}  // namespace
}  // namespace kelvo::sync

// The sync state token: texts stored by earlier builds read back, and the
// text written for each state, byte for byte.
#include <gtest/gtest.h>

#include <deque>
#include <random>

#include "platform/testdata/beschaedigen.hpp"
#include "standards/mail/mailkennung.hpp"
#include "standards/mail/mime.hpp"
#include "standards/mail/testdata/ausgeschrieben.hpp"

namespace kelvo::mail {
namespace {

// An empty `aus` means the text is unusable.
struct Fall {
    // The text handed to stand_lesen. The rows vary its layout: members in another order, extra
    // spaces, unknown members, and an array form that holds the same values by position.
    const char* ein;
    // What stand_als_text writes for the state that was read. It is the form written now, also
    // where `ein` has an older one, so most rows do not give back their own input.
    const char* aus;
};

// Each row is read and, if that yields a state, written again, so one row pins down both what the
// reader accepts and the one form the writer gives it. The rows work as a contract on stored
// tokens: a changed `aus` means that states already kept somewhere are read or written differently
// from now on.
TEST(Zustandstext, GelesenUndNeuGeschrieben) {
    // How to check a row by hand: go up the UIDs, sort the flags of each, and number texts and
    // sets as they first turn up. In the second row UID 3 gives set 0 with text 0, UID 10 the
    // empty set 1, UID 11 set 2 with texts 1 and 2. A run in "uidsaetze" is its first UID and one
    // set number per UID, so "3:0;10:1,2" gives 10 the set 1 and 11 the set 2. Flags sort by
    // bytes, not by number: "$a" comes before "\\Seen", which is why a set can read [1,0].
    const Fall faelle[] = {
        {R"({"validity":1,"flags":{}})",
         R"({"validity":1,"flagtexte":[],"flagsaetze":[],"uidsaetze":"","server":"","pending":[]})"},
        {R"({"validity":7,"flags":{"3":["\\Seen"],"10":[],"11":["$Forwarded","\\Answered"]},"server":"ab","pending":[{"Upsert":{"id":"x","item":null}},{"Delete":{"id":"y"}}]})",
         R"({"validity":7,"flagtexte":["\\Seen","$Forwarded","\\Answered"],"flagsaetze":[[0],[],[1,2]],"uidsaetze":"3:0;10:1,2","server":"ab","pending":[{"Upsert":{"id":"x","item":null}},{"Delete":{"id":"y"}}]})"},
        {"{ \"validity\" : 7 , \"flags\" : { \"3\" : [ \"\\\\Seen\" ] } }\n",
         R"({"validity":7,"flagtexte":["\\Seen"],"flagsaetze":[[0]],"uidsaetze":"3:0","server":"","pending":[]})"},
        {R"({"server":"ab","pending":[],"flags":{"2":[]},"validity":4})",
         R"({"validity":4,"flagtexte":[],"flagsaetze":[[]],"uidsaetze":"2:0","server":"ab","pending":[]})"},
        {R"({"validity":4,"flags":{},"x":[1,{"y":2}]})",
         R"({"validity":4,"flagtexte":[],"flagsaetze":[],"uidsaetze":"","server":"","pending":[]})"},
        {R"([4,{"1":["\\Seen"]},"ab",[]])",
         R"({"validity":4,"flagtexte":["\\Seen"],"flagsaetze":[[0]],"uidsaetze":"1:0","server":"ab","pending":[]})"},
        {R"([4,{"1":[]}])",
         R"({"validity":4,"flagtexte":[],"flagsaetze":[[]],"uidsaetze":"1:0","server":"","pending":[]})"},
        {R"({"validity":4,"flags":{"007":["a"]}})",
         R"({"validity":4,"flagtexte":["a"],"flagsaetze":[[0]],"uidsaetze":"7:0","server":"","pending":[]})"},
        {R"({"validity":4,"flags":{"10":[],"9":["b","a"],"100":[]}})",
         R"({"validity":4,"flagtexte":["a","b"],"flagsaetze":[[0,1],[]],"uidsaetze":"9:0,1;100:1","server":"","pending":[]})"},
        {R"({"validity":4,"flags":{"1":["a\"b","c\\d","\u00e4\/"]}})",
         R"({"validity":4,"flagtexte":["a\"b","c\\d","ä/"],"flagsaetze":[[0,1,2]],"uidsaetze":"1:0","server":"","pending":[]})"},
        {R"({"validity":4294967295,"flags":{"4294967295":[]},"server":"s"})",
         R"({"validity":4294967295,"flagtexte":[],"flagsaetze":[[]],"uidsaetze":"4294967295:0","server":"s","pending":[]})"},
        {R"({"validity":0,"flags":{"0":[]}})",
         R"({"validity":0,"flagtexte":[],"flagsaetze":[[]],"uidsaetze":"0:0","server":"","pending":[]})"},
        {R"({"validity":1,"flags":{},"pending":[{"Upsert":{"id":"x"}},{"Delete":{"id":"y","z":1}}]})",
         R"({"validity":1,"flagtexte":[],"flagsaetze":[],"uidsaetze":"","server":"","pending":[{"Upsert":{"id":"x","item":null}},{"Delete":{"id":"y"}}]})"},
        // A flags change is written as the change and read back from its
        // "imap.flags", which holds every flag.
        {R"({"validity":1,"flags":{},"pending":[{"Flags":{"id":"x","is_read":true,"is_flagged":false,"antwort":"keine","kategorien":["Projekt"],"extensions":{"imap.flags":"$Forwarded Kelvo-UHJvamVrdA \\Seen"}}}]})",
         R"({"validity":1,"flagtexte":[],"flagsaetze":[],"uidsaetze":"","server":"","pending":[{"Flags":{"id":"x","is_read":true,"is_flagged":false,"antwort":"weitergeleitet","kategorien":["Projekt"],"extensions":{"imap.flags":"$Forwarded Kelvo-UHJvamVrdA \\Seen"}}}]})"},
        {R"({"validity":1,"flags":{},"pending":[{"Flags":{"id":"x","is_read":true,"is_flagged":true,"antwort":"keine","kategorien":[],"extensions":{}}}]})",
         R"({"validity":1,"flagtexte":[],"flagsaetze":[],"uidsaetze":"","server":"","pending":[{"Flags":{"id":"x","is_read":false,"is_flagged":false,"antwort":"keine","kategorien":[],"extensions":{"imap.flags":""}}}]})"},
        {R"({"validity":1,"flags":{},"pending":[{"Flags":{"id":"x"}}]})", ""},
        {R"({"validity":1,"flags":{"1":[]},"server":"a\u0001b"})",
         R"({"validity":1,"flagtexte":[],"flagsaetze":[[]],"uidsaetze":"1:0","server":"a\u0001b","pending":[]})"},
        // The folder's modseq, kept where the server has one; 0 is none.
        {R"({"validity":7,"modseq":123456789012,"flags":{"3":[]},"server":"ab","pending":[]})",
         R"({"validity":7,"modseq":123456789012,"flagtexte":[],"flagsaetze":[[]],"uidsaetze":"3:0","server":"ab","pending":[]})"},
        {R"({"pending":[],"modseq":5,"flags":{},"validity":2})",
         R"({"validity":2,"modseq":5,"flagtexte":[],"flagsaetze":[],"uidsaetze":"","server":"","pending":[]})"},
        {R"({"validity":2,"modseq":0,"flags":{}})",
         R"({"validity":2,"flagtexte":[],"flagsaetze":[],"uidsaetze":"","server":"","pending":[]})"},
        {R"({"validity":2,"modseq":18446744073709551615,"flags":{}})",
         R"({"validity":2,"modseq":18446744073709551615,"flagtexte":[],"flagsaetze":[],"uidsaetze":"","server":"","pending":[]})"},
        {R"([2,{},"ab",[],9])",
         R"({"validity":2,"modseq":9,"flagtexte":[],"flagsaetze":[],"uidsaetze":"","server":"ab","pending":[]})"},
        {R"({"validity":2,"modseq":18446744073709551616,"flags":{}})", ""},
        {R"({"validity":2,"modseq":-1,"flags":{}})", ""},
        {R"({"validity":2,"modseq":"5","flags":{}})", ""},
        // The form written now: each distinct flag text and set once. Sets
        // are read as sets, UIDs out of order and table numbers anew.
        {R"({"validity":3,"flagtexte":["\\Seen","$a"],"flagsaetze":[[1,0],[],[0]],"uids":{"4":2,"9":0,"12":0},"server":"s","pending":[]})",
         R"({"validity":3,"flagtexte":["\\Seen","$a"],"flagsaetze":[[0],[1,0]],"uidsaetze":"4:0;9:1;12:1","server":"s","pending":[]})"},
        {R"({"validity":3,"uids":{"12":0,"4":0},"flagsaetze":[[0,0]],"flagtexte":["b"]})",
         R"({"validity":3,"flagtexte":["b"],"flagsaetze":[[0,0]],"uidsaetze":"4:0;12:0","server":"","pending":[]})"},
        {R"({"validity":3,"uids":{}})",
         R"({"validity":3,"flagtexte":[],"flagsaetze":[],"uidsaetze":"","server":"","pending":[]})"},
        {R"({"validity":3,"flagtexte":["a"],"flagsaetze":[[1]],"uids":{}})", ""},
        {R"({"validity":3,"flagtexte":["a"],"flagsaetze":[[0]],"uids":{"1":1}})", ""},
        {R"({"validity":3,"flagtexte":["a"],"flagsaetze":[[0]],"uids":{"1":-1}})", ""},
        {R"({"validity":3,"flagtexte":["a"],"flagsaetze":[[0]],"uids":{"x":0}})", ""},
        {R"({"validity":3,"flagtexte":[1],"flagsaetze":[[0]],"uids":{"1":0}})", ""},
        // Each UID's set in runs of UIDs in a row, as written now.
        {R"({"validity":3,"flagtexte":["a"],"flagsaetze":[[0],[]],"uidsaetze":"4:1,0;9:0;12:1","server":"s","pending":[]})",
         R"({"validity":3,"flagtexte":["a"],"flagsaetze":[[],[0]],"uidsaetze":"4:0,1;9:1;12:0","server":"s","pending":[]})"},
        {R"({"validity":3,"flagtexte":[],"flagsaetze":[[]],"uidsaetze":"4:0;5:0"})",
         R"({"validity":3,"flagtexte":[],"flagsaetze":[[]],"uidsaetze":"4:0,0","server":"","pending":[]})"},
        {R"({"validity":3,"flagtexte":[],"flagsaetze":[],"uidsaetze":""})",
         R"({"validity":3,"flagtexte":[],"flagsaetze":[],"uidsaetze":"","server":"","pending":[]})"},
        {R"({"validity":3,"flagtexte":[],"flagsaetze":[[]],"uidsaetze":"4:0;4:0"})", ""},
        {R"({"validity":3,"flagtexte":[],"flagsaetze":[[]],"uidsaetze":"4:0;3:0"})", ""},
        {R"({"validity":3,"flagtexte":[],"flagsaetze":[[]],"uidsaetze":"4:1"})", ""},
        {R"({"validity":3,"flagtexte":[],"flagsaetze":[[]],"uidsaetze":"4:0,"})", ""},
        {R"({"validity":3,"flagtexte":[],"flagsaetze":[[]],"uidsaetze":"4:0;"})", ""},
        {R"({"validity":3,"flagtexte":[],"flagsaetze":[[]],"uidsaetze":"4"})", ""},
        {R"({"validity":3,"flagtexte":[],"flagsaetze":[[]],"uidsaetze":"04:0"})", ""},
        {R"({"validity":3,"flagtexte":[],"flagsaetze":[[]],"uidsaetze":"4294967295:0,0"})", ""},
        {R"({"validity":3,"flagtexte":[],"flagsaetze":[[]],"uidsaetze":{"4":0}})", ""},
        // The folder sync's waiting changes by UID, in their order; runs of
        // UIDs in a row of one kind as ranges. A flag change needs the UID's flags.
        {R"({"validity":3,"flagtexte":[],"flagsaetze":[[]],"uids":{"5":0,"6":0},"server":"s","pending":[],"vorgemerkt":"n6,n1:3,n4,f5,w9:10,w2"})",
         R"({"validity":3,"flagtexte":[],"flagsaetze":[[]],"uidsaetze":"5:0,0","server":"s","pending":[],"vorgemerkt":"n6,n1:4,f5,w9:10,w2"})"},
        {R"({"vorgemerkt":"w4294967295","validity":3,"flags":{"5":[]}})",
         R"({"validity":3,"flagtexte":[],"flagsaetze":[[]],"uidsaetze":"5:0","server":"","pending":[],"vorgemerkt":"w4294967295"})"},
        {R"({"validity":3,"flags":{"5":[]},"vorgemerkt":""})",
         R"({"validity":3,"flagtexte":[],"flagsaetze":[[]],"uidsaetze":"5:0","server":"","pending":[]})"},
        {R"({"validity":3,"flags":{"5":[]},"pending":[{"Delete":{"id":"y"}}],"vorgemerkt":"n7"})",
         R"({"validity":3,"flagtexte":[],"flagsaetze":[[]],"uidsaetze":"5:0","server":"","pending":[{"Delete":{"id":"y"}}],"vorgemerkt":"n7"})"},
        {R"({"validity":3,"flags":{"5":[]},"vorgemerkt":"f6"})", ""},
        {R"({"validity":3,"flags":{"5":[]},"vorgemerkt":"n3:3"})", ""},
        {R"({"validity":3,"flags":{"5":[]},"vorgemerkt":"n4:3"})", ""},
        {R"({"validity":3,"flags":{"5":[]},"vorgemerkt":"n01"})", ""},
        {R"({"validity":3,"flags":{"5":[]},"vorgemerkt":"x1"})", ""},
        {R"({"validity":3,"flags":{"5":[]},"vorgemerkt":"n1,"})", ""},
        {R"({"validity":3,"flags":{"5":[]},"vorgemerkt":"n"})", ""},
        {R"({"validity":3,"flags":{"5":[]},"vorgemerkt":"n4294967296"})", ""},
        {R"({"validity":3,"flags":{"5":[]},"vorgemerkt":["n1"]})", ""},
        // More than any pass can leave: damaged, and not gigabytes of entries.
        {R"({"validity":3,"flags":{"5":[]},"vorgemerkt":"n1:4294967295"})", ""},
        {R"({"validity":3,"flags":{"5":[]},"vorgemerkt":"n1:600000,w1:400001"})", ""},
        // Unusable: the next pass starts over.
        {R"({"validity":1})", ""},
        {R"({"flags":{}})", ""},
        {R"({"validity":1,"flags":{"x":[]}})", ""},
        {R"({"validity":1,"flags":{"":[]}})", ""},
        {R"({"validity":1,"flags":{"-1":[]}})", ""},
        {R"({"validity":1,"flags":{"+1":[]}})", ""},
        {R"({"validity":1,"flags":{" 1":[]}})", ""},
        {R"({"validity":1,"flags":{"4294967296":[]}})", ""},
        {R"({"validity":-1,"flags":{}})", ""},
        {R"({"validity":1.0,"flags":{}})", ""},
        {R"({"validity":4294967296,"flags":{}})", ""},
        {R"({"validity":1,"validity":2,"flags":{}})", ""},
        {R"({"validity":1,"flags":{"1":[1]}})", ""},
        {R"({"validity":1,"flags":{"1":"a"}})", ""},
        {R"({"validity":1,"flags":{},"server":null})", ""},
        {R"({"validity":1,"flags":{},"pending":[{"Neu":{"id":"x"}}]})", ""},
        {R"({"validity":1,"flags":{}} x)", ""},
        {R"({"validity":1,"flags":{})", ""},
        {"{}", ""},
        {"", ""},
        {"null", ""},
        {"[]", ""},
    };
    // Several refusals sit right at a limit. "4294967295:0,0" would need a UID after the highest
    // 32-bit one, while "4294967295:0" is read. "n1:600000,w1:400001" names 1,000,001 changes in
    // two short ranges, so the size of the text says nothing about the number of entries it asks
    // for.
    for (const Fall& f : faelle) {
        auto s = stand_lesen(f.ein);
        // A refused text becomes "" here, so one comparison covers both outcomes. The two cannot
        // be mixed up, because a written state has at least its braces and members.
        const std::string aus = s ? stand_als_text(*s) : "";
        // The input is the only name a row has, so a failure prints it.
        EXPECT_EQ(aus, f.aus) << f.ein;
    }
}

// The same key twice in the flag list: whatever the reader decides, it
// decides the same way every time.
TEST(Zustandstext, DoppelterSchluessel) {
    // The later list holds: UID 1 is first given no flags and then "a", and one UID with the set
    // ["a"] is written. That differs from a doubled "validity", which makes the whole text
    // unusable in the table above.
    auto s = stand_lesen(R"({"validity":1,"flags":{"1":[],"1":["a"]}})");
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(
        stand_als_text(*s),
        R"({"validity":1,"flagtexte":["a"],"flagsaetze":[[0]],"uidsaetze":"1:0","server":"","pending":[]})");
}

// Handing out 100 changes per pass: each token in turn, byte for byte.
TEST(Zustandstext, SchrittweiseAusgegeben) {
    // 203 changes need three passes: 100, 100 and 3. What a pass does not hand out has to survive
    // in the token alone, since the next pass starts from the text.
    Stand s;
    s.validity = 9;
    s.server = "f";
    s.flags_setzen(2, {"\\Seen"});
    // UIDs 2 and 5 are not in a row, so they are written as two runs, "2:0;5:1".
    s.flags_setzen(5, {});
    std::vector<core::Change> changes;
    // Kind and id both follow from the index: even ones are upserts "u0", "u2", odd ones deletes
    // "d1", "d3". A change that is lost, doubled or moved therefore shows in the comparison.
    for (int i = 0; i < 203; ++i) {
        if (i % 2 == 0) {
            changes.push_back(core::change::Upsert{"u" + std::to_string(i), std::nullopt});
        } else {
            changes.push_back(core::change::Delete{"d" + std::to_string(i)});
        }
    }
    // The expected text of the changes `von` up to but not including `bis`, joined by commas
    // without one at the end. It is put together by hand and not by the writer under test.
    auto kette = [](int von, int bis) {
        std::string t;
        for (int i = von; i < bis; ++i) {
            if (!t.empty()) t += ',';
            t += i % 2 == 0 ? R"({"Upsert":{"id":"u)" + std::to_string(i) + R"(","item":null}})"
                            : R"({"Delete":{"id":"d)" + std::to_string(i) + R"("}})";
        }
        return t;
    };
    // Ends inside the open "pending" list, so that a whole token is kopf + kette(...) + "]}". The
    // part before it stays the same through the three passes, as handing out changes does not
    // touch the flags.
    const std::string kopf =
        R"({"validity":9,"flagtexte":["\\Seen"],"flagsaetze":[[0],[]],"uidsaetze":"2:0;5:1","server":"f","pending":[)";
    // The first 100 go out in `changes` and the other 103 wait in the token. The list is compared
    // with again below, so it is not moved from here.
    auto b = stand_abschliessen(s, changes, true);
    EXPECT_EQ(b.new_state, kopf + kette(100, 203) + "]}");
    EXPECT_TRUE(b.has_more);
    EXPECT_TRUE(b.reset_baseline);
    ASSERT_EQ(b.changes.size(), 100u);
    EXPECT_EQ(b.changes[99], changes[99]);
    // Step 1 hands out the changes 100 to 199 and leaves 200 to 202. Step 2 hands out these three
    // and leaves an empty list, and only then is has_more false.
    for (int schritt = 1; schritt <= 2; ++schritt) {
        auto gelesen = stand_lesen(b.new_state);
        ASSERT_TRUE(gelesen.has_value());
        // The waiting changes leave the state before they are passed as the change list, so the
        // state does not carry the same entries a second time.
        auto wartend = std::move(gelesen->pending);
        gelesen->pending.clear();
        b = stand_abschliessen(std::move(*gelesen), std::move(wartend), false);
        ASSERT_EQ(b.changes.size(), schritt == 1 ? 100u : 3u);
        // The first change of a step is the one right after the last of the step before: number
        // 100, then number 200.
        EXPECT_EQ(b.changes.front(), changes[static_cast<std::size_t>(100 * schritt)]);
        EXPECT_EQ(b.new_state, kopf + (schritt == 1 ? kette(200, 203) : "") + "]}");
        EXPECT_EQ(b.has_more, schritt == 1);
    }
}

// The folder sync's own waiting changes: kept by UID, their ids and flags
// made when they go out, 100 per pass, in the order found.
TEST(Zustandstext, VorgemerkteSchrittweise) {
    // Here the token keeps only UID and kind of a change. The id is built from folder, validity,
    // UID and server, and the flags come from the state, so both have to be there when a change
    // goes out.
    Stand s;
    s.validity = 9;
    s.server = "f";
    // Odd UIDs are seen and even ones have no flags, which makes two sets that alternate over one
    // unbroken run: "1:0,1,0,1" and so on up to UID 250.
    for (std::uint32_t uid = 1; uid <= 250; ++uid)
        s.flags_setzen(uid,
                       uid % 2 ? std::vector<std::string>{"\\Seen"} : std::vector<std::string>{});
    std::deque<Vorgemerkt> changes;
    // Each 50th UID is a flag change, the others are new. The change of kind breaks the ranges, so
    // that the written list has to switch between ranges and single UIDs.
    for (std::uint32_t uid = 1; uid <= 250; ++uid)
        changes.push_back({uid, uid % 50 == 0 ? Vorgemerkt::Art::flags : Vorgemerkt::Art::neu});
    // UID 300 has no flags in the state. A removal does not need them, whereas a flag change for
    // an unknown UID makes the text unusable, as "f6" in the table shows.
    changes.push_back({300, Vorgemerkt::Art::weg});
    // Uses the same validity 9 and server "f" as the state above. With other values the ids would
    // not match those handed out.
    const auto id = [](std::uint32_t uid) {
        return mailkennung_als_text(mailkennung_bauen("INBOX", 9, uid, "f"));
    };
    // What must go out for a UID. 300 is asked for first because it is a multiple of 50 as well
    // and would otherwise count as a flag change. The flag changes fall on even UIDs, hence the
    // empty flag list.
    const auto erwartet = [&](std::uint32_t uid) -> core::Change {
        if (uid == 300) return core::change::Delete{id(uid)};
        if (uid % 50 == 0) return flags_als_aenderung(id(uid), {});
        return core::change::Upsert{id(uid), std::nullopt};
    };
    // Only the start of the token: the run goes on through 250 set numbers, and the end is
    // compared on its own.
    const std::string kopf =
        R"({"validity":9,"flagtexte":["\\Seen"],"flagsaetze":[[0],[]],"uidsaetze":"1:0,1,0,)";
    // The call needs somewhere to put the positions; this test does not look at them.
    std::vector<std::size_t> stellen;
    auto b = stand_abschliessen_in(s, "INBOX", changes, true, stellen);
    ASSERT_EQ(b.changes.size(), 100u);
    EXPECT_EQ(b.changes[0], erwartet(1));
    EXPECT_EQ(b.changes[49], erwartet(50));
    EXPECT_TRUE(b.has_more);
    EXPECT_TRUE(b.reset_baseline);
    EXPECT_TRUE(b.new_state.starts_with(kopf)) << b.new_state.substr(0, 200);
    // 100 of the 251 changes are out, so 151 wait, from UID 101 to 250 and then 300. "pending"
    // stays empty, since these changes are kept by UID only.
    EXPECT_TRUE(b.new_state.ends_with(
        R"(,"server":"f","pending":[],"vorgemerkt":"n101:149,f150,n151:199,f200,n201:249,f250,w300"})"));
    // The 151 left go out as 100 and 51. The first pass takes UIDs 101 to 200. The second takes
    // 201 to 250 and 300, after which the member "vorgemerkt" is gone and the token ends with the
    // empty "pending".
    const std::pair<std::size_t, const char*> weiter[] = {
        {100, R"("vorgemerkt":"n201:249,f250,w300"})"}, {51, R"("pending":[]})"}};
    // Runs on across both passes, so a UID that is repeated or left out between them is noticed.
    std::uint32_t naechste = 101;
    for (const auto& [anzahl, ende] : weiter) {
        SCOPED_TRACE(anzahl);
        auto gelesen = stand_lesen(b.new_state);
        ASSERT_TRUE(gelesen.has_value());
        // Takes the changes out of `gelesen` itself: the same object is written below and must
        // hold the rest only.
        const auto aus = vorgemerkte_herausgeben(*gelesen, "INBOX", 100);
        ASSERT_EQ(aus.size(), anzahl);
        for (std::size_t k = 0; k < aus.size(); ++k, ++naechste) {
            // After 250 the next UID in the list is 300.
            if (naechste == 251) naechste = 300;
            EXPECT_EQ(aus[k], erwartet(naechste)) << naechste;
        }
        b.new_state = stand_als_text(*gelesen);
        EXPECT_TRUE(b.new_state.ends_with(ende)) << b.new_state.substr(b.new_state.size() - 80);
    }
}

// The one-pass reader and the JSON layer's reader agree on every text: the
// texts of the table and random damage to a written token.
TEST(Zustandstext, SchnellUndAllgemeinGleich) {
    // With 0 the written text has no "modseq", with the other value it has one. 9007199254740993
    // is 2^53 + 1, which a double cannot hold, so a reader that went through floating point would
    // return a neighbour of it.
    for (const std::uint64_t modseq : {std::uint64_t{0}, std::uint64_t{9'007'199'254'740'993}}) {
        SCOPED_TRACE(modseq);
        Stand s;
        s.validity = 17;
        s.modseq = modseq;
        s.server = "c0ffee";
        // The UIDs 1, 4, 7 and so on to 37 are thirteen runs of one UID each, with and without
        // flags in turn.
        for (std::uint32_t uid = 1; uid < 40; uid += 3)
            s.flags_setzen(uid, uid % 2 ? std::vector<std::string>{"$Junk", "\\Seen"}
                                        : std::vector<std::string>{});
        // Gives deletes at 0 and 3, a change with flags at 4 and upserts at 1, 2 and 5. The quote
        // in the upsert ids forces an escape into the text, which the damage below can then break.
        for (int i = 0; i < 6; ++i) {
            if (i % 3 == 0) {
                s.pending.push_back(core::change::Delete{"d" + std::to_string(i)});
            } else if (i == 4) {
                s.pending.emplace_back("f" + std::to_string(i),
                                       std::vector<std::string>{"\\Seen", "Kelvo-QQ"});
            } else {
                s.pending.push_back(core::change::Upsert{"u\"" + std::to_string(i), std::nullopt});
            }
        }
        // UID 7 has to be one that has flags, or the undamaged text would already be refused. 4
        // and 5 make a range, and the 2 after 30 shows that the order found is kept, not sorted.
        s.vorgemerkt = {{4, Vorgemerkt::Art::neu},
                        {5, Vorgemerkt::Art::neu},
                        {7, Vorgemerkt::Art::flags},
                        {30, Vorgemerkt::Art::weg},
                        {2, Vorgemerkt::Art::neu}};
        const std::string gut = stand_als_text(s);
        // Also the form earlier builds wrote, which the one-pass reader reads.
        const std::string vorher = test::ausgeschrieben(s);
        // Agreement includes refusal: if both readers reject a text, that is a match and there is
        // nothing further to compare. A failed ASSERT leaves only this lambda, so the rounds go on
        // and report further texts.
        const auto gleich = [](std::string_view t) {
            auto a = stand_lesen(t);
            auto b = stand_lesen_allgemein(t);
            ASSERT_EQ(a.has_value(), b.has_value()) << t;
            if (!a) return;
            EXPECT_EQ(stand_als_text(*a), stand_als_text(*b)) << t;
            EXPECT_EQ(a->pending, b->pending) << t;
            // The head, where it is read, is the full read's.
            if (auto kopf = stand_kopf_lesen(t)) {
                // flags.size() is the number of UIDs. The head reader may decline a text that the
                // full reader takes, but it may not give other values.
                EXPECT_EQ(*kopf, (StandKopf{a->validity, a->modseq, a->server, a->flags.size(),
                                            a->hat_wartende()}))
                    << t;
            }
        };
        gleich(gut);
        // The lambda lets a head that is not read pass. This comparison requires one for a written
        // text without waiting changes, so a head reader that declined everything would fail here.
        Stand ohne_wartende = s;
        ohne_wartende.pending.clear();
        ohne_wartende.vorgemerkt.clear();
        EXPECT_EQ(stand_kopf_lesen(stand_als_text(ohne_wartende)),
                  (StandKopf{17, modseq, "c0ffee", s.flags.size(), false}));
        // A fixed seed, so that a failing text can be met again in the next run.
        std::mt19937 zufall(4711);
        // Mostly the characters the token itself is made of, so that damage often leaves something
        // nearly valid. The last four bytes add two control characters and a two-byte UTF-8
        // sequence, which may end up torn apart.
        const std::string zeichen = "{}[]\",:0123456789 \\uSabn\x01\x7f\xc3\xa4";
        gleich(vorher);
        // The earlier form must lead to the same state, so writing it again gives the present text
        // byte for byte.
        EXPECT_EQ(stand_als_text(*stand_lesen(vorher)), gut);
        for (int runde = 0; runde < 3000; ++runde) {
            gleich(platform::test::beschaedigen(gut, zufall, zeichen));
            gleich(platform::test::beschaedigen(vorher, zufall, zeichen));
        }
    }
}

// Where each waiting change starts in the text.
TEST(Zustandstext, StellenDerWartenden) {
    // Two changes are enough to tell a position at the opening brace from one at the comma before
    // it.
    Stand s;
    s.validity = 1;
    s.pending = {core::change::Upsert{"a", std::nullopt}, core::change::Delete{"b"}};
    std::vector<std::size_t> stellen;
    const std::string t = stand_als_text(s, &stellen);
    // Asking for the positions must not alter the text.
    EXPECT_EQ(t, stand_als_text(s));
    ASSERT_EQ(stellen.size(), 2u);
    // The rest of the text from a position on holds the later changes too and ends with "]}",
    // because "pending" is the last member when nothing is waiting by UID.
    EXPECT_EQ(t.substr(stellen[0]), R"({"Upsert":{"id":"a","item":null}},{"Delete":{"id":"b"}}]})");
    EXPECT_EQ(t.substr(stellen[1]), R"({"Delete":{"id":"b"}}]})");
}

}  // namespace
}  // namespace kelvo::mail

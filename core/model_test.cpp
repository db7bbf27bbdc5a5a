/*
 * Pins the JSON forms of the shared records down to the exact written text and the exact failure
 * message. Most tests build a table of rows, where a small valid text is altered in one place by
 * with(); check_rows then reads each input, writes the record again through again() and compares
 * the result. Because the written form is complete and ordered, a single comparison covers
 * defaults, key order and values. The remaining tests cover reading from parsed values, blank
 * addresses, large binary payloads and folder role words.
 */
#include "core/model.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "core/testdata/datensaetze.hpp"

namespace kelvo::core {
namespace {

// Reads the text and writes the record again; the written text, or "!" and the failure.
template <class T>
std::string again(std::string_view text) {
    // T cannot be deduced from the text, so callers name it; it selects the record whose rules
    // apply.
    auto r = json::from_json<T>(text);
    // No JSON text starts with "!", so a failure cannot be mistaken for output, and one string
    // column can hold both outcomes.
    return r ? json::to_json(*r) : "!" + r.error().message;
}

// Because `expected` is compared as a whole text, key order, nulls and spacing count along with
// the values.
struct Row {
    const char* name;
    std::string input;
    std::string expected;  // the text written after reading, or "!" and the failure message
};

// Runs all rows against one record type, so a table can mix accepted and refused inputs.
template <class T>
void check_rows(const std::vector<Row>& rows) {
    // EXPECT_EQ lets the loop go on after a failure, so one run reports all broken rows; the name
    // tells them apart.
    for (const auto& row : rows) EXPECT_EQ(again<T>(row.input), row.expected) << row.name;
}

// A message written by the current writer: all 19 keys.
const std::string full_message =
    R"({"id":"m1","account":"k","folder":"INBOX","thread":"t","from":{"name":"Anna","email":"a@x.de"},)"
    R"("to":[{"name":null,"email":"b@x.de"}],"cc":[],"subject":"Grüße \"dir\"","received_at":-5,)"
    R"("body_text":"Hallo\n","body_html":null,"is_read":true,"is_flagged":false,"has_attachments":true,)"
    R"("antwort":"allen_geantwortet","anlass":{"art":"termin","start":1,"ende":2,"ort":"Raum",)"
    R"("einladung":{"art":"aktualisierung","zusage":"mit_vorbehalt"}},"kategorien":["Rot"],)"
    R"("attachments":[{"id":"1","filename":"a.pdf","mime_type":"application/pdf","size":18446744073709551615}],)"
    R"("extensions":{"imap.flags":"\\Seen","mail.message_id":"<x@y>"}})";

// Holds exactly the twelve keys a message cannot do without, and a sender without `name`. The
// seven missing keys are the two bodies and the five defaulted fields. Removing a further key must
// therefore produce a missing-field error.
const std::string minimal_message =
    R"({"id":"m","account":"k","folder":"f","thread":"","from":{"email":""},"to":[],"cc":[],)"
    R"("subject":"","received_at":0,"is_read":false,"is_flagged":false,"has_attachments":false})";

// The same message as the writer puts it out, with all nineteen keys. Absent optionals appear as
// null, defaulted fields with their initial value, and the sender gains "name":null. Many rows use
// this text as the result for inputs that differ only in form.
const std::string minimal_written =
    R"({"id":"m","account":"k","folder":"f","thread":"","from":{"name":null,"email":""},"to":[],"cc":[],)"
    R"("subject":"","received_at":0,"body_text":null,"body_html":null,"is_read":false,"is_flagged":false,)"
    R"("has_attachments":false,"antwort":"keine","anlass":null,"kategorien":[],"attachments":[],"extensions":{}})";

// Takes the base by value and returns the changed copy, so calls can be nested to alter several
// places and the shared texts stay as they are.
std::string with(std::string base, std::string_view from, std::string_view to) {
    // Finds the first match only. A short pattern must therefore hit the intended place first:
    // "10" in the event text hits `starts_at`.
    const auto pos = base.find(from);
    // A pattern that is not found would leave the row testing the unaltered text, so it is
    // reported as a failure of its own. ASSERT_NE cannot be used here, since it returns without a
    // value.
    EXPECT_NE(pos, std::string::npos) << from;
    // Calling replace with npos would throw std::out_of_range and end the test before its other
    // rows are reported.
    if (pos != std::string::npos) base.replace(pos, from.size(), to);
    return base;
}

// Covers the object form: which keys may be missing, what null means for each kind of field, and
// how numbers, enum words and nested records fail.
TEST(MessageJson, ReadingRules) {
    const std::string m = minimal_message;
    // Unknown keys are skipped even when they hold nested containers, but a known key given twice
    // is an error, also when both values are null. `extensions` is a map and follows another rule:
    // the later value wins. The number just below the 64-bit minimum no longer fits an integer and
    // is reported as a floating point value, rounded to -9223372036854776000.0. An enum word must
    // match exactly, so "Geantwortet" fails. A failure inside a nested address, attachment or
    // occasion fails the message.
    check_rows<Message>({
        {"full message round trip", full_message, full_message},
        {"defaults of a stored message", m, minimal_written},
        {"without cc", with(m, R"("cc":[],)", ""), "!missing field `cc`"},
        {"without subject", with(m, R"("subject":"",)", ""), "!missing field `subject`"},
        {"body_text null", with(m, R"("received_at":0)", R"("received_at":0,"body_text":null)"),
         minimal_written},
        {"unknown keys holding containers",
         with(m, R"("to":[])", R"("x":{"y":[1,{}]},"to":[],"z":[[null]])"), minimal_written},
        {"is_read twice", with(m, R"("is_read":false)", R"("is_read":false,"is_read":false)"),
         "!duplicate field `is_read`"},
        {"optional key twice",
         with(m, R"("received_at":0)", R"("received_at":0,"body_html":null,"body_html":null)"),
         "!duplicate field `body_html`"},
        {"received_at with fraction", with(m, R"("received_at":0)", R"("received_at":1.0)"),
         "!invalid type: floating point `1.0`, expected i64"},
        {"received_at with exponent", with(m, R"("received_at":0)", R"("received_at":1e3)"),
         "!invalid type: floating point `1000.0`, expected i64"},
        {"received_at minimum",
         with(m, R"("received_at":0)", R"("received_at":-9223372036854775808)"),
         with(minimal_written, R"("received_at":0)", R"("received_at":-9223372036854775808)")},
        {"received_at below minimum",
         with(m, R"("received_at":0)", R"("received_at":-9223372036854775809)"),
         "!invalid type: floating point `-9223372036854776000.0`, expected i64"},
        {"kategorien null", with(m, R"("cc":[])", R"("cc":[],"kategorien":null)"),
         "!invalid type: null, expected a sequence"},
        {"attachments null", with(m, R"("cc":[])", R"("cc":[],"attachments":null)"),
         "!invalid type: null, expected a sequence"},
        {"extensions null", with(m, R"("cc":[])", R"("cc":[],"extensions":null)"),
         "!invalid type: null, expected a map"},
        {"antwort null", with(m, R"("cc":[])", R"("cc":[],"antwort":null)"), "!expected value"},
        {"antwort allen", with(m, R"("cc":[])", R"("cc":[],"antwort":"allen")"),
         "!unknown variant `allen`, expected one of `keine`, `geantwortet`, `allen_geantwortet`, "
         "`weitergeleitet`"},
        {"antwort Geantwortet", with(m, R"("cc":[])", R"("cc":[],"antwort":"Geantwortet")"),
         "!unknown variant `Geantwortet`, expected one of `keine`, `geantwortet`, "
         "`allen_geantwortet`, `weitergeleitet`"},
        {"extensions: later of two keys, written sorted",
         with(m, R"("cc":[])", R"("cc":[],"extensions":{"z":"1","b":"x","b":"y"})"),
         with(minimal_written, R"("extensions":{})", R"("extensions":{"b":"y","z":"1"})")},
        {"extensions value a number", with(m, R"("cc":[])", R"("cc":[],"extensions":{"a":1})"),
         "!invalid type: integer `1`, expected a string"},
        {"size negative",
         with(m, R"("cc":[])",
              R"("cc":[],"attachments":[{"id":"","filename":"","mime_type":"","size":-1}])"),
         "!invalid value: integer `-1`, expected u64"},
        {"attachment without size",
         with(m, R"("cc":[])", R"("cc":[],"attachments":[{"id":"","filename":"","mime_type":""}])"),
         "!missing field `size`"},
        {"address without email", with(m, R"({"email":""})", R"({"name":"n"})"),
         "!missing field `email`"},
        {"from null", with(m, R"({"email":""})", "null"),
         "!invalid type: null, expected struct Address"},
        {"anlass a string", with(m, R"("cc":[])", R"("cc":[],"anlass":"termin")"),
         "!invalid type: string \"termin\", expected internally tagged enum Anlass"},
        {"anlass failing fails the message",
         with(m, R"("cc":[])", R"("cc":[],"anlass":{"art":"termin"})"), "!missing field `start`"},
        {"placeholder with empty texts", m, minimal_written},
        {"not an object", "[]", "!invalid length 0, expected struct Message with 19 elements"},
        {"trailing text", m + " {}", "!trailing characters"},
    });
}

// Covers a message stored as an array, whose values are assigned by position in the order of
// json_fields().
TEST(MessageJson, PositionalForm) {
    // Fourteen values, up to and including `has_attachments`, with the array left open so that
    // rows can close it or append more. The sender is an object inside the array: the two forms
    // may be mixed from level to level.
    const std::string head =
        R"(["m","k","f","",{"email":""},[],[],"",0,null,null,false,false,false)";
    // Closing after 14 values is enough because the remaining five fields are defaulted. With 13
    // values `has_attachments` is missing, and with 9 it is `body_text`, which has to be given in
    // an array although an object may omit it. The reported length is the number of values found.
    // A twentieth value is not skipped as an unknown key would be; it counts as trailing
    // characters. The last row gives the sender as an array too, so null lands in `name`.
    check_rows<Message>({
        {"ends after has_attachments", head + "]", minimal_written},
        {"with every field",
         head + R"(,"weitergeleitet",{"art":"aufgabe","faellig":null},["a"],[],{"k":"v"}])",
         with(with(with(minimal_written, R"("keine")", R"("weitergeleitet")"),
                   R"("anlass":null,"kategorien":[])",
                   R"("anlass":{"art":"aufgabe","faellig":null},"kategorien":["a"])"),
              R"("extensions":{})", R"("extensions":{"k":"v"})")},
        {"ends before has_attachments",
         R"(["m","k","f","",{"email":""},[],[],"",0,null,null,false,false])",
         "!invalid length 13, expected struct Message with 19 elements"},
        {"ends before body_text", R"(["m","k","f","",{"email":""},[],[],"",0])",
         "!invalid length 9, expected struct Message with 19 elements"},
        {"one value too many", head + R"(,"keine",null,[],[],{},1])", "!trailing characters"},
        {"address as array",
         R"(["m","k","f","",[null,"a@b"],[],[],"",0,null,null,false,false,false])",
         with(minimal_written, R"({"name":null,"email":""})", R"({"name":null,"email":"a@b"})")},
    });
}

// Tests occasions inside a message, so the rows also show that their failures reach the outer
// record unchanged.
TEST(AnlassJson, OccasionsAndInvitations) {
    // The "@" marks where each row puts its occasion. This works because the minimal message has
    // no other "@" before it; a sender address there would be replaced instead.
    const std::string m = with(minimal_message, R"("cc":[])", R"("cc":[],"anlass":@)");
    // Builds a row from the occasion alone: the input goes in place of the marker, and the
    // expected occasion into the written minimal message.
    auto row = [&](const char* name, std::string anlass, std::string expected) {
        // An expectation starting with "!" is a failure message and stands for the whole result,
        // so it is used as it is. Otherwise {"art":"aufgabe","faellig":7}, for example, replaces
        // the null after "anlass": in the full written text.
        return Row{name, with(m, "@", anlass),
                   expected.starts_with("!")
                       ? expected
                       : with(minimal_written, R"("anlass":null)", "\"anlass\":" + expected)};
    };
    // The written form of a meeting that gives only its start. Three rows share it: the shortest
    // input, one with the tag last, and one with an extra key that is dropped.
    const std::string meeting =
        R"({"art":"termin","start":5,"ende":null,"ort":null,"einladung":null})";
    // The tag may stand anywhere in the object but must be there once, as a text, in the exact
    // case. Inside an occasion an enum may also be a number, so kind 1 and reply 4 become
    // `aktualisierung` and `organisator`, or an object with one key whose value is null. In arrays
    // the tag comes first and is not counted: ["termin",5,null] has length 2 of 4. A meeting may
    // stop after the place, because only the invitation is defaulted.
    check_rows<Message>({
        row("meeting without end, place, invitation", R"({"art":"termin","start":5})", meeting),
        row("art last", R"({"start":5,"ort":null,"art":"termin"})", meeting),
        row("all fields",
            R"({"art":"termin","start":-1,"ende":9,"ort":"R","einladung":{"art":"antwort","zusage":"organisator"}})",
            R"({"art":"termin","start":-1,"ende":9,"ort":"R","einladung":{"art":"antwort","zusage":"organisator"}})"),
        row("without start", R"({"art":"termin","ort":"x"})", "!missing field `start`"),
        row("task without faellig", R"({"art":"aufgabe"})", R"({"art":"aufgabe","faellig":null})"),
        row("task with faellig", R"({"faellig":7,"art":"aufgabe"})",
            R"({"art":"aufgabe","faellig":7})"),
        row("art Termin", R"({"art":"Termin","start":5})",
            "!unknown variant `Termin`, expected `termin` or `aufgabe`"),
        row("art twice", R"({"art":"termin","start":5,"art":"termin"})", "!duplicate field `art`"),
        row("art missing", R"({"start":5})", "!missing field `art`"),
        row("art a number", R"({"art":0,"start":5})",
            "!invalid type: integer `0`, expected variant identifier"),
        row("start twice", R"({"art":"termin","start":5,"start":5})", "!duplicate field `start`"),
        row("invitation without zusage",
            R"({"art":"termin","start":5,"einladung":{"art":"anfrage"}})",
            "!missing field `zusage`"),
        row("zusage vorbehalt",
            R"({"art":"termin","start":5,"einladung":{"art":"anfrage","zusage":"vorbehalt"}})",
            "!unknown variant `vorbehalt`, expected one of `offen`, `zugesagt`, `mit_vorbehalt`, "
            "`abgesagt`, `organisator`"),
        row("extra key titel is lost", R"({"art":"termin","titel":{"x":1},"start":5})", meeting),
        row("start as 1.5", R"({"art":"termin","start":1.5})",
            "!invalid type: floating point `1.5`, expected i64"),
        row("start as string", R"({"art":"termin","start":"1"})",
            "!invalid type: string \"1\", expected i64"),
        row("ordinals inside an occasion",
            R"({"art":"termin","start":5,"einladung":{"art":1,"zusage":4}})",
            R"({"art":"termin","start":5,"ende":null,"ort":null,"einladung":{"art":"aktualisierung","zusage":"organisator"}})"),
        row("ordinal too large", R"({"art":"termin","start":5,"einladung":{"art":4,"zusage":0}})",
            "!invalid value: integer `4`, expected variant index 0 <= i < 4"),
        row("ordinal negative", R"({"art":"termin","start":5,"einladung":{"art":0,"zusage":-1}})",
            "!invalid value: integer `-1`, expected variant index 0 <= i < 5"),
        row("enum as single-key object",
            R"({"art":"termin","start":5,"einladung":{"art":{"absage":null},"zusage":"offen"}})",
            R"({"art":"termin","start":5,"ende":null,"ort":null,"einladung":{"art":"absage","zusage":"offen"}})"),
        row("array meeting ends after place", R"(["termin",5,null,"R"])",
            R"({"art":"termin","start":5,"ende":null,"ort":"R","einladung":null})"),
        row("array meeting too short", R"(["termin",5,null])",
            "!invalid length 2, expected struct variant Anlass::Termin with 4 elements"),
        row("array meeting too long", R"(["termin",5,null,null,null,1])", "!trailing characters"),
        row("array task", R"(["aufgabe",7])", R"({"art":"aufgabe","faellig":7})"),
        row("array task without due time", R"(["aufgabe"])",
            "!invalid length 0, expected struct variant Anlass::Aufgabe with 1 element"),
        row("invitation as array", R"(["termin",5,null,null,["absage","abgesagt"]])",
            R"({"art":"termin","start":5,"ende":null,"ort":null,"einladung":{"art":"absage","zusage":"abgesagt"}})"),
        row("a number", "5", "!invalid type: integer `5`, expected internally tagged enum Anlass"),
        row("true", "true",
            "!invalid type: boolean `true`, expected internally tagged enum Anlass"),
    });
}

// Applies the reading rules to events, whose optional and defaulted fields are interleaved instead
// of forming one tail.
TEST(EventJson, ReadingRules) {
    // The end lies before the start on purpose: reading checks types and not whether the times
    // make sense.
    const std::string e =
        R"({"id":"e","account":"k","collection":"c","title":"","starts_at":10,"ends_at":5,"all_day":false,"attendees":[]})";
    // All thirteen keys in writing order; five of them are absent from the input above and come
    // back as null or {}.
    const std::string written =
        R"({"id":"e","account":"k","collection":"c","title":"","starts_at":10,"ends_at":5,"all_day":false,)"
        R"("location":null,"body":null,"organizer":null,"attendees":[],"recurrence":null,"extensions":{}})";
    // A plain optional such as `location` may be missing from an object, while `attendees` may
    // not, even when there are none. In arrays, 12 values suffice, since only `extensions`
    // follows. Eight values end before `body`; that field takes its default, but `organizer`
    // cannot, so the message says 9 and not 8. Duplicate keys fail for `title` and are merged in
    // `extensions`, where the later "a":"3" wins and is written before "z".
    check_rows<CalendarEvent>({
        {"optional keys missing, end before start", e, written},
        {"without attendees", with(e, R"(,"attendees":[])", ""), "!missing field `attendees`"},
        {"without all_day", with(e, R"(,"all_day":false)", ""), "!missing field `all_day`"},
        {"negative times",
         with(e, R"("starts_at":10,"ends_at":5)", R"("starts_at":-10,"ends_at":-5)"),
         with(written, R"("starts_at":10,"ends_at":5)", R"("starts_at":-10,"ends_at":-5)")},
        {"starts_at 1.5", with(e, "10", "1.5"),
         "!invalid type: floating point `1.5`, expected i64"},
        {"starts_at 1e3", with(e, "10", "1e3"),
         "!invalid type: floating point `1000.0`, expected i64"},
        {"starts_at string", with(e, "10", R"("0")"), "!invalid type: string \"0\", expected i64"},
        {"title twice", with(e, R"("title":"")", R"("title":"","title":"")"),
         "!duplicate field `title`"},
        {"organizer",
         with(e, R"("attendees":[])",
              R"("organizer":{"name":"O","email":"o@x"},"attendees":[{"email":"a@x"}])"),
         with(with(written, R"("organizer":null)", R"("organizer":{"name":"O","email":"o@x"})"),
              R"("attendees":[])", R"("attendees":[{"name":null,"email":"a@x"}])")},
        {"organizer without email",
         with(e, R"("attendees":[])", R"("organizer":{},"attendees":[])"),
         "!missing field `email`"},
        {"extensions later key wins and sorted",
         with(e, R"("attendees":[])", R"("attendees":[],"extensions":{"z":"1","a":"2","a":"3"})"),
         with(written, R"("extensions":{})", R"("extensions":{"a":"3","z":"1"})")},
        {"extensions number value",
         with(e, R"("attendees":[])", R"("attendees":[],"extensions":{"a":2})"),
         "!invalid type: integer `2`, expected a string"},
        {"array of 12", R"(["e","k","c","",10,5,false,null,null,null,[],null])", written},
        {"array of 13", R"(["e","k","c","",10,5,false,null,null,null,[],null,{}])", written},
        {"array of 8 stops before body", R"(["e","k","c","",10,5,false,null])",
         "!invalid length 9, expected struct CalendarEvent with 13 elements"},
        {"array of 14", R"(["e","k","c","",10,5,false,null,null,null,[],null,{},1])",
         "!trailing characters"},
    });
}

// Applies the reading rules to contacts, above all the difference between no address and an empty
// one.
TEST(ContactJson, ReadingRules) {
    const std::string c =
        R"({"id":"c","account":"k","collection":"","display_name":"D","emails":["a@x"],"phones":[]})";
    const std::string written =
        R"({"id":"c","account":"k","collection":"","display_name":"D","emails":["a@x"],"phones":[],)"
        R"("organization":null,"address":null,"extensions":{}})";
    // What an address given as {} becomes: the initial kind and five empty texts.
    const std::string empty_address =
        R"({"art":"geschaeftlich","strasse":"","plz":"","ort":"","region":"","land":""})";
    // A missing address and a null one both end as null, but {} produces a present address and
    // must not collapse to null. The arrays show that `organization` needs its place: 7 values
    // read, while 6 fail because the next field is optional but not defaulted.
    check_rows<Contact>({
        {"without address", c, written},
        {"address null", with(c, R"("phones":[])", R"("phones":[],"address":null)"), written},
        {"address empty object", with(c, R"("phones":[])", R"("phones":[],"address":{})"),
         with(written, R"("address":null)", "\"address\":" + empty_address)},
        {"without phones", with(c, R"(,"phones":[])", ""), "!missing field `phones`"},
        {"emails null", with(c, R"(["a@x"])", "null"), "!invalid type: null, expected a sequence"},
        {"array of 7", R"(["c","k","","D",["a@x"],[],null])", written},
        {"array of 6", R"(["c","k","","D",["a@x"],[]])",
         "!invalid length 6, expected struct Contact with 9 elements"},
    });
}

// Applies the reading rules to tasks, where the position of `collection` in the written text
// matters.
TEST(TaskJson, ReadingRules) {
    // Leaves out the two optionals and the two defaulted fields, so only the four required keys
    // remain.
    const std::string t = R"({"id":"t","account":"k","title":"T","completed":false})";
    const std::string written =
        R"({"id":"t","account":"k","title":"T","due_at":null,"completed":false,"source_message":null,"collection":"","extensions":{}})";
    // `due_at` may be null but `collection` may not: the first is optional, the second a plain
    // text that may only be missing. Six array values end at `source_message`, and five lack it.
    check_rows<Task>({
        {"collection written after source_message", t, written},
        {"due_at null", with(t, R"("title":"T")", R"("title":"T","due_at":null)"), written},
        {"collection null", with(t, R"("title":"T")", R"("title":"T","collection":null)"),
         "!invalid type: null, expected a string"},
        {"without completed", with(t, R"(,"completed":false)", ""), "!missing field `completed`"},
        {"array of 6", R"(["t","k","T",null,false,null])", written},
        {"array of 5", R"(["t","k","T",null,false])",
         "!invalid length 5, expected struct Task with 8 elements"},
    });
}

// Covers the address, whose six fields are all defaulted, read from text and from a parsed value.
TEST(AnschriftJson, ReadingRules) {
    // Even an empty array reads here, because no position is required, and two values set kind and
    // street. The kind may be a word or an object with one key, but as a number it is refused,
    // unlike enums inside an occasion. Seven values are one more than the fields and fail.
    check_rows<Anschrift>({
        {"Privat fails", R"({"art":"Privat"})",
         "!unknown variant `Privat`, expected one of `geschaeftlich`, `privat`, `sonstige`"},
        {"single-key object", R"({"art":{"privat":null}})",
         R"({"art":"privat","strasse":"","plz":"","ort":"","region":"","land":""})"},
        {"number", R"({"art":1})", "!expected value"},
        {"array of two", R"(["privat","Weg 1"])",
         R"({"art":"privat","strasse":"Weg 1","plz":"","ort":"","region":"","land":""})"},
        {"empty array", "[]",
         R"({"art":"geschaeftlich","strasse":"","plz":"","ort":"","region":"","land":""})"},
        {"array of seven", R"(["privat","","","","","",""])", "!trailing characters"},
        {"text null", R"({"ort":null})", "!invalid type: null, expected a string"},
    });
    // From a parsed value (the contact form's argument) the texts have no position.
    const auto v = json::from_value<Anschrift>(nlohmann::json::parse(R"({"art":1})"));
    // Ends the test if reading unexpectedly succeeded, since there would be no error to look at in
    // the next line.
    ASSERT_FALSE(v);
    // The same input as the row "number", with another message: read from text it says `expected
    // value`, read from a parsed value it names the type found and the forms allowed.
    EXPECT_EQ(v.error().text(), "invalid type: integer `1`, expected string or map");
    // In the object form of an enum the key alone carries the value, so what stands behind it must
    // be null; true is refused even though the key is known.
    const auto w =
        json::from_value<Anschrift>(nlohmann::json::parse(R"({"art":{"sonstige":true}})"));
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error().text(), "invalid type: boolean `true`, expected unit");
}

// Blankness depends on the five texts, not on the kind, and covers more than ASCII spaces.
TEST(AnschriftJson, BlankAddress) {
    Anschrift a;
    // Differs from the initial kind, to show that a changed kind alone does not make an address
    // count as filled.
    a.art = Anschriftsart::privat;
    a.strasse = "  ";
    // A tab, a no-break space and an ideographic space. The last two take several bytes in UTF-8,
    // so a test of single bytes for ASCII white space would call this text filled.
    a.ort = "\t\u00A0\u3000";
    EXPECT_TRUE(a.ist_leer());
    // One filled text is enough to turn the answer, although the others are still blank.
    a.land = "DE";
    EXPECT_FALSE(a.ist_leer());
}

// Covers feed entries with their outer tag and, for an upsert, the second tag around the item.
TEST(ChangeJson, ReadingAndWriting) {
    const std::string upsert_written = R"({"Upsert":{"id":"u","item":null}})";
    // The item rows nest a whole record, so the rules for messages and tasks hold two levels down:
    // a minimal message is completed, and a task given as an array of six comes back as an object.
    // A failure in the item, such as a missing `account`, becomes the failure of the entry. The
    // item tag for events is `Event`; neither `event` nor `CalendarEvent` is accepted. For `Flags`
    // all values are required, while an upsert may lack its item.
    check_rows<Change>({
        {"upsert without item", R"({"Upsert":{"id":"u"}})", upsert_written},
        {"upsert with item null", R"({"Upsert":{"id":"u","item":null}})", upsert_written},
        {"upsert with a message",
         R"({"Upsert":{"id":"m","item":{"Message":)" + minimal_message + "}}}",
         R"({"Upsert":{"id":"m","item":{"Message":)" + minimal_written + "}}}"},
        {"upsert with a task",
         R"({"Upsert":{"id":"t","item":{"Task":["t","k","T",null,true,null]}}})",
         R"({"Upsert":{"id":"t","item":{"Task":{"id":"t","account":"k","title":"T","due_at":null,"completed":true,"source_message":null,"collection":"","extensions":{}}}}})"},
        {"delete with extra item key", R"({"Delete":{"item":{"x":1},"id":"d"}})",
         R"({"Delete":{"id":"d"}})"},
        {"delete as a string", R"("Delete")",
         "!invalid type: unit variant, expected struct variant"},
        {"unknown tag", R"({"Remove":{"id":"d"}})",
         "!unknown variant `Remove`, expected one of `Upsert`, `Delete`, `Flags`"},
        {"flags",
         R"({"Flags":{"extensions":{"imap.flags":"\\Seen"},"id":"f","is_read":true,"is_flagged":false,"antwort":"geantwortet","kategorien":["Rot"]}})",
         R"({"Flags":{"id":"f","is_read":true,"is_flagged":false,"antwort":"geantwortet","kategorien":["Rot"],"extensions":{"imap.flags":"\\Seen"}}})"},
        {"flags without its values", R"({"Flags":{"id":"f"}})", "!missing field `is_read`"},
        {"item tagged event", R"({"Upsert":{"id":"e","item":{"event":{}}}})",
         "!unknown variant `event`, expected one of `Message`, `Event`, `Contact`, `Task`"},
        {"item tagged CalendarEvent", R"({"Upsert":{"id":"e","item":{"CalendarEvent":{}}}})",
         "!unknown variant `CalendarEvent`, expected one of `Message`, `Event`, `Contact`, `Task`"},
        {"item message failing", R"({"Upsert":{"id":"m","item":{"Message":{"id":"m"}}}})",
         "!missing field `account`"},
        {"item as a string", R"({"Upsert":{"id":"m","item":"Message"}})",
         "!invalid type: unit variant, expected newtype variant"},
    });
    // A stored list of changes, as the providers keep them in their tokens.
    const std::string list = R"([{"Delete":{"id":"a"}},{"Upsert":{"id":"b","item":null}}])";
    // Reads a plain vector of entries, without a record around it.
    auto changes = json::from_json<std::vector<Change>>(list);
    // Stops before the result is dereferenced if reading failed.
    ASSERT_TRUE(changes);
    // The input is already in written form, so the text must come back byte for byte, including
    // the order of the entries.
    EXPECT_EQ(json::to_json(*changes), list);
}

// Covers each kind of queued change at least once, in both object and array form where the layout
// matters.
TEST(MutationJson, ReadingAndWriting) {
    // Arrays must have exactly the number of fields here, since none is defaulted: ["A"] is too
    // short for a move and ["A","F","G"] too long. Raw bytes are accepted as a list or as Base64
    // and come back as Base64, so [97,98,99] turns into "YWJj" and [] into an empty text. "YWJ" is
    // refused because its last group of four characters is incomplete. An outer object may hold
    // only one tag, and nothing but white space may surround it.
    check_rows<Mutation>({
        {"move", R"({"Move":{"id":"A","to":"F"}})", R"({"Move":{"id":"A","to":"F"}})"},
        {"move as array", R"({"Move":["A","F"]})", R"({"Move":{"id":"A","to":"F"}})"},
        {"move array too short", R"({"Move":["A"]})",
         "!invalid length 1, expected struct variant Mutation::Move with 2 elements"},
        {"move array too long", R"({"Move":["A","F","G"]})", "!trailing characters"},
        {"mark read keys reversed", R"({"MarkRead":{"read":true,"id":"A"}})",
         R"({"MarkRead":{"id":"A","read":true}})"},
        {"mark read with extra key", R"({"MarkRead":{"id":"A","x":[1],"read":false}})",
         R"({"MarkRead":{"id":"A","read":false}})"},
        {"mark read given 1", R"({"MarkRead":{"id":"A","read":1}})",
         "!invalid type: integer `1`, expected a boolean"},
        {"flag", R"({"Flag":{"id":"A","flagged":true}})", R"({"Flag":{"id":"A","flagged":true}})"},
        {"mark answered", R"({"MarkAnswered":{"id":"A","antwort":"weitergeleitet"}})",
         R"({"MarkAnswered":{"id":"A","antwort":"weitergeleitet"}})"},
        {"set categories", R"({"SetCategories":{"id":"A","kategorien":["a","b"]}})",
         R"({"SetCategories":{"id":"A","kategorien":["a","b"]}})"},
        {"save draft empty", R"({"SaveDraft":{"client_token":"kp-entwurf-1","raw_mime":[]}})",
         R"({"SaveDraft":{"client_token":"kp-entwurf-1","raw_mime":""}})"},
        {"raw_mime 256", R"({"Send":{"client_token":"t","raw_mime":[1,256]}})",
         "!invalid value: integer `256`, expected u8"},
        {"raw_mime -1", R"({"Send":{"client_token":"t","raw_mime":[-1]}})",
         "!invalid value: integer `-1`, expected u8"},
        {"raw_mime 1.0", R"({"Send":{"client_token":"t","raw_mime":[1.0]}})",
         "!invalid type: floating point `1.0`, expected u8"},
        {"raw_mime as Base64", R"({"Send":{"client_token":"t","raw_mime":"YWJj"}})",
         R"({"Send":{"client_token":"t","raw_mime":"YWJj"}})"},
        {"raw_mime as a list of bytes", R"({"Send":{"client_token":"t","raw_mime":[97,98,99]}})",
         R"({"Send":{"client_token":"t","raw_mime":"YWJj"}})"},
        {"raw_mime not Base64", R"({"Send":{"client_token":"t","raw_mime":"YWJ"}})",
         "!invalid type: string \"YWJ\", expected Base64 text or a sequence of bytes"},
        {"without raw_mime", R"({"Send":{"client_token":"t"}})", "!missing field `raw_mime`"},
        {"second object after payload", R"({"Delete":{"id":"A"}} {"Delete":{"id":"B"}})",
         "!trailing characters"},
        {"second key next to Delete", R"({"Delete":{"id":"A"},"Move":{"id":"A","to":"F"}})",
         "!expected value"},
        {"bare tag", R"("Delete")", "!invalid type: unit variant, expected struct variant"},
        {"lower-case tag", R"({"move":{"id":"A","to":"F"}})",
         "!unknown variant `move`, expected one of `MarkRead`, `Flag`, `MarkAnswered`, "
         "`SetCategories`, `Move`, `Delete`, `SaveDraft`, `Send`"},
        {"empty object", "{}", "!expected value"},
        {"surrounding white space", " \n{\"Delete\":{\"id\":\"A\"}}\t", R"({"Delete":{"id":"A"}})"},
    });
}

// Starts from objects built in code, so writing is tested without relying on the reader first.
TEST(MutationJson, SendWritesBytesAsBase64) {
    // The three bytes 97, 98, 99 form 24 bits, split into the 6-bit values 24, 22, 9 and 35, which
    // Base64 spells Y, W, J, j. The length is a multiple of three, so no padding appears.
    const Mutation send = mutation::Send{"kp-1", {'a', 'b', 'c'}};
    EXPECT_EQ(json::to_json(send), R"({"Send":{"client_token":"kp-1","raw_mime":"YWJj"}})");
    const Mutation empty = mutation::Send{"kp-2", {}};
    EXPECT_EQ(json::to_json(empty), R"({"Send":{"client_token":"kp-2","raw_mime":""}})");

    // Every byte value survives the round trip, in a message of some hundred kilobytes.
    mutation::Send big{"kp-3", {}};
    // Because 7 is odd, 256 steps in a row give each byte value once, and 300 * 1024 bytes are
    // 1200 such cycles. The product stays below 2.2 million, well inside int; the cast then keeps
    // its low 8 bits.
    for (int i = 0; i < 300 * 1024; ++i) big.raw_mime.push_back(static_cast<std::uint8_t>(i * 7));
    // The variant receives a copy, so `big` stays intact for the comparison at the end.
    const std::string text = json::to_json(Mutation{big});
    const auto back = json::from_json<Mutation>(text);
    // A failed read ends the test here; otherwise the next line would access a value that does not
    // exist.
    ASSERT_TRUE(back);
    // std::get throws if another alternative came back, so this checks the tag as well as the
    // token and the bytes.
    EXPECT_EQ(std::get<mutation::Send>(*back), big);
}

// Reading a role word never fails: a word in another case is as unknown as a foreign one, and both
// give `other`.
TEST(FolderRole, TextsAndUnknownWords) {
    EXPECT_EQ(folder_role_text(FolderRole::junk), "junk");
    EXPECT_EQ(folder_role_from_text("archive"), FolderRole::archive);
    EXPECT_EQ(folder_role_from_text("Inbox"), FolderRole::other);
    EXPECT_EQ(folder_role_from_text(""), FolderRole::other);
}

// Reads addresses from already parsed JSON values as an optional, the form in which an argument
// may also be absent.
TEST(AnschriftJson, AlsArgument) {
    const struct {
        const char* name;
        const char* wert;
        // Set for inputs that must be read. Without a value the row expects a failure, and
        // `fehler` then holds its message.
        std::optional<Anschrift> erwartet;
        const char* fehler;
    } faelle[] = {
        {"leeres_objekt", "{}", Anschrift{}, ""},
        {"nur_art_im_array", R"(["privat"])",
         test::mit<Anschrift>([](auto& a) { a.art = Anschriftsart::privat; }), ""},
        {"art_als_objekt", R"({"art":{"sonstige":null}})",
         test::mit<Anschrift>([](auto& a) { a.art = Anschriftsart::sonstige; }), ""},
        {"art_als_objekt_mit_wert", R"({"art":{"sonstige":true}})", std::nullopt,
         "invalid type: boolean `true`, expected unit"},
        {"art_unbekannt", R"({"art":"Privat"})", std::nullopt,
         "unknown variant `Privat`, expected one of `geschaeftlich`, `privat`, `sonstige`"},
        {"art_als_zahl", R"({"art":1})", std::nullopt,
         "invalid type: integer `1`, expected string or map"},
        {"art_objekt_zwei_schluessel", R"({"art":{"privat":null,"sonstige":null}})", std::nullopt,
         "invalid value: map, expected map with a single key"},
        {"text_null", R"({"ort":null})", std::nullopt, "invalid type: null, expected a string"},
        {"sieben_werte", R"(["privat","","","","","",""])", std::nullopt,
         "invalid length 7, expected fewer elements in array"},
        {"als_text", R"("x")", std::nullopt,
         "invalid type: string \"x\", expected struct Anschrift"},
    };
    // Some messages differ from those for the same input read from text: too many values are
    // reported as `invalid length 7, expected fewer elements in array` rather than as trailing
    // characters, and a numeric kind names the integer found.
    for (const auto& f : faelle) {
        // The outer result tells success from failure, the inner optional tells an address from
        // none. The parse call itself must succeed, so the rows hold valid JSON even where the
        // address is refused.
        const auto r = json::from_value<std::optional<Anschrift>>(nlohmann::json::parse(f.wert));
        if (f.erwartet) {
            // The streamed text is evaluated only when the assertion fails, so error() is not
            // called on a successful result.
            ASSERT_TRUE(r) << f.name << ": " << r.error().text();
            // Both sides are optionals. As `erwartet` holds a value in this branch, a result
            // without an address would fail the comparison too.
            EXPECT_EQ(*r, f.erwartet) << f.name;
        } else {
            // Leaves the test at the first row that is wrongly accepted, because there is no error
            // to compare.
            ASSERT_FALSE(r) << f.name;
            EXPECT_EQ(r.error().text(), f.fehler) << f.name;
        }
    }
    // A null value reads successfully as no address. This is the counterpart to the row with {},
    // which must give a present address with initial values.
    const auto ohne = json::from_value<std::optional<Anschrift>>(nullptr);
    ASSERT_TRUE(ohne);
    // The arrow reaches through the result to the optional inside it; testing `ohne` alone would
    // only repeat that reading succeeded.
    EXPECT_FALSE(ohne->has_value());
}

}  // namespace
}  // namespace kelvo::core

/*
 * Tests the Kel-Server client against a fake HTTP server, and its record and event parsers
 * directly on strings. The HTTP tests queue a reply for a path, call a client function, and check
 * the result together with the requests the fake recorded. A queued reply is used up by its
 * request; after that the fake gives its usual answer for the path. KelAnmeldungTest adds a
 * renewable sign-in to KelServerTest: its oauth_ object is shared with zugang_, so a test can
 * change the token state that the next request sees.
 */
#include "auth/kel_server.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "auth/testdata/kel_server_fake.hpp"
#include "platform/schluesselbund.hpp"
#include "platform/testdata/schluesselbund_sitzung.hpp"

namespace kelvo::auth {
namespace {

using Art = KelServerFehler::Art;

// One character more than the longest detail that is passed on: the 403 table below shows 400
// characters kept and 401 replaced by the standard sentence.
const std::string kZuLang(401, 'x');

class KelServerTest : public testing::Test {
  protected:
    // A fatal failure here makes gtest skip the test body, so no test runs against a fake that did
    // not start.
    void SetUp() override { ASSERT_TRUE(fake_.bereit()); }

    // The default is the key the fake accepts. A test that wants a real 401 from the fake passes
    // another one, as SchluesselMit401EineAnfrage does.
    KelServerZugang schluesselzugang(const std::string& schluessel = test::kKelTestSchluessel) {
        auto s = kel_server_schluesselzugang_bauen(fake_.basis(), schluessel);
        EXPECT_TRUE(s.has_value());
        return KelServerZugang::aus_schluessel(std::move(*s));
    }

    // gtest builds a new fixture object for each test, and the exact request counts below rely on
    // this: they include only what the test itself sent.
    test::KelServerFake fake_;
};

// Each refused status becomes its kind, with the server's detail only where the kind carries a
// text and the detail is usable.
TEST_F(KelServerTest, AblehnungenWerdenNachStatusEingeordnet) {
    // Exactly at the length limit, so this detail must come through unchanged.
    const std::string detail400(400, 'y');
    struct Fall {
        const char* name;
        int status;
        std::string body;
        KelServerFehler erwartet;
    };
    // A detail is used only if it is a string, is not blank and has at most 400 characters;
    // otherwise the kind's standard sentence takes its place. Blank means spaces throughout: "
    // Nein" keeps its leading space. The 16 KiB case has the short detail "kurz", but the whole
    // body is 16,424 bytes against 16,384, so the detail is not used. The kinds without a text
    // drop even a good detail, such as "weg" for the 404.
    const std::vector<Fall> faelle = {
        {"503 mit Detail", 503, R"({"detail":"Wartung"})", KelServerFehler::keine_antwort()},
        {"408", 408, "", KelServerFehler::keine_antwort()},
        {"429", 429, R"({"detail":"langsam"})", KelServerFehler::keine_antwort()},
        {"404 mit Detail", 404, R"({"detail":"weg"})", {Art::EintragUnbekannt, ""}},
        {"401 mit Detail", 401, R"({"detail":"nein"})", KelServerFehler::schluessel_abgelehnt()},
        {"400 Detail", 400, R"({"detail":"Zu lang."})", KelServerFehler::antwortfehler("Zu lang.")},
        {"400 Text", 400, "kaputt",
         KelServerFehler::antwortfehler("Der Kel-Server hat die Anfrage abgelehnt (HTTP 400).")},
        {"403 401 Zeichen",
         403,
         R"({"detail":")" + kZuLang + R"("})",
         {Art::KeinRecht, "Dafür fehlt auf dem Kel-Server das Recht."}},
        {"403 400 Zeichen",
         403,
         R"({"detail":")" + detail400 + R"("})",
         {Art::KeinRecht, detail400}},
        {"403 nur Leerzeichen",
         403,
         R"({"detail":"   "})",
         {Art::KeinRecht, "Dafür fehlt auf dem Kel-Server das Recht."}},
        {"403 führendes Leerzeichen", 403, R"({"detail":" Nein"})", {Art::KeinRecht, " Nein"}},
        {"403 über 16 KiB",
         403,
         R"({"detail":"kurz","x":")" + std::string(16'400, 'z') + R"("})",
         {Art::KeinRecht, "Dafür fehlt auf dem Kel-Server das Recht."}},
        {"409 ohne Detail", 409, "{}", {Art::Konflikt, "Der Kel-Server meldet einen Konflikt."}},
        {"409 Detail als Zahl",
         409,
         R"({"detail":7})",
         {Art::Konflikt, "Der Kel-Server meldet einen Konflikt."}},
        {"400 Detail als Objekt", 400, R"({"detail":{"a":1}})",
         KelServerFehler::antwortfehler("Der Kel-Server hat die Anfrage abgelehnt (HTTP 400).")},
    };
    const auto zugang = schluesselzugang();
    // Each round queues one reply and consumes it with one request, so the cases do not affect
    // each other and the order of the table is free.
    for (const auto& f : faelle) {
        fake_.antwort("/me", f.status, f.body);
        const auto r = kel_server_identitaet_abrufen(zugang);
        ASSERT_FALSE(r.has_value()) << f.name;
        EXPECT_EQ(r.error(), f.erwartet) << f.name << ": " << r.error().text();
    }
    // The comparison above covers kind and meldung. These two lines check that an empty meldung
    // still gives a readable sentence for kinds with a fixed text.
    EXPECT_EQ(KelServerFehler::keine_antwort().text(), "Der Kel-Server antwortet nicht.");
    EXPECT_EQ(KelServerFehler(Art::EintragUnbekannt, "").text(),
              "Der Kel-Server kennt diesen Eintrag nicht.");
}

// A redirect is not followed: one request, and the refusal names its status.
TEST_F(KelServerTest, WeiterleitungWirdNichtGefolgt) {
    // The target is a path that the fake serves itself, so a client that followed the redirect
    // would reach it and leave a second entry in the request log.
    fake_.antwort({{"pfad", "/me"},
                   {"status", 302},
                   {"kopf", {{"location", fake_.basis() + "/health"}}},
                   {"body", ""}});
    const auto r = kel_server_identitaet_abrufen(schluesselzugang());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), "Der Kel-Server hat die Anfrage abgelehnt (HTTP 302).");
    // Called without a path, anfragen() covers all paths. Counting only /me would miss a request
    // to /health.
    EXPECT_EQ(fake_.anfragen().size(), 1u);
}

// The limit is inclusive and counts the bytes that arrive; an empty body is no JSON value.
TEST_F(KelServerTest, JsonAnfrageLiestBisZurGrenze) {
    const auto zugang = schluesselzugang();
    // The two quotation marks count towards the limit, so limit minus 2 letters give a valid JSON
    // string of exactly kKelAntwortGrenze bytes.
    const std::string genau = "\"" + std::string(kKelAntwortGrenze - 2, 'a') + "\"";
    fake_.antwort("/runs/r1/cancel", 200, genau);
    auto r = kel_server_json_anfrage(zugang,
                                     kel_server_anfrage_bauen(zugang, "POST", "/runs/r1/cancel"));
    ASSERT_TRUE(r.has_value()) << r.error().text();
    EXPECT_EQ(r->get<std::string>().size(), kKelAntwortGrenze - 2);

    // A trailing space is still valid JSON, so the refusal can only come from the size: the body
    // is now one byte over the limit.
    fake_.antwort("/runs/r1/cancel", 200, genau + " ");
    r = kel_server_json_anfrage(zugang,
                                kel_server_anfrage_bauen(zugang, "POST", "/runs/r1/cancel"));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), "Die Antwort des Kel-Servers ist zu groß.");

    // The status is 200, but an empty body cannot be parsed, so success needs a JSON value as well
    // as a good status.
    fake_.antwort("/runs/r1/cancel", 200, "");
    r = kel_server_json_anfrage(zugang,
                                kel_server_anfrage_bauen(zugang, "POST", "/runs/r1/cancel"));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), "Die Antwort des Kel-Servers ist unlesbar.");

    // A JSON null is a proper value and counts as success, unlike the empty body above. The
    // trailing space, CR and LF are allowed whitespace.
    fake_.antwort("/runs/r1/cancel", 200, "null \r\n");
    r = kel_server_json_anfrage(zugang,
                                kel_server_anfrage_bauen(zugang, "POST", "/runs/r1/cancel"));
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->is_null());
    // Index 0 is the first of the four requests to this path. The access key travels as a bearer
    // token.
    EXPECT_EQ(fake_.anfragen("/runs/r1/cancel").at(0)["authorization"],
              std::string("Bearer ") + test::kKelTestSchluessel);
}

// A body that breaks off: no answer for a success, the status's own kind for a refusal.
TEST_F(KelServerTest, AbgebrochenerKoerper) {
    const auto zugang = schluesselzugang();
    // The fake sends the first part and then drops the connection. The status 200 has already
    // arrived, yet half a record must not be taken for an answer.
    fake_.antwort(
        {{"pfad", "/me"}, {"status", 200}, {"teile", {R"({"id":"u1",)"}}, {"abbrechen", true}});
    auto r = kel_server_identitaet_abrufen(zugang);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), KelServerFehler::keine_antwort());

    // For a refusal the status alone decides the kind. The detail is cut off inside its string and
    // cannot be read, so the standard sentence stands in for it.
    fake_.antwort(
        {{"pfad", "/me"}, {"status", 403}, {"teile", {R"({"detail":"x)"}}, {"abbrechen", true}});
    r = kel_server_identitaet_abrufen(zugang);
    ASSERT_FALSE(r.has_value());
    // The extra parentheses keep the comma inside the braces from splitting the macro argument;
    // the preprocessor does not group by braces.
    EXPECT_EQ(r.error(),
              (KelServerFehler{Art::KeinRecht, "Dafür fehlt auf dem Kel-Server das Recht."}));
}

// The health read needs no sign-in; the records read strictly.
TEST_F(KelServerTest, HealthUndIdentitaet) {
    const auto zugang = schluesselzugang();
    fake_.antwort("/health", 200, R"({"status":"ok"})");
    const auto h = kel_server_health_abrufen(zugang);
    ASSERT_TRUE(h.has_value()) << h.error().text();
    // Only status was sent. A missing version reads as empty, and both flags default to true, in
    // contrast to Automation, where a missing enabled reads as false.
    EXPECT_EQ(*h, (Health{"ok", "", true, true}));
    // The access is passed in for the server's address, but its key must not be sent with the
    // health request.
    EXPECT_TRUE(fake_.anfragen("/health").at(0)["authorization"].is_null());

    // Refusals of the health read are classified by status like those of the other reads: 503
    // becomes no answer and 404 an unknown entry.
    fake_.antwort("/health", 503, R"({"detail":"x"})");
    EXPECT_EQ(kel_server_health_abrufen(zugang).error(), KelServerFehler::keine_antwort());
    fake_.antwort("/health", 404, "");
    EXPECT_EQ(kel_server_health_abrufen(zugang).error().art, Art::EintragUnbekannt);

    // Nothing is queued for /me here, so these values come from the fake's usual answer.
    const auto ich = kel_server_identitaet_abrufen(zugang);
    ASSERT_TRUE(ich.has_value()) << ich.error().text();
    EXPECT_EQ(ich->id, "u1");
    EXPECT_EQ(ich->name, "Max");
    EXPECT_EQ(ich->role, "operator");
    EXPECT_TRUE(ich->tools.is_null());
}

// The parser is called on plain strings, without a server, so each case isolates one rule of the
// format.
TEST(KelServerRecords, StrengesLesen) {
    struct Fall {
        const char* text;
        bool lesbar;
    };
    // Unknown members are skipped at any depth, but the known ones are strict: a member may be
    // missing where it has a default, yet null in its place is refused, as are a wrong type and a
    // repeated known key. Whitespace around the object is fine, while other text after it is not.
    const std::vector<Fall> health = {
        {R"({"status":"ok"})", true},
        {R"( {"status":"ok","x":{"y":[1,{"z":null}]}} )", true},
        {R"({"status":"ok","version":null})", false},
        {R"({"status":"ok","worker_ready":null})", false},
        {R"({"version":"1"})", false},
        {R"({"status":"ok","status":"ok"})", false},
        {R"({"status":"ok"} x)", false},
        {R"({"status":"ok","worker_ready":1})", false},
        {R"(["ok"])", false},
        {"", false},
    };
    for (const auto& f : health)
        EXPECT_EQ(kel_record_lesen<Health>(f.text).has_value(), f.lesbar) << f.text;
    // The caller gets one fixed sentence for an unreadable record; it does not say which member
    // was wrong.
    const auto v = kel_record_lesen<Health>(R"({"status":"ok","version":null})");
    EXPECT_EQ(v.error().text(), "Die Antwort des Kel-Servers ist unlesbar.");

    // tools and limits are kept as raw JSON, so their inner shape is not checked and the caller
    // must not assume one.
    const auto ich = kel_record_lesen<Identity>(
        R"({"id":"u1","name":"Max","role":"r","tools":["a"],"limits":{"b":1}})");
    ASSERT_TRUE(ich.has_value());
    EXPECT_EQ(ich->tools, nlohmann::json::parse(R"(["a"])"));
    EXPECT_EQ(ich->limits, nlohmann::json::parse(R"({"b":1})"));
    // role is required, and id must be a string: the number 1 is not converted to "1".
    EXPECT_FALSE(kel_record_lesen<Identity>(R"({"id":"u1","name":"Max"})").has_value());
    EXPECT_FALSE(kel_record_lesen<Identity>(R"({"id":1,"name":"Max","role":"r"})").has_value());
}

// One table per record family: what reads and what does not.
template <class T>
void tabelle(const std::vector<std::pair<std::string, bool>>& faelle) {
    // Only readability is compared here. Tests that care about the values read the record again
    // and check its fields.
    for (const auto& [text, lesbar] : faelle)
        EXPECT_EQ(kel_record_lesen<T>(text).has_value(), lesbar) << text;
}

// These cases pin down which members are required, which may be null and which have defaults. A
// change to a record's field types is likely to show here first.
TEST(KelServerRecords, LaeufeFreigabenAutomationen) {
    tabelle<auth::Run>({
        {R"({"status":"s","id":"r"})", true},
        {R"({"id":"r","status":"","answer":null,"history_invalidated":true})", true},
        {R"({"id":"r"})", false},
        {R"({"id":"r","status":"s","history_invalidated":null})", false},
        {R"({"id":"r","id":"r","status":"s"})", false},
        {R"({"id":"r","status":"s","answer":null,"answer":"a"})", false},
        {R"({"id":1,"status":"s"})", false},
        {"null", false},
        {R"({"id":"r","status":"s","x":{"a":[1]},"x":2})", true},
        {R"({"ID":"r","status":"s"})", false},
        {R"({"\u0069d":"r","status":"s"})", true},
        {"{\"id\":\"r\",\"status\":\"s\"} \n", true},
        {R"({"id":"r","status":"s"} {})", false},
        {R"(["r","s"])", false},
    });
    const auto run = kel_record_lesen<auth::Run>(R"({"status":"s","id":"r"})").value();
    // The input names status before id, and the values still land in the right fields: they are
    // assigned by key, not by position.
    EXPECT_EQ(run, (auth::Run{"r", "s", std::nullopt, std::nullopt, std::nullopt, false}));

    // Null is allowed member by member: can_decide accepts it, while decision, which is required,
    // does not.
    tabelle<Approval>({
        {R"({"id":"a","job_id":"j","tool":"t","decision":"d"})", true},
        {R"({"id":"a","job_id":"j","tool":"t","decision":null})", false},
        {R"({"id":"a","job_id":"j","tool":"t","decision":"d","can_decide":null})", true},
    });
    // args takes any JSON value, and a null inside the array is kept as an element.
    const auto f =
        kel_record_lesen<Approval>(
            R"({"id":"a","job_id":"j","tool":"t","decision":"d","args":[1,"x",null,{}]})")
            .value();
    EXPECT_EQ(f.args, nlohmann::json::parse(R"([1,"x",null,{}])"));
    // Missing args give a JSON null, so a caller can test for it with is_null() and cannot tell it
    // from an explicit null.
    EXPECT_TRUE(kel_record_lesen<Approval>(R"({"id":"a","job_id":"j","tool":"t","decision":"d"})")
                    ->args.is_null());

    tabelle<RunSummary>({{R"({"id":"r","status":"s"})", true},
                         {R"({"id":"r","status":"s","prompt":null})", false}});
    // enabled accepts only the JSON literals true and false. The string "true" and the number 1
    // are refused and not converted.
    tabelle<Automation>({{R"({"id":"a"})", true},
                         {R"({"id":"a","enabled":"true"})", false},
                         {R"({"id":"a","enabled":1})", false},
                         {R"({"id":"a","enabled":null})", false},
                         {"[]", false}});
    // A missing enabled reads as false, so an incomplete record never makes an automation look
    // active. The optional members stay unset.
    const auto a = kel_record_lesen<Automation>(R"({"id":"a"})").value();
    EXPECT_EQ(a.name, "");
    EXPECT_FALSE(a.enabled);
    EXPECT_FALSE(a.next_due_at || a.last_error);
}

// The main subjects here are number ranges and lists: a number outside its range is refused, and
// one bad element makes the whole record unreadable.
TEST(KelServerRecords, GespraecheMailfragenSeiten) {
    // run_count has the range of an unsigned 32-bit number. 4294967295 is its largest value; one
    // more is refused instead of wrapping to 0. The spelling matters too: 2.0 and 1e3 are whole
    // numbers in value, but are written as a fraction and with an exponent, so they are refused.
    tabelle<ConversationSummary>({
        {R"({"id":"c"})", true},
        {R"({"id":"c","title":null})", false},
        {R"({"id":"c","updated_at":null})", true},
        {R"({"id":"c","run_count":4294967295})", true},
        {R"({"id":"c","run_count":4294967296})", false},
        {R"({"id":"c","run_count":-1})", false},
        {R"({"id":"c","run_count":2.0})", false},
        {R"({"id":"c","run_count":1e3})", false},
        {R"({"id":"c","run_count":"3"})", false},
    });
    // runs may be missing, but if present it must be a list, and every element must be readable.
    // In the case with three runs the last lacks its status, and the two good ones are not
    // salvaged. The repeated y does no harm because y is unknown.
    tabelle<ConversationDetail>({
        {R"({"id":"c"})", true},
        {R"({"id":"c","title":null})", false},
        {R"({"id":"c","runs":null})", false},
        {R"({"id":"c","runs":{}})", false},
        {R"({"id":"c","runs":[],"runs":[]})", false},
        {R"({"id":"c","runs":[{"id":"1","status":"s"},{"id":"2","status":"s"},{"id":"3"}]})",
         false},
        {R"({"id":"c","y":1,"y":"z","runs":[{"id":"1","status":"s"}]})", true},
    });
    tabelle<ConversationRun>(
        {{R"({"id":"r","status":"s"})", true}, {R"({"id":"r","prompt":"p"})", false}});
    // candidates may be missing but not null. number has the same range as run_count, with 0 and
    // 4294967295 as its ends, while the elements of sources can be of any JSON type.
    tabelle<MailQuestion>({
        {R"({"id":"q","code":"M7","address":"a@b"})", true},
        {R"({"id":"q","code":"M7"})", false},
        {R"({"id":"q","code":"M7","address":"a@b","candidates":null})", false},
        {R"({"id":"q","code":"M7","address":"a@b","candidates":[{"number":0},{"number":4294967295,"sources":["s",1,{},null]}]})",
         true},
        {R"({"id":"q","code":"M7","address":"a@b","candidates":[{"number":-1}]})", false},
        {R"({"id":"q","code":"M7","address":"a@b","candidates":[{"number":1.5}]})", false},
        {R"({"id":"q","code":"M7","address":"a@b","candidates":[{"number":"2"}]})", false},
    });
    tabelle<OpenedQuestions>(
        {{R"({"run_id":"r","conversation_id":"c"})", true}, {R"({"conversation_id":"c"})", false}});
    // Unlike the runs of a conversation, items is required, so "{}" is no empty page. A page with
    // one unreadable item fails as a whole. total may appear twice because the page does not read
    // it.
    tabelle<Page<Automation>>({
        {R"({"items":[],"total":3,"total":4})", true},
        {"{}", false},
        {R"({"items":null})", false},
        {R"({"items":{}})", false},
        {R"({"items":[{"id":"a"},{"name":"ohne id"}]})", false},
        {R"({"items":[],"items":[]})", false},
    });
}

// The overview's five lists: one failing member leaves the others; the automations carry
// their limit.
TEST_F(KelServerTest, ListenUndAbbruch) {
    const auto zugang = schluesselzugang();
    // Only /runs gets a failure. The other lists are fetched with the same access afterwards,
    // which shows that a failed call leaves nothing behind in it.
    fake_.antwort("/runs", 500, "{}");
    fake_.antwort("/approvals", 200,
                  R"({"items":[{"id":"a","job_id":"j","tool":"mail.senden","decision":"offen"}]})");
    EXPECT_EQ(kel_server_laeufe_abrufen(zugang).error(), KelServerFehler::keine_antwort());
    const auto freigaben = kel_server_freigaben_abrufen(zugang);
    ASSERT_TRUE(freigaben.has_value()) << freigaben.error().text();
    ASSERT_EQ(freigaben->items.size(), 1u);
    EXPECT_EQ(freigaben->items[0].tool, "mail.senden");
    EXPECT_TRUE(kel_server_automationen_abrufen(zugang).has_value());
    EXPECT_TRUE(kel_server_mailfragen_abrufen(zugang).has_value());
    EXPECT_TRUE(kel_server_gespraeche_abrufen(zugang).has_value());
    // The path is matched together with its query, so this fails if the limit is dropped or
    // changed.
    EXPECT_EQ(fake_.anfragen("/automations?limit=50").size(), 1u);

    // The id becomes part of the request path. An empty one or one with a slash would address a
    // different path, so both are refused with a local error.
    for (const std::string& schlecht : {std::string(""), std::string("a/b")}) {
        EXPECT_EQ(kel_server_lauf_abbrechen(zugang, schlecht).error().text(),
                  "Ungültige Kennung vom Kel-Server.");
    }
    fake_.antwort("/runs/r-1/cancel", 200, "");
    EXPECT_EQ(kel_server_lauf_abbrechen(zugang, "r-1").error().text(),
              "Die Antwort des Kel-Servers ist unlesbar.");
    // Any JSON value confirms the cancellation, even the number 7, because the content is not read
    // as a record. Only the empty body above is refused.
    fake_.antwort("/runs/r-1/cancel", 200, "7");
    EXPECT_TRUE(kel_server_lauf_abbrechen(zugang, "r-1").has_value());
    fake_.antwort("/runs/r-1/cancel", 404, "");
    EXPECT_EQ(kel_server_lauf_abbrechen(zugang, "r-1").error().text(),
              "Der Kel-Server kennt diesen Eintrag nicht.");
    // One request for each of the three replies queued for this path: a refusal or an unreadable
    // answer is not tried again.
    EXPECT_EQ(fake_.anfragen("/runs/r-1/cancel").size(), 3u);
}

// One conversation is read up to 48 MiB, inclusive; its id is checked before sending.
TEST_F(KelServerTest, EinGespraech) {
    const auto zugang = schluesselzugang();
    // The longest id allowed has 64 characters, so 65 is the first length that fails. The next
    // call has a good length but contains a space.
    EXPECT_EQ(kel_server_gespraech_abrufen(zugang, std::string(65, 'c')).error().text(),
              "Ungültige Kennung vom Kel-Server.");
    EXPECT_EQ(kel_server_gespraech_abrufen(zugang, "c 1").error().text(),
              "Ungültige Kennung vom Kel-Server.");
    // This must come before the first valid call. It shows that both refusals happened without
    // contacting the server.
    EXPECT_TRUE(fake_.anfragen().empty());

    const std::string kopf = R"({"id":"c-1","title":")";
    const std::string fuss = R"("})";
    // The title fills the space the frame leaves. The frame takes 21 bytes in front and 2 behind,
    // so the title has limit minus 23 letters and the body is exactly at the limit.
    const std::string voll =
        kopf + std::string(kKelGespraechGrenze - kopf.size() - fuss.size(), 't') + fuss;
    fake_.antwort("/conversations/c-1", 200, voll);
    const auto g = kel_server_gespraech_abrufen(zugang, "c-1");
    ASSERT_TRUE(g.has_value()) << g.error().text();
    EXPECT_EQ(g->title.size(), kKelGespraechGrenze - kopf.size() - fuss.size());
    // The added space would be harmless JSON, so this again isolates the size check.
    fake_.antwort("/conversations/c-1", 200, voll + " ");
    EXPECT_EQ(kel_server_gespraech_abrufen(zugang, "c-1").error().text(),
              "Die Antwort des Kel-Servers ist zu groß.");
}

TEST(KelServerRecords, Wissen) {
    // Every member of a receipt has a default, so "{}" is a valid one. Null is accepted for
    // import_id and for an item's id, but not for the counters, dry_run or items. The counters are
    // wider than run_count: 18446744073709551615, the largest unsigned 64-bit number, still reads.
    // An item needs both external_id and status.
    tabelle<KnowledgeReceipt>({
        {"{}", true},
        {R"({"inserted":null})", false},
        {R"({"inserted":-1})", false},
        {R"({"inserted":1.5})", false},
        {R"({"inserted":18446744073709551615})", true},
        {R"({"import_id":null})", true},
        {R"({"dry_run":null})", false},
        {R"({"items":null})", false},
        {R"({} x)", false},
        {R"({"items":[{"external_id":"e"}]})", false},
        {R"({"items":[{"external_id":"e","status":"inserted","id":null}]})", true},
    });
    EXPECT_EQ(kel_record_lesen<KnowledgeReceipt>("{}").value(), KnowledgeReceipt{});
    // A batch is stricter than a receipt: source and namespace belong to it, and an item without
    // revision or with a negative one makes it unreadable. source_ref may be null.
    tabelle<KnowledgeBatch>({
        {R"({"source":"s","namespace":"n","items":[]})", true},
        {R"({"source":"s","items":[]})", false},
        {R"({"source":"s","namespace":"n","items":[{"external_id":"e","kind":"k","title":"t","content":"c"}]})",
         false},
        {R"({"source":"s","namespace":"n","items":[{"external_id":"e","revision":-1,"kind":"k","title":"t","content":"c"}]})",
         false},
        {R"({"source":"s","namespace":"n","items":[{"external_id":"e","revision":1,"kind":"k","title":"t","content":"c","source_ref":null}]})",
         true},
    });

    // Written and read again: none is null in a receipt and left out of an item.
    KnowledgeReceipt q;
    q.items.push_back({"erinnerung:1", "inserted", std::nullopt});
    const auto text = core::json::to_json(q);
    // The text is compared as a whole, so the order of the members is fixed as well, and defaults
    // such as 0 and false are written out.
    EXPECT_EQ(
        text,
        R"({"import_id":null,"dry_run":false,"inserted":0,"updated":0,"unchanged":0,"stale":0,"blocked_deleted":0,"total":0,"characters":0,"items":[{"external_id":"erinnerung:1","status":"inserted","id":null}],"replayed":false})");
    EXPECT_EQ(kel_record_lesen<KnowledgeReceipt>(text).value(), q);
    // The last member, source_ref, is unset and must not appear in the output, not even as null.
    const KnowledgeItem item{"erinnerung:2", 3, "k", "t", "c", std::nullopt};
    EXPECT_EQ(
        core::json::to_json(item),
        R"({"external_id":"erinnerung:2","revision":3,"kind":"k","title":"t","content":"c"})");
}

// The dry run rewrites the object with its keys in order; a real import goes byte for byte
// under its key, and the same key meets the same import at the server.
TEST_F(KelServerTest, Wissensimport) {
    const auto zugang = schluesselzugang();
    // A dry run needs no key, hence nullopt. The package says dry_run false, and the argument true
    // has to win.
    const auto probe = kel_server_wissen_importieren(
        zugang, std::nullopt,
        R"({"source":"s","items":[{"title":"t","external_id":"erinnerung:1"}],"dry_run":false,"namespace":"n"})",
        "u1", true);
    ASSERT_TRUE(probe.has_value()) << probe.error().text();
    EXPECT_TRUE(probe->dry_run);
    // log is a copy taken at this moment. Later requests do not appear in it, so it is fetched
    // again after the real imports.
    auto log = fake_.anfragen("/knowledge/import");
    ASSERT_EQ(log.size(), 1u);
    // The keys are sorted at both levels: external_id comes before title inside the item, although
    // the package had them the other way round.
    EXPECT_EQ(
        log[0]["body"],
        R"({"dry_run":true,"items":[{"external_id":"erinnerung:1","title":"t"}],"namespace":"n","source":"s"})");
    EXPECT_TRUE(log[0]["idempotency"].is_null());
    EXPECT_EQ(log[0]["user"], "u1");

    // The first three are valid JSON but no objects, and the last is no JSON at all. They share
    // one message.
    for (const char* kein_objekt : {"[1]", "\"x\"", "3", "{"}) {
        EXPECT_EQ(kel_server_wissen_importieren(zugang, std::nullopt, kein_objekt, "u1", true)
                      .error()
                      .text(),
                  "Das vorbereitete Wissenspaket ist unlesbar.");
    }
    // The odd spacing, the line break and the unknown member x are deliberate: parsing and writing
    // this package again would change its bytes, and the body comparison at the end would notice.
    const std::string paket =
        "{ \"x\":1, \"namespace\":\"n\",\"source\":\"s\",\n \"items\":[{\"external_id\":"
        "\"erinnerung:1\",\"revision\":1,\"kind\":\"k\",\"title\":\"t\",\"content\":\"c\"}]}";
    EXPECT_EQ(
        kel_server_wissen_importieren(zugang, std::nullopt, paket, "u1", false).error().text(),
        "Für den Wissensimport fehlt der gespeicherte Schlüssel der Anfrage.");
    // Here the key is missing too, but the package lacks its required members and that error is
    // the one reported: the package is checked before the key.
    EXPECT_EQ(kel_server_wissen_importieren(zugang, std::nullopt, "{}", "u1", false).error().text(),
              "Das vorbereitete Wissenspaket ist unlesbar.");
    // Still the one dry run: none of the six refused calls sent a request.
    EXPECT_EQ(fake_.anfragen("/knowledge/import").size(), 1u);

    // The second call repeats the first exactly, as after a lost answer. The shared import_id and
    // the replayed flag show that the server recognised it by its key.
    const auto erst = kel_server_wissen_importieren(zugang, "K-1", paket, "u1", false);
    const auto noch = kel_server_wissen_importieren(zugang, "K-1", paket, "u1", false);
    ASSERT_TRUE(erst.has_value() && noch.has_value());
    EXPECT_EQ(erst->import_id, noch->import_id);
    EXPECT_FALSE(erst->replayed);
    EXPECT_TRUE(noch->replayed);
    log = fake_.anfragen("/knowledge/import");
    // Index 0 is the dry run; 1 and 2 are the two real imports checked below.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1]["idempotency"], "K-1");
    EXPECT_EQ(log[2]["idempotency"], "K-1");
    EXPECT_EQ(log[1]["body"], paket);
}

// The event stream comes through the same transfer: a block sent one byte per chunk becomes
// one event on its last line feed; a block that never ends is refused at 4 MiB.
TEST_F(KelServerTest, EreignisstromUeberHttp) {
    const auto zugang = schluesselzugang();
    const std::string block = ": hallo\r\nevent: text\r\nid: 7\r\ndata: {\"a\":1}\r\n\r\n";
    // Each character becomes its own part, so line ends and the CR LF pairs are split across
    // chunks.
    nlohmann::json teile = nlohmann::json::array();
    for (const char c : block) teile.push_back(std::string(1, c));
    fake_.antwort({{"pfad", "/runs/r-1/events?after=0"},
                   {"status", 200},
                   {"kopf", {{"content-type", "text/event-stream"}}},
                   {"teile", teile}});
    auto anfrage = kel_server_anfrage_bauen(zugang, "GET", "/runs/r-1/events?after=0");
    // The builder's request is extended by the caller here, so the header list has to be changed
    // before sending.
    anfrage.kopfzeilen.emplace_back("Accept", "text/event-stream");
    KelEreignisPuffer puffer;
    std::vector<KelEreignis> ereignisse;
    std::optional<KelServerFehler> fehler;
    // The receiver gets each piece of the body and returns false to stop the transfer. A parser
    // error is kept in fehler, since the transfer's own result does not carry it. Everything is
    // captured by reference, so the buffer and the list must outlive the transfer, and the same
    // receiver can serve both requests.
    const KelEmpfang strom{0, [&](std::string_view teil) {
                               auto r = kel_ereignisse_lesen(puffer, teil);
                               if (!r) {
                                   fehler = r.error();
                                   return false;
                               }
                               for (auto& e : *r) ereignisse.push_back(std::move(e));
                               return true;
                           }};
    ASSERT_TRUE(kel_server_anfrage_mit_anmeldung(zugang, anfrage, strom).has_value());
    EXPECT_FALSE(fehler);
    ASSERT_EQ(ereignisse.size(), 1u);
    EXPECT_EQ(ereignisse[0].id, 7u);

    // The block has no closing quotation mark and no blank line, and its lines in front of the
    // payload push it past kKelEreignisGrenze.
    fake_.antwort(
        {{"pfad", "/runs/r-1/events?after=7"},
         {"status", 200},
         {"teile", {"event: text\nid: 8\ndata: \"" + std::string(kKelEreignisGrenze, 'x')}}});
    // The receiver refers to this same buffer, so it is emptied in place. fehler needs no reset,
    // as it was checked to be unset above.
    puffer = {};
    ereignisse.clear();
    auto zweite = kel_server_anfrage_bauen(zugang, "GET", "/runs/r-1/events?after=7");
    // Stopping from the receiver is not a transfer error: the call reports success, and the reason
    // is found only in fehler. A caller has to check both.
    ASSERT_TRUE(kel_server_anfrage_mit_anmeldung(zugang, zweite, strom).has_value());
    ASSERT_TRUE(fehler);
    EXPECT_EQ(fehler->text(), "Der Kel-Server hat ein übergroßes Ereignis gesendet.");
}

// An id has 1 to 64 characters, and the accepted examples use letters, digits and a hyphen.
TEST(KelServerKennung, Pruefung) {
    for (const std::string& gut : {std::string("A-9"), std::string(64, 'k')})
        EXPECT_TRUE(kel_server_kennung_pruefen(gut).has_value()) << gut;
    // These cover both length limits and single forbidden characters. The underscore is refused
    // although many id formats allow it, and so is a letter outside ASCII.
    for (const std::string& schlecht : {std::string(""), std::string(65, 'k'), std::string("a_b"),
                                        std::string("a b"), std::string("ä"), std::string("a/b")}) {
        const auto r = kel_server_kennung_pruefen(schlecht);
        ASSERT_FALSE(r.has_value()) << schlecht;
        EXPECT_EQ(r.error(), KelServerFehler::vorbereitung("Ungültige Kennung vom Kel-Server."));
    }
}

// ---------------------------------------------------------------------------------------------
// Authorised requests

class KelAnmeldungTest : public KelServerTest {
  protected:
    // The base set-up comes first because the address and the folder for the lock file are taken
    // from the running fake. Each ASSERT guards the steps after it, which use what it checked.
    void SetUp() override {
        KelServerTest::SetUp();
        ASSERT_TRUE(platform::test::gemeinsame_sitzung().bereit());
        speicher_ = platform::schluesselbund_secret_service();
        auto z = kel_oauth_zugang_bauen(fake_.basis(), speicher_, fake_.ordner() / "sperre.lock");
        ASSERT_TRUE(z.has_value()) << z.error().text();
        oauth_ = *z;
        // The access keeps working on the same object as oauth_, so what a test writes there later
        // applies to requests through zugang_.
        auto zugang = KelServerZugang::aus_oauth(oauth_);
        ASSERT_TRUE(zugang.has_value());
        zugang_ = std::move(*zugang);
    }
    // gtest calls this even after a failed SetUp, so speicher_ can still be null. The entry is
    // removed because OhneAnmeldungGehtNichtsHinaus depends on finding no stored sign-in. The
    // result is ignored, as not every test stores one.
    void TearDown() override {
        if (speicher_) (void)kel_server_oauth_entfernen(*speicher_, fake_.basis());
    }

    // A valid access token in memory and its refresh token in the keyring.
    std::string angemeldet() {
        const auto t = fake_.token();
        EXPECT_TRUE(kel_server_oauth_ablegen(*speicher_, fake_.basis(),
                                             t["refresh_token"].get<std::string>())
                        .has_value());
        // The token and its expiry belong together and are changed under the mutex of the shared
        // object. Ten minutes are enough that the first request goes out without a renewal.
        std::lock_guard lock(oauth_->mutex);
        oauth_->zustand.zugriffstoken = t["access_token"].get<std::string>();
        oauth_->zustand.gueltig_bis = Uhr::now() + std::chrono::minutes(10);
        // The copy is made while the lock is still held; the guard is released only after the
        // return value exists.
        return *oauth_->zustand.zugriffstoken;
    }

    std::shared_ptr<Anmeldespeicher> speicher_;
    std::shared_ptr<OAuthZugang> oauth_;
    KelServerZugang zugang_;
};

// A 401 to a valid token: one renewal, the same request again, and the caller gets the 200.
TEST_F(KelAnmeldungTest, EinmalErneuertNachAbweisung) {
    const auto alt = angemeldet();
    // One queued 401, so the repeated request already meets the fake's usual answer.
    fake_.antwort("/me", 401, "{}");
    const auto r = kel_server_identitaet_abrufen(zugang_);
    ASSERT_TRUE(r.has_value()) << r.error().text();
    EXPECT_EQ(r->id, "u1");
    const auto me = fake_.anfragen("/me");
    ASSERT_EQ(me.size(), 2u);
    EXPECT_EQ(me[0]["authorization"], "Bearer " + alt);
    // The first request carried the old token, and the second must differ in its authorisation but
    // not in its method or body.
    EXPECT_NE(me[1]["authorization"], me[0]["authorization"]);
    EXPECT_EQ(me[0]["methode"], me[1]["methode"]);
    EXPECT_EQ(me[0]["body"], me[1]["body"]);
    EXPECT_EQ(fake_.anfragen("/token").size(), 1u);
}

// Two 401: the key sentence after exactly one renewal, no third request.
TEST_F(KelAnmeldungTest, ZweiteAbweisungIstEndgueltig) {
    (void)angemeldet();
    // The last argument queues the reply twice. With a single 401 the repeated request would
    // succeed, as in the test before.
    fake_.antwort("/me", 401, "{}", 2);
    const auto r = kel_server_identitaet_abrufen(zugang_);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(
        r.error().text(),
        "Der Kel-Server lehnt den Zugangsschlüssel ab. Er ist falsch, erneuert oder gesperrt.");
    EXPECT_EQ(fake_.anfragen("/me").size(), 2u);
    EXPECT_EQ(fake_.anfragen("/token").size(), 1u);
}

// Without a token the renewal comes first; a 403 is not repeated.
TEST_F(KelAnmeldungTest, ErneuertVorDemErstenSenden) {
    (void)angemeldet();
    {
        // The token string stays in place and only its expiry moves to now, which is enough to
        // force a renewal. The inner block releases the mutex before the request, which needs the
        // same state.
        std::lock_guard lock(oauth_->mutex);
        oauth_->zustand.gueltig_bis = Uhr::now();
    }
    fake_.antwort("/me", 403, "{}");
    const auto r = kel_server_identitaet_abrufen(zugang_);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().art, Art::KeinRecht);
    // The one renewal is the one before sending. The 403 causes neither a further renewal nor a
    // second request to /me, unlike a 401.
    EXPECT_EQ(fake_.anfragen("/token").size(), 1u);
    EXPECT_EQ(fake_.anfragen("/me").size(), 1u);
}

// A failing renewal before the first send sends nothing.
TEST_F(KelAnmeldungTest, OhneAnmeldungGehtNichtsHinaus) {
    // angemeldet() is deliberately not called, so there is neither an access token in memory nor a
    // refresh token in the keyring.
    const auto r = kel_server_identitaet_abrufen(zugang_);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), KelServerFehler::schluessel_abgelehnt());
    EXPECT_TRUE(fake_.anfragen("/me").empty());
}

// An access key answered 401 is final: one request.
TEST_F(KelServerTest, SchluesselMit401EineAnfrage) {
    // The fake refuses this key by itself, without a queued reply. A key cannot be renewed, so a
    // repeat would only fail again.
    const auto r = kel_server_identitaet_abrufen(schluesselzugang("falscher-schluessel"));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), KelServerFehler::schluessel_abgelehnt());
    EXPECT_EQ(fake_.anfragen("/me").size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// The event stream

std::vector<KelEreignis> alle(KelEreignisPuffer& p, std::string_view text, std::size_t stueck) {
    std::vector<KelEreignis> aus;
    // The text is fed in pieces of stueck bytes, and substr shortens the last one: 10 bytes in
    // threes give 3, 3, 3 and 1. stueck must be greater than 0, or the loop would not advance.
    // After an error the events gathered so far are returned.
    for (std::size_t i = 0; i < text.size(); i += stueck) {
        auto r = kel_ereignisse_lesen(p, text.substr(i, stueck));
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text());
        if (!r) break;
        for (auto& e : *r) aus.push_back(std::move(e));
    }
    return aus;
}

TEST(KelEreignisse, EinBytJeAufruf) {
    const std::string block = "event: text\nid: 7\ndata: {\"a\":1}\n\n";
    KelEreignisPuffer p;
    // The bound leaves out the last byte. Even after the line feed that ends the data line the
    // block is still open, so no call in this loop may deliver an event.
    for (std::size_t i = 0; i + 1 < block.size(); ++i) {
        const auto r = kel_ereignisse_lesen(p, block.substr(i, 1));
        ASSERT_TRUE(r.has_value());
        EXPECT_TRUE(r->empty()) << i;
    }
    // The second of the two line feeds makes the blank line that completes the block.
    const auto r = kel_ereignisse_lesen(p, block.substr(block.size() - 1));
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ((*r)[0].name, "text");
    EXPECT_EQ((*r)[0].id, 7u);
    EXPECT_EQ((*r)[0].data, nlohmann::json::parse(R"({"a":1})"));
}

TEST(KelEreignisse, Bloecke) {
    struct Fall {
        const char* name;
        std::string text;
        std::vector<std::pair<std::string, std::uint64_t>> erwartet;
    };
    // A block without a name or a usable id is dropped silently, and before its data is parsed:
    // "1" and "2" joined are no JSON value, yet no error follows. Several data lines are joined,
    // so "[1," and "2]" form one list. "+5" reads as 5, but a trailing space, a minus sign or
    // 18446744073709551616, one above the largest value, makes the id unusable. The last name and
    // the last id count, so a bad id cancels an earlier good one.
    const std::vector<Fall> faelle = {
        {"CR LF", "event: text\r\nid: 7\r\ndata: 1\r\n\r\n", {{"text", 7}}},
        {"ohne Name und Kennung", "data: 1\ndata: 2\n\n", {}},
        {"halbe Liste", "event: e\nid: 1\ndata: [1,\ndata: 2]\n\n", {{"e", 1}}},
        {"Plus", "event: e\nid: +5\ndata: 0\n\n", {{"e", 5}}},
        {"Leerzeichen dahinter", "event: e\nid: 5 \ndata: 0\n\n", {}},
        {"Minus", "event: e\nid: -5\ndata: 0\n\n", {}},
        {"zu gross", "event: e\nid: 18446744073709551616\ndata: 0\n\n", {}},
        {"groesste",
         "event: e\nid: 18446744073709551615\ndata: 0\n\n",
         {{"e", 18446744073709551615ull}}},
        {"gute dann schlechte Kennung", "event: e\nid: 5\nid: x\ndata: 0\n\n", {}},
        {"Kommentar", ": still\n\n", {}},
        {"Leerzeile", "\n\n", {}},
        {"zwei Bloecke",
         "event: a\nid: 1\ndata: 1\n\nevent: b\nid: 2\ndata: 2\n\n",
         {{"a", 1}, {"b", 2}}},
        {"letzter Name gilt", "event: a\nevent: b\nid: 3\ndata: 1\n\n", {{"b", 3}}},
    };
    for (const auto& f : faelle) {
        // Each text is cut in three ways, into single bytes, threes and one whole piece, because
        // the result must not depend on where the network splits it.
        for (const std::size_t stueck : {std::size_t{1}, std::size_t{3}, f.text.size()}) {
            // A new buffer for each run, so that no remainder of one cut reaches the next.
            KelEreignisPuffer p;
            const auto r = alle(p, f.text, stueck);
            std::vector<std::pair<std::string, std::uint64_t>> ist;
            for (const auto& e : r) ist.emplace_back(e.name, e.id);
            EXPECT_EQ(ist, f.erwartet) << f.name << " in Stuecken von " << stueck;
        }
    }
}

TEST(KelEreignisse, Fehler) {
    const std::string unlesbar = "Der Kel-Server hat ein unlesbares Ereignis gesendet.";
    // With a name and an id present, the data must be readable. The first text has none, the
    // second holds a byte that starts a two-byte UTF-8 character without its continuation, and the
    // third breaks off. In the third, the good first block is lost as well, since the call returns
    // either events or an error.
    for (const std::string& text :
         {std::string("event: e\nid: 1\n\n"), std::string("event: e\nid: 1\ndata: \xC3(\n\n"),
          std::string("event: a\nid: 1\ndata: 1\n\nevent: b\nid: 2\ndata: {\n\n")}) {
        KelEreignisPuffer p;
        const auto r = kel_ereignisse_lesen(p, text);
        ASSERT_FALSE(r.has_value()) << text;
        EXPECT_EQ(r.error(), KelServerFehler::antwortfehler(unlesbar));
    }
    KelEreignisPuffer p;
    // No line feed, so the bytes only collect in the buffer. Exactly the limit is still accepted,
    // and the single byte after it is refused, which shows that the limit applies across calls.
    const std::string voll(kKelEreignisGrenze, 'x');
    auto r = kel_ereignisse_lesen(p, voll);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->empty());
    r = kel_ereignisse_lesen(p, "x");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), "Der Kel-Server hat ein übergroßes Ereignis gesendet.");
}

// Delivered byte by byte, a large block is still scanned once per byte, not from its start.
TEST(KelEreignisse, GrosserBlockStueckweise) {
    // The text has 200,025 bytes and is delivered in as many calls. Starting over each time would
    // read about 20 billion bytes in total, so the buffer has to remember how far it has looked.
    // The checks cover only the result; a lost position would show as a long run time.
    std::string text = "event: e\nid: 9\ndata: \"" + std::string(200'000, 'a') + "\"\n\n";
    KelEreignisPuffer p;
    const auto r = alle(p, text, 1);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].data.get<std::string>().size(), 200'000u);
}

}  // namespace
}  // namespace kelvo::auth

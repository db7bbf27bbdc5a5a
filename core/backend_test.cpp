/*
 * Pins down what a mail provider answers when it leaves an operation to the Backend base class,
 * and which texts its errors produce. Small providers override a few virtual functions and inherit
 * the rest, so an expectation on them is really one on the inherited defaults; KeinPostfach is
 * tested as a provider with answers of its own. Every test builds its own objects, so none depends
 * on the order of running. The German texts are compared in full, which means that rewording one
 * in the core code fails a test here.
 */
#include "core/backend.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace kelvo::core {
namespace {

using Kind = BackendError::Kind;

// A provider with the six required operations only.
class Minimal : public Backend {
  public:
    // Only mail is named, so the other members keep their defaults.
    Faehigkeiten capabilities() const override { return Faehigkeiten{.mail = true}; }
    BackendResult<std::vector<Folder>> list_folders() override { return std::vector<Folder>{}; }
    BackendResult<SyncBatch> sync_folder(std::string_view, SyncAnfrage) override {
        return SyncBatch{};
    }
    BackendResult<std::vector<Item>> fetch_message(const std::vector<std::string>&) override {
        return std::vector<Item>{};
    }
    BackendResult<std::vector<MutationOutcome>> apply_mutation(std::vector<Mutation>) override {
        return std::vector<MutationOutcome>{};
    }
    BackendResult<std::unique_ptr<ChangeSignal>> watch_changes(std::string_view) override {
        return std::make_unique<StilleChangeSignal>();
    }
};

// Like Minimal, with an address book that answers or fails.
class WithContacts : public Minimal {
  public:
    // Just list_contacts is overridden. list_contacts_in stays inherited, so a test can see how
    // that default makes use of the override.
    explicit WithContacts(bool fail) : fail_(fail) {}
    BackendResult<std::vector<Contact>> list_contacts() override {
        if (fail_) return std::unexpected(BackendError::network("weg"));
        Contact c;
        c.id = "c1";
        return std::vector<Contact>{c};
    }

  private:
    bool fail_;
};

// Drops the success value and keeps the error, so that results with different T fit into one table
// column. An empty optional means the call succeeded. The error is returned by value and so
// outlives the temporary result it came from.
template <class T>
std::optional<BackendError> failure(const BackendResult<T>& r) {
    if (r) return std::nullopt;
    return r.error();
}

// All calls run while the array is being built; the loop afterwards only compares. An operation
// whose default refuses has its row here. Note that fetch_attachment answers with Protocol, while
// the other rows expect Unsupported.
TEST(BackendDefaults, FailWithTheirKindAndText) {
    Minimal b;
    const Task t;
    const Note n;
    const CalendarEvent e;
    const Contact c;
    struct Row {
        // Serves only as the label in the failure output, since all rows share the same three
        // checks.
        const char* operation;
        std::optional<BackendError> error;
        Kind kind;
        const char* text;
    };
    const Row rows[] = {
        {"empty_folder", failure(b.empty_folder("f")), Kind::Unsupported,
         "Dieser Anbieter kann keinen Ordner leeren."},
        {"create_folder", failure(b.create_folder("n", std::nullopt)), Kind::Unsupported,
         "Dieser Anbieter kann keinen Ordner anlegen."},
        {"change_folder", failure(b.change_folder("f", "rename", "x", std::nullopt)),
         Kind::Unsupported,
         "Diese Anbindung kann Mailordner nicht umordnen, umbenennen oder entfernen."},
        {"fetch_attachment", failure(b.fetch_attachment("m", "a")), Kind::Protocol,
         "Anhänge kann dieser Anbieter nicht nachliefern."},
        {"list_rules", failure(b.list_rules()), Kind::Unsupported,
         "Regeln führt dieser Anbieter nicht."},
        {"save_rule", failure(b.save_rule({})), Kind::Unsupported,
         "Regeln führt dieser Anbieter nicht."},
        {"delete_rule", failure(b.delete_rule("r")), Kind::Unsupported,
         "Regeln führt dieser Anbieter nicht."},
        {"get_auto_reply", failure(b.get_auto_reply()), Kind::Unsupported,
         "Dieses Postfach fuehrt keinen Abwesenheits-Assistenten."},
        {"set_auto_reply", failure(b.set_auto_reply({})), Kind::Unsupported,
         "Dieses Postfach kann den Abwesenheits-Assistenten nicht einstellen."},
        {"respond_invitation",
         failure(b.respond_invitation("m", Einladungsantwort::zusagen, std::nullopt, true)),
         Kind::Unsupported, "Dieses Postfach kann Besprechungsanfragen nicht beantworten."},
        {"save_task", failure(b.save_task(t)), Kind::Unsupported,
         "Dieses Postfach kann keine Aufgaben schreiben."},
        {"delete_task", failure(b.delete_task(t)), Kind::Unsupported,
         "Dieses Postfach kann keine Aufgaben loeschen."},
        {"create_task_folder", failure(b.create_task_folder("n")), Kind::Unsupported,
         "Dieses Postfach kann keine Aufgabenordner anlegen."},
        {"delete_task_folder", failure(b.delete_task_folder("f")), Kind::Unsupported,
         "Dieses Postfach kann keine Aufgabenordner loeschen."},
        {"move_task", failure(b.move_task(t, "f")), Kind::Unsupported,
         "Dieses Postfach kann Aufgaben nicht verschieben."},
        {"save_note", failure(b.save_note(n)), Kind::Unsupported,
         "Dieses Postfach fuehrt keine Notizen."},
        {"delete_note", failure(b.delete_note("n")), Kind::Unsupported,
         "Dieses Postfach fuehrt keine Notizen."},
        {"create_note_folder", failure(b.create_note_folder("n")), Kind::Unsupported,
         "Dieses Postfach kann keine Notizordner anlegen."},
        {"delete_note_folder", failure(b.delete_note_folder("f")), Kind::Unsupported,
         "Dieses Postfach kann keine Notizordner loeschen."},
        {"move_note", failure(b.move_note(n, "f")), Kind::Unsupported,
         "Dieses Postfach kann Notizen nicht verschieben."},
        {"save_event", failure(b.save_event(e)), Kind::Unsupported,
         "Dieses Postfach kann keine Termine schreiben."},
        {"get_event", failure(b.get_event("e")), Kind::Unsupported,
         "Dieses Postfach kann keinen einzelnen Termin nachschlagen."},
        {"delete_event", failure(b.delete_event("e")), Kind::Unsupported,
         "Dieses Postfach kann keine Termine loeschen."},
        {"save_contact", failure(b.save_contact(c)), Kind::Unsupported,
         "Dieses Postfach kann keine Kontakte schreiben."},
        {"delete_contact", failure(b.delete_contact("c", "k")), Kind::Unsupported,
         "Dieses Postfach kann keine Kontakte loeschen."},
        {"move_contact", failure(b.move_contact("c", "a", "b")), Kind::Unsupported,
         "Dieses Postfach kann keine Kontakte verschieben."},
    };
    for (const auto& row : rows) {
        // Must be an assertion that stops the test: the next two lines dereference the optional,
        // which is empty if the call succeeded.
        ASSERT_TRUE(row.error.has_value()) << row.operation;
        EXPECT_EQ(row.error->kind, row.kind) << row.operation;
        EXPECT_EQ(row.error->message, row.text) << row.operation;
    }
    // The message holds the bare sentence, and text() puts the wording for the kind in front of
    // it. These two calls check the combined form, which the table does not cover.
    EXPECT_EQ(b.empty_folder("f").error().text(),
              "Nicht unterstützt: Dieser Anbieter kann keinen Ordner leeren.");
    EXPECT_EQ(b.list_rules().error().text(),
              "Nicht unterstützt: Regeln führt dieser Anbieter nicht.");
}

// In contrast to the refusing operations, these defaults succeed with nothing in them, so a caller
// can list contacts, tasks, notes or events from any provider that does not override them.
// list_rules is not one of them; it fails. If a default turned into an error, value() would throw
// and the test would fail.
TEST(BackendDefaults, EmptyAnswers) {
    Minimal b;
    // The empty optional keeps "no estimate" apart from an estimate of zero.
    EXPECT_EQ(b.estimate_folder("f", {}), std::nullopt);
    // True by default, so a provider that cannot rename note folders has to override it, as
    // KeinPostfach does.
    EXPECT_TRUE(b.can_rename_note_folders());
    EXPECT_EQ(b.list_contacts().value().size(), 0u);
    EXPECT_EQ(b.list_tasks().value().size(), 0u);
    EXPECT_EQ(b.list_task_folders().value().size(), 0u);
    EXPECT_EQ(b.list_notes().value().size(), 0u);
    EXPECT_EQ(b.list_note_folders().value().size(), 0u);
    EXPECT_EQ(b.list_contact_folders().value().size(), 0u);
    EXPECT_EQ(b.list_events(0, 1).value(), KalenderAuszug{});
}

// The default list_contacts_in takes the empty id to mean the whole address book and hands on what
// list_contacts returns, errors included. For a named book it answers with an empty list, even
// when list_contacts would fail.
TEST(BackendDefaults, ContactsInAnAddressBook) {
    WithContacts good(false);
    EXPECT_EQ(good.list_contacts_in("").value().at(0).id, "c1");
    EXPECT_TRUE(good.list_contacts_in("buch").value().empty());

    WithContacts bad(true);
    EXPECT_EQ(bad.list_contacts_in("").error(), BackendError::network("weg"));
    EXPECT_TRUE(bad.list_contacts_in("buch").value().empty());
}

// Reading from KeinPostfach gives empty lists, syncing gives an error, and mutations give a
// successful result that holds a failure for each entry. Callers of apply_mutation therefore have
// to look at the outcomes, not just at the result.
TEST(KeinPostfach, Answers) {
    KeinPostfach k;
    const auto f = k.capabilities();
    // The inner parentheses keep the preprocessor from splitting the macro argument at the comma
    // between the braces. Comparing the whole struct also catches a flag that is set in addition
    // to these two.
    EXPECT_EQ(f, (Faehigkeiten{.mail = true, .ohne_push = true}));
    EXPECT_TRUE(k.list_folders().value().empty());
    EXPECT_TRUE(k.fetch_message({"m"}).value().empty());
    EXPECT_FALSE(k.supports_folder_changes());
    EXPECT_FALSE(k.can_rename_note_folders());
    const auto sync = k.sync_folder("INBOX", {});
    // Stops the test if the sync succeeds, because error() may only be called on a result that
    // holds an error.
    ASSERT_FALSE(sync);
    EXPECT_EQ(sync.error(), BackendError::unsupported("Es ist kein Postfach verbunden."));

    // Three different kinds of mutation, to show that the refusal does not depend on the kind.
    std::vector<Mutation> three{mutation::Delete{"a"}, mutation::Move{"b", "c"},
                                mutation::Send{"t", {1}}};
    const auto outcomes = k.apply_mutation(std::move(three)).value();
    ASSERT_EQ(outcomes.size(), 3u);
    for (const auto& o : outcomes)
        EXPECT_EQ(o, MutationOutcome(outcome::Failed{"Es ist kein Postfach verbunden.", 0}));
    // No mutations, no outcomes: an empty batch is not an error.
    EXPECT_TRUE(k.apply_mutation({}).value().empty());

    // The defaults stay as they are.
    EXPECT_EQ(k.save_note({}).error().kind, Kind::Unsupported);
    EXPECT_EQ(k.estimate_folder("f", {}), std::nullopt);
}

// next() blocks on a silent signal until its stop token fires, then returns success without a
// hint. That empty hint marks the end of the stream and is not a failure.
TEST(ChangeSignal, SilentStreamEndsOnlyWhenStopped) {
    KeinPostfach k;
    auto signal = k.watch_changes("INBOX").value();
    // Separate from the stop source inside std::jthread, which the lambda ignores. Only
    // request_stop() on this one ends next(), so it has to come before the join, or the join would
    // wait forever.
    std::stop_source stop;
    // Three layers: the outer optional tells whether next() returned at all, the result whether it
    // failed, and the inner optional whether it brought a hint.
    std::optional<BackendResult<std::optional<ChangeHint>>> got;
    // Declared last, so it is destroyed first; signal, stop and got, which the lambda uses by
    // reference, outlive the thread.
    std::jthread waiter([&] { got = signal->next(stop.get_token()); });
    // Gives the thread time to reach next(). If it is later than that, next() starts with a token
    // that is already stopped and has to return as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop.request_stop();
    // The join also orders the write to got before the reads below; without it they would be a
    // data race.
    waiter.join();
    ASSERT_TRUE(got.has_value());
    ASSERT_TRUE(got->has_value());
    EXPECT_FALSE(got->value().has_value());
}

TEST(BackendError, DisplayAndDebugTexts) {
    struct Row {
        BackendError error;
        const char* text;
        const char* debug;
    };
    // text() inserts the message unchanged, while debug() escapes quotes and line breaks: a real
    // newline in "Alles\nkaputt" becomes a backslash and an n. other() adds no prefix, so an empty
    // message gives an empty text, whereas unsupported("") still shows its prefix with the
    // trailing space.
    const Row rows[] = {
        {BackendError::network("Verbindung abgelehnt"), "Netzwerkfehler: Verbindung abgelehnt",
         "Network(\"Verbindung abgelehnt\")"},
        {BackendError::timeout(30000), "Zeitüberschreitung nach 30000 ms", "Timeout(30000)"},
        {BackendError::server(503, "Wartung \"jetzt\""),
         "Der Server meldet einen Fehler (503): Wartung \"jetzt\"",
         "Server { status: 503, message: \"Wartung \\\"jetzt\\\"\" }"},
        {BackendError::unavailable("Exchange", 502),
         "Exchange antwortet gerade nicht (502). Kelvo versucht es beim nächsten Abgleich erneut.",
         "Unavailable { service: \"Exchange\", status: 502 }"},
        {BackendError::rate_limited(120), "Zu viele Anfragen, frühestens in 120 s erneut",
         "RateLimited { retry_after_secs: 120 }"},
        {BackendError::auth("Passwort"), "Anmeldung erforderlich: Passwort", "Auth(\"Passwort\")"},
        {BackendError::not_found("m1"), "Nicht gefunden: m1", "NotFound(\"m1\")"},
        {BackendError::protocol("x"), "Unerwartete Antwort des Anbieters: x", "Protocol(\"x\")"},
        {BackendError::unsupported(""), "Nicht unterstützt: ", "Unsupported(\"\")"},
        {BackendError::other(""), "", "Other(\"\")"},
        {BackendError::other("Alles\nkaputt"), "Alles\nkaputt", "Other(\"Alles\\nkaputt\")"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.error.text(), row.text);
        // The free function and the member must agree on every row.
        EXPECT_EQ(backend_error_text(row.error), row.text);
        EXPECT_EQ(row.error.debug(), row.debug);
    }
}

// Exactly one slash goes between the parts, with no trimming or merging: " a/" and "/b " give
// three slashes in a row, and two empty parts give "/".
TEST(JoinWithSlash, JoinsUnchanged) {
    EXPECT_EQ(join_with_slash("konto", "id"), "konto/id");
    EXPECT_EQ(join_with_slash("", ""), "/");
    EXPECT_EQ(join_with_slash(" a/", "/b "), " a///b ");
}

// The free functions take the shared handle and return what the provider behind it answers. The
// expected values are those of KeinPostfach, including the Protocol error it inherits for
// attachments.
TEST(Forwarding, PassesTheResultOn) {
    BackendHandle h = std::make_shared<KeinPostfach>();
    EXPECT_EQ(sync_folder_weiterleiten(h, "f", {}).error().message,
              "Es ist kein Postfach verbunden.");
    EXPECT_TRUE(list_folders_weiterleiten(h).value().empty());
    EXPECT_EQ(estimate_folder_weiterleiten(h, "f", {}), std::nullopt);
    EXPECT_EQ(apply_mutation_weiterleiten(h, {mutation::Delete{"x"}}).value().size(), 1u);
    EXPECT_EQ(fetch_attachment_weiterleiten(h, "m", "a").error().kind, Kind::Protocol);
}

// Fields without content are still written: the empty list as [] and the missing target as null.
// As strings are compared, the order of the keys counts too.
TEST(Posteingangsregel, BefehlsformMitAllenSchluesseln) {
    EXPECT_EQ(
        json::to_json(Posteingangsregel{"r", "Regel", true, {}, std::nullopt, {"x"}}),
        R"({"id":"r","name":"Regel","aktiv":true,"von":[],"ziel":null,"subjectContains":["x"]})");
}

}  // namespace
}  // namespace kelvo::core

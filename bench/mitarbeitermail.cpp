// Preparing a co-worker reply for approval, `mitarbeitermail_vorbereiten`: a
// reply with a 200 KB HTML body and twelve attachments of 1 MiB taken from the
// answered mail, beside the floor every preparation pays: loading the source
// mail bare (`mail_laden`) and SHA-256 over the same attachment bytes. The
// source mail and its attachment list live in a tarvex.db on disk; the bytes
// come from an in-process provider, so no network is measured. The attachment
// step alone is printed too, to tell it from the work on the body.
//
// KELVO_BENCH_RUNDEN picks the number of runs (5).

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/laufzeit/betrieb.hpp"
#include "app/mail/mail_laden.hpp"
#include "bench/bestzeit.hpp"
#include "core/sha256.hpp"
#include "mitarbeiter/mail/vorbereitung.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/verteiler/aufbau_einsetzen.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/store.hpp"

namespace fs = std::filesystem;
using namespace kelvo;
using nlohmann::json;

namespace {

// Sets the ids a0 to a11 in three places that have to agree: the provider's contents, the stored
// mail's list and the request.
constexpr std::size_t kAnhaenge = 12;
constexpr std::size_t kMiB = 1'048'576;

// Answers every attachment from memory, as a provider with the bytes at hand.
class Anhangquelle final : public core::Backend {
  public:
    // The position is the number in the attachment's id: entry 3 answers "a3".
    std::vector<std::vector<std::uint8_t>> inhalte;
    // Counts the downloads over all rounds and is never set back.
    std::size_t abrufe = 0;

    core::Faehigkeiten capabilities() const override { return {.mail = true}; }
    // From here to `watch_changes`, the overrides only satisfy the interface: they hand back empty
    // results, an empty batch and a null signal.
    core::BackendResult<std::vector<core::Folder>> list_folders() override { return {}; }
    core::BackendResult<core::SyncBatch> sync_folder(std::string_view, core::SyncAnfrage) override {
        return core::SyncBatch{};
    }
    core::BackendResult<std::vector<core::Item>> fetch_message(
        const std::vector<std::string>&) override {
        return {};
    }
    core::BackendResult<std::vector<core::MutationOutcome>> apply_mutation(
        std::vector<core::Mutation>) override {
        return {};
    }
    core::BackendResult<std::unique_ptr<core::ChangeSignal>> watch_changes(
        std::string_view) override {
        return std::unique_ptr<core::ChangeSignal>{};
    }
    // The mail's id is ignored, as there is just one source mail. `substr(1)` drops the leading
    // letter, so "a11" becomes index 11. An id without digits or with a number past the last entry
    // throws, so a wrong id cannot bring back the wrong bytes. `inhalte` stays as it is and serves
    // the same bytes in each round.
    core::BackendResult<core::AttachmentContent> fetch_attachment(
        std::string_view, std::string_view anhang) override {
        ++abrufe;
        // Ids are "a0" … "a11".
        return core::AttachmentContent{inhalte.at(std::stoul(std::string(anhang.substr(1)))),
                                       "application/pdf"};
    }
};

// The same seed gives the same bytes on each run, since the standard fixes the sequence of
// `mt19937`; of each 32-bit number only the low byte is kept.
std::vector<std::uint8_t> zufall(std::size_t n, unsigned saat) {
    std::mt19937 g(saat);
    std::vector<std::uint8_t> d(n);
    for (auto& c : d) c = static_cast<std::uint8_t>(g());
    return d;
}

std::string html_200kb() {
    const std::string absatz =
        "<p style=\"margin:0 0 8px 0\">Sehr geehrte Frau Absender, vielen Dank für Ihr "
        "<b>Angebot</b>. Anbei finden Sie die <a href=\"https://firma.example/u\">Unterlagen</a> "
        "zu den besprochenen Positionen.</p>\n";
    // The loop stops before the text would reach 200,000 bytes. A paragraph takes 199 bytes in
    // UTF-8, where the "ü" counts as two, so 1,005 copies make 199,995 bytes. The check on the
    // prepared body relies on this staying below the mark.
    std::string html;
    while (html.size() + absatz.size() < 200'000) html += absatz;
    return html;
}

}  // namespace

int main() {
    kelvo::mitarbeiter::kel_aufbau_einsetzen();
    const int runden = bench::runden_lesen(5);
    const fs::path ordner =
        fs::temp_directory_path() / ("kelvo_bench_mitarbeitermail_" + std::to_string(::getpid()));
    fs::remove_all(ordner);
    fs::create_directories(ordner);

    auto quelle = std::make_shared<Anhangquelle>();
    // The seeds 1 to 12 make the contents differ, so no two attachments share a checksum by
    // design.
    for (std::size_t i = 0; i < kAnhaenge; ++i)
        quelle->inhalte.push_back(zufall(kMiB, static_cast<unsigned>(i + 1)));
    {
        // The source mail is written through a handle that ends with the block; the measured code
        // reads it through connections opened later.
        auto s = store::store_open_in_data_dir(ordner);
        bench::pruefen(s.has_value(), "tarvex.db");
        bench::pruefen(
            s->db().stapel("INSERT INTO accounts VALUES ('a','A','a@x.de','graph')").has_value(),
            "Konto");
        bench::pruefen(store::store_set_meta(*s, "ms_konto", "a").has_value(), "Hauptkonto");
        core::Message m;
        m.id = "m1";
        m.account = "a";
        m.folder = "inbox";
        m.thread = "t-m1";
        m.from = core::Address{"Bea Absender", "bea@x.de"};
        m.subject = "Angebot";
        m.received_at = 1000;
        m.body_text = "Erster Absatz\n\nZweiter Absatz";
        m.has_attachments = true;
        // The ids written here are the ones `fetch_attachment` turns back into an index, and the
        // stated size has to equal the length of the bytes the provider holds.
        for (std::size_t i = 0; i < kAnhaenge; ++i)
            m.attachments.push_back({"a" + std::to_string(i),
                                     "Unterlage" + std::to_string(i) + ".pdf", "application/pdf",
                                     kMiB});
        bench::pruefen(store::store_upsert_message(*s, m).has_value(), "Quellmail");
    }

    // Two connections to the same file: one goes into the core state, the other becomes the
    // reader. Each sits behind its own lock, so holding one does not block the other.
    auto kernspeicher = store::store_open_in_data_dir(ordner);
    auto leser = store::store_open_in_data_dir(ordner);
    auto index = search::suchindex_anlegen(search::Vektoreinstellungen{});
    bench::pruefen(kernspeicher && leser && index, "Kern");
    app::Betrieb b;
    // The register and the account access below share the one `quelle`, so a download through
    // either returns the same bytes and is counted in the same place. It has to be set before the
    // core state is built, which takes it over as well.
    b.anhaenge = app::anhangsregister_fuer_konto("a", quelle);
    app::Kern kern{"a",     app::Kontozugang{std::move(*kernspeicher), quelle},
                   {},      std::move(*index),
                   nullptr, true};
    // Moves the core into its lock; `kern`, and before it the contents of `kernspeicher` and
    // `index`, must not be used afterwards.
    b.kern = std::make_shared<core::Gesperrt<app::Kernzustand>>(
        std::in_place, app::Kernzustand{std::move(kern), b.anhaenge, ordner, nullptr});
    b.leser = std::make_shared<core::Gesperrt<store::Store>>(std::in_place, std::move(*leser));
    b.stand = std::make_shared<std::atomic<std::uint64_t>>(0);
    b.datenordner = ordner;

    auto db = mitarbeiter::mitarbeiter_db_oeffnen(ordner);
    bench::pruefen(db.has_value(), "mitarbeiter.db");
    mitarbeiter::Mailauftrag auftrag{*db};

    json argumente = {{"konto", "a"},
                      {"antwortAuf", "m1"},
                      {"betreff", "Re: Angebot"},
                      {"html", html_200kb()},
                      {"anhaenge", json::array()}};
    // The request names the attachments only by mail and attachment id and carries no bytes, so
    // the preparation has to fetch them.
    for (std::size_t i = 0; i < kAnhaenge; ++i)
        argumente["anhaenge"].push_back({{"kennung", "m1"}, {"anhang", "a" + std::to_string(i)}});

    // Lives outside the timed lambda so that the result of the last round can be checked below.
    json vorbereitet;
    const double wir = bench::bestzeit_ms(runden, [&] {
        // The preparation writes its results into the object it is given, so each round starts
        // from an untouched copy of the arguments; otherwise a later round would begin with an
        // already prepared reply. The copy, with its 200 KB of HTML, counts towards the time.
        vorbereitet = argumente;
        auto r = mitarbeiter::mitarbeitermail_vorbereiten(auftrag, b, "mail.senden", vorbereitet);
        // The result is one of several alternatives, and only this one means that the reply is
        // ready.
        bench::pruefen(std::holds_alternative<mitarbeiter::MailVorbereitet>(r), "vorbereiten");
    });
    bench::pruefen(vorbereitet["_kelvoAnhaenge"].size() == kAnhaenge, "Anhangsvermerke");
    // The HTML passed in has 199,995 bytes, so reaching 200,000 shows that the preparation added
    // to the body and did not merely pass it on.
    bench::pruefen(vorbereitet["_kelvoBodyHtml"].get_ref<const std::string&>().size() >= 200'000,
                   "HTML-Körper");
    // At least, not exactly: the counter runs over all rounds, so five rounds that each download
    // twelve attachments would bring it to 60. Read here, before the next measurement adds its own
    // downloads.
    bench::pruefen(quelle->abrufe >= kAnhaenge, "Abrufe");

    // The attachment step alone (download, hash, copy), to tell it from the body's work.
    const double anhaenge = bench::bestzeit_ms(runden, [&] {
        auto r = mitarbeiter::anhaenge_vorbereiten(auftrag, b, argumente);
        bench::pruefen(std::holds_alternative<mitarbeiter::GeladeneAnhaenge>(r), "Anhaenge");
    });

    // The floor on its own connection: the source mail loaded bare, the same
    // bytes hashed.
    auto s = store::store_open_in_data_dir(ordner);
    bench::pruefen(s.has_value(), "tarvex.db");
    // Read after the timing, so the hashing has a result that is used; each attachment overwrites
    // the one before.
    std::string pruefsumme;
    const double boden = bench::bestzeit_ms(runden, [&] {
        auto mail = app::mail_laden(*s, "a", "m1");
        bench::pruefen(mail && *mail, "mail_laden");
        // Hashes 12 times 1,048,576 bytes, 12,582,912 in all, taken from memory without a
        // download.
        for (const auto& d : quelle->inhalte)
            pruefsumme = core::sha256_hex(
                std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
    });
    // 32 bytes of checksum written as two hex digits each.
    bench::pruefen(pruefsumme.size() == 64, "SHA-256");

    // The attachment step was timed in runs of its own, so its figure is a comparison with the
    // whole and not a slice cut out of the same run.
    std::printf(
        "mitarbeitermail_vorbereiten (Antwort, 200 KB HTML, 12 Anhaenge zu 1 MiB): %.2f ms | "
        "mail_laden + SHA-256 derselben Bytes: %.2f ms | Verhaeltnis %.2f\n"
        "  davon anhaenge_vorbereiten allein: %.2f ms\n",
        wir, boden, wir / boden, anhaenge);
    fs::remove_all(ordner);
    return 0;
}

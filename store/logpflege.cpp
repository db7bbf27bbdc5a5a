#include "store/logpflege.hpp"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace kelvo::store {

struct Logpflege::Innen {
    Innen(Verbindung& s, Verbindung k, int n, int ab, std::string sch)
        : schreiber(s), kopierer(std::move(k)), seiten(n), ab(ab), schema(std::move(sch)) {}

    Verbindung& schreiber;
    Verbindung kopierer;
    const int seiten;
    const int ab;              // the copy's start
    const std::string schema;  // the file's name on the writer's connection
    std::mutex m;
    std::condition_variable cv;
    bool auftrag = false;  // a copy is asked for
    bool laeuft = false;   // a copy is under way
    bool ende = false;
    int zuletzt_im_log = 0;  // the writer's thread alone
    std::jthread faden;

    void fehler(const StoreError& e) {
        std::fprintf(stderr, "Ablage: Protokoll nicht übertragen: %s\n", e.text().c_str());
    }

    void kopieren() {
        std::unique_lock l(m);
        for (;;) {
            cv.wait(l, [&] { return auftrag || ende; });
            if (ende) return;
            auftrag = false;
            laeuft = true;
            l.unlock();
            if (auto r = kopierer.log_sichern(); !r) fehler(r.error());
            l.lock();
            laeuft = false;
            cv.notify_all();
        }
    }

    // On the writer's thread after its commit. From `ab` pages on, every
    // commit has the copy go on with what it added; at the count the writer
    // waits for the copy under way and copies the rest itself.
    void nach_commit(int im_log) {
        zuletzt_im_log = im_log;
        if (im_log >= seiten) {
            {
                std::unique_lock l(m);
                cv.wait(l, [&] { return !auftrag && !laeuft; });
            }
            if (auto r = schreiber.log_sichern(schema.c_str()); !r) fehler(r.error());
            return;
        }
        if (im_log < ab) return;
        {
            std::lock_guard l(m);
            if (laeuft) return;
            auftrag = true;
        }
        cv.notify_all();
    }
};

std::expected<std::unique_ptr<Logpflege>, StoreError> Logpflege::starten(Verbindung& schreiber,
                                                                         int seiten,
                                                                         const char* schema,
                                                                         int kopieren_ab) {
    const auto datei = schreiber.dateiname(schema);
    if (datei.empty()) return std::unexpected(StoreError::db("Datenbank im Speicher", 0));
    auto kopierer = Verbindung::oeffnen(datei);
    if (!kopierer) return std::unexpected(std::move(kopierer.error()));
    // A connection knows of the log once it has read the database: before,
    // its checkpoint copies nothing.
    if (auto r = kopierer->stapel("SELECT 1 FROM sqlite_schema LIMIT 1"); !r)
        return std::unexpected(std::move(r.error()));
    auto innen = std::make_unique<Innen>(schreiber, std::move(*kopierer), seiten,
                                         kopieren_ab > 0 ? kopieren_ab : seiten / 2, schema);
    Innen* in = innen.get();
    try {
        in->faden = std::jthread([in] { in->kopieren(); });
    } catch (const std::system_error& e) {
        return std::unexpected(StoreError::db(e.what(), 0));
    }
    schreiber.log_beobachten([in](int im_log) { in->nach_commit(im_log); }, schema);
    return std::unique_ptr<Logpflege>(new Logpflege(std::move(innen)));
}

Logpflege::Logpflege(std::unique_ptr<Innen> innen) : innen_(std::move(innen)) {}

int Logpflege::im_log() const { return innen_->zuletzt_im_log; }

Logpflege::~Logpflege() {
    innen_->schreiber.log_beobachten(nullptr);
    {
        std::lock_guard l(innen_->m);
        innen_->ende = true;
    }
    innen_->cv.notify_all();
    innen_->faden = {};
}

}  // namespace kelvo::store

/*
 * Runs checkpoints on a thread with its own connection. Callers and thread meet in Innen:
 * anstossen sets a request flag, the loop in kopieren turns it into a running copy, and warten
 * sleeps until both flags are down. The mutex guards the flags and the hook, and one condition
 * variable serves both directions, hence notify_all.
 */
#include "store/logkopie.hpp"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace kelvo::store {

struct Logkopierer::Innen {
    Innen(Verbindung k, std::string d) : kopierer(std::move(k)), datei(std::move(d)) {}

    Verbindung kopierer;
    const std::string datei;
    std::mutex m;
    std::condition_variable cv;
    bool auftrag = false;  // a copy is asked for
    bool laeuft = false;   // a copy is under way
    bool ende = false;
    std::function<void()> vorher;
    std::jthread faden;

    // Clearing auftrag and setting laeuft under one lock leaves warten no gap in which both look
    // idle. Requests are a flag, not a count: three made during a copy lead to one more.
    void kopieren() {
        std::unique_lock l(m);
        for (;;) {
            cv.wait(l, [&] { return auftrag || ende; });
            if (ende) return;
            auftrag = false;
            laeuft = true;
            auto vor = vorher;
            // Hook and checkpoint run unlocked, so anstossen doesn't block the writer for the
            // length of a copy. A failed copy is only printed, and warten returns all the same.
            l.unlock();
            if (vor) vor();
            // Its own connection sees the file as "main", whatever the writer named it.
            if (auto r = kopierer.log_sichern(); !r)
                std::fprintf(stderr, "Ablage: Protokoll nicht übertragen: %s\n",
                             r.error().text().c_str());
            l.lock();
            laeuft = false;
            cv.notify_all();
        }
    }
};

std::expected<std::unique_ptr<Logkopierer>, StoreError> Logkopierer::starten(Verbindung& schreiber,
                                                                             const char* schema) {
    auto datei = schreiber.dateiname(schema);
    if (datei.empty()) return std::unexpected(StoreError::db("Datenbank im Speicher", 0));
    auto kopierer = Verbindung::oeffnen(datei);
    if (!kopierer) return std::unexpected(std::move(kopierer.error()));
    // A connection knows of the log once it has read the database: before,
    // its checkpoint copies nothing.
    if (auto r = kopierer->stapel("SELECT 1 FROM sqlite_schema LIMIT 1"); !r)
        return std::unexpected(std::move(r.error()));
    auto innen = std::make_unique<Innen>(std::move(*kopierer), std::move(datei));
    // The thread gets the heap address, which stays valid when the unique_ptr moves into the
    // Logkopierer.
    Innen* in = innen.get();
    try {
        in->faden = std::jthread([in] { in->kopieren(); });
    } catch (const std::system_error& e) {
        return std::unexpected(StoreError::db(e.what(), 0));
    }
    return std::unique_ptr<Logkopierer>(new Logkopierer(std::move(innen)));
}

Logkopierer::Logkopierer(std::unique_ptr<Innen> innen) : innen_(std::move(innen)) {}

Logkopierer::~Logkopierer() {
    {
        std::lock_guard l(innen_->m);
        innen_->ende = true;
    }
    innen_->cv.notify_all();
    // Assigning an empty jthread joins the old one, so the thread has ended before Innen is
    // destroyed.
    innen_->faden = {};
}

void Logkopierer::anstossen(bool auch_nach_der_laufenden) {
    {
        std::lock_guard l(innen_->m);
        if (innen_->laeuft && !auch_nach_der_laufenden) return;
        innen_->auftrag = true;
    }
    innen_->cv.notify_all();
}

void Logkopierer::warten() {
    std::unique_lock l(innen_->m);
    innen_->cv.wait(l, [&] { return !innen_->auftrag && !innen_->laeuft; });
}

const std::string& Logkopierer::datei() const { return innen_->datei; }

void Logkopierer::vor_jeder_kopie(std::function<void()> f) {
    std::lock_guard l(innen_->m);
    innen_->vorher = std::move(f);
}

}  // namespace kelvo::store

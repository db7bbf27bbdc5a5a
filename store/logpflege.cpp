#include "store/logpflege.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "store/logkopie.hpp"

namespace kelvo::store {

struct Logpflege::Innen {
    Innen(Verbindung& s, std::unique_ptr<Logkopierer> eigen, Logkopierer& k, int n, int ab,
          std::string sch)
        : schreiber(s),
          eigener(std::move(eigen)),
          kopierer(&k),
          seiten(n),
          ab(ab),
          schema(std::move(sch)),
          eigene_ab(n) {}

    Verbindung& schreiber;
    std::unique_ptr<Logkopierer> eigener;  // none while it runs on a lent one
    Logkopierer* kopierer;
    const int seiten;
    const int ab;              // the copy's start
    const std::string schema;  // the file's name on the writer's connection
    int zuletzt_im_log = 0;    // the writer's thread alone
    int eigene_ab;             // the log's pages from which the writer copies itself

    // On the writer's thread after its commit. From `ab` pages on, every
    // commit has the copy go on with what it added; at the count the writer
    // waits for the copy under way and copies the rest itself, so that its
    // next commit starts the log anew. Where a reader still held the log,
    // it did not: the writer copies itself again only once the log grew by
    // another `seiten - ab` pages. Copying itself at every commit until the
    // reader let go was some 18 % of a first sync's writer (each commit's
    // pages and a sync of the file, while the index thread read).
    void nach_commit(int im_log) {
        if (im_log < zuletzt_im_log) eigene_ab = seiten;
        zuletzt_im_log = im_log;
        if (im_log >= eigene_ab) {
            kopierer->warten();
            if (auto r = schreiber.log_sichern(schema.c_str()); !r)
                std::fprintf(stderr, "Ablage: Protokoll nicht übertragen: %s\n",
                             r.error().text().c_str());
            eigene_ab = im_log + std::max(seiten - ab, 1);
            return;
        }
        if (im_log >= ab) kopierer->anstossen(false);
    }
};

std::expected<std::unique_ptr<Logpflege>, StoreError> Logpflege::starten(Verbindung& schreiber,
                                                                         int seiten,
                                                                         const char* schema,
                                                                         int kopieren_ab) {
    auto kopierer = Logkopierer::starten(schreiber, schema);
    if (!kopierer) return std::unexpected(std::move(kopierer.error()));
    Logkopierer& k = **kopierer;
    auto innen = std::make_unique<Innen>(schreiber, std::move(*kopierer), k, seiten,
                                         kopieren_ab > 0 ? kopieren_ab : seiten / 2, schema);
    Innen* in = innen.get();
    schreiber.log_beobachten([in](int im_log) { in->nach_commit(im_log); }, schema);
    return std::unique_ptr<Logpflege>(new Logpflege(std::move(innen)));
}

std::unique_ptr<Logpflege> Logpflege::auf(Verbindung& schreiber, Logkopierer& kopierer,
                                          int seiten) {
    auto innen = std::make_unique<Innen>(schreiber, nullptr, kopierer, seiten, seiten / 2, "main");
    Innen* in = innen.get();
    schreiber.log_beobachten([in](int im_log) { in->nach_commit(im_log); });
    return std::unique_ptr<Logpflege>(new Logpflege(std::move(innen)));
}

Logpflege::Logpflege(std::unique_ptr<Innen> innen) : innen_(std::move(innen)) {}

int Logpflege::im_log() const { return innen_->zuletzt_im_log; }

Logpflege::~Logpflege() {
    innen_->schreiber.log_beobachten(nullptr);
    innen_->eigener.reset();
}

}  // namespace kelvo::store

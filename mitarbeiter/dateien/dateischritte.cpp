#include "mitarbeiter/dateien/dateischritte.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/sha256.hpp"
#include "mitarbeiter/dateien/dateihilfen.hpp"

namespace kelvo::mitarbeiter::dateiplan {

using platform::Zugriff;

namespace {

constexpr std::size_t kBlock = 65'536;

// Device, inode, size, write and change time of a file as one text.
std::string kennung_text(const struct stat& s) {
    return std::to_string(s.st_dev) + ":" + std::to_string(s.st_ino) + ":" +
           std::to_string(s.st_size) + ":" + std::to_string(s.st_mtim.tv_sec) + "." +
           std::to_string(s.st_mtim.tv_nsec) + ":" + std::to_string(s.st_ctim.tv_sec) + "." +
           std::to_string(s.st_ctim.tv_nsec);
}

// Whether `t` is the file of `jetzt`, unwritten since.
bool dieselbe_ungeschrieben(const struct stat& jetzt, const struct stat& t) {
    return gleiche_datei(jetzt, t) && jetzt.st_size == t.st_size &&
           jetzt.st_mtim.tv_sec == t.st_mtim.tv_sec && jetzt.st_mtim.tv_nsec == t.st_mtim.tv_nsec;
}

}  // namespace

bool inhalt_gleich(const Fingerprint& a, const Fingerprint& b) {
    return a.bytes == b.bytes && a.sha256 == b.sha256;
}

// Folder and last name of a checked relative path: "a/b" gives "a" and "b", "b" gives ".".
std::pair<std::string, std::string> teilen(const std::string& rel) {
    const auto p = rel.rfind('/');
    if (p == std::string::npos) return {".", rel};
    return {rel.substr(0, p), rel.substr(p + 1)};
}

// The staging file of a copy: written and synced in full before it gets the destination's name.
std::string stufenname(std::string_view plan, std::int64_t i) {
    return ".kel-stage-" + std::string(plan) + "-" + std::to_string(i);
}

// A folder below the root, opened for reading through the beneath-root helper.
Ergebnis<Deskriptor> ordner_oeffnen(const Arbeitsordner& a, const std::string& rel) {
    auto fd = platform::darunter_oeffnen(a.ordner.fd(), rel, Zugriff::ordner);
    if (!fd) return kontext::ohne_art(oeffnungsfehler_text(a, rel, fd.error()));
    return std::move(*fd);
}

// Whether something is at `rel` now; a link or mount on the way leaves it unclear, so it counts.
bool ziel_vorhanden(const Arbeitsordner& a, const std::string& rel) {
    const auto fd = platform::darunter_oeffnen(a.ordner.fd(), rel, Zugriff::ort);
    return fd || (fd.error() != ENOENT && fd.error() != ENOTDIR);
}

// A free destination inside the folder: its checked relative path. Nothing is created.
Ergebnis<std::string> ziel_pruefen(const Arbeitsordner& a, const std::string& ziel,
                                   Zielordner* gesehen) {
    auto rel = pfad_im_arbeitsordner(ziel, false);
    if (!rel) return std::unexpected(rel.error());
    const auto fd = platform::darunter_oeffnen(a.ordner.fd(), *rel, Zugriff::ort);
    if (fd) {
        return kontext::ohne_art("Die Zieldatei existiert bereits: " + ziel +
                                 ". Es wird nichts überschrieben.");
    }
    if (fd.error() == ENOTDIR) return kontext::ohne_art(std::string(kDurchDatei));
    if (fd.error() != ENOENT) return kontext::ohne_art(oeffnungsfehler_text(a, *rel, fd.error()));
    // The first folder above that exists must be a folder.
    std::string oben = *rel;
    for (auto p = oben.rfind('/'); p != std::string::npos; p = oben.rfind('/')) {
        oben.resize(p);
        if (gesehen && gesehen->contains(oben)) break;
        const auto o = platform::darunter_oeffnen(a.ordner.fd(), oben, Zugriff::ort);
        if (!o) {
            if (o.error() == ENOENT) continue;
            if (o.error() == ENOTDIR) return kontext::ohne_art(std::string(kDurchDatei));
            return kontext::ohne_art(oeffnungsfehler_text(a, oben, o.error()));
        }
        const auto s = platform::stand_lesen(o->get());
        if (!s || !S_ISDIR(s->st_mode)) return kontext::ohne_art(std::string(kDurchDatei));
        if (gesehen) gesehen->insert(oben);
        break;
    }
    return *rel;
}

Ergebnis<std::string> ziel_im_batch_pruefen(const Arbeitsordner& a, const std::string& ziel,
                                            Zielordner& gesehen, Batchordner& ordner) {
    auto rel = pfad_im_arbeitsordner(ziel, false);
    if (!rel) return std::unexpected(rel.error());
    const auto [eltern, name] = teilen(*rel);
    if (gesehen.contains(eltern))
        if (const auto k = ordner.ordner(eltern, [&] { return ordner_oeffnen(a, eltern); });
            k && platform::eintrag_fehlt(ordner.fd(*k), name))
            return std::move(*rel);
    return ziel_pruefen(a, ziel, &gesehen);
}

// The folder of `rel`, missing folders created one by one in the folder opened above them, so
// that a link planted meanwhile is never followed. A new folder's entry is synced.
Ergebnis<Deskriptor> zielordner_anlegen(const Arbeitsordner& a, const std::string& rel) {
    const auto eltern = teilen(rel).first;
    // Mostly the folder is there: opened at once. Anything else takes the walk, which names
    // the component that failed.
    if (eltern != ".")
        if (auto da = platform::darunter_oeffnen(a.ordner.fd(), eltern, Zugriff::ordner))
            return std::move(*da);
    if (eltern == ".") return ordner_oeffnen(a, ".");
    auto aktuell = ordner_oeffnen(a, ".");
    if (!aktuell) return aktuell;
    std::size_t pos = 0;
    while (true) {
        const auto ende = eltern.find('/', pos);
        const std::string weg = eltern.substr(0, ende);
        const std::string name = eltern.substr(pos, ende == std::string::npos ? ende : ende - pos);
        auto fd = platform::darunter_oeffnen(a.ordner.fd(), weg, Zugriff::ordner);
        if (!fd && fd.error() == ENOENT) {
            if (auto m = platform::ordner_anlegen(aktuell->get(), name); !m)
                return kontext::ohne_art(systemtext(m.error()));
            if (auto g = platform::sichern(aktuell->get()); !g)
                return kontext::ohne_art(systemtext(g.error()));
            fd = platform::darunter_oeffnen(a.ordner.fd(), weg, Zugriff::ordner);
        }
        if (!fd) {
            if (fd.error() == ENOTDIR) return kontext::ohne_art(std::string(kDurchDatei));
            return kontext::ohne_art(oeffnungsfehler_text(a, weg, fd.error()));
        }
        *aktuell = std::move(*fd);
        if (ende == std::string::npos) break;
        pos = ende + 1;
    }
    return aktuell;
}

bool Batchordner::noch_dort(const Arbeitsordner& a, std::size_t k) {
    auto& o = ordner_[k];
    if (!o.dort) {
        o.dort = false;
        if (const auto pd = platform::darunter_oeffnen(a.ordner.fd(), o.rel, Zugriff::ordnerort))
            if (const auto s = platform::stand_lesen(pd->get()))
                o.dort = s->st_dev == o.dev && s->st_ino == o.ino;
    }
    return *o.dort;
}

// Only after `abwarten`, with no work handed over; the thread is joined.
Batchordner::Gehilfe::~Gehilfe() {
    stand_.store(kEnde);
    stand_.notify_one();
}

void Batchordner::Gehilfe::laufen() {
    while (true) {
        int s = stand_.load();
        while (s != kArbeit && s != kEnde) {
            stand_.wait(s);
            s = stand_.load();
        }
        if (s == kEnde) return;
        (*arbeit_)();
        stand_.store(kFertig);
        stand_.notify_one();
    }
}

void Batchordner::Gehilfe::geben(const std::function<void()>& arbeit) {
    arbeit_ = &arbeit;
    stand_.store(kArbeit);
    stand_.notify_one();
}

void Batchordner::Gehilfe::abwarten() {
    for (int s = stand_.load(); s != kFertig; s = stand_.load()) stand_.wait(s);
    stand_.store(kFrei);
}

Batchordner::Gehilfen& Batchordner::gehilfen() {
    // Never destroyed: a batch may still give its helper back while the process ends.
    static auto* g = new Gehilfen;
    return *g;
}

void Batchordner::nebenher_starten() {
    if (gehilfe_) return;
    {
        auto& g = gehilfen();
        const std::lock_guard l(g.sperre);
        if (!g.frei.empty()) {
            gehilfe_ = std::move(g.frei.back());
            g.frei.pop_back();
            return;
        }
    }
    try {
        gehilfe_ = std::make_unique<Gehilfe>();
    } catch (const std::system_error&) {
    }
}

void Batchordner::nebenher_beenden() {
    if (!gehilfe_) return;
    auto& g = gehilfen();
    const std::lock_guard l(g.sperre);
    g.frei.push_back(std::move(gehilfe_));
}

// Each sync waits for the device on its own: side by side, the waits of a batch's folders
// (mostly a move's two) overlap instead of adding up. A thread that cannot be started leaves
// its share to the others.
void Batchordner::sichern() {
    constexpr std::size_t kNebenher = 7;
    std::vector<Ordner*> offen;
    for (auto& o : ordner_)
        if (o.geaendert && !o.fehler) {
            o.geaendert = false;
            offen.push_back(&o);
        }
    std::atomic<std::size_t> naechster{0};
    const std::function<void()> abarbeiten = [&] {
        for (auto i = naechster++; i < offen.size(); i = naechster++)
            if (auto g = platform::sichern(offen[i]->fd.get()); !g)
                offen[i]->fehler = systemtext(g.error());
    };
    const bool gehilfe = gehilfe_ && offen.size() > 1;
    if (gehilfe) gehilfe_->geben(abarbeiten);
    std::vector<std::jthread> nebenher;
    try {
        while (nebenher.size() + 1 + (gehilfe ? 1 : 0) < std::min(offen.size(), kNebenher + 1))
            nebenher.emplace_back(abarbeiten);
    } catch (const std::system_error&) {
    }
    abarbeiten();
    if (gehilfe) gehilfe_->abwarten();
}

// Whether a file's metadata now shows it unwritten since `gesehen`: same size, same write time.
bool ungeschrieben(const struct stat& jetzt, const struct stat& gesehen) {
    return jetzt.st_size == gesehen.st_size && jetzt.st_mtim.tv_sec == gesehen.st_mtim.tv_sec &&
           jetzt.st_mtim.tv_nsec == gesehen.st_mtim.tv_nsec;
}

// Whether the open file is unchanged since it was checked. `jetzt` gets what it is now.
bool unveraendert(const Quelle& q, struct stat& jetzt) {
    const auto s = platform::stand_lesen(q.fd());
    if (!s) return false;
    jetzt = *s;
    return ungeschrieben(jetzt, q.gesehen);
}
bool unveraendert(const Quelle& q) {
    struct stat jetzt {};
    return unveraendert(q, jetzt);
}

Ergebnis<Gelesen> quelle_lesen(const Arbeitsordner& a, std::string rel) {
    auto datei = datei_im_ordner_oeffnen(a, rel);
    if (!datei) return std::unexpected(datei.error());
    const auto vorher = platform::stand_lesen(datei->fd());
    if (!vorher) return kontext::ohne_art(systemtext(vorher.error()));
    auto abdruck = deskriptor_abdruck(datei->fd());
    if (!abdruck) return std::unexpected(abdruck.error());
    return Gelesen{{std::move(*datei), std::move(rel), *vorher}, std::move(*abdruck)};
}

// The identity that stands for the content just read from the checked source: the kernel sets
// the change time on every write and no program can set it back, so while the identity stays
// the same the content does. Only on file systems that keep times to the nanosecond, and only
// for a file last changed well before now: a write within the clock tick of the last change
// would leave the times as they were.
std::optional<std::string> inhaltskennung(const Quelle& q) {
    constexpr std::int64_t kTakt = 50'000'000;  // well above the kernel's coarse file clock
    if (!platform::feine_zeiten(q.fd())) return std::nullopt;
    const auto jetzt = platform::stand_lesen(q.fd());
    if (!jetzt) return std::nullopt;
    const auto text = kennung_text(*jetzt);
    if (text != kennung_text(q.gesehen)) return std::nullopt;
    const std::int64_t geaendert =
        static_cast<std::int64_t>(jetzt->st_ctim.tv_sec) * 1'000'000'000 + jetzt->st_ctim.tv_nsec;
    const std::int64_t uhr = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    if (geaendert >= uhr - kTakt) return std::nullopt;
    return text;
}

// The source checked below the folder, its content as the fingerprint says: unread while its
// identity is the one its preview recorded, else read and hashed. `nur_ort`: a move, which
// needs the file open for reading only when it has to be read.
Ergebnis<Quelle> quelle_unveraendert_pruefen(const Arbeitsordner& a, std::string rel,
                                             const Fingerprint& soll,
                                             const std::optional<std::string>& kennung,
                                             bool nur_ort) {
    if (kennung && nur_ort) {
        auto ort = ort_im_ordner_pruefen(a, rel);
        if (!ort) return std::unexpected(ort.error());
        const auto stand = ort->stand();
        if (kennung_text(stand) == *kennung) return Quelle{std::move(*ort), std::move(rel), stand};
    } else if (kennung) {
        auto datei = datei_im_ordner_oeffnen(a, rel);
        if (!datei) return std::unexpected(datei.error());
        const auto jetzt = platform::stand_lesen(datei->fd());
        if (!jetzt) return kontext::ohne_art(systemtext(jetzt.error()));
        if (kennung_text(*jetzt) == *kennung)
            return Quelle{std::move(*datei), std::move(rel), *jetzt};
    }
    auto g = quelle_lesen(a, std::move(rel));
    if (!g) return std::unexpected(g.error());
    if (!(g->abdruck == soll)) return kontext::ohne_art(std::string(kQuelleGeaendert));
    return std::move(g->quelle);
}

std::optional<Quelle> quelle_am_ort(const Arbeitsordner& a, const std::string& rel,
                                    const std::string& kennung, Batchordner& ordner) {
    const auto [eltern, name] = teilen(rel);
    const auto k = ordner.ordner(eltern, [&] { return ordner_oeffnen(a, eltern); });
    if (!k) return std::nullopt;
    const auto stand = eintrag_lesen(ordner.fd(*k), name);
    if (!stand || !S_ISREG(stand->st_mode) || kennung_text(*stand) != kennung) return std::nullopt;
    return Quelle{std::monostate{}, rel, *stand};
}

// Copies the open source into `nach`, hashing what was read: the copy is of the previewed
// content or it fails.
Ergebnis<void> kopieren(int von, int nach, const Fingerprint& soll) {
    const auto vorher = platform::stand_lesen(von);
    if (!vorher) return kontext::ohne_art(systemtext(vorher.error()));
    core::Sha256Strom strom;
    std::string block(kBlock, '\0');
    std::uint64_t gelesen = 0;
    while (true) {
        const auto n = platform::lesen_ab(von, block, gelesen);
        if (!n) return kontext::ohne_art(systemtext(n.error()));
        if (*n == 0) break;
        gelesen += *n;
        if (gelesen > soll.bytes) return kontext::ohne_art(std::string(kQuelleGeaendert));
        const std::string_view stueck(block.data(), *n);
        strom.dazu(stueck);
        if (auto w = platform::alles_schreiben(nach, stueck); !w)
            return kontext::ohne_art(systemtext(w.error()));
    }
    const auto nachher = platform::stand_lesen(von);
    if (!nachher) return kontext::ohne_art(systemtext(nachher.error()));
    const Fingerprint kopiert{gelesen, aenderungszeit_ms(*nachher),
                              core::sha256_hex(strom.fertig())};
    if (vorher->st_size != nachher->st_size || !(kopiert == soll))
        return kontext::ohne_art(std::string(kQuelleGeaendert));
    return {};
}

// Makes the new name of the entry at place k of the batch; every step acts through descriptors
// opened below the root, and the only ways a name appears are an exclusive create, a hard link
// and a rename that keeps an existing name, all failing on an existing name. A move renames,
// which takes the old name in the same atomic step; where the file system has no such rename it
// links (across file systems both fail alike). The folders' syncs and a linked move's removal
// of its old name are the batch's.
Ergebnis<Gemacht> neuen_namen_anlegen(const Arbeitsordner& a, std::string_view plan_id,
                                      std::size_t k, const Dateiplaneintrag& e,
                                      const std::optional<Quelle>& quelle,
                                      const std::optional<std::string>& inhalt,
                                      Batchordner& ordner) {
    const Change& c = e.change;
    // The batch's check found the destination free; a name that appeared since makes the
    // exclusive create or the link fail.
    auto p = pfad_im_arbeitsordner(c.destination, false);
    if (!p) return std::unexpected(p.error());
    // A copy reads the open source: it must be unwritten since its check. A move is looked at
    // after its rename instead, which answers for the file it actually moved.
    if (quelle && c.action != "move" && !unveraendert(*quelle))
        return kontext::ohne_art(std::string(kQuelleGeaendert));
    // The folders as the batch opened them the first time one of its changes named them.
    const auto [eltern, name] = teilen(*p);
    auto zk = ordner.ordner(eltern, [&] { return zielordner_anlegen(a, *p); });
    if (!zk) return std::unexpected(zk.error());
    const int z = ordner.fd(*zk);
    Gemacht g{k, *p, {}, *zk, std::nullopt, {}};
    if (c.action == "move") {
        if (!quelle) return kontext::ohne_art("Quelldatei fehlt.");
        auto [s_eltern, s_name] = teilen(quelle->rel);
        auto sk = ordner.ordner(s_eltern, [&] { return ordner_oeffnen(a, s_eltern); });
        if (!sk) return std::unexpected(sk.error());
        const int so = ordner.fd(*sk);
        // The file the batch checked carries the content.
        g.traeger = quelle->gesehen;
        const auto umbenannt = platform::umbenennen_ohne_ersetzen(so, s_name, z, name);
        if (umbenannt) {
            ordner.geaendert(*zk);
            ordner.geaendert(*sk);
            g.quell_ordner = *sk;
            // The new name's entry is the file itself: its metadata tell whether it was written.
            // Where the kernel cannot say whether it is a mount, the confirmation asks again.
            auto neu = platform::eintrag_ohne_einhaengung(z, name);
            g.angesehen = neu.has_value();
            if (!neu) neu = eintrag_lesen(z, name);
            if (neu && gleiche_datei(*neu, g.traeger) && ungeschrieben(*neu, quelle->gesehen)) {
                g.umbenannt = true;
                return g;
            }
            // Swapped or written between the check and the rename: it goes back, so only
            // when that fails do both names stand.
            if (platform::umbenennen_ohne_ersetzen(z, name, so, s_name))
                return kontext::ohne_art(std::string(kQuelleGeaendert));
            return kontext::ohne_art(std::string(kBeideNamen) + std::string(kQuelleGeaendert));
        }
        const int fehler = umbenannt.error();
        // Gone or swapped since the check: as the check would have said just before. A link,
        // which cannot be taken back as a rename can, is made only of the checked file.
        if (const auto jetzt = eintrag_lesen(so, s_name);
            !jetzt || !gleiche_datei(*jetzt, g.traeger))
            return kontext::ohne_art(std::string(kQuelleGeaendert));
        // Another file system (the link fails alike) or one without a rename that keeps names.
        if (fehler != EXDEV && fehler != EINVAL && fehler != ENOSYS && fehler != ENOTSUP)
            return kontext::ohne_art("Datei konnte nicht ohne Überschreiben verknüpft werden: " +
                                     systemtext(fehler));
        if (auto v = platform::verknuepfen(so, s_name, z, name); !v)
            return kontext::ohne_art("Datei konnte nicht ohne Überschreiben verknüpft werden: " +
                                     systemtext(v.error()));
        ordner.geaendert(*zk);
        const auto neu = eintrag_lesen(z, name);
        if (!neu || !gleiche_datei(*neu, g.traeger))
            return kontext::ohne_art(std::string(kBeideNamen) + std::string(kQuelleGeaendert));
        // Written meanwhile through the old name shows in its size or write time.
        if (!ungeschrieben(*neu, quelle->gesehen))
            return kontext::ohne_art(std::string(kBeideNamen) + std::string(kQuelleGeaendert));
        g.quell_ordner = *sk;
        g.quell_name = std::move(s_name);
        return g;
    }
    const auto stufe = stufenname(plan_id, e.index);
    auto neu = platform::datei_neu_anlegen(z, stufe);
    if (!neu) return kontext::ohne_art(systemtext(neu.error()));
    const Deskriptor t = std::move(*neu);
    auto geschrieben = [&]() -> Ergebnis<void> {
        if (quelle) {
            if (auto k = kopieren(quelle->fd(), t.get(), c.fingerprint); !k) return k;
        } else {
            if (!inhalt) return kontext::ohne_art("Gespeicherter Dateiinhalt fehlt.");
            if (auto w = platform::alles_schreiben(t.get(), *inhalt); !w)
                return kontext::ohne_art(systemtext(w.error()));
        }
        if (auto s = platform::sichern(t.get()); !s)
            return kontext::ohne_art(systemtext(s.error()));
        auto f = deskriptor_abdruck(t.get());
        if (!f) return std::unexpected(f.error());
        if (!inhalt_gleich(*f, c.fingerprint))
            return kontext::ohne_art("Die erzeugte Datei stimmt nicht mit der Vorschau überein.");
        const auto traeger = platform::stand_lesen(t.get());
        if (!traeger) return kontext::ohne_art(systemtext(traeger.error()));
        g.traeger = *traeger;
        if (auto v = platform::verknuepfen(z, stufe, z, name); !v)
            return kontext::ohne_art("Zieldatei konnte nicht ohne Überschreiben angelegt werden: " +
                                     systemtext(v.error()));
        return {};
    }();
    (void)platform::name_entfernen(z, stufe);
    if (!geschrieben) return std::unexpected(geschrieben.error());
    ordner.geaendert(*zk);
    return g;
}

// The destination as the root resolves it now: a folder swapped for a link meanwhile shows.
// While the root still resolves its folder to the one the batch opened, the name in that
// folder is the path's last step: it alone is looked at, and for a rename the look right after
// it has done that.
Ergebnis<void> ziel_bestaetigen(const Arbeitsordner& a, const Change& c, const Gemacht& g,
                                Batchordner& ordner) {
    if (ordner.noch_dort(a, g.ziel_ordner)) {
        if (g.angesehen) return {};
        if (const auto jetzt =
                platform::eintrag_ohne_einhaengung(ordner.fd(g.ziel_ordner), teilen(g.ziel).second);
            jetzt && dieselbe_ungeschrieben(*jetzt, g.traeger))
            return {};
    }
    auto oeffnen = [&](Zugriff zugriff) -> Ergebnis<Deskriptor> {
        auto pd = platform::darunter_oeffnen(a.ordner.fd(), g.ziel, zugriff);
        if (!pd) return kontext::ohne_art(oeffnungsfehler_text(a, g.ziel, pd.error()));
        return std::move(*pd);
    };
    // Its place first: mostly the comparison below settles it and nothing is read.
    auto ort = oeffnen(Zugriff::ort);
    if (!ort) return std::unexpected(ort.error());
    const auto jetzt = platform::stand_lesen(ort->get());
    if (!jetzt) return kontext::ohne_art(systemtext(jetzt.error()));
    // The very file whose content was checked above, untouched since: no second reading.
    if (dieselbe_ungeschrieben(*jetzt, g.traeger)) return {};
    auto ziel = oeffnen(Zugriff::lesen);
    if (!ziel) return std::unexpected(ziel.error());
    auto f = deskriptor_abdruck(ziel->get());
    if (!f) return std::unexpected(f.error());
    if (!inhalt_gleich(*f, c.fingerprint))
        return kontext::ohne_art(
            "Unklarer Ausgang: Die Zieldatei hat nach der Übertragung einen abweichenden Inhalt.");
    return {};
}

// The source of a copy as it is now, when it still holds the copied content: the undo removes
// a copy only while it is not the last one. None when the source is gone or differs.
std::optional<Quelle> kopierquelle_pruefen(const Arbeitsordner& a, const Change& c) {
    auto rel = pfad_im_arbeitsordner(*c.source, false);
    if (!rel) return std::nullopt;
    auto g = quelle_lesen(a, std::move(*rel));
    if (!g || !inhalt_gleich(g->abdruck, c.fingerprint)) return std::nullopt;
    return std::move(g->quelle);
}

// Whether the checked source still stands under its name, unwritten since.
bool kopierquelle_steht(const Arbeitsordner& a, const Quelle& q) {
    const auto s = teilen(q.rel);
    auto ordner = ordner_oeffnen(a, s.first);
    if (!ordner) return false;
    const auto eintrag = eintrag_lesen(ordner->get(), s.second);
    return eintrag && gleiche_datei(*eintrag, q.gesehen) && unveraendert(q);
}

// Takes back change i, which was checked to hold its content: a move gets its old name again
// (a hard link that fails on an existing name, then the new name goes), anything else loses
// the file it created. The changed folders are synced.
Ergebnis<void> aenderung_zuruecknehmen(const Arbeitsordner& a, const Change& c,
                                       const std::string& p, const struct stat& datei) {
    auto p_ordner = ordner_oeffnen(a, teilen(p).first);
    if (!p_ordner) return std::unexpected(p_ordner.error());
    const auto p_name = teilen(p).second;
    if (c.action == "move") {
        auto s = ziel_pruefen(a, *c.source);
        if (!s) return std::unexpected(s.error());
        auto s_ordner = zielordner_anlegen(a, *s);
        if (!s_ordner) return std::unexpected(s_ordner.error());
        const auto vorher = eintrag_lesen(p_ordner->get(), p_name);
        if (!vorher || !gleiche_datei(*vorher, datei))
            return kontext::ohne_art("Die Datei " + c.destination +
                                     " wurde nachträglich verändert. Rücknahme würde neuere Arbeit "
                                     "entfernen und wurde gestoppt.");
        const auto s_name = teilen(*s).second;
        if (auto v = platform::verknuepfen(p_ordner->get(), p_name, s_ordner->get(), s_name); !v)
            return kontext::ohne_art("Datei konnte nicht ohne Überschreiben verknüpft werden: " +
                                     systemtext(v.error()));
        if (auto g = platform::sichern(s_ordner->get()); !g)
            return kontext::ohne_art(systemtext(g.error()));
    } else {
        const auto vorher = eintrag_lesen(p_ordner->get(), p_name);
        if (!vorher || !gleiche_datei(*vorher, datei))
            return kontext::ohne_art("Die Datei " + c.destination +
                                     " wurde nachträglich verändert. Rücknahme würde neuere Arbeit "
                                     "entfernen und wurde gestoppt.");
    }
    if (auto e = platform::name_entfernen(p_ordner->get(), p_name); !e)
        return kontext::ohne_art(systemtext(e.error()));
    if (auto g = platform::sichern(p_ordner->get()); !g)
        return kontext::ohne_art(systemtext(g.error()));
    return {};
}

}  // namespace kelvo::mitarbeiter::dateiplan

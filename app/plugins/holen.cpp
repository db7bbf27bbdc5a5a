/*
 * Brings a plugin package from an https address or a local path to the point where the user is
 * asked, puts it in place or drops it after the answer, and asks an update address for another
 * version. Fetching and installing run as background jobs that report through one locked state.
 * Its phase goes `holt`, `entpackt`, `bestaetigen`, then `entpackt` again and `fertig`, or ends in
 * `fehler`. `laeuft` stays set from the start until `fertig` or `fehler`, the wait for the user
 * included, so a second install is refused meanwhile. For an address, the signature is fetched
 * before the archive.
 */
#include "app/plugins/holen.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <system_error>

#include "app/plugins/installiert.hpp"
#include "app/plugins/signatur.hpp"
#include "core/utf8.hpp"
#include "platform/netz/http_client.hpp"
#include "platform/zufall.hpp"

namespace kelvo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMiB = 1'048'576;
constexpr std::size_t kAuskunftHoechstens = 65'536;

// The returned `std::unexpected` converts to an `AppResult` of whatever value type the caller has,
// so one helper serves all of them.
std::unexpected<AppError> ablage(std::string text) {
    return std::unexpected(AppError::ablage(std::move(text)));
}

// The client of every plugin fetch: https only, no compressed answers asked for.
AppResult<platform::HttpKlient> https_klient(platform::HttpOptionen o) {
    // Set here, after the caller filled in its options, so no caller can leave them out. Without a
    // content encoding, content-length and the bytes counted during a download measure the same
    // thing.
    o.nur_https = true;
    o.komprimierung_anbieten = false;
    auto klient = platform::HttpKlient::neu(std::move(o));
    if (!klient)
        return ablage("Der Netzzugang liess sich nicht aufbauen: " + klient.error().text());
    return std::move(*klient);
}

// Gives an empty text for a status not listed; the caller then leaves out the space before it as
// well.
std::string_view statusgrund(long status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 304:
            return "Not Modified";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 410:
            return "Gone";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            return "";
    }
}

// Reads the announced body length; none when the header is absent, empty or holds anything but
// digits, so "12, 12" counts as no length rather than as 12.
std::optional<std::uint64_t> laenge_aus(const platform::Kopfzeilen& kopf) {
    auto wert = platform::kopfzeile_als_text(kopf, "content-length");
    // 19 digits are the most that surely fit: 9,999,999,999,999,999,999 is below the 64-bit limit
    // of about 1.8e19, so the loop below cannot overflow. A twentieth digit could.
    if (!wert || wert->empty() || wert->size() > 19) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : *wert) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
}

// Updates the state under its lock; a poisoned lock skips the update.
template <class F>
void aendern(const PluginHolstandGriff& stand, F f) {
    // `f` runs while the lock is held, so it should only touch the state, not do file or network
    // work.
    if (auto z = stand->sperren()) f(**z);
}

// Ends a run: clears `laeuft`, which lets the next install start, and drops the waiting package
// together with its question, so that a late yes finds nothing to confirm. It does not remove the
// staging folder; whoever holds a prepared package calls `plugin_paket_verwerfen` first.
void fehlschlag(const PluginHolstandGriff& stand, std::string klage) {
    aendern(stand, [&](PluginHolstand& s) {
        s.stand.laeuft = false;
        s.stand.phase = "fehler";
        s.stand.klage = std::move(klage);
        s.stand.text.clear();
        s.stand.bestaetigung.reset();
        s.wartend.reset();
    });
}

// The signature file beside the address: https, at most 4,096 bytes; none when the server has
// none there.
AppResult<std::optional<std::string>> signatur_holen(const std::string& adresse,
                                                     std::stop_token stopp) {
    platform::HttpOptionen o;
    o.verbindungs_zeitlimit = std::chrono::seconds(20);
    o.gesamt_zeitlimit = std::chrono::seconds(60);
    // One byte above the limit, so that a signature of exactly the permitted size is not cut off
    // by the client.
    o.max_antwort_bytes = kSignaturHoechstens + 1;
    o.weiterleitungen_folgen = true;
    o.max_weiterleitungen = 5;
    auto klient = https_klient(std::move(o));
    if (!klient) return std::unexpected(std::move(klient.error()));
    std::string text;
    platform::HttpStrom strom;
    strom.stopp = stopp;
    // Appends before it tests, so the text can end up longer than the limit; the transfer then
    // stops.
    strom.teil = [&](std::string_view teil) {
        text.append(teil);
        return text.size() <= kSignaturHoechstens;
    };
    const auto sig = adresse + ".minisig";
    auto r = klient->senden_strom({.url = sig}, strom);
    // An answer that is too large is not a failed fetch: what arrived so far is passed on as the
    // signature and left to the package check to judge.
    if (!r && r.error().kind != platform::HttpFehler::Kind::ZuGross)
        return ablage(fmt::format("{} liess sich nicht abrufen: {}", sig, r.error().text()));
    // Each status outside 200 to 299 counts as no signature, a 500 as much as a 404; the caller
    // then reports the signature as missing.
    if (r && (r->status < 200 || r->status > 299)) return std::optional<std::string>{};
    return std::optional<std::string>{std::move(text)};
}

// A download file of the plugin folder that nobody can name beforehand.
std::expected<std::pair<fs::path, int>, std::string> holdatei_anlegen() {
    // On success the caller owns both the open descriptor and the file, and has to close the one
    // and remove the other.
    const auto wurzel = plugin_verzeichnis();
    if (!wurzel) return std::unexpected(std::string(kKeinPluginOrt));
    std::error_code ec;
    fs::create_directories(wurzel->parent_path(), ec);
    // A plugin folder that already exists is the normal case, hence `EEXIST` passes. An error
    // creating the parents is not looked at above, because this call then fails too and supplies
    // the text.
    if (::mkdir(wurzel->c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(fmt::format("{} liess sich nicht anlegen: {}", wurzel->string(),
                                           dateifehler_text(errno)));
    auto zufall = platform::zufallsschluessel_erzeugen();
    if (!zufall) return std::unexpected(std::string("Der Zufallsgenerator versagt."));
    const auto pfad = *wurzel / (".holen-" + *zufall);
    // `O_EXCL` makes the call fail if the name exists, so the download never writes into a file or
    // link that was there before. Mode 0600 keeps it to the current user.
    const int fd = ::open(pfad.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unexpected(fmt::format("{} liess sich nicht schreiben: {}", pfad.string(),
                                           dateifehler_text(errno)));
    return std::pair{pfad, fd};
}

// Parks the checked package and puts the question to the user. `laeuft` is left set on purpose of
// the state's rule: the run is not over until the answer has been dealt with.
void vorbereitet(const PluginHolstandGriff& stand, VorbereitetesPaket paket) {
    aendern(stand, [&](PluginHolstand& s) {
        const auto& m = paket.manifest;
        s.stand.phase = "bestaetigen";
        s.stand.text = zustimmungstext(paket);
        s.stand.bestaetigung = PluginBestaetigungDto{
            m.kennung,        m.name,       m.fassung,
            paket.schluessel, paket.sha256, rechte_mit_beschreibung(plugin_rechte(m)),
            paket.neue_rechte};
        // Has to come last: `m` refers into `paket`, and the text and the question above are built
        // from it.
        s.wartend = std::move(paket);
    });
}

}  // namespace

// Returns as soon as the job is started. Only an empty source, an unusable lock or a run in
// progress is reported here; what goes wrong later shows up in the state that `plugin_hol_stand`
// returns.
std::expected<void, std::string> plugin_einspielen(const PluginHolstandGriff& stand,
                                                   core::Laufzeit& laufzeit,
                                                   std::string_view quelle,
                                                   std::optional<std::string> gewaehlt) {
    // An owned copy, since the job can outlive the text behind `quelle`. Input of blanks alone
    // becomes empty and is refused.
    const std::string getrimmt(core::utf8::trimmen(quelle));
    if (getrimmt.empty())
        return std::unexpected(std::string("Ohne Adresse oder Pfad gibt es nichts einzuspielen."));
    {
        auto z = stand->sperren();
        if (!z) return std::unexpected(std::string(kKernUnklar));
        auto& s = **z;
        // Tested and set under the same lock, so of two simultaneous calls only one gets to start
        // a job.
        if (s.stand.laeuft)
            return std::unexpected(std::string("Es wird schon eingespielt — einen Moment."));
        // A fresh state removes the complaint, byte counts and version left by the run before.
        s.stand = PluginHolStandDto{};
        s.stand.laeuft = true;
        s.stand.phase = "holt";
        s.stand.text = "wird geholt …";
    }
    laufzeit.starten([getrimmt, stand, gewaehlt = std::move(gewaehlt)](std::stop_token stopp) {
        // A job that ends abnormally must not leave `laeuft` standing for ever.
        try {
            plugin_holen_und_einspielen(getrimmt, stand, stopp, kHolenStillstand, gewaehlt);
        } catch (const std::exception& e) {
            fehlschlag(stand, std::string("Das Einspielen brach ab: ") + e.what());
        }
    });
    return {};
}

std::expected<PluginHolStandDto, std::string> plugin_hol_stand(
    core::Gesperrt<PluginHolstand>& stand) {
    auto z = stand.sperren();
    if (!z) return std::unexpected(std::string(kKernUnklar));
    // The copy is made while the lock is held, so the caller gets phase, text and counts that
    // belong together.
    return (*z)->stand;
}

// Takes the user's answer to the waiting package. A no is finished before the call returns; a yes
// starts a job, and its outcome appears in the state.
std::expected<void, std::string> plugin_einspielen_bestaetigen(const PluginHolstandGriff& stand,
                                                               core::Laufzeit& laufzeit, bool ja) {
    // Declared outside the block so that the package outlives the lock: file work happens
    // unlocked, and the state can still be read meanwhile.
    std::optional<VorbereitetesPaket> paket;
    {
        auto z = stand->sperren();
        if (!z) return std::unexpected(std::string(kKernUnklar));
        auto& s = **z;
        if (s.stand.phase != "bestaetigen" || !s.wartend)
            return std::unexpected(std::string("Es wartet kein Plugin auf deine Zustimmung."));
        paket = std::move(s.wartend);
        // Moving from an optional leaves it engaged, so it needs the reset. Otherwise a second
        // answer after a no, with the phase still `bestaetigen`, would pass the test above with an
        // emptied package.
        s.wartend.reset();
        s.stand.bestaetigung.reset();
        if (ja) {
            s.stand.phase = "entpackt";
            s.stand.text = "wird an seinen Platz gelegt …";
        }
    }
    if (!ja) {
        // Discards first and reports second: `laeuft` is still set here, so no new install can
        // begin while the staging folder is being removed.
        plugin_paket_verwerfen(*paket);
        fehlschlag(stand, "Das Einspielen wurde abgebrochen.");
        return {};
    }
    // The job owns the package and its own copy of the handle, and so depends on nothing of the
    // caller.
    laufzeit.starten([paket = std::move(*paket), stand]() {
        // Turns an exception into an ordinary error, so both kinds of failure take the one path
        // below that discards the package and ends the run.
        auto e = [&]() -> AppResult<PluginEingespielt> {
            try {
                return plugin_paket_einsetzen(paket);
            } catch (const std::exception& x) {
                return std::unexpected(
                    AppError::ablage(std::string("Das Einspielen brach ab: ") + x.what()));
            }
        }();
        if (!e) {
            plugin_paket_verwerfen(paket);
            fehlschlag(stand, appfehler_text(e.error()));
            return;
        }
        const auto& m = e->manifest;
        aendern(stand, [&](PluginHolstand& s) {
            s.stand.laeuft = false;
            s.stand.phase = "fertig";
            s.stand.fassung = m.fassung;
            // Pages and the office editor are served from what start-up loaded.
            s.stand.neustart = m.ui.has_value() || m.kennung == "euro-office";
            s.stand.klage.clear();
            s.stand.text = fmt::format("„{}“ {} eingespielt — {} Dateien geprüft.", m.name,
                                       m.fassung, e->geprueft);
        });
    });
    return {};
}

// Runs the whole way from source to question, synchronously. Each return leaves the state at
// `fehler` or `bestaetigen`, as long as its lock can be taken; exceptions are left to the caller.
// `gewaehlt` is the version the user picked, which is what permits an older one to replace the
// installed one.
void plugin_holen_und_einspielen(std::string quelle, const PluginHolstandGriff& stand,
                                 std::stop_token stopp, std::chrono::milliseconds stillstand,
                                 const std::optional<std::string>& gewaehlt) {
    const bool adresse = quelle.starts_with("http://") || quelle.starts_with("https://");
    // Only a placeholder: both branches below assign the real result or return before it is read.
    AppResult<VorbereitetesPaket> paket = ablage(std::string());
    if (adresse) {
        if (!quelle.starts_with("https://") || quelle.size() < 8) {
            fehlschlag(stand, appfehler_text(AppError::ablage(
                                  "Ein Plugin wird nur über `https` geholt. Die Prüfsummen liegen "
                                  "im Archiv — sie "
                                  "zeigen, dass nichts verrutscht ist, nicht von wem es kommt. Wer "
                                  "eine Datei schon "
                                  "heruntergeladen hat, gibt hier ihren Pfad an.")));
            return;
        }
        auto signatur = signatur_holen(quelle, stopp);
        if (!signatur) {
            fehlschlag(stand, appfehler_text(signatur.error()));
            return;
        }
        if (!*signatur) {
            // Without a signature nothing is downloaded: the check would refuse it anyway.
            fehlschlag(stand, appfehler_text(signatur_fehlt(quelle)));
            return;
        }
        auto datei = holdatei_anlegen();
        if (!datei) {
            fehlschlag(stand, appfehler_text(AppError::ablage(datei.error())));
            return;
        }
        const auto& [pfad, fd] = *datei;
        auto geholt = plugin_paket_herunterladen(quelle, fd, stand, stopp, stillstand);
        ::close(fd);
        if (geholt) {
            aendern(stand, [](PluginHolstand& s) {
                s.stand.phase = "entpackt";
                s.stand.text = "wird entpackt und geprüft …";
            });
            // Hands over the address as the source, not the random `.holen-` name of the download.
            paket = plugin_paket_vorbereiten(pfad, quelle, *signatur, gewaehlt);
        } else {
            paket = std::unexpected(geholt.error());
        }
        // The download goes whether or not it succeeded, since a prepared package lives in its
        // staging folder. A failed removal is ignored and does not change the result.
        std::error_code ec;
        fs::remove(pfad, ec);
    } else {
        aendern(stand, [](PluginHolstand& s) {
            s.stand.phase = "entpackt";
            s.stand.text = "wird entpackt und geprüft …";
        });
        // A local archive stays where it is; its signature is looked for beside it.
        paket = plugin_paket_vorbereiten(quelle, quelle, signatur_neben(quelle), gewaehlt);
    }
    if (!paket) {
        fehlschlag(stand, appfehler_text(paket.error()));
        return;
    }
    vorbereitet(stand, std::move(*paket));
}

// Writes the body to the open descriptor `ziel`, which stays the caller's to close, and returns
// the number of bytes. After an error the file may hold part of an archive.
AppResult<std::uint64_t> plugin_paket_herunterladen(std::string_view adresse, int ziel,
                                                    const PluginHolstandGriff& stand,
                                                    std::stop_token stopp,
                                                    std::chrono::milliseconds stillstand) {
    if (adresse.size() < 8 || !adresse.starts_with("https://"))
        return ablage(
            "Ein Plugin wird nur über `https` geholt. Die Prüfsummen liegen im Archiv — sie "
            "zeigen, dass "
            "nichts verrutscht ist, nicht von wem es kommt. Wer eine Datei schon heruntergeladen "
            "hat, gibt "
            "hier ihren Pfad an.");
    platform::HttpOptionen o;
    o.verbindungs_zeitlimit = std::chrono::seconds(20);
    o.gesamt_zeitlimit = std::chrono::milliseconds(0);
    // 1 MiB above the package limit, which leaves room for the count in `strom.teil` to stop the
    // transfer first, with its own text.
    o.max_antwort_bytes = static_cast<std::size_t>(kPaketHoechstens) + (1 << 20);
    o.weiterleitungen_folgen = true;
    o.max_weiterleitungen = 5;
    auto klient = https_klient(std::move(o));
    if (!klient) return std::unexpected(std::move(klient.error()));

    std::uint64_t gesamt = 0;
    std::uint64_t geholt = 0;
    long status = 0;
    // The callback can only answer true or false, so it leaves its reason here.
    std::optional<AppError> abbruch;
    platform::HttpStrom strom;
    strom.stillstand = stillstand;
    strom.stopp = stopp;
    strom.kopf = [&](const platform::HttpKopf& k) {
        status = k.status;
        // 0 stands for an unknown length: the size check then has nothing to compare, and the
        // progress text names no total.
        gesamt = laenge_aus(k.kopfzeilen).value_or(0);
    };
    strom.teil = [&](std::string_view teil) {
        // Keeps the body of an error answer out of the file. No reason is recorded, as the status
        // is reported after the transfer.
        if (status < 200 || status > 299) return false;
        if (gesamt > kPaketHoechstens) {
            abbruch = AppError::ablage(
                fmt::format("Das Archiv ist {} MB gross — mehr als die Grenze von {} MB.",
                            gesamt / kMiB, kPaketHoechstens / kMiB));
            return false;
        }
        // Counted before writing, so the part that crosses the limit is not written. This also
        // covers a server that announces no length or too small a one.
        geholt += teil.size();
        if (geholt > kPaketHoechstens) {
            abbruch = AppError::ablage(fmt::format(
                "Der Server schickt mehr als {} MB — abgebrochen.", kPaketHoechstens / kMiB));
            return false;
        }
        // `write` may take less than offered: if 4 of 10 bytes go out, `pos` becomes 4 and the
        // next call offers the other 6. An interrupted call is repeated from the same place.
        for (std::size_t pos = 0; pos < teil.size();) {
            const auto w = ::write(ziel, teil.data() + pos, teil.size() - pos);
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                abbruch = AppError::ablage("Das Schreiben schlug fehl: " + dateifehler_text(errno));
                return false;
            }
            pos += static_cast<std::size_t>(w);
        }
        aendern(stand, [&](PluginHolstand& s) {
            s.stand.geholt = geholt;
            s.stand.gesamt = gesamt;
            s.stand.text = gesamt ? fmt::format("{} von {} MB", geholt / kMiB, gesamt / kMiB)
                                  : fmt::format("{} MB geholt", geholt / kMiB);
        });
        return true;
    };
    auto kopf = klient->senden_strom({.url = std::string(adresse)}, strom);
    // Looked at before the client's own result, because the recorded reason says more than a
    // transfer that was merely stopped.
    if (abbruch) return std::unexpected(*abbruch);
    if (!kopf) {
        using K = platform::HttpFehler::Kind;
        const auto& f = kopf.error();
        // Separates a connection lost in the middle of an answer from an address that could not be
        // fetched at all.
        if (f.antwort_begonnen &&
            (f.kind == K::Stillstand || f.kind == K::Empfang || f.kind == K::Zeitlimit))
            return ablage("Die Verbindung brach ab: " + f.text());
        return ablage(fmt::format("{} liess sich nicht abrufen: {}", adresse, f.text()));
    }
    if (kopf->status < 200 || kopf->status > 299)
        return ablage(
            fmt::format("{} antwortete mit {} — dort liegt kein Paket.", adresse, kopf->status));
    // The same test as in `strom.teil`, for an answer that announces too much but delivers no
    // body, so that the callback never ran.
    if (gesamt > kPaketHoechstens)
        return ablage(fmt::format("Das Archiv ist {} MB gross — mehr als die Grenze von {} MB.",
                                  gesamt / kMiB, kPaketHoechstens / kMiB));
    return geholt;
}

// Judges an answer without using the network. An error means it is unusable, an empty optional
// that the installed version is the one offered, a value that another version is on offer.
AppResult<std::optional<Nachschub>> nachschub_auswerten(std::string_view antwort,
                                                        std::string_view adresse,
                                                        std::string_view kennung,
                                                        std::string_view fassung) {
    auto n = nachschub_lesen(antwort);
    if (!n)
        return ablage(fmt::format("Die Auskunft unter {} ist unlesbar: {}", adresse, n.error()));
    if (n->kennung != kennung)
        return ablage(
            fmt::format("Die Auskunft unter {} gilt für „{}“, installiert ist aber „{}“ — das wäre "
                        "ein anderes Paket und "
                        "keine neue Fassung.",
                        adresse, n->kennung, kennung));
    if (!n->paket.starts_with("https://"))
        return ablage(fmt::format(
            "Die Auskunft unter {} nennt ein Archiv, das nicht über https liegt.", adresse));
    if (auto r = textfeld_pruefen(n->fassung, kFassungZeichen, 60, "fassung"); !r)
        return std::unexpected(r.error());
    // Compares for equality only, so an offer of 1.0.0 is returned when 1.1.0 is installed;
    // `plugin_paket_vorbereiten` decides about older versions. The checks above come first, so
    // even an answer naming the installed version has to be valid.
    if (n->fassung == fassung) return std::optional<Nachschub>{};
    return std::optional<Nachschub>{std::move(*n)};
}

AppResult<std::optional<Nachschub>> nachschub_erfragen(std::string_view adresse,
                                                       std::string_view kennung,
                                                       std::string_view fassung) {
    if (!adresse.starts_with("https://"))
        return ablage(fmt::format(
            "Die Nachschubadresse von „{}“ ist keine https-Adresse — es wird nicht gefragt.",
            kennung));
    // Tighter limits than for a package: 15 seconds overall and 65,536 bytes.
    platform::HttpOptionen o;
    o.verbindungs_zeitlimit = std::chrono::seconds(8);
    o.gesamt_zeitlimit = std::chrono::seconds(15);
    o.max_antwort_bytes = kAuskunftHoechstens;
    auto klient = https_klient(std::move(o));
    if (!klient) return std::unexpected(std::move(klient.error()));
    auto a = klient->get(std::string(adresse));
    if (!a) {
        using K = platform::HttpFehler::Kind;
        if (a.error().kind == K::ZuGross)
            return ablage(fmt::format("Die Auskunft unter {} ist zu gross.", adresse));
        if (a.error().antwort_begonnen && a.error().kind == K::Empfang)
            return ablage(fmt::format("{} liess sich nicht lesen: {}", adresse, a.error().text()));
        return ablage(fmt::format("{} liess sich nicht abrufen: {}", adresse, a.error().text()));
    }
    if (a->status < 200 || a->status > 299) {
        // A 404 reads "404 Not Found", while a status without a known reason, such as 418, stands
        // alone with no space after it.
        const auto grund = statusgrund(a->status);
        return ablage(fmt::format("{} antwortete mit {}{}{} — dort steht keine Auskunft.", adresse,
                                  a->status, grund.empty() ? "" : " ", grund));
    }
    return nachschub_auswerten(a->body, adresse, kennung, fassung);
}

}  // namespace kelvo::app

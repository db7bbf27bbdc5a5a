#pragma once

// The Cyrus of the tests against a real server: one per test program, started on first use,
// with a fresh user and its adapter per test.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/testdata/testordner.hpp"
#include "standards/jmap/adapter.hpp"
#include "standards/jmap/testdata/cyrus.hpp"

namespace kelvo::jmap::cyrustest {

// Started on first use, so that a run of other tests of this program starts no server.
struct Umfeld : ::testing::Environment {
    void TearDown() override {
        klein.reset();
        mit_blob_get.reset();
        server.reset();
    }
    test::Cyrus& cyrus() {
        if (!server) {
            umgebung.setzen("SSL_CERT_FILE", zertifikat->zertifikat.string());
            server = std::make_unique<test::Cyrus>(ordner.pfad(), *zertifikat);
        }
        return *server;
    }
    // A second server that offers Cyrus's Blob/get.
    test::Cyrus& cyrus_mit_blob_get() {
        if (!mit_blob_get) {
            cyrus();
            test::CyrusOptionen o;
            o.blob_get = true;
            mit_blob_get = std::make_unique<test::Cyrus>(ordner.pfad() / "blob", *zertifikat, o);
        }
        return *mit_blob_get;
    }
    // A third whose submission server takes at most 1 MiB.
    test::Cyrus& cyrus_klein() {
        if (!klein) {
            cyrus();
            test::CyrusOptionen o;
            o.smtp_modus = "klar_groesse_1048576";
            klein = std::make_unique<test::Cyrus>(ordner.pfad() / "klein", *zertifikat, o);
        }
        return *klein;
    }
    platform::test::Testordner ordner;
    platform::test::Umgebung umgebung;
    std::unique_ptr<platform::test::TlsZertifikat> zertifikat =
        std::make_unique<platform::test::TlsZertifikat>(ordner.pfad());
    std::unique_ptr<test::Cyrus> server;
    std::unique_ptr<test::Cyrus> mit_blob_get;
    std::unique_ptr<test::Cyrus> klein;
};
inline Umfeld* umfeld = static_cast<Umfeld*>(::testing::AddGlobalTestEnvironment(new Umfeld));

inline test::Cyrus& cyrus() { return umfeld->cyrus(); }

// A fresh user with `n` mails in the INBOX, and an adapter signed in as that user.
inline std::unique_ptr<JmapAdapter> konto(const std::string& name, std::size_t n = 1) {
    const std::string benutzer = name + "@example.org";
    cyrus().benutzer_anlegen(benutzer, "geheim1");
    std::vector<std::string> mails;
    for (std::size_t i = 0; i < std::max<std::size_t>(n, 1); ++i)
        mails.push_back(test::Cyrus::mail(name + std::to_string(i)));
    cyrus().einliefern(mails, benutzer);
    JmapEinstellungen e;
    e.url = cyrus().basis();
    e.benutzer = benutzer;
    auto a = jmap_adapter_neu(benutzer, e, JmapGeheimnisse{"geheim1", "", ""},
                              umfeld->ordner / "journal");
    if (!a) throw std::runtime_error(a.error().debug());
    return std::move(*a);
}

inline core::Folder ordner_mit_rolle(JmapAdapter& a, core::FolderRole rolle) {
    auto ordner = a.list_folders();
    if (!ordner) {
        ADD_FAILURE() << ordner.error().debug();
        return {};
    }
    for (auto& f : *ordner) {
        if (f.role == rolle) return f;
    }
    ADD_FAILURE() << "kein Ordner der Rolle";
    return {};
}

}  // namespace kelvo::jmap::cyrustest

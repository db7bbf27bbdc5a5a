#pragma once

// A recording of the steps that make files durable: while a Dateiprotokoll
// lives, every successful fsync, rename and unlink of the process is noted as
// "fsync <path>", "rename <from> <to>", "link <from> <to>" or "unlink <path>", with paths
// relative to the given folder; a random temporary name ".kelvo-<16 hex>.tmp"
// is noted as ".kelvo-*.tmp". The calls (also renameat, renameat2, linkat, unlinkat and pread) are
// caught by definitions of those functions in the test program
// (dateiprotokoll.cpp), which forward to the C library. For tests only.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kelvo::platform::test {

class Dateiprotokoll {
  public:
    explicit Dateiprotokoll(std::filesystem::path ordner);
    ~Dateiprotokoll();
    Dateiprotokoll(const Dateiprotokoll&) = delete;
    Dateiprotokoll& operator=(const Dateiprotokoll&) = delete;

    // The steps inside the folder so far, in order ("." for the folder itself).
    [[nodiscard]] std::vector<std::string> schritte() const;

    // Ends the process with SIGKILL right after the `anzahl`-th step equal to `schritt`: a
    // crash at exactly that point, for a child process.
    void abbrechen_nach(std::string schritt, unsigned anzahl);

    // The next call that would be noted as `schritt` fails with `fehlernummer` instead, and
    // nothing is done or noted: a full disk, a volume without hard links, a failing device.
    void scheitern_lassen(std::string schritt, int fehlernummer);

    // Runs `vorher` once, on the calling thread, right before the call that would be noted as
    // `schritt`: another program acting between two steps. "read <path>" names a pread of that
    // file, which is never noted: a writer acting while a file is read.
    void vor_schritt(std::string schritt, std::function<void()> vorher);
};

}  // namespace kelvo::platform::test

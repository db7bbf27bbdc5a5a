#pragma once

// For tests only: npm @dwmkerr/mock-llm, an independent OpenAI-compatible
// server, started on a free loopback port from the installed package with
// the given rules (its YAML `rules:` list) and stopped with the object. It
// streams every answer in small parts.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testdata/testordner.hpp"
#include "platform/testdata/testprozess.hpp"

namespace kelvo::agent::test {

// One chat-completions rule answering every request with `inhalt` as the
// assistant's message (`inhalt` is put into a JSON string as it stands).
inline std::string mock_llm_antwortregel(const std::string& match, const std::string& inhalt) {
    return "  - path: \"/v1/chat/completions\"\n    method: \"POST\"\n    match: \"" + match +
           "\"\n    response:\n      status: 200\n      content: |\n"
           "        {\"id\": \"c1\", \"object\": \"chat.completion\", \"model\": \"{{jmes request "
           "body.model}}\",\n         \"choices\": [{\"message\": {\"role\": \"assistant\", "
           "\"content\": \"" +
           inhalt + "\"}, \"finish_reason\": \"stop\"}]}\n";
}

class MockLlm {
  public:
    MockLlm(const std::filesystem::path& ordner, const std::string& regeln, int teilgroesse = 3)
        : port_(platform::test::freier_port()),
          prozess_({"node", "--require", grenze().string(), paket().string(), "--config",
                    konfiguration(ordner, regeln, teilgroesse)},
                   {{"HOST", "127.0.0.1"}, {"PORT", std::to_string(port_)}},
                   ordner / "mock-llm.log", port_) {}

    [[nodiscard]] bool bereit() { return prozess_.bereit(); }
    [[nodiscard]] std::string protokoll() { return prozess_.protokoll(); }
    // The base URL as a user would enter it.
    [[nodiscard]] std::string basis() const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/v1";
    }

  private:
    static std::filesystem::path quelle() {
        const char* q = std::getenv("KELVO_SOURCE_DIR");
        return q ? q : "..";
    }
    static std::filesystem::path paket() {
        return quelle() / "third_party/node_modules/@dwmkerr/mock-llm/dist/main.js";
    }
    // Raises the mock's body limit to what real endpoints take (agent/testdata/).
    static std::filesystem::path grenze() {
        return quelle() / "agent/testdata/mock_llm_grenze.cjs";
    }
    static std::string konfiguration(const std::filesystem::path& ordner, const std::string& regeln,
                                     int teilgroesse) {
        const auto pfad = ordner / "mock-llm.yaml";
        std::ofstream(pfad) << "streaming:\n  chunkSize: " << teilgroesse
                            << "\n  chunkIntervalMs: 1\nrules:\n"
                            << regeln;
        return pfad.string();
    }

    std::uint16_t port_;
    platform::test::Testprozess prozess_;
};

}  // namespace kelvo::agent::test

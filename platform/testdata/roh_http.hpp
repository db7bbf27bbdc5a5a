#pragma once

// Test helper: HTTP/1.1 on a raw loopback connection, for requests that stay open or are sent
// several at once (what a client library would not do).

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace kelvo::platform::test {

// A raw connection with the whole request sent, for calls that stay open.
inline int roh_senden(int port, const std::string& text) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in ziel{};
    ziel.sin_family = AF_INET;
    ziel.sin_port = htons(static_cast<std::uint16_t>(port));
    ziel.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&ziel), sizeof ziel), 0);
    EXPECT_EQ(::send(s, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
    return s;
}

struct RohAntwort {
    int status = 0;
    std::string kopf;
    std::string koerper;
};

// Reads `anzahl` whole answers (head and Content-Length body) from a raw
// connection; fewer when it ends or stays silent for ten seconds.
inline std::vector<RohAntwort> antworten_lesen(int s, std::size_t anzahl) {
    timeval frist{10, 0};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &frist, sizeof frist);
    std::vector<RohAntwort> aus;
    std::string puffer;
    char block[4096];
    while (aus.size() < anzahl) {
        const auto kopfende = puffer.find("\r\n\r\n");
        if (kopfende != std::string::npos) {
            RohAntwort a;
            a.kopf = puffer.substr(0, kopfende);
            a.status = std::atoi(a.kopf.c_str() + 9);
            std::size_t laenge = 0;
            if (auto l = a.kopf.find("Content-Length: "); l != std::string::npos)
                laenge = std::stoul(a.kopf.substr(l + 16));
            if (puffer.size() >= kopfende + 4 + laenge) {
                a.koerper = puffer.substr(kopfende + 4, laenge);
                puffer.erase(0, kopfende + 4 + laenge);
                aus.push_back(std::move(a));
                continue;
            }
        }
        const auto n = ::recv(s, block, sizeof block, 0);
        if (n <= 0) break;
        puffer.append(block, static_cast<std::size_t>(n));
    }
    return aus;
}

}  // namespace kelvo::platform::test

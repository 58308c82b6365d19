// A batch fed one line at a time, as by a program that sends the next return only after the answer
// to the last: every answer comes before the next line is sent, with one process and with workers.
#include <gtest/gtest.h>

#include <poll.h>

#include <cstdio>

#include <nlohmann/json.hpp>

#include "robust_helpers.h"

namespace {

using nlohmann::json;

// tarvix-check with standard input and output on pipes of the test.
class Gespraech {
public:
    explicit Gespraech(const std::vector<std::string>& argumente) {
        int ein[2], aus[2];
        if (::pipe2(ein, O_CLOEXEC) != 0 || ::pipe2(aus, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t aktionen;
        posix_spawn_file_actions_init(&aktionen);
        posix_spawn_file_actions_adddup2(&aktionen, ein[0], 0);
        posix_spawn_file_actions_adddup2(&aktionen, aus[1], 1);
        posix_spawn_file_actions_addopen(&aktionen, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> alle = {TARVIX_CHECK_PFAD};
        alle.insert(alle.end(), argumente.begin(), argumente.end());
        std::vector<char*> argv;
        for (auto& a : alle) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, TARVIX_CHECK_PFAD, &aktionen, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&aktionen);
        ::close(ein[0]);
        ::close(aus[1]);
        schreib_ = ein[1];
        lies_ = aus[0];
    }
    ~Gespraech() {
        schliesseEingabe();
        if (lies_ >= 0) ::close(lies_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Gespraech(const Gespraech&) = delete;
    Gespraech& operator=(const Gespraech&) = delete;

    bool sende(const std::string& zeile) {
        const std::string text = zeile + "\n";
        return ::write(schreib_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // The next output line; empty when none comes within a minute (a program that waits for more
    // input before it answers never sends it) or the output ends.
    std::string antwort() {
        for (;;) {
            const auto ende = rest_.find('\n');
            if (ende != std::string::npos) {
                std::string zeile = rest_.substr(0, ende);
                rest_.erase(0, ende + 1);
                return zeile;
            }
            pollfd p{lies_, POLLIN, 0};
            if (::poll(&p, 1, 60000) <= 0) return std::string();
            char puffer[65536];
            const ssize_t n = ::read(lies_, puffer, sizeof puffer);
            if (n <= 0) return std::string();
            rest_.append(puffer, static_cast<std::size_t>(n));
        }
    }

    void schliesseEingabe() {
        if (schreib_ >= 0) ::close(schreib_);
        schreib_ = -1;
    }

    // The status after the end of the input.
    int status() {
        schliesseEingabe();
        return robust::warteAufStatus(pid_);
    }

private:
    pid_t pid_ = -1;
    int schreib_ = -1, lies_ = -1;
    std::string rest_;
};

TEST(BatchZeilenweise, JedeAntwortVorDerNaechstenZeile) {
    std::vector<std::string> faelle =
        robust::zeilen(robust::liesDatei(std::string(TARVIX_QUELLEN) + "/tests/golden/a.cases.jsonl"));
    faelle.resize(12);
    faelle.insert(faelle.begin() + 5, "kein JSON");
    // With reports the lines pass a relay and the results a reader: neither may hold them back.
    const std::string bericht =
        "summary=" + ::testing::TempDir() + "tarvix-zeilenweise-" + std::to_string(::getpid()) + ".json";
    for (const std::vector<std::string>& aufruf : {std::vector<std::string>{"--batch", "-"},
                                                   {"--batch", "-", "--jobs", "3"},
                                                   {"--batch", "-", "--summary", "--report", bericht},
                                                   {"--batch", "-", "--jobs", "3", "--report", bericht}}) {
        std::string name;
        for (const auto& a : aufruf) name += a + " ";
        SCOPED_TRACE(name);
        Gespraech g(aufruf);
        for (std::size_t i = 0; i < faelle.size(); ++i) {
            ASSERT_TRUE(g.sende(faelle[i]));
            const std::string a = g.antwort();
            ASSERT_FALSE(a.empty()) << "no answer to line " << i + 1 << " before the next one";
            EXPECT_EQ(json::parse(a)["zeile"], i + 1);
        }
        EXPECT_EQ(g.status(), 2) << "one line was not JSON";
        EXPECT_EQ(g.antwort(), "") << "nothing after the answers";
    }
    std::remove(bericht.substr(std::string("summary=").size()).c_str());
}

}  // namespace

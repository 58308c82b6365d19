// Runs the built tarvix-check as a user would: arguments, standard input, and what comes back.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace clitest {

struct Lauf {
    int status = -1;  // exit status; 128 + signal when ended by a signal
    std::string aus, fehler;
};

inline std::string liesDatei(const std::string& pfad) {
    std::ifstream ein(pfad, std::ios::binary);
    std::ostringstream s;
    s << ein.rdbuf();
    return s.str();
}

inline void schreibeDatei(const std::string& pfad, const std::string& inhalt) {
    std::ofstream aus(pfad, std::ios::binary);
    aus << inhalt;
}

// The folders made for tests, removed when the test program ends.
class Ordnerliste {
public:
    ~Ordnerliste() {
        std::error_code fehler;
        for (const auto& o : ordner_) std::filesystem::remove_all(o, fehler);
    }
    void merke(const std::string& o) { ordner_.push_back(o); }

private:
    std::vector<std::string> ordner_;
};

// A fresh folder for one test's files.
inline std::string neuerOrdner() {
    static Ordnerliste liste;
    std::string muster = ::testing::TempDir() + "tarvix-cli-XXXXXX";
    std::vector<char> p(muster.begin(), muster.end());
    p.push_back('\0');
    if (::mkdtemp(p.data()) == nullptr) return std::string();
    liste.merke(p.data());
    return std::string(p.data());
}

// durchRohr: standard input is a pipe that the input is written into, not a file.
inline Lauf starte(const std::vector<std::string>& argumente, const std::string& eingabe = std::string(),
                   bool durchRohr = false) {
    static const std::string ordner = neuerOrdner();
    const std::string ein = ordner + "/stdin", aus = ordner + "/stdout", fehler = ordner + "/stderr";
    schreibeDatei(ein, eingabe);
    posix_spawn_file_actions_t aktionen;
    posix_spawn_file_actions_init(&aktionen);
    int rohr[2] = {-1, -1};
    if (durchRohr && ::pipe(rohr) == 0) {
        posix_spawn_file_actions_adddup2(&aktionen, rohr[0], 0);
        posix_spawn_file_actions_addclose(&aktionen, rohr[0]);
        posix_spawn_file_actions_addclose(&aktionen, rohr[1]);
    } else {
        posix_spawn_file_actions_addopen(&aktionen, 0, ein.c_str(), O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&aktionen, 1, aus.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&aktionen, 2, fehler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> alle = {TARVIX_CHECK_PFAD};
    alle.insert(alle.end(), argumente.begin(), argumente.end());
    std::vector<char*> argv;
    for (auto& a : alle) argv.push_back(a.data());
    argv.push_back(nullptr);
    Lauf l;
    pid_t pid = 0;
    const bool gestartet = posix_spawn(&pid, TARVIX_CHECK_PFAD, &aktionen, nullptr, argv.data(), environ) == 0;
    if (rohr[0] >= 0) {
        ::close(rohr[0]);
        // The program may stop reading early; a write into the closed pipe must not end the test.
        ::signal(SIGPIPE, SIG_IGN);
        for (std::size_t stand = 0; gestartet && stand < eingabe.size();) {
            const ssize_t n = ::write(rohr[1], eingabe.data() + stand, eingabe.size() - stand);
            if (n <= 0) break;
            stand += static_cast<std::size_t>(n);
        }
        ::close(rohr[1]);
    }
    if (gestartet) {
        int s = 0;
        ::waitpid(pid, &s, 0);
        l.status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
    }
    posix_spawn_file_actions_destroy(&aktionen);
    l.aus = liesDatei(aus);
    l.fehler = liesDatei(fehler);
    return l;
}

inline std::vector<std::string> zeilen(const std::string& text) {
    std::vector<std::string> z;
    std::istringstream ein(text);
    for (std::string zeile; std::getline(ein, zeile);) z.push_back(zeile);
    return z;
}

}  // namespace clitest

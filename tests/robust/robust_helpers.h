// Helpers of the robustness tests: tarvix-check started in its own process group with its
// standard output on a pipe (so a test can stop it at any moment it chooses), folders and files.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/program_run.h"

namespace robust {

using clitest::Lauf;
using clitest::liesDatei;
using clitest::neuerOrdner;
using clitest::schreibeDatei;
using clitest::starte;
using clitest::zeilen;

// Waits for the started program; its exit status (128 + signal when ended by one), -1 when there
// is none to wait for. pid is the program's no more.
inline int warteAufStatus(pid_t& pid) {
    int s = 0;
    if (pid <= 0 || ::waitpid(pid, &s, 0) != pid) return -1;
    pid = -1;
    return WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
}

// A running tarvix-check whose standard output the test reads as it comes.
class LaufenderPruefer {
public:
    // Standard input from the file eingabe; standard error to /dev/null.
    LaufenderPruefer(const std::vector<std::string>& argumente, const std::string& eingabe) {
        int rohr[2];
        if (::pipe2(rohr, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t aktionen;
        posix_spawn_file_actions_init(&aktionen);
        posix_spawn_file_actions_addopen(&aktionen, 0, eingabe.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&aktionen, rohr[1], 1);
        posix_spawn_file_actions_addopen(&aktionen, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        // Its own process group, so that stopping it also stops its worker processes.
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        std::vector<std::string> alle = {TARVIX_CHECK_PFAD};
        alle.insert(alle.end(), argumente.begin(), argumente.end());
        std::vector<char*> argv;
        for (auto& a : alle) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, TARVIX_CHECK_PFAD, &aktionen, &attr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&aktionen);
        ::close(rohr[1]);
        aus_ = rohr[0];
    }
    ~LaufenderPruefer() {
        halteAn();
        if (aus_ >= 0) ::close(aus_);
    }
    LaufenderPruefer(const LaufenderPruefer&) = delete;
    LaufenderPruefer& operator=(const LaufenderPruefer&) = delete;

    bool laeuft() const { return pid_ > 0; }

    // Reads until n whole lines have come, or the output ends; the number of lines read.
    std::size_t liesZeilen(std::size_t n) {
        while (gelesen_ < n) {
            char puffer[65536];
            const ssize_t k = ::read(aus_, puffer, sizeof puffer);
            if (k < 0 && errno == EINTR) continue;
            if (k <= 0) break;
            for (ssize_t i = 0; i < k; ++i)
                if (puffer[i] == '\n') ++gelesen_;
        }
        return gelesen_;
    }

    // SIGKILL to the whole process group, then waits for the program.
    void halteAn() {
        if (pid_ <= 0) return;
        ::kill(-pid_, SIGKILL);
        int s = 0;
        ::waitpid(pid_, &s, 0);
        pid_ = -1;
    }

    // Reads to the end and waits; the exit status (128 + signal when ended by one).
    int warteAufEnde() {
        liesZeilen(static_cast<std::size_t>(-1));
        return warteAufStatus(pid_);
    }

private:
    pid_t pid_ = -1;
    int aus_ = -1;
    std::size_t gelesen_ = 0;
};

// A finished run and the most memory that the program (or the largest of its worker processes)
// held at any time.
struct LaufMitSpeicher {
    int status = -1;
    std::string aus;
    long maxRssKb = 0;
};

//
// The program is started by a small Python process that reports the largest resident size of its
// children: a child started straight from the test would be charged with the test's own memory
// (Linux counts the memory of the process a child was spawned from until its exec).
inline LaufMitSpeicher starteMitSpeicher(const std::vector<std::string>& argumente, const std::string& eingabe) {
    static const std::string ordner = neuerOrdner();
    const std::string aus = ordner + "/stdout", fehler = ordner + "/stderr";
    posix_spawn_file_actions_t aktionen;
    posix_spawn_file_actions_init(&aktionen);
    posix_spawn_file_actions_addopen(&aktionen, 0, eingabe.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&aktionen, 1, aus.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&aktionen, 2, fehler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> alle = {"python3", "-c",
                                     "import resource, subprocess, sys\n"
                                     "r = subprocess.call(sys.argv[1:], stderr=subprocess.DEVNULL)\n"
                                     "sys.stderr.write(str(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss))\n"
                                     "sys.exit(r)\n",
                                     TARVIX_CHECK_PFAD};
    alle.insert(alle.end(), argumente.begin(), argumente.end());
    std::vector<char*> argv;
    for (auto& a : alle) argv.push_back(a.data());
    argv.push_back(nullptr);
    LaufMitSpeicher l;
    pid_t pid = -1;
    if (posix_spawnp(&pid, "python3", &aktionen, nullptr, argv.data(), environ) == 0) {
        int s = 0;
        if (::waitpid(pid, &s, 0) == pid) l.status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
    }
    posix_spawn_file_actions_destroy(&aktionen);
    l.aus = liesDatei(aus);
    l.maxRssKb = std::strtol(liesDatei(fehler).c_str(), nullptr, 10);
    return l;
}

// The names in a folder.
inline std::vector<std::string> dateienIn(const std::string& ordner) {
    std::vector<std::string> namen;
    for (const auto& e : std::filesystem::directory_iterator(ordner)) namen.push_back(e.path().filename().string());
    return namen;
}

}  // namespace robust

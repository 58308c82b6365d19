// Worker processes of batch mode on Linux and other POSIX systems.
//
// The parent reads the input and hands it out in pieces of consecutive lines, each piece to a
// worker with few pieces left to check. A worker is a forked copy of the parent: it checks its
// pieces one after the other and writes each piece's result lines into a pipe of its own. The
// parent moves the result lines from the pipes to the output piece by piece in input order, with
// splice where the output allows it: the result lines, larger than the cases, are not copied
// through the parent, which with many workers would otherwise be the bottleneck.
//
// Every worker has a socket pair and a pipe. On the socket the parent sends its pieces, a line
// "S N C" (first line number N, C lines) and the C lines; the worker answers each piece with a
// line "D L n0 n1 n2" once it has written the piece's L bytes of result lines into the pipe (n0
// of its lines passed, n1 failed, n2 could not be used). A piece whose result lines do not fit
// into the pipe comes back on the socket instead: "I L n0 n1 n2" and the L bytes. Either way a
// piece counts only once all of it is there, so a worker that dies never leaves half a piece.
//
// A worker ahead of the others finds its pipe full until the pieces before its own are out. It
// keeps the result lines of its next pieces in memory meanwhile (up to a bound) and goes on
// checking; for a piece whose results it keeps it says "G", so that the parent knows which piece
// it is checking and that it may have another.
//
// A worker that dies leaves the pieces it has not delivered to the others, the one it was checking
// split into pieces of one line: only a line whose check ends its worker a second time gets the
// error line, and no other line is lost.
#if !defined(_WIN32)

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/batch_internal.h"

namespace tarvix_core {

namespace {

// A piece ends after this many lines or once its lines reach this many bytes, and early when no
// further input has arrived yet: whoever feeds the batch line by line gets each answer at once.
constexpr std::size_t kZeilenProStueck = 32;
constexpr std::size_t kBytesProStueck = 1u << 16;
// Pieces a worker has been given and not yet checked: the next piece is there when it finishes
// one, and few are left to wait in one worker at the end of a batch while the others have none.
constexpr std::size_t kVorrat = 3;
// Pieces given to one worker and not yet written out: enough that no worker waits for work while
// a slow piece before its own holds up the output (pieces differ in cost by several times, and a
// worker may lose its processor for a while), few enough that the memory of a batch stays small.
constexpr std::size_t kStueckeProArbeiter = 16;
// The size asked for a worker's pipe (the system may give less).
constexpr int kRohrGroesse = 1 << 20;

// Hands all of text to schreibe (a send or a write that may take part of it); false when the
// other end is gone.
template <typename F>
bool alles(F schreibe, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t k = schreibe(p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

bool sendeAlles(int fd, const char* p, std::size_t n) {
    return alles([fd](const char* q, std::size_t m) { return ::send(fd, q, m, MSG_NOSIGNAL); }, p, n);
}

bool schreibeAlles(int fd, const char* p, std::size_t n) {
    return alles([fd](const char* q, std::size_t m) { return ::write(fd, q, m); }, p, n);
}

// ---- the worker ----

// A checked piece whose result lines are not all in the pipe yet.
struct Fertig {
    std::string text;  // the result lines
    std::size_t geschrieben = 0;  // of them, in the pipe already
    std::string meldung;  // "D ..." once they are all in, or "I ..." to send with them
    bool mitSocket = false;  // larger than the whole pipe: they go on the socket
};

// The finished pieces of a worker, oldest first. A worker that is ahead of the others finds its
// pipe full until the pieces before its own are out; it keeps its next results here up to a
// bound and goes on checking instead of waiting.
class Fertige {
public:
    Fertige(int sock, int rohr) : sock_(sock), rohr_(rohr) {}

    bool leer() const { return liste_.empty(); }
    bool voll() const { return bytes_ >= kPufferProArbeiter; }

    // A text for the next piece's result lines: one whose room was used before, if there is one
    // (a fresh one grows and takes fresh pages again for every piece).
    std::string neuerText() {
        if (frei_.empty()) return std::string();
        std::string t = std::move(frei_.back());
        frei_.pop_back();
        t.clear();
        return t;
    }

    void dazu(Fertig f) {
        bytes_ += f.text.size();
        liste_.push_back(std::move(f));
    }

    // Puts into the pipe what it takes without waiting and announces each piece that is all in;
    // false when the parent is gone.
    bool weiter() {
        while (!liste_.empty()) {
            Fertig& f = liste_.front();
            if (f.mitSocket) {
                if (!sendeAlles(sock_, f.meldung.data(), f.meldung.size()) ||
                    !sendeAlles(sock_, f.text.data(), f.text.size()))
                    return false;
            } else {
                while (f.geschrieben < f.text.size()) {
                    const ssize_t k = ::write(rohr_, f.text.data() + f.geschrieben, f.text.size() - f.geschrieben);
                    if (k > 0) {
                        f.geschrieben += static_cast<std::size_t>(k);
                        continue;
                    }
                    if (k < 0 && errno == EINTR) continue;
                    if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
                    return false;
                }
                if (!sendeAlles(sock_, f.meldung.data(), f.meldung.size())) return false;
            }
            bytes_ -= f.text.size();
            if (frei_.size() < 2 && f.text.capacity() <= kBytesFrei) frei_.push_back(std::move(f.text));
            liste_.pop_front();
        }
        return true;
    }

    // Waits until the pipe has room or, when mitEingabe, a further piece comes.
    void warte(bool mitEingabe) const {
        pollfd p[2] = {{rohr_, POLLOUT, 0}, {sock_, POLLIN, 0}};
        ::poll(p, mitEingabe ? 2 : 1, -1);
    }

private:
    // Result lines kept beyond the pipe, at most: about 1,500 result lines of a typical batch.
    static constexpr std::size_t kPufferProArbeiter = 4u << 20;
    // The room of larger texts is given back.
    static constexpr std::size_t kBytesFrei = 1u << 20;
    int sock_, rohr_;
    std::deque<Fertig> liste_;
    std::vector<std::string> frei_;
    std::size_t bytes_ = 0;
};

// Checks the pieces from the socket until its end and writes their result lines into the pipe.
[[noreturn]] void arbeiter(int sock, int rohr, PluginHost& host, vemo::IniKonfiguration& k) {
    std::FILE* ein = ::fdopen(sock, "r");
    if (ein == nullptr) ::_exit(3);
    const int platz = ::fcntl(rohr, F_GETPIPE_SZ);
    // The pipe's end is this worker's alone: writes into it never wait, the pieces that do not fit
    // wait in fertige.
    if (::fcntl(rohr, F_SETFL, ::fcntl(rohr, F_GETFL) | O_NONBLOCK) != 0) ::_exit(3);
    Fertige fertige(sock, rohr);
    ZeilenLeser leser(ein, false);  // the parent has taken the line ends off already
    std::string kopf, zeile;
    for (;;) {
        if (!fertige.weiter()) ::_exit(3);
        // Results wait for room in the pipe: check the next piece if one has come and there is
        // room to keep its results, else wait for the pipe or for a piece.
        if (!fertige.leer() && (fertige.voll() || !leser.weitereBereit())) {
            fertige.warte(!fertige.voll());
            continue;
        }
        if (!leser.naechste(kopf)) break;
        long erste = 0, anzahl = 0;
        if (std::sscanf(kopf.c_str(), "S %ld %ld", &erste, &anzahl) != 2) ::_exit(3);
        std::array<long, 3> je{};
        Fertig f;
        f.text = fertige.neuerText();
        for (long i = 0; i < anzahl; ++i) {
            if (!leser.naechste(zeile)) ::_exit(3);
            const ZeilenAusgang a = bearbeiteZeile(erste + i, zeile, host, k);
            f.text += a.json;
            f.text += '\n';
            ++je[static_cast<std::size_t>(a.status)];
        }
        // A piece larger than the whole pipe could never be all in it at once.
        f.mitSocket = platz <= 0 || f.text.size() > static_cast<std::size_t>(platz);
        char meldung[100];
        const int laenge = std::snprintf(meldung, sizeof meldung, "%c %zu %ld %ld %ld\n", f.mitSocket ? 'I' : 'D',
                                         f.text.size(), je[0], je[1], je[2]);
        f.meldung.assign(meldung, static_cast<std::size_t>(laenge));
        fertige.dazu(std::move(f));
        if (!fertige.weiter()) ::_exit(3);
        // Its results wait here: the parent learns that this piece is checked, so that if this
        // worker dies it knows which piece the worker was checking.
        if (!fertige.leer() && !sendeAlles(sock, "G\n", 2)) ::_exit(3);
    }
    // The end of the input: the results still kept go out before the worker ends.
    for (;;) {
        if (!fertige.weiter()) ::_exit(3);
        if (fertige.leer()) ::_exit(0);
        fertige.warte(false);
    }
}

// ---- the parent ----

constexpr std::size_t kNiemand = SIZE_MAX;     // a piece not (or no longer) given to a worker
constexpr std::size_t kSelbst = SIZE_MAX - 1;  // a piece whose answers the parent writes

struct Stueck {
    long erste = 0;
    std::vector<std::string> zeilen;  // kept until delivered: if its worker dies, another takes them
    std::size_t arbeiter = kNiemand;
    bool einzeln = false;  // a line handed out again alone after its worker died
    bool geprueft = false;  // its worker has checked it and keeps its result lines
    bool geliefert = false;  // all its result lines are there: in the pipe, or in mitgeschickt
    std::size_t bytes = 0;  // of its result lines in the pipe, still to move to the output
    std::string mitgeschickt;  // result lines that came on the socket
    std::array<long, 3> je{};  // its lines by status
    std::vector<std::pair<int, std::string>> antworten;  // kSelbst: the answers to write
};

struct Arbeiter {
    pid_t pid = -1;
    int sock = -1;   // pieces to the worker, announcements back
    int rohr = -1;   // the result lines, read end
    std::string ausgang;  // still to send on sock
    std::size_t gesendet = 0;  // of it, sent already
    std::string eingang;  // received on sock, not yet a whole line
    long empfaengt = 0;  // the first line of the piece whose result lines come on sock now, or 0
    std::size_t fehlt = 0;  // bytes of them still to come
    std::size_t offen = 0;  // pieces given to it and not written out
    std::size_t ungeprueft = 0;  // of them, not yet checked
    long letzte = 0;  // the first line of the last piece given to it
    bool ende = false;  // the worker has ended; its pipe still holds what it delivered
    bool laeuft() const { return pid > 0; }
};

class Verteiler {
public:
    Verteiler(int jobs, ZeilenLeser& leser, Fortschritt& fortschritt, PluginHost& host, vemo::IniKonfiguration& k,
              std::FILE* aus)
        : arbeiter_(static_cast<std::size_t>(jobs)), leser_(leser), fortschritt_(fortschritt), host_(host), k_(k),
          aus_(aus), ausFd_(::fileno(aus)) {}

    int lauf() {
        for (Arbeiter& a : arbeiter_) {
            if (!starte(a)) {
                std::fprintf(stderr, "tarvix-check: cannot start a worker process: %s\n", std::strerror(errno));
                schliesseAlle();
                return 2;
            }
        }
        while (!abbruch_) {
            verteile();
            schreibeAus();
            if (abbruch_ || (eingabeEnde_ && folge_.empty())) break;
            // No worker is left and none could be started (what the ended ones delivered and the
            // lines they left are written out by now): the rest of the input is checked here.
            if (keinerLaeuft()) break;
            warte();
        }
        schliesseAlle();
        if (schreibFehler_ != 0) {
            // As a single process would: a closed pipe ends the program by its signal, unless that
            // signal is ignored.
            if (schreibFehler_ == EPIPE) {
                struct sigaction alt {};
                if (::sigaction(SIGPIPE, nullptr, &alt) == 0 && alt.sa_handler == SIG_DFL) ::raise(SIGPIPE);
            }
            std::fprintf(stderr, "tarvix-check: cannot write the results: %s\n", std::strerror(schreibFehler_));
            return 2;
        }
        if (!ausgabeOk_) return 2;
        // No worker could be started again: the rest of the input is checked here, so no line is lost.
        if (!eingabeEnde_) status_ = std::max(status_, einProzess(leser_, fortschritt_, host_, k_, aus_, naechsteNr_));
        return status_;
    }

private:
    bool starte(Arbeiter& a) {
        int sock[2], rohr[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sock) != 0) return false;
        if (::pipe2(rohr, O_CLOEXEC) != 0) {
            const int e = errno;
            ::close(sock[0]);
            ::close(sock[1]);
            errno = e;
            return false;
        }
        ::fcntl(rohr[1], F_SETPIPE_SZ, kRohrGroesse);  // a smaller pipe works as well
        std::fflush(nullptr);  // nothing buffered may be written twice
        const pid_t pid = ::fork();
        if (pid < 0) {
            const int e = errno;
            for (int fd : {sock[0], sock[1], rohr[0], rohr[1]}) ::close(fd);
            errno = e;
            return false;
        }
        if (pid == 0) {
            ::close(sock[0]);
            ::close(rohr[0]);
            // Another worker's ends held open here would keep that worker from seeing its end.
            for (const Arbeiter& x : arbeiter_) {
                if (x.sock >= 0) ::close(x.sock);
                if (x.rohr >= 0) ::close(x.rohr);
            }
            arbeiter(sock[1], rohr[1], host_, k_);
        }
        ::close(sock[1]);
        ::close(rohr[1]);
        a = Arbeiter();
        a.pid = pid;
        a.sock = sock[0];
        a.rohr = rohr[0];
        return true;
    }

    bool keinerLaeuft() const {
        return std::none_of(arbeiter_.begin(), arbeiter_.end(), [](const Arbeiter& a) { return a.laeuft() && !a.ende; });
    }

    // The running worker with the fewest pieces not checked, then not written out, if it may have
    // one more.
    Arbeiter* frei() {
        Arbeiter* best = nullptr;
        for (Arbeiter& a : arbeiter_)
            if (a.laeuft() && !a.ende && a.ungeprueft < kVorrat && a.offen < kStueckeProArbeiter &&
                (best == nullptr || a.ungeprueft < best->ungeprueft ||
                 (a.ungeprueft == best->ungeprueft && a.offen < best->offen)))
                best = &a;
        return best;
    }

    // New input is read while a worker has room for it and the pieces waiting to be written are
    // few (lines too long to be a case take no worker's room, so they are bounded here).
    bool eingabeErwuenscht() {
        return !eingabeEnde_ && folge_.size() < 2 * kStueckeProArbeiter * arbeiter_.size() && frei() != nullptr;
    }

    void gib(Stueck& s, Arbeiter& a) {
        a.ausgang += "S " + std::to_string(s.erste) + " " + std::to_string(s.zeilen.size()) + "\n";
        for (const std::string& z : s.zeilen) {
            a.ausgang += z;
            a.ausgang += '\n';
        }
        s.arbeiter = static_cast<std::size_t>(&a - arbeiter_.data());
        ++a.offen;
        ++a.ungeprueft;
        a.letzte = s.erste;
    }

    // The least busy worker that may take a line handed out again. A worker checks its pieces in
    // the order it got them and its pipe gives them out in that order: a piece given to it behind
    // a later one could wait for that one to leave its full pipe, and that one for the piece.
    Arbeiter* fuerWiederholung(const Stueck& s) {
        Arbeiter* best = nullptr;
        for (Arbeiter& a : arbeiter_)
            if (a.laeuft() && !a.ende && (a.offen == 0 || a.letzte < s.erste) && (best == nullptr || a.offen < best->offen))
                best = &a;
        return best;
    }

    void verteileWiederholungen() {
        for (Stueck& s : folge_) {
            if (s.arbeiter != kNiemand) continue;
            Arbeiter* a = fuerWiederholung(s);
            if (a == nullptr) return;
            gib(s, *a);
        }
    }

    // Hands out the lines of dead workers again, then new pieces of input while a worker has room
    // and input can be had without waiting.
    void verteile() {
        verteileWiederholungen();
        while (eingabeErwuenscht()) {
            // Wait for input only when nothing else is to be done.
            if (!folge_.empty() && !leser_.weitereBereit()) return;
            Arbeiter& a = *frei();
            Stueck s;
            s.erste = naechsteNr_;
            std::size_t bytes = 0;
            std::string zeile;
            bool zuLang = false;
            while (s.zeilen.size() < kZeilenProStueck && bytes < kBytesProStueck &&
                   (s.zeilen.empty() || leser_.weitereBereit())) {
                if (!leser_.naechste(zeile, zuLang)) {
                    eingabeEnde_ = true;
                    break;
                }
                if (zuLang) {
                    // A line too long to be a case is answered here, in its place.
                    if (!s.zeilen.empty()) {
                        gib(s, a);
                        folge_.push_back(std::move(s));
                    }
                    Stueck selbst;
                    selbst.erste = naechsteNr_;
                    selbst.arbeiter = kSelbst;
                    selbst.antworten.emplace_back(2, fehlerZeile(naechsteNr_++, zuLangText()));
                    folge_.push_back(std::move(selbst));
                    s = Stueck();
                    break;
                }
                bytes += zeile.size();
                s.zeilen.push_back(std::move(zeile));
                zeile = std::string();
                ++naechsteNr_;
            }
            if (!s.zeilen.empty()) {
                gib(s, a);
                folge_.push_back(std::move(s));
            }
        }
    }

    void zaehle(int status, long anzahl) {
        if (anzahl > 0) status_ = std::max(status_, status);
        for (long i = 0; i < anzahl; ++i) fortschritt_.zeile(status);
    }

    // Moves up to n bytes of the pipe to the output; the bytes moved, 0 when the pipe has ended.
    std::size_t uebertrage(int rohr, std::size_t n) {
        if (spleissen_) {
            for (;;) {
                const ssize_t k = ::splice(rohr, nullptr, ausFd_, nullptr, n, SPLICE_F_MOVE);
                if (k > 0) return static_cast<std::size_t>(k);
                if (k == 0) return 0;
                if (errno == EINTR) continue;
                // An output that cannot take spliced data (a terminal, a file opened for
                // appending): the bytes go through a buffer instead.
                if (errno == EINVAL || errno == ENOSYS || errno == EBADF) {
                    spleissen_ = false;
                    break;
                }
                schreibFehler_ = errno;
                return 0;
            }
        }
        puffer_.resize(1u << 16);
        ssize_t k;
        do k = ::read(rohr, puffer_.data(), std::min(n, puffer_.size()));
        while (k < 0 && errno == EINTR);
        if (k <= 0) return 0;
        if (!schreibeAlles(ausFd_, puffer_.data(), static_cast<std::size_t>(k))) {
            schreibFehler_ = errno != 0 ? errno : EIO;
            return 0;
        }
        return static_cast<std::size_t>(k);
    }

    // Writes a piece the parent answers itself.
    void schreibeSelbst(const Stueck& s) {
        for (const auto& [status, json] : s.antworten) {
            if (!schreibeZeile(aus_, json)) ausgabeOk_ = false;
            zaehle(status, 1);
        }
        // Out before the next piece comes from a pipe.
        if (std::fflush(aus_) != 0) ausgabeOk_ = false;
        if (!ausgabeOk_) abbruch_ = true;
    }

    // Writes a delivered piece from its worker's pipe or from what came on the socket.
    void schreibeGeliefert(Stueck& s) {
        Arbeiter& a = arbeiter_[s.arbeiter];
        if (!s.mitgeschickt.empty() && !schreibeAlles(ausFd_, s.mitgeschickt.data(), s.mitgeschickt.size()))
            schreibFehler_ = errno != 0 ? errno : EIO;
        while (s.bytes > 0 && schreibFehler_ == 0) {
            const std::size_t n = uebertrage(a.rohr, s.bytes);
            // The pipe holds what was delivered; it cannot end before.
            if (n == 0 && schreibFehler_ == 0) schreibFehler_ = EIO;
            s.bytes -= n;
        }
        if (schreibFehler_ != 0) {
            abbruch_ = true;
            return;
        }
        zaehle(0, s.je[0]);
        zaehle(1, s.je[1]);
        zaehle(2, s.je[2]);
        --a.offen;
        if (a.ende && a.offen == 0) {
            schliesse(a);
            ersetze();
        }
    }

    // Checks a piece here: no worker can take it.
    void pruefeSelbst(Stueck& s) {
        Stueck antwort;
        for (std::size_t z = 0; z < s.zeilen.size(); ++z) {
            ZeilenAusgang a = bearbeiteZeile(s.erste + static_cast<long>(z), s.zeilen[z], host_, k_);
            antwort.antworten.emplace_back(a.status, std::move(a.json));
        }
        schreibeSelbst(antwort);
    }

    // Writes out the pieces at the front whose result lines are there, in input order.
    void schreibeAus() {
        while (!folge_.empty() && !abbruch_) {
            Stueck& s = folge_.front();
            if (s.arbeiter == kNiemand) {
                // A line handed out again: to a new worker, or checked here when none can start.
                ersetze();
                verteileWiederholungen();
                if (s.arbeiter == kNiemand) pruefeSelbst(s);
                else return;
            } else if (s.arbeiter == kSelbst) {
                schreibeSelbst(s);
            } else if (s.geliefert) {
                schreibeGeliefert(s);
                if (abbruch_) return;
            } else {
                return;
            }
            folge_.pop_front();
        }
    }

    // Waits for an announcement, for room to send, or for input, and takes in what came.
    void warte() {
        std::vector<pollfd> pfds;
        std::vector<std::size_t> wer;
        for (std::size_t i = 0; i < arbeiter_.size(); ++i) {
            const Arbeiter& a = arbeiter_[i];
            if (!a.laeuft() || a.ende) continue;
            short was = POLLIN;
            if (a.gesendet < a.ausgang.size()) was |= POLLOUT;
            pfds.push_back({a.sock, was, 0});
            wer.push_back(i);
        }
        if (eingabeErwuenscht()) pfds.push_back({leser_.dateiNummer(), POLLIN, 0});
        if (::poll(pfds.data(), pfds.size(), -1) < 0) {
            if (errno != EINTR) abbruch_ = true;
            return;
        }
        for (std::size_t j = 0; j < wer.size(); ++j) {
            Arbeiter& a = arbeiter_[wer[j]];
            const short r = pfds[j].revents;
            if (r == 0) continue;
            if ((r & POLLOUT) && a.gesendet < a.ausgang.size()) {
                const ssize_t n =
                    ::send(a.sock, a.ausgang.data() + a.gesendet, a.ausgang.size() - a.gesendet, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) a.gesendet += static_cast<std::size_t>(n);
                // What is sent goes: a worker that always has more pieces coming may never have
                // all of them sent at one moment.
                if (a.gesendet == a.ausgang.size()) {
                    a.ausgang.clear();
                    a.gesendet = 0;
                } else if (a.gesendet >= a.ausgang.size() / 2) {
                    a.ausgang.erase(0, a.gesendet);
                    a.gesendet = 0;
                }
                // A failed send shows as the end of the worker's announcements.
            }
            if ((r & (POLLIN | POLLHUP | POLLERR)) && !nimmAnkuendigungen(wer[j])) beendet(wer[j]);
        }
    }

    // The worker's oldest piece not yet delivered.
    Stueck* naechstesVon(std::size_t i) {
        for (Stueck& x : folge_)
            if (x.arbeiter == i && !x.geliefert) return &x;
        return nullptr;
    }

    // The worker's oldest piece it has not said it has checked.
    Stueck* naechstesUngeprueftesVon(std::size_t i) {
        for (Stueck& x : folge_)
            if (x.arbeiter == i && !x.geliefert && !x.geprueft) return &x;
        return nullptr;
    }

    // Reads what the worker sent; false when it has ended or broke the protocol.
    bool nimmAnkuendigungen(std::size_t i) {
        Arbeiter& a = arbeiter_[i];
        char puffer[1 << 16];
        const ssize_t n = ::recv(a.sock, puffer, sizeof puffer, MSG_DONTWAIT);
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        if (n == 0) return false;
        a.eingang.append(puffer, static_cast<std::size_t>(n));
        std::size_t anfang = 0;
        while (anfang < a.eingang.size()) {
            if (a.fehlt > 0) {
                // Result lines that come on the socket.
                Stueck* s = naechstesVon(i);
                if (s == nullptr || s->erste != a.empfaengt) return false;
                const std::size_t k = std::min(a.fehlt, a.eingang.size() - anfang);
                s->mitgeschickt.append(a.eingang, anfang, k);
                anfang += k;
                a.fehlt -= k;
                if (a.fehlt == 0) liefere(*s);
                continue;
            }
            const std::size_t ende = a.eingang.find('\n', anfang);
            if (ende == std::string::npos) break;
            if (ende == anfang + 1 && a.eingang[anfang] == 'G') {
                // The worker has checked its next piece and keeps the result lines for now.
                anfang = ende + 1;
                Stueck* s = naechstesUngeprueftesVon(i);
                if (s == nullptr) return false;
                geprueft(*s, a);
                continue;
            }
            char art = 0;
            unsigned long long bytes = 0;
            long n0 = 0, n1 = 0, n2 = 0;
            const bool ok =
                std::sscanf(a.eingang.c_str() + anfang, "%c %llu %ld %ld %ld", &art, &bytes, &n0, &n1, &n2) == 5;
            anfang = ende + 1;
            Stueck* s = naechstesVon(i);
            if (!ok || (art != 'D' && art != 'I') || s == nullptr || n0 < 0 || n1 < 0 || n2 < 0 ||
                static_cast<std::size_t>(n0) + static_cast<std::size_t>(n1) + static_cast<std::size_t>(n2) !=
                    s->zeilen.size())
                return false;
            s->je = {n0, n1, n2};
            geprueft(*s, a);
            if (art == 'D') {
                s->bytes = static_cast<std::size_t>(bytes);
                liefere(*s);
            } else if (bytes == 0) {
                liefere(*s);
            } else {
                a.empfaengt = s->erste;
                a.fehlt = static_cast<std::size_t>(bytes);
            }
        }
        a.eingang.erase(0, anfang);
        return true;
    }

    // The worker has checked the piece: it may have another.
    static void geprueft(Stueck& s, Arbeiter& a) {
        if (s.geprueft) return;
        s.geprueft = true;
        --a.ungeprueft;
    }

    // All result lines of the piece are there: its lines are not needed any more.
    static void liefere(Stueck& s) {
        s.geliefert = true;
        s.zeilen.clear();
        s.zeilen.shrink_to_fit();
    }

    // The worker has ended (or broke the protocol): what it delivered is still taken from its
    // pipe; its other pieces are handed out again.
    void beendet(std::size_t i) {
        Arbeiter& a = arbeiter_[i];
        a.ende = true;
        ::close(a.sock);
        a.sock = -1;
        const std::string grund = endeText(a.pid);
        verteileNeu(i, grund);
        if (a.offen == 0) schliesse(a);
        ersetze();
    }

    // The pieces of worker i it has not delivered go to the others. The oldest of them it had not
    // checked yet is the one it was checking: that one is handed out line by line, and a line that
    // was alone already gets the error line. The others (checked, their result lines lost with
    // the worker, or not come to) go out again as they are.
    void verteileNeu(std::size_t i, const std::string& grund) {
        Arbeiter& a = arbeiter_[i];
        std::deque<Stueck> neu;
        bool gefunden = false;
        for (Stueck& s : folge_) {
            if (s.arbeiter != i || s.geliefert) {
                neu.push_back(std::move(s));
                continue;
            }
            --a.offen;
            s.mitgeschickt.clear();
            s.arbeiter = kNiemand;
            const bool warGeprueft = s.geprueft;
            s.geprueft = false;
            if (gefunden || warGeprueft) {
                neu.push_back(std::move(s));
                continue;
            }
            gefunden = true;
            if (s.einzeln) {
                Stueck fehler;
                fehler.erste = s.erste;
                fehler.arbeiter = kSelbst;
                fehler.antworten.emplace_back(2, fehlerZeile(s.erste, grund));
                neu.push_back(std::move(fehler));
                continue;
            }
            for (std::size_t z = 0; z < s.zeilen.size(); ++z) {
                Stueck einzeln;
                einzeln.erste = s.erste + static_cast<long>(z);
                einzeln.zeilen.push_back(std::move(s.zeilen[z]));
                einzeln.einzeln = true;
                neu.push_back(std::move(einzeln));
            }
        }
        folge_ = std::move(neu);
        a.ausgang.clear();
        a.gesendet = 0;
        a.eingang.clear();
        a.empfaengt = 0;
        a.fehlt = 0;
    }

    // A new worker in the place of each one that has ended and is closed, while work is left.
    void ersetze() {
        if (eingabeEnde_ && std::none_of(folge_.begin(), folge_.end(), [](const Stueck& s) { return s.arbeiter == kNiemand; }))
            return;
        for (Arbeiter& a : arbeiter_)
            if (!a.laeuft() && !starte(a)) a = Arbeiter();
    }

    static std::string endeText(pid_t pid) {
        int s = 0;
        if (::waitpid(pid, &s, 0) == pid) {
            if (WIFSIGNALED(s))
                return "the worker process checking this line was ended by signal " + std::to_string(WTERMSIG(s));
            if (WIFEXITED(s))
                return "the worker process checking this line ended with status " + std::to_string(WEXITSTATUS(s));
        }
        return "the worker process checking this line ended unexpectedly";
    }

    // Closes a worker's ends; a worker still running reads the end of its input and ends.
    void schliesse(Arbeiter& a) {
        if (a.sock >= 0) ::close(a.sock);
        if (a.rohr >= 0) ::close(a.rohr);
        if (!a.ende) ::waitpid(a.pid, nullptr, 0);
        a = Arbeiter();
    }

    void schliesseAlle() {
        for (Arbeiter& a : arbeiter_)
            if (a.laeuft()) schliesse(a);
    }

    std::vector<Arbeiter> arbeiter_;
    ZeilenLeser& leser_;
    Fortschritt& fortschritt_;
    PluginHost& host_;
    vemo::IniKonfiguration& k_;
    std::FILE* aus_;
    int ausFd_;
    bool spleissen_ = true;
    std::vector<char> puffer_;
    std::deque<Stueck> folge_;  // pieces not yet written out, in input order
    long naechsteNr_ = 1;
    bool eingabeEnde_ = false;
    bool abbruch_ = false;
    bool ausgabeOk_ = true;
    int schreibFehler_ = 0;  // of moving result lines to the output
    int status_ = 0;
};

}  // namespace

int mehrereProzesse(int jobs, ZeilenLeser& leser, Fortschritt& fortschritt, PluginHost& host,
                    vemo::IniKonfiguration& k, std::FILE* aus) {
    std::fflush(aus);
    return Verteiler(jobs, leser, fortschritt, host, k, aus).lauf();
}

}  // namespace tarvix_core

#endif

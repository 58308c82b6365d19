// The scheduler of batch mode with worker processes, the same on every platform.
#include "core/batch_scheduler.h"

#include <algorithm>
#include <iterator>

#include "core/worker_protocol.h"

namespace tarvix_core {

namespace {

// A piece ends after this many lines or once its lines reach this many bytes, and early when no
// further input has arrived yet: whoever feeds the batch line by line gets each answer at once.
constexpr std::size_t kZeilenProStueck = 32;
constexpr std::size_t kBytesProStueck = 1u << 16;
// Pieces a worker has been given and not yet answered: the next piece is there when it finishes
// one, and few are left to wait in one worker at the end of a batch while the others have none.
constexpr std::size_t kVorrat = 3;
// Pieces not yet given to the sink, per worker: enough that no worker waits for work while a slow
// piece before its own holds up the output (pieces differ in cost by several times, and a worker
// may lose its processor for a while), few enough that the memory of a batch stays small.
constexpr std::size_t kStueckeProArbeiter = 32;
// While the input cannot be waited on together with the workers, it is looked at this often.
constexpr long kEingabeSchauenMs = 5;

}  // namespace

Verteiler::Verteiler(const VerteilerOptionen& optionen, ArbeiterTransport& transport, ZeilenQuelle& quelle,
                     ErgebnisSenke& senke, SelbstPruefen selbstPruefen, Anwenden anwenden)
    : optionen_(optionen),
      transport_(transport),
      quelle_(quelle),
      senke_(senke),
      selbstPruefen_(std::move(selbstPruefen)),
      anwenden_(std::move(anwenden)),
      arbeiter_(std::max<std::size_t>(optionen.arbeiter, 1)) {}

int Verteiler::lauf() {
    const bool ok = starteAlle();
    if (beiStart_) beiStart_(ok);
    if (!ok) return 2;
    std::vector<TransportEreignis> ereignisse;
    while (!abbruch_) {
        verteile();
        schreibeAus();
        if (abbruch_ || (eingabeEnde_ && folge_.empty())) break;
        if (ohneArbeiter_) continue;  // every piece is checked here as it reaches the front
        // Input is wanted but has not come: what is answered goes out before the wait.
        const bool aufEingabe =
            !eingabeEnde_ && frei() != nullptr && folge_.size() < kStueckeProArbeiter * arbeiter_.size();
        if (aufEingabe && quelle_.weitereBereit()) continue;  // it came meanwhile
        if (aufEingabe && !senke_.warten()) {
            abbruch_ = true;
            break;
        }
        const int datei = aufEingabe ? quelle_.wartbareDatei() : -1;
        long ms = wartezeit();
        if (aufEingabe && datei < 0 && (ms < 0 || ms > kEingabeSchauenMs)) ms = kEingabeSchauenMs;
        ereignisse.clear();
        transport_.warte(datei, ms, ereignisse);
        for (TransportEreignis& e : ereignisse) {
            if (e.arbeiter >= arbeiter_.size() || !arbeiter_[e.arbeiter].laeuft) continue;
            if (!e.daten.empty()) nimm(e.arbeiter, e.daten);
            if (e.ende) beendet(e.arbeiter);
        }
        pruefeZeitLimit();
    }
    transport_.schliesseAlle();
    for (Arbeiter& a : arbeiter_) a.laeuft = false;
    return abbruch_ ? 2 : status_;
}

bool Verteiler::starteAlle() {
    for (std::size_t i = 0; i < arbeiter_.size(); ++i) {
        if (!transport_.starte(i)) {
            startFehler_ = transport_.startFehler();
            if (startFehler_.empty()) startFehler_ = "unknown error";
            transport_.schliesseAlle();
            return false;
        }
        arbeiter_[i] = Arbeiter();
        arbeiter_[i].laeuft = true;
        arbeiter_[i].seit = transport_.jetztMs();
    }
    return true;
}

bool Verteiler::laeuftEiner() const {
    return std::any_of(arbeiter_.begin(), arbeiter_.end(), [](const Arbeiter& a) { return a.laeuft; });
}

// The running worker with the fewest pieces to answer, if it may have one more.
Verteiler::Arbeiter* Verteiler::frei() {
    Arbeiter* best = nullptr;
    const std::size_t vorrat = optionen_.ungeordnet ? 1 : kVorrat;
    for (Arbeiter& a : arbeiter_)
        if (a.laeuft && a.stuecke.size() < vorrat && (best == nullptr || a.stuecke.size() < best->stuecke.size()))
            best = &a;
    return best;
}

void Verteiler::gib(Folge::iterator s, std::size_t i) {
    Arbeiter& a = arbeiter_[i];
    if (a.stuecke.empty()) a.seit = transport_.jetztMs();
    std::string nachricht;
    // The worker is sent the lines not yet answered; a piece handed out again after its worker
    // ended starts where the answers stopped.
    const long erste = optionen_.ungeordnet ? 1 : s->erste + static_cast<long>(s->antworten.size());
    const std::string* zeilen = s->zeilen.data();
    if (optionen_.verpacke) {
        for (std::size_t z = s->antworten.size(); z < s->zeilen.size(); ++z)
            optionen_.verpacke(nachricht, s->erste + static_cast<long>(z), s->zeilen[z]);
    } else {
        haengeStueckAn(nachricht, erste, zeilen + s->antworten.size(), zeilen + s->zeilen.size());
    }
    transport_.sende(i, nachricht);
    s->arbeiter = i;
    a.stuecke.push_back(s);
}

// Reads the next piece of input into s; false when there was none.
bool Verteiler::liesStueck(Stueck& s) {
    const std::size_t hoechstens = optionen_.ungeordnet ? 1 : kZeilenProStueck;
    s.erste = naechsteNr_;
    std::size_t bytes = 0;
    std::string zeile;
    bool zuLang = false;
    while (s.zeilen.size() < hoechstens && bytes < kBytesProStueck && (s.zeilen.empty() || quelle_.weitereBereit())) {
        if (!quelle_.naechste(zeile, zuLang)) {
            eingabeEnde_ = true;
            break;
        }
        if (zuLang) {
            // A line too long to be a case is answered here, in its place: after the piece read so
            // far, or as a piece of its own.
            Stueck lang;
            lang.erste = naechsteNr_;
            lang.zeilen.emplace_back();
            ZeilenAntwort a;
            a.ausgang = {2, fehlerZeile(optionen_.ungeordnet ? 1 : naechsteNr_, zuLangText())};
            lang.antworten.push_back(std::move(a));
            lang.arbeiter = kSelbst;
            ++naechsteNr_;
            if (s.zeilen.empty())
                s = std::move(lang);
            else
                zuLangDanach_.push_back(std::move(lang));
            return true;
        }
        bytes += zeile.size();
        s.zeilen.push_back(std::move(zeile));
        zeile = std::string();
        ++naechsteNr_;
    }
    return !s.zeilen.empty();
}

// Hands out the lines of ended workers again, then new pieces of input while a worker has room
// and input can be had without waiting.
void Verteiler::verteile() {
    if (!ohneArbeiter_) {
        for (auto it = folge_.begin(); it != folge_.end(); ++it) {
            if (it->arbeiter != kNiemand) continue;
            Arbeiter* a = frei();
            if (a == nullptr) break;
            gib(it, static_cast<std::size_t>(a - arbeiter_.data()));
        }
    }
    while (!eingabeEnde_ && !abbruch_ && folge_.size() < kStueckeProArbeiter * arbeiter_.size()) {
        Arbeiter* a = ohneArbeiter_ ? nullptr : frei();
        if (!ohneArbeiter_ && a == nullptr) return;
        if (!quelle_.weitereBereit()) {
            // Wait for input only when nothing else is to be done.
            if (!folge_.empty()) return;
            if (!senke_.warten()) {
                abbruch_ = true;
                return;
            }
        }
        Stueck s;
        if (!liesStueck(s)) continue;  // the input has ended
        const bool zuGeben = s.arbeiter != kSelbst && !ohneArbeiter_;
        // Without workers a piece is checked when it reaches the front.
        if (ohneArbeiter_) s.arbeiter = kSelbst;
        folge_.push_back(std::move(s));
        if (zuGeben) gib(std::prev(folge_.end()), static_cast<std::size_t>(a - arbeiter_.data()));
        for (Stueck& lang : zuLangDanach_) folge_.push_back(std::move(lang));
        zuLangDanach_.clear();
        if (ohneArbeiter_) return;
    }
}

// Takes in the answers a worker sent: each belongs to the next unanswered line of the oldest
// piece it was given.
void Verteiler::nimm(std::size_t i, const std::string& daten) {
    Arbeiter& a = arbeiter_[i];
    a.eingang += daten;
    std::size_t pos = 0;
    bool kaputt = false;
    for (;;) {
        ZeilenAntwort antwort;
        const Lesestand stand = leseAntwort(a.eingang, pos, antwort);
        if (stand == Lesestand::Unvollstaendig) break;
        if (stand == Lesestand::Fehlerhaft || a.stuecke.empty()) {
            kaputt = true;
            break;
        }
        Stueck& s = *a.stuecke.front();
        // What the worker answers it no longer needs from the parent.
        std::string().swap(s.zeilen[s.antworten.size()]);
        s.antworten.push_back(std::move(antwort));
        a.seit = transport_.jetztMs();
        if (s.antworten.size() == s.zeilen.size()) {
            s.arbeiter = kSelbst;
            a.stuecke.erase(a.stuecke.begin());
        }
    }
    a.eingang.erase(0, pos);
    // A worker that breaks the protocol is ended; its end is then handled as any other.
    if (kaputt) transport_.beende(i);
}

// The worker has ended: its answered lines are kept; the piece it was checking is handed out
// again line by line (a line already alone gets the error line), its later pieces as they are.
void Verteiler::beendet(std::size_t i) {
    Arbeiter& a = arbeiter_[i];
    int signal = 0;
    std::string grund = transport_.abschluss(i, signal);
    const bool zuLangsam = a.zuLangsam;
    if (zuLangsam)
        grund = "the worker process checking this line did not answer within " + std::to_string(optionen_.zeitLimitMs) +
                " ms";
    bool erstes = true;
    for (Folge::iterator s : a.stuecke) {
        if (!erstes) {
            s->arbeiter = kNiemand;
            continue;
        }
        erstes = false;
        const std::size_t beantwortet = s->antworten.size();
        if (s->einzeln || optionen_.ungeordnet) {
            ZeilenAntwort fehler;
            const long nr = optionen_.ungeordnet ? 1 : s->erste + static_cast<long>(beantwortet);
            fehler.ausgang = {2, fehlerZeile(nr, grund)};
            fehler.herkunft = zuLangsam ? ZeilenAntwort::Herkunft::ZuLangsam : ZeilenAntwort::Herkunft::Abgestuerzt;
            fehler.signal = zuLangsam ? 0 : signal;
            std::string().swap(s->zeilen[beantwortet]);
            s->antworten.push_back(std::move(fehler));
            // Alone, the piece has now all its answers; a longer one (a request of a pool, too)
            // would not have come here.
            s->arbeiter = s->antworten.size() == s->zeilen.size() ? kSelbst : kNiemand;
            continue;
        }
        // The lines not answered each become a piece of their own, right behind the answered ones.
        auto hinter = std::next(s);
        for (std::size_t z = beantwortet; z < s->zeilen.size(); ++z) {
            Stueck einzeln;
            einzeln.erste = s->erste + static_cast<long>(z);
            einzeln.zeilen.push_back(std::move(s->zeilen[z]));
            einzeln.einzeln = true;
            folge_.insert(hinter, std::move(einzeln));
        }
        s->zeilen.resize(beantwortet);
        s->arbeiter = kSelbst;
    }
    a = Arbeiter();
    ersetze();
}

// A new worker in the place of each one that has ended, while work is left; when none runs and
// none can be started, the rest of the batch is checked in this process.
void Verteiler::ersetze() {
    const bool arbeitDa = !eingabeEnde_ || std::any_of(folge_.begin(), folge_.end(),
                                                       [](const Stueck& s) { return s.arbeiter == kNiemand; });
    if (!arbeitDa) return;
    for (std::size_t i = 0; i < arbeiter_.size(); ++i) {
        if (arbeiter_[i].laeuft) continue;
        if (!transport_.starte(i)) continue;
        arbeiter_[i] = Arbeiter();
        arbeiter_[i].laeuft = true;
        arbeiter_[i].seit = transport_.jetztMs();
    }
    if (!laeuftEiner()) ohneArbeiter_ = true;
}

// How long to wait at most: until the first worker's time runs out.
long Verteiler::wartezeit() const {
    if (optionen_.zeitLimitMs <= 0) return -1;
    long ms = -1;
    const long jetzt = transport_.jetztMs();
    for (const Arbeiter& a : arbeiter_) {
        if (!a.laeuft || a.stuecke.empty() || a.zuLangsam) continue;
        const long rest = std::max(0L, a.seit + optionen_.zeitLimitMs - jetzt);
        if (ms < 0 || rest < ms) ms = rest;
    }
    // The end of a worker ended for its time is waited for without a limit.
    return ms;
}

void Verteiler::pruefeZeitLimit() {
    if (optionen_.zeitLimitMs <= 0) return;
    const long jetzt = transport_.jetztMs();
    for (std::size_t i = 0; i < arbeiter_.size(); ++i) {
        Arbeiter& a = arbeiter_[i];
        if (!a.laeuft || a.stuecke.empty() || a.zuLangsam || jetzt - a.seit < optionen_.zeitLimitMs) continue;
        a.zuLangsam = true;
        transport_.beende(i);
    }
}

bool Verteiler::gibAus(long nummer, ZeilenAntwort& antwort) {
    anwenden_(nummer, antwort);
    if (!senke_.zeile(nummer, antwort.ausgang)) {
        abbruch_ = true;
        return false;
    }
    status_ = std::max(status_, antwort.ausgang.status);
    std::string().swap(antwort.ausgang.json);
    std::string().swap(antwort.schreibvorgaenge);
    return true;
}

// Gives the sink every answer that is due: in input order the answers at the front, without order
// every answer there is. A piece that no worker can take is checked here when it is due.
void Verteiler::schreibeAus() {
    for (auto it = folge_.begin(); it != folge_.end() && !abbruch_;) {
        Stueck& s = *it;
        if (s.arbeiter == kNiemand && ohneArbeiter_) s.arbeiter = kSelbst;
        if (s.arbeiter == kSelbst) {
            // Lines not answered in a piece without worker are checked here.
            while (s.antworten.size() < s.zeilen.size()) {
                const long nr = s.erste + static_cast<long>(s.antworten.size());
                ZeilenAntwort a;
                a.ausgang = selbstPruefen_(nr, s.zeilen[s.antworten.size()]);
                std::string().swap(s.zeilen[s.antworten.size()]);
                s.antworten.push_back(std::move(a));
            }
        }
        while (s.ausgegeben < s.antworten.size() && !abbruch_) {
            if (!gibAus(s.erste + static_cast<long>(s.ausgegeben), s.antworten[s.ausgegeben])) return;
            ++s.ausgegeben;
        }
        if (s.ausgegeben == s.zeilen.size() && s.arbeiter == kSelbst) {
            it = folge_.erase(it);
            continue;
        }
        if (!optionen_.ungeordnet) return;
        ++it;
    }
}

}  // namespace tarvix_core

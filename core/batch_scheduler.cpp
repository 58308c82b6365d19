// The scheduler of batch mode with worker processes, the same on every platform.
#include "core/batch_scheduler.h"

#include <algorithm>
#include <iterator>

#include "core/worker_protocol.h"

namespace tarvix_core {

namespace {

// A piece ends after this many lines or once its lines reach this many bytes, and early when no
// further input has arrived yet: whoever feeds the batch line by line gets each answer at once.
constexpr std::size_t kZeilenProStueck = 64;
constexpr std::size_t kBytesProStueck = 1u << 15;
// Pieces a worker has been given and not yet answered: the next piece is there when it finishes
// one, and few are left to wait in one worker at the end of a batch while the others have none.
// A pool's requests too: a worker that finds its next request waiting goes on without sleeping,
// and is not woken for it; a wake-up costs the worker and its waker more than a whole check. A
// second request goes only to a worker when every worker has one.
constexpr std::size_t kVorrat = 2;
// Pieces not yet given to the sink, per worker: enough that no worker waits for work while a slow
// piece before its own holds up the output (pieces differ in cost by several times, and a worker
// may lose its processor for a while), few enough that the memory of a batch stays small.
constexpr std::size_t kStueckeProArbeiter = 32;
// No piece is read while the lines and answers held reach this many bytes: with the answers still
// to come of the pieces the workers have (some 2.5 times their lines), the memory of a batch
// does not grow with its length, and by little more than kVorrat pieces with each worker.
constexpr std::size_t kFensterBytes = 2u << 20;
// Texts of pieces gone kept for pieces to come, at most this many bytes of them.
constexpr std::size_t kFreiBytes = 1u << 20;
// While the input cannot be waited on together with the workers, it is looked at this often.
constexpr long kEingabeSchauenMs = 5;

}  // namespace

bool ZeilenQuelle::naechsteAn(std::string& stueck, bool& zuLang) {
    thread_local std::string zeile;
    if (!naechste(zeile, zuLang)) return false;
    if (!zuLang) {
        stueck += zeile;
        stueck += '\n';
    }
    return true;
}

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
        const bool aufEingabe = !eingabeEnde_ && frei() != nullptr && fensterFrei();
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
    for (Arbeiter& a : arbeiter_)
        if (a.laeuft && a.stuecke.size() < kVorrat && (best == nullptr || a.stuecke.size() < best->stuecke.size()))
            best = &a;
    return best;
}

void Verteiler::gib(Folge::iterator s, std::size_t i) {
    Arbeiter& a = arbeiter_[i];
    if (a.stuecke.empty()) a.seit = transport_.jetztMs();
    // The worker is sent the lines not yet answered; a piece handed out again after its worker
    // ended starts where the answers stopped.
    const std::size_t von = s->antworten.size();
    std::string kopf;
    if (optionen_.verpacke) {
        for (std::size_t z = von; z < s->anzahl(); ++z)
            optionen_.verpacke(kopf, s->erste + static_cast<long>(z), s->zeile(z));
        transport_.sende(i, kopf);
    } else {
        const long erste = optionen_.ungeordnet ? 1 : s->erste + static_cast<long>(von);
        kopf = "S " + std::to_string(erste) + " " + std::to_string(s->anzahl() - von) + "\n";
        transport_.sende(i, kopf);
        const std::size_t ab = s->anfangVon(von);
        transport_.sende(i, s->zeilen.data() + ab, s->zeilen.size() - ab);
    }
    s->arbeiter = i;
    a.stuecke.push_back(s);
}

// A text for a piece: one of a piece gone, with its memory, if there is one (a piece's texts are
// large enough that the allocator would map and unmap fresh pages for each).
// Lines and answers have texts of their own, each grown to its kind's size.
std::string Verteiler::nimmText(std::vector<std::string>& frei) {
    if (frei.empty()) return std::string();
    std::string t = std::move(frei.back());
    frei.pop_back();
    freiBytes_ -= t.capacity();
    t.clear();
    return t;
}

void Verteiler::legeAb(std::vector<std::string>& frei, std::string& text) {
    // A text grown for a long line is let go.
    if (freiBytes_ + text.capacity() <= kFreiBytes && text.capacity() <= 8 * kBytesProStueck) {
        freiBytes_ += text.capacity();
        frei.push_back(std::move(text));
    }
    std::string().swap(text);
}

// Room for another piece: fewer pieces and fewer bytes held than the window allows.
bool Verteiler::fensterFrei() const {
    return folge_.size() < kStueckeProArbeiter * arbeiter_.size() && gehalten_ < kFensterBytes;
}

// An answer made here (the error line of a worker that ended, a line checked in this process).
void Verteiler::merkeAntwort(Stueck& s, const ZeilenAusgang& ausgang, ZeilenAntwort::Herkunft herkunft, int signal) {
    AntwortOrt o;
    o.anfang = s.antwortText.size();
    o.json = ausgang.json.size();
    o.status = ausgang.status;
    o.herkunft = herkunft;
    o.signal = signal;
    s.antwortText += ausgang.json;
    gehalten_ += ausgang.json.size();
    s.antworten.push_back(o);
}

// A piece whose lines are all answered needs them no more.
void Verteiler::gibZeilenFrei(Stueck& s) {
    gehalten_ -= s.zeilen.size();
    legeAb(freiZeilen_, s.zeilen);
}

Verteiler::Folge::iterator Verteiler::entferne(Folge::iterator s) {
    gehalten_ -= s->zeilen.size() + s->antwortText.size();
    legeAb(freiZeilen_, s->zeilen);
    legeAb(freiAntworten_, s->antwortText);
    return folge_.erase(s);
}

// Reads the next piece of input into s; false when there was none.
bool Verteiler::liesStueck(Stueck& s) {
    const std::size_t hoechstens = optionen_.ungeordnet ? 1 : kZeilenProStueck;
    s.erste = naechsteNr_;
    s.zeilen = nimmText(freiZeilen_);
    s.antwortText = nimmText(freiAntworten_);
    bool zuLang = false;
    while (s.anzahl() < hoechstens && s.zeilen.size() < kBytesProStueck &&
           (s.enden.empty() || quelle_.weitereBereit())) {
        if (!quelle_.naechsteAn(s.zeilen, zuLang)) {
            eingabeEnde_ = true;
            break;
        }
        if (zuLang) {
            // A line too long to be a case is answered here, in its place: after the piece read so
            // far, or as a piece of its own.
            Stueck lang;
            lang.erste = naechsteNr_;
            lang.zeilen = "\n";
            lang.enden.push_back(1);
            lang.arbeiter = kSelbst;
            const ZeilenAusgang a{2, fehlerZeile(optionen_.ungeordnet ? 1 : naechsteNr_, zuLangText())};
            ++naechsteNr_;
            if (s.enden.empty()) {
                s = std::move(lang);
                merkeAntwort(s, a, ZeilenAntwort::Herkunft::Geprueft, 0);
            } else {
                zuLangDanach_.push_back(std::move(lang));
                merkeAntwort(zuLangDanach_.back(), a, ZeilenAntwort::Herkunft::Geprueft, 0);
            }
            return true;
        }
        s.enden.push_back(s.zeilen.size());
        ++naechsteNr_;
    }
    return !s.enden.empty();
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
    while (!eingabeEnde_ && !abbruch_ && fensterFrei()) {
        Arbeiter* a = ohneArbeiter_ ? nullptr : frei();
        if (!ohneArbeiter_ && a == nullptr) return;
        if (!quelle_.weitereBereit()) {
            // Wait for input only when nothing else is to be done. A pool waits for its next
            // request together with its workers (lauf), so that a worker that ends while idle is
            // replaced before a request is given to it.
            if (!folge_.empty() || optionen_.ungeordnet) return;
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
        gehalten_ += s.zeilen.size();  // its answer, for a long line, is counted already
        folge_.push_back(std::move(s));
        if (zuGeben) gib(std::prev(folge_.end()), static_cast<std::size_t>(a - arbeiter_.data()));
        for (Stueck& lang : zuLangDanach_) {
            gehalten_ += lang.zeilen.size();
            folge_.push_back(std::move(lang));
        }
        zuLangDanach_.clear();
        if (ohneArbeiter_) return;
    }
}

// Takes in the answers a worker sent: each belongs to the next unanswered line of the oldest
// piece it was given.
void Verteiler::nimm(std::size_t i, std::string_view daten) {
    Arbeiter& a = arbeiter_[i];
    // The records are read where they are: in what came now, unless a part came before it.
    const bool direkt = a.eingang.empty();
    if (!direkt) a.eingang += daten;
    const char* p = direkt ? daten.data() : a.eingang.data();
    const std::size_t n = direkt ? daten.size() : a.eingang.size();
    std::size_t pos = 0;
    bool kaputt = false;
    AntwortKopf kopf;
    for (;;) {
        const Lesestand stand = leseAntwortKopf(p, n, pos, kopf);
        if (stand == Lesestand::Unvollstaendig) break;
        if (stand == Lesestand::Fehlerhaft || a.stuecke.empty()) {
            kaputt = true;
            break;
        }
        Stueck& s = *a.stuecke.front();
        AntwortOrt o;
        o.anfang = s.antwortText.size();
        o.json = kopf.json;
        o.vorgaenge = kopf.vorgaenge;
        o.status = kopf.status;
        o.abgelehnt = kopf.abgelehnt;
        s.antwortText.append(p + kopf.anfang, kopf.json + kopf.vorgaenge);
        gehalten_ += kopf.json + kopf.vorgaenge;
        s.antworten.push_back(o);
        a.seit = transport_.jetztMs();
        if (s.antworten.size() == s.anzahl()) {
            // What the worker answered it no longer needs from the parent.
            gibZeilenFrei(s);
            s.arbeiter = kSelbst;
            a.stuecke.erase(a.stuecke.begin());
        }
    }
    if (direkt)
        a.eingang.assign(p + pos, n - pos);
    else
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
            const long nr = optionen_.ungeordnet ? 1 : s->erste + static_cast<long>(beantwortet);
            merkeAntwort(*s, ZeilenAusgang{2, fehlerZeile(nr, grund)},
                         zuLangsam ? ZeilenAntwort::Herkunft::ZuLangsam : ZeilenAntwort::Herkunft::Abgestuerzt,
                         zuLangsam ? 0 : signal);
            // Alone, the piece has now all its answers; a longer one (a request of a pool, too)
            // would not have come here.
            if (s->antworten.size() == s->anzahl()) {
                gibZeilenFrei(*s);
                s->arbeiter = kSelbst;
            } else {
                s->arbeiter = kNiemand;
            }
            continue;
        }
        // The lines not answered each become a piece of their own, right behind the answered ones.
        auto hinter = std::next(s);
        for (std::size_t z = beantwortet; z < s->anzahl(); ++z) {
            Stueck einzeln;
            einzeln.erste = s->erste + static_cast<long>(z);
            einzeln.zeilen.assign(s->zeilen, s->anfangVon(z), s->enden[z] - s->anfangVon(z));
            einzeln.enden.push_back(einzeln.zeilen.size());
            einzeln.einzeln = true;
            gehalten_ += einzeln.zeilen.size();
            folge_.insert(hinter, std::move(einzeln));
        }
        gibZeilenFrei(*s);
        s->enden.resize(beantwortet);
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

// The next answer of s to the sink, its writes applied first.
bool Verteiler::gibAus(Stueck& s) {
    const AntwortOrt& o = s.antworten[s.ausgegeben];
    const long nummer = s.erste + static_cast<long>(s.ausgegeben);
    aus_.ausgang.status = o.status;
    aus_.ausgang.json.assign(s.antwortText, o.anfang, o.json);
    aus_.schreibvorgaenge.assign(s.antwortText, o.anfang + o.json, o.vorgaenge);
    aus_.herkunft = o.herkunft;
    aus_.abgelehnt = o.abgelehnt;
    aus_.signal = o.signal;
    anwenden_(nummer, aus_);
    if (!senke_.uebernimmZeile(nummer, aus_.ausgang)) {
        abbruch_ = true;
        return false;
    }
    status_ = std::max(status_, aus_.ausgang.status);
    ++s.ausgegeben;
    return true;
}

// Gives the sink every answer that is due: in input order the answers at the front, without order
// every answer there is. A piece that no worker can take is checked here when it is due.
void Verteiler::schreibeAus() {
    for (auto it = folge_.begin(); it != folge_.end() && !abbruch_;) {
        Stueck& s = *it;
        if (s.arbeiter == kNiemand && ohneArbeiter_) s.arbeiter = kSelbst;
        if (s.arbeiter == kSelbst && s.antworten.size() < s.anzahl()) {
            // Lines not answered in a piece without worker are checked here.
            while (s.antworten.size() < s.anzahl()) {
                const long nr = s.erste + static_cast<long>(s.antworten.size());
                merkeAntwort(s, selbstPruefen_(nr, s.zeile(s.antworten.size())), ZeilenAntwort::Herkunft::Geprueft, 0);
            }
            gibZeilenFrei(s);
        }
        while (s.ausgegeben < s.antworten.size() && !abbruch_)
            if (!gibAus(s)) return;
        if (s.ausgegeben == s.anzahl() && s.arbeiter == kSelbst) {
            it = entferne(it);
            continue;
        }
        if (!optionen_.ungeordnet) return;
        ++it;
    }
}

}  // namespace tarvix_core

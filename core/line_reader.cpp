// The line source of a batch read from a FILE.
#include "core/line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace tarvix_core {

ZeilenLeser::ZeilenLeser(std::FILE* ein, bool crEntfernen)
    : ein_(ein),
      fd_(::fileno(ein)),
      crEntfernen_(crEntfernen),
      hoechstens_(kHoechsteFallGroesse + (crEntfernen ? 0 : 32)),
      puffer_(crEntfernen ? 1 << 18 : 1 << 16) {}

ZeilenLeser::ZeilenLeser(Zufluss& zufluss)
    : ein_(nullptr), fd_(-1), zufluss_(&zufluss), crEntfernen_(true), hoechstens_(kHoechsteFallGroesse),
      puffer_(1 << 18) {}

bool ZeilenLeser::naechste(std::string& zeile, bool& zuLang) {
    zeile.clear();
    return naechsteAn(zeile, zuLang) && (zuLang || (zeile.pop_back(), true));
}

bool ZeilenLeser::naechsteAn(std::string& stueck, bool& zuLang) {
    const std::size_t anfang = stueck.size();
    std::size_t laenge = 0;  // of the line so far, also of the part not kept
    zuLang = false;
    bool gelesen = false;
    for (;;) {
        if (pos_ == ende_ && !fuelle()) {
            if (!gelesen) return false;
            break;  // the last line, without line end
        }
        gelesen = true;
        const char* von = puffer_.data() + pos_;
        const auto* zeilenEnde = static_cast<const char*>(std::memchr(von, '\n', ende_ - pos_));
        const std::size_t n = zeilenEnde != nullptr ? static_cast<std::size_t>(zeilenEnde - von) : ende_ - pos_;
        laenge += n;
        // One byte more than allowed may be the CR of a CRLF line end.
        if (!zuLang && laenge > hoechstens_ + 1) {
            zuLang = true;
            stueck.resize(anfang);
        }
        if (!zuLang) stueck.append(von, n);
        pos_ += n;
        if (zeilenEnde != nullptr) {
            ++pos_;
            break;
        }
    }
    if (zuLang) return true;
    if (crEntfernen_ && stueck.size() > anfang && stueck.back() == '\r') stueck.pop_back();
    if (stueck.size() - anfang > hoechstens_) {
        zuLang = true;
        stueck.resize(anfang);
        return true;
    }
    stueck += '\n';
    return true;
}

bool ZeilenLeser::liesBytes(std::size_t n, std::string& aus) {
    aus.clear();
    while (aus.size() < n) {
        if (pos_ == ende_ && !fuelle()) return false;
        const std::size_t k = std::min(n - aus.size(), ende_ - pos_);
        aus.append(puffer_.data() + pos_, k);
        pos_ += k;
    }
    return true;
}

int ZeilenLeser::fehler() const {
    if (fehler_ != 0) return fehler_;
    return ein_ != nullptr && std::ferror(ein_) != 0 ? EIO : 0;
}

int ZeilenLeser::wartbareDatei() const {
    if (zufluss_ != nullptr) return zufluss_->wartbareDatei();
#if defined(_WIN32)
    return -1;
#else
    return fd_;
#endif
}

bool ZeilenLeser::eingabeBereit() const {
    if (zufluss_ != nullptr) return zufluss_->bereit();
#if defined(_WIN32)
    // A file on disk never keeps a read waiting; a pipe tells what it holds; a console is only
    // read when nothing else is left to do.
    const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
    if (h == INVALID_HANDLE_VALUE) return true;
    switch (::GetFileType(h)) {
        case FILE_TYPE_DISK: return true;
        case FILE_TYPE_PIPE: {
            DWORD verfuegbar = 0;
            // A pipe whose writer has gone fails here: its end can be read at once.
            if (!::PeekNamedPipe(h, nullptr, 0, nullptr, &verfuegbar, nullptr)) return true;
            return verfuegbar > 0;
        }
        default: return false;
    }
#else
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
#endif
}

bool ZeilenLeser::fuelle() {
    if (ende_fertig_) return false;
    if (zufluss_ != nullptr) {
        pos_ = 0;
        ende_ = zufluss_->lies(puffer_.data(), puffer_.size());
        ende_fertig_ = ende_ == 0;
        return !ende_fertig_;
    }
    for (;;) {
#if defined(_WIN32)
        const int n = ::_read(fd_, puffer_.data(), static_cast<unsigned>(puffer_.size()));
#else
        const ssize_t n = ::read(fd_, puffer_.data(), puffer_.size());
#endif
        if (n > 0) {
            pos_ = 0;
            ende_ = static_cast<std::size_t>(n);
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fehler_ = errno;
        pos_ = ende_ = 0;
        ende_fertig_ = true;
        return false;
    }
}

}  // namespace tarvix_core

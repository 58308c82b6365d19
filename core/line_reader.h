// The line source of a batch read from a FILE (a file, a pipe, standard input), used by the
// command line for its input and by a worker for the pieces its parent sends, or from a Zufluss
// (the service's request bodies).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/batch.h"

namespace tarvix_core {

// Bytes for a line reader from elsewhere than a file (the service's request bodies).
class Zufluss {
public:
    virtual ~Zufluss() = default;
    // Up to n bytes into ziel, waiting until there are some; 0 at the end.
    virtual std::size_t lies(char* ziel, std::size_t n) = 0;
    // Bytes or the end can be had without waiting.
    virtual bool bereit() const = 0;
    // Readable while bytes or the end can be had without waiting.
    virtual int wartbareDatei() const = 0;
};

// Lines of any length, with or without a final line end; "\r\n" counts as a line end. A line
// longer than a case may be is read to its end but not kept, so one line cannot take all memory.
// The input is read as it comes (a pipe is not waited on until a buffer is full).
class ZeilenLeser : public ZeilenQuelle {
public:
    // A worker's lines carry no CR (crEntfernen false) and a piece's header line may be a little
    // longer than a case.
    explicit ZeilenLeser(std::FILE* ein, bool crEntfernen = true);
    explicit ZeilenLeser(Zufluss& zufluss);
    ZeilenLeser(const ZeilenLeser&) = delete;
    ZeilenLeser& operator=(const ZeilenLeser&) = delete;

    // A worker's line: the parent has answered the overlong ones itself.
    bool naechste(std::string& zeile) {
        bool zuLang = false;
        return naechste(zeile, zuLang);
    }
    bool naechste(std::string& zeile, bool& zuLang) override;
    bool naechsteAn(std::string& stueck, bool& zuLang) override;
    // The next n bytes as they are (a case of a pool's request, which may hold line ends); false
    // when the input ends before.
    bool liesBytes(std::size_t n, std::string& aus);
    bool weitereBereit() override { return pos_ < ende_ || ende_fertig_ || eingabeBereit(); }
    int fehler() const override;
    int wartbareDatei() const override;

private:
    bool eingabeBereit() const;
    bool fuelle();

    std::FILE* ein_;
    int fd_;
    Zufluss* zufluss_ = nullptr;  // instead of ein_
    bool crEntfernen_;
    std::size_t hoechstens_;
    std::vector<char> puffer_;
    std::size_t pos_ = 0, ende_ = 0;
    bool ende_fertig_ = false;
    int fehler_ = 0;
};

}  // namespace tarvix_core

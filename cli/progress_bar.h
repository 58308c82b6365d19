// The progress bar of a batch on standard error, drawn only when that is a terminal.
#pragma once

#include <chrono>
#include <cstdio>

namespace tarvix_cli {

class Fortschritt {
public:
    // ein: the batch's input; a regular file's lines are counted first, for the share done.
    explicit Fortschritt(std::FILE* ein);
    void zeile(int status);  // one line done with this status
    void ende();

private:
    void zeichne();

    bool aktiv_;
    long gesamt_ = 0;
    long fertig_ = 0, fehlerhaft_ = 0, unbrauchbar_ = 0;
    long gezeichnet_ = -1;  // lines done when last drawn
    std::chrono::steady_clock::time_point zuletzt_{};
};

}  // namespace tarvix_cli

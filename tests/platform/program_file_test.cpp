// The running program's file as the platform finds it, against the kernel's own record.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <unistd.h>

#include <climits>
#include <vector>

#include "platform/vemoutil/program_file.h"

namespace {

TEST(ProgrammDatei, IstDieDateiDieProcNennt) {
    std::vector<char> puffer(PATH_MAX + 1);
    const ssize_t n = ::readlink("/proc/self/exe", puffer.data(), puffer.size() - 1);
    ASSERT_GT(n, 0);
    EXPECT_EQ(vemo::programmDatei(), std::string(puffer.data(), static_cast<std::size_t>(n)));
}

}  // namespace
#endif

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <sys/wait.h>

namespace
{
// The Windows layer is not built here; the mingw-w64 cross compiler checks that it
// (and the port class on top of it) still compiles and links.
TEST (Win32Layer, CrossCompilesAndLinksWithMingw)
{
    std::string output;
    FILE* pipe = popen (ZET_SOURCE_DIR "/scripts/check-win32.sh 2>&1", "r");
    ASSERT_NE (pipe, nullptr);
    char buffer[512];
    while (const size_t got = fread (buffer, 1, sizeof (buffer), pipe))
        output.append (buffer, got);
    const int status = pclose (pipe);

    if (output.find ("check-win32: skipped") != std::string::npos)
        GTEST_SKIP() << output;
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << output;
    EXPECT_NE (output.find ("check-win32: OK"), std::string::npos) << output;
}
} // namespace

#pragma once

// A zet-cli command line run in the test's own process (so that the port
// sandbox of the test is the port map it uses), with its standard output and
// error caught.
#include "cli/Subcommands.h"

#include <cstdio>
#include <string>
#include <vector>

namespace zet::test
{
struct CliRun
{
    int status = -1;
    std::string out, err;
};

inline std::string everythingIn (std::FILE* file)
{
    std::string text;
    std::rewind (file);
    char piece[4096];
    for (std::size_t n; (n = std::fread (piece, 1, sizeof piece, file)) > 0;)
        text.append (piece, n);
    std::fclose (file);
    return text;
}

inline CliRun runCli (const std::vector<std::string>& words)
{
    cli::Console console;
    console.out = std::tmpfile();
    console.err = std::tmpfile();
    CliRun run;
    run.status = cli::runCommandLine (words, console);
    run.out = everythingIn (console.out);
    run.err = everythingIn (console.err);
    return run;
}
} // namespace zet::test

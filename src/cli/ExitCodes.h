#pragma once

// What zet-cli's exit status tells a script (its manual page lists them).
namespace cli::exitcode
{
constexpr int done = 0;
constexpr int notConfirmed = 1;      // sent, but the terminal's images did not confirm every change (or the user said no)
constexpr int badArguments = 2;      // the command line, a file given, or the access code is wrong
constexpr int portTrouble = 3;       // the port is missing, busy or refused
constexpr int noImage = 4;           // no valid image came from the terminal in time
constexpr int fileNotWritten = 5;    // a file could not be written
constexpr int journalBegunAgain = 6; // journal read --new: the journal was cleared or begun again since the last read; nothing read
} // namespace cli::exitcode

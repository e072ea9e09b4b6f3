#pragma once

// The commissioning report ("Протокол наладки"): one HTML file, without scripts
// or anything it would have to fetch, that a browser prints on A4 or saves as
// PDF. It holds the installation as the terminal reports it now (its version and
// clock, and for each of the 32 platforms the CAN id, control mass, allowed
// deviation, duty, link, calibration flags, current mass and temperature), the
// changes of the chosen period from the history with their outcomes, the
// configurator's version, the computer and the account, and lines for signatures.
// Pure: the page gathers the facts, this turns them into the document.

#include "history/History.h"
#include "wire/ConfigurationLayout.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace report
{
struct Facts
{
    std::string configuratorVersion; // "v0.9 2021-03-22"
    std::string computer;
    std::string account;
    std::string createdAt;                              // local time the report was made, as people read it: "02.01.2027 07:30:15"
    int comPort = 0;                                    // 0: none chosen
    std::string device;                                 // the adapter behind it, "" when unknown
    std::optional<configuration_t> image;               // the terminal's last valid image; nothing when none came
    std::string periodFrom, periodTo;                   // the changes' period as people read it ("01.01.2027"); "" when open
    std::vector<history::FileContents::Record> changes; // oldest first
    // What of the period's history could not be read: the files ("<path>: нет
    // доступа"), the damaged lines in all, and those of them named ("<path>: строка 12").
    std::vector<std::string> unreadFiles;
    std::size_t damagedLines = 0;
    std::vector<std::string> damagedLinesNamed;
};

// The whole document, UTF-8. Every text from outside (the version field, names,
// the history) is escaped. A period whose history was not read whole is said to
// be so, with every file and line not read; it is never said to have no changes.
std::string commissioningReportHtml (const Facts& facts);
} // namespace report

#pragma once

// The commissioning report ("Протокол наладки"): one HTML file, without scripts
// or anything it would have to fetch, that a browser prints on A4 or saves as
// PDF. It holds the installation as the terminal reports it now (its version and
// clock, and for each of the 32 platforms the CAN id, control mass, allowed
// deviation, duty, link, calibration flags, current mass and temperature), the
// changes of the chosen period from the history with their outcomes, the
// configurator's version, the computer and the account, and lines for signatures.
// Pure: the page gathers the facts, this turns them into the document. Beside it,
// the parties of the report (customer, site, …) as the settings folder keeps them
// per site, so that the next report of the same site starts from them.

#include "history/History.h"
#include "history/HistoryBrowser.h"
#include "wire/ConfigurationLayout.h"

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace report
{
// Who and what the report is for, as the engineer typed them; printed in its header.
struct Parties
{
    std::string customer;
    std::string site;
    std::string installation;
    std::string terminalSerial; // the terminal's serial number, as on its plate
    std::string engineer;

    bool operator== (const Parties& other) const
    {
        return customer == other.customer && site == other.site && installation == other.installation
            && terminalSerial == other.terminalSerial && engineer == other.engineer;
    }
};

// The parties of every site a report was made for, by site, and the site of the last one.
struct SiteMemory
{
    std::map<std::string, Parties> sites;
    std::string lastSite;
    // The sites in the order of their last report, the longest unused first.
    std::vector<std::string> used;

    // The parties of the site (of the last one when `site` is empty); empty ones for a site never seen.
    Parties partiesOf (const std::string& site = {}) const;
    // Keeps the site's parties as the last ones; beyond maxSites the longest unused site goes.
    void remember (const Parties& parties);

    // An engineer commissions a few dozen sites; the memory never grows without end.
    static constexpr std::size_t maxSites = 64;

private:
    void keepNewest();
    friend SiteMemory parseSiteMemory (const std::string& text);
};

// The file's text ({"v":1,"last":…,"sites":{…}}) and back. A text that is not
// such a document (damaged, of another program) gives an empty memory: what the
// engineer typed is a convenience, never a reason to refuse a report.
std::string siteMemoryText (const SiteMemory& memory);
SiteMemory parseSiteMemory (const std::string& text);

// "report-sites.json" in the settings folder; none without a settings folder.
std::string siteMemoryPath (const std::string& settingsFolder);
// No path, or a missing, unreadable, linked or overlong file, gives an empty memory.
SiteMemory loadSiteMemory (const std::string& path);
// Writes a new file beside `path` (created exclusively, every byte checked) and
// renames it over `path`, so a failed write never leaves the old file damaged.
// false with `failure` (for the status bar, in Russian, with why) when it could not.
// No path: nothing is written (true).
bool saveSiteMemory (const std::string& path, const SiteMemory& memory, std::string& failure);

// The time of the last confirmed zero and span calibration of each platform
// (index 0 is platform 1), as people read it; "" where the history holds none.
struct Calibrations
{
    std::array<std::string, 32> zero, span;
};
// From any records of the history (any order): the latest confirmed of each.
Calibrations lastConfirmedCalibrations (const std::vector<history::FileContents::Record>& records);

struct Facts
{
    Parties parties;
    std::string configuratorVersion; // "v0.9 2021-03-22"
    std::string computer;
    std::string account;
    std::string createdAt;                // local time the report was made, as people read it: "02.01.2027 07:30:15"
    int comPort = 0;                      // 0: none chosen
    std::string device;                   // the adapter behind it, "" when unknown
    std::optional<configuration_t> image; // the terminal's last valid image; nothing when none came
    // The terminal shows its calibration flags only for a moment after a
    // calibration, so an image taken later says "нет": the history says when one was confirmed.
    Calibrations calibrations;
    std::string periodFrom, periodTo;                   // the changes' period as people read it ("01.01.2027"); "" when open
    std::vector<history::FileContents::Record> changes; // oldest first
    // What of the period's history could not be read: the files ("<path>: нет
    // доступа"), the damaged lines in all, and those of them named ("<path>: строка 12").
    std::vector<std::string> unreadFiles;
    std::size_t damagedLines = 0;
    std::vector<std::string> damagedLinesNamed;
};

// The history's part of the facts, read from the month files in `folder`: the
// changes of `period`'s days (every platform and command: its other bounds are
// not looked at), oldest first, with its bounds as people read them and what of
// it could not be read, and the last confirmed calibrations of all time.
void readHistoryFacts (Facts& facts, const std::string& folder, const history::Filter& period);

// The whole document, UTF-8. Every text from outside (the version field, names,
// the history) is escaped. A period whose history was not read whole is said to
// be so, with every file and line not read; it is never said to have no changes.
// Each change shows only the values it changed, old → new: a write of the table
// names the fields of the cells that differ from what the terminal reported or,
// failing that, from what the report's earlier changes sent it, and cells written
// empty where nothing was known of them in one line.
std::string commissioningReportHtml (const Facts& facts);
} // namespace report

#pragma once

#include "wire/Protocol.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// What the program knows of each packet type, in one table: its names, what it
// does to the terminal and what it carries. The history, the link page, the
// simulator and the frame reader all read it here instead of keeping a list of
// their own.

// The values a packet carries (bits of PacketInfo::carries). For a command these
// are the fields of its block the terminal reads; the block's other bytes are
// whatever the sending page put there.
enum carriedField : uint16_t
{
    carriesCanId = 1u << 0,            // the platform record's CAN id
    carriesControlMass = 1u << 1,      // the platform record's control mass
    carriesAllowedDeviation = 1u << 2, // the platform record's allowed deviation
    carriesDuty = 1u << 3,             // the platform record's duty flag: the state the terminal takes
    carriesDutyToLeave = 1u << 4,      // the platform record's duty flag: the state the terminal leaves (the page
                                       // offers "on duty" while the flag is off and "off duty" while it is on)
    carriesReferenceMass = 1u << 5,    // the load on the platform, grams
    carriesClock = 1u << 6,            // the computer's clock
    carriesJournalInterval = 1u << 7,  // seconds between journal records
    carriesJournalThreshold = 1u << 8, // grams of mass change that make a journal record
    carriesRecordNumber = 1u << 9,     // the journal record asked for (commandField::journalValue)
    carriesImage = 1u << 10,           // the whole configuration image
    carriesJournalRecord = 1u << 11    // one journal record
};

// The terminal answers no command: what in a later image shows that it did one.
enum class Evidence : uint8_t
{
    none,            // nothing: the terminal's own frames and a journal read, which changes nothing
    carriedValues,   // the image reports back every value the block carries
    zeroCalibrated,  // the platform's zeroCalibration state bit
    spanCalibrated,  // the platform's spanCalibration state bit
    journalCleared,  // the journal's record count: none, or fewer than before
    platformsLinked, // the link bits of the table; nothing to confirm: the images after the poll show what is linked
    platformsFound   // the table after a search; nothing to confirm: the images after it show what is linked
};

struct PacketInfo
{
    packetType type;
    const char* name;         // the type's own name: "SetControlMass", as the history stores it and the simulator traces it
    const char* frameTitle;   // the link page's name of its frames: "Контрольная масса"
    const char* historyTitle; // the history's name of the command: "Контрольная масса"; nullptr for one it does not keep
    bool command;             // the computer sends it with a command block; otherwise the terminal sends it
    bool platformCommand;     // addresses one platform, by the cell number of the block's platform record
    bool journalCommand;      // acts on the terminal's journal (the Logbook page's commands)
    bool changesTerminal;     // changes a setting or the state of the terminal: the history keeps it
    uint16_t carries;         // carriedField bits
    Evidence evidence;
    std::size_t payloadLength; // bytes after the frame header
};

constexpr std::size_t packetTypeCount = 14;

// Every packet type, in the order of their numbers.
const std::array<PacketInfo, packetTypeCount>& packetTypes();

// The packet type of a type byte; nullptr for a byte that names none (2, 15 and up).
const PacketInfo* packetInfo (uint8_t type);
// The packet type of a name ("SetControlMass"); nullptr for a name that is none.
const PacketInfo* packetInfoNamed (const std::string& name);

// False for a byte that names no packet type.
bool isCommandType (uint8_t type);
bool isPlatformCommand (uint8_t type);
bool changesTheTerminal (uint8_t type);
bool carries (uint8_t type, carriedField field);

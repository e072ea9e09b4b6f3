#pragma once

#include "platform/Calendar.h"

#include <cstdint>
#include <ctime>
#include <string>

// The texts of the Logbook page and of its export file, and its sliders' values
// as the terminal takes them (wire/CommandBlock.h builds the page's command
// blocks). Pure functions of their arguments: no widgets, no port, no file
// system. Every text is UTF-8.

// The block of text of one journal record (536 wire bytes): the time stamp line,
// one tab-led line per platform and an empty line. Lines end with "\n".
std::string journalRecordText (const uint8_t* record536);

// The explanation of the abbreviations written at the top of an export file.
std::string journalLegendText();

// "\n" becomes "\r\n"; a "\r\n" already there stays as it is.
std::string withCrLfLineEnds (const std::string& text);

// Calendar form of a journal time stamp, "%Y-%m-%d %H:%M:%S", read without any
// time-zone shift. Every 32-bit value has a date, also those from 2^31 on.
std::string journalTimeStampText (uint32_t secondsSince1970);

// The dated names of the export files are the calendar's (platform/Calendar.h).
using zet::exportFileStem;
using zet::localTimeNow;

// Texts that show the journal settings a configuration image reports.
std::string journalGroupTitle (uint16_t recordCount);
std::string intervalLabelText (uint32_t intervalSeconds);
std::string thresholdLabelText (uint16_t thresholdGrams); // whole tenths of a kilogram, rounded down

// Progress of a read, in percent, after record `nextRecord` of the range ending at
// `lastRecord` (`recordsToRead` records in all) has been stored.
double readProgressPercent (uint32_t lastRecord, uint32_t nextRecord, uint32_t recordsToRead);

// What the setting sliders hold, as the terminal takes it.
uint32_t intervalSecondsFromSlider (double seconds);
uint16_t thresholdGramsFromSlider (double kilograms);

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
// The same as people read it in a message: "ДД.ММ.ГГГГ ЧЧ:ММ:СС".
std::string journalStampForPeople (uint32_t secondsSince1970);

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

// A span of time as people read it: "45 с", "1 мин 20 с", "2 ч 5 мин" (whole
// seconds, rounded up; hours drop the seconds). With tenths, a span under a
// minute keeps one decimal: "0,4 с", "12,5 с".
std::string durationText (int64_t milliseconds, bool tenthsUnderAMinute = false);
// "1 запись", "3 записи", "11 записей", "21 запись".
std::string recordCountText (uint64_t count);
// What a read shows while it runs: "12 из 50", and once a record is stored and a
// second has passed, the time left at the rate so far: "12 из 50, осталось ≈ 1 мин 20 с".
std::string readProgressText (uint32_t stored, uint32_t total, int64_t elapsedMs);
// What a finished read adds after the status bar's own text: the records, the
// time taken and the rate, "50 записей за 1 мин 2 с, 0,8 записи/с".
std::string readDoneFigures (uint32_t records, int64_t elapsedMs);

// What the setting sliders hold, as the terminal takes it.
uint32_t intervalSecondsFromSlider (double seconds);
uint16_t thresholdGramsFromSlider (double kilograms);

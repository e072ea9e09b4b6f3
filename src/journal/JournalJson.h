#pragma once

#include "wire/JournalValues.h"

#include <string>

// A journal record as one line of JSON (the console's "jsonl" form: one object a
// record, a line each, for scripts). The fields:
//   "record"    the terminal's record number (null when not known: a record read from an export file);
//   "time"      the record's time stamp, ISO 8601 local time without an offset
//               ("2027-01-02T07:30:00": the journal keeps the terminal's own clock, no zone);
//   "platforms" 32 objects, one a platform in order, each with
//               "cell" (1-32), "canId" (a number, 0 for an empty slot),
//               "currentMass", "controlMass", "allowedDeviation" (kilograms, numbers),
//               "temperature" (°C, a number),
//               "link", "onDuty", "massDeviation", "zeroCalibrated", "spanCalibrated" (booleans);
//               "currentMass", "temperature" and "massDeviation" are null for a platform without a link.
// The names are those of a status image's JSON; numbers are exact (grams as
// kilograms with three decimals, a decimal point). The line ends with "\n".
std::string journalJsonLine (const JournalRecordValues& record);

#pragma once

#include "wire/JournalValues.h"

#include <array>
#include <string>

// The journal as a table for spreadsheets, in the form Excel on a Russian
// Windows and LibreOffice open with a double click: UTF-8 with a byte-order
// mark, ";" between fields, a decimal comma, CRLF line ends. One row per record
// and chosen platform: record number, time, ВП, CAN id, mass, control mass,
// allowed deviation (kilograms), temperature (°C), then ОМ, K0, KД, Связь, Деж.
// as 0/1. Mass and temperature stay empty when the platform had no link. The
// record number is the terminal's, empty when not known (a record read from an
// export file); a platform the record does not hold (a record cut off in a file)
// has no row.

// The byte-order mark and the heading row.
std::string journalCsvHeader();

// The rows of one record for the platforms chosen (index 0 is ВП 01).
std::string journalCsvRows (const JournalRecordValues& record, const std::array<bool, 32>& chosen);

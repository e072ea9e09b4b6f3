#include "wire/JournalValues.h"

#include "wire/ByteOrder.h"
#include "wire/ConfigurationLayout.h"
#include "wire/JournalLayout.h"

#include <cstddef>

namespace
{
// The five state bits a journal record defines; the others carry nothing the
// export file prints, so they are left out and both sources of values agree.
constexpr uint8_t knownStateBits = massDeviation | zeroCalibration | spanCalibration | linkPresent | onDuty;

JournalPlatformValues platformValues (const uint8_t* entry16)
{
    JournalPlatformValues values;
    values.canId = le::get32 (entry16 + offsetof (journalEntry_t, canId));
    values.allowedDeviationGrams = le::getU24 (entry16 + offsetof (journalEntry_t, allowedDeviation));
    if (values.canId == 0)
        return values; // an empty slot: no platform, so no state, mass or control mass either

    values.state = static_cast<uint8_t> (entry16[offsetof (journalEntry_t, state)] & knownStateBits);
    values.controlMassGrams = le::getS24 (entry16 + offsetof (journalEntry_t, controlMass));
    values.massKnown = (values.state & linkPresent) != 0;
    if (values.massKnown)
    {
        values.massGrams = static_cast<int32_t> (le::get32 (entry16 + offsetof (journalEntry_t, currentMass)));
        values.temperature = entry16[offsetof (journalEntry_t, temperature)];
    }
    return values;
}
} // namespace

JournalRecordValues journalRecordValues (const uint8_t* record536)
{
    JournalRecordValues record;
    record.recordNumber = le::get16 (record536 + offsetof (journalRecord_t, recordNumber));
    record.timestamp = le::get32 (record536 + offsetof (journalRecord_t, timestamp));
    for (std::size_t i = 0; i < record.platforms.size(); ++i)
        record.platforms[i] = platformValues (record536 + journalEntrySize * i);
    return record;
}

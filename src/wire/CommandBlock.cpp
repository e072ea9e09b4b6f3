#include "wire/CommandBlock.h"

#include "wire/ByteOrder.h"
#include "wire/Commands.h"

CommandBlock buildCommandBlock (const weightPlatformSettings_t& record, int32_t referenceMassGrams, const TerminalClock& clock)
{
    CommandBlock block {};
    platformRecordToBytes (record, block.data() + commandField::platformRecord);
    le::put32 (block.data() + commandField::referenceMass, static_cast<uint32_t> (referenceMassGrams));
    clockToBytes (clock, block.data() + commandField::clock);
    sealCommandBlock (block.data());
    return block;
}

CommandBlockFields readCommandBlock (const uint8_t* block)
{
    CommandBlockFields fields {};
    fields.record = platformRecordFromBytes (block + commandField::platformRecord);
    fields.referenceMassGrams = static_cast<int32_t> (le::get32 (block + commandField::referenceMass));
    fields.clock = clockFromBytes (block + commandField::clock);
    return fields;
}

CommandBlock journalCommandBlock (packetType type, uint16_t value, const JournalSettingsBody& settings)
{
    CommandBlock block {};
    if (carries (type, carriesJournalInterval))
    {
        le::put32 (block.data() + commandField::journalInterval, settings.intervalSeconds);
        le::put16 (block.data() + commandField::journalThreshold, settings.thresholdGrams);
    }
    le::put16 (block.data() + commandField::journalValue, value);
    sealCommandBlock (block.data());
    return block;
}

JournalCommandFields readJournalCommandBlock (const uint8_t* block)
{
    JournalCommandFields fields;
    fields.settings = { le::get32 (block + commandField::journalInterval), le::get16 (block + commandField::journalThreshold) };
    fields.value = le::get16 (block + commandField::journalValue);
    return fields;
}

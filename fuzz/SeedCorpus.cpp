// Writes the seed corpora of the fuzz harnesses into <folder>/<harness>/:
// a saved default configuration file, image and journal frames, command frames,
// a journal export file, history month files.
#include "config/ConfigFile.h"
#include "history/History.h"
#include "journal/JournalText.h"
#include "wire/Protocol.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Makes missing folders first, since opening a stream does not create them. The stream is a
// temporary, so the file is closed when the statement ends; an existing seed of that name is
// replaced.
void writeSeed (const std::filesystem::path& folder, const std::string& name, const Bytes& bytes)
{
    std::filesystem::create_directories (folder);
    std::ofstream (folder / name, std::ios::binary).write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
}

// Fills the payload with a pattern cut to eight bits: seed 1 gives 1, 14, 27 and, at index 20, 261
// - 256 = 5. Sealing comes last because the CRC has to match the final bytes.
Bytes sealedPayload (std::size_t size, uint8_t seed)
{
    Bytes payload (size);
    for (std::size_t i = 0; i < size; ++i)
        payload[i] = static_cast<uint8_t> (seed + i * 13);
    sealPayload (payload.data(), payload.size());
    return payload;
}

// No length is written between type and payload: the receiving side works it out from the type.
Bytes framed (uint8_t type, const Bytes& payload)
{
    Bytes frame (frameMarker, frameMarker + 3);
    frame.push_back (type);
    frame.insert (frame.end(), payload.begin(), payload.end());
    return frame;
}

Bytes bytesOf (const std::string& text)
{
    return Bytes (text.begin(), text.end());
}

// A month of history as the program writes it: a change of one platform and its
// outcome, a change of the whole terminal still pending.
std::string historyMonthText()
{
    history::Entry mass;
    mass.id = "7f3a-0001";
    mass.time = "2027-01-02T07:30:00.123+03:00";
    mass.timeMs = 1'798'864'200'123;
    mass.account = "ivanov";
    mass.computer = "LAB-7";
    mass.admin = true;
    mass.comPort = 5;
    mass.device = "USB Serial Port (COM5)";
    mass.terminalVersion = "ZET-SIM 1.0";
    mass.command = "SetControlMass";
    mass.platforms = { 7 };
    mass.sent = { { 7, "controlMass", "20,000 кг", 20'000 } };
    mass.before = { { 7, "controlMass", "0,000 кг", 0 } };
    const history::Completion confirmed { mass.id, history::Outcome::confirmed, "2027-01-02T07:30:01.500+03:00", 1'798'864'201'500, mass.sent };
    history::Entry clock = mass;
    clock.id = "7f3a-0002";
    clock.command = "SetClock";
    clock.platforms.clear();
    clock.sent = { { 0, "clock", "02.01.2027 07:31:00", 1'798'875'060 } };
    clock.before.clear();
    return history::entryLine (mass) + history::completionLine (confirmed) + history::entryLine (clock);
}

Bytes operator+ (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: zet-seed-corpus <folder>\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];

    std::array<weightPlatformSettings_t, platformCount> records {};
    for (std::size_t i = 0; i < platformCount; ++i)
        records[i] = defaultPlatformRecord (i);
    const std::string emptyFile = configfile::documentText (configfile::platformsToJson (records.data()));
    records[0].canId = 0x12345678;
    records[0].controlMass = -25000;
    records[0].allowedDeviation = 100;
    records[0].state = onDuty;
    const std::string usedFile = configfile::documentText (configfile::platformsToJson (records.data()));
    writeSeed (root / "fuzz_config_text", "default.wp", Bytes (emptyFile.begin(), emptyFile.end()));
    writeSeed (root / "fuzz_config_text", "one-platform.wp", Bytes (usedFile.begin(), usedFile.end()));

    const Bytes image = sealedPayload (configurationImageSize, 1);
    const Bytes record = sealedPayload (journalPayloadSize, 7);
    const Bytes junk { 0x00, 0xFF, 0xAA, 0x55, 0x02, 0x31, 0xFF };
    // Largest piece (two bytes), pieces between unplugs; then the stream.
    writeSeed (root / "fuzz_dispatcher", "frames-whole", Bytes { 0xFF, 0xFF, 0 } + framed (ConfigurationImage, image) + junk + framed (JournalRecord, record));
    writeSeed (root / "fuzz_dispatcher", "frames-split", Bytes { 0x63, 0x00, 0 } + junk + framed (JournalRecord, record) + framed (ConfigurationImage, image));
    writeSeed (root / "fuzz_dispatcher", "unplugged", Bytes { 0xC7, 0x00, 3 } + framed (ConfigurationImage, image) + junk + framed (JournalRecord, record) + framed (ConfigurationImage, image));

    writeSeed (root / "fuzz_record_text", "image", image);
    writeSeed (root / "fuzz_record_text", "journal", record);
    const std::string id = "0x00ABCDEF 1.005";
    writeSeed (root / "fuzz_record_text", "texts", Bytes (id.begin(), id.end()));

    // A read of one record, and two reads of short records (a time stamp and
    // three platform lines each, as a cut-off read leaves them): within the
    // harness's longest input.
    const std::string exportText = withCrLfLineEnds (journalLegendText() + journalRecordText (record.data()));
    std::string shortRecords = journalLegendText();
    for (const uint8_t seed : { uint8_t { 91 }, uint8_t { 92 } })
    {
        const std::string text = journalRecordText (sealedPayload (journalPayloadSize, seed).data());
        std::size_t end = 0;
        for (int line = 0; line < 4; ++line)
            end = text.find ('\n', end) + 1;
        shortRecords += text.substr (0, end) + "\n";
    }
    shortRecords += shortRecords;
    writeSeed (root / "fuzz_journal_export", "export", Bytes (exportText.begin(), exportText.end()));
    writeSeed (root / "fuzz_journal_export", "short-records", Bytes (shortRecords.begin(), shortRecords.end()));

    // The month as written, and with the damage a reader meets: a cut last line, a
    // foreign line, a completion of no entry, a line of a later version.
    const std::string month = historyMonthText();
    std::string later = month.substr (0, month.find ('\n') + 1);
    later.replace (later.find ("\"v\":1"), 5, "\"v\":2,\"site\":\"Север\"");
    const std::string damaged = month + "{\"level\":\"info\"}\n{\"v\":1,\"confirms\":\"none\",\"state\":\"notSent\",\"time\":\"\",\"timeMs\":0,\"reported\":[]}\n"
                              + later + month.substr (0, month.size() / 2);
    writeSeed (root / "fuzz_history_reader", "month", bytesOf (month));
    writeSeed (root / "fuzz_history_reader", "damaged", bytesOf (damaged));

    for (uint8_t type = 0; type <= JournalRecord; ++type)
    {
        Bytes block (commandBlockSize, 0);
        block[4] = 1;     // cell 1
        block[9] = 0x10;  // control mass 16 g
        block[26] = 0xE8; // reference mass 1000 g
        block[27] = 0x03;
        block[46] = 1; // record 1
        sealCommandBlock (block.data());
        writeSeed (root / "fuzz_simulator_commands", "frame-" + std::to_string (type), Bytes { 0 } + framed (type, block));
        // The same as an entry of a command list: type, flags (sealed, 1 ms later), body.
        Bytes entry { 1, type, 0x03 };
        entry.insert (entry.end(), block.begin(), block.begin() + commandBodySize);
        writeSeed (root / "fuzz_simulator_commands", "command-" + std::to_string (type), entry);
    }
    return 0;
}

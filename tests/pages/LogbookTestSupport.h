#pragma once

// Helpers of the Logbook tests: a working folder for export files, a clean
// session, a pseudo-terminal that plays the terminal's side of the line, and
// payload builders.

#include "link/Setting.h"
#include "serial/xserial.h"
#include "support/MessageLoop.h"
#include "support/Pty.h"
#include "support/ScratchFolder.h"
#include "support/Session.h"
#include "support/Simulator.h"
#include "wire/ByteOrder.h"
#include "wire/CommandBlock.h"
#include "wire/JournalLayout.h"
#include "wire/Protocol.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zet::test
{
// The process's working directory is a fresh temporary folder for the life of
// the object; export files land there.
class ScopedWorkingFolder
{
public:
    ScopedWorkingFolder() { folder.setAsCurrentWorkingDirectory(); }
    ~ScopedWorkingFolder() { previous.setAsCurrentWorkingDirectory(); }
    ScopedWorkingFolder (const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator= (const ScopedWorkingFolder&) = delete;

    juce::Array<juce::File> logFiles() const
    {
        auto files = folder.findChildFiles (juce::File::findFiles, false, "*.log");
        files.sort();
        return files;
    }

    const juce::File previous = juce::File::getCurrentWorkingDirectory();
    const ScratchFolder scratch { "zet-logbook" };
    const juce::File folder { scratch.path.string() };
};

struct SentFrame
{
    uint8_t type;
    std::array<uint8_t, commandBlockSize> block;
    uint16_t value() const { return le::get16 (block.data() + commandField::journalValue); }
};

// A pseudo-terminal published as COM<port> and chosen in the session: the session
// opens its slave side, the test reads what the configurator sends from the master side.
class PtyTerminal
{
public:
    explicit PtyTerminal (Settings& sessionToServe, int portNumber = 7) : session (sessionToServe)
    {
        std::filesystem::create_symlink (pty.slavePath(), std::filesystem::path (sandbox.portsDir()) / ("COM" + std::to_string (portNumber)));
        session.comPortNumber = static_cast<uint16_t> (portNumber);
    }
    ~PtyTerminal() { session.port.reset(); }
    PtyTerminal (const PtyTerminal&) = delete;
    PtyTerminal& operator= (const PtyTerminal&) = delete;

    // The frames sent since the last call (every frame is 54 bytes).
    std::vector<SentFrame> sentFrames (int quietMs = 30)
    {
        const auto bytes = pty.readUntilQuiet (quietMs, 10000);
        std::vector<SentFrame> frames;
        for (std::size_t at = 0; at + frameHeaderSize + commandBlockSize <= bytes.size(); at += frameHeaderSize + commandBlockSize)
        {
            SentFrame frame { bytes[at + 3], {} };
            std::copy_n (bytes.begin() + static_cast<std::ptrdiff_t> (at + frameHeaderSize), commandBlockSize, frame.block.begin());
            frames.push_back (frame);
        }
        return frames;
    }

    // Record numbers of the ReadJournalRecord frames sent since the last call.
    std::vector<uint16_t> journalRequests (int quietMs = 30)
    {
        std::vector<uint16_t> numbers;
        for (const auto& frame : sentFrames (quietMs))
            if (frame.type == ReadJournalRecord)
                numbers.push_back (frame.value());
        return numbers;
    }

private:
    Settings& session;
    PortSandbox sandbox;
    Pty pty;
};

// A journal record numbered `number`; its entries follow from the number, so
// two records differ. CRC sealed.
inline std::array<uint8_t, journalRecordSize> journalRecordBytes (uint16_t number, uint32_t timestamp = 1616421909)
{
    std::array<uint8_t, journalRecordSize> bytes {};
    for (std::size_t i = 0; i < 32; i += 3)
    {
        uint8_t* entry = bytes.data() + i * journalEntrySize;
        le::put32 (entry + offsetof (journalEntry_t, canId), static_cast<uint32_t> (0x100 + i));
        entry[offsetof (journalEntry_t, state)] = static_cast<uint8_t> (0x08 | (number & 0x17));
        le::put24 (entry + offsetof (journalEntry_t, allowedDeviation), 500);
        le::put32 (entry + offsetof (journalEntry_t, currentMass), static_cast<uint32_t> (number * 1000 + static_cast<int> (i)));
        entry[offsetof (journalEntry_t, temperature)] = 21;
        le::put24 (entry + offsetof (journalEntry_t, controlMass), static_cast<uint32_t> (number * 100));
    }
    le::put32 (bytes.data() + offsetof (journalRecord_t, timestamp), timestamp + number);
    le::put16 (bytes.data() + offsetof (journalRecord_t, recordNumber), number);
    sealPayload (bytes.data(), bytes.size());
    return bytes;
}

inline std::array<uint8_t, configurationImageSize> imageBytes (uint16_t recordCount, uint32_t interval, uint16_t thresholdGrams)
{
    std::array<uint8_t, configurationImageSize> bytes {};
    le::put16 (bytes.data() + 858, recordCount);
    le::put32 (bytes.data() + 860, interval);
    le::put16 (bytes.data() + 864, thresholdGrams);
    sealPayload (bytes.data(), bytes.size());
    return bytes;
}

// Whether the status bar's text is that of a read finished into `file`: the
// system's own text and the full path, then the records, the time taken and the rate.
inline bool saysReadDone (const juce::String& message, const juce::File& file)
{
    return message.startsWith (juce::String::fromUTF8 ("Журнал успешно выгружен в файл! ") + file.getFullPathName() + "; ")
        && message.endsWith (juce::String::fromUTF8 (" записи/с"));
}

// Answers the next modal alert window with `answer` once it is up, and notes
// its title and button texts.
class ModalAnswerer : private juce::Timer
{
public:
    explicit ModalAnswerer (std::function<void (juce::AlertWindow&)> answerToGive) : answer (std::move (answerToGive))
    {
        startTimer (20);
    }
    ~ModalAnswerer() override { stopTimer(); }

    juce::String seenTitle;
    juce::StringArray seenButtons;
    bool answered = false;

private:
    void timerCallback() override
    {
        auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        if (alert == nullptr)
            return;
        stopTimer();
        seenTitle = alert->getName();
        for (auto* child : alert->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                seenButtons.add (button->getButtonText());
        answered = true;
        answer (*alert);
    }

    const std::function<void (juce::AlertWindow&)> answer;
};
} // namespace zet::test

// Configuration file texts mutated at random: every text either loads as 32
// well-formed records or is refused with a reason, leaving the target as it was.
#include "FuzzSupport.h"
#include "config/ConfigFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <random>
#include <string>

namespace
{
using namespace zet::fuzz;
using configfile::LoadedConfiguration;

// A saved file of varied settings, as the program writes it.
std::string savedFileText (std::mt19937& random)
{
    std::array<weightPlatformSettings_t, platformCount> records {};
    for (std::size_t i = 0; i < platformCount; ++i)
    {
        records[i] = defaultPlatformRecord (i);
        records[i].canId = static_cast<uint32_t> (random());
        records[i].controlMass = static_cast<int32_t> (random());
        records[i].allowedDeviation = static_cast<int32_t> (random());
        records[i].state = (random() & 1) != 0 ? onDuty : 0;
    }
    return configfile::documentText (configfile::platformsToJson (records.data()));
}

const char* const fragments[] = {
    "{",
    "}",
    "[",
    "]",
    ",",
    ":",
    "\"",
    "\\",
    "\"1\"",
    "\"id\"",
    "\"weight\"",
    "\"isWorked\"",
    "\"deviation\"",
    "\"Platforms\"",
    "true",
    "false",
    "null",
    "0",
    "-0",
    "1e400",
    "-1e400",
    "1e-400",
    "18446744073709551616",
    "-9223372036854775809",
    "4294967296",
    "2147483648",
    "-2147483649",
    "1.5",
    "-0.5",
    "NaN",
    "Infinity",
    "0x10",
    "\"\\u0000\"",
    "\"\\ud800\"",
    "\xC0\x80",
    "\xFF",
    "\xED\xA0\x80",
    "\xEF\xBB\xBF",
    "\xD0\x92\xD0\x9F",
    "{\"Platforms\":{}}",
    "[[[[[[[[[[]]]]]]]]]]",
    "\"\\uDBFF\\uDFFF\"",
};

// One random change of the kinds a damaged or hand-edited file shows.
void mutate (std::mt19937& random, std::string& text)
{
    const auto at = [&] { return text.empty() ? std::size_t { 0 } : randomIndex (random, text.size() + 1); };
    switch (std::uniform_int_distribution<int> (0, 7) (random))
    {
        case 0: // flip a bit
            if (! text.empty())
                text[randomIndex (random, text.size())] ^= static_cast<char> (1u << (random() % 8));
            break;
        case 1: // cut the end off
            text.resize (at());
            break;
        case 2: // a JSON fragment
            text.insert (at(), fragments[randomIndex (random, std::size (fragments))]);
            break;
        case 3: // a random byte, NUL included
            text.insert (at(), 1, static_cast<char> (randomByte (random)));
            break;
        case 4: // a number replaced by a huge or fractional one
        {
            const auto digit = text.find_first_of ("0123456789", at());
            if (digit != std::string::npos)
                text.replace (digit, 1, random() % 2 != 0 ? "99999999999999999999999" : "1.0e300");
            break;
        }
        case 5: // deep nesting, within reason
        {
            const std::size_t depth = 1 + random() % 2000;
            text.insert (at(), std::string (depth, '[') + std::string (depth, ']'));
            break;
        }
        case 6: // drop a stretch
        {
            const auto from = at();
            text.erase (from, std::min<std::size_t> (text.size() - from, 1 + random() % 40));
            break;
        }
        default: // a value turned into another type
        {
            const auto colon = text.find (':', at());
            if (colon != std::string::npos)
                text.insert (colon + 1, random() % 2 != 0 ? " \"text\"," : " [],");
            break;
        }
    }
}

LoadedConfiguration sentinel()
{
    LoadedConfiguration loaded;
    loaded.document = nlohmann::json { { "sentinel", 1 } };
    for (std::size_t i = 0; i < platformCount; ++i)
    {
        std::memset (&loaded.records[i], static_cast<int> (0xA5 + i), sizeof (weightPlatformSettings_t));
    }
    return loaded;
}

bool sameRecords (const LoadedConfiguration& a, const LoadedConfiguration& b)
{
    return std::memcmp (a.records.data(), b.records.data(), sizeof (a.records)) == 0;
}

void checkOutcome (const std::string& text, int iteration, bool* loadedOut = nullptr)
{
    LoadedConfiguration loaded = sentinel();
    juce::String reason;
    bool ok = false;
    try
    {
        ok = configfile::parseConfigurationText (text, loaded, reason);
    }
    catch (const std::exception& e)
    {
        FAIL() << "iteration " << iteration << ": the parser let an exception out (" << e.what() << ") for a text of "
               << text.size() << " bytes";
    }
    if (loadedOut != nullptr)
        *loadedOut = ok;
    if (ok)
    {
        for (std::size_t i = 0; i < platformCount; ++i)
        {
            const auto& r = loaded.records[i];
            ASSERT_EQ (r.cellNumber, i + 1) << "iteration " << iteration;
            ASSERT_EQ (r.state & ~onDuty, 0) << "iteration " << iteration;
            // Reported fields are never taken from a file.
            ASSERT_EQ (int32_t { r.currentMass }, 0);
            ASSERT_EQ (int32_t { r.currentDeviation }, 0);
            ASSERT_EQ (int16_t { r.temperature }, 0);
            ASSERT_EQ (uint16_t { r.version }, 0);
        }
        ASSERT_TRUE (loaded.document.is_object());
        ASSERT_TRUE (loaded.document.contains ("Platforms"));
    }
    else
    {
        ASSERT_TRUE (reason.isNotEmpty()) << "iteration " << iteration;
        const LoadedConfiguration untouched = sentinel();
        ASSERT_TRUE (sameRecords (loaded, untouched)) << "iteration " << iteration << ": a refused text changed the records";
        ASSERT_EQ (loaded.document, untouched.document) << "iteration " << iteration;
    }
}

TEST (ConfigTextFuzz, MutatedSavedFilesLoadWholeOrNotAtAll)
{
    std::mt19937 random (0xC0F1);
    int loadedCount = 0;
    for (int iteration = 0; iteration < 1500; ++iteration)
    {
        std::string text = savedFileText (random);
        // Mostly a single change, so that a fair share of the texts still loads.
        const int mutations = random() % 2 != 0 ? 1 : 1 + static_cast<int> (random() % 4);
        for (int m = 0; m < mutations; ++m)
            mutate (random, text);
        bool loaded = false;
        checkOutcome (text, iteration, &loaded);
        if (HasFatalFailure())
            return;
        loadedCount += loaded ? 1 : 0;
    }
    // Both outcomes must have been exercised, or the mutations are too mild or too wild.
    EXPECT_GT (loadedCount, 5);
    EXPECT_LT (loadedCount, 1400);
}

TEST (ConfigTextFuzz, UnmutatedSavedFileLoadsItsOwnValues)
{
    std::mt19937 random (7);
    for (int iteration = 0; iteration < 20; ++iteration)
    {
        const std::string text = savedFileText (random);
        LoadedConfiguration loaded;
        juce::String reason;
        ASSERT_TRUE (configfile::parseConfigurationText (text, loaded, reason)) << reason;
        EXPECT_EQ (configfile::documentText (configfile::platformsToJson (loaded.records.data())), text);
    }
}

// A number too large for a double is not a syntax error to the JSON library but
// an out-of-range error; a file holding one must be refused like any bad file.
TEST (ConfigTextFuzz, NumberBeyondDoubleRangeIsRefusedNotThrown)
{
    std::mt19937 random (11);
    for (const char* huge : { "1e400", "-1e400", "123456789e999" })
    {
        std::string text = savedFileText (random);
        const auto at = text.find ("\"weight\": ") + std::strlen ("\"weight\": ");
        text.replace (at, text.find (',', at) - at, huge);
        checkOutcome (text, 0);
        LoadedConfiguration loaded;
        juce::String reason;
        bool ok = true;
        EXPECT_NO_THROW (ok = configfile::parseConfigurationText (text, loaded, reason)) << huge;
        EXPECT_FALSE (ok) << huge;
    }
}

TEST (ConfigTextFuzz, ArbitraryBytesAreRefusedOrLoadWhole)
{
    std::mt19937 random (0xB17E5);
    for (int iteration = 0; iteration < 500; ++iteration)
    {
        const Bytes bytes = randomBytes (random, random() % 600);
        checkOutcome (std::string (bytes.begin(), bytes.end()), iteration);
        if (HasFatalFailure())
            return;
    }
}
} // namespace

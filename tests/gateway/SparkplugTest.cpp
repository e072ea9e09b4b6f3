/*
 * Checks the Sparkplug messages by having protoc, a separate program, decode the encoded bytes and
 * comparing its text output. One EdgeNode makes the birth and then the data messages, and its
 * sequence number runs on from call to call, so the order and number of calls in the test matter.
 * The tests need protoc on the path and the .proto file in the source tree.
 */
#include "gateway/Sparkplug.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>

namespace
{
// Google's own decoder (protoc --decode) on the gateway's .proto: the payload
// in protobuf's text format.
std::string decoded (const std::vector<uint8_t>& payload, const zet::test::ScratchFolder& folder)
{
    const auto file = folder.file ("payload.bin");
    // The stream is a temporary that closes at the end of this statement, so the whole payload is
    // on disk before protoc reads it.
    std::ofstream (file, std::ios::binary).write (reinterpret_cast<const char*> (payload.data()), std::streamsize (payload.size()));
    const std::string command = "protoc --proto_path=" ZET_SOURCE_DIR "/src/gateway --decode=zet.sparkplug.Payload sparkplug_b.proto < " + file;
    std::string text;
    // If the command cannot start, the text stays empty and the searches for expected fields fail.
    if (FILE* pipe = ::popen (command.c_str(), "r"))
    {
        char buffer[4096];
        while (const std::size_t n = std::fread (buffer, 1, sizeof buffer, pipe))
            text.append (buffer, n);
        ::pclose (pipe);
    }
    return text;
}

configuration_t image()
{
    configuration_t image {};
    for (std::size_t i = 0; i < platformCount; ++i)
        image.platforms[i] = defaultPlatformRecord (i);
    image.platforms[0].canId = 0x101;
    image.platforms[0].currentMass = 1500;
    image.platforms[0].state = linkPresent | onDuty;
    image.platforms[1].currentMass = 700; // no link: its live values are null
    const char version[] = "ZET 2.7";
    std::copy (version, version + sizeof version, image.terminalVersion);
    return image;
}
} // namespace

TEST (Sparkplug, TheBirthNamesEveryMetricWithItsTypeAndTheDataFollowsBySeq)
{
    zet::test::ScratchFolder folder ("sparkplug");
    std::vector<gateway::sparkplug::Metric> metrics;
    // Slot 0 is the terminal with 4 metrics and slots 1 to 32 are platforms with 11 each, 356 in
    // all. Aliases follow this order from 1: platform 1 starts at 5 and platform 2 at 16, so their
    // second metric, CurrentMass, has 6 and 17. Adding or moving a metric shifts the aliases
    // expected below.
    for (std::size_t slot = 0; slot <= platformCount; ++slot)
        for (auto& metric : gateway::sparkplug::slotMetrics (image(), slot, true))
            metrics.push_back (metric);
    ASSERT_EQ (metrics.size(), 4 + 11 * platformCount);

    gateway::sparkplug::EdgeNode node;
    const auto birth = decoded (node.birth (metrics, 7, 1767225600000), folder);
    EXPECT_NE (birth.find ("seq: 0\n"), std::string::npos) << birth;
    EXPECT_NE (birth.find ("timestamp: 1767225600000\n"), std::string::npos);
    EXPECT_NE (birth.find ("name: \"bdSeq\"\n  timestamp: 1767225600000\n  datatype: 8\n  long_value: 7\n"), std::string::npos) << birth;
    EXPECT_NE (birth.find ("name: \"Node Control/Rebirth\"\n  timestamp: 1767225600000\n  datatype: 11\n  boolean_value: false\n"), std::string::npos);
    EXPECT_NE (birth.find ("name: \"Platform 01/CurrentMass\"\n  alias: 6\n  timestamp: 1767225600000\n  datatype: 10\n  double_value: 1.5\n"), std::string::npos) << birth;
    EXPECT_NE (birth.find ("name: \"Platform 01/CanId\"\n  alias: 5\n  timestamp: 1767225600000\n  datatype: 7\n  int_value: 257\n"), std::string::npos);
    EXPECT_NE (birth.find ("name: \"Platform 02/CurrentMass\"\n  alias: 17\n  timestamp: 1767225600000\n  datatype: 10\n  is_null: true\n"), std::string::npos)
        << "no link: null, not 0.7";
    EXPECT_NE (birth.find ("name: \"Platform 02/MassDeviation\"\n  alias: 24\n  timestamp: 1767225600000\n  datatype: 11\n  is_null: true\n"), std::string::npos);
    EXPECT_NE (birth.find ("name: \"Terminal/Version\"\n  alias: 1\n  timestamp: 1767225600000\n  datatype: 12\n  string_value: \"ZET 2.7\"\n"), std::string::npos);
    EXPECT_NE (birth.find ("name: \"Platform 32/SpanCalibrated\"\n  alias: 356\n"), std::string::npos);
    // The text has one opening brace for each metric; the two beyond the list are bdSeq and Node
    // Control/Rebirth, which the birth adds itself.
    EXPECT_EQ (std::count (birth.begin(), birth.end(), '{'), long (metrics.size() + 2));

    const auto platform = gateway::sparkplug::slotMetrics (image(), 1, true);
    const auto data = decoded (node.data (platform, 1767225600100), folder);
    EXPECT_NE (data.find ("seq: 1\n"), std::string::npos) << data;
    EXPECT_EQ (data.find ("name:"), std::string::npos) << "data messages give aliases alone";
    EXPECT_NE (data.find ("alias: 6\n  timestamp: 1767225600100\n  datatype: 10\n  double_value: 1.5\n"), std::string::npos) << data;

    std::vector<uint8_t> last;
    // The birth took 0 and the first data message 1, so the message at step i has number i until
    // 255, and step 256 gets 0 again.
    for (int i = 2; i <= 256; ++i)
        last = node.data (platform, 1);
    EXPECT_NE (decoded (last, folder).find ("seq: 0\n"), std::string::npos) << "255 wraps to 0";
    EXPECT_NE (decoded (node.data (platform, 1), folder).find ("seq: 1\n"), std::string::npos);

    const auto death = decoded (gateway::sparkplug::EdgeNode::death (7, 5), folder);
    // The whole text is compared, so the death must carry no sequence number. Its bdSeq is the 7
    // given to the birth, which lets a host match the two.
    EXPECT_EQ (death, "timestamp: 5\nmetrics {\n  name: \"bdSeq\"\n  timestamp: 5\n  datatype: 8\n  long_value: 7\n}\n");
}

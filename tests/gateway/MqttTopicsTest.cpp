/*
 * Checks, as exact text, the topic names the gateway builds from a site and a terminal name, and
 * the JSON it builds from a configuration image. The tests fill names and images by hand, call the
 * gateway functions directly and compare the results, so no broker takes part. Images hold masses
 * in thousandths of a kilogram and temperatures in tenths of a degree; payloads show them divided,
 * so 1500 becomes 1.5 and -125 becomes -12.5.
 */
#include "gateway/MqttTopics.h"

#include <gtest/gtest.h>

namespace
{
// Cells count from 1 and the array from 0, so cell 3 is platforms[2]. The caller picks the state
// byte because its link bit decides which values the payload may show.
configuration_t imageWith (uint8_t cell, uint8_t state)
{
    configuration_t image {};
    for (std::size_t i = 0; i < platformCount; ++i)
        image.platforms[i] = defaultPlatformRecord (i);
    auto& r = image.platforms[cell - 1];
    r.canId = 0x1A2B;
    r.currentMass = 1500;
    r.controlMass = 2000;
    r.allowedDeviation = 50;
    r.currentDeviation = -500;
    r.temperature = -125;
    r.state = state;
    return image;
}
} // namespace

TEST (MqttTopics, NamesBecomeTopicLevelsAndAnEmptyOneIsRefused)
{
    struct Case
    {
        std::string given, level;
    };
    // The string with a zero byte is built with its length, 3; from the bare literal it would end
    // at "x" and the replacement of that byte would go untested.
    for (const Case& c : std::vector<Case> { { "Завод 1", "Завод 1" }, { "  COM3 ", "COM3" }, { "a/b+c#d", "a_b_c_d" }, { std::string ("x\0y", 3), "x_y" }, { "tab\there", "tab_here" } })
    {
        std::string error;
        const auto level = gateway::topicLevel (c.given, "site", error);
        ASSERT_TRUE (level.has_value()) << c.given;
        EXPECT_EQ (*level, c.level);
    }
    std::string error;
    // A name of spaces alone trims to nothing and is refused like an empty one.
    EXPECT_FALSE (gateway::makeTopics ("plant", "  ", error).has_value());
    EXPECT_NE (error.find ("не указано имя терминала"), std::string::npos) << error;
    EXPECT_FALSE (gateway::makeTopics ("", "COM3", error).has_value());
    EXPECT_NE (error.find ("не указано имя объекта"), std::string::npos) << error;

    const auto topics = gateway::makeTopics ("plant/1", "COM3", error);
    ASSERT_TRUE (topics.has_value());
    EXPECT_EQ (topics->state(), "zet/plant_1/COM3/state");
    EXPECT_EQ (topics->terminalValues(), "zet/plant_1/COM3/terminal");
    EXPECT_EQ (topics->platform (7), "zet/plant_1/COM3/platform/07");
    EXPECT_EQ (topics->platform (32), "zet/plant_1/COM3/platform/32");
}

TEST (MqttTopics, APlatformsObjectHasItsValuesInKilogramsAndNullsWithoutALink)
{
    const auto linked = gateway::platformObject (imageWith (3, linkPresent | onDuty | zeroCalibration), 3, true);
    EXPECT_EQ (gateway::payloadText (linked),
               R"({"allowedDeviation":0.05,"canId":6699,"cell":3,"controlMass":2.0,"currentDeviation":-0.5,"currentMass":1.5,)"
               R"("link":true,"massDeviation":false,"onDuty":true,"spanCalibrated":false,"temperature":-12.5,"zeroCalibrated":true})");

    // The link can be missing in two ways: the record lacks its link bit, or the bit is set but
    // the last argument is false. Both must give the same nulls.
    for (const auto& silent : { gateway::platformObject (imageWith (3, onDuty | massDeviation | spanCalibration), 3, true),
                                gateway::platformObject (imageWith (3, linkPresent | onDuty | massDeviation | spanCalibration), 3, false) })
    {
        EXPECT_TRUE (silent["currentMass"].is_null());
        EXPECT_TRUE (silent["currentDeviation"].is_null());
        EXPECT_TRUE (silent["temperature"].is_null());
        EXPECT_EQ (silent["link"], false);
        EXPECT_EQ (silent["controlMass"], 2.0) << "a setting stays";
        EXPECT_TRUE (silent["massDeviation"].is_null()) << "reported by the platform: live";
        EXPECT_EQ (silent["spanCalibrated"], true);
    }
}

TEST (MqttTopics, TheTerminalsObjectHasItsVersionClockAndJournal)
{
    configuration_t image {};
    for (std::size_t i = 0; i < platformCount; ++i)
        image.platforms[i] = defaultPlatformRecord (i);
    setClock (image, TerminalClock { 3, 2, 15, 1, 4, 1, 2027 });
    // The last byte, 0xFF, is not valid UTF-8 by itself; the payload must carry it as the two
    // bytes C3 BF, which encode U+00FF.
    const char version[] = "ZET v2.07\xff";
    std::copy (version, version + sizeof version, image.terminalVersion);
    image.journalRecordCount = 1234;
    image.journalInterval = 60;
    image.journalMassThreshold = 250;
    EXPECT_EQ (gateway::payloadText (gateway::terminalObject (image, true)),
               "{\"clock\":\"2027-01-04T15:02:03\",\"journalInterval\":60,\"journalMassThreshold\":0.25,\"journalRecordCount\":1234,"
               "\"link\":true,\"version\":\"ZET v2.07\xc3\xbf\"}");
}

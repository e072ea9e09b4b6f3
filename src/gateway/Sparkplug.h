#pragma once

// Sparkplug B for the gateway: the edge node's topics, its metrics and the
// protobuf payloads of its births, data and deaths (sparkplug_b.proto, encoded by
// nanopb). Pure: no network, no clock of its own.
//
//   spBv1.0/<group>/NBIRTH/<edge node>   every metric with its name, alias and type; bdSeq; seq 0
//   spBv1.0/<group>/NDATA/<edge node>    the metrics of the platforms that changed, by alias; seq 1..255, 0, ...
//   spBv1.0/<group>/NDEATH/<edge node>   bdSeq alone: the connection's last will
//   spBv1.0/<group>/NCMD/<edge node>     "Node Control/Rebirth" true asks for a new birth
//
// The group is the site and the edge node the terminal, both as topic levels.

#include "wire/ConfigurationLayout.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gateway::sparkplug
{
// The Sparkplug B data type numbers the gateway uses.
enum DataType : uint32_t
{
    UInt32 = 7,
    UInt64 = 8,
    Double = 10,
    Boolean = 11,
    String = 12
};

struct Metric
{
    std::string name;   // "Platform 01/CurrentMass", "Terminal/Version"
    uint64_t alias = 0; // 1.. in a fixed order
    DataType type = Double;
    bool isNull = false; // a live value without a link
    double number = 0;   // Double
    uint64_t whole = 0;  // UInt32, UInt64
    bool flag = false;   // Boolean
    std::string text;    // String
};

// The slot of a metric's owner, as the gateway's pacer counts them: 0 the
// terminal, 1..32 the platforms.
constexpr std::size_t terminalSlot = 0;

// The metrics of one slot from an image: the terminal's four ("Terminal/Version",
// "Terminal/Clock", "Terminal/JournalRecordCount", "Terminal/Link") or a
// platform's eleven ("Platform NN/CanId", ".../CurrentMass", ".../ControlMass",
// ".../AllowedDeviation", ".../CurrentDeviation", ".../Temperature" in kg and °C,
// ".../Link", ".../OnDuty", ".../MassDeviation", ".../ZeroCalibrated",
// ".../SpanCalibrated"), the live values (CurrentMass, CurrentDeviation,
// Temperature, MassDeviation) null without a link.
std::vector<Metric> slotMetrics (const configuration_t& image, std::size_t slot, bool terminalLink);

struct Topics
{
    std::string group;
    std::string node;
    std::string birth() const { return "spBv1.0/" + group + "/NBIRTH/" + node; }
    std::string data() const { return "spBv1.0/" + group + "/NDATA/" + node; }
    std::string death() const { return "spBv1.0/" + group + "/NDEATH/" + node; }
    std::string command() const { return "spBv1.0/" + group + "/NCMD/" + node; }
};

// The payloads of one edge node in order: a birth starts at seq 0, each data
// message takes the next seq, 255 wrapping to 0. Timestamps are milliseconds
// since 1970-01-01 UTC. Every payload is empty only if it could not be encoded.
class EdgeNode
{
public:
    // The birth: bdSeq, "Node Control/Rebirth" (false) and `metrics` with names.
    std::vector<uint8_t> birth (const std::vector<Metric>& metrics, uint64_t bdSeq, uint64_t timestampMs);
    // A data message of `metrics` by alias.
    std::vector<uint8_t> data (const std::vector<Metric>& metrics, uint64_t timestampMs);
    // The death: bdSeq alone (no seq).
    static std::vector<uint8_t> death (uint64_t bdSeq, uint64_t timestampMs);

    // True when `payload` (an NCMD) holds "Node Control/Rebirth" true.
    static bool asksRebirth (const uint8_t* payload, std::size_t size);

private:
    uint64_t seq = 0;
};
} // namespace gateway::sparkplug

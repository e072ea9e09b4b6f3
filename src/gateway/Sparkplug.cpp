/*
 * Turns a terminal image into named, typed metrics and packs them into protobuf payloads with
 * nanopb. slotMetrics builds the metrics of one slot and gives them fixed aliases; birth and data
 * copy them into a payload through fill and serialise it with encode. A birth writes names beside
 * aliases and a data message writes aliases alone, so a receiver can read data only after a birth
 * that listed the same metrics. The one state kept between calls is seq, which birth resets and
 * data advances.
 */
#include "gateway/Sparkplug.h"

#include "gateway/ImageJson.h"
#include "wire/ImageFields.h"

#include <pb_decode.h>
#include <pb_encode.h>
#include <sparkplug_b.pb.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace gateway::sparkplug
{
namespace
{
// Must equal the number of metrics slotMetrics pushes for a platform, since it spaces the aliases:
// slot 1 takes 5 to 15, slot 2 takes 16 to 26. A smaller number would make neighbouring platforms
// share aliases.
constexpr std::size_t platformMetricCount = 11;
constexpr const char* rebirthName = "Node Control/Rebirth";

Metric number (std::string name, double value, bool isNull)
{
    Metric metric;
    metric.name = std::move (name);
    metric.type = Double;
    metric.number = value;
    metric.isNull = isNull;
    return metric;
}

Metric flag (std::string name, bool value)
{
    Metric metric;
    metric.name = std::move (name);
    metric.type = Boolean;
    metric.flag = value;
    return metric;
}

Metric whole (std::string name, uint64_t value, DataType type)
{
    Metric metric;
    metric.name = std::move (name);
    metric.type = type;
    metric.whole = value;
    return metric;
}

Metric text (std::string name, std::string value)
{
    Metric metric;
    metric.name = std::move (name);
    metric.type = String;
    metric.text = std::move (value);
    return metric;
}

// Cuts a value that does not fit to size - 1 bytes, so the terminating zero always has room; size
// must be at least 1.
void copyText (char* field, std::size_t size, const std::string& value)
{
    const std::size_t length = std::min (value.size(), size - 1);
    std::memcpy (field, value.data(), length);
    field[length] = '\0';
}

// Fills one payload entry from a metric. In nanopb an optional field is encoded only when its has_
// flag is set, so each value is paired with its flag.
void fill (zet_sparkplug_Payload_Metric& out, const Metric& metric, bool withName, uint64_t timestampMs)
{
    out = zet_sparkplug_Payload_Metric_init_zero;
    if (withName)
    {
        out.has_name = true;
        copyText (out.name, sizeof out.name, metric.name);
    }
    // Alias 0 means none was assigned, as with bdSeq and the rebirth metric, which therefore
    // travel by name only.
    if (metric.alias != 0)
    {
        out.has_alias = true;
        out.alias = metric.alias;
    }
    out.has_timestamp = true;
    out.timestamp = timestampMs;
    out.has_datatype = true;
    out.datatype = metric.type;
    // A null metric keeps its datatype but carries no value: returning here leaves which_value at
    // zero, so the encoder writes no member of the union.
    if (metric.isNull)
    {
        out.has_is_null = true;
        out.is_null = true;
        return;
    }
    // which_value tells nanopb which union member to encode, so the tag and the member set must
    // match in every case.
    switch (metric.type)
    {
        case UInt32:
            out.which_value = zet_sparkplug_Payload_Metric_int_value_tag;
            out.value.int_value = static_cast<uint32_t> (metric.whole);
            break;
        case UInt64:
            out.which_value = zet_sparkplug_Payload_Metric_long_value_tag;
            out.value.long_value = metric.whole;
            break;
        case Double:
            out.which_value = zet_sparkplug_Payload_Metric_double_value_tag;
            out.value.double_value = metric.number;
            break;
        case Boolean:
            out.which_value = zet_sparkplug_Payload_Metric_boolean_value_tag;
            out.value.boolean_value = metric.flag;
            break;
        case String:
            out.which_value = zet_sparkplug_Payload_Metric_string_value_tag;
            copyText (out.value.string_value, sizeof out.value.string_value, metric.text);
            break;
    }
}

// The payload struct holds room for every metric of a birth (tens of
// kilobytes): on the heap, never on a thread's stack.
std::unique_ptr<zet_sparkplug_Payload> newPayload (uint64_t timestampMs)
{
    auto payload = std::make_unique<zet_sparkplug_Payload>();
    *payload = zet_sparkplug_Payload_init_zero;
    payload->has_timestamp = true;
    payload->timestamp = timestampMs;
    return payload;
}

// Encodes in two passes: the first only measures, so the buffer can be allocated at the exact size
// for the second. A failure in either gives an empty vector.
std::vector<uint8_t> encode (const zet_sparkplug_Payload& payload)
{
    std::size_t size = 0;
    if (! pb_get_encoded_size (&size, zet_sparkplug_Payload_fields, &payload))
        return {};
    std::vector<uint8_t> bytes (size);
    auto stream = pb_ostream_from_buffer (bytes.data(), bytes.size());
    if (! pb_encode (&stream, zet_sparkplug_Payload_fields, &payload))
        return {};
    bytes.resize (stream.bytes_written);
    return bytes;
}

void addBdSeq (zet_sparkplug_Payload& payload, uint64_t bdSeq, uint64_t timestampMs)
{
    fill (payload.metrics[payload.metrics_count++], whole ("bdSeq", bdSeq, UInt64), true, timestampMs);
}
} // namespace

std::vector<Metric> slotMetrics (const configuration_t& image, std::size_t slot, bool terminalLink)
{
    std::vector<Metric> metrics;
    if (slot == terminalSlot)
    {
        metrics.push_back (text ("Terminal/Version", terminalVersionString (image).toStdString()));
        metrics.push_back (text ("Terminal/Clock", isoLocalClock (clockOf (image))));
        metrics.push_back (whole ("Terminal/JournalRecordCount", journalSettingsOf (image).recordCount, UInt32));
        metrics.push_back (flag ("Terminal/Link", terminalLink));
        for (std::size_t i = 0; i < metrics.size(); ++i)
            metrics[i].alias = i + 1;
        return metrics;
    }
    // The slot must be 1 to platformCount here, as slot 0 has returned above and the index is not
    // checked.
    const auto& record = image.platforms[slot - 1];
    const uint8_t state = record.state;
    // A platform counts as linked only while the terminal itself is; without the terminal's link,
    // a link bit left in the image is ignored.
    const bool link = terminalLink && (state & linkPresent) != 0;
    char prefix[24];
    std::snprintf (prefix, sizeof prefix, "Platform %02u/", unsigned (slot));
    const std::string p = prefix;
    metrics.push_back (whole (p + "CanId", uint32_t (record.canId), UInt32));
    // The image holds grams and the metric kilograms: 12345 becomes 12.345.
    metrics.push_back (number (p + "CurrentMass", int32_t (record.currentMass) / 1000.0, ! link));
    metrics.push_back (number (p + "ControlMass", int32_t (record.controlMass) / 1000.0, false));
    metrics.push_back (number (p + "AllowedDeviation", int32_t (record.allowedDeviation) / 1000.0, false));
    metrics.push_back (number (p + "CurrentDeviation", int32_t (record.currentDeviation) / 1000.0, ! link));
    // The image holds tenths of a degree: 215 becomes 21.5, and the signed cast keeps values below
    // zero.
    metrics.push_back (number (p + "Temperature", int16_t (record.temperature) / 10.0, ! link));
    metrics.push_back (flag (p + "Link", link));
    metrics.push_back (flag (p + "OnDuty", (state & onDuty) != 0));
    auto deviation = flag (p + "MassDeviation", (state & massDeviation) != 0);
    // flag() takes no null argument, so this live value is marked afterwards.
    deviation.isNull = ! link;
    metrics.push_back (deviation);
    metrics.push_back (flag (p + "ZeroCalibrated", (state & zeroCalibration) != 0));
    metrics.push_back (flag (p + "SpanCalibrated", (state & spanCalibration) != 0));
    // Aliases: the terminal's 1..4, then eleven a platform, in cell order.
    for (std::size_t i = 0; i < metrics.size(); ++i)
        metrics[i].alias = 5 + (slot - 1) * platformMetricCount + i;
    return metrics;
}

std::vector<uint8_t> EdgeNode::birth (const std::vector<Metric>& metrics, uint64_t bdSeq, uint64_t timestampMs)
{
    auto payload = newPayload (timestampMs);
    payload->has_seq = true;
    payload->seq = 0;
    seq = 0;
    const std::size_t room = sizeof payload->metrics / sizeof payload->metrics[0];
    // The 2 are bdSeq and the rebirth flag, added ahead of the caller's metrics. The check must
    // come before any fill, because metrics_count++ indexes a fixed array without a bound.
    if (metrics.size() + 2 > room)
        return {};
    addBdSeq (*payload, bdSeq, timestampMs);
    fill (payload->metrics[payload->metrics_count++], flag (rebirthName, false), true, timestampMs);
    for (const auto& metric : metrics)
        fill (payload->metrics[payload->metrics_count++], metric, true, timestampMs);
    return encode (*payload);
}

std::vector<uint8_t> EdgeNode::data (const std::vector<Metric>& metrics, uint64_t timestampMs)
{
    auto payload = newPayload (timestampMs);
    const std::size_t room = sizeof payload->metrics / sizeof payload->metrics[0];
    if (metrics.size() > room)
        return {};
    // Advanced after the room check, so a message refused for its size uses up no number. After
    // 255 comes 256 % 256 = 0.
    seq = (seq + 1) % 256;
    payload->has_seq = true;
    payload->seq = seq;
    for (const auto& metric : metrics)
        fill (payload->metrics[payload->metrics_count++], metric, false, timestampMs);
    return encode (*payload);
}

// Static and without a seq, so it can be built before any birth and leaves the node's numbering
// alone.
std::vector<uint8_t> EdgeNode::death (uint64_t bdSeq, uint64_t timestampMs)
{
    auto payload = newPayload (timestampMs);
    addBdSeq (*payload, bdSeq, timestampMs);
    return encode (*payload);
}

bool EdgeNode::asksRebirth (const uint8_t* bytes, std::size_t size)
{
    auto payload = newPayload (0);
    auto stream = pb_istream_from_buffer (bytes, size);
    // pb_decode resets the struct to its defaults first, so the timestamp given to newPayload has
    // no effect. Bytes that do not decode count as no request.
    if (! pb_decode (&stream, zet_sparkplug_Payload_fields, payload.get()))
        return false;
    for (pb_size_t i = 0; i < payload->metrics_count; ++i)
    {
        const auto& metric = payload->metrics[i];
        // Matched by name, as the birth gives this metric no alias. The first boolean metric of
        // that name decides, even if it is false.
        if (metric.has_name && std::strcmp (metric.name, rebirthName) == 0 && metric.which_value == zet_sparkplug_Payload_Metric_boolean_value_tag)
            return metric.value.boolean_value;
    }
    return false;
}
} // namespace gateway::sparkplug

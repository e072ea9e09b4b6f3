/*
 * Plays the terminal's side of the line: it sends configuration images, takes command frames and
 * answers journal requests, with faults mixed in as the options ask. received() feeds raw bytes to
 * the CommandFrameReader, and handleCommand decides for each complete frame whether it reaches the
 * TerminalModel. tick() advances the model and queues images. Images and journal answers alike
 * pass through queueFrame into one queue of timed chunks. The methods take the time from the
 * caller as nowMs, and the model's time only moves forward.
 */
#include "simulator/SimulatorEngine.h"

#include "wire/ByteOrder.h"
#include "wire/CommandBlock.h"
#include "wire/Commands.h"
#include "wire/Protocol.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

namespace zet::sim
{
namespace
{
// An image with its header, the unit in which tick measures how full the queue is.
constexpr std::size_t imageFrameSize = frameHeaderSize + configurationImageSize;

// The high half of each byte comes first: 0x3F becomes "3f".
std::string toHex (const uint8_t* bytes, std::size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text (count * 2, '0');
    for (std::size_t i = 0; i < count; ++i)
    {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 0x0F];
    }
    return text;
}

bool isRoutedType (uint8_t type)
{
    return inboundPayloadLength (type) != 0;
}
} // namespace

// ---- Trace ------------------------------------------------------------------------

TraceWriter::TraceWriter (const std::string& path)
{
    if (! path.empty())
        file = std::fopen (path.c_str(), "w");
}

TraceWriter::~TraceWriter()
{
    if (file != nullptr)
        std::fclose (file);
}

// Flushed line by line, so the trace can be read while the simulator runs and is complete up to
// the last line if it ends abruptly. If the path could not be opened, file is null and lines are
// dropped.
void TraceWriter::write (const std::string& jsonLine)
{
    if (file == nullptr)
        return;
    std::fputs (jsonLine.c_str(), file);
    std::fputc ('\n', file);
    std::fflush (file);
}

// ---- Inbound command frames ----------------------------------------------------------

void CommandFrameReader::append (const uint8_t* bytes, std::size_t count)
{
    // Bytes may arrive cut at any point, even inside a header; next() puts frames together from
    // what has gathered here.
    pending.insert (pending.end(), bytes, bytes + count);
}

// Takes the oldest complete frame out of pending, or returns false when more bytes are needed. The
// CRC is not looked at here but in handleCommand, so a frame with a bad CRC is still taken out
// whole.
bool CommandFrameReader::next (Frame& frame)
{
    std::size_t start = 0;
    bool found = false;
    while (start + frameHeaderSize <= pending.size())
    {
        const uint8_t* p = pending.data() + start;
        if (std::memcmp (p, frameMarker, sizeof (frameMarker)) == 0 && isCommandType (p[3]))
        {
            found = true;
            break;
        }
        ++start;
    }
    // Keep a possibly incomplete header at the end for the next bytes.
    if (! found)
    {
        // Each position with a whole header's length after it has been tested, so only the last
        // frameHeaderSize - 1 bytes can still begin one. If fewer are pending, all of them stay.
        const std::size_t keep = std::min<std::size_t> (pending.size(), frameHeaderSize - 1);
        pending.erase (pending.begin(), pending.end() - static_cast<std::ptrdiff_t> (keep));
        return false;
    }
    // Drops the junk before the header. If the block is still incomplete, the header stays at the
    // front and the next call finds it at position 0.
    pending.erase (pending.begin(), pending.begin() + static_cast<std::ptrdiff_t> (start));
    if (pending.size() < frameHeaderSize + commandBlockSize)
        return false;
    frame.type = pending[3];
    std::memcpy (frame.block, pending.data() + frameHeaderSize, commandBlockSize);
    pending.erase (pending.begin(), pending.begin() + static_cast<std::ptrdiff_t> (frameHeaderSize + commandBlockSize));
    return true;
}

// ---- Engine -----------------------------------------------------------------------

SimulatorEngine::SimulatorEngine (const SimulatorOptions& o, TerminalModel& m, TraceWriter& t)
    : options (o), model (m), trace (t), random (o.seed ^ 0x5EED5EEDu), lossRandom (o.seed ^ 0x1055A115u)
{
}

std::size_t SimulatorEngine::answersHeld() const
{
    // An answer cut into pieces counts once, because queueFrame marks only its last chunk.
    return static_cast<std::size_t> (std::count_if (queue.begin(), queue.end(), [] (const OutputChunk& c) { return c.endsAnswer; }));
}

// Garbage chunks count too, so they also weigh against the limits in tick.
std::size_t SimulatorEngine::queuedBytes() const
{
    std::size_t total = 0;
    for (const auto& chunk : queue)
        total += chunk.bytes.size();
    return total;
}

// The window is given in seconds and excludes its end: silenceAfter 10 and silenceFor 5 are silent
// from 10000 ms until just before 15000 ms. A negative silenceAfter switches it off.
bool SimulatorEngine::silent (int64_t nowMs) const
{
    const auto& f = options.faults;
    return f.silenceAfter >= 0 && nowMs >= f.silenceAfter * 1000 && nowMs < (f.silenceAfter + f.silenceFor) * 1000;
}

// Looking at the front chunk is enough, because queueFrame never gives a chunk an earlier time
// than the one before it. Without a rate there is no image schedule, so the next look comes after
// 1 ms. A time already past becomes nowMs.
int64_t SimulatorEngine::nextWakeMs (int64_t nowMs) const
{
    int64_t wake = options.rate > 0 ? nextImageMs : nowMs + 1;
    if (! queue.empty())
        wake = std::min (wake, queue.front().notBeforeMs);
    return std::max (wake, nowMs);
}

void SimulatorEngine::tick (int64_t nowMs)
{
    // Done before the returns below, so the model keeps time even when no image is due.
    if (nowMs > modelMs)
    {
        model.advance (nowMs - modelMs);
        modelMs = nowMs;
    }
    if (options.rate > 0)
    {
        if (nowMs < nextImageMs)
            return;
        const auto period = static_cast<int64_t> (1000.0 / options.rate);
        // A short delay is made up, a long one is not. At 5 images a second the period is 200 ms:
        // an image due at 1000 but handled at 1050 puts the next at 1200; handled at 1300, it puts
        // the next at 1500, so no burst follows. The floor of 1 keeps the schedule moving when a
        // rate above 1000 makes the period 0.
        nextImageMs = nowMs - nextImageMs > period ? nowMs + period : nextImageMs + std::max<int64_t> (period, 1);
        // A line that cannot take the images as fast as asked drops the surplus.
        if (queuedBytes() > 2 * imageFrameSize)
        {
            // nextImageMs has already moved on, so the dropped image is not tried again before the
            // next due time.
            ++imagesSkipped;
            return;
        }
    }
    else if (queuedBytes() >= imageFrameSize)
        return;
    // During the silence the schedule and the model go on; only the image is left out.
    if (! silent (nowMs))
        queueImage (nowMs);
}

void SimulatorEngine::queueImage (int64_t nowMs)
{
    std::vector<uint8_t> payload (configurationImageSize);
    model.buildImage (payload.data());
    ++imagesSent;
    std::string fault;
    // imagesSent already includes this image, so badCrcEvery 3 damages images 3, 6 and 9. The bit
    // is flipped after the image is built and nothing seals it again, so content and CRC disagree.
    if (options.faults.badCrcEvery != 0 && imagesSent % options.faults.badCrcEvery == 0)
    {
        payload[866] ^= 0x01;
        fault = "bad-crc";
    }
    queueFrame (ConfigurationImage, std::move (payload), nowMs, fault, -1);
}

void SimulatorEngine::received (const uint8_t* bytes, std::size_t count, int64_t nowMs)
{
    reader.append (bytes, count);
    CommandFrameReader::Frame frame {};
    // One read may complete several frames, so the loop runs until only an unfinished rest is
    // left.
    while (reader.next (frame))
        handleCommand (frame, nowMs);
}

// Exactly one outcome holds, tested in this order: lost, bad CRC, ignored, applied. Only the last
// reaches the model. commandsReceived counts all but the lost ones, so it includes those with a
// bad CRC and the ignored ones.
void SimulatorEngine::handleCommand (const CommandFrameReader::Frame& frame, int64_t nowMs)
{
    const auto listed = [&frame] (const std::vector<uint8_t>& types) {
        return std::find (types.begin(), types.end(), frame.type) != types.end();
    };
    // Lost on the line: the terminal never sees it (the trace still shows what came).
    const bool lost = listed (options.faults.dropCommands);
    if (! lost)
        ++commandsReceived;
    const bool crcOk = payloadCrcMatches (frame.block, commandBlockSize);
    const bool ignored = ! lost && crcOk && listed (options.faults.ignoreCommands);
    CommandEffect effect;
    std::string fault;
    if (lost)
    {
        ++commandsLost;
        effect.text = "lost on the line (fault drop)";
        fault = "drop";
    }
    else if (! crcOk)
    {
        ++commandsDropped;
        effect.text = "dropped: bad CRC";
    }
    else if (ignored)
    {
        ++commandsIgnored;
        effect.text = "ignored (fault ignore)";
        fault = "ignore";
    }
    else
    {
        // Brings the model up to nowMs before the command acts on it. An image that is due now is
        // queued by this tick and so shows the state before the command.
        if (nowMs > modelMs)
            tick (nowMs);
        effect = model.apply (frame.type, frame.block);
    }
    if (trace.isOpen())
    {
        nlohmann::json extra = nlohmann::json::object();
        if (frame.type == ReadJournalRecord)
            extra["record"] = le::get16 (frame.block + commandField::journalValue);
        extra["effect"] = effect.text;
        extra["applied"] = effect.applied;
        if (! fault.empty())
            extra["fault"] = fault;
        // Written before the answer is queued, so a request stands ahead of its answer in the
        // trace.
        traceFrame ("rx", frame.type, frame.block, commandBlockSize, nowMs, std::move (extra));
    }
    if (crcOk && ! lost && ! ignored && frame.type == ReadJournalRecord)
        answerJournalRequest (le::get16 (frame.block + commandField::journalValue), nowMs);
}

// A request stopped by one of the checks still counts in journalRequests, so with dropJournalEvery
// 4 it is requests 4, 8 and 12 that go unanswered, whatever happened to those between.
void SimulatorEngine::answerJournalRequest (uint16_t number, int64_t nowMs)
{
    ++journalRequests;
    const auto& f = options.faults;
    if (f.dropJournalEvery != 0 && journalRequests % f.dropJournalEvery == 0)
    {
        traceEvent (nowMs, "journal request " + std::to_string (number) + " left unanswered (fault drop-journal)");
        return;
    }
    const auto& timing = options.timing;
    if (timing.queueLimit != 0 && answersHeld() >= timing.queueLimit)
    {
        traceEvent (nowMs, "journal request " + std::to_string (number) + " dropped: " + std::to_string (timing.queueLimit) + " held (queue)");
        return;
    }
    // Drawn from lossRandom, so it does not advance random, which decides on garbage and cuts.
    // With a share of 0 nothing is drawn at all.
    if (timing.lostShare > 0 && std::bernoulli_distribution (timing.lostShare) (lossRandom))
    {
        traceEvent (nowMs, "journal answer " + std::to_string (number) + " lost (lose-answers)");
        return;
    }
    std::vector<uint8_t> payload (journalPayloadSize);
    if (! model.buildJournalRecord (number, payload.data()))
        return;
    ++journalAnswers;
    std::string fault;
    int sentNumber = number;
    if (f.wrongRecordEvery != 0 && journalAnswers % f.wrongRecordEvery == 0)
    {
        // The cast wraps in 16 bits, so 65535 is followed by 0. The payload has to be sealed again
        // below because its content changes.
        sentNumber = static_cast<uint16_t> (number + 1);
        le::put16 (payload.data() + 532, static_cast<uint16_t> (sentNumber));
        sealPayload (payload.data(), journalPayloadSize);
        fault = "wrong-record";
    }
    // Comes after the count of answers: journalAnswers includes records held back by the silence,
    // recordsSent only those queued.
    if (silent (nowMs))
        return;
    ++recordsSent;
    queueFrame (JournalRecord, std::move (payload), nowMs, fault, sentNumber, timing.answerLatencyMs);
}

// Junk for the line between two frames: random bytes, now and then a header of
// a type nobody routes. Never a header of type 10 or 14, also not together with
// the end of the frame before, because such a header would swallow the next frame.
std::vector<uint8_t> SimulatorEngine::garbageAfter (const std::vector<uint8_t>& lastSent)
{
    std::uniform_int_distribution<int> byte (0, 255);
    std::vector<uint8_t> junk (static_cast<std::size_t> (std::uniform_int_distribution<int> (1, 40) (random)));
    for (auto& b : junk)
        b = static_cast<uint8_t> (byte (random));
    if (std::bernoulli_distribution (0.3) (random))
    {
        const uint8_t fakeHeader[] = { 0xFF, 0xAA, 0x55, 0x02 };
        junk.insert (junk.begin(), fakeHeader, fakeHeader + 4);
    }
    std::vector<uint8_t> joined (lastSent);
    // The end of the frame before is put in front, so a header formed across the border is found
    // too. If that frame ends in FF and the junk starts with AA 55 0A, the 0A, type 10, becomes
    // 02.
    joined.insert (joined.end(), junk.begin(), junk.end());
    for (std::size_t k = 0; k + 3 < joined.size(); ++k)
        if (std::memcmp (&joined[k], frameMarker, 3) == 0 && isRoutedType (joined[k + 3]))
            joined[k + 3] = 0x02;
    // queueFrame passes at most three bytes of the last frame and the loop changes the fourth byte
    // or a later one, so only junk was altered. The frame's bytes are cut off again here.
    return { joined.end() - static_cast<std::ptrdiff_t> (junk.size()), joined.end() };
}

// The payload goes out as given, so it must be sealed, or damaged on purpose, before the call. A
// negative record means that the trace line gets no record number.
void SimulatorEngine::queueFrame (uint8_t type, std::vector<uint8_t> payload, int64_t nowMs, const std::string& fault, int record,
                                  int64_t delayMs)
{
    std::vector<uint8_t> frame (frameHeaderSize + payload.size());
    assembleFrame (static_cast<packetType> (type), payload.data(), static_cast<uint16_t> (payload.size()), frame.data(), frame.size());

    const bool answer = type == JournalRecord;
    // Never earlier than the last queued chunk, which keeps the queue in time order. If that chunk
    // is due at 500, a frame queued at 450 without delay also gets 500, so a delayed journal
    // answer holds back the images queued after it.
    int64_t at = queue.empty() ? nowMs + delayMs : std::max (nowMs + delayMs, queue.back().notBeforeMs);
    std::size_t garbageBytes = 0;
    if (options.faults.garbage && std::bernoulli_distribution (0.5) (random))
    {
        queue.push_back ({ garbageAfter (lastFrameTail), at });
        garbageBytes = queue.back().bytes.size();
    }
    // Must follow garbageAfter, which needs the tail of the frame before, and precede the move of
    // this frame into the queue. Three bytes are enough, as a header whose type byte lies in the
    // junk has at most three bytes ahead of it.
    lastFrameTail.assign (frame.end() - 3, frame.end());

    if (trace.isOpen())
    {
        nlohmann::json extra = nlohmann::json::object();
        if (! fault.empty())
            extra["fault"] = fault;
        if (record >= 0)
            extra["record"] = record;
        if (garbageBytes != 0)
            extra["garbageBefore"] = garbageBytes;
        // The line bears the time of queueing, not the time in at, and shows the payload without
        // its header.
        traceFrame ("tx", type, payload.data(), payload.size(), nowMs, std::move (extra));
    }

    if (! options.faults.split)
    {
        queue.push_back ({ std::move (frame), at, answer });
        return;
    }
    // Two or three pieces, cut at random points, 1..4 ms apart.
    std::vector<std::size_t> cuts;
    const int pieces = std::uniform_int_distribution<int> (2, 3) (random);
    for (int i = 1; i < pieces; ++i)
        cuts.push_back (std::uniform_int_distribution<std::size_t> (1, frame.size() - 1) (random));
    std::sort (cuts.begin(), cuts.end());
    cuts.push_back (frame.size());
    std::size_t from = 0;
    for (std::size_t cut : cuts)
    {
        // Equal cuts would give an empty piece: cuts at 200, 200 and 600 in a frame of 600 bytes
        // leave two pieces, 0 to 200 and 200 to 600.
        if (cut <= from)
            continue;
        queue.push_back ({ std::vector<uint8_t> (frame.begin() + static_cast<std::ptrdiff_t> (from), frame.begin() + static_cast<std::ptrdiff_t> (cut)), at });
        at += std::uniform_int_distribution<int> (1, 4) (random);
        from = cut;
    }
    // The last cut is the frame's end, beyond every random one, so the back of the queue is this
    // frame's final piece. Marking only that one lets answersHeld count the answer until its last
    // byte has left the queue.
    queue.back().endsAnswer = answer;
}

// The caller's extra fields come in with line and the common ones are added to them.
// nlohmann::json sorts the keys by name, so the order of these statements does not show in the
// output.
void SimulatorEngine::traceFrame (const char* direction, uint8_t type, const uint8_t* payload, std::size_t length,
                                  int64_t nowMs, nlohmann::json line)
{
    line["t"] = nowMs;
    line["dir"] = direction;
    line["type"] = type;
    const auto* info = packetInfo (type);
    // A type that packetInfo does not know is still traced, under the name "unknown".
    line["name"] = info != nullptr ? info->name : "unknown";
    line["hex"] = toHex (payload, length);
    line["crcOk"] = payloadCrcMatches (payload, length);
    trace.write (line.dump());
}

void SimulatorEngine::traceEvent (int64_t nowMs, const std::string& event)
{
    if (trace.isOpen())
        trace.write (nlohmann::json { { "t", nowMs }, { "dir", "event" }, { "event", event } }.dump());
}

std::string SimulatorEngine::summaryLine (int64_t nowMs) const
{
    const TerminalClock c = model.clock();
    char text[256];
    // Time is given in whole seconds, so 1999 ms prints as 1. A text longer than the buffer is cut
    // at 255 characters.
    std::snprintf (text, sizeof (text),
                   "t=%llds images=%llu skipped=%llu commands=%llu bad-crc=%llu ignored=%llu lost=%llu journal: %zu records, %llu/%llu requests answered; clock %04u-%02u-%02u %02u:%02u:%02u",
                   static_cast<long long> (nowMs / 1000), static_cast<unsigned long long> (imagesSent),
                   static_cast<unsigned long long> (imagesSkipped), static_cast<unsigned long long> (commandsReceived),
                   static_cast<unsigned long long> (commandsDropped), static_cast<unsigned long long> (commandsIgnored),
                   static_cast<unsigned long long> (commandsLost), model.journalCount(),
                   static_cast<unsigned long long> (journalAnswers), static_cast<unsigned long long> (journalRequests),
                   c.year, c.month, c.day, c.hours, c.minutes, c.seconds);
    return text;
}
} // namespace zet::sim

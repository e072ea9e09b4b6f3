#pragma once

#include "link/LinkStats.h"
#include "link/Ringbuffer.h"
#include "wire/ConfigurationLayout.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

// The one reader of the session's ring of status images. Every image is taken
// off the ring once, whichever page is shown: its CRC is checked, a damaged one
// is counted (imageCrcFailures) and the newest valid one is kept. The pages read
// what it took instead of the ring: a page that let the images go, or counted
// them by itself, left the damage of the images that came while it was shown
// uncounted. take() runs on the message thread, like the rest of the session;
// taken() and hasNewerThan() may be asked from any thread (a page's thread
// deciding whether it has work).
class ImageIntake
{
public:
    ImageIntake (ByteRing& imageRing, LinkStats& linkStats);
    ImageIntake (const ImageIntake&) = delete;
    ImageIntake& operator= (const ImageIntake&) = delete;

    // Takes the whole images the ring holds, in order, and stops after a damaged
    // one: the images behind it wait for the next take, so that a page taking once
    // a cycle has a cycle with the damage alone (the Control page's lamp turns,
    // nothing new is shown). Returns how many it took.
    std::size_t take();
    // Takes until the ring holds no whole image.
    void takeAll();

    // How many images were taken, damaged ones included: a page keeps the number it has seen.
    uint64_t taken() const { return takenCount.load (std::memory_order_acquire); }
    // The number of the newest valid image, counted as taken() counts (0: none yet).
    uint64_t lastValidNumber() const { return validNumber; }
    // The newest valid image; nothing before the first.
    const std::optional<configuration_t>& lastValid() const { return newestValid; }

    // From any thread: whether a reader that has seen `seen` images has something
    // new, an image taken since or a whole one still on the ring.
    bool hasNewerThan (uint64_t seen) const;

private:
    ByteRing& ring;
    LinkStats& stats;
    std::atomic<uint64_t> takenCount { 0 };
    uint64_t validNumber = 0;
    std::optional<configuration_t> newestValid;
};

// What one page has seen of the intake. Made with its page, it reports the images
// taken from then on and those still on the ring: what the page would have found
// on the ring itself.
class ImageReader
{
public:
    explicit ImageReader (ImageIntake& intake);

    struct News
    {
        uint64_t images = 0;                       // taken since the last look, damaged ones included
        const configuration_t* newValid = nullptr; // the newest valid image among them; nullptr: none
    };

    // On the message thread: takes what the ring holds (ImageIntake::take) and
    // tells what came since the last look.
    News takeNew();
    // From the page's thread: whether takeNew would find something.
    bool hasNew() const { return intake.hasNewerThan (seen.load (std::memory_order_acquire)); }

private:
    ImageIntake& intake;
    // Written on the message thread by takeNew, read by the page's thread in hasNew.
    std::atomic<uint64_t> seen;
};

/*
 * Cuts the byte ring into numbered status images: take() checks each one in order, and an
 * ImageReader compares those numbers with the last it saw to tell what is new.
 */
#include "link/ImageIntake.h"

#include "wire/ImageFields.h"

ImageIntake::ImageIntake (ByteRing& imageRing, LinkStats& linkStats) : ring (imageRing), stats (linkStats)
{
}

std::size_t ImageIntake::take()
{
    std::size_t count = 0;
    uint8_t bytes[configurationImageSize];
    while (ring.bytesHeld() >= configurationImageSize)
    {
        ring.readBlock (bytes, configurationImageSize);
        ++count;
        const uint64_t number = takenCount.load (std::memory_order_relaxed) + 1;
        configuration_t image;
        const bool valid = readValidImage (bytes, image);
        if (valid)
        {
            newestValid = image;
            validNumber = number;
        }
        else
            ++stats.imageCrcFailures;
        // The release store follows the work on the image and pairs with the acquire load in
        // taken().
        takenCount.store (number, std::memory_order_release);
        if (! valid)
            break;
    }
    return count;
}

void ImageIntake::takeAll()
{
    // A damaged image ends take() early with a nonzero count, so only 0 means that no whole image
    // is left.
    while (take() != 0)
    {
    }
}

bool ImageIntake::hasNewerThan (uint64_t seen) const
{
    return taken() != seen || ring.bytesHeld() >= configurationImageSize;
}

ImageReader::ImageReader (ImageIntake& intakeToRead) : intake (intakeToRead), seen (intakeToRead.taken())
{
}

ImageReader::News ImageReader::takeNew()
{
    intake.take();
    News news;
    const uint64_t before = seen.load (std::memory_order_relaxed);
    news.images = intake.taken() - before;
    // Seen 5, then 6 valid and 7 damaged: images is 2 and newValid points at image 6, held inside
    // the intake until a later valid one overwrites it.
    if (intake.lastValidNumber() > before)
        news.newValid = &*intake.lastValid();
    seen.store (intake.taken(), std::memory_order_release);
    return news;
}

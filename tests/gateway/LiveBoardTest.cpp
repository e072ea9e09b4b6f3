/*
 * Checks how the board passes images between threads: one thread publishes while another waits for
 * an image number above the one it already knows. A wait returns true for a newer image and false
 * when its time runs out or the board is closed.
 */
#include "gateway/LiveBoard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
configuration_t imageWithMass (int32_t grams)
{
    configuration_t image {};
    image.platforms[0].currentMass = grams;
    return image;
}
} // namespace

TEST (LiveBoard, AWaiterWakesOnTheNextImageAndTheViewHoldsIt)
{
    gateway::LiveBoard board;
    EXPECT_FALSE (board.view().image.has_value());
    EXPECT_FALSE (board.waitNewerThan (0, 10));

    std::thread publisher ([&] {
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        board.publishImage (imageWithMass (1500), 42);
    });
    // Holds whichever thread is first: the wait compares numbers, so an image published before it
    // began, number 1 against 0, counts as well.
    EXPECT_TRUE (board.waitNewerThan (0, 10000));
    publisher.join();

    const auto view = board.view();
    ASSERT_TRUE (view.image.has_value());
    const int32_t mass = view.image->platforms[0].currentMass; // a packed field: read by value
    EXPECT_EQ (mass, 1500);
    EXPECT_EQ (view.imageNumber, 1u);
    EXPECT_EQ (view.imageSteadyMs, 42);
    EXPECT_TRUE (view.portOpen);

    board.setPortOpen (false);
    EXPECT_FALSE (board.view().portOpen);
    EXPECT_TRUE (board.view().image.has_value()) << "the last image stays for the servers to tell its age";
}

TEST (LiveBoard, CloseWakesEveryWaiterAtOnce)
{
    gateway::LiveBoard board;
    std::thread closer ([&] {
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        board.close();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE (board.waitNewerThan (0, 60000));
    // Half the wait's own limit of 60 s, so a wait that merely timed out would fail here.
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (30));
    closer.join();
    EXPECT_TRUE (board.closed());
}

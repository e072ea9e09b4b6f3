// The charts' and the link page's texts for people keep the team's convention:
// the pointer's time, the axes' figures, the frame monitor's times and the
// link's age.
#include "models/ChartLogic.h"
#include "models/LinkHealthLogic.h"
#include "support/TextConvention.h"

#include <gtest/gtest.h>

using zet::test::conventionBreaks;
using zet::test::isPeoplesDateAndTime;

TEST (TextConvention, ChartAndLinkTextsKeepIt)
{
    EXPECT_TRUE (isPeoplesDateAndTime (pointerTimeText (1797502530.0))) << pointerTimeText (1797502530.0);
    for (const double value : { 20000.001, -0.5, 12.0, 0.125 })
        EXPECT_EQ (conventionBreaks (decimalCommaFigure (value, 3)), "") << decimalCommaFigure (value, 3);
    for (const double step : { 1.0, 60.0, 3600.0 })
        EXPECT_EQ (conventionBreaks (timeTickText (1797502530.0, step)), "") << timeTickText (1797502530.0, step);
    EXPECT_EQ (timeTickText (1797502530.0, 86400.0), "17.12") << "a day of the axis, ДД.ММ";
    EXPECT_TRUE (frameTimeText (1'797'502'530'123).endsWith (",123")) << frameTimeText (1'797'502'530'123);
    for (const uint32_t ms : { 0u, 999u, 1'500u, 65'000u, 3'700'000u })
        EXPECT_EQ (conventionBreaks (sinceLastImageText (0, ms).toStdString()), "") << sinceLastImageText (0, ms);
    for (std::size_t p = 0; p < platformCount; ++p)
        EXPECT_EQ (conventionBreaks (platformName (p)), "");
}

/*
 * Checks which settings folder is chosen for given values of the two variables and the account's
 * home. The values and the database lookup are passed in as arguments, so the table needs no
 * change to the real environment. An unset variable (nullopt) and an empty one are separate rows
 * with the same outcome.
 */
#include "platform/SettingsFolder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace
{
// XDG_CONFIG_HOME when it is absolute, else HOME when it is absolute, else the account's
// home from the user database; always .../zet-configurator.
TEST (SettingsFolder, FollowsTheDesktopConventionWithTheUserDatabaseAsLastResort)
{
    using Text = std::optional<std::string>;
    struct Case
    {
        Text xdgConfigHome, home;
        std::string expected;
    };
    const Case cases[] {
        { "/xdg", "/home/u", "/xdg/zet-configurator" },
        { "/xdg/", std::nullopt, "/xdg/zet-configurator" },
        { std::nullopt, "/home/u", "/home/u/.config/zet-configurator" },
        { "", "/home/u/", "/home/u/.config/zet-configurator" },
        { "relative/xdg", "/home/u", "/home/u/.config/zet-configurator" },
        { std::nullopt, std::nullopt, "/account/.config/zet-configurator" },
        { std::nullopt, "", "/account/.config/zet-configurator" },
        { "xdg", "home", "/account/.config/zet-configurator" },
    };
    for (const auto& c : cases)
    {
        int databaseLookups = 0;
        const auto folder = zet::settingsFolderFor (c.xdgConfigHome, c.home, [&] { ++databaseLookups; return std::string ("/account"); });
        EXPECT_EQ (folder, c.expected) << "XDG_CONFIG_HOME=" << c.xdgConfigHome.value_or ("(unset)") << " HOME=" << c.home.value_or ("(unset)");
        // rfind from position 0 matches only at the start, so one lookup is expected exactly when
        // the result begins with /account, and none when a variable decided.
        EXPECT_EQ (databaseLookups, c.expected.rfind ("/account", 0) == 0 ? 1 : 0);
    }
    // A home of "/" must not give "//.config".
    EXPECT_EQ (zet::settingsFolderFor (std::nullopt, std::nullopt, [] { return std::string ("/"); }), "/.config/zet-configurator");
}
} // namespace

/*
 * Checks which base directory FindXdgDirectory picks and which path components it puts below it,
 * for a given variable value and home directory.
 */
#include "core/xdg_directory.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// An empty optional stands for an unset variable, which is a different input from one set to an
// empty string.
struct Case {
    std::optional<std::string_view> set;
    std::optional<std::string_view> home;
    std::optional<XdgDirectory> found;
};

class XdgDirectories : public testing::TestWithParam<Case> {};

TEST_P(XdgDirectories, FollowTheRules) {
    const std::optional<XdgDirectory> found = FindXdgDirectory(GetParam().set, GetParam().home, ".local/state");
    // Stops the test on a mismatch, so the dereferences below run only when both sides hold a
    // value.
    ASSERT_EQ(found.has_value(), GetParam().found.has_value());
    if (!found) return;
    EXPECT_EQ(found->base, GetParam().found->base);
    EXPECT_EQ(found->below, GetParam().found->below);
}

using Below = std::vector<std::string>;

// An absolute first value gets only "qev-uart" below it; the fallback to home also adds ".local"
// and "state". With no absolute path in either, nothing is found.
INSTANTIATE_TEST_SUITE_P(
    Places, XdgDirectories,
    testing::Values(Case{"/var/state", "/home/ann", XdgDirectory{"/var/state", Below{"qev-uart"}}},
                    Case{std::nullopt, "/home/ann", XdgDirectory{"/home/ann", Below{".local", "state", "qev-uart"}}},
                    // A relative or empty value is ignored, as the rules say.
                    Case{"state", "/home/ann", XdgDirectory{"/home/ann", Below{".local", "state", "qev-uart"}}},
                    Case{"", "/", XdgDirectory{"/", Below{".local", "state", "qev-uart"}}},
                    Case{std::nullopt, std::nullopt, std::nullopt}, Case{std::nullopt, "", std::nullopt},
                    Case{std::nullopt, "home/ann", std::nullopt}));

}  // namespace
}  // namespace host

/*
 * Checks open_cleaner, which starts a browser on its data-clearing page or sends Safari a
 * keystroke script, and returns whether that worked plus an optional message. FakePrograms
 * replaces PATH for its lifetime. add registers a recording program with an exit code, args
 * returns what it was started with and ran tells whether it started. Profile names are checked
 * before anything runs.
 */
#include "scanner/browser/open.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_tools.hpp"
#include "support/temp_home.hpp"

namespace brindle::scanner::browser::open {
namespace {

namespace fs = std::filesystem;
using models::BrowserCleanerRequest;
using models::BrowserCleanerResult;
using models::BrowserKind;

// The stand-in programs on the search path while the object lives.
class FakePrograms : public testing::FakeTools {
  public:
    // The FakeTools base is constructed before path_, so search_path can already be called in
    // path_'s initializer. Tests pass alone=true where a program that was not added must fail to
    // start.
    explicit FakePrograms(bool alone = false) : path_("PATH", search_path(alone)) {}

  private:
    testing::ScopedEnv path_;
};

// Success with no message, expected from each browser launch that starts.
const BrowserCleanerResult kOpened{true, std::nullopt};

TEST(OpenCleaner, ChromiumBrowsersStartOnTheirClearDataPage) {
    struct Case {
        BrowserKind kind;
        std::string program;
        std::string page;
    };
    const std::vector<Case> cases = {
        {BrowserKind::Chrome, "google-chrome", "chrome://settings/clearBrowserData"},
        {BrowserKind::Edge, "microsoft-edge", "edge://settings/clearBrowsingData"},
        {BrowserKind::Brave, "brave-browser", "brave://settings/clearBrowserData"},
        {BrowserKind::Vivaldi, "vivaldi", "chrome://settings/clearBrowserData"},
        {BrowserKind::Chromium, "chromium", "chrome://settings/clearBrowserData"},
        {BrowserKind::Opera, "opera", "opera://settings/clearBrowserData"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        FakePrograms programs;
        // A launcher's own status does not count: the launch returns once the browser runs.
        programs.add(c.program, 3);
        // The profile goes first as --profile-directory, then the page.
        EXPECT_EQ(open_cleaner({c.kind, "Profile 2"}), kOpened);
        EXPECT_EQ(programs.args(c.program),
                  (std::vector<std::string>{"--profile-directory=Profile 2", c.page}));
    }
    FakePrograms programs;
    programs.add("google-chrome");
    // With no profile, only the page is passed.
    EXPECT_EQ(open_cleaner({BrowserKind::Chrome, std::nullopt}), kOpened);
    EXPECT_EQ(programs.args("google-chrome"),
              std::vector<std::string>{"chrome://settings/clearBrowserData"});
}

TEST(OpenCleaner, FirefoxStartsOnItsPrivacyPage) {
    FakePrograms programs;
    programs.add("firefox");
    // Firefox takes the profile as -P and its name, then its privacy page.
    EXPECT_EQ(open_cleaner({BrowserKind::Firefox, "work"}), kOpened);
    EXPECT_EQ(programs.args("firefox"),
              (std::vector<std::string>{"-P", "work", "about:preferences#privacy"}));
}

TEST(OpenCleaner, AProgramThatCannotStartNamesWhatWasTried) {
    FakePrograms programs(/*alone=*/true);
    // Failures name the program that was tried and add the system error.
    EXPECT_EQ(
        open_cleaner({BrowserKind::Chrome, std::nullopt}),
        (BrowserCleanerResult{false, "Could not open google-chrome: No such file or directory"}));
    EXPECT_EQ(open_cleaner({BrowserKind::Firefox, "work"}),
              (BrowserCleanerResult{false, "Could not open firefox: No such file or directory"}));
    // Arc has no program of its own here.
    programs.add("arc");
    // Arc is opened by its application path, so the added arc program is not run.
    EXPECT_EQ(open_cleaner({BrowserKind::Arc, std::nullopt}),
              (BrowserCleanerResult{
                  false, "Could not open /Applications/Arc.app: No such file or directory"}));
    EXPECT_FALSE(programs.ran("arc"));
}

TEST(OpenCleaner, AProfileThatIsNotOnePlainFolderNameStartsNothing) {
    FakePrograms programs;
    programs.add("google-chrome");
    programs.add("firefox");
    const BrowserCleanerResult refused{false, "The profile name is not valid."};
    using namespace std::string_literals;
    // Rejected names: a leading dash, a slash, . and .., empty, and an embedded NUL; the s suffix
    // keeps the NUL inside the string instead of ending it.
    for (const std::string& profile :
         {"-x"s, "--incognito"s, "../a"s, "a/b"s, "/abs"s, ""s, "."s, ".."s, "a\0b"s}) {
        SCOPED_TRACE(profile);
        EXPECT_EQ(open_cleaner({BrowserKind::Chrome, profile}), refused);
        EXPECT_EQ(open_cleaner({BrowserKind::Firefox, profile}), refused);
    }
    // Refusal happens before any launch.
    EXPECT_FALSE(programs.ran("google-chrome"));
    EXPECT_FALSE(programs.ran("firefox"));
}

TEST(OpenCleaner, SafariGetsTheEmptyCachesScriptWhateverTheProfile) {
    // The length is asserted first, so a mismatch stops the test before the long text is compared.
    ASSERT_EQ(kSafariScript.size(), 143u);
    EXPECT_EQ(kSafariScript,
              "\ntell application \"Safari\" to activate\ndelay 0.4\n"
              "tell application \"System Events\"\n"
              "    keystroke \"e\" using {option down, command down}\nend tell\n");
    const std::vector<std::string> expected_args{"-e", std::string(kSafariScript)};
    struct Case {
        int exit_code;
        BrowserCleanerResult result;
    };
    const std::vector<Case> cases = {
        {0,
         {true,
          "Sent Empty Caches to Safari. If nothing happened, enable Safari \u2192 Settings \u2192 "
          "Advanced \u2192 Show features for web developers, then try again."}},
        {1,
         {false,
          "Could not send the Empty Caches shortcut. Open Safari \u2192 Settings \u2192 Advanced "
          "\u2192 Show features for web developers, then Develop \u2192 Empty Caches."}},
    };
    for (const Case& c : cases) {
        FakePrograms programs;
        programs.add("osascript", c.exit_code);
        // The profile is ignored for Safari, even -x, which other kinds refuse; exit 0 gives a
        // success note and exit 1 a failure with manual steps.
        EXPECT_EQ(open_cleaner({BrowserKind::Safari, "-x"}), c.result);
        EXPECT_EQ(programs.args("osascript"), expected_args);
    }
    FakePrograms none(/*alone=*/true);
    // Without osascript on the path, the message names AppleScript.
    EXPECT_EQ(open_cleaner({BrowserKind::Safari, std::nullopt}),
              (BrowserCleanerResult{
                  false, "Could not drive Safari via AppleScript: No such file or directory"}));
}

}  // namespace
}  // namespace brindle::scanner::browser::open

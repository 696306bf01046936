// The desktop's location service (fixed position, the application's own permission) and its mail
// composer (the mailto: link), driven with the fake run loop and store.
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeRunLoop.h"
#include "platform/fake/MemorySettings.h"
#include "platform/qt/QtLocationService.h"
#include "platform/qt/QtMailComposer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace velmora;

namespace {

// The table fixes what parsePosition accepts: two decimal numbers with one comma between them,
// surrounding spaces and a leading sign allowed, latitude within ±90 and longitude within ±180
// inclusive. Out-of-range values, another separator, a third field, non-numeric text, nan, inf, an
// overflowing 1e400 and hex all give nullopt.
TEST(QtLocationServiceTest, ReadsAFixedPositionOnlyWhenItIsWhole)
{
    struct Case {
        const char *text;
        std::optional<Coordinate> expected;
    };
    const Case cases[] = {
        {"30.27,120.15", Coordinate{30.27, 120.15}},
        {" 39.9 , 116.4 ", Coordinate{39.9, 116.4}},
        {"-33.87,+151.21", Coordinate{-33.87, 151.21}},
        {"90,180", Coordinate{90, 180}},
        {"90.1,0", std::nullopt},
        {"0,-180.5", std::nullopt},
        {"30.27", std::nullopt},
        {"30.27;120.15", std::nullopt},
        {"30.27,120.15,5", std::nullopt},
        {"北京", std::nullopt},
        {",", std::nullopt},
        {"", std::nullopt},
        {"nan,1", std::nullopt},
        {"inf,1", std::nullopt},
        {"1e400,1", std::nullopt},
        {"0x10,1", std::nullopt},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(QtLocationService::parsePosition(text), expected);
    }
}

struct LocationFixture : ::testing::Test {
    // The fake clock and run loop let each test decide when deferred work runs; the memory store
    // holds the permission between service instances.
    fake::FakeClock clock;
    fake::FakeRunLoop runLoop{clock};
    fake::MemorySettingsStore store;
    // shown collects the alerts passed to the consent presenter, answers the statuses sent by
    // authorizationChanged, and fixes each batch from locationsUpdated.
    std::vector<Alert> shown;
    std::vector<AuthorizationStatus> answers;
    std::vector<std::vector<Position>> fixes;

    QtLocationService make(std::optional<Coordinate> fixed)
    {
        // Builds a service on the shared store with the given fixed coordinate and the second
        // option false, as in the other tests that leave the system source off.
        return QtLocationService(store, runLoop, clock, {fixed, false});
    }
};

TEST_F(LocationFixture, AsksInTheWindowAndKeepsTheAnswer)
{
    struct Case {
        const char *button;
        AuthorizationStatus expected;
        bool askedAgain; // when the user turns the location on in a later run
    };
    // 允许 ends authorized and is not asked again in the next run; 不允许 ends denied and is asked
    // again when requested.
    for (const auto &[button, expected, askedAgain] : {Case{"允许", AuthorizationStatus::authorizedWhenInUse, false},
                                                       Case{"不允许", AuthorizationStatus::denied, true}}) {
        SCOPED_TRACE(button);
        // Cleared so each case starts with no stored permission and no recorded alerts.
        store.values.clear();
        shown.clear();
        answers.clear();
        QtLocationService service(store, runLoop, clock, {Coordinate{30.27, 120.15}, false});
        // The presenter only records the alert; the test presses its buttons by calling their
        // handlers directly.
        service.setConsentPresenter([&](const Alert &alert) { shown.push_back(alert); });
        Token watch = service.authorizationChanged.connect([&](AuthorizationStatus status) { answers.push_back(status); });
        EXPECT_EQ(service.authorizationStatus(), AuthorizationStatus::notDetermined);

        service.requestWhenInUseAuthorization();
        // A second request while the first question is still pending must not add another alert.
        service.requestWhenInUseAuthorization(); // a second request while the question is up
        ASSERT_EQ(shown.size(), 1u) << "one question on screen";
        EXPECT_TRUE(answers.empty()) << "the answer never comes inside the call";

        // Presses the button whose title matches by calling its handler.
        for (const auto &action : shown.front().actions)
            if (action.title == button)
                action.handler();
        EXPECT_EQ(answers, std::vector{expected});
        EXPECT_EQ(service.authorizationStatus(), expected);
        // synchronizations counts the store's flushes, so the answer has reached storage.
        EXPECT_GE(store.synchronizations, 1);

        // Kept for the next run. A permission given is never asked again; a refusal is, when asked for.
        QtLocationService nextRun(store, runLoop, clock, {Coordinate{30.27, 120.15}, false});
        nextRun.setConsentPresenter([&](const Alert &alert) { shown.push_back(alert); });
        EXPECT_EQ(nextRun.authorizationStatus(), expected);
        nextRun.requestWhenInUseAuthorization();
        // shown still holds the first run's alert, so a size of 2 means a new question was shown.
        ASSERT_EQ(shown.size(), askedAgain ? 2u : 1u);
        if (!askedAgain)
            continue;
        EXPECT_EQ(shown.back().title, "允许“澄岚”使用您的位置？");
        for (const auto &action : shown.back().actions)
            if (action.title == "允许")
                action.handler();
        EXPECT_EQ(nextRun.authorizationStatus(), AuthorizationStatus::authorizedWhenInUse);
    }
}

TEST_F(LocationFixture, AStoredValueItNeverWritesMeansNotAskedYet)
{
    // Only integers are read: 4 and 2 map to authorized and denied, matching what the service
    // writes for each answer, while 9, -1, the string "4" and a bool all read as not determined.
    const std::pair<SettingValue, AuthorizationStatus> cases[] = {
        {SettingValue(std::int64_t{4}), AuthorizationStatus::authorizedWhenInUse},
        {SettingValue(std::int64_t{2}), AuthorizationStatus::denied},
        {SettingValue(std::int64_t{9}), AuthorizationStatus::notDetermined},
        {SettingValue(std::int64_t{-1}), AuthorizationStatus::notDetermined},
        {SettingValue(std::string("4")), AuthorizationStatus::notDetermined},
        {SettingValue(true), AuthorizationStatus::notDetermined},
    };
    for (const auto &[stored, expected] : cases) {
        // insert_or_assign overwrites the previous case's value under the same key.
        store.values.insert_or_assign(std::string(QtLocationService::permissionKey), stored);
        EXPECT_EQ(make(std::nullopt).authorizationStatus(), expected);
    }
}

TEST_F(LocationFixture, WithoutADialogNothingIsAskedAndNothingIsStored)
{
    // No consent presenter is set, so the request has nowhere to show its question, and nothing
    // may be written.
    QtLocationService service = make(Coordinate{1, 2});
    service.requestWhenInUseAuthorization();
    EXPECT_EQ(service.authorizationStatus(), AuthorizationStatus::notDetermined);
    EXPECT_TRUE(store.values.empty());
}

TEST_F(LocationFixture, AFixedPositionArrivesAfterEachStartUntilStopped)
{
    QtLocationService service = make(Coordinate{30.27, 120.15});
    EXPECT_TRUE(service.locationServicesEnabled());
    Token watch = service.locationsUpdated.connect([&](const std::vector<Position> &p) { fixes.push_back(p); });

    // The fix is deferred to the run loop; runPending below delivers it.
    service.startUpdatingLocation();
    EXPECT_TRUE(fixes.empty()) << "never inside the call";
    runLoop.runPending();
    ASSERT_EQ(fixes.size(), 1u);
    ASSERT_EQ(fixes[0].size(), 1u);
    EXPECT_EQ(fixes[0][0].coordinate, (Coordinate{30.27, 120.15}));
    // The fix carries the clock's current time.
    EXPECT_EQ(fixes[0][0].timestamp, clock.now());
    EXPECT_GE(fixes[0][0].horizontalAccuracy, 0);
    // The accuracy is checked to lie between 0 and accuracyThreeKilometers.
    EXPECT_LE(fixes[0][0].horizontalAccuracy, accuracyThreeKilometers) << "one fix is enough for a city";

    // Stopped before the fix was delivered: nothing arrives, not even after a later start's fix.
    service.startUpdatingLocation();
    // Stop comes before runPending, so the queued fix must be dropped.
    service.stopUpdatingLocation();
    runLoop.runPending();
    EXPECT_EQ(fixes.size(), 1u);
    service.startUpdatingLocation();
    // Two starts and one run give one fix: the second start replaces the first one's pending
    // delivery, so fixes grows from 1 to 2, not 3.
    service.startUpdatingLocation();
    runLoop.runPending();
    EXPECT_EQ(fixes.size(), 2u) << "a restart replaces the fix still on its way";
}

TEST_F(LocationFixture, WithNeitherAPositionNorASystemSourceLocationIsOff)
{
    // No fixed coordinate and the system source off: the service reports disabled and a start
    // delivers nothing.
    QtLocationService service = make(std::nullopt);
    EXPECT_FALSE(service.locationServicesEnabled());
    Token watch = service.locationsUpdated.connect([&](const std::vector<Position> &p) { fixes.push_back(p); });
    service.startUpdatingLocation();
    runLoop.runPending();
    EXPECT_TRUE(fixes.empty());
}

// The GeoClue plugin loads without GeoClue: a system bus that cannot be reached (as on a machine
// without GeoClue) must read as no source, or "允许" would start a locate that can only fail.
TEST_F(LocationFixture, ASystemSourceThatCannotPositionIsNoSource)
{
    // Points the system bus at a socket path that does not exist, so the system source cannot
    // connect; qputenv changes the process environment, so it stays set for the tests that follow.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/velmora-test-system-bus");
    // The second option set to true turns on the system positioning source.
    QtLocationService service(store, runLoop, clock, {std::nullopt, true});
    std::vector<int> failures;
    Token watch = service.failed.connect([&](int code) { failures.push_back(code); });
    EXPECT_FALSE(service.locationServicesEnabled());
    service.startUpdatingLocation();
    EXPECT_FALSE(service.locationServicesEnabled()) << "asked while updating";
    // Checking whether location is enabled must not emit failed.
    EXPECT_TRUE(failures.empty()) << "asking what a source can do fails no locate";
    service.stopUpdatingLocation();
}

// Each part is percent-encoded. The subject and body encode &, =, @, CR and LF, so "a&cc=..."
// stays a single subject, and the recipient's ? and = are encoded so it cannot start a query.
// Empty parts are left out, several recipients are joined by a comma, and with no recipient the
// link starts "mailto:?".
TEST(QtMailComposerTest, MailtoLinksCarryEveryPartEncoded)
{
    struct Case {
        MailMessage message;
        std::string expected;
    };
    const Case cases[] = {
        {{"联系开发者", {"velmora@tallowmere.invalid"}, ""},
         "mailto:velmora@tallowmere.invalid?subject=%E8%81%94%E7%B3%BB%E5%BC%80%E5%8F%91%E8%80%85"},
        {{"", {"a@b.c"}, ""}, "mailto:a@b.c"},
        {{"Hi", {"a@b.c", "d@e.f"}, "x y"}, "mailto:a@b.c,d@e.f?subject=Hi&body=x%20y"},
        // Nothing in a part can add a header field or a recipient.
        {{"a&cc=evil@x.y", {"a@b.c?bcc=evil@x.y"}, "1\r\n2"},
         "mailto:a@b.c%3Fbcc%3Devil@x.y?subject=a%26cc%3Devil%40x.y&body=1%0D%0A2"},
        {{"", {}, "only a body"}, "mailto:?body=only%20a%20body"},
    };
    for (const auto &[message, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(QtMailComposer::mailtoURL(message), expected);
    }
}

TEST(QtMailComposerTest, TheResultSaysWhetherTheMailProgramCouldBeStarted)
{
    fake::FakeClock clock;
    fake::FakeRunLoop runLoop{clock};
    // The opener reports desktopTakesIt, covering the desktop both accepting and refusing the
    // link.
    for (const bool desktopTakesIt : {true, false}) {
        SCOPED_TRACE(desktopTakesIt);
        std::vector<std::string> opened;
        // The second callable opens the link and answers whether the desktop took it; the third
        // answers canSendMail, as the last check shows.
        QtMailComposer composer(
            runLoop, [&](const std::string &url) { opened.push_back(url); return desktopTakesIt; }, [] { return true; });
        std::vector<MailComposeResult> results;
        composer.present({"联系开发者", {"a@b.c"}, ""}, [&](MailComposeResult result) { results.push_back(result); });
        // The link is opened at once, while the result is posted to the run loop.
        EXPECT_EQ(opened.size(), 1u);
        EXPECT_TRUE(results.empty()) << "the result comes later, on the main loop";
        runLoop.runPending();
        // Never "sent": the mail program, not we, sends it.
        EXPECT_EQ(results, std::vector{desktopTakesIt ? QtMailComposer::handedOver : MailComposeResult::failed});
    }
    // With an empty opener and the availability callable answering false, canSendMail is false.
    EXPECT_FALSE(QtMailComposer(runLoop, {}, [] { return false; }).canSendMail());
}

} // namespace

#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velmora;

TEST(NotificationCenter, DeliversByNameInOrderWithTheObject)
{
    NotificationCenter center;
    std::vector<std::string> seen;
    int a = 0, b = 0;
    center.addObserver(&a, "ping", [&](const Notification &n) { seen.push_back("a:" + std::any_cast<std::string>(n.object)); });
    center.addObserver(&b, "ping", [&](const Notification &) { seen.push_back("b"); });
    center.addObserver(&b, "other", [&](const Notification &) { seen.push_back("other"); });

    center.post("ping", std::string("x"));
    EXPECT_EQ(seen, (std::vector<std::string>{"a:x", "b"}));
}

TEST(NotificationCenter, ObserverRemovedDuringDeliveryIsNotCalled)
{
    // A page that closes another page while handling a notification must not call into it.
    NotificationCenter center;
    int first = 0, second = 0;
    int secondCalls = 0;
    center.addObserver(&first, "n", [&](const Notification &) { center.removeObserver(&second); });
    center.addObserver(&second, "n", [&](const Notification &) { ++secondCalls; });
    center.post("n");
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(center.observerCount(), 1u);
}

TEST(NotificationCenter, ScopeRemovesEveryObserverOfItsOwner)
{
    NotificationCenter center;
    int calls = 0;
    {
        int owner = 0;
        ObserverScope scope(center, &owner);
        scope.observe("a", [&](const Notification &) { ++calls; });
        scope.observe("b", [&](const Notification &) { ++calls; });
        center.post("a");
    }
    center.post("a");
    center.post("b");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(center.observerCount(), 0u);
}

#include "platform/ui/RefreshHeader.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(Signal, ConnectionsEndWithTheirTokenAndDuringEmission)
{
    Signal<int> signal;
    std::vector<int> seen;
    Token second;
    Token first = signal.connect([&](int v) {
        seen.push_back(v);
        second.cancel(); // a slot that ends another one mid-emission
    });
    second = signal.connect([&](int v) { seen.push_back(-v); });
    signal.emit(1);
    EXPECT_EQ(seen, (std::vector<int>{1}));
    first.cancel();
    signal.emit(2);
    EXPECT_EQ(seen, (std::vector<int>{1}));
    EXPECT_EQ(signal.connectionCount(), 0u);
}

TEST(Signal, ATokenOutlivingItsSignalIsHarmless)
{
    Token token;
    {
        Signal<> signal;
        token = signal.connect([] {});
    }
    token.cancel();
    SUCCEED();
}

TEST(View, FadesReportTheEndStateAndTheAnimation)
{
    Label label;
    std::vector<Fade> fades;
    int changes = 0;
    Token a = label.faded.connect([&](const Fade &f) { fades.push_back(f); });
    Token b = label.changed.connect([&] { ++changes; });
    label.setAlpha(0);
    label.fade(1, 1.5, 0.8);
    EXPECT_EQ(label.alpha(), 1);
    ASSERT_EQ(fades.size(), 1u);
    EXPECT_EQ(fades[0].duration, 1.5);
    EXPECT_EQ(fades[0].delay, 0.8);
    label.setText("晴");
    label.setText("晴"); // unchanged: no redraw
    EXPECT_EQ(changes, 3);
}

TEST(RefreshHeader, BeginsOnceRunsTheActionAndShowsTheStateTitle)
{
    RefreshHeader header;
    int actions = 0;
    header.setAction([&] { ++actions; });
    header.setTitle(RefreshHeader::State::idle, "idle");
    header.setTitle(RefreshHeader::State::pulling, "pulling");
    header.setTitle(RefreshHeader::State::refreshing, "refreshing");
    EXPECT_EQ(header.stateLabel.text(), "idle");

    header.pull(true);
    EXPECT_EQ(header.stateLabel.text(), "pulling");
    header.pull(false);
    header.release(); // let go before the threshold: nothing
    EXPECT_EQ(actions, 0);

    header.pull(true);
    header.release();
    header.beginRefreshing(); // already refreshing
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(header.stateLabel.text(), "refreshing");
    header.endRefreshing();
    EXPECT_EQ(header.state(), RefreshHeader::State::idle);
}

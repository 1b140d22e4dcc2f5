// The writer's history container: a ring of slots by sequence number, checked against an ordered map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "rtps/rtps_endpoint_writer_impl.h"

namespace {

using vox::rtps::SequenceNumber;
using vox::rtps::writer::Change;
using vox::rtps::writer::ChangeHistory;

Change changeNumbered(SequenceNumber sn)
{
    Change change;
    change.sn = sn;
    change.batch = static_cast<uint64_t>(sn) * 3;
    change.payload = std::make_shared<const std::vector<uint8_t>>(4, static_cast<uint8_t>(sn));
    return change;
}

void expectSame(const ChangeHistory &history, const std::map<SequenceNumber, uint64_t> &model, SequenceNumber probeUpTo)
{
    ASSERT_EQ(history.size(), model.size());
    ASSERT_EQ(history.empty(), model.empty());
    auto m = model.begin();
    for (const auto &[sn, change] : history) {
        ASSERT_NE(m, model.end());
        EXPECT_EQ(sn, m->first);
        EXPECT_EQ(change.batch, m->second);
        ++m;
    }
    EXPECT_EQ(m, model.end());
    auto r = model.rbegin();
    for (auto it = history.rbegin(); it != history.rend(); ++it, ++r) {
        ASSERT_NE(r, model.rend());
        EXPECT_EQ(it->first, r->first);
    }
    for (SequenceNumber sn = 0; sn <= probeUpTo; ++sn) {
        const bool held = model.count(sn) != 0;
        EXPECT_EQ(history.find(sn) != history.end(), held) << sn;
        const auto lower = model.lower_bound(sn);
        const auto lowerHeld = history.lower_bound(sn);
        EXPECT_EQ(lowerHeld == history.end(), lower == model.end()) << sn;
        if (lower != model.end() && lowerHeld != history.end()) {
            EXPECT_EQ(lowerHeld->first, lower->first) << sn;
        }
        const auto upper = model.upper_bound(sn);
        const auto upperHeld = history.upper_bound(sn);
        EXPECT_EQ(upperHeld == history.end(), upper == model.end()) << sn;
        if (upper != model.end() && upperHeld != history.end()) {
            EXPECT_EQ(upperHeld->first, upper->first) << sn;
        }
    }
}

/* Random appends (numbers sometimes skipped), removals anywhere and removals of the oldest, as
 * the writer's keep-last replacement, acknowledgments and lifespan do, with one change kept long
 * at the front so that dead slots pile up behind it and the ring is packed. */
TEST(WriterHistory, FollowsAnOrderedMap)
{
    for (const uint32_t seed : {1U, 7U, 42U}) {
        std::mt19937 random(seed);
        ChangeHistory history;
        std::map<SequenceNumber, uint64_t> model;
        SequenceNumber next = 1;
        for (int step = 0; step < 1500; ++step) {
            const uint32_t op = random() % 10;
            if (op < 5 || model.empty()) {
                next += random() % 7 == 0 ? 1 + static_cast<SequenceNumber>(random() % 3) : 0;
                history.append(changeNumbered(next));
                model.emplace(next, static_cast<uint64_t>(next) * 3);
                ++next;
            } else if (op < 8 && model.size() > 1) {
                auto pick = model.begin();
                std::advance(pick, 1 + random() % (model.size() - 1));  // the oldest stays
                const SequenceNumber sn = pick->first;
                model.erase(pick);
                const auto found = history.find(sn);
                ASSERT_NE(found, history.end());
                EXPECT_EQ(found->second.sn, sn);
                history.erase(found);
            } else if (op == 9) {
                model.erase(model.begin());
                history.erase(history.begin());
            }
            if (step % 50 == 0) {
                expectSame(history, model, next + 2);
            }
        }
        expectSame(history, model, next + 2);
    }
}

/* A walk may remove the change it just stepped past (as the lifespan expiry does), the newest
 * and the last one included: the iterator it holds and end() stay valid. */
TEST(WriterHistory, WalkRemovesWhatItPassed)
{
    struct Case {
        const char *name;
        std::vector<SequenceNumber> removed;
    };
    const Case cases[] = {
            {"none", {}},
            {"oldest", {1}},
            {"middle", {3, 4}},
            {"newest", {6}},
            {"every one", {1, 2, 3, 4, 5, 6}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChangeHistory history;
        for (SequenceNumber sn = 1; sn <= 6; ++sn) {
            history.append(changeNumbered(sn));
        }
        std::vector<SequenceNumber> seen;
        for (auto it = history.begin(); it != history.end();) {
            const SequenceNumber sn = it->first;
            seen.push_back(sn);
            ++it;
            if (std::find(c.removed.begin(), c.removed.end(), sn) != c.removed.end()) {
                history.erase(history.find(sn));
            }
        }
        EXPECT_EQ(seen, (std::vector<SequenceNumber>{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(history.size(), 6 - c.removed.size());
        /* Adding after the removals continues in order. */
        history.append(changeNumbered(7));
        EXPECT_EQ(history.rbegin()->first, 7);
        SequenceNumber oldest = 1;
        while (std::find(c.removed.begin(), c.removed.end(), oldest) != c.removed.end()) {
            ++oldest;
        }
        EXPECT_EQ(history.begin()->first, oldest);
    }
}

/* A history that grew large and emptied again keeps its changes, in order, as its ring is made
 * smaller and grows once more. */
TEST(WriterHistory, ShrinksAfterAPeak)
{
    ChangeHistory history;
    std::map<SequenceNumber, uint64_t> model;
    for (SequenceNumber sn = 1; sn <= 5000; ++sn) {
        history.append(changeNumbered(sn));
        model.emplace(sn, static_cast<uint64_t>(sn) * 3);
    }
    const std::pair<SequenceNumber, SequenceNumber> passes[] = {{3, 2}, {2, 4}, {1, 1}};  // middle, then front
    for (const auto &[start, step] : passes) {
        for (SequenceNumber sn = start; sn <= 4990; sn += step) {
            if (model.erase(sn) != 0) {
                history.erase(history.find(sn));
            }
        }
    }
    for (SequenceNumber sn = 5001; sn <= 7000; ++sn) {
        history.append(changeNumbered(sn));
        model.emplace(sn, static_cast<uint64_t>(sn) * 3);
        if (sn % 500 == 0) {
            expectSame(history, model, 20);
        }
    }
    expectSame(history, model, 7005);
}

/* A removed change lets go of its payload at once; a change numbered before the newest (as a
 * restart reads from the store) goes in its place; one whose number is held is not added. */
TEST(WriterHistory, RemovalReleasesAndOutOfOrderAppends)
{
    ChangeHistory history;
    auto payload = std::make_shared<const std::vector<uint8_t>>(8, 1);
    Change change = changeNumbered(5);
    change.payload = payload;
    history.append(change);
    change.payload.reset();
    history.append(changeNumbered(9));
    EXPECT_EQ(payload.use_count(), 2);
    history.erase(history.find(5));
    EXPECT_EQ(payload.use_count(), 1);

    history.append(changeNumbered(7));
    history.append(changeNumbered(3));
    Change again = changeNumbered(7);
    again.batch = 1;
    EXPECT_EQ(history.append(again)->second.batch, 21U);  // the held one
    std::vector<SequenceNumber> order;
    for (const auto &[sn, kept] : history) {
        order.push_back(sn);
    }
    EXPECT_EQ(order, (std::vector<SequenceNumber>{3, 7, 9}));
    EXPECT_EQ(history.find(7)->first, 7);
    EXPECT_EQ(history.lower_bound(4)->first, 7);
}

}  // namespace

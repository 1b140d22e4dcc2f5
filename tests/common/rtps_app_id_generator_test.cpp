// GUID prefixes and instance ids: distinct within a process and across processes started at once.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "common/dds_c_rtps_app_id_generator.h"

namespace {

using Prefix = std::array<DDS_Octet, DDS_RTPS_GUID_PREFIX_LENGTH>;

// The expected ids depend on how many were drawn before, so call order matters: 1 and 2 here, then
// 3 after the 300 prefixes. An extra generate_rtps_instance_id call in between would shift the
// last value.
TEST(RtpsAppIdGenerator, InstanceIdsCountFromOneAndPrefixesDiffer)
{
    DDS_RtpsAppIdGenerator *generator = DDS_RtpsAppIdGenerator_newI();
    ASSERT_NE(nullptr, generator);
    EXPECT_EQ(1u, DDS_RtpsAppIdGenerator_generate_rtps_instance_id(generator));
    EXPECT_EQ(2u, DDS_RtpsAppIdGenerator_generate_rtps_instance_id(generator));
    EXPECT_EQ(static_cast<DDS_UnsignedLong>(getpid()), DDS_RtpsAppIdGenerator_generate_rtps_app_instance_id(generator));

    EXPECT_FALSE(DDS_RtpsAppIdGenerator_initialize_rtps_guid_prefix(generator, nullptr));
    std::set<Prefix> prefixes;
    // 300 is more than one octet can count, so prefixes that differed in a single octet would
    // repeat after 256 and leave the set short.
    for (int i = 0; i < 300; ++i) {
        Prefix prefix;
        // An octet the call does not write keeps 0xAA, so the checks for 0x01 cannot pass on
        // leftover stack content.
        prefix.fill(0xAA);
        ASSERT_TRUE(DDS_RtpsAppIdGenerator_initialize_rtps_guid_prefix(generator, prefix.data()));
        EXPECT_EQ(0x01, prefix[2]);
        EXPECT_EQ(0x01, prefix[3]);
        prefixes.insert(prefix);
    }
    EXPECT_EQ(300u, prefixes.size());
    // Making prefixes does not use up instance ids.
    EXPECT_EQ(3u, DDS_RtpsAppIdGenerator_generate_rtps_instance_id(generator));
    DDS_RtpsAppIdGenerator_deleteI(generator);
}

// 64 processes released at the same moment each make a prefix; all differ.
// The hardware-address words come from the override while it is set, are read once, and the
// instance id from them carries the application id above the counter's low octet.
TEST(RtpsAppIdGenerator, HardwareAddressWordsAndInstanceIds)
{
    // Read as two big-endian 32-bit words: 0,0,1,2 gives 1 * 256 + 2 = 258, and 0,0,0,3 gives 3.
    const DDS_Octet address[8] = {0, 0, 1, 2, 0, 0, 0, 3};
    EXPECT_FALSE(DDS_RtpsAppIdGenerator_set_hardware_address_override(nullptr));
    ASSERT_TRUE(DDS_RtpsAppIdGenerator_set_hardware_address_override(address));
    DDS_RtpsAppIdGenerator *generator = DDS_RtpsAppIdGenerator_newI();
    ASSERT_NE(nullptr, generator);
    EXPECT_EQ(258u, DDS_RtpsAppIdGenerator_get_rtps_host_id_from_mac(generator));
    EXPECT_EQ(3u, DDS_RtpsAppIdGenerator_generate_rtps_app_instance_id_from_mac(generator));
    // The generator still answers 258 and 3 once the override is gone, because it keeps the words
    // it has already read.
    DDS_RtpsAppIdGenerator_unset_hardware_address_override();
    EXPECT_EQ(258u, DDS_RtpsAppIdGenerator_get_rtps_host_id_from_mac(generator));
    EXPECT_EQ(3u, DDS_RtpsAppIdGenerator_generate_rtps_app_instance_id_from_mac(generator));

    // Setting the fields directly reaches the wrap of the low octet without 511 calls. The counter
    // steps first: 512 has low octet 0, so the id is 1 * 256 + 0 = 256, and 513 then gives 257.
    // The counter itself is not cut to eight bits.
    generator->appId = 1;
    generator->instanceCounter = 511;
    EXPECT_EQ(256u, DDS_RtpsAppIdGenerator_generate_rtps_instance_id_from_mac(generator));
    EXPECT_EQ(512, generator->instanceCounter);
    EXPECT_EQ(257u, DDS_RtpsAppIdGenerator_generate_rtps_instance_id_from_mac(generator));
    DDS_RtpsAppIdGenerator_deleteI(generator);
    DDS_RtpsAppIdGenerator_deleteI(nullptr);

    // Without the override a new generator reads the host's address (the same on every read).
    generator = DDS_RtpsAppIdGenerator_newI();
    ASSERT_NE(nullptr, generator);
    const DDS_UnsignedLong host = DDS_RtpsAppIdGenerator_get_rtps_host_id_from_mac(generator);
    // This depends on the machine: an address whose first word is zero fails here.
    EXPECT_NE(0u, host);
    EXPECT_EQ(host, DDS_RtpsAppIdGenerator_get_rtps_host_id_from_mac(generator));
    DDS_RtpsAppIdGenerator_deleteI(generator);
}

// One pipe is the starting gate and the other collects the prefixes. No child writes to the first;
// closing its last write end is the signal.
TEST(RtpsAppIdGenerator, ProcessesStartedAtOnceGetDistinctPrefixes)
{
    constexpr int kProcesses = 64;
    int start[2];
    int results[2];
    ASSERT_EQ(0, pipe(start));
    ASSERT_EQ(0, pipe(results));
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // End of file arrives only when no process holds a write end, so a child that kept its
            // own copy would wait forever.
            close(start[1]);
            close(results[0]);
            char byte;
            // Returns 0 (end of file) when the parent closes its end: every child starts at once.
            (void) !read(start[0], &byte, 1);
            // Made after the gate, so that the children build their generators in the same short
            // interval.
            Prefix prefix {};
            DDS_RtpsAppIdGenerator *generator = DDS_RtpsAppIdGenerator_newI();
            const bool ok = generator != nullptr &&
                            DDS_RtpsAppIdGenerator_initialize_rtps_guid_prefix(generator, prefix.data());
            // POSIX keeps pipe writes this small whole, so prefixes of different children never
            // interleave.
            if (ok) {
                (void) !write(results[1], prefix.data(), prefix.size());
            }
            // _exit leaves without running the parent's exit handlers or the remaining tests in
            // the child.
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    close(start[0]);
    // While the parent held this write end, read could not report end of file after the last child
    // left.
    close(results[1]);
    close(start[1]);  // go

    std::vector<DDS_Octet> bytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (bytes.size() < kProcesses * DDS_RTPS_GUID_PREFIX_LENGTH && std::chrono::steady_clock::now() < deadline) {
        pollfd fd {results[0], POLLIN, 0};
        // The one-second limit lets the loop look at the deadline again even when no child writes.
        if (poll(&fd, 1, 1000) <= 0) {
            continue;
        }
        DDS_Octet buffer[DDS_RTPS_GUID_PREFIX_LENGTH * 8];
        const ssize_t got = read(results[0], buffer, sizeof(buffer));
        if (got <= 0) {
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    close(results[0]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ASSERT_EQ(static_cast<size_t>(kProcesses * DDS_RTPS_GUID_PREFIX_LENGTH), bytes.size());
    std::set<Prefix> prefixes;
    for (size_t offset = 0; offset < bytes.size(); offset += DDS_RTPS_GUID_PREFIX_LENGTH) {
        Prefix prefix;
        std::memcpy(prefix.data(), bytes.data() + offset, prefix.size());
        prefixes.insert(prefix);
    }
    EXPECT_EQ(static_cast<size_t>(kProcesses), prefixes.size());
}

}  // namespace

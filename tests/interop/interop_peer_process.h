// A peer program run by an interoperability test: spawned with its arguments and reaped within a
// bounded time; on request its standard output is read line by line.
#ifndef redevadi_tests_interop_interop_peer_process_h
#define redevadi_tests_interop_interop_peer_process_h

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "redevadi.h"
#include "private_network.h"
#include "test_support.h"
#include "test_type_plugin.h"

extern char **environ;

namespace interoptest {

class PeerProcess {
public:
    /* With `watchOutput`, the peer's standard output is a pipe read by waitLine; without it the
     * peer writes where the test does. */
    PeerProcess(const std::string &path, const std::vector<std::string> &args, bool watchOutput = false)
        : watching_(watchOutput)
    {
        int fds[2] = {-1, -1};
        if (watching_ && pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (watching_) {
            posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        }
        std::vector<char *> argv{const_cast<char *>(path.c_str())};
        for (const std::string &a : args) {
            argv.push_back(const_cast<char *>(a.c_str()));
        }
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        if (watching_) {
            close(fds[1]);
            fd_ = fds[0];
        }
    }
    ~PeerProcess()
    {
        finish(std::chrono::seconds(1));
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    bool started() const { return pid_ > 0 && (!watching_ || fd_ >= 0); }
    pid_t pid() const { return pid_; }

    /* The first line printed so far or within `timeout` that starts with `start` ("" when none). */
    std::string waitLine(const std::string &start, std::chrono::milliseconds timeout)
    {
        std::string found;
        waitFor(
                [&](const std::string &line) {
                    if (line.compare(0, start.size(), start) != 0) {
                        return false;
                    }
                    found = line;
                    return true;
                },
                timeout);
        return found;
    }

    /* Whether the peer printed the line `text` by now or within `timeout`. */
    bool waitExactLine(const std::string &text, std::chrono::milliseconds timeout)
    {
        return waitFor([&](const std::string &line) { return line == text; }, timeout);
    }

    /* Everything read from the peer so far. */
    std::string output() const
    {
        std::string all;
        for (const std::string &line : lines_) {
            all += line + "\n";
        }
        return all + pending_;
    }

    /* The exit code, or -1 when the peer did not end in time (it is then killed). */
    int finish(std::chrono::milliseconds timeout)
    {
        if (pid_ <= 0) {
            return code_;
        }
        bool timedOut = false;
        const int status = testsupport::reapChild(pid_, timeout, &timedOut);
        pid_ = -1;
        code_ = !timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return code_;
    }

private:
    bool waitFor(const std::function<bool(const std::string &)> &matches, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            for (const std::string &line : lines_) {
                if (matches(line)) {
                    return true;
                }
            }
            const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || fd_ < 0) {
                return false;
            }
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 1000))) <= 0) {
                continue;
            }
            char buffer[512];
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) {
                close(fd_);
                fd_ = -1;
                continue;
            }
            pending_.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
                lines_.push_back(pending_.substr(0, end));
                pending_.erase(0, end + 1);
            }
        }
    }

    bool watching_ = false;
    pid_t pid_ = -1;
    int fd_ = -1;
    int code_ = -1;
    std::vector<std::string> lines_;
    std::string pending_;
};

/* Runs the peer `path` with `args` to its end: the first line it prints ("" when none), and in
 * *code its exit code (-1 when it could not start or did not end within `timeout`). */
inline std::string runPeerForFirstLine(const std::string &path, const std::vector<std::string> &args,
                                       std::chrono::milliseconds timeout, int *code)
{
    PeerProcess peer(path, args, true);
    if (!peer.started()) {
        *code = -1;
        return "";
    }
    std::string line = peer.waitLine("", timeout);
    *code = peer.finish(timeout);
    return line;
}

/* The text the peers give sample `id` of `size` characters: 'a' + (id + i) % 26. */
inline std::string peerText(int id, int size)
{
    std::string text(static_cast<std::size_t>(size), ' ');
    for (int i = 0; i < size; ++i) {
        text[static_cast<std::size_t>(i)] = static_cast<char>('a' + (id + i) % 26);
    }
    return text;
}

/* interop::Message, the peers' type, as the test type plug-in lays out its samples. */
struct PeerMessage {
    int32_t id;
    char *msg;
};

/* The peers' type final struct { @key long id; string<textBound> msg; } (0: unbounded) named
 * `name`, as a TypeCode, and the test type plug-in that serves it. Final, as the peers' IDL declares
 * it: endpoints announce their types, which must then agree. */
class PeerMessageType {
public:
    explicit PeerMessageType(const char *name = "interop::Message", DDS_UnsignedLong textBound = 0)
    {
        DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        typeCode_ = DDS_TypeCodeFactory_create_struct_tc_ex(factory, name, DDS_FINAL_EXTENSIBILITY, nullptr, &ex);
        text_ = DDS_TypeCodeFactory_create_string_tc(factory, textBound, &ex);
        if (typeCode_ != nullptr && text_ != nullptr &&
            DDS_TypeCode_add_member(typeCode_, "id", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long,
                                    DDS_TYPECODE_MEMBER_KEY, &ex) >= 0 &&
            DDS_TypeCode_add_member(typeCode_, "msg", DDS_TYPECODE_MEMBER_ID_AUTO, text_,
                                    DDS_TYPECODE_MEMBER_REQUIRED, &ex) >= 0) {
            type_ = std::make_unique<testsupport::TestType>(typeCode_, name);
        }
    }
    ~PeerMessageType()
    {
        type_.reset();  // before the TypeCode it laid out
        DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
        if (typeCode_ != nullptr) {
            DDS_TypeCodeFactory_delete_tc(factory, typeCode_, nullptr);
        }
        if (text_ != nullptr) {
            DDS_TypeCodeFactory_delete_tc(factory, text_, nullptr);
        }
    }
    PeerMessageType(const PeerMessageType &) = delete;
    PeerMessageType &operator=(const PeerMessageType &) = delete;

    bool valid() const { return type_ != nullptr && type_->valid(); }
    DDS_TypeCode *typeCode() const { return typeCode_; }
    // The test type plug-in of the type; NULL when the TypeCode could not be made.
    testsupport::TestType *type() const { return type_.get(); }

private:
    DDS_TypeCode *typeCode_ = nullptr;
    DDS_TypeCode *text_ = nullptr;
    std::unique_ptr<testsupport::TestType> type_;
};

/* The peer programs, Cyclone DDS first, then Fast DDS: "" in the place of one that is not built
 * (its tests skip). */
inline std::vector<std::string> peerPaths()
{
    std::vector<std::string> result;
#ifdef REDEVADI_CYCLONE_PEER
    result.push_back(REDEVADI_CYCLONE_PEER);
#else
    result.push_back("");
#endif
#ifdef REDEVADI_FASTDDS_PEER
    result.push_back(REDEVADI_FASTDDS_PEER);
#else
    result.push_back("");
#endif
    return result;
}

/* The name of a peer program in test names. */
inline std::string peerName(const std::string &path)
{
    if (path.find("cyclone") != std::string::npos) {
        return "Cyclone";
    }
    if (path.find("fastdds") != std::string::npos) {
        return "FastDds";
    }
    return "Missing";
}

/* Tells the Cyclone DDS peers started after to look for participants on loopback by unicast too. */
inline void pointPeersAtLoopback()
{
    setenv("CYCLONEDDS_URI", "<Discovery><Peers><Peer address=\"127.0.0.1\"/></Peers></Discovery>", 1);
}

/* Readies a test that runs the peer `path`: moves it into a network namespace of its own and
 * points the peers at loopback. Returns why the test cannot run ("" when it can): the peer is not
 * built, or namespaces are not available. */
inline std::string preparePeerTest(const std::string &path)
{
    if (path.empty()) {
        return "peer not built (its DDS implementation is not installed)";
    }
    if (!testsupport::enterPrivateNetwork()) {
        return "network namespaces are not available";
    }
    pointPeersAtLoopback();
    return "";
}

/* A participant on domain 0 that finds the peers on loopback: the library's own through its
 * initial peers, the Cyclone DDS peer through CYCLONEDDS_URI (set for the peers started after).
 * `name` names it when not NULL. NULL when it cannot be made. */
inline DDS_DomainParticipant *createLoopbackParticipant(DDS_DomainParticipantFactory *factory,
                                                        const char *name = nullptr)
{
    pointPeersAtLoopback();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipant *participant = nullptr;
    if (DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos) == DDS_RETCODE_OK &&
        DDS_StringSeq_ensure_length(&qos.discovery.initial_peers, 1, 1) &&
        (name == nullptr || DDS_String_replace(&qos.participant_name.name, name) != nullptr)) {
        DDS_String_replace(DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0), "127.0.0.1");
        participant = DDS_DomainParticipantFactory_create_participant(factory, 0, &qos, nullptr, 0);
    }
    DDS_DomainParticipantQos_finalize(&qos);
    return participant;
}

}  // namespace interoptest

#endif

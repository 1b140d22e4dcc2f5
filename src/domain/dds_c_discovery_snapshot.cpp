/*
 * Takes a text snapshot of an entity and sends it to a file or to the log.
 * DDS_DiscoverySnapshot_takeI calls a render callback without a buffer to measure the text, calls
 * it again with an allocated buffer, and passes the result to writeOut.
 * DDS_EndpointSnapshot_renderI renders a writer or reader: a header, then the matched and the
 * unmatched remote endpoints of its topic, all through one DDS_DiscoverySnapshotText that either
 * counts or writes. Its two passes run the same code, so their lengths differ only when the data
 * changed in between.
 */
#include "domain/dds_c_discovery_snapshot.h"

#include <cstdio>
#include <memory>
#include <new>

#include "common/dds_log.h"
#include "dave/reader/dave_reader.h"
#include "dave/service/dave_service.h"
#include "dave/writer/dave_writer.h"
#include "log/log_common.h"

namespace {

constexpr int kAttempts = 3;
// The largest signed 32-bit value, 2147483647. A text that needs more is refused, not cut short.
constexpr uint64_t kMaximumSize = 0x7fffffffu;

DDS_ReturnCode_t writeOut(const char *function, const char *what, unsigned int submodule, const char *file_name,
                          const char *text)
{
    (void)what;
    if (file_name == nullptr) {
        if (!VOXLogString_printWithParams(0, 0, 0, __FILE__, __LINE__, __func__, text, std::strlen(text))) {
            DDSLog_exceptionFor(function, submodule, VOX_LOG_ANY_FAILURE_s, "Couldn't print string to stdout");
            return DDS_RETCODE_ERROR;
        }
        return DDS_RETCODE_OK;
    }
    /* The name is the caller's, opened as it is: no shell, no rewriting; append mode, so that
     * successive snapshots accumulate. */
    std::FILE *file = std::fopen(file_name, "a");
    if (file == nullptr) {
        DDSLog_exceptionTemplateFor(function, submodule, VOX_LOG_FAILED_TO_OPEN_FILE_TEMPLATE, "%s\n", file_name);
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // The text goes through "%s" because it holds names chosen by applications: a percent sign in
    // a topic name must not be read as a conversion.
    if (std::fprintf(file, "%s", text) < 0) {
        DDSLog_exceptionFor(function, submodule, VOX_LOG_ANY_FAILURE_s, "Couldn't print string to the file");
        result = DDS_RETCODE_ERROR;
    }
    // Output is buffered, so a full disk may show only when fclose flushes. The file is closed
    // after a failed write too, and either failure makes the result an error.
    if (std::fclose(file) != 0) {
        DDSLog_exceptionTemplateFor(function, submodule, VOX_LOG_FAILED_TO_CLOSE_FILE_TEMPLATE, "%s\n", file_name);
        result = DDS_RETCODE_ERROR;
    }
    return result;
}

}  // namespace

DDS_ReturnCode_t DDS_DiscoverySnapshot_takeI(const char *what, unsigned int submodule, const char *file_name,
                                            DDS_DiscoverySnapshotRender render, void *context)
{
    if (file_name != nullptr && file_name[0] == '\0') {
        DDSLog_exception(submodule, DDS_LOG_BAD_PARAMETER_s, "file_name");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        // Starts at 0 on each attempt because a measuring render adds to the value it finds.
        uint64_t size = 0;
        DDS_ReturnCode_t result = render(context, nullptr, &size);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(submodule, DDS_LOG_GET_FAILURE_s, "discovery snapshot string size");
            return result;
        }
        /* Room to spare on the first attempts: discovery may add to the text meanwhile. */
        uint64_t capacity = attempt < kAttempts ? size * 2 : size;
        // With a size of 1000 the first two attempts allocate 2000 bytes and the third exactly
        // 1000. A size of 1500000000 doubles past the maximum and is cut to 2147483647, which
        // still holds the text; a size of 3000000000 ends up above the capacity and is refused
        // below.
        if (capacity > kMaximumSize) {
            capacity = kMaximumSize;
        }
        if (capacity < size) {
            DDSLog_exception(submodule, DDS_LOG_OUT_OF_RESOURCES_s, "string");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        std::unique_ptr<char[]> text(new (std::nothrow) char[capacity]);
        if (text == nullptr) {
            DDSLog_exception(submodule, DDS_LOG_OUT_OF_RESOURCES_s, "string");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        text[0] = '\0';
        // The callback takes the capacity through this pointer, so it gets a variable of its own.
        uint64_t length = capacity;
        result = render(context, text.get(), &length);
        // Only this code means that the text outgrew the buffer, so only it leads to a new
        // measurement. Other failures end the snapshot at once.
        if (result == DDS_RETCODE_OUT_OF_RESOURCES) {
            continue;
        }
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(submodule, DDS_LOG_TO_STRING_ERROR_s, "discovery snapshot");
            return result;
        }
        return writeOut(__func__, what, submodule, file_name, text.get());
    }
    DDSLog_exception(submodule, DDS_LOG_TAKE_DISCOVERY_SNAPSHOT_FAILURE_s, what);
    return DDS_RETCODE_OUT_OF_RESOURCES;
}

namespace {

std::string guidText(const DAVEGuid &guid)
{
    // Four words of ten characters and three separators make 43 characters, so the text fits with
    // its NUL.
    char text[64];
    std::snprintf(text, sizeof text, "0x%08X,0x%08X,0x%08X:0x%08X", guid.value[0], guid.value[1], guid.value[2],
                  guid.value[3]);
    return text;
}

std::string locatorText(const DAVELocator &locator)
{
    char text[96];
    const uint8_t *a = locator.address;
    if (locator.kind == 1) {  // UDPv4: the address in the last four octets
        std::snprintf(text, sizeof text, "%d/%u.%u.%u.%u:%u", locator.kind, a[12], a[13], a[14], a[15],
                      locator.port);
    } else {
        std::string hex;
        for (int i = 0; i < 16; ++i) {
            char octet[4];
            std::snprintf(octet, sizeof octet, "%02x", a[i]);
            hex += octet;
        }
        std::snprintf(text, sizeof text, "%d/%s:%u", locator.kind, hex.c_str(), locator.port);
    }
    return text;
}

/* The entity-kind octet of a keyed writer or reader (user or builtin). */
bool keyedKind(uint32_t entityId)
{
    // Only the low octet counts: 0x00000102 ends in 0x02 and is keyed, 0x00000103 ends in 0x03 and
    // is not.
    const uint32_t kind = entityId & 0xffu;
    return kind == 0x02 || kind == 0x07 || kind == 0xC2 || kind == 0xC7;
}

/* One line per remote endpoint of the other kind on the topic, matched or not as asked. */
bool remoteLines(const DDS_EndpointSnapshotInfo &info, bool matched, DDS_DiscoverySnapshotText &text, bool *failed)
{
    DAVERemoteEndpointIterator *iterator = nullptr;
    int32_t count = 0;
    const bool readers = info.is_writer;
    const bool begun = readers ? DAVEPsService_beginGetRemoteReaders(info.service, &iterator, &count, info.worker)
                               : DAVEPsService_beginGetRemoteWriters(info.service, &iterator, &count, info.worker);
    if (!begun) {
        *failed = true;
        return false;
    }
    bool fits = true;
    DAVERemoteEndpointInfo remote{};
    while (fits && (readers ? DAVEPsService_getNextRemoteReader(info.service, nullptr, 0, iterator, &remote, info.worker)
                            : DAVEPsService_getNextRemoteWriter(info.service, nullptr, 0, iterator, &remote,
                                                                info.worker))) {
        // An endpoint without a topic name matches no remote, which leaves both lists empty.
        if (info.topic_name == nullptr || std::strcmp(remote.topicName, info.topic_name) != 0) {
            continue;
        }
        const bool isMatched = readers ? DAVEPsWriter_isMatchedReader(info.writer, &remote.guid) != VOX_FALSE
                                       : DAVEPsReader_isMatchedWriter(info.reader, &remote.guid) != VOX_FALSE;
        if (isMatched != matched) {
            continue;
        }
        std::string line;
        line += "guid=\"" + guidText(remote.guid) + "\" ";
        line += "participant_guid=\"" + guidText(remote.participantGuid) + "\" ";
        line += std::string("type=\"") + remote.typeName + "\" ";
        line += std::string("reliability=\"") + (remote.reliabilityKind == DAVE_RELIABILITY_RELIABLE ? "RELIABLE" : "BEST_EFFORT") + "\" ";
        static const char *const kDurability[] = {"VOLATILE", "TRANSIENT_LOCAL", "TRANSIENT", "PERSISTENT"};
        // A kind outside the table is shown as VOLATILE, which keeps the index within the four
        // names.
        const int32_t durability = remote.durabilityKind >= 0 && remote.durabilityKind <= 3 ? remote.durabilityKind : 0;
        line += std::string("durability=\"") + kDurability[durability] + "\" ";
        std::string locators;
        // Bounded by the array's size as well as by the count, so a larger count can't read past
        // the locators.
        for (int32_t i = 0; i < remote.unicastLocators.count && i < DAVE_LOCATOR_LIST_MAX; ++i) {
            locators += (i > 0 ? "," : "") + locatorText(remote.unicastLocators.locators[i]);
        }
        line += "unicast_locators=\"" + locators + "\"\n";
        fits = text.add(line);
    }
    // The iteration is ended even when the text ran out of room, since each successful begin needs
    // its end.
    const bool ended = readers ? DAVEPsService_endGetRemoteReaders(info.service, iterator, info.worker)
                               : DAVEPsService_endGetRemoteWriters(info.service, iterator, info.worker);
    if (!ended) {
        *failed = true;
        return false;
    }
    return fits;
}

}  // namespace

DDS_ReturnCode_t DDS_EndpointSnapshot_renderI(const DDS_EndpointSnapshotInfo &info, char *buffer, uint64_t *length)
{
    if (info.guid == nullptr || length == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    static const std::string kLine(76, '-');
    const char *kind = info.is_writer ? "Writer" : "Reader";
    const char *others = info.is_writer ? "Readers" : "Writers";
    DDS_DiscoverySnapshotText text(buffer, length);
    bool fits = text.add("\n" + kLine + "\n" + kind + " ");
    fits = fits && text.attribute("guid", guidText(*info.guid));
    fits = fits && text.attribute("topic", info.topic_name != nullptr ? info.topic_name : "");
    fits = fits && text.attribute("type", info.type_name != nullptr ? info.type_name : "");
    fits = fits && text.attribute("keyed_type", keyedKind(info.guid->value[3]) ? "true" : "false");
    if (info.name != nullptr) {
        fits = fits && text.attribute("name", info.name);
    }
    if (info.partition_count > 0) {
        std::string joined;
        // A NULL partition counts as an empty name and keeps its place: "A", NULL, "B" gives
        // "A,,B".
        for (int i = 0; i < info.partition_count; ++i) {
            joined += (i > 0 ? "," : "") + std::string(info.partitions[i] != nullptr ? info.partitions[i] : "");
        }
        fits = fits && text.attribute(info.is_writer ? "publisher_partitions" : "subscriber_partitions", joined);
    }
    fits = fits && text.add("\n" + kLine + "\nMatched " + others + ":\n" + kLine + "\n");
    bool failed = false;
    fits = fits && remoteLines(info, true, text, &failed);
    fits = fits && text.add(std::string("Not Matched ") + others + " (on the Same Topic):\n" + kLine + "\n");
    fits = fits && remoteLines(info, false, text, &failed);
    // Tested before the fit, because remoteLines answers false in both cases. OUT_OF_RESOURCES
    // would make the caller measure and try again, which is meant for a text that grew, not for a
    // failed iteration.
    if (failed) {
        return DDS_RETCODE_ERROR;
    }
    fits = fits && text.add("\n");
    if (!fits) {
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    text.finish();
    return DDS_RETCODE_OK;
}

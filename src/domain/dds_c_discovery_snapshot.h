/* Discovery snapshots of a participant, a writer or a reader: the text is measured, rendered into
 * one string of that size and appended to a file or printed through the logger. */
#ifndef redevadi_domain_dds_c_discovery_snapshot_h
#define redevadi_domain_dds_c_discovery_snapshot_h

#include <cstdint>
#include <cstring>
#include <string>

#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/common/dds_c_retcode.h"

DDS_EXTERN_C_BEGIN
/* The participant's snapshot text: with a NULL buffer adds its length (terminating NUL
 * included) to *length; otherwise renders it into buffer, whose capacity is *length. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_discovery_snapshot_as_string(DDS_DomainParticipant *self,
                                                                                     char *buffer,
                                                                                     DDS_UnsignedLongLong *length);
DDS_EXTERN_C_END

/* Renders the snapshot: with a NULL buffer adds its length (terminating NUL included) to
 * *length; otherwise writes it into buffer, of capacity *length, OUT_OF_RESOURCES (no message)
 * when it does not fit. */
using DDS_DiscoverySnapshotRender = DDS_ReturnCode_t (*)(void *context, char *buffer, uint64_t *length);

/* Measures and renders (three attempts, since discovery may grow the text in between), then
 * appends the text to file_name, opened as given in append mode, or prints it through the logger
 * when file_name is NULL. `what` names the entity kind in the messages. */
DDS_ReturnCode_t DDS_DiscoverySnapshot_takeI(const char *what, unsigned int submodule, const char *file_name,
                                            DDS_DiscoverySnapshotRender render, void *context);

struct DAVEGuid;
struct DAVEPsService;
struct DAVEPsWriter;
struct DAVEPsReader;
struct ZIZOWorker;

/* What the snapshot of a writer or reader says of it; the remote endpoints on its topic are read
 * from the service and told apart by their match with the local one. */
struct DDS_EndpointSnapshotInfo {
    bool is_writer = false;
    const DAVEGuid *guid = nullptr;
    const char *topic_name = nullptr;
    const char *type_name = nullptr;
    const char *name = nullptr;          /* publication or subscription name, NULL when none */
    const char *const *partitions = nullptr;
    int partition_count = 0;
    DAVEPsService *service = nullptr;
    DAVEPsWriter *writer = nullptr;     /* the local writer, for a writer's snapshot */
    DAVEPsReader *reader = nullptr;     /* the local reader, for a reader's snapshot */
    ZIZOWorker *worker = nullptr;
};

/* Renders a writer's or reader's snapshot as DDS_DiscoverySnapshotRender does. */
DDS_ReturnCode_t DDS_EndpointSnapshot_renderI(const DDS_EndpointSnapshotInfo &info, char *buffer, uint64_t *length);

/* Appends pieces to a snapshot text within its capacity, or adds their lengths when measuring. */
class DDS_DiscoverySnapshotText {
public:
    DDS_DiscoverySnapshotText(char *buffer, uint64_t *length) : buffer_(buffer), length_(length)
    {
        if (buffer_ != nullptr && *length_ > 0) {
            buffer_[0] = '\0';
        }
    }
    bool measuring() const { return buffer_ == nullptr; }
    bool add(const std::string &text)
    {
        if (buffer_ == nullptr) {
            *length_ += text.size();
            return true;
        }
        const std::size_t used = std::strlen(buffer_);
        if (*length_ <= used || *length_ - used <= text.size()) {
            return false;
        }
        std::memcpy(buffer_ + used, text.c_str(), text.size() + 1);
        return true;
    }
    /* name="value" and one space. */
    bool attribute(const char *name, const std::string &value)
    {
        return add(std::string(name) + "=\"" + value + "\" ");
    }
    /* The terminating NUL when measuring. */
    void finish()
    {
        if (buffer_ == nullptr) {
            *length_ += 1;
        }
    }

private:
    char *buffer_;
    uint64_t *length_;
};

#endif

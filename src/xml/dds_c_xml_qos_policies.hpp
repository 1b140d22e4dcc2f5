// The policy element table of the entity QoS elements: which tag opens which policy of the
// payload for which kinds, its end-tag handler and its save writer. Shared by the dispatcher, the
// payload operations and the save operation of the QoS elements.
#ifndef redevadi_xml_dds_c_xml_qos_policies_hpp
#define redevadi_xml_dds_c_xml_qos_policies_hpp

#include <cstddef>

#include "xml/dds_c_xml_qos_object.h"

namespace ddsxml {

constexpr unsigned kindBit(DDS_XMLQosKind kind)
{
    return 1u << static_cast<unsigned>(kind);
}

struct PolicyRow {
    const char *tag;
    DDS_Long id;
    unsigned kinds;
    std::size_t offset;
    std::size_t size;
    DDS_XMLQosEndTagHandler handler;
    // Writes the policy of self; base NULL writes every member.
    void (*save)(const DDS_XMLQosPayload *self, const DDS_XMLQosPayload *base, struct VOXXMLSaveContext *context);
};

struct EnumWord {
    const char *name;  // without the DDS_ prefix
    DDS_Long value;
};

enum class FieldType : unsigned char {
    Bool,
    Long,
    ULong,
    Enum,
    Duration,   // path names the duration element; "" takes any sec/nanosec inside the policy
    String,
    StringSeq,  // path names the list element; its items are "element" children
    LongSeq,
    ThreadMask,
    Mask,       // bits named by a table of mask entries (table: DDS_XMLHelperMaskEntry)
    ShortSeq,   // data representation ids
    UShortSeq,  // encapsulation ids (table: EnumWord words accepted besides numbers)
    RecordList, // a list of records, one "element" per record (table: RecordList)
    Guid,       // 16 bytes: "GUID_AUTO" or sixteen comma-separated numbers
    SequenceNumber, // one 64-bit number into a high (signed) and a low (unsigned) word
};

// One member of a policy as the document gives it: the path of its element relative to the
// policy element, its conversion and its location in the policy record. table/count: the words
// of an enumeration (EnumWord) or the entries of a mask.
struct Field {
    const char *path;
    FieldType type;
    std::size_t offset;
    const void *table = nullptr;
    int count = 0;
    // A list whose container, closed without items, keeps the list it inherited (instead of
    // emptying it).
    bool keepWhenEmpty = false;
    // A duration whose element, closed with one of its two words missing, gives no warning (the
    // missing word is 0 all the same).
    bool quietHalfDuration = false;
};

// A list of records: the fields of one record (paths relative to its "element", offsets relative
// to the record) and the list's own operations. A record is appended at the first value given
// inside its element, with its members initialized; an element without children still appends one.
struct RecordList {
    const Field *fields;
    std::size_t count;
    bool (*grow)(void *list);
    void *(*last)(void *list);
    bool (*empty)(void *list);
    unsigned char copyKind;
    std::size_t width;
    // True when an item element that closes without children appends no record (otherwise such
    // an element leaves one record holding the record type's initial values).
    bool childlessElementSkipped = false;
};

// The fields a policy handler reads; NULL for a handler without a table.
DDSCDllExport const Field *policyFields(DDS_XMLQosEndTagHandler handler, std::size_t *count);

// Replaces the string at target by a copy of text (NULL: no string). A builtin flow-controller
// name a policy's defaults point at is not library heap memory and is left alone. False when the
// copy cannot be made.
DDSCDllExport bool replaceString(char **target, const char *text);

// Every row, in the order the policies are saved.
DDSCDllExport const PolicyRow *policyRows(std::size_t *count);
// The row of a policy tag for a kind; NULL when the tag is no policy. *wrongKind is set when the
// tag is a policy of other kinds only.
DDSCDllExport const PolicyRow *findPolicyRow(const char *tag, DDS_XMLQosKind kind, bool *wrongKind);
// The row whose policy holds the payload location.
DDSCDllExport const PolicyRow *policyRowAt(std::size_t offset);

}  // namespace ddsxml

#endif

// The interpreter of the QoS policy tables: converts the text of the element that closed by the
// field the table gives for its path, stores it in the payload and records the modification
// entry, with the conversion and failure rules every policy shares. Also the duration halves and
// the string replacement the handlers use.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "common/dds_log.h"
#include "qos/filter_name.hpp"
#include "redevadi/common/dds_c_string.h"
#include "xml/dds_c_xml_qos_fields.hpp"
#include "zizo/zizo_string.h"

namespace ddsxml::qos {

// Letter case is ignored, so an element written as "SEC" takes the same branch as "sec" everywhere
// a tag is tested here.
bool isTag(const char *tag, const char *name)
{
    return ZIZOString_iCompare(tag, name) == 0;
}

// An element without content can arrive as a null pointer. The comparisons and strtoull need a
// real string, so null is read as empty text, which then fails or matches like any other text.
const char *orEmpty(const char *text)
{
    return text != nullptr ? text : "";
}

// Modification entries hold offsets and widths as DDS_UnsignedShort. The cast drops the higher
// bits silently, so a policy structure must keep its fields within that range.
DDS_UnsignedShort at(std::size_t offset)
{
    return static_cast<DDS_UnsignedShort>(offset);
}

// The entry holds an offset from the start of the policy, not an address. An offset counted from a
// record inside a list would therefore point at the wrong place, which is why callers skip this
// below the top level.
void record(DDS_XMLQos *self, std::size_t offset, std::size_t width, DDS_XMLQosCopyKind kind)
{
    DDS_XMLQos_createModificationEntry(self, at(offset), at(width), static_cast<DDS_Octet>(kind));
}


// An enumeration constant, with or without its DDS_ prefix; anything else is an illegal value (a
// multicast kind: "kind not valid").
bool storeEnum(DDS_XMLQos *self, unsigned char *policy, const Field &field, const char *tag, const char *text,
               DDS_XMLContext *context, bool top)
{
    const char *word = orEmpty(text);
    // The table is recognised by its address, not by its content, so a field gets this rule only
    // when it points at SYSLOG_LEVELS itself. A "DDS_" prefix is not stripped on this branch.
    if (field.table == static_cast<const void *>(SYSLOG_LEVELS)) {
        /* Log forwarding levels are syslog verbosity names only (any letter case): the refusal
         * says so as the logger's reader of these names does, then names the element. */
        for (const EnumWord &level : SYSLOG_LEVELS) {
            if (ZIZOString_iCompare(word, level.name) == 0) {
                std::memcpy(policy + field.offset, &level.value, sizeof(DDS_Long));
                // Inside a record of a list the offset is relative to that record, so no entry is
                // made. The entry of the enclosing list stands for the whole content.
                if (top) {
                    record(self, field.offset, sizeof(DDS_Long), DDS_XML_QOS_COPY_FIELD);
                }
                return true;
            }
        }
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "Unknown syslog verbosity: %s\n", word);
        const std::string what = std::string("invalid ") + orEmpty(tag) + " string";
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_INTERNAL_FAILURE_ds,
                         DDS_XMLContext_get_current_line_number(context), what.c_str());
        context->error = 1;
        return false;
    }
    // The prefix is removed once, so table words have to be stored without it. A table word
    // spelled "DDS_X" could match only the text "DDS_DDS_X".
    if (ZIZOString_inCompare(word, "DDS_", 4) == 0) {
        word += 4;
    }
    const auto *words = static_cast<const EnumWord *>(field.table);
    for (int i = 0; i < field.count; ++i) {
        if (ZIZOString_iCompare(word, words[i].name) == 0) {
            std::memcpy(policy + field.offset, &words[i].value, sizeof(DDS_Long));
            if (top) {
                record(self, field.offset, sizeof(DDS_Long), DDS_XML_QOS_COPY_FIELD);
            }
            return true;
        }
    }
    // Also chosen by table address. The message carries no element name here, unlike the general
    // illegal value message below.
    if (field.table == static_cast<const void *>(MULTICAST_KINDS)) {
        internalFailure(context, "kind not valid");
        return false;
    }
    DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_ILLEGAL_VALUE_ds,
                     DDS_XMLContext_get_current_line_number(context), tag);
    context->error = 1;
    return false;
}

// Logs the text with the current line of the document and raises the context's error flag. It does
// not stop the caller, which has to return by itself before it stores anything.
void parseFailureAt(DDS_XMLContext *context, const char *text)
{
    DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_PARSE_FAILURE_ds,
                     DDS_XMLContext_get_current_line_number(context), text);
    context->error = 1;
}

// Same contract as parseFailureAt, for operations that fail on the library's side, such as growing
// a sequence or copying a string. Here too the caller must return afterwards.
void internalFailure(DDS_XMLContext *context, const char *what)
{
    DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_INTERNAL_FAILURE_ds,
                     DDS_XMLContext_get_current_line_number(context), what);
    context->error = 1;
}

// The first item of a list replaces what the list inherited.
template <typename Seq, typename SetMaximum>
bool startList(DDS_XMLQos *self, Seq *seq, SetMaximum setMaximum, DDS_XMLContext *context)
{
    // The flag tells whether the open list has already received an item. With an inherited list of
    // 1, 2 and items 7 and 8, the first item empties the list and leaves 7, and the second finds
    // the flag set and makes it 7, 8. storeValue clears the flag when the list closes.
    if (!self->sequence_started) {
        if (!setMaximum(seq, 0)) {
            internalFailure(context, "failed to set sequence maximum");
            return false;
        }
        // Set only after the emptying worked, so after a failure the next item tries again instead
        // of appending to inherited content.
        self->sequence_started = 1;
    }
    return true;
}

// An item of a list. A list inside a record that was just appended is empty already (fresh).
void storeListItem(DDS_XMLQos *self, unsigned char *policy, const Field &field, const char *text,
                   DDS_XMLContext *context, bool fresh)
{
    if (field.type == Ft::StringSeq) {
        auto *seq = reinterpret_cast<DDS_StringSeq *>(policy + field.offset);
        // A fresh list skips startList because it has nothing inherited to drop, and because
        // sequence_started belongs to the outer record list at that moment.
        if (!fresh && !startList(self, seq, DDS_StringSeq_set_maximum, context)) {
            return;
        }
        if (!DDS_StringSeq_addElement(seq, orEmpty(text))) {
            internalFailure(context, "failed to ensure sequence length");
        }
        return;
    }
    if (field.type == Ft::ShortSeq) {
        auto *seq = reinterpret_cast<DDS_DataRepresentationIdSeq *>(policy + field.offset);
        DDS_Short value = 0;
        // The text is converted before startList runs, so an unreadable first item leaves the
        // inherited list intact.
        if (!converts(context, [&] { DDS_XMLHelper_strToShort(&value, orEmpty(text), context); })) {
            return;
        }
        if (!fresh && !startList(self, seq, DDS_DataRepresentationIdSeq_set_maximum, context)) {
            return;
        }
        // The list grows by exactly one and the old length is the index of the new item: with
        // length 2, the sequence is extended to 3 and the value goes to index 2.
        const DDS_Long length = DDS_DataRepresentationIdSeq_get_length(seq);
        if (!DDS_DataRepresentationIdSeq_ensure_length(seq, length + 1, length + 1)) {
            internalFailure(context, "failed to ensure sequence length");
            return;
        }
        *DDS_DataRepresentationIdSeq_get_reference(seq, length) = value;
        return;
    }
    if (field.type == Ft::UShortSeq) {
        auto *seq = reinterpret_cast<DDS_EncapsulationIdSeq *>(policy + field.offset);
        DDS_UnsignedLong value = 0;
        bool named = false;
        const auto *words = static_cast<const EnumWord *>(field.table);
        // Names from the field's table are tried first and the search stops at the first match.
        // Only a text that is no known name is read as a number.
        for (int i = 0; i < field.count && !named; ++i) {
            if (ZIZOString_iCompare(orEmpty(text), words[i].name) == 0) {
                value = static_cast<DDS_UnsignedLong>(words[i].value);
                named = true;
            }
        }
        if (!named) {
            const bool read = converts(context, [&] { DDS_XMLHelper_str_to_unsigned_int(&value, orEmpty(text), context); });
            // The number is read into a wider type and then checked, because the cast to the
            // element type further down would silently wrap: 65536 would become 0. 65535 is the
            // largest value accepted.
            if (!read || value > 0xffff) {
                DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_PARSE_FAILURE_ds,
                                 DDS_XMLContext_get_current_line_number(context), "unsigned short expected");
                context->error = 1;
                return;
            }
        }
        if (!fresh && !startList(self, seq, DDS_EncapsulationIdSeq_set_maximum, context)) {
            return;
        }
        const DDS_Long length = DDS_EncapsulationIdSeq_get_length(seq);
        if (!DDS_EncapsulationIdSeq_ensure_length(seq, length + 1, length + 1)) {
            internalFailure(context, "failed to ensure sequence length");
            return;
        }
        *DDS_EncapsulationIdSeq_get_reference(seq, length) = static_cast<DDS_EncapsulationId_t>(value);
        return;
    }
    // Every type not handled above is treated as a list of DDS_Long. dispatchField passes only
    // list types other than RecordList, so a new list type needs its own branch before this point,
    // or its memory would be read as a DDS_LongSeq.
    auto *seq = reinterpret_cast<DDS_LongSeq *>(policy + field.offset);
    DDS_Long value = 0;
    if (!converts(context, [&] { DDS_XMLHelper_str_to_int(&value, orEmpty(text), context); })) {
        return;
    }
    if (!fresh && !startList(self, seq, DDS_LongSeq_set_maximum, context)) {
        return;
    }
    const DDS_Long length = DDS_LongSeq_get_length(seq);
    if (!DDS_LongSeq_ensure_length(seq, length + 1, length + 1)) {
        internalFailure(context, "failed to ensure sequence length");
        return;
    }
    *DDS_LongSeq_get_reference(seq, length) = value;
}

// The list operations of the list field types, for the end of a list's own element.
bool emptyList(const Field &field, void *list)
{
    switch (field.type) {
    case Ft::StringSeq:
        return DDS_StringSeq_set_maximum(static_cast<DDS_StringSeq *>(list), 0);
    case Ft::LongSeq:
        return DDS_LongSeq_set_maximum(static_cast<DDS_LongSeq *>(list), 0);
    case Ft::ShortSeq:
        return DDS_DataRepresentationIdSeq_set_maximum(static_cast<DDS_DataRepresentationIdSeq *>(list), 0);
    case Ft::UShortSeq:
        return DDS_EncapsulationIdSeq_set_maximum(static_cast<DDS_EncapsulationIdSeq *>(list), 0);
    // For a record list the field's table is not a word table but the description of the list,
    // with its own functions to empty and grow it and to reach the last record.
    case Ft::RecordList:
        return static_cast<const ddsxml::RecordList *>(field.table)->empty(list);
    default:
        return true;
    }
}

// One entry covers the complete sequence, so it has to be made when the list closes and not per
// item. Each type has its own copy kind because a sequence cannot be copied as plain bytes like a
// simple field.
void listEntry(DDS_XMLQos *self, const Field &field)
{
    switch (field.type) {
    case Ft::StringSeq:
        record(self, field.offset, sizeof(DDS_StringSeq), DDS_XML_QOS_COPY_STRING_SEQ);
        break;
    case Ft::LongSeq:
        record(self, field.offset, sizeof(DDS_LongSeq), DDS_XML_QOS_COPY_LONG_SEQ);
        break;
    case Ft::ShortSeq:
        record(self, field.offset, sizeof(DDS_DataRepresentationIdSeq), DDS_XML_QOS_COPY_DATA_REPRESENTATION_ID_SEQ);
        break;
    case Ft::RecordList: {
        // The record type is unknown here, so both the width of the sequence and the way to copy
        // it come from the list's description.
        const auto *list = static_cast<const ddsxml::RecordList *>(field.table);
        record(self, field.offset, list->width, static_cast<DDS_XMLQosCopyKind>(list->copyKind));
        break;
    }
    default:
        break;
    }
}

// Compares the complete path of the closed element, so the same tag elsewhere in the document is
// not affected. A match logs a warning and leaves the error flag alone, so parsing goes on; the
// result tells the caller that the element was recognised. self->parse must be set.
bool warnsUnsupported(DDS_XMLQos *self, const char *tag, std::initializer_list<const char *> paths,
                      DDS_XMLContext *context)
{
    for (const char *path : paths) {
        if (ZIZOString_iCompare(self->parse->closed_path, path) == 0) {
            DDSLog_warn(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_PARSER_UNSUPPORTED_TAG_VANTOR_ds,
                        DDS_XMLContext_get_current_line_number(context), tag);
            return true;
        }
    }
    return false;
}

// The same five types appear as cases in storeValue and emptyList, so a new list type has to be
// added in all of these places.
bool isList(Ft type)
{
    return type == Ft::StringSeq || type == Ft::LongSeq || type == Ft::ShortSeq || type == Ft::UShortSeq ||
           type == Ft::RecordList;
}

// Numbers, masks and identifiers are read into a local first and copied only after the conversion
// succeeded, so a bad text changes neither the payload nor the modification entries. With top
// false the value is stored but not recorded, since the offset then counts from a record inside a
// list.
void storeValue(DDS_XMLQos *self, unsigned char *policy, const Field &field, const char *tag, const char *text,
                DDS_XMLContext *context, bool top)
{
    void *target = policy + field.offset;
    switch (field.type) {
    case Ft::Bool: {
        DDS_Boolean value = 0;
        if (converts(context, [&] { DDS_XMLHelper_str_to_boolean(&value, orEmpty(text), context); })) {
            *static_cast<DDS_Boolean *>(target) = value;
            if (top) {
                record(self, field.offset, sizeof(DDS_Boolean), DDS_XML_QOS_COPY_FIELD);
            }
        }
        return;
    }
    case Ft::Long: {
        // Symbolic words of the field first, then the signed converter.
        const auto *words = static_cast<const EnumWord *>(field.table);
        // A field without symbolic words has a count of 0 and goes straight to the number
        // converter.
        for (int i = 0; i < field.count; ++i) {
            const char *word = orEmpty(text);
            if (ZIZOString_inCompare(word, "DDS_", 4) == 0) {
                word += 4;
            }
            // The prefix is skipped only for this comparison. When no word matches, the converter
            // below gets the text as written.
            if (ZIZOString_iCompare(word, words[i].name) == 0) {
                std::memcpy(target, &words[i].value, sizeof(DDS_Long));
                if (top) {
                    record(self, field.offset, sizeof(DDS_Long), DDS_XML_QOS_COPY_FIELD);
                }
                return;
            }
        }
        DDS_Long value = 0;
        if (converts(context, [&] { DDS_XMLHelper_str_to_int(&value, orEmpty(text), context); })) {
            std::memcpy(target, &value, sizeof(value));
            if (top) {
                record(self, field.offset, sizeof(DDS_Long), DDS_XML_QOS_COPY_FIELD);
            }
        }
        return;
    }
    case Ft::ULong: {
        DDS_UnsignedLong value = 0;
        if (converts(context, [&] { DDS_XMLHelper_str_to_unsigned_int(&value, orEmpty(text), context); })) {
            std::memcpy(target, &value, sizeof(value));
            if (top) {
                record(self, field.offset, sizeof(DDS_UnsignedLong), DDS_XML_QOS_COPY_FIELD);
            }
        }
        return;
    }
    case Ft::Enum:
        storeEnum(self, policy, field, tag, text, context, top);
        return;
    case Ft::String: {
        // A nil element stores a null pointer, while an element that is merely empty stores an
        // empty string. The two stay distinguishable in the payload.
        const char *value = self->nil_pending ? nullptr : orEmpty(text);
        // A known name is replaced by the value its table gives for it. A text that is not in the
        // table is kept exactly as written, prefix included, because only the local word pointer
        // was moved.
        if (value != nullptr && field.table != nullptr) {
            const char *word = value;
            if (ZIZOString_inCompare(word, "DDS_", 4) == 0) {
                word += 4;
            }
            const auto *names = static_cast<const NameWord *>(field.table);
            for (int i = 0; i < field.count; ++i) {
                if (ZIZOString_iCompare(word, names[i].name) == 0) {
                    value = names[i].value;
                    break;
                }
            }
        }
        if (!ddsxml::replaceString(static_cast<char **>(target), value)) {
            internalFailure(context, "failed to copy string");
            return;
        }
        if (top) {
            record(self, field.offset, sizeof(char *), DDS_XML_QOS_COPY_STRING);
        }
        return;
    }
    case Ft::ThreadMask:
    case Ft::Mask: {
        DDS_UnsignedLong mask = 0;
        // Both mask readers report failure through their result, so unlike the number converters
        // they are called without the converts wrapper.
        const bool ok = field.type == Ft::ThreadMask
                                ? DDS_XMLHelper_str_to_thread_settings_kind_mask(&mask, tag, orEmpty(text), context)
                                : DDS_XMLHelper_get_bitmask_values(
                                          &mask, tag, orEmpty(text),
                                          static_cast<const DDS_XMLHelperMaskEntry *>(field.table), field.count,
                                          context);
        if (!ok) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_ILLEGAL_VALUE_ds,
                             DDS_XMLContext_get_current_line_number(context), tag);
            context->error = 1;
            return;
        }
        std::memcpy(target, &mask, sizeof(mask));
        if (top) {
            record(self, field.offset, sizeof(DDS_UnsignedLong), DDS_XML_QOS_COPY_FIELD);
        }
        return;
    }
    case Ft::StringSeq:
    case Ft::LongSeq:
    case Ft::ShortSeq:
    case Ft::UShortSeq:
    case Ft::RecordList:
        // The list closes: the whole list is what the document set (emptied when it had no item,
        // unless the list keeps what it inherited then). A list inside a record is recorded with
        // the record's list.
        if (!top) {
            // Returning here also protects the flags cleared below. When a list inside a record
            // closes, sequence_started and sequence_item_open still describe the outer record
            // list; clearing them would make the next record empty that list again.
            return;
        }
        if (!self->sequence_started && !field.keepWhenEmpty && !emptyList(field, target)) {
            internalFailure(context, "failed to set sequence maximum");
            return;
        }
        // The peer list may also be written as the element's own text, peers separated by commas,
        // when it has no items.
        if (field.type == Ft::StringSeq && !self->sequence_started && isTag(field.path, "initial_peers") &&
            std::strspn(orEmpty(text), " \t\r\n") != std::strlen(orEmpty(text)) &&
            DDS_StringSeq_from_delimited_string(static_cast<DDS_StringSeq *>(target), orEmpty(text), ',') !=
                    DDS_RETCODE_OK) {
            // Reached only when the text has some visible content and splitting it failed. For a
            // text of three blanks strspn and strlen both give 3, so the condition ends before the
            // split and the list stays as it is.
            internalFailure(context, "failed to parse initial peers");
            return;
        }
        // Called even when no item came, so that a list the document left empty can still count as
        // set.
        listEntry(self, field);
        // Without this reset the first item of the next list would be appended to that list's
        // inherited content instead of replacing it.
        self->sequence_started = 0;
        self->sequence_item_open = 0;
        return;
    case Ft::Guid: {
        unsigned char bytes[16] = {};
        const char *content = orEmpty(text);
        // Both spellings of the automatic GUID skip the byte parser, so the zeroes the array was
        // initialised with are stored.
        if (ZIZOString_iCompare(content, "DDS_GUID_AUTO") != 0 && ZIZOString_iCompare(content, "GUID_AUTO") != 0 &&
            !DDS_XMLQos_onEndOctetArrayElement(self, 16, bytes, tag, content, context)) {
            return;
        }
        std::memcpy(target, bytes, sizeof(bytes));
        if (top) {
            record(self, field.offset, sizeof(bytes), DDS_XML_QOS_COPY_FIELD);
        }
        return;
    }
    case Ft::SequenceNumber: {
        const char *content = orEmpty(text);
        if (ZIZOString_iCompare(content, "AUTO_SEQUENCE_NUMBER") == 0 ||
            ZIZOString_iCompare(content, "DDS_AUTO_SEQUENCE_NUMBER") == 0) {
            return;
        }
        char *end = nullptr;
        // strtoull sets errno on overflow but does not clear it on success, so a leftover ERANGE
        // would make a good number look too large.
        errno = 0;
        // The base is chosen by hand so that a leading zero does not mean octal: "010" is read as
        // ten, while "0x10" is read as sixteen.
        const bool hex = content[0] == '0' && (content[1] == 'x' || content[1] == 'X');
        const unsigned long long number = std::strtoull(content, &end, hex ? 16 : 10);
        // An unmoved end pointer means that no digits were found. The minus sign needs its own
        // test because strtoull accepts it and wraps around, turning "-1" into the largest
        // unsigned value.
        if (end == content || errno == ERANGE || content[0] == '-') {
            parseFailureAt(context, "unsigned long long expected");
            return;
        }
        auto *sequence = static_cast<DDS_SequenceNumber_t *>(target);
        // The number is split into its upper and lower 32 bits: 4294967301, which is 2 to the
        // power of 32 plus 5, gives high 1 and low 5.
        sequence->high = static_cast<DDS_Long>(number >> 32);
        sequence->low = static_cast<DDS_UnsignedLong>(number & 0xffffffffu);
        if (top) {
            record(self, field.offset, sizeof(DDS_SequenceNumber_t), DDS_XML_QOS_COPY_FIELD);
        }
        return;
    }
    case Ft::Duration:
        // Nothing is left to store, because the two halves were written when the sec and nanosec
        // elements closed.
        return;
    }
}

// The path is not terminated after the given length, so it is compared by count. The length test
// is needed as well: without it a field "a/b" would be accepted for a parent such as "a/bc" cut to
// three characters.
bool samePath(const char *fieldPath, const char *path, std::size_t length)
{
    return std::strlen(fieldPath) == length && ZIZOString_inCompare(fieldPath, path, static_cast<int>(length)) == 0;
}

// The element that closed (path relative to the fields' base), found in a table and converted.
// level 0: the policy's own table (values are recorded); above: a record of a record list.
void dispatchField(DDS_XMLQos *self, unsigned char *base, const Field *fields, std::size_t count, const char *path,
                   const char *tag, const char *text, DDS_XMLContext *context, unsigned level)
{
    const bool top = level == 0;
    // Splits off the enclosing element: for "x/period/sec" the parent length is 8, which covers
    // "x/period". A path without a slash has parent length 0.
    const char *slash = std::strrchr(path, '/');
    const std::size_t parentLength = slash != nullptr ? static_cast<std::size_t>(slash - path) : 0;

    // Record lists first: anything below "<list>/element" belongs to the list's current record.
    for (std::size_t i = 0; i < count; ++i) {
        const Field &field = fields[i];
        if (field.type != Ft::RecordList) {
            continue;
        }
        const std::size_t length = std::strlen(field.path);
        // For a list "locators" and the path "locators/element/port", length is 8, path[8] is the
        // slash, "element" starts at 9 and path[16] is the slash before the child. The tests run
        // left to right, so no character after the terminator is read. The last one keeps a tag
        // such as "elements" out.
        if (ZIZOString_inCompare(field.path, path, static_cast<int>(length)) != 0 || path[length] != '/' ||
            ZIZOString_inCompare(path + length + 1, "element", 7) != 0 ||
            (path[length + 8] != '\0' && path[length + 8] != '/')) {
            continue;
        }
        const auto *list = static_cast<const ddsxml::RecordList *>(field.table);
        void *records = base + field.offset;
        // Each nesting depth has its own bit for "a record is open": 1 at level 0, 2 at level 1, 4
        // at level 2. The mask keeps the shift within the width of the type.
        const DDS_UnsignedLong openBit = 1u << (level & 31u);
        // Only the outermost list can hold inherited records. A list inside a record belongs to a
        // record that was just appended, so it is not emptied.
        if (top && !self->sequence_started) {
            if (!list->empty(records)) {
                internalFailure(context, "failed to set sequence maximum");
                return;
            }
            self->sequence_started = 1;
        }
        // Children close before their parent, so the first child to close has to append the record
        // and later ones find the bit set. When the element itself closes with the bit still clear
        // it had no child here, and then an empty record is appended unless the list skips such
        // elements.
        if ((self->sequence_item_open & openBit) == 0 &&
            !(list->childlessElementSkipped && path[length + 8] == '\0')) {
            if (!list->grow(records)) {
                internalFailure(context, "failed to ensure sequence length");
                return;
            }
            self->sequence_item_open |= openBit;
        }
        if (path[length + 8] == '\0') {
            // The record's element closes: the next value opens another record.
            self->sequence_item_open &= ~openBit;
            // Bits of deeper levels are dropped as well, since their records ended with this one.
            // At level 1 openBit is 2 and the mask is 1, so only the outermost record stays open.
            self->sequence_item_open &= openBit - 1;
            return;
        }
        // The rest of the path is matched against the record's own fields, with the newest record
        // as the base. The increased level turns off recording for everything below, because the
        // offsets now count from the record.
        dispatchField(self, static_cast<unsigned char *>(list->last(records)), list->fields, list->count,
                      path + length + 9, tag, text, context, level + 1);
        return;
    }

    if (isTag(tag, "sec") || isTag(tag, "nanosec")) {
        if (!top) {
            return;
        }
        const Field *duration = nullptr;
        const Field *anywhere = nullptr;
        bool hasDurations = false;
        for (std::size_t i = 0; i < count; ++i) {
            const Field &field = fields[i];
            if (field.type != Ft::Duration) {
                continue;
            }
            hasDurations = true;
            // A duration field with an empty path is the fallback. It takes a sec or nanosec whose
            // enclosing element matches none of the named durations.
            if (field.path[0] == '\0') {
                anywhere = &field;
            } else if (samePath(field.path, path, parentLength)) {
                duration = &field;
            }
        }
        if (duration == nullptr) {
            duration = anywhere;
        }
        if (duration == nullptr) {
            // An unplaced half is an error only in a policy that has durations. For other tables
            // the tag is passed over without a message.
            if (hasDurations) {
                DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_PARSE_FAILURE_ds,
                                 DDS_XMLContext_get_current_line_number(context), "field does not exist in qos policy");
                context->error = 1;
            }
            return;
        }
        // This call stores the half and makes the modification entries itself, so nothing is
        // recorded here.
        DDS_XMLQos_onEndDurationChild(self, reinterpret_cast<DDS_Duration_t *>(base + duration->offset),
                                      at(duration->offset), tag, text, context);
        return;
    }
    if (parentLength > 0 && isTag(tag, "element")) {
        for (std::size_t i = 0; i < count; ++i) {
            const Field &field = fields[i];
            // Record lists are left out because their elements were already handled by the loop
            // above.
            if (isList(field.type) && field.type != Ft::RecordList && samePath(field.path, path, parentLength)) {
                // Below the top level the list sits in a newly appended record, so it is passed as
                // fresh.
                storeListItem(self, base, field, text, context, !top);
                return;
            }
        }
        // An element whose parent is no known list ends here and is ignored, and is not tried as a
        // plain value.
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const Field &field = fields[i];
        // The fallback duration with the empty path takes part only in the search for halves,
        // never in this one. A path found in no field leaves the loop without an error.
        if (field.path[0] == '\0' || ZIZOString_iCompare(field.path, path) != 0) {
            continue;
        }
        if (field.type == Ft::Duration) {
            // The halves are already stored, so only the case of exactly one given half matters,
            // and the message names the missing one. Neither flag is cleared here.
            if (self->duration_sec_set != self->duration_nanosec_set && !field.quietHalfDuration) {
                DDSLog_warn(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_PARSER_UNSET_DURATION_SUBTAG_ssd,
                            self->duration_sec_set ? "nanosec" : "sec", tag,
                            DDS_XMLContext_get_current_line_number(context));
            }
            return;
        }
        storeValue(self, base, field, tag, text, context, top);
        return;
    }
}


// The path of a closed element relative to the record it belongs to: the tag itself, or for a
// sec, nanosec or list item the enclosing element and the tag.
std::string recordPath(DDS_XMLQos *self, const char *tag)
{
    // Only these three tags are ambiguous without their parent. Every other tag identifies a field
    // of the record on its own.
    if (!isTag(tag, "sec") && !isTag(tag, "nanosec") && !isTag(tag, "element")) {
        return tag;
    }
    const char *path = self->parse != nullptr ? self->parse->closed_path : "";
    const char *last = std::strrchr(path, '/');
    if (last == nullptr) {
        return tag;
    }
    // Walks back from the last slash to the start of the enclosing name. For "a/b/sec" the last
    // slash is at index 3 and the parent starts at 2, giving "b/sec".
    const char *parent = last;
    while (parent > path && parent[-1] != '/') {
        --parent;
    }
    return std::string(parent, static_cast<std::size_t>(last - parent)) + "/" + tag;
}



// Looks at the tag alone, and "element" would match an item of any list. The caller therefore has
// to know already that it is inside thread settings.
bool isThreadSettingsTag(const char *tag)
{
    for (const char *name : {"mask", "priority", "stack_size", "cpu_list", "element", "cpu_rotation", "num_uses"}) {
        if (isTag(tag, name)) {
            return true;
        }
    }
    return false;
}

// Also a test by tag only, with no look at the enclosing element.
bool isAllocationTag(const char *tag)
{
    return isTag(tag, "initial_count") || isTag(tag, "max_count") || isTag(tag, "incremental_count");
}

// One child of a record (path relative to the record) into target, whose fields are the
// "record/" table of the record. 1 when the child is one of the record's values (stored, or
// refused with the error flag set), 0 otherwise: another tag, or the end of one of the record's
// durations (which only gets the unset-half warning).
DDS_Long onEndRecord(DDS_XMLQos *self, void *target, const Field *fields, std::size_t count, const std::string &path,
                     const char *tag, const char *text, DDS_XMLContext *context)
{
    // The fields of a record carry paths that start with "record/", so the relative path is
    // completed to match them. The added slash also guarantees that the search on the next line
    // finds one.
    const std::string full = "record/" + path;
    const std::size_t slash = full.rfind('/');
    const bool inner = isTag(tag, "sec") || isTag(tag, "nanosec") || isTag(tag, "element");
    // The owner is the field the element contributes to. For "period/sec" the full path is
    // "record/period/sec" and the owner "record/period"; for a plain tag the owner is the full
    // path itself.
    const std::string owner = inner ? full.substr(0, slash) : full;
    bool mine = false;
    bool duration = false;
    for (std::size_t i = 0; i < count; ++i) {
        const Field &field = fields[i];
        if (ZIZOString_iCompare(field.path, owner.c_str()) != 0) {
            continue;
        }
        duration = field.type == Ft::Duration;
        // The tag must suit the type of its owner: an item needs a list, a sec or nanosec needs a
        // duration, and a plain tag needs anything but a duration.
        mine = inner ? (isTag(tag, "element") ? isList(field.type) : duration) : !duration;
        break;
    }
    if (mine || duration) {
        // Level 0 makes the values recorded, with offsets counted from target.
        dispatchField(self, static_cast<unsigned char *>(target), fields, count, full.c_str(), tag, text, context, 0);
        return mine ? 1 : 0;
    }
    if (isTag(tag, "sec") || isTag(tag, "nanosec")) {
        // A duration word outside the record's durations: converted first (a bad text is reported
        // as such), then refused; the word counts as given.
        bool hasDurations = false;
        for (std::size_t i = 0; i < count && !hasDurations; ++i) {
            hasDurations = fields[i].type == Ft::Duration;
        }
        // A record without durations does not claim the tag, so the caller can offer it elsewhere.
        if (!hasDurations) {
            return 0;
        }
        const bool seconds = isTag(tag, "sec");
        DDS_Long secValue = 0;
        DDS_UnsignedLong nanosecValue = 0;
        if (!converts(context, [&] {
                if (seconds) {
                    DDS_XMLHelper_str_to_int(&secValue, orEmpty(text), context);
                } else {
                    DDS_XMLHelper_str_to_unsigned_int(&nanosecValue, orEmpty(text), context);
                }
            })) {
            // A refused text still counts as handled. The context's error flag, not the result,
            // tells the caller about the failure.
            return 1;
        }
        (seconds ? self->duration_sec_set : self->duration_nanosec_set) = 1;
        parseFailureAt(context, "field does not exist in qos policy");
        return 1;
    }
    return 0;
}

}  // namespace ddsxml::qos

using namespace ddsxml::qos;

extern "C" {

// The result says only whether the tag was one of the two halves. A half with unreadable text also
// returns true, with the duration unchanged, so callers must look at the context for errors.
DDS_Boolean DDS_XMLQos_onEndDurationChild(struct DDS_XMLQos *self, struct DDS_Duration_t *duration,
                                          DDS_UnsignedShort offset, const char *tag, const char *text,
                                          DDS_XMLContext *context)
{
    const auto secOffset = static_cast<DDS_UnsignedShort>(offset + offsetof(DDS_Duration_t, sec));
    const auto nanosecOffset = static_cast<DDS_UnsignedShort>(offset + offsetof(DDS_Duration_t, nanosec));
    if (isTag(tag, "sec")) {
        DDS_Long value = 0;
        if (!converts(context, [&] { DDS_XMLHelper_str_to_int(&value, orEmpty(text), context); })) {
            return DDS_BOOLEAN_TRUE;
        }
        duration->sec = value;
        self->duration_sec_set = 1;
        // If the newest entry is the nanosec half, this element has just set it and it must stay.
        // Otherwise the nanosec is inherited and is cleared, so old and new halves do not mix: an
        // inherited 5 s 500 ns with a sec of 2 becomes 2 s 0 ns.
        if (!DDS_XMLQos_compareLastModificationEntry(self, nanosecOffset, 4, DDS_XML_QOS_COPY_FIELD)) {
            duration->nanosec = 0;
            DDS_XMLQos_createModificationEntry(self, nanosecOffset, 4, DDS_XML_QOS_COPY_FIELD);
        }
        // The half that was given must be recorded last, after the cleared one. A nanosec of 7
        // that follows then finds sec as the newest entry and keeps it, giving 2 s 7 ns; in the
        // other order it would reset sec to 0.
        DDS_XMLQos_createModificationEntry(self, secOffset, 4, DDS_XML_QOS_COPY_FIELD);
        return DDS_BOOLEAN_TRUE;
    }
    if (isTag(tag, "nanosec")) {
        DDS_UnsignedLong value = 0;
        if (!converts(context, [&] { DDS_XMLHelper_str_to_unsigned_int(&value, orEmpty(text), context); })) {
            return DDS_BOOLEAN_TRUE;
        }
        duration->nanosec = value;
        self->duration_nanosec_set = 1;
        // The mirror case, for documents that give nanosec first: sec is cleared only when it was
        // not the half recorded last.
        if (!DDS_XMLQos_compareLastModificationEntry(self, secOffset, 4, DDS_XML_QOS_COPY_FIELD)) {
            duration->sec = 0;
            DDS_XMLQos_createModificationEntry(self, secOffset, 4, DDS_XML_QOS_COPY_FIELD);
        }
        DDS_XMLQos_createModificationEntry(self, nanosecOffset, 4, DDS_XML_QOS_COPY_FIELD);
        return DDS_BOOLEAN_TRUE;
    }
    return DDS_BOOLEAN_FALSE;
}

}  // extern "C"


namespace ddsxml {

// Changes a string field that may hold either an owned string or one of the shared built-in names.
// Returns false only when the copy could not be made; a null text unsets the field and succeeds.
bool replaceString(char **target, const char *text)
{
    const char *old = *target;
    // The flow controller names are compared by address, because what matters is who owns the
    // memory. An owned copy with the same characters as a built-in name is not taken for one and
    // is still freed.
    const bool builtin = old == DDS_DEFAULT_FLOW_CONTROLLER_NAME || old == DDS_FIXED_RATE_FLOW_CONTROLLER_NAME ||
                         old == DDS_ON_DEMAND_FLOW_CONTROLLER_NAME || redevadi::filtername::isBuiltin(old);
    if (text == nullptr) {
        // Freeing a built-in name would release a constant that other policies may point to, so
        // that pointer is just dropped.
        if (!builtin) {
            DDS_String_free(*target);
        }
        *target = nullptr;
        return true;
    }
    // DDS_String_replace releases the old string, so it may be used only when the field owns it.
    if (!builtin) {
        return DDS_String_replace(target, text) != nullptr;
    }
    // The copy is made before the field is touched, so when memory runs out the field still holds
    // the valid built-in name.
    char *copy = DDS_String_dup(text);
    if (copy == nullptr) {
        return false;
    }
    *target = copy;
    return true;
}

}  // namespace ddsxml


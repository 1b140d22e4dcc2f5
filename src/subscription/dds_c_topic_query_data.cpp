/* The topic-query data types: selection, selection kind and the query data that travels in a
 * service request; their initialization, copy, equality, sequences and their XCDR1 parameter-list
 * serialization (dds_c_topic_query.h). */
#include "subscription/dds_c_subscription_local.hpp"

#include <cstring>
#include <string>
#include <vector>

#include "redevadi/common/dds_c_data_representation_id.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/subscription/dds_c_topic_query.h"
#include "common/sequence_impl.hpp"

using redevadi::subscription::kSubmodule;

// The expression points at a string literal, so this constant is only a source to copy from:
// finalizing it, or replacing its strings, would free memory that DDS_String never allocated.
const struct DDS_TopicQuerySelection DDS_TOPIC_QUERY_SELECTION_SELECT_ALL = {
        nullptr, const_cast<char *>("1 = 1"), DDS_SEQUENCE_INITIALIZER, DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT};
// Both strings are NULL. writeSelection refuses a NULL expression, so a copy of this value needs a
// filter_expression before it can be serialized as XCDR1.
const struct DDS_TopicQuerySelection DDS_TOPIC_QUERY_SELECTION_USE_READER_CONTENT_FILTER = {
        nullptr, nullptr, DDS_SEQUENCE_INITIALIZER, DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT};
// These defaults differ from what DDS_TopicQueryData_initialize_w_params sets: the sequence number
// here is {-1, 0xFFFFFFFF} rather than {0, 0}, and the strings are NULL. The XCDR1 writer rejects
// a NULL topic_name or filter_expression, so both must be filled in first.
const struct DDS_TopicQueryData DDS_TOPIC_QUERY_DATA_DEFAULT = {
        {nullptr, nullptr, DDS_SEQUENCE_INITIALIZER, DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT},
        {-1, 0xFFFFFFFFu},
        nullptr,
        DDS_GUID_ZERO_INITIALIZER};

namespace {

constexpr DDS_UnsignedLong kUnboundedMaxSize = 0x7FFFFBFFu;
/* Encapsulation identifiers: the parameter-list forms of XCDR1, big and little endian. */
constexpr uint16_t kPlCdrBe = 0x0002;
// The only XCDR1 form that serialize produces; Writer emits low octets first to match it.
constexpr uint16_t kPlCdrLe = 0x0003;
// The two plain CDR identifiers are accepted on input only. openBuffer takes the byte order from
// them, and the body is still read as a parameter list.
constexpr uint16_t kCdrBe = 0x0000;
constexpr uint16_t kCdrLe = 0x0001;
/* XTypes parameter-list markers: the list end and the long-form header. */
constexpr uint16_t kPidSentinel = 0x3f02;
// On output it is combined with the must-understand bit, giving 0x7f01; readList masks that back
// to 0x3f01 before comparing.
constexpr uint16_t kPidExtended = 0x3f01;
constexpr uint16_t kPidMustUnderstand = 0x4000;
// Keeps the low 14 bits and drops the two flag bits, so a flagged and an unflagged id compare
// equal.
constexpr uint16_t kPidIdMask = 0x3fff;
/* Nested lists deeper than this are refused (the types nest one level). */
constexpr int kMaxDepth = 4;

// Makes *slot hold its own copy of value, where NULL is a valid value and means "absent". The slot
// must be NULL or own a DDS_String, because the old text is released or reused. False means the
// replacement string could not be made.
bool replaceString(char **slot, const char *value)
{
    if (value == nullptr) {
        DDS_String_free(*slot);
        *slot = nullptr;
        return true;
    }
    return DDS_String_replace(slot, value) != nullptr;
}

// Two NULLs are equal, but NULL and "" are not: an absent optional string differs from an empty
// one.
bool sameString(const char *left, const char *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    return std::strcmp(left, right) == 0;
}

/* ---- Writing ---------------------------------------------------------------------------------- */

/* Little-endian XCDR1 output, alignment counted from the octet after the encapsulation header. */
class Writer {
public:
    // The vector is borrowed, and must already hold the four octets of the encapsulation header
    // before anything is written.
    explicit Writer(std::vector<uint8_t> &out) : out_(out) {}
    // The header is left out of alignment. With fewer than four octets in the vector this unsigned
    // subtraction would wrap.
    std::size_t offset() const { return out_.size() - 4; }
    // Pads with zeros up to a multiple of n. With 11 octets in the vector the offset is 7, so
    // align(4) adds one octet.
    void align(std::size_t n)
    {
        while (offset() % n != 0) {
            out_.push_back(0);
        }
    }
    // Does not align, unlike u32: callers align to 4 first and write these in pairs, which keeps
    // the next position on a 4-octet boundary.
    void u16(uint16_t v)
    {
        out_.push_back(static_cast<uint8_t>(v));
        out_.push_back(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v)
    {
        align(4);
        for (int i = 0; i < 4; ++i) {
            out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    void bytes(const void *data, std::size_t n)
    {
        const auto *p = static_cast<const uint8_t *>(data);
        out_.insert(out_.end(), p, p + n);
    }
    // Writes the length with the NUL counted, then the text and its NUL: "1 = 1" becomes the
    // length 6 and 6 octets. No padding follows; the next aligned write adds it. A NULL text
    // fails, since this form has no way to express it.
    bool string(const char *text)
    {
        if (text == nullptr) {
            return false;
        }
        const std::size_t length = std::strlen(text) + 1;
        if (length > 0x7FFFFFFFu) {
            return false;
        }
        u32(static_cast<uint32_t>(length));
        bytes(text, length);
        return true;
    }
    /* One parameter whose value `body` writes; the long form when the value exceeds 16 bits. */
    template <typename Body>
    bool parameter(uint16_t id, Body body)
    {
        // Padding must come before head is taken, because head is used later to patch the length
        // or to cut the parameter off again.
        align(4);
        const std::size_t head = out_.size();
        u16(id);
        // Placeholder for the length, which is known only after body has run.
        u16(0);
        const std::size_t start = out_.size();
        if (!body()) {
            return false;
        }
        // The trailing padding counts as part of the value, so the reader lands on the next
        // header. For the string "1 = 1" the value is 4 + 6 = 10 octets, padded to 12, and the
        // length field holds 12.
        align(4);
        const std::size_t length = out_.size() - start;
        // The length is a multiple of 4 here, so the largest value that keeps the short header is
        // 0xFFFC octets.
        if (length <= 0xFFFF) {
            out_[head + 2] = static_cast<uint8_t>(length);
            out_[head + 3] = static_cast<uint8_t>(length >> 8);
            return true;
        }
        if (length > 0xFFFFFFFFu) {
            return false;
        }
        /* The extended header: id and length as 32-bit words after a short header. */
        std::vector<uint8_t> value(out_.begin() + static_cast<std::ptrdiff_t>(start), out_.end());
        // Drops the short header and the value, then writes both again behind a longer header. The
        // header grows from 4 to 12 octets, so the value moves by 8 and the 4-octet alignment
        // inside it, nested lists included, still holds.
        out_.resize(head);
        u16(kPidExtended | kPidMustUnderstand);
        // The 8 covers just the two 32-bit words that follow, not the value; readList rejects any
        // other number here.
        u16(8);
        u32(id);
        u32(static_cast<uint32_t>(length));
        bytes(value.data(), value.size());
        return true;
    }
    // Ends a parameter list. It is required even after the last member, because readList returns
    // success only when it meets this marker.
    void sentinel()
    {
        align(4);
        u16(kPidSentinel);
        u16(0);
    }

private:
    std::vector<uint8_t> &out_;
};

// Writes the members under ids 0 to 3, which readSelection must match. On failure the output is
// left half written; serialize then returns without copying any of it.
bool writeSelection(Writer &w, const DDS_TopicQuerySelection &s)
{
    // The only optional member: when NULL its parameter is left out altogether, and a reader then
    // leaves the field NULL.
    if (s.filter_class_name != nullptr && !w.parameter(0, [&] { return w.string(s.filter_class_name); })) {
        return false;
    }
    if (!w.parameter(1, [&] { return w.string(s.filter_expression); })) {
        return false;
    }
    const bool parameters = w.parameter(2, [&] {
        // The sequence is only read through this non-const reference.
        auto &seq = const_cast<DDS_StringSeq &>(s.filter_parameters);
        const DDS_Long count = DDS_StringSeq_get_length(&seq);
        // The element count comes first, then each string with its own aligned length. One NULL
        // element fails the whole selection.
        w.u32(static_cast<uint32_t>(count));
        for (DDS_Long i = 0; i < count; ++i) {
            if (!w.string(DDS_StringSeq_get(&seq, i))) {
                return false;
            }
        }
        return true;
    });
    if (!parameters || !w.parameter(3, [&] {
            w.u32(static_cast<uint32_t>(s.kind));
            return true;
        })) {
        return false;
    }
    w.sentinel();
    return true;
}

// The selection is a complete nested list with its own sentinel, wrapped as the value of parameter
// 0. The ids must match readData, and the && chain stops at the first member that fails.
bool writeData(Writer &w, const DDS_TopicQueryData &d)
{
    const bool ok = w.parameter(0, [&] { return writeSelection(w, d.topic_query_selection); }) &&
                    w.parameter(1, [&] {
                        // The cast keeps the bits of a negative high word: -1 is written as
                        // 0xFFFFFFFF, and readData casts it back.
                        w.u32(static_cast<uint32_t>(d.sync_sequence_number.high));
                        w.u32(d.sync_sequence_number.low);
                        return true;
                    }) &&
                    w.parameter(2, [&] { return w.string(d.topic_name); }) && w.parameter(3, [&] {
                        // The GUID is an octet array, so it is copied in order with no byte
                        // swapping.
                        w.bytes(d.original_related_reader_guid.value, 16);
                        return true;
                    });
    if (ok) {
        w.sentinel();
    }
    return ok;
}

// Shared by both records; write is writeSelection or writeData. On the XCDR1 path the sample is
// first encoded into a local vector, so any failure leaves the caller's buffer and *length
// untouched. *length is the capacity on entry and the encoded size on success.
template <typename Sample, typename Write>
DDS_Boolean serialize(char *buffer, DDS_UnsignedLong *length, const Sample *sample, DDS_Short representation,
                      Write write)
{
    if (length == nullptr || sample == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, length == nullptr ? "length" : "sample");
        return DDS_BOOLEAN_FALSE;
    }
    // The XCDR2 encoder gets the sample without its type, so the flag tells it whether this is a
    // selection or query data. That call takes over the buffer and length handling as well.
    if (representation == DDS_XCDR2_DATA_REPRESENTATION) {
        return redevadi::subscription::topicQueryToXcdr2(std::is_same_v<Sample, DDS_TopicQuerySelection>, buffer,
                                                         length, sample)
                       ? DDS_BOOLEAN_TRUE
                       : DDS_BOOLEAN_FALSE;
    }
    if (representation != DDS_AUTO_DATA_REPRESENTATION && representation != DDS_XCDR_DATA_REPRESENTATION) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "data representation not supported by the type");
        return DDS_BOOLEAN_FALSE;
    }
    std::vector<uint8_t> out;
    try {
        // The header must be in place before Writer is used, since its alignment is counted from
        // octet 4.
        out = {0x00, static_cast<uint8_t>(kPlCdrLe), 0x00, 0x00};
        Writer w(out);
        // Besides a NULL expression or topic name, a NULL element in filter_parameters ends up
        // here too.
        if (!write(w, *sample)) {
            DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "serialize: a required string is NULL");
            return DDS_BOOLEAN_FALSE;
        }
    } catch (const std::bad_alloc &) {
        // Caught here because the callers are extern "C" functions, which should not let a C++
        // exception out.
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "serialize: out of memory");
        return DDS_BOOLEAN_FALSE;
    }
    if (out.size() > 0xFFFFFFFFu) {
        return DDS_BOOLEAN_FALSE;
    }
    // A NULL buffer asks for the size only. A selection with expression "1 = 1", no class name and
    // no parameters needs 4 header octets, parameters of 16, 8 and 8, and a 4-octet sentinel: 40
    // in all.
    if (buffer == nullptr) {
        *length = static_cast<DDS_UnsignedLong>(out.size());
        return DDS_BOOLEAN_TRUE;
    }
    // *length keeps the caller's capacity on this failure; the needed size is obtained by calling
    // with a NULL buffer.
    if (*length < out.size()) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "serialize: buffer too small");
        return DDS_BOOLEAN_FALSE;
    }
    std::memcpy(buffer, out.data(), out.size());
    *length = static_cast<DDS_UnsignedLong>(out.size());
    return DDS_BOOLEAN_TRUE;
}

/* ---- Reading ---------------------------------------------------------------------------------- */

class Reader {
public:
    // Reads from memory it does not own, so the buffer must outlive the reader and its
    // sub-readers. base is the distance of data from the alignment origin: 0 for the whole body,
    // larger for a nested value.
    Reader(const uint8_t *data, std::size_t size, std::size_t base, bool little)
        : data_(data), size_(size), base_(base), little_(little)
    {
    }
    // Failure is sticky: after one read runs short, each later read fails too. Callers can
    // therefore do several reads and check once at the end.
    bool ok() const { return ok_; }
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return ok_ ? size_ - pos_ : 0; }
    bool align(std::size_t n)
    {
        // Computed from the origin, not from this reader's own start: with base 8 and position 6
        // the sum is 14, so align(4) skips 2. The outer modulo turns a pad of 4 into 0 when
        // already aligned.
        const std::size_t pad = (n - (base_ + pos_) % n) % n;
        return skip(pad);
    }
    bool skip(std::size_t n)
    {
        // Compared against what is left rather than as pos_ + n, which could overflow for a huge
        // n. pos_ never exceeds size_, so the subtraction cannot wrap.
        if (!ok_ || n > size_ - pos_) {
            ok_ = false;
            return false;
        }
        pos_ += n;
        return true;
    }
    // Reads at the current position without aligning; readList aligns to 4 before each pair.
    uint16_t u16()
    {
        if (!ok_ || size_ - pos_ < 2) {
            ok_ = false;
            return 0;
        }
        const uint8_t *p = data_ + pos_;
        pos_ += 2;
        return little_ ? static_cast<uint16_t>(p[0] | p[1] << 8) : static_cast<uint16_t>(p[1] | p[0] << 8);
    }
    uint32_t u32()
    {
        // The padding is skipped before the size check, so the four octets are tested at the
        // aligned position.
        if (!align(4) || size_ - pos_ < 4) {
            ok_ = false;
            return 0;
        }
        const uint8_t *p = data_ + pos_;
        pos_ += 4;
        // Each octet is widened to uint32_t before shifting; as a plain int, a top octet of 0x80
        // or more would be shifted into the sign bit.
        return little_ ? (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24)
                       : (uint32_t{p[3]} | uint32_t{p[2]} << 8 | uint32_t{p[1]} << 16 | uint32_t{p[0]} << 24);
    }
    // Returns a pointer into the buffer, not a copy, and moves past the n octets; NULL when fewer
    // are left.
    const uint8_t *bytes(std::size_t n)
    {
        if (!ok_ || n > size_ - pos_) {
            ok_ = false;
            return nullptr;
        }
        const uint8_t *p = data_ + pos_;
        pos_ += n;
        return p;
    }
    /* A CDR string: a length counting the NUL, which must end it. */
    bool string(std::string *out)
    {
        const uint32_t length = u32();
        // An empty string has length 1 for its NUL, so 0 is malformed. Rejecting it also keeps the
        // index length - 1 below from wrapping.
        if (!ok_ || length == 0) {
            ok_ = false;
            return false;
        }
        const uint8_t *p = bytes(length);
        if (p == nullptr || p[length - 1] != 0) {
            ok_ = false;
            return false;
        }
        // The text stops at the first NUL inside it: six octets holding "ab", NUL, "cd", NUL give
        // "ab".
        out->assign(reinterpret_cast<const char *>(p), strnlen(reinterpret_cast<const char *>(p), length - 1));
        return true;
    }
    /* A reader over the next n octets, alignment continuing from here. */
    Reader sub(std::size_t n)
    {
        // The start is saved before bytes() moves past the value. This reader then stands after
        // the value whatever the sub-reader consumes, which is how unknown or longer members are
        // skipped.
        const std::size_t start = pos_;
        const uint8_t *p = bytes(n);
        if (p == nullptr) {
            // bytes() has already marked this reader as failed, and the empty one returned is
            // failed as well, so either can be checked.
            return Reader(data_, 0, 0, little_).failed();
        }
        return Reader(p, n, base_ + start, little_);
    }
    bool little() const { return little_; }

private:
    // Lets sub mark a temporary reader as failed and return a copy of it in one expression.
    Reader failed()
    {
        ok_ = false;
        return *this;
    }
    const uint8_t *data_;
    std::size_t size_;
    std::size_t base_;
    bool little_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

/* Walks a parameter list, calling member(id, value reader) for each parameter up to the
 * sentinel; false for a malformed list or a member that failed. Unknown members are skipped. */
template <typename Member>
bool readList(Reader &r, Member member)
{
    for (;;) {
        // Headers start on a 4-octet boundary, as Writer::parameter places them. A list that runs
        // out before its sentinel fails here or in the reads below.
        if (!r.align(4)) {
            return false;
        }
        uint16_t id = r.u16();
        uint32_t length = r.u16();
        if (!r.ok()) {
            return false;
        }
        if ((id & kPidIdMask) == kPidSentinel) {
            return true;
        }
        if ((id & kPidIdMask) == kPidExtended) {
            // The extended header holds exactly two 32-bit words, the real id and the real length,
            // which replace the short ones.
            if (length != 8) {
                return false;
            }
            id = static_cast<uint16_t>(r.u32() & kPidIdMask);
            length = r.u32();
            if (!r.ok() || id > kPidIdMask) {
                return false;
            }
        }
        // The member gets a reader limited to its own value, so a wrong inner length cannot run
        // into the next parameter.
        Reader value = r.sub(length);
        if (!r.ok() || !member(static_cast<uint16_t>(id & kPidIdMask), value)) {
            return false;
        }
    }
}

// Fills only the members found in the list; a field with no parameter keeps what the sample held.
// The sample must be initialized, because strings are replaced in place. depth is 0 for a
// selection on its own and 1 inside query data.
bool readSelection(Reader &r, DDS_TopicQuerySelection *s, int depth)
{
    if (depth > kMaxDepth) {
        return false;
    }
    return readList(r, [&](uint16_t id, Reader &v) {
        std::string text;
        switch (id) {
        case 0:
            return v.string(&text) && replaceString(&s->filter_class_name, text.c_str());
        case 1:
            return v.string(&text) && replaceString(&s->filter_expression, text.c_str());
        case 2: {
            // The smallest element is a 4-octet length plus a NUL. With 12 octets left after the
            // count, 12 / 5 + 1 = 3 lets a count of 3 through and stops 4 before anything is
            // allocated; the string reads below catch a count that is still too high. The bound
            // also keeps the count within DDS_Long.
            const uint32_t count = v.u32();
            /* Each element takes at least 5 octets: a count beyond what the value holds is a lie. */
            if (!v.ok() || count > v.remaining() / 5 + 1 ||
                !DDS_StringSeq_ensure_length(&s->filter_parameters, static_cast<DDS_Long>(count),
                                             static_cast<DDS_Long>(count))) {
                return false;
            }
            // A failure part way leaves the sequence at its new length with only the earlier
            // elements read; nothing is rolled back.
            for (uint32_t i = 0; i < count; ++i) {
                if (!v.string(&text) ||
                    DDS_String_replace(DDS_StringSeq_get_reference(&s->filter_parameters, static_cast<DDS_Long>(i)),
                                       text.c_str()) == nullptr) {
                    return false;
                }
            }
            return true;
        }
        case 3: {
            const uint32_t kind = v.u32();
            // The value is unsigned, so one upper bound covers the range. It is checked before the
            // cast so that no undefined kind is stored in the sample.
            if (!v.ok() || kind > DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS) {
                return false;
            }
            s->kind = static_cast<DDS_TopicQuerySelectionKind>(kind);
            return true;
        }
        // Unknown ids count as success; readList has already moved past the value.
        default:
            return true;
        }
    });
}

// Counterpart of writeData, with the same ids and the same rule that a member missing from the
// list keeps its earlier value.
bool readData(Reader &r, DDS_TopicQueryData *d)
{
    return readList(r, [&](uint16_t id, Reader &v) {
        std::string text;
        switch (id) {
        case 0:
            return readSelection(v, &d->topic_query_selection, 1);
        case 1:
            // The high word comes first, as in writeData. Both reads can go unchecked until the
            // end because a failed reader stays failed.
            d->sync_sequence_number.high = static_cast<DDS_Long>(v.u32());
            d->sync_sequence_number.low = v.u32();
            return v.ok();
        case 2:
            return v.string(&text) && replaceString(&d->topic_name, text.c_str());
        case 3: {
            // Exactly 16 octets are taken; a shorter value fails before the GUID is touched.
            const uint8_t *guid = v.bytes(16);
            if (guid == nullptr) {
                return false;
            }
            std::memcpy(d->original_related_reader_guid.value, guid, 16);
            return true;
        }
        default:
            return true;
        }
    });
}

/* A buffer whose encapsulation header names an XCDR2 form (identifiers 6 to 11). */
bool isXcdr2(const char *buffer, DDS_UnsignedLong length)
{
    // A NULL or too short buffer is simply not XCDR2; deserialize then passes it to openBuffer,
    // which rejects it.
    if (buffer == nullptr || length < 4) {
        return false;
    }
    const auto *p = reinterpret_cast<const uint8_t *>(buffer);
    // The identifier is stored high octet first whatever the byte order of the body.
    const uint16_t id = static_cast<uint16_t>(p[0] << 8 | p[1]);
    return id >= 0x0006 && id <= 0x000B;
}

/* A reader over the body after the encapsulation header; false for a header it cannot read. */
bool openBuffer(const char *buffer, DDS_UnsignedLong length, Reader *out)
{
    // The smallest readable input is the 4-octet header plus a 4-octet sentinel, that is, an empty
    // list.
    if (buffer == nullptr || length < 8) {
        return false;
    }
    const auto *p = reinterpret_cast<const uint8_t *>(buffer);
    const uint16_t id = static_cast<uint16_t>(p[0] << 8 | p[1]);
    if (id != kPlCdrLe && id != kPlCdrBe && id != kCdrLe && id != kCdrBe) {
        return false;
    }
    // The reader starts after the header with base 0, the same alignment origin that Writer uses.
    const bool little = id == kPlCdrLe || id == kCdrLe;
    *out = Reader(p + 4, length - 4, 0, little);
    return true;
}

/* The deserialization both records share: the record's optional members are released first, and
 * a malformed buffer fails with `failure` logged. */
template <typename Sample, typename Read>
DDS_Boolean deserialize(Sample *sample, const char *buffer, DDS_UnsignedLong length,
                        void (*finalizeOptional)(Sample *, DDS_Boolean), Read read, const char *failure)
{
    if (sample == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    // Without this, a list that omits the class name would leave the text of an earlier sample in
    // place. It runs before the buffer is looked at, so the old value is gone even when the call
    // fails, and the sample must have been initialized.
    finalizeOptional(sample, DDS_BOOLEAN_TRUE);
    // An empty reader that openBuffer replaces once the header is accepted; the XCDR2 branch does
    // not use it.
    Reader r(nullptr, 0, 0, true);
    bool ok = false;
    try {
        if (isXcdr2(buffer, length)) {
            ok = redevadi::subscription::topicQueryFromXcdr2(std::is_same_v<Sample, DDS_TopicQuerySelection>, sample,
                                                             buffer, length);
        } else {
            // read runs only after the header has been accepted.
            ok = openBuffer(buffer, length, &r) && read(r, sample);
        }
    } catch (const std::bad_alloc &) {
        // Building the temporary strings can throw; it is reported like a malformed buffer instead
        // of leaving through the extern "C" callers.
        ok = false;
    }
    // A failed call can leave the sample partly overwritten, but its strings are still owned by it
    // and must be finalized as usual.
    if (!ok) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, failure);
    }
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

}  // namespace

// The sequences are built on the same initialize, copy and finalize functions that applications
// call for single samples, so a change to one of those also changes how sequence elements behave.
DDS_SEQUENCE_DEFINE(DDS_TopicQuerySelectionKindSeq, DDS_TopicQuerySelectionKind,
                    ::redevadi::seq::GeneratedElement<DDS_TopicQuerySelectionKind,
                                                      DDS_TopicQuerySelectionKind_initialize_w_params,
                                                      DDS_TopicQuerySelectionKind_copy,
                                                      DDS_TopicQuerySelectionKind_finalize_w_params>)
DDS_SEQUENCE_DEFINE(DDS_TopicQuerySelectionSeq, struct DDS_TopicQuerySelection,
                    ::redevadi::seq::GeneratedElement<struct DDS_TopicQuerySelection,
                                                      DDS_TopicQuerySelection_initialize_w_params,
                                                      DDS_TopicQuerySelection_copy,
                                                      DDS_TopicQuerySelection_finalize_w_params>)
DDS_SEQUENCE_DEFINE(DDS_TopicQueryDataSeq, struct DDS_TopicQueryData,
                    ::redevadi::seq::GeneratedElement<struct DDS_TopicQueryData, DDS_TopicQueryData_initialize_w_params,
                                                      DDS_TopicQueryData_copy, DDS_TopicQueryData_finalize_w_params>)

extern "C" {

/* ---- Selection kind ----------------------------------------------------------------------------- */

DDS_Boolean DDS_TopicQuerySelectionKind_initialize(DDS_TopicQuerySelectionKind *sample)
{
    if (sample == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    *sample = DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_TopicQuerySelectionKind_initialize_w_params(DDS_TopicQuerySelectionKind *sample,
                                                            const struct DDS_TypeAllocationParams_t *params)
{
    // The allocation flags have no effect on an enum; only a NULL params is refused.
    return params != nullptr ? DDS_TopicQuerySelectionKind_initialize(sample) : DDS_BOOLEAN_FALSE;
}

// An enum owns no memory, but the sequence element type above needs a finalizer to name.
void DDS_TopicQuerySelectionKind_finalize_w_params(DDS_TopicQuerySelectionKind *,
                                                   const struct DDS_TypeDeallocationParams_t *)
{
}

DDS_Boolean DDS_TopicQuerySelectionKind_copy(DDS_TopicQuerySelectionKind *dst, const DDS_TopicQuerySelectionKind *src)
{
    if (dst == nullptr || src == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    *dst = *src;
    return DDS_BOOLEAN_TRUE;
}

/* ---- Selection ---------------------------------------------------------------------------------- */

/* An existing string set to "" (kept NULL) without allocating, or a new "" when allocating. */
static bool initializeString(char **slot, DDS_Boolean allocate)
{
    // The old pointer is overwritten, not freed, so allocation is meant for raw or already
    // finalized storage.
    if (allocate) {
        *slot = DDS_String_dup("");
        return *slot != nullptr;
    }
    // Writes into the existing text, which must therefore be an owned string and not a literal.
    if (*slot != nullptr) {
        (*slot)[0] = '\0';
    }
    return true;
}

// Works in two modes. With allocate_memory the sample may be raw storage and gets new strings and
// an empty sequence; without it the sample must already be initialized, and its strings and
// sequence are emptied for reuse.
DDS_Boolean DDS_TopicQuerySelection_initialize_w_params(struct DDS_TopicQuerySelection *sample,
                                                        const struct DDS_TypeAllocationParams_t *params)
{
    if (sample == nullptr || params == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (params->allocate_memory) {
        std::memset(sample, 0, sizeof(*sample));
    }
    // The class name depends on both flags: with both set it becomes a new ""; with
    // allocate_memory alone it is NULL; with the optional flag alone an existing string is
    // emptied; with neither it keeps its text.
    if (params->allocate_optional_members) {
        if (!initializeString(&sample->filter_class_name, params->allocate_memory)) {
            return DDS_BOOLEAN_FALSE;
        }
    } else if (params->allocate_memory) {
        sample->filter_class_name = nullptr;
    }
    if (!initializeString(&sample->filter_expression, params->allocate_memory)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (params->allocate_memory) {
        // Starts with no elements and raises the limit, so the sequence can grow later when a copy
        // or a deserialization needs it.
        if (!DDS_StringSeq_initialize(&sample->filter_parameters) ||
            !DDS_StringSeq_set_absolute_maximum(&sample->filter_parameters, 0x7FFFFFFF) ||
            !DDS_StringSeq_set_maximum(&sample->filter_parameters, 0)) {
            return DDS_BOOLEAN_FALSE;
        }
    } else if (!DDS_StringSeq_set_length(&sample->filter_parameters, 0)) {
        return DDS_BOOLEAN_FALSE;
    }
    sample->kind = DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT;
    return DDS_BOOLEAN_TRUE;
}

// With delete_optional_members off, filter_class_name is left alone and stays the caller's to
// free. The released strings are set to NULL so that no dangling pointer remains.
void DDS_TopicQuerySelection_finalize_w_params(struct DDS_TopicQuerySelection *sample,
                                               const struct DDS_TypeDeallocationParams_t *params)
{
    if (sample == nullptr || params == nullptr) {
        return;
    }
    if (params->delete_optional_members) {
        DDS_String_free(sample->filter_class_name);
        sample->filter_class_name = nullptr;
    }
    DDS_String_free(sample->filter_expression);
    sample->filter_expression = nullptr;
    DDS_StringSeq_finalize(&sample->filter_parameters);
}

// The second argument is ignored: the class name is freed either way. deserialize relies on this
// to start from an absent optional member.
void DDS_TopicQuerySelection_finalize_optional_members(struct DDS_TopicQuerySelection *sample, DDS_Boolean)
{
    if (sample != nullptr) {
        DDS_String_free(sample->filter_class_name);
        sample->filter_class_name = nullptr;
    }
}

// A deep copy into an initialized dst, whose old strings are replaced. A NULL string in src
// becomes NULL in dst. On failure the members already copied stay changed.
DDS_Boolean DDS_TopicQuerySelection_copy(struct DDS_TopicQuerySelection *dst, const struct DDS_TopicQuerySelection *src)
{
    if (dst == nullptr || src == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!replaceString(&dst->filter_class_name, src->filter_class_name) ||
        !replaceString(&dst->filter_expression, src->filter_expression) ||
        DDS_StringSeq_copy(&dst->filter_parameters, &src->filter_parameters) == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    dst->kind = src->kind;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_TopicQuerySelection_equals(const struct DDS_TopicQuerySelection *left,
                                           const struct DDS_TopicQuerySelection *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return sameString(left->filter_class_name, right->filter_class_name) &&
                           sameString(left->filter_expression, right->filter_expression) &&
                           DDS_StringSeq_equals(&left->filter_parameters, &right->filter_parameters) &&
                           left->kind == right->kind
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

/* ---- Query data ------------------------------------------------------------------------------- */

DDS_Boolean DDS_TopicQueryData_initialize_w_params(struct DDS_TopicQueryData *sample,
                                                   const struct DDS_TypeAllocationParams_t *params)
{
    if (sample == nullptr || params == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // Zeroing first means topic_name is NULL if the nested selection fails to initialize.
    if (params->allocate_memory) {
        std::memset(sample, 0, sizeof(*sample));
    }
    if (!DDS_TopicQuerySelection_initialize_w_params(&sample->topic_query_selection, params)) {
        return DDS_BOOLEAN_FALSE;
    }
    // Set in both modes, so reusing a sample also clears its old number.
    sample->sync_sequence_number.high = 0;
    sample->sync_sequence_number.low = 0;
    if (!initializeString(&sample->topic_name, params->allocate_memory)) {
        return DDS_BOOLEAN_FALSE;
    }
    std::memset(sample->original_related_reader_guid.value, 0, sizeof(sample->original_related_reader_guid.value));
    return DDS_BOOLEAN_TRUE;
}

void DDS_TopicQueryData_finalize_w_params(struct DDS_TopicQueryData *sample,
                                          const struct DDS_TypeDeallocationParams_t *params)
{
    if (sample == nullptr || params == nullptr) {
        return;
    }
    // The flags are passed on, so whether the nested class name is freed depends on params;
    // topic_name is not optional and is freed regardless.
    DDS_TopicQuerySelection_finalize_w_params(&sample->topic_query_selection, params);
    DDS_String_free(sample->topic_name);
    sample->topic_name = nullptr;
}

// The nested class name is the only optional member of this type, so the call just passes through.
void DDS_TopicQueryData_finalize_optional_members(struct DDS_TopicQueryData *sample, DDS_Boolean delete_pointers)
{
    if (sample != nullptr) {
        DDS_TopicQuerySelection_finalize_optional_members(&sample->topic_query_selection, delete_pointers);
    }
}

// Members are copied in order and the first failure stops the rest: if topic_name cannot be
// copied, the selection and sequence number are already new while the GUID is still the old one.
DDS_Boolean DDS_TopicQueryData_copy(struct DDS_TopicQueryData *dst, const struct DDS_TopicQueryData *src)
{
    if (dst == nullptr || src == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_TopicQuerySelection_copy(&dst->topic_query_selection, &src->topic_query_selection)) {
        return DDS_BOOLEAN_FALSE;
    }
    dst->sync_sequence_number = src->sync_sequence_number;
    if (!replaceString(&dst->topic_name, src->topic_name)) {
        return DDS_BOOLEAN_FALSE;
    }
    dst->original_related_reader_guid = src->original_related_reader_guid;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_TopicQueryData_equals(const struct DDS_TopicQueryData *left, const struct DDS_TopicQueryData *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    // The fixed-size fields are compared before the strings and the nested selection, and the
    // first difference ends the comparison.
    return DDS_GUID_equals(&left->original_related_reader_guid, &right->original_related_reader_guid) &&
                           left->sync_sequence_number.high == right->sync_sequence_number.high &&
                           left->sync_sequence_number.low == right->sync_sequence_number.low &&
                           sameString(left->topic_name, right->topic_name) &&
                           DDS_TopicQuerySelection_equals(&left->topic_query_selection, &right->topic_query_selection)
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

/* ---- Serialization ---------------------------------------------------------------------------- */

DDS_Boolean DDS_TopicQuerySelectionPlugin_serialize_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length,
                                                                  const struct DDS_TopicQuerySelection *sample)
{
    // The representation -1 goes through the same checks in serialize as one chosen by the caller.
    return DDS_TopicQuerySelectionPlugin_serialize_to_cdr_buffer_ex(buffer, length, sample, -1);
}

DDS_Boolean DDS_TopicQuerySelectionPlugin_serialize_to_cdr_buffer_ex(char *buffer, DDS_UnsignedLong *length,
                                                                     const struct DDS_TopicQuerySelection *sample,
                                                                     DDS_Short representation)
{
    return serialize(buffer, length, sample, representation, writeSelection);
}

DDS_Boolean DDS_TopicQuerySelectionPlugin_deserialize_from_cdr_buffer(struct DDS_TopicQuerySelection *sample,
                                                                      const char *buffer, DDS_UnsignedLong length)
{
    // The lambda fixes the starting depth at 0, since here the selection is the outermost list.
    return deserialize(sample, buffer, length, DDS_TopicQuerySelection_finalize_optional_members,
                       [](Reader &r, DDS_TopicQuerySelection *out) { return readSelection(r, out, 0); },
                       "deserialize TopicQuerySelection: malformed buffer");
}

DDS_Boolean DDS_TopicQueryDataPlugin_serialize_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length,
                                                            const struct DDS_TopicQueryData *sample)
{
    return DDS_TopicQueryDataPlugin_serialize_to_cdr_buffer_ex(buffer, length, sample, -1);
}

DDS_Boolean DDS_TopicQueryDataPlugin_serialize_to_cdr_buffer_ex(char *buffer, DDS_UnsignedLong *length,
                                                               const struct DDS_TopicQueryData *sample,
                                                               DDS_Short representation)
{
    return serialize(buffer, length, sample, representation, writeData);
}

DDS_Boolean DDS_TopicQueryDataPlugin_deserialize_from_cdr_buffer(struct DDS_TopicQueryData *sample,
                                                                const char *buffer, DDS_UnsignedLong length)
{
    // No depth is passed here: readData is always the outermost list and starts its nested
    // selection at 1.
    return deserialize(sample, buffer, length, DDS_TopicQueryData_finalize_optional_members,
                       [](Reader &r, DDS_TopicQueryData *out) { return readData(r, out); },
                       "deserialize TopicQueryData: malformed buffer");
}

// A constant whatever the arguments, so it does not serve to size a buffer; calling the serializer
// with a NULL buffer gives the exact size of a sample.
DDS_UnsignedLong DDS_TopicQuerySelectionPlugin_get_serialized_sample_max_size(struct DAVETypePluginDefaultEndpointData *, DDS_Boolean,
        DDS_UnsignedShort, DDS_UnsignedLong)
{
    return kUnboundedMaxSize;
}

DDS_UnsignedLong DDS_TopicQueryDataPlugin_get_serialized_sample_max_size(struct DAVETypePluginDefaultEndpointData *, DDS_Boolean,
        DDS_UnsignedShort, DDS_UnsignedLong)
{
    return kUnboundedMaxSize;
}

DDS_Long DDS_TopicQuerySelectionPlugin_get_key_kind(void)
{
    return 0;
}

DDS_Long DDS_TopicQueryDataPlugin_get_key_kind(void)
{
    return 0;
}

}  // extern "C"

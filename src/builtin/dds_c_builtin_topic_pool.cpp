/* Pools and transforms of the publication and subscription builtin-topic data (see
 * dds_c_builtin_topic_pool.h). The two record types share every step that their members share;
 * a traits record names what differs (the name member and pool, the subscription's multicast
 * locators and content filter pools). */
#include "builtin/dds_c_builtin_topic_pool.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "builtin/dds_c_builtin_topic_members.hpp"
#include "builtin/dds_c_builtin_topic_transform.h"
#include "cdr/cdr_typeobject.h"
#include "common/dds_log.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_utility.h"
#include "redevadi/common/dds_c_locator.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/qos/dds_c_property.h"
#include "redevadi/qos/dds_c_qos_data.h"
#include "redevadi/qos/dds_c_qos_locator_filter.h"
#include "redevadi/typecode/dds_c_typecode_factory.h"
#include "redevadi/typecode/dds_c_typeobject.h"
#include "zizo/zizo_string.h"

namespace {

// Turns discovery records of remote participants, publications and subscriptions into
// builtin-topic samples whose variable-length members borrow fixed-size buffers from pools. When
// an endpoint attaches, the limits are read from its property list into a pool record, and the
// buffer pools are built from those limits. A transform then copies one record into one sample and
// lends a buffer to each member that needs one. When the sample is returned, the ownership flag of
// a sequence tells whether its buffer was lent and must go back to its pool. The pool record is
// the state these steps share, so samples have to give their buffers back before the endpoint
// detaches and the pools are deleted.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_BUILTIN;
// Also the longest locator list accepted here: a list of 16 fits one buffer, a list of 17 is
// refused. Buffer size, per-buffer initialization and the maximum of the loans are derived from
// this constant, so they change together.
constexpr DDS_Long kLocatorsPerBuffer = 16;
// One byte more than the longest accepted text, for its terminator. The length checks compare
// without the terminator, the copies include it.
constexpr DDS_Long kNameBufferSize = DDS_BUILTIN_TOPIC_NAME_MAX_LENGTH + 1;

using Publication = DDS_PublicationBuiltinTopicData;
using Subscription = DDS_SubscriptionBuiltinTopicData;
using PublicationPool = DDS_PublicationBuiltinTopicDataPool;
using SubscriptionPool = DDS_SubscriptionBuiltinTopicDataPool;
using Participant = DDS_ParticipantBuiltinTopicData;
using ParticipantPool = DDS_ParticipantBuiltinTopicDataPool;

/* ---- Pool buffers of locators ------------------------------------------------------------------ */

/* The pools' per-buffer callbacks: a locator buffer holds kLocatorsPerBuffer records. */
int initializeLocators(void *buffer, void *param)
{
    // Turns the boolean into the int result the pool's callback type expects. `param` carries the
    // record count, not an address.
    return DDS_LocatorsBuffer_initialize(buffer, param) ? 1 : 0;
}

void finalizeLocators(void *buffer, void *param)
{
    DDS_LocatorsBuffer_finalize(buffer, param);
}

// The count itself travels as the pointer value: 16 becomes a pointer whose value is 16, and
// DDS_LocatorsBuffer_initialize casts it back. It must not be dereferenced.
void *locatorsPerBufferParam()
{
    return reinterpret_cast<void *>(static_cast<intptr_t>(kLocatorsPerBuffer));
}

/* ---- What the two record types do not share ---------------------------------------------------- */

template <typename T>
struct Traits;

// The shared templates reach the differing name member, name pool and log texts through these
// static members, resolved at compile time. A member added here and used by a shared template is
// needed in the subscription's specialization too.
template <>
struct Traits<Publication> {
    using Pool = PublicationPool;
    static constexpr const char *kTypeName = "DDS_PublicationBuiltinTopicData";
    static constexpr const char *kNameTooLong = "publication name exceeds max length";
    static constexpr const char *kRoleTooLong = "publication roleName exceeds max length";
    static constexpr const char *kNameLabel = "publication name";
    static constexpr const char *kNullNamePool = "NULL publicationNamePool";
    static DDS_EntityNameQosPolicy &entityName(Publication &s) { return s.publication_name; }
    static ZIZOFastBufferPool *namePool(const Pool &p) { return p.publicationNamePool; }
    // Must agree with the buffer size of dataRepresentationPool, which
    // DDS_PublicationBuiltinTopicDataPlugin_initializePool makes for one id. A larger number here
    // alone would let representationOnLoan write past the buffer.
    static DDS_Long representationsPerBuffer() { return 1; }
    static bool fillOwn(Publication &s, const DAVEEndpointParameter &p, const Pool &pool, DDS_Boolean copy);
    static void returnOwn(Publication &s, Pool &pool);
};

// Counterpart of the publication's traits; the subscription's own members are its multicast
// locators and its content filter, handled in fillOwn and returnOwn.
template <>
struct Traits<Subscription> {
    using Pool = SubscriptionPool;
    static constexpr const char *kTypeName = "DDS_SubscriptionBuiltinTopicData";
    static constexpr const char *kNameTooLong = "subscription name exceeds max length";
    static constexpr const char *kRoleTooLong = "subscription roleName exceeds max length";
    static constexpr const char *kNameLabel = "subscription name";
    static constexpr const char *kNullNamePool = "NULL subscriptionNamePool";
    static DDS_EntityNameQosPolicy &entityName(Subscription &s) { return s.subscription_name; }
    static ZIZOFastBufferPool *namePool(const Pool &p) { return p.subscriptionNamePool; }
    // Must agree with the four ids per buffer that
    // DDS_SubscriptionBuiltinTopicDataPlugin_initializePool gives dataRepresentationPool. With it,
    // a reader that announces six representations keeps the first four.
    static DDS_Long representationsPerBuffer() { return 4; }
    static bool fillOwn(Subscription &s, const DAVEEndpointParameter &p, const Pool &pool, DDS_Boolean copy);
    static void returnOwn(Subscription &s, Pool &pool);
};

/* The participant record shares only the endpoint data's making with the two others. */
template <>
struct Traits<Participant> {
    using Pool = ParticipantPool;
    static constexpr const char *kTypeName = "DDS_ParticipantBuiltinTopicData";
};

// Plain overload beside the returnBuffers template. Overload resolution prefers it for a
// participant, and the template could not serve one, since the participant's traits have no
// returnOwn, entityName or namePool.
void returnBuffers(Participant *sample, ParticipantPool *pool);

/* ---- Logging ----------------------------------------------------------------------------------- */

bool fail(const char *text)
{
    // The constant false result lets a caller log and refuse in one statement. In functions that
    // return DDS_Boolean it converts to zero.
    DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, text);
    return false;
}

// Logged as a warning, unlike the refusals for a limit: an exhausted pool can serve again once
// samples have given buffers back, while a member that exceeds its limit keeps being refused.
bool outOfResources(const char *text)
{
    DDSLog_warn(kSubmodule, DDS_LOG_OUT_OF_RESOURCES_s, text);
    return false;
}

// For a conversion or length change that failed; `member` names the member of the sample being
// filled.
bool getFailure(const char *member)
{
    DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, member);
    return false;
}

/* A buffer of at least `length` bytes from `pool`: each refusal names its reason. */
void *takeBuffer(ZIZOFastBufferPool *pool, DDS_Long length, const char *nullText, const char *limitText,
                 const char *resourceText)
{
    // A NULL pool usually means that the limit of this member was absent or 0 when the endpoint
    // attached, so that no pool was made for it.
    if (pool == nullptr) {
        fail(nullText);
        return nullptr;
    }
    // The limit is compared before a buffer is taken, so a refusal here leaves nothing to give
    // back.
    if (ZIZOFastBufferPool_getBufferSize(pool) < length) {
        fail(limitText);
        return nullptr;
    }
    void *buffer = ZIZOFastBufferPool_getBufferWithSize(pool, -1);
    if (buffer == nullptr) {
        outOfResources(resourceText);
    }
    return buffer;
}

/* ---- Loans of the members ---------------------------------------------------------------------- */

/* Octets of the core into a pool buffer lent to `seq` (nothing when the core has none). */
bool octetsOnLoan(DDS_OctetSeq *seq, const DAVEOctetSequence &core, ZIZOFastBufferPool *pool, const char *nullText,
                  const char *limitText, const char *resourceText, const char *member)
{
    // Leaves the sequence as it was. A sample that comes fresh from initialization or from
    // returnBuffers therefore keeps an empty sequence that owns its memory, and returnOctets later
    // skips it.
    if (core.length == 0) {
        return true;
    }
    auto *buffer = static_cast<DDS_Octet *>(
            takeBuffer(pool, static_cast<DDS_Long>(core.length), nullText, limitText, resourceText));
    if (buffer == nullptr) {
        return false;
    }
    // Lent with length 0 and the whole buffer as maximum, then raised to the real length after the
    // copy: 10 octets in a 256-byte buffer give length 10 and maximum 256. If the loan fails, the
    // buffer must go back here, because the sequence does not know it and returnOctets could not
    // find it.
    if (!DDS_OctetSeq_loan_contiguous(seq, buffer, 0, ZIZOFastBufferPool_getBufferSize(pool))) {
        ZIZOFastBufferPool_returnBuffer(pool, buffer);
        return fail("loan contiguous");
    }
    std::memcpy(buffer, core.buffer, core.length);
    // A failure from here on leaves the buffer with the sequence, and returnOctets gives it back
    // as for a complete member.
    if (!DDS_OctetSeq_set_length(seq, static_cast<DDS_Long>(core.length))) {
        return getFailure(member);
    }
    return true;
}

void returnOctets(DDS_OctetSeq *seq, ZIZOFastBufferPool *pool)
{
    // Owned memory means that no pool buffer is attached: the member was empty, or it holds a copy
    // made on the heap. Handing such memory to the pool would mix two allocators.
    if (DDS_OctetSeq_has_ownership(seq)) {
        return;
    }
    // Read before the unloan, which makes the sequence forget its buffer.
    DDS_Octet *buffer = DDS_OctetSeq_get_contiguous_buffer(seq);
    DDS_OctetSeq_unloan(seq);
    if (buffer != nullptr && pool != nullptr) {
        ZIZOFastBufferPool_returnBuffer(pool, buffer);
    }
}

/* The partition names, one after the other with their terminators, in a buffer of the text pool,
 * and their pointers in a buffer of the pointer pool lent to the name sequence. */
template <typename Pool>
bool partitionOnLoan(DDS_PartitionQosPolicy *partition, const DAVEStringList &core, const Pool &pool)
{
    if (core.length <= 0) {
        return true;
    }
    if (pool.partitionPool == nullptr || pool.partitionPointerPool == nullptr) {
        return fail("NULL partitionPool");
    }
    DDS_Long text = 0;
    // Sums the bytes including one terminator per name: "A" and "BC" need 2 + 3 = 5. A NULL name
    // counts as an empty text and takes one byte.
    for (int32_t i = 0; i < core.length; ++i) {
        text += static_cast<DDS_Long>(std::strlen(core.names[i] != nullptr ? core.names[i] : "")) + 1;
    }
    // How many pointers one buffer holds. With 64 partitions allowed and 8-byte pointers the pool
    // has 512-byte buffers, and 512 / 8 gives 64 again. The number also becomes the maximum of the
    // lent sequence.
    const DDS_Long pointers = ZIZOFastBufferPool_getBufferSize(pool.partitionPointerPool) /
                              static_cast<DDS_Long>(sizeof(char *));
    // Both limits are checked before either buffer is taken: the joined texts against one pool,
    // the number of names against the other.
    if (text > ZIZOFastBufferPool_getBufferSize(pool.partitionPool) || core.length > pointers) {
        return fail("unmatched partition max length");
    }
    auto **names = static_cast<char **>(ZIZOFastBufferPool_getBufferWithSize(pool.partitionPointerPool, -1));
    if (names == nullptr) {
        return outOfResources("partition string");
    }
    auto *buffer = static_cast<char *>(ZIZOFastBufferPool_getBufferWithSize(pool.partitionPool, -1));
    if (buffer == nullptr) {
        // Two buffers are needed together, so the pointer buffer goes back when no text buffer can
        // be had. The sequence does not know either of them yet.
        ZIZOFastBufferPool_returnBuffer(pool.partitionPointerPool, names);
        return outOfResources("partition string buffer");
    }
    char *at = buffer;
    for (int32_t i = 0; i < core.length; ++i) {
        const char *name = core.names[i] != nullptr ? core.names[i] : "";
        const std::size_t length = std::strlen(name) + 1;
        std::memcpy(at, name, length);
        // The first name is placed at the very start of the text buffer, so names[0] equals the
        // buffer's address. returnPartition depends on this to find the buffer again.
        names[i] = at;
        at += length;
    }
    // Lent at its full length at once, because the pointers are already in place. On failure both
    // buffers return here, as nothing else refers to them.
    if (!DDS_StringSeq_loan_contiguous(&partition->name, names, core.length, pointers)) {
        ZIZOFastBufferPool_returnBuffer(pool.partitionPool, buffer);
        ZIZOFastBufferPool_returnBuffer(pool.partitionPointerPool, names);
        return getFailure("partition");
    }
    return true;
}

template <typename Pool>
void returnPartition(DDS_PartitionQosPolicy *partition, Pool &pool)
{
    DDS_StringSeq *names = &partition->name;
    if (DDS_StringSeq_has_ownership(names)) {
        return;
    }
    char **pointers = DDS_StringSeq_get_contiguous_buffer(names);
    // The address of the text buffer is kept nowhere else: it is the first name's pointer. The
    // sequence has to arrive with the length and first pointer it was lent with, and both are read
    // before the unloan. A sequence cut to length 0 would no longer lead to its text buffer.
    char *first = DDS_StringSeq_get_length(names) > 0 && pointers != nullptr ? pointers[0] : nullptr;
    DDS_StringSeq_unloan(names);
    if (first != nullptr && pool.partitionPool != nullptr) {
        ZIZOFastBufferPool_returnBuffer(pool.partitionPool, first);
    }
    if (pointers != nullptr && pool.partitionPointerPool != nullptr) {
        ZIZOFastBufferPool_returnBuffer(pool.partitionPointerPool, pointers);
    }
}

bool locatorsOnLoan(DDS_LocatorSeq *seq, const DAVELocatorQosPolicy &core, ZIZOFastBufferPool *pool,
                    const char *nullText, const char *limitText, const char *resourceText, const char *member)
{
    // An empty list takes no buffer, so it passes even when the pool is NULL.
    if (core.count > 0) {
        if (pool == nullptr) {
            return fail(nullText);
        }
        if (core.count > kLocatorsPerBuffer) {
            return fail(limitText);
        }
        auto *buffer = static_cast<DDS_Locator_t *>(ZIZOFastBufferPool_getBufferWithSize(pool, -1));
        if (buffer == nullptr) {
            return outOfResources(resourceText);
        }
        // Lent with length 0, so that the conversion below sets the length. The records in the
        // buffer were initialized when the pool made it (see initializeLocators), so they can be
        // assigned to directly.
        if (!DDS_LocatorSeq_loan_contiguous(seq, buffer, 0, kLocatorsPerBuffer)) {
            ZIZOFastBufferPool_returnBuffer(pool, buffer);
            return fail("loan locators");
        }
    }
    // Runs for an empty list too, where it sets the length to 0. If it fails after a loan, the
    // buffer stays with the sequence for returnLocators.
    if (!DDS_LocatorSeq_from_core_exactlyI(seq, core)) {
        return getFailure(member);
    }
    return true;
}

void returnLocators(DDS_LocatorSeq *seq, ZIZOFastBufferPool *pool)
{
    // Same ownership test as in returnOctets. The records are not finalized here; that is the task
    // of the finalizeLocators callback given to the pool.
    if (DDS_LocatorSeq_has_ownership(seq)) {
        return;
    }
    DDS_Locator_t *buffer = DDS_LocatorSeq_get_contiguous_buffer(seq);
    DDS_LocatorSeq_unloan(seq);
    if (buffer != nullptr && pool != nullptr) {
        ZIZOFastBufferPool_returnBuffer(pool, buffer);
    }
}

/* Data tags in one buffer of the data-tag pool: the tag records, then their texts (nothing when
 * there are none). An endpoint with more tags, or longer ones, than the participant's data-tag
 * limits (none by default: no pool) is refused. */
bool tagsOnLoan(DDS_TagSeq *seq, const DAVESequenceProperty &core, ZIZOFastBufferPool *pool, DDS_Long maximum)
{
    // An empty list succeeds before the pool is looked at, so endpoints without tags pass under
    // the default limits.
    if (core.length == 0 || core.elements == nullptr) {
        return true;
    }
    if (pool == nullptr) {
        return fail("non-NULL dataTagPool");
    }
    // Bytes needed: one record per tag, then name and value with their terminators. A single tag
    // "a" with value "bc" needs sizeof(DDS_Tag) + 1 + 2 + 2 bytes.
    std::size_t length = core.length * sizeof(DDS_Tag);
    for (uint32_t i = 0; i < core.length; ++i) {
        const DAVEProperty &tag = core.elements[i];
        length += std::strlen(tag.name != nullptr ? tag.name : "") + std::strlen(tag.value != nullptr ? tag.value : "") + 2;
    }
    // The count and the byte size are separate limits, and either can refuse. A negative maximum
    // is treated as 0, because the comparison is unsigned and would otherwise turn it into a huge
    // allowance.
    if (core.length > static_cast<uint32_t>(maximum > 0 ? maximum : 0) ||
        ZIZOFastBufferPool_getBufferSize(pool) < static_cast<DDS_Long>(length)) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_TRANSFORM_TEMPLATE, "%s", "dataTagQosPolicy");
        return false;
    }
    // The NULL pool and the size were handled above, so what can still fail here is a pool that
    // has no buffer left.
    auto *buffer = static_cast<char *>(takeBuffer(pool, static_cast<DDS_Long>(length), "non-NULL dataTagPool",
                                                  "dataTagQosPolicy", "data tags"));
    if (buffer == nullptr) {
        return false;
    }
    // The records come first, so the tag array and the pool buffer share one address, and
    // returnTags can hand the sequence's buffer straight back. It also puts the records at the
    // aligned start of the buffer, with the unaligned texts behind them.
    auto *tags = reinterpret_cast<DDS_Tag *>(buffer);
    char *cursor = buffer + core.length * sizeof(DDS_Tag);
    // Copies one text with its terminator to the cursor, moves the cursor behind it and returns
    // where the text was placed. A NULL text becomes an empty one, so the tag's pointers are not
    // NULL.
    const auto put = [&cursor](const char *text) {
        const std::size_t size = std::strlen(text != nullptr ? text : "") + 1;
        std::memcpy(cursor, text != nullptr ? text : "", size);
        char *placed = cursor;
        cursor += size;
        return placed;
    };
    for (uint32_t i = 0; i < core.length; ++i) {
        tags[i].name = put(core.elements[i].name);
        tags[i].value = put(core.elements[i].value);
    }
    const auto count = static_cast<DDS_Long>(core.length);
    // Length and maximum are both the tag count: the rest of the buffer holds texts, not spare
    // records.
    if (!DDS_TagSeq_loan_contiguous(seq, tags, count, count)) {
        ZIZOFastBufferPool_returnBuffer(pool, buffer);
        return fail("loan data tags");
    }
    return true;
}

void returnTags(DDS_TagSeq *seq, ZIZOFastBufferPool *pool)
{
    // Names and values lie inside the same buffer as the records, so returning that one buffer
    // releases them too. They must not be freed one by one.
    if (DDS_TagSeq_has_ownership(seq)) {
        return;
    }
    DDS_Tag *buffer = DDS_TagSeq_get_contiguous_buffer(seq);
    DDS_TagSeq_unloan(seq);
    if (buffer != nullptr && pool != nullptr) {
        ZIZOFastBufferPool_returnBuffer(pool, buffer);
    }
}

template <typename T>
bool representationOnLoan(T &sample, const DAVEDataRepresentationQosPolicy &core, ZIZOFastBufferPool *pool)
{
    DDS_Long count = core.length;
    const DDS_Long capacity = Traits<T>::representationsPerBuffer();
    // A list that is too long is cut with a warning instead of refusing the endpoint, unlike the
    // other lists here. The first ids are kept in their announced order: a publication that offers
    // three keeps only the first.
    if (count > capacity) {
        DDSLog_warnTemplate(kSubmodule, VOX_LOG_IGNORE_TEMPLATE,
                            "DataRepresentation sequence contains %d elements, only using the first %d", count,
                            capacity);
        count = capacity;
    }
    // Sets the length explicitly, so an id left in the sample does not show, and takes no buffer.
    if (count <= 0) {
        return DDS_DataRepresentationIdSeq_set_length(&sample.representation.value, 0) != DDS_BOOLEAN_FALSE ||
               getFailure("representation");
    }
    if (pool == nullptr) {
        return fail("NULL dataRepresentationPool");
    }
    auto *ids = static_cast<DDS_DataRepresentationId_t *>(ZIZOFastBufferPool_getBufferWithSize(pool, -1));
    if (ids == nullptr) {
        return outOfResources("data representation");
    }
    // Lent at its final length before the ids are written; the loop below then fills the buffer
    // through the raw pointer. Since `count` was cut to the capacity, the loop stays inside the
    // buffer.
    if (!DDS_DataRepresentationIdSeq_loan_contiguous(&sample.representation.value, ids, count, count)) {
        ZIZOFastBufferPool_returnBuffer(pool, ids);
        return fail("loan contiguous");
    }
    for (DDS_Long i = 0; i < count; ++i) {
        ids[i] = core.value[i];
    }
    return true;
}

void returnRepresentation(DDS_DataRepresentationQosPolicy *representation, ZIZOFastBufferPool *pool)
{
    DDS_DataRepresentationIdSeq *ids = &representation->value;
    // An empty list was not lent and is skipped here; a lent one is a single buffer of ids, with
    // nothing nested to release.
    if (DDS_DataRepresentationIdSeq_has_ownership(ids)) {
        return;
    }
    DDS_DataRepresentationId_t *buffer = DDS_DataRepresentationIdSeq_get_contiguous_buffer(ids);
    DDS_DataRepresentationIdSeq_unloan(ids);
    if (buffer != nullptr && pool != nullptr) {
        ZIZOFastBufferPool_returnBuffer(pool, buffer);
    }
}

/* The entity name and role name, each in a name-pool buffer the sample holds until returned. */
template <typename T>
bool entityNameOnLoan(T &sample, const DAVEEntityNameQosPolicy &core, const typename Traits<T>::Pool &pool)
{
    // The table lets both texts take the same path: same pool, same limit, different message. If
    // the second text is refused, the first one's buffer stays in the sample until
    // returnEntityName.
    DDS_EntityNameQosPolicy &name = Traits<T>::entityName(sample);
    const struct {
        const char *text;
        char **target;
        const char *tooLong;
    } parts[] = {{core.name, &name.name, Traits<T>::kNameTooLong},
                 {core.roleName, &name.role_name, Traits<T>::kRoleTooLong}};
    for (const auto &part : parts) {
        // An absent name needs no buffer and leaves the target pointer as it is, so the sample
        // should come in with these pointers NULL.
        if (part.text == nullptr) {
            continue;
        }
        ZIZOFastBufferPool *names = Traits<T>::namePool(pool);
        if (names == nullptr) {
            return fail(Traits<T>::kNullNamePool);
        }
        const std::size_t length = std::strlen(part.text);
        // The limit leaves out the terminator. A text of exactly DDS_BUILTIN_TOPIC_NAME_MAX_LENGTH
        // characters is accepted, since the pool's buffers are one byte larger.
        if (length > static_cast<std::size_t>(DDS_BUILTIN_TOPIC_NAME_MAX_LENGTH)) {
            return fail(part.tooLong);
        }
        auto *buffer = static_cast<char *>(ZIZOFastBufferPool_getBufferWithSize(names, -1));
        if (buffer == nullptr) {
            return outOfResources(Traits<T>::kNameLabel);
        }
        std::memcpy(buffer, part.text, length + 1);
        *part.target = buffer;
    }
    return true;
}

/* A name lent from the name pool goes back to it; a name of the sample's own (a copy made into a
 * pooled sample, as the reader does for an instance's key sample) is freed. */
template <typename T>
void returnEntityName(T &sample, const typename Traits<T>::Pool &pool)
{
    DDS_EntityNameQosPolicy &name = Traits<T>::entityName(sample);
    ZIZOFastBufferPool *names = Traits<T>::namePool(pool);
    for (char **text : {&name.name, &name.role_name}) {
        if (*text != nullptr) {
            // A char pointer has no ownership flag as a sequence has, so the pool is asked whether
            // the text is one of its lent buffers. The answer picks the matching release. The
            // pointer is cleared afterwards, so a second return does nothing.
            if (ZIZOFastBufferPool_isBufferLent(names, *text)) {
                ZIZOFastBufferPool_returnBuffer(names, *text);
            } else {
                DDS_String_free(*text);
            }
        }
        *text = nullptr;
    }
}

/* ---- The members both records have ------------------------------------------------------------- */

bool nameInto(char *buffer, const char *text, const char *nullText)
{
    // The target must already exist with room for the longest name and its terminator; this
    // function does not allocate one.
    if (buffer == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, nullText);
        return false;
    }
    const char *source = text != nullptr ? text : "";
    const std::size_t length = std::strlen(source);
    if (length > static_cast<std::size_t>(DDS_BUILTIN_TOPIC_NAME_MAX_LENGTH)) {
        // Skips the first five characters, "NULL ", to get the member's name out of the same text.
        // Texts passed as `nullText` must therefore begin with exactly that prefix.
        return getFailure(nullText + 5);  // "topic name" / "type name"
    }
    std::memcpy(buffer, source, length + 1);
    return true;
}

template <typename T>
bool typeOnLoan(T &sample, const DAVEEndpointParameter &p, const typename Traits<T>::Pool *pool)
{
    // The core keeps no type code of a discovered endpoint: a type code comes only from its type object.
    sample.type_code = nullptr;
    // Both pointers are cleared without a release, so an earlier type has to be returned before
    // the sample is filled again. Clearing first also means that returnType finds either NULL or a
    // valid pointer after an early refusal.
    sample.type = nullptr;
    if (p.typeObject == nullptr) {
        return true;
    }
    // Takes the pool as a pointer, so a transform without a pool record is refused here only if
    // the endpoint announced a type object.
    if (pool == nullptr || pool->typeObjectFactory == nullptr) {
        return fail("NULL typeObjectFactory");
    }
    // The sample gets its own copy from the pool's factory. It does not point into the discovery
    // record, and returnType offers it to that factory first.
    sample.type = VOXCdrTypeObjectFactory_copyTypeObject(pool->typeObjectFactory, p.typeObject, VOX_FALSE);
    if (sample.type == nullptr) {
        return fail("copy TypeObject");
    }
    sample.type_code = DDS_TypeObject_convert_to_typecode_w_vendor_id(sample.type, p.vendorId);
    // Not a refusal: the sample is delivered with its type object and a NULL type code, and only
    // the log tells why. Code that reads samples has to expect this combination.
    if (sample.type_code == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "TypeCode from TypeObject");
    }
    return true;
}

template <typename T>
void returnType(T &sample, const typename Traits<T>::Pool &pool)
{
    // The type code goes first, as it was made from the type object released below. It belongs to
    // the type code factory, not to a pool.
    if (sample.type_code != nullptr) {
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), sample.type_code, &ex);
        sample.type_code = nullptr;
    }
    if (sample.type != nullptr) {
        /* A sample copied into (the reader's key sample) holds a heap copy, which the pool's
         * factory does not own: it is released as such, not dropped. */
        if (!VOXCdrTypeObjectFactory_deleteTypeObject(pool.typeObjectFactory, sample.type)) {
            VOXCdrTypeObjectFactory_deleteTypeObject(nullptr, sample.type);
        }
        sample.type = nullptr;
    }
}

// Fills a publication or subscription sample step by step. The first step that is refused ends it
// with FALSE, and the loans made until then stay in the sample; nothing is rolled back here. After
// a failure the caller has to run returnBuffers, which skips members that were not reached.
template <typename T>
DDS_Boolean transformI(T *sample, const void *record, typename Traits<T>::Pool *pool, DDS_Boolean copy)
{
    using Pool = typename Traits<T>::Pool;
    if (sample == nullptr || record == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, sample == nullptr ? "sample" : "record");
        return DDS_BOOLEAN_FALSE;
    }
    const auto &disc = *static_cast<const DISCBuiltinTopicPublicationData *>(record);
    if (disc.parameter == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "discovery record");
        return DDS_BOOLEAN_FALSE;
    }
    const DAVEEndpointParameter &p = *disc.parameter;
    T &s = *sample;
    // A pool record with NULL pools and zero limits stands in when none is given. Records whose
    // members are all empty still pass this way, and a member that needs a buffer is refused with
    // its "NULL ...Pool" message instead of a crash.
    const Pool empty{};
    const Pool &pools = pool != nullptr ? *pool : empty;
    // 1. Keys.
    DDS_BuiltinTopicKey_from_mig_rtps_guidI(&s.key, &disc.guid);
    DDS_BuiltinTopicKey_from_mig_rtps_guidI(&s.participant_key, &disc.participantGuid);
    // 2. Names: copied into the sample's buffers, or pointing at the record's.
    if (copy) {
        // Copying needs topic_name and type_name to point at the sample's own buffers already. A
        // name that is NULL in the record becomes an empty text.
        if (!nameInto(s.topic_name, p.topicName, "NULL topic name") ||
            !nameInto(s.type_name, p.typeName, "NULL type name")) {
            return DDS_BOOLEAN_FALSE;
        }
    } else {
        // These pointers belong to the discovery record, so the sample's names are valid only as
        // long as the record is.
        s.topic_name = p.topicName;
        s.type_name = p.typeName;
    }
    // 3. Plain policies, identity of the implementation, flags and trust words.
    redevadi::builtin::endpointPlainFrom(&s, p);
    // 4. user_data, representation.
    if (!octetsOnLoan(&s.user_data.value, p.userData, pools.userDataPool, "NULL userDataPool",
                      "unmatched user data max length", "user data", "user_data") ||
        !representationOnLoan(s, p.representation, pools.dataRepresentationPool)) {
        return DDS_BOOLEAN_FALSE;
    }
    // 5. partition, topic and group data.
    if (!partitionOnLoan(&s.partition, p.partition, pools) ||
        !octetsOnLoan(&s.topic_data.value, p.topicData, pools.topicDataPool, "NULL topicDataPool",
                      "unmatched topic data max length", "topic data", "topic_data") ||
        !octetsOnLoan(&s.group_data.value, p.groupData, pools.groupDataPool, "NULL groupDataPool",
                      "unmatched group data max length", "group data", "group_data")) {
        return DDS_BOOLEAN_FALSE;
    }
    // 6. Type object, and a type code from it.
    if (!typeOnLoan(s, p, pool)) {
        return DDS_BOOLEAN_FALSE;
    }
    // 7. property.
    if (p.property.length > 0) {
        // Tested only when there are properties, so an endpoint without them passes although the
        // participant's property limit is 0.
        if (pools.propertyPool == nullptr) {
            return fail("NULL propertyPool");
        }
        // The list and its texts go into one pool buffer. The list limit is passed along because
        // the buffer was sized for that many properties.
        if (!DDS_PropertySeq_from_presentation_sequence_loan_from_pool(&s.property.value, &p.property,
                                                                       pools.propertyPool,
                                                                       pools.propertyListMaximumLength)) {
            DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_TRANSFORM_TEMPLATE, "%s", "propertyQosPolicy");
            return DDS_BOOLEAN_FALSE;
        }
    }
    // 8. Data tags, unicast locators.
    if (!tagsOnLoan(&s.data_tags.tags, p.dataTags, pools.dataTagPool, pools.dataTagListMaximumLength)) {
        return DDS_BOOLEAN_FALSE;
    }
    // A nonzero flag leaves the sample's unicast locator sequence untouched: neither a buffer is
    // taken nor the length set.
    if (p.noUnicastLocators == 0 &&
        !locatorsOnLoan(&s.unicast_locators, p.unicastLocators, pools.unicastLocatorsPool,
                        "NULL unicastLocatorsPool", "unmatched unicast locators max length", "unicast locators",
                        "unicast_locator")) {
        return DDS_BOOLEAN_FALSE;
    }
    // What only one of the two records has.
    if (!Traits<T>::fillOwn(s, p, pools, copy)) {
        return DDS_BOOLEAN_FALSE;
    }
    // The entity name.
    return entityNameOnLoan(s, p.entityName, pools) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Undoes the loans of transformI for a publication or subscription. Each helper tests its own
// member and passes over one that holds no loan, so a sample from a transform that stopped halfway
// can be given in as it is.
template <typename T>
void returnBuffers(T *sample, typename Traits<T>::Pool *pool)
{
    if (sample == nullptr || pool == nullptr) {
        return;
    }
    T &s = *sample;
    returnOctets(&s.user_data.value, pool->userDataPool);
    returnOctets(&s.group_data.value, pool->groupDataPool);
    returnOctets(&s.topic_data.value, pool->topicDataPool);
    returnPartition(&s.partition, *pool);
    returnType(s, *pool);
    // Properties were lent by a library call and are returned by its counterpart, not by a single
    // returnBuffer. The ownership test keeps properties that the sample holds itself away from the
    // pool.
    if (!DDS_PropertySeq_has_ownership(&s.property.value)) {
        DDS_PropertySeq_return_loan_to_pool(&s.property.value, pool->propertyPool);
    }
    returnLocators(&s.unicast_locators, pool->unicastLocatorsPool);
    returnTags(&s.data_tags.tags, pool->dataTagPool);
    Traits<T>::returnOwn(s, *pool);
    returnEntityName(s, *pool);
    returnRepresentation(&s.representation, pool->dataRepresentationPool);
}

/* The participant's lent buffers back to their pools, in the order they were lent. */
void returnBuffers(Participant *sample, ParticipantPool *pool)
{
    // With no pool record there is nowhere to return buffers to, so the sample is left unchanged.
    if (sample == nullptr || pool == nullptr) {
        return;
    }
    Participant &s = *sample;
    returnOctets(&s.user_data.value, pool->userDataPool);
    // The pool is tested as well here, since a participant without a property limit has no
    // propertyPool.
    if (!DDS_PropertySeq_has_ownership(&s.property.value) && pool->propertyPool != nullptr) {
        DDS_PropertySeq_return_loan_to_pool(&s.property.value, pool->propertyPool);
    }
    returnPartition(&s.partition, *pool);
    returnLocators(&s.metatraffic_unicast_locators, pool->metatrafficUnicastLocatorsPool);
    returnLocators(&s.metatraffic_multicast_locators, pool->metatrafficMulticastLocatorsPool);
    returnLocators(&s.default_unicast_locators, pool->defaultUnicastLocatorsPool);
    for (char **text : {&s.participant_name.name, &s.participant_name.role_name}) {
        if (*text == nullptr) {
            continue;
        }
        // Same decision as in returnEntityName, with a test of the pool in front: without a name
        // pool the text cannot be a lent one and is freed as a heap string.
        if (pool->participantNamePool != nullptr && ZIZOFastBufferPool_isBufferLent(pool->participantNamePool, *text)) {
            ZIZOFastBufferPool_returnBuffer(pool->participantNamePool, *text);
        } else {
            DDS_String_free(*text);
        }
        *text = nullptr;
    }
}

/* ---- Endpoint data ----------------------------------------------------------------------------- */

const char *propertyValue(const DAVETypePluginEndpointInfo *info, const char *name)
{
    // Returns NULL both for a missing property list and for a missing property, so callers treat
    // the two alike and keep their default. The returned text belongs to the property list and
    // must not be freed.
    if (info == nullptr || info->propertyList == nullptr) {
        return nullptr;
    }
    // The cast drops const only because the lookup helper takes a non-const policy.
    auto *list = static_cast<DDS_PropertyQosPolicy *>(const_cast<void *>(info->propertyList));
    const DDS_Property_t *property = DDS_PropertyQosPolicyHelper_lookup_property(list, name);
    return property != nullptr ? property->value : nullptr;
}

// Ties one size limit to its place: the property to look up, the field name used in error
// messages, and the offset at which readLimits stores the number. The field must be a 32-bit
// integer, since readLimits copies exactly that many bytes to it.
struct SizeProperty {
    const char *property;
    const char *field;
    std::size_t offset;
};

// The log name and the offset both come from the one FIELD argument, so a message cannot name
// another field than the one that is written.
#define DDS_BUILTIN_POOL_SIZE(P, NAME, FIELD) {NAME, #FIELD, offsetof(P, FIELD)}

// A limit without a row here stays 0, and initializePool then makes no pool that depends on it.
// The offsets hold for PublicationPool only, so the table must not be used with another pool type.
constexpr SizeProperty kPublicationSizes[] = {
        DDS_BUILTIN_POOL_SIZE(PublicationPool, "DiscBuiltinTopicDataMaxLength", topicDataMaximumLength),
        DDS_BUILTIN_POOL_SIZE(PublicationPool, "DiscBuiltinTopicGroupDataMaxLength", groupDataMaximumLength),
        DDS_BUILTIN_POOL_SIZE(PublicationPool, "DiscBuiltinUserDataMaxLength", userDataMaximumLength),
        DDS_BUILTIN_POOL_SIZE(PublicationPool, "DiscBuiltinPartitionMaxLength", partitionMaximumLength),
        DDS_BUILTIN_POOL_SIZE(PublicationPool, "DiscBuiltinMaxPartitions", maximumPartitions),
        DDS_BUILTIN_POOL_SIZE(PublicationPool, "DiscBuiltinTypeCodeMaxLength", typeCodeMaximumSerializedLength),
        DDS_BUILTIN_POOL_SIZE(PublicationPool, "DiscBTOMSL", typeObjectMaximumSerializedLength),
        DDS_BUILTIN_POOL_SIZE(PublicationPool, "DiscBSTODAT", serializedTypeObjectDynamicAllocationThreshold),
        DDS_BUILTIN_POOL_SIZE(PublicationPool, "DiscBTOMDL", typeObjectMaximumDeserializedLength),
        DDS_BUILTIN_POOL_SIZE(PublicationPool, "DiscBDTODAT", deserializedTypeObjectDynamicAllocationThreshold),
        DDS_BUILTIN_POOL_SIZE(PublicationPool, "DiscBuiltinPropertyListMaxLength", propertyListMaximumLength),
        DDS_BUILTIN_POOL_SIZE(PublicationPool, "DiscBuiltinPropertyStringMaxLength", propertyStringMaximumLength),
        DDS_BUILTIN_POOL_SIZE(PublicationPool, "DiscBuiltinDataTagListMaxLength", dataTagListMaximumLength),
        DDS_BUILTIN_POOL_SIZE(PublicationPool, "DiscBuiltinDataTagStringMaxLength", dataTagStringMaximumLength),
        DDS_BUILTIN_POOL_SIZE(PublicationPool, "DiscBuiltinLocatorFilterSeqMaxLength", locatorFilterSeqMaximumLength),
        DDS_BUILTIN_POOL_SIZE(PublicationPool, "DiscBuiltinLocatorFilterExpMaxLength", locatorFilterExpMaximumLength),
};

// Repeats the rows shared with the publication because the offsets are those of SubscriptionPool.
// The last row holds the content filter limit in place of the publication's two locator filter
// limits.
constexpr SizeProperty kSubscriptionSizes[] = {
        DDS_BUILTIN_POOL_SIZE(SubscriptionPool, "DiscBuiltinTopicDataMaxLength", topicDataMaximumLength),
        DDS_BUILTIN_POOL_SIZE(SubscriptionPool, "DiscBuiltinTopicGroupDataMaxLength", groupDataMaximumLength),
        DDS_BUILTIN_POOL_SIZE(SubscriptionPool, "DiscBuiltinUserDataMaxLength", userDataMaximumLength),
        DDS_BUILTIN_POOL_SIZE(SubscriptionPool, "DiscBuiltinPartitionMaxLength", partitionMaximumLength),
        DDS_BUILTIN_POOL_SIZE(SubscriptionPool, "DiscBuiltinMaxPartitions", maximumPartitions),
        DDS_BUILTIN_POOL_SIZE(SubscriptionPool, "DiscBuiltinTypeCodeMaxLength", typeCodeMaximumSerializedLength),
        DDS_BUILTIN_POOL_SIZE(SubscriptionPool, "DiscBTOMSL", typeObjectMaximumSerializedLength),
        DDS_BUILTIN_POOL_SIZE(SubscriptionPool, "DiscBSTODAT", serializedTypeObjectDynamicAllocationThreshold),
        DDS_BUILTIN_POOL_SIZE(SubscriptionPool, "DiscBTOMDL", typeObjectMaximumDeserializedLength),
        DDS_BUILTIN_POOL_SIZE(SubscriptionPool, "DiscBDTODAT", deserializedTypeObjectDynamicAllocationThreshold),
        DDS_BUILTIN_POOL_SIZE(SubscriptionPool, "DiscBuiltinPropertyListMaxLength", propertyListMaximumLength),
        DDS_BUILTIN_POOL_SIZE(SubscriptionPool, "DiscBuiltinPropertyStringMaxLength", propertyStringMaximumLength),
        DDS_BUILTIN_POOL_SIZE(SubscriptionPool, "DiscBuiltinDataTagListMaxLength", dataTagListMaximumLength),
        DDS_BUILTIN_POOL_SIZE(SubscriptionPool, "DiscBuiltinDataTagStringMaxLength", dataTagStringMaximumLength),
        DDS_BUILTIN_POOL_SIZE(SubscriptionPool, "DiscBuiltinCFTPropertyMaxLength",
                              contentFilterPropertyMaximumSerializedLength),
};

// The participant has no topic data, group data, type or data tag limits, so those rows are
// absent. Its locator lists and names have fixed limits and need no row.
constexpr SizeProperty kParticipantSizes[] = {
        DDS_BUILTIN_POOL_SIZE(DDS_ParticipantBuiltinTopicDataPool, "DiscBuiltinPropertyListMaxLength",
                              propertyListMaximumLength),
        DDS_BUILTIN_POOL_SIZE(DDS_ParticipantBuiltinTopicDataPool, "DiscBuiltinPropertyStringMaxLength",
                              propertyStringMaximumLength),
        DDS_BUILTIN_POOL_SIZE(DDS_ParticipantBuiltinTopicDataPool, "DiscBuiltinUserDataMaxLength",
                              userDataMaximumLength),
        DDS_BUILTIN_POOL_SIZE(DDS_ParticipantBuiltinTopicDataPool, "DiscTransportInfoListMaxLength",
                              transportInfoListMaximumLength),
        DDS_BUILTIN_POOL_SIZE(DDS_ParticipantBuiltinTopicDataPool, "DiscBuiltinPartitionMaxLength",
                              partitionMaximumLength),
        DDS_BUILTIN_POOL_SIZE(DDS_ParticipantBuiltinTopicDataPool, "DiscBuiltinMaxPartitions", maximumPartitions),
};

/* The plug-in mode ("dds.builtin.discovery.is_simple_plugin": pools unless a true text) into
 * *usePools and the size limits into their fields of `record` (an absent one stays 0). FALSE
 * after the message when a value does not parse. */
bool readLimits(const DAVETypePluginEndpointInfo *info, void *record, DDS_Long *usePools, const SizeProperty *sizes,
                std::size_t count)
{
    *usePools = 1;
    // A text that parses as true sets usePools to 0: the endpoint then works without sample and
    // member pools. A text that is not a boolean stops the attach instead of falling back to the
    // default.
    if (const char *mode = propertyValue(info, DDS_BUILTIN_DISCOVERY_IS_SIMPLE_PLUGIN_PROPERTY)) {
        VOXBoolean simple = VOX_FALSE;
        if (!ZIZOString_strToBoolean(mode, &simple)) {
            DDSLog_exception(kSubmodule, VOX_LOG_INVALID_s, "plug-in mode property value");
            return false;
        }
        *usePools = simple ? 0 : 1;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const SizeProperty &size = sizes[i];
        const char *text = propertyValue(info, size.property);
        if (text == nullptr) {
            continue;
        }
        // For example, the text "256" for "DiscBuiltinUserDataMaxLength" is parsed to 256 and
        // stored in userDataMaximumLength, from which initializePool makes a pool of 256-byte
        // buffers. A text that is not a number makes the attach fail.
        int32_t value = 0;
        if (!VOXOsapiUtility_strtol(text, &value)) {
            DDSLog_exception(kSubmodule, VOX_LOG_PARSER_NUMERIC_CONVERSION_FAILURE_ss, size.field, text);
            return false;
        }
        // The field is known only by its offset, so the number is copied as bytes. Both sides have
        // to be 32 bits wide.
        std::memcpy(static_cast<char *>(record) + size.offset, &value, sizeof(value));
    }
    return true;
}

// Binds a record type to its initialize and finalize functions, its table of limits and its pool
// functions, so that attach, detach and sample return are written once as templates.
template <typename T>
struct SampleOps;
template <>
struct SampleOps<Publication> {
    static DDS_Boolean initialize(Publication *s) { return DDS_PublicationBuiltinTopicData_initialize(s); }
    static void finalize(Publication *s) { DDS_PublicationBuiltinTopicData_finalize(s); }
    static constexpr const SizeProperty *sizes = kPublicationSizes;
    static constexpr std::size_t sizeCount = sizeof(kPublicationSizes) / sizeof(kPublicationSizes[0]);
    static DDS_Boolean initializePool(PublicationPool *p, const ZIZOFastBufferPoolGrowthProperty *g)
    {
        // The worker argument is NULL; initializePool does not use it.
        return DDS_PublicationBuiltinTopicDataPlugin_initializePool(p, g, nullptr);
    }
    static void finalizePool(PublicationPool *p) { DDS_PublicationBuiltinTopicDataPlugin_finalizePool(p); }
};
template <>
struct SampleOps<Subscription> {
    static DDS_Boolean initialize(Subscription *s) { return DDS_SubscriptionBuiltinTopicData_initialize(s); }
    static void finalize(Subscription *s) { DDS_SubscriptionBuiltinTopicData_finalize(s); }
    static constexpr const SizeProperty *sizes = kSubscriptionSizes;
    static constexpr std::size_t sizeCount = sizeof(kSubscriptionSizes) / sizeof(kSubscriptionSizes[0]);
    static DDS_Boolean initializePool(SubscriptionPool *p, const ZIZOFastBufferPoolGrowthProperty *g)
    {
        return DDS_SubscriptionBuiltinTopicDataPlugin_initializePool(p, g, nullptr);
    }
    static void finalizePool(SubscriptionPool *p) { DDS_SubscriptionBuiltinTopicDataPlugin_finalizePool(p); }
};

template <>
struct SampleOps<Participant> {
    static DDS_Boolean initialize(Participant *s) { return DDS_ParticipantBuiltinTopicData_initialize(s); }
    static void finalize(Participant *s) { DDS_ParticipantBuiltinTopicData_finalize(s); }
    static constexpr const SizeProperty *sizes = kParticipantSizes;
    static constexpr std::size_t sizeCount = sizeof(kParticipantSizes) / sizeof(kParticipantSizes[0]);
    static DDS_Boolean initializePool(ParticipantPool *p, const ZIZOFastBufferPoolGrowthProperty *g)
    {
        return DDS_ParticipantBuiltinTopicDataPlugin_initializePool(p, g, nullptr);
    }
    static void finalizePool(ParticipantPool *p) { DDS_ParticipantBuiltinTopicDataPlugin_finalizePool(p); }
};

// Pool callback for the sample pool: prepares a sample when the pool makes it, so that a sample
// taken from the pool is ready to be filled.
template <typename T>
int initializeSample(void *buffer, void *)
{
    return SampleOps<T>::initialize(static_cast<T *>(buffer)) ? 1 : 0;
}

// Counterpart of initializeSample, run by the pool on its samples. Lent member buffers have to be
// gone by then, as this knows nothing of the pools they came from.
template <typename T>
void finalizeSample(void *buffer, void *)
{
    SampleOps<T>::finalize(static_cast<T *>(buffer));
}

// Also the clean-up path of onEndpointAttached, so it has to accept a pool record that is only
// partly built.
template <typename T>
void onEndpointDetached(typename Traits<T>::Pool *pool)
{
    if (pool == nullptr) {
        return;
    }
    // The samples go before the member pools, because their finalizers may still look at members
    // that pointed into those pools. The record itself is freed last, since it holds the pointers
    // to both.
    ZIZOFastBufferPool_delete(pool->defaultEndpointData);
    pool->defaultEndpointData = nullptr;
    SampleOps<T>::finalizePool(pool);
    VOXOsapiHeap_free(pool);
}

template <typename T>
typename Traits<T>::Pool *onEndpointAttached(const DAVETypePluginEndpointInfo *info)
{
    using Pool = typename Traits<T>::Pool;
    // Zeroed memory matters twice: limits without a property stay 0, and pools not yet made stay
    // NULL for onEndpointDetached if a later step fails.
    auto *pool = static_cast<Pool *>(VOXOsapiHeap_calloc(1, sizeof(Pool)));
    if (pool == nullptr) {
        return nullptr;
    }
    // The limits have to be known before a pool is made, as they decide the buffer sizes and
    // whether a pool exists. They are read in the mode without pools too.
    if (!readLimits(info, pool, &pool->usePools, SampleOps<T>::sizes, SampleOps<T>::sizeCount)) {
        onEndpointDetached<T>(pool);
        return nullptr;
    }
    ZIZOFastBufferPoolGrowthProperty growth{};
    // Without endpoint information the pools start with one buffer and may grow without a limit.
    growth.initial = info != nullptr ? info->initialSampleCount : 1;
    growth.maximal = info != nullptr ? info->maximumSampleCount : ZIZO_FAST_BUFFER_POOL_UNLIMITED;
    growth.increment = ZIZO_FAST_BUFFER_POOL_UNLIMITED;
    // A negative initial count is raised to 0, so the pools start empty and make buffers on
    // demand.
    if (growth.initial < 0) {
        growth.initial = 0;
    }
    // In the mode without pools the record holds only the limits. defaultEndpointData then stays
    // NULL, and returnSample destroys samples instead of keeping them.
    if (pool->usePools != 0) {
        // The reader's samples: made (and initialized) once, lent and taken back.
        ZIZOFastBufferPoolGrowthProperty samples = growth;
        // A maximum of 0 acts differently on the two kinds of pool. The sample pool becomes
        // unlimited through this copy, while `growth` keeps its 0, at which initializePool returns
        // TRUE without making member pools.
        if (samples.maximal == 0) {
            samples.maximal = ZIZO_FAST_BUFFER_POOL_UNLIMITED;
        }
        pool->defaultEndpointData = ZIZOFastBufferPool_newWithParams(
                static_cast<int32_t>(sizeof(T)), 8, &initializeSample<T>, nullptr, &finalizeSample<T>, nullptr,
                &samples, Traits<T>::kTypeName, 1);
        if (pool->defaultEndpointData == nullptr) {
            DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "TypePluginDefaultEndpointData");
            onEndpointDetached<T>(pool);
            return nullptr;
        }
        // If it fails, initializePool has already deleted its own pools. onEndpointDetached runs
        // the same clean-up once more, which works because deletePool sets the pointers to NULL.
        if (!SampleOps<T>::initializePool(pool, &growth)) {
            DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s,
                             std::is_same_v<T, Publication>    ? "DDS_PublicationBuiltinTopicDataPool"
                             : std::is_same_v<T, Participant> ? "DDS_ParticipantBuiltinTopicDataPool"
                                                               : "DDS_SubscriptionBuiltinTopicDataPool");
            onEndpointDetached<T>(pool);
            return nullptr;
        }
    }
    return pool;
}

/* One pool of the table: made when `made`, named by `text` when it cannot be. */
struct PoolMaker {
    const ZIZOFastBufferPoolGrowthProperty *growth;
    // Stays false after the first failure and turns the later calls of make and makeFactory into
    // no-ops. Callers can list their pools without a test after each one and check `ok` once at
    // the end.
    bool ok = true;

    // With `made` false the field stays NULL without an error: the member is switched off, and a
    // record that carries it is refused later, in the transform. `locators` adds the callbacks
    // that initialize and finalize the locator records of a buffer.
    void make(ZIZOFastBufferPool **field, DDS_Long size, int32_t alignment, bool made, const char *text,
              bool locators = false)
    {
        if (!ok || !made) {
            return;
        }
        // The same count goes to both callbacks, so that a buffer is finalized over exactly the
        // records that were initialized.
        void *count = locators ? locatorsPerBufferParam() : nullptr;
        *field = ZIZOFastBufferPool_newWithParams(size, alignment, locators ? &initializeLocators : nullptr, count,
                                                  locators ? &finalizeLocators : nullptr, count, growth, text, 1);
        if (*field == nullptr) {
            DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "%s", text);
            ok = false;
        }
    }
    template <typename Pool>
    void makeFactory(Pool *pool, const char *text)
    {
        // A deserialized limit of 0 switches type objects off. typeOnLoan then refuses an endpoint
        // that announces one with "NULL typeObjectFactory".
        if (!ok || pool->typeObjectMaximumDeserializedLength == 0) {
            return;
        }
        pool->typeObjectFactory = VOXCdrTypeObjectFactory_new(
                pool->typeObjectMaximumSerializedLength, pool->typeObjectMaximumDeserializedLength,
                pool->serializedTypeObjectDynamicAllocationThreshold,
                pool->deserializedTypeObjectDynamicAllocationThreshold, growth);
        if (pool->typeObjectFactory == nullptr) {
            DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "%s", text);
            ok = false;
        }
    }
};

// Exactly the memory that DDS_LocatorsBuffer_initialize walks through with the count from
// locatorsPerBufferParam.
constexpr int32_t kLocatorsBufferSize = kLocatorsPerBuffer * static_cast<int32_t>(sizeof(DDS_Locator_t));
constexpr int32_t kPointerAlignment = ZIZO_FAST_BUFFER_POOL_ALIGNMENT_POINTER;

// Clears the pointer after the delete, so a pool record can be finalized twice, as happens when
// initializePool fails during an attach.
void deletePool(ZIZOFastBufferPool **pool)
{
    ZIZOFastBufferPool_delete(*pool);
    *pool = nullptr;
}

/* The names of the pools (and of what a failure could not create) that the publication and the
 * subscription pools name apart. */
struct CommonPoolTexts {
    // Filled by position in the two initializePool functions. A reordered field would compile and
    // put the wrong names into the log.
    const char *partitionPointers;
    const char *typeCodes;
    const char *typeObjectFactory;
    const char *properties;
    const char *dataTags;
};

/* The pools a publication and a subscription pool both make, first and in this order. */
template <typename Pool>
void makeCommonPools(PoolMaker &m, Pool *p, const CommonPoolTexts &texts)
{
    // The sizes come straight from the limits, and a limit of 0 means no pool. PoolMaker stops
    // after the first failure, so the order also decides which pool a failure is reported for.
    m.make(&p->userDataPool, p->userDataMaximumLength, 1, p->userDataMaximumLength > 0, "User data pool.\n");
    m.make(&p->groupDataPool, p->groupDataMaximumLength, 1, p->groupDataMaximumLength > 0, "Group data pool.\n");
    m.make(&p->topicDataPool, p->topicDataMaximumLength, 1, p->topicDataMaximumLength > 0, "Topic data pool.\n");
    // The limit counts partitions, the pool counts bytes: 64 partitions with 8-byte pointers make
    // 512-byte buffers. partitionOnLoan divides the buffer size by the pointer size to get the
    // count back.
    m.make(&p->partitionPointerPool, p->maximumPartitions * static_cast<DDS_Long>(sizeof(char *)), kPointerAlignment,
           p->maximumPartitions > 0, texts.partitionPointers);
    m.make(&p->partitionPool, p->partitionMaximumLength, 1, p->partitionMaximumLength > 0,
           "Partition strings pool.\n");
    m.make(&p->typeCodePool, p->typeCodeMaximumSerializedLength, 4, p->typeCodeMaximumSerializedLength > 0,
           texts.typeCodes);
    m.makeFactory(p, texts.typeObjectFactory);
    // Room for a full list in one buffer: the string limit covers the characters of all names and
    // values together, and each property adds its record and two terminators. With limits of 10
    // properties and 500 characters that is 500 + 10 * (sizeof(DDS_Property_t) + 2) bytes.
    m.make(&p->propertyPool,
           p->propertyStringMaximumLength +
                   p->propertyListMaximumLength * static_cast<DDS_Long>(sizeof(DDS_Property_t) + 2),
           8, p->propertyListMaximumLength > 0, texts.properties);
    // Matches the sum made in tagsOnLoan, which also counts a record and two terminators per tag.
    // A list that reaches both limits exactly still fits.
    m.make(&p->dataTagPool,
           p->dataTagStringMaximumLength + p->dataTagListMaximumLength * static_cast<DDS_Long>(sizeof(DDS_Tag) + 2), 8,
           p->dataTagListMaximumLength > 0, texts.dataTags);
    // Made regardless of the limits, since locator lists have the fixed maximum of
    // kLocatorsPerBuffer and no property of their own.
    m.make(&p->unicastLocatorsPool, kLocatorsBufferSize, 8, true, "Unicast locators pool.\n", true);
}

/* The pools both kinds of record have, deleted (a pool never made is NULL). */
template <typename Pool>
void deleteCommonPools(Pool *p)
{
    deletePool(&p->userDataPool);
    deletePool(&p->topicDataPool);
    deletePool(&p->groupDataPool);
    deletePool(&p->partitionPointerPool);
    deletePool(&p->partitionPool);
    deletePool(&p->typeCodePool);
    // The factory is not a buffer pool, so it has its own delete call and is cleared by hand to
    // allow a second run.
    VOXCdrTypeObjectFactory_delete(p->typeObjectFactory);
    p->typeObjectFactory = nullptr;
    deletePool(&p->propertyPool);
    deletePool(&p->dataTagPool);
    deletePool(&p->unicastLocatorsPool);
}

/* A sample the reader lets go of: its buffers back to their pools, the sample back to the
 * endpoint data's pool (or destroyed when the reader has none). */
template <typename Pool, typename Sample>
void returnSample(Pool *pool, Sample *sample, void (*destroy)(Sample *))
{
    // Without the pool record it is not known whether the sample came from a pool or the heap, so
    // nothing is done.
    if (pool == nullptr || sample == nullptr) {
        return;
    }
    // Has to come before the finalize below: once the sample is reset, it no longer leads to its
    // lent buffers, and their pools would miss them.
    if (pool->usePools != 0) {
        returnBuffers(sample, pool);
    }
    if (pool->defaultEndpointData != nullptr) {
        /* A sample the reader copied into (an instance's key sample) owns buffers of its own now;
         * it goes back as new, so that the next fill can lend it the pools' buffers. */
        SampleOps<Sample>::finalize(sample);
        if (!SampleOps<Sample>::initialize(sample)) {
            DDSLog_exception(kSubmodule, VOX_LOG_INIT_FAILURE_s, "returned sample");
        }
        ZIZOFastBufferPool_returnBuffer(pool->defaultEndpointData, sample);
    } else {
        // No sample pool means that the endpoint runs in the mode without pools, so the sample
        // goes to the destroy function passed in for its type.
        destroy(sample);
    }
}

}  // namespace

// Converts a core locator list and then settles the cases in which the sequence must be empty,
// whatever the conversion left in it. That matters because pool buffers are reused and their
// records may have served another endpoint before.
bool DDS_LocatorSeq_from_core_exactlyI(DDS_LocatorSeq *seq, const DAVELocatorQosPolicy &core)
{
    if (DDS_LocatorSeq_from_presentation_qos_policy(seq, &core) != DDS_RETCODE_OK) {
        return false;
    }
    // An empty core list always ends as length 0.
    if (core.count <= 0) {
        return DDS_LocatorSeq_set_length(seq, 0) != DDS_BOOLEAN_FALSE;
    }
    // A locator that announces no encapsulations gets an empty list of them, so ids from a
    // record's earlier use do not show.
    for (DDS_Long i = 0; i < core.count; ++i) {
        if (core.locators[i].encapsulationCount == 0 &&
            !DDS_EncapsulationIdSeq_set_length(&DDS_LocatorSeq_get_reference(seq, i)->encapsulations, 0)) {
            return false;
        }
    }
    return true;
}

/* ---- Publication's own members ------------------------------------------------------------------- */

/* The writer's channels: the filters in one buffer of the locator-filter pool with their
 * expressions behind them, each filter's locators in a buffer of the locator-filter locators
 * pool. A publication with more channels than the participant's channel_seq_max_length, or an
 * expression longer than its channel_filter_expression_max_length, is refused (the buffer holds
 * no more). */
bool locatorFilterOnLoan(DDS_LocatorFilterQosPolicy *policy, const DAVELocatorFilterQosProperty &core,
                         const PublicationPool &pool, DDS_Boolean copy)
{
    DDS_LocatorFilterSeq *filters = &policy->locator_filters;
    // Starts from an empty sequence that owns its memory, which is also the result when there are
    // no channels. It does not release anything, so an earlier loan has to be returned before the
    // sample is filled again.
    DDS_LocatorFilterSeq_initialize(filters);
    const DDS_Long count = core.length;
    if (count == 0) {
        return true;
    }
    if (pool.locatorFilterPool == nullptr || pool.locatorFilterLocatorsPool == nullptr) {
        return fail("NULL locatorFilterPool/locatorFilterLocatorsPool");
    }
    // The channel count is bounded first, because the lent buffer holds
    // locatorFilterSeqMaximumLength filters. A positive count without an element array is refused
    // too, before the loop below reads it.
    if (count < 0 || count > pool.locatorFilterSeqMaximumLength || core.elements == nullptr) {
        return fail("locator filter max length");
    }
    // Looks through all channels before a buffer is taken, so a refusal for a limit leaves nothing
    // to give back.
    for (DDS_Long i = 0; i < count; ++i) {
        const DAVELocatorFilterProperty &element = core.elements[i];
        // expressionLength counts the terminator, the limit does not: a limit of 255 accepts an
        // expressionLength of 256 and refuses 257.
        if (element.expressionLength < 0 || element.expressionLength - 1 > pool.locatorFilterExpMaximumLength) {
            return fail("locator filter expression max length");
        }
        if (element.locators.count > kLocatorsPerBuffer) {
            return fail("unmatched locators max length in locatorFilter");
        }
    }
    auto *buffer = static_cast<DDS_LocatorFilter_t *>(ZIZOFastBufferPool_getBufferWithSize(pool.locatorFilterPool, -1));
    if (buffer == nullptr) {
        return outOfResources("locator filter data");
    }
    // Lent with length 0. The maximum is the limit, not the number of channels, because the buffer
    // has room for that many records.
    if (!DDS_LocatorFilterSeq_loan_contiguous(filters, buffer, 0, pool.locatorFilterSeqMaximumLength)) {
        ZIZOFastBufferPool_returnBuffer(pool.locatorFilterPool, buffer);
        return fail("loan contiguous locatorFilterPool");
    }
    // The length is raised before the records are filled, so that they can be reached by reference
    // in the loop.
    if (!DDS_LocatorFilterSeq_set_length(filters, count)) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_SET_TEMPLATE, "%s", "Locator filter sequence length");
        return false;
    }
    for (DDS_Long i = 0; i < count; ++i) {
        DDS_LocatorFilter_t *filter = DDS_LocatorFilterSeq_get_reference(filters, i);
        if (filter == nullptr) {
            DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "Locator filter reference");
            return false;
        }
        // This pool is made without an initialize callback, so the records in its buffer are raw
        // memory. They have to be initialized before a locator sequence in them can take a loan.
        DDS_LocatorFilter_t_initialize(filter);
        if (core.elements[i].locators.count <= 0) {
            continue;
        }
        auto *locators =
                static_cast<DDS_Locator_t *>(ZIZOFastBufferPool_getBufferWithSize(pool.locatorFilterLocatorsPool, -1));
        if (locators == nullptr) {
            // From here on the buffers hang on the sample: the filter buffer on the sequence, the
            // locator buffers on their filters.
            return outOfResources("locatorFilter locators data");
        }
        if (!DDS_LocatorSeq_loan_contiguous(&filter->locators, locators, 0, kLocatorsPerBuffer)) {
            ZIZOFastBufferPool_returnBuffer(pool.locatorFilterLocatorsPool, locators);
            return fail("loan contiguous locatorFilterLocatorsPool");
        }
    }
    // Only the length goes back to 0. The records and the locator buffers lent to them stay in
    // place for the conversion that follows.
    DDS_LocatorFilterSeq_set_length(filters, 0);
    // Without copying, the name points into the discovery record and is valid only as long as that
    // is. With copying, the pointer that the sample already holds is kept for the conversion.
    if (!copy) {
        policy->filter_name = core.filterName;
    }
    if (DDS_LocatorFilterQosPolicy_from_presentation_qos_property(policy, &core) != DDS_RETCODE_OK) {
        return getFailure("locator_filter");
    }
    return true;
}

void returnLocatorFilter(DDS_LocatorFilterQosPolicy *policy, PublicationPool &pool)
{
    DDS_LocatorFilterSeq *filters = &policy->locator_filters;
    if (DDS_LocatorFilterSeq_has_ownership(filters)) {
        return;
    }
    // The locator buffers can be reached only through the filters, so they go back first, while
    // the sequence still has its length and its buffer.
    for (DDS_Long i = 0; i < DDS_LocatorFilterSeq_get_length(filters); ++i) {
        returnLocators(&DDS_LocatorFilterSeq_get_reference(filters, i)->locators, pool.locatorFilterLocatorsPool);
    }
    DDS_LocatorFilter_t *buffer = DDS_LocatorFilterSeq_get_contiguous_buffer(filters);
    // The filters are out of use once their locators are returned. The expressions lie behind the
    // records in the same buffer and go back with it.
    DDS_LocatorFilterSeq_set_length(filters, 0);
    DDS_LocatorFilterSeq_unloan(filters);
    if (buffer != nullptr && pool.locatorFilterPool != nullptr) {
        ZIZOFastBufferPool_returnBuffer(pool.locatorFilterPool, buffer);
    }
}

bool Traits<Publication>::fillOwn(Publication &s, const DAVEEndpointParameter &p, const PublicationPool &pool,
                                  DDS_Boolean copy)
{
    // The plain members need no pool and cannot fail here, so they are set before the channels,
    // which can be refused. `copy` matters only for the name of the locator filter.
    redevadi::builtin::ownPlainFrom(&s, p);
    return locatorFilterOnLoan(&s.locator_filter, p.locatorFilter, pool, copy);
}

void Traits<Publication>::returnOwn(Publication &s, PublicationPool &pool)
{
    returnLocatorFilter(&s.locator_filter, pool);
}

/* ---- Subscription's own members ------------------------------------------------------------------ */

/* The reader's content filter: its texts in one buffer of the content-filter pool, the parameters
 * pointing into it through a pointer array of the parameter pool (nothing without a filter). */
bool filterOnLoan(DDS_ContentFilterProperty_t *filter, const DAVEContentFilterProperty &core,
                  const SubscriptionPool &pool)
{
    if (core.filterExpression == nullptr) {
        return true;
    }
    // One length covers the filter's texts together, and it has to fit a single buffer of the
    // content filter pool.
    const auto length = static_cast<DDS_Long>(core.totalLength);
    /* A subscription whose filter does not fit the participant's content-filter limit, or has
     * more parameters than a pointer buffer holds, is refused. */
    if (core.parameterCount < 0) {
        return getFailure("content_filter_property");
    }
    // The number 100 appears three times and must stay the same: here, as the maximum of the loan
    // below, and in the size of expressionParametersPtrPool. A filter with 101 parameters is
    // refused before a buffer is taken.
    if (core.parameterCount > 100) {
        return fail(pool.expressionParametersPtrPool == nullptr ? "NULL expressionParametersPtrPool"
                                                                : "unmatched expression parameters max length");
    }
    auto *texts = static_cast<char *>(takeBuffer(pool.contentFilterTopicNamePool, length,
                                                 "NULL contentFilterTopicNamePool",
                                                 "unmatched content filter property max length",
                                                 "content filter properties"));
    if (texts == nullptr) {
        return false;
    }
    auto *pointers = static_cast<DDS_String *>(takeBuffer(pool.expressionParametersPtrPool,
                                                          100 * static_cast<DDS_Long>(sizeof(char *)),
                                                          "NULL expressionParametersPtrPool",
                                                          "unmatched expression parameters max length",
                                                          "expression parameters"));
    // Text and pointer buffers are lent as a pair. If the second cannot be had or lent, both go
    // back at once, and the filter does not refer to either of them.
    if (pointers == nullptr || !DDS_StringSeq_loan_contiguous(&filter->expression_parameters, pointers, 0, 100)) {
        if (pointers != nullptr) {
            ZIZOFastBufferPool_returnBuffer(pool.expressionParametersPtrPool, pointers);
        }
        ZIZOFastBufferPool_returnBuffer(pool.contentFilterTopicNamePool, texts);
        return false;
    }
    // Gives the conversion the start of the text buffer to write to. returnFilter later finds the
    // buffer through this same pointer, so the name has to remain at its very beginning.
    filter->content_filter_topic_name = texts;
    if (DDS_ContentFilterProperty_from_presentation_qos_policy_w_loansI(filter, &core, length) != DDS_RETCODE_OK) {
        return getFailure("content_filter_property");
    }
    return true;
}

void returnFilter(DDS_ContentFilterProperty_t *filter, SubscriptionPool &pool)
{
    // The ownership of the parameter sequence speaks for the whole filter, since the text buffer
    // is lent only together with the pointer buffer. A filter that owns its parameters also owns
    // its texts and is left alone.
    if (!DDS_StringSeq_has_ownership(&filter->expression_parameters)) {
        DDS_String *pointers = DDS_StringSeq_get_contiguous_buffer(&filter->expression_parameters);
        // The parameters are pointers into the text buffer, so the sequence is emptied and unlent
        // without freeing them.
        DDS_StringSeq_set_length(&filter->expression_parameters, 0);
        DDS_StringSeq_unloan(&filter->expression_parameters);
        if (pointers != nullptr && pool.expressionParametersPtrPool != nullptr) {
            ZIZOFastBufferPool_returnBuffer(pool.expressionParametersPtrPool, pointers);
        }
        if (filter->content_filter_topic_name != nullptr && pool.contentFilterTopicNamePool != nullptr) {
            // content_filter_topic_name is the address of the text buffer itself, so returning it
            // releases the other texts of the filter too.
            ZIZOFastBufferPool_returnBuffer(pool.contentFilterTopicNamePool, filter->content_filter_topic_name);
        }
        // These four pointed into the returned buffer. They are cleared so that a later finalize
        // or copy of the sample does not touch memory that may already serve another sample.
        filter->content_filter_topic_name = nullptr;
        filter->related_topic_name = nullptr;
        filter->filter_class_name = nullptr;
        filter->filter_expression = nullptr;
    }
}

bool Traits<Subscription>::fillOwn(Subscription &s, const DAVEEndpointParameter &p, const SubscriptionPool &pool,
                                   DDS_Boolean)
{
    // Plain members first, then the two members that can be refused. If the multicast locators are
    // refused, the filter is not tried. The unnamed argument is not needed, since neither step
    // distinguishes copying from pointing.
    redevadi::builtin::ownPlainFrom(&s, p);
    return locatorsOnLoan(&s.multicast_locators, p.multicastLocators, pool.multicastLocatorsPool,
                          "NULL multicastLocatorsPool", "unmatched multicast locators max length",
                          "multicast locators", "multicast_locator") &&
           filterOnLoan(&s.content_filter_property, p.contentFilterProperty, pool);
}

void Traits<Subscription>::returnOwn(Subscription &s, SubscriptionPool &pool)
{
    returnLocators(&s.multicast_locators, pool.multicastLocatorsPool);
    returnFilter(&s.content_filter_property, pool);
}

extern "C" {

/* ---- Publication ------------------------------------------------------------------------------- */

DDS_PublicationBuiltinTopicDataPool *DDS_PublicationBuiltinTopicDataPlugin_onEndpointAttached(
        void *, const DAVETypePluginEndpointInfo *endpoint_info, VOXBoolean, void *, void *)
{
    // Only the endpoint information is used; it brings the property list with the limits and the
    // sample counts. NULL is returned when a limit does not parse or a pool cannot be made.
    return onEndpointAttached<Publication>(endpoint_info);
}

void DDS_PublicationBuiltinTopicDataPlugin_onEndpointDetached(DDS_PublicationBuiltinTopicDataPool *pool)
{
    // Deletes the pools and the record itself, so `pool` must not be used afterwards, and samples
    // have to be back by then.
    onEndpointDetached<Publication>(pool);
}

DDS_Boolean DDS_PublicationBuiltinTopicDataPlugin_initializePool(DDS_PublicationBuiltinTopicDataPool *pool,
                                                                 const ZIZOFastBufferPoolGrowthProperty *growth,
                                                                 ZIZOWorker *)
{
    if (pool == nullptr || growth == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, pool == nullptr ? "pool" : "growth");
        return DDS_BOOLEAN_FALSE;
    }
    // A success without pools. A later transform still works for records whose members need no
    // buffer and refuses the others with their "NULL ...Pool" messages.
    if (growth->maximal == 0) {
        return DDS_BOOLEAN_TRUE;
    }
    PoolMaker m{growth};
    PublicationPool *p = pool;
    makeCommonPools(m, p, {"User partition string pointer pool.\n", "Type code pool.\n", "TypeObjectFactory.\n",
                           "Property pool.\n", "Data tag pool.\n"});
    // A buffer holds the filter records and, behind them, one expression per filter with its
    // terminator. Two channels with expressions of up to 100 characters need 2 *
    // (sizeof(DDS_LocatorFilter_t) + 101) bytes.
    m.make(&p->locatorFilterPool,
           p->locatorFilterSeqMaximumLength *
                   (static_cast<DDS_Long>(sizeof(DDS_LocatorFilter_t)) + 1 + p->locatorFilterExpMaximumLength),
           8, p->locatorFilterSeqMaximumLength > 0, "Locator filter pool.\n");
    // Made under the same condition as the filter pool, because locatorFilterOnLoan refuses a
    // channel list when either of the two is NULL.
    m.make(&p->locatorFilterLocatorsPool, kLocatorsBufferSize, 8, p->locatorFilterSeqMaximumLength > 0,
           "Locator filter locators pool.\n", true);
    m.make(&p->publicationNamePool, kNameBufferSize, 1, true, "Publication name pool.\n");
    // One id per buffer, in agreement with Traits<Publication>::representationsPerBuffer.
    m.make(&p->dataRepresentationPool, static_cast<DDS_Long>(sizeof(DDS_DataRepresentationId_t)), 2, true,
           "Data representation pool.\n");
    // A failure removes the pools already made, so the caller gets either the whole set or none.
    if (!m.ok) {
        DDS_PublicationBuiltinTopicDataPlugin_finalizePool(pool);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Deletes the pools but not the record that holds them, which onEndpointDetached frees. Pointers
// are NULL afterwards, so it can run again.
void DDS_PublicationBuiltinTopicDataPlugin_finalizePool(DDS_PublicationBuiltinTopicDataPool *p)
{
    if (p == nullptr) {
        return;
    }
    deleteCommonPools(p);
    deletePool(&p->locatorFilterLocatorsPool);
    deletePool(&p->locatorFilterPool);
    deletePool(&p->publicationNamePool);
    deletePool(&p->dataRepresentationPool);
}

DDS_Boolean DDS_PublicationBuiltinTopicDataTransformI(DDS_PublicationBuiltinTopicData *sample, const void *record,
                                                     DDS_PublicationBuiltinTopicDataPool *pool, DDS_Boolean copy,
                                                     ZIZOWorker *)
{
    // `record` is untyped and is read as DISCBuiltinTopicPublicationData, so the caller must pass
    // exactly that type. After FALSE the sample can still hold loans for returnBuffers to give
    // back.
    return transformI(sample, record, pool, copy);
}

void DDS_PublicationBuiltinTopicDataTransform_returnBuffers(DDS_PublicationBuiltinTopicData *sample,
                                                           DDS_PublicationBuiltinTopicDataPool *pool)
{
    // Gives back the lent buffers only; the sample itself stays with the caller and can be filled
    // again.
    returnBuffers(sample, pool);
}

void DDS_PublicationBuiltinTopicDataPlugin_returnSample(DDS_PublicationBuiltinTopicDataPool *pool,
                                                       DDS_PublicationBuiltinTopicData *sample, void *)
{
    // Ends the use of the sample: it goes back to the sample pool or is destroyed, so the caller
    // must not touch it afterwards.
    returnSample(pool, sample, DDS_PublicationBuiltinTopicDataPluginSupport_destroy_data);
}

/* ---- Subscription ------------------------------------------------------------------------------ */

DDS_SubscriptionBuiltinTopicDataPool *DDS_SubscriptionBuiltinTopicDataPlugin_onEndpointAttached(
        void *, const DAVETypePluginEndpointInfo *endpoint_info, VOXBoolean, void *, void *)
{
    return onEndpointAttached<Subscription>(endpoint_info);
}

void DDS_SubscriptionBuiltinTopicDataPlugin_onEndpointDetached(DDS_SubscriptionBuiltinTopicDataPool *pool)
{
    onEndpointDetached<Subscription>(pool);
}

DDS_Boolean DDS_SubscriptionBuiltinTopicDataPlugin_initializePool(DDS_SubscriptionBuiltinTopicDataPool *pool,
                                                                  const ZIZOFastBufferPoolGrowthProperty *growth,
                                                                  ZIZOWorker *)
{
    if (pool == nullptr || growth == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, pool == nullptr ? "pool" : "growth");
        return DDS_BOOLEAN_FALSE;
    }
    // As for the publication, a maximum of 0 counts as success without member pools.
    if (growth->maximal == 0) {
        return DDS_BOOLEAN_TRUE;
    }
    PoolMaker m{growth};
    SubscriptionPool *p = pool;
    makeCommonPools(m, p, {"Partition string pointer pool.\n", "Create type code pool.\n",
                           "Create TypeObjectFactory.\n", "Create property pool.\n", "Create data tag pool.\n"});
    m.make(&p->multicastLocatorsPool, kLocatorsBufferSize, 8, true, "Multicast locators pool.\n", true);
    // Both filter pools hang on the one content filter limit, because filterOnLoan needs a text
    // buffer and a pointer buffer together. With a limit of 0 a reader that announces a filter is
    // refused.
    m.make(&p->contentFilterTopicNamePool, p->contentFilterPropertyMaximumSerializedLength, 1,
           p->contentFilterPropertyMaximumSerializedLength > 0, "Content filter property pool.\n");
    // 100 pointers per buffer, the same number that filterOnLoan uses as the parameter limit and
    // as the maximum of the loan.
    m.make(&p->expressionParametersPtrPool, 100 * static_cast<DDS_Long>(sizeof(char *)), kPointerAlignment,
           p->contentFilterPropertyMaximumSerializedLength > 0, "Expression parameters pointers pool.\n");
    m.make(&p->subscriptionNamePool, kNameBufferSize, 1, true, "Subscription name pool.\n");
    // Four ids per buffer, in agreement with Traits<Subscription>::representationsPerBuffer.
    m.make(&p->dataRepresentationPool, 4 * static_cast<DDS_Long>(sizeof(DDS_DataRepresentationId_t)), 2, true,
           "Data representation pool.\n");
    if (!m.ok) {
        DDS_SubscriptionBuiltinTopicDataPlugin_finalizePool(pool);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_SubscriptionBuiltinTopicDataPlugin_finalizePool(DDS_SubscriptionBuiltinTopicDataPool *p)
{
    if (p == nullptr) {
        return;
    }
    // The factory and the shared pools go first, then the subscription's own. Samples must have
    // given their buffers back before either.
    deleteCommonPools(p);
    deletePool(&p->multicastLocatorsPool);
    deletePool(&p->contentFilterTopicNamePool);
    deletePool(&p->expressionParametersPtrPool);
    deletePool(&p->subscriptionNamePool);
    deletePool(&p->dataRepresentationPool);
}

DDS_Boolean DDS_SubscriptionBuiltinTopicDataTransformI(DDS_SubscriptionBuiltinTopicData *sample, const void *record,
                                                      DDS_SubscriptionBuiltinTopicDataPool *pool, DDS_Boolean copy,
                                                      ZIZOWorker *)
{
    // A subscription's record is read as DISCBuiltinTopicPublicationData too: transformI uses one
    // record type for both kinds of endpoint.
    return transformI(sample, record, pool, copy);
}

void DDS_SubscriptionBuiltinTopicDataTransform_returnBuffers(DDS_SubscriptionBuiltinTopicData *sample,
                                                            DDS_SubscriptionBuiltinTopicDataPool *pool)
{
    returnBuffers(sample, pool);
}

void DDS_SubscriptionBuiltinTopicDataPlugin_returnSample(DDS_SubscriptionBuiltinTopicDataPool *pool,
                                                        DDS_SubscriptionBuiltinTopicData *sample, void *)
{
    returnSample(pool, sample, DDS_SubscriptionBuiltinTopicDataPluginSupport_destroy_data);
}

}  // extern "C"

/* ---- Participant ------------------------------------------------------------------------------ */

extern "C" {

DDS_ParticipantBuiltinTopicDataPool *DDS_ParticipantBuiltinTopicDataPlugin_onEndpointAttached(
        void *, const DAVETypePluginEndpointInfo *endpoint_info, VOXBoolean, void *, void *)
{
    // Takes the same path as the two endpoint types, with the participant's own table of limits
    // and pool functions.
    return onEndpointAttached<Participant>(endpoint_info);
}

void DDS_ParticipantBuiltinTopicDataPlugin_onEndpointDetached(DDS_ParticipantBuiltinTopicDataPool *pool)
{
    onEndpointDetached<Participant>(pool);
}

DDS_Boolean DDS_ParticipantBuiltinTopicDataPlugin_initializePool(DDS_ParticipantBuiltinTopicDataPool *pool,
                                                                 const ZIZOFastBufferPoolGrowthProperty *growth,
                                                                 ZIZOWorker *)
{
    if (pool == nullptr || growth == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, pool == nullptr ? "pool" : "growth");
        return DDS_BOOLEAN_FALSE;
    }
    if (growth->maximal == 0) {
        return DDS_BOOLEAN_TRUE;
    }
    PoolMaker m{growth};
    ParticipantPool *p = pool;
    // The participant lists its pools itself instead of using makeCommonPools, since its pool
    // record lacks most of the endpoint members, such as topic data, group data and data tags.
    m.make(&p->userDataPool, p->userDataMaximumLength, 1, p->userDataMaximumLength > 0, "User data pool.\n");
    // Sized like the endpoints' property pool. The domain tag that the transform may add takes one
    // of the propertyListMaximumLength places, it has no room of its own.
    m.make(&p->propertyPool,
           p->propertyStringMaximumLength +
                   p->propertyListMaximumLength * static_cast<DDS_Long>(sizeof(DDS_Property_t) + 2),
           8, p->propertyListMaximumLength > 0, "Property pool.\n");
    m.make(&p->metatrafficUnicastLocatorsPool, kLocatorsBufferSize, 8, true, "Metatraffic unicast locators pool.\n",
           true);
    m.make(&p->metatrafficMulticastLocatorsPool, kLocatorsBufferSize, 8, true,
           "Metatraffic multicast locators pool.\n", true);
    m.make(&p->defaultUnicastLocatorsPool, kLocatorsBufferSize, 8, true, "Default unicast locators pool.\n", true);
    m.make(&p->participantNamePool, kNameBufferSize, 1, true, "Participant name pool.\n");
    // Made outside PoolMaker::make, with a different log message. `m.ok` is therefore tested and
    // set by hand, to keep the rule that nothing is made after a failure.
    if (m.ok && p->maximumPartitions > 0) {
        p->partitionPointerPool = ZIZOFastBufferPool_newWithParams(
                p->maximumPartitions * static_cast<DDS_Long>(sizeof(char *)), kPointerAlignment, nullptr, nullptr,
                nullptr, nullptr, growth, "Partition string ptr pool", 1);
        if (p->partitionPointerPool == nullptr) {
            DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "Partition string ptr pool\n");
            m.ok = false;
        }
    }
    if (m.ok && p->partitionMaximumLength > 0) {
        p->partitionPool = ZIZOFastBufferPool_newWithParams(p->partitionMaximumLength, 1, nullptr, nullptr, nullptr,
                                                            nullptr, growth, "partition strings pool", 1);
        if (p->partitionPool == nullptr) {
            DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "partition strings pool");
            m.ok = false;
        }
    }
    // One check covers the pools made through PoolMaker and the two partition pools.
    if (!m.ok) {
        DDS_ParticipantBuiltinTopicDataPlugin_finalizePool(pool);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_ParticipantBuiltinTopicDataPlugin_finalizePool(DDS_ParticipantBuiltinTopicDataPool *pool)
{
    if (pool == nullptr) {
        return;
    }
    deletePool(&pool->userDataPool);
    deletePool(&pool->propertyPool);
    deletePool(&pool->metatrafficUnicastLocatorsPool);
    deletePool(&pool->metatrafficMulticastLocatorsPool);
    deletePool(&pool->defaultUnicastLocatorsPool);
    deletePool(&pool->participantNamePool);
    deletePool(&pool->partitionPointerPool);
    deletePool(&pool->partitionPool);
}

DDS_Boolean DDS_ParticipantBuiltinTopicDataTransformI(DDS_ParticipantBuiltinTopicData *sample, const void *record,
                                                      DDS_ParticipantBuiltinTopicDataPool *pool)
{
    // Needs a sample that was initialized and holds no loans. As in transformI, a refusal leaves
    // the earlier loans in the sample, and the caller has to return them.
    if (sample == nullptr || record == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, sample == nullptr ? "sample" : "record");
        return DDS_BOOLEAN_FALSE;
    }
    const auto &disc = *static_cast<const DISCBuiltinTopicParticipantData *>(record);
    if (disc.parameter == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "discovery record");
        return DDS_BOOLEAN_FALSE;
    }
    const DAVEParticipantParameter &p = *disc.parameter;
    // Stands in for a missing pool record, so members that need a buffer are refused by their own
    // checks and a participant without such members still passes.
    const ParticipantPool empty{};
    const ParticipantPool &pools = pool != nullptr ? *pool : empty;
    Participant &s = *sample;
    // 1. The plain members through the mapping step, the pooled ones left empty there.
    DAVEParticipantParameter plain = p;
    // `plain` is a shallow copy in which the members lent from pools are emptied, so the mapping
    // step does not fill them in its own way. The record is not changed, and the later steps read
    // the real values from `p`.
    plain.userData = DAVEOctetSequence{};
    plain.property = DAVESequenceProperty{};
    plain.metatrafficUnicastLocators.count = 0;
    plain.metatrafficMulticastLocators.count = 0;
    plain.defaultUnicastLocators.count = 0;
    plain.participantName = DAVEEntityNameQosPolicy{};
    plain.partition = DAVEStringList{};
    // Hidden from the mapping step, because step 3 adds the domain tag to the lent property list.
    plain.domainTag = nullptr;
    // The copied record points at `plain`, a local. It serves for this one call and must not be
    // kept.
    DISCBuiltinTopicParticipantData plainRecord = disc;
    plainRecord.parameter = &plain;
    if (!redevadi::builtin::participantFromDiscovery(sample, plainRecord)) {
        return fail("transform members");
    }
    // 2. user_data.
    if (!octetsOnLoan(&s.user_data.value, p.userData, pools.userDataPool, "NULL userDataPool",
                      "unmatched user data max length", "user data", "user_data")) {
        return DDS_BOOLEAN_FALSE;
    }
    // 3. property, with the domain tag as one more property unless the participant announced it.
    if (p.property.length != 0 || p.domainTag != nullptr) {
        // Also reached when only a domain tag was announced: the tag becomes a property, so the
        // empty list needs a pool buffer as well.
        if (pools.propertyPool == nullptr) {
            return fail("NULL propertyPool");
        }
        // Compared in 64 bits, so that an unsigned length beyond the 32-bit signed range does not
        // turn negative and slip under the limit.
        if (static_cast<int64_t>(p.property.length) > pools.propertyListMaximumLength) {
            getFailure("property");
            return fail("transform members");
        }
        if (!DDS_PropertySeq_from_presentation_sequence_loan_from_pool(
                    &s.property.value, &p.property, pools.propertyPool, pools.propertyListMaximumLength)) {
            return fail("loan contiguous propertyPool");
        }
        static const char kDomainTag[] = "dds.domain_participant.domain_tag";
        // The order of the tests matters. A property announced under this name wins and nothing is
        // added; otherwise the list must have a free place before the add, as a lent buffer cannot
        // grow. With a maximum of 4, three properties and a tag fit, four and a tag are refused.
        if (p.domainTag != nullptr &&
            DDS_PropertyQosPolicyHelper_lookup_property(&s.property, kDomainTag) == nullptr &&
            (DDS_PropertySeq_get_length(&s.property.value) >= DDS_PropertySeq_get_maximum(&s.property.value) ||
             DDS_PropertyQosPolicyHelper_add_property(&s.property, kDomainTag, p.domainTag, DDS_BOOLEAN_FALSE) !=
                     DDS_RETCODE_OK)) {
            DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_ADD_TEMPLATE, "%s", "domain tag.");
            return fail("transform members");
        }
    }
    // 4. The three locator lists.
    if (!locatorsOnLoan(&s.metatraffic_unicast_locators, p.metatrafficUnicastLocators,
                        pools.metatrafficUnicastLocatorsPool, "NULL metatrafficUnicastLocatorsPool",
                        "unmatched metatraffic unicast locators max length", "metatraffic unicast locators",
                        "metatraffic_unicast_locators") ||
        !locatorsOnLoan(&s.metatraffic_multicast_locators, p.metatrafficMulticastLocators,
                        pools.metatrafficMulticastLocatorsPool, "NULL metatrafficMulticastLocatorsPool",
                        "unmatched metatraffic multicast locators max length", "metatraffic multicast locators",
                        "metatraffic_multicast_locators") ||
        !locatorsOnLoan(&s.default_unicast_locators, p.defaultUnicastLocators, pools.defaultUnicastLocatorsPool,
                        "NULL defaultUnicastLocatorsPool", "unmatched default unicast locators max length",
                        "unicast locators", "default_unicast_locators")) {
        // Lists that were lent before the refused one keep their buffers until returnBuffers.
        return DDS_BOOLEAN_FALSE;
    }
    // 5. The participant's name and role name, each in a name buffer.
    const struct {
        const char *text;
        char **target;
        const char *tooLong;
    } names[] = {{p.participantName.name, &s.participant_name.name, "participant name exceeds max length"},
                 {p.participantName.roleName, &s.participant_name.role_name,
                  "participant roleName exceeds max length"}};
    for (const auto &name : names) {
        if (name.text == nullptr) {
            continue;
        }
        if (pools.participantNamePool == nullptr) {
            return fail("NULL participantNamePool");
        }
        const std::size_t length = std::strlen(name.text);
        // The same limit as in entityNameOnLoan, written from the buffer's side: the text and its
        // terminator must fit kNameBufferSize bytes.
        if (length >= static_cast<std::size_t>(kNameBufferSize)) {
            return fail(name.tooLong);
        }
        auto *buffer = static_cast<char *>(ZIZOFastBufferPool_getBufferWithSize(pools.participantNamePool, -1));
        if (buffer == nullptr) {
            return outOfResources("participant name");
        }
        std::memcpy(buffer, name.text, length + 1);
        *name.target = buffer;
    }
    // 6. partition.
    if (p.partition.length > 0) {
        // Tested ahead of partitionOnLoan, which reports both missing pools with one message. Here
        // a missing text pool and a missing pointer pool get different texts.
        if (pools.partitionPool == nullptr) {
            return fail("NULL partition pool");
        }
        // Compares with the configured number of partitions itself, while partitionOnLoan compares
        // with what a pointer buffer can hold.
        if (pools.partitionPointerPool == nullptr || p.partition.length > pools.maximumPartitions) {
            return fail("unmatched partition max length");
        }
    }
    return partitionOnLoan(&s.partition, p.partition, pools) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void DDS_ParticipantBuiltinTopicDataTransform_returnBuffers(DDS_ParticipantBuiltinTopicData *sample,
                                                            DDS_ParticipantBuiltinTopicDataPool *pool)
{
    // Picks the participant overload, not the endpoint template.
    returnBuffers(sample, pool);
}

void DDS_ParticipantBuiltinTopicDataPlugin_returnSample(DDS_ParticipantBuiltinTopicDataPool *pool,
                                                        DDS_ParticipantBuiltinTopicData *sample, void *)
{
    returnSample(pool, sample, DDS_ParticipantBuiltinTopicDataPluginSupport_destroy_data);
}

/* The limits in the order the members are filled: user data, properties, the three locator lists,
 * the names, the partition, then the property list as the mapping step sees it (its length, and
 * room for the domain tag property). */
DDS_Boolean DDS_ParticipantBuiltinTopicData_fitsPoolI(const void *record, const DDS_ParticipantBuiltinTopicDataPool *pool)
{
    // Answers from the record and the limits alone: no buffer is taken and no sample is touched.
    // TRUE means that the limits allow the record; the transform can still fail when a pool has
    // run out of buffers. The checks and texts mirror the transform, so a limit changed there has
    // to be changed here too.
    const auto *disc = static_cast<const DISCBuiltinTopicParticipantData *>(record);
    if (disc == nullptr || disc->parameter == nullptr || pool == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, pool == nullptr ? "pool" : "discovery record");
        return DDS_BOOLEAN_FALSE;
    }
    const DAVEParticipantParameter &p = *disc->parameter;
    // Logs like `fail` but returns DDS_Boolean, so that it can be used directly in the return
    // statements.
    const auto refuse = [](const char *text) {
        fail(text);
        return DDS_BOOLEAN_FALSE;
    };
    if (p.userData.length != 0) {
        // Tests the limit instead of the pool pointer; a limit of 0 is what makes the pool NULL.
        if (pool->userDataMaximumLength <= 0) {
            return refuse("NULL userDataPool");
        }
        // The cast to unsigned is valid because the limit is known to be positive here.
        if (p.userData.length > static_cast<uint32_t>(pool->userDataMaximumLength)) {
            return refuse("unmatched user data max length");
        }
    }
    // A domain tag alone needs a property list as well, since the transform delivers it as a
    // property.
    if ((p.property.length != 0 || p.domainTag != nullptr) && pool->propertyListMaximumLength <= 0) {
        return refuse("NULL propertyPool");
    }
    const struct {
        const DAVELocatorQosPolicy &list;
        const char *tooMany;
    } locators[] = {
            {p.metatrafficUnicastLocators, "unmatched metatraffic unicast locators max length"},
            {p.metatrafficMulticastLocators, "unmatched metatraffic multicast locators max length"},
            {p.defaultUnicastLocators, "unmatched default unicast locators max length"},
    };
    for (const auto &l : locators) {
        // The same fixed maximum as in locatorsOnLoan; an empty list passes.
        if (l.list.count > kLocatorsPerBuffer) {
            return refuse(l.tooMany);
        }
    }
    const std::size_t nameLimit = static_cast<std::size_t>(DDS_BUILTIN_TOPIC_NAME_MAX_LENGTH);
    if (p.participantName.name != nullptr && std::strlen(p.participantName.name) > nameLimit) {
        return refuse("participant name exceeds max length");
    }
    if (p.participantName.roleName != nullptr && std::strlen(p.participantName.roleName) > nameLimit) {
        return refuse("participant roleName exceeds max length");
    }
    if (p.partition.length > 0) {
        if (pool->partitionMaximumLength <= 0) {
            return refuse("NULL partition pool");
        }
        // The names joined with commas, as they were announced, and their terminator.
        std::size_t text = static_cast<std::size_t>(p.partition.length) - 1;
        // The sum starts with the commas between the names. For "A" and "BC" it is 1 + 1 + 2 = 4,
        // and a NULL name adds nothing.
        for (int32_t i = 0; i < p.partition.length; ++i) {
            text += p.partition.names[i] != nullptr ? std::strlen(p.partition.names[i]) : 0;
        }
        // Equality is refused because the terminator needs a byte: the sum 4 needs a limit of at
        // least 5. partitionOnLoan reaches the same 5 by counting a terminator for each name
        // instead of commas.
        if (text >= static_cast<std::size_t>(pool->partitionMaximumLength) ||
            p.partition.length > pool->maximumPartitions) {
            return refuse("unmatched partition max length");
        }
    }
    // Widened to 64 bits so that a very large unsigned length cannot appear negative in the
    // comparisons below.
    const auto count = static_cast<int64_t>(p.property.length);
    bool tagAnnounced = false;
    // Runs only when there is a domain tag, since nothing else needs the answer. The name compared
    // must remain the one the transform uses when it adds the property.
    for (uint32_t i = 0; p.domainTag != nullptr && i < p.property.length; ++i) {
        const char *name = p.property.elements[i].name;
        tagAnnounced = tagAnnounced || (name != nullptr && std::strcmp(name, "dds.domain_participant.domain_tag") == 0);
    }
    if (count > pool->propertyListMaximumLength) {
        getFailure("property");
        return refuse("transform members");
    }
    // A tag that is not among the properties needs one more place. With a limit of 4, four
    // properties and such a tag are refused, three are accepted, and four that already include the
    // tag pass.
    if (p.domainTag != nullptr && !tagAnnounced && count >= pool->propertyListMaximumLength) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_ADD_TEMPLATE, "%s", "domain tag.");
        return refuse("transform members");
    }
    return DDS_BOOLEAN_TRUE;
}

}  // extern "C"

extern "C" {

DDS_Boolean DDS_LocatorsBuffer_initialize(void *buffer, void *count)
{
    // `count` is not an address: the number of records was stored in the pointer value by
    // locatorsPerBufferParam.
    const auto n = static_cast<DDS_Long>(reinterpret_cast<intptr_t>(count));
    auto *locators = static_cast<DDS_Locator_t *>(buffer);
    for (DDS_Long i = 0; i < n; ++i) {
        DDS_Locator_t_initialize(&locators[i]);
    }
    // No step here reports a failure, so the result is TRUE, also for a count of 0.
    return DDS_BOOLEAN_TRUE;
}

void DDS_LocatorsBuffer_finalize(void *buffer, void *count)
{
    // Must receive the same count as the initialize call, so that exactly the initialized records
    // are finalized. The memory of the buffer itself is left to the pool.
    const auto n = static_cast<DDS_Long>(reinterpret_cast<intptr_t>(count));
    auto *locators = static_cast<DDS_Locator_t *>(buffer);
    for (DDS_Long i = 0; i < n; ++i) {
        DDS_Locator_t_finalize(&locators[i]);
    }
}

}  // extern "C"

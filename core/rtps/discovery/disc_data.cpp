/*
 * Turns participant, endpoint and topic announcements into RTPS parameter lists and back, and
 * decides whether a writer and a reader belong together. An encoder puts a four-byte encapsulation
 * header in front, adds one parameter per value (mostly built in a buffer of its own) and closes
 * the list. The three record decoders check the header, walk the parameters into a local record
 * and hand it over only once the whole list has been judged, so a refused payload leaves the
 * caller's record as it was. Encoders leave out values equal to what a receiver assumes, which
 * ties them to the defaults the decoders start from. The matching functions work on the decoded
 * records: topic and partition first, then types, then the offered policies against the requested
 * ones.
 */
#include "rtps/discovery/disc_data.h"

#include <fnmatch.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "netio/netio_udp_wan.h"
#include "osapi/osapi_hash.h"
#include "rtps/rtps_bytes.h"
#include "rtps/rtps_param.h"

namespace vox::disc {

using rtps::ByteReader;
using rtps::ByteWriter;
using rtps::Parameter;
using rtps::ParameterListReader;
using rtps::ParameterListWriter;

namespace {

/* Received locator lists are bounded: a peer cannot make us keep more than this per list. */
constexpr std::size_t kMaxLocatorsPerList = 16;
// Unlike the locator limit, which drops the surplus, a partition list above this count makes
// readSequence fail. For an endpoint that refuses the whole announcement; for a participant only
// the list is ignored.
constexpr std::size_t kMaxPartitions = 64;
// A ninth id refuses the announcement, since readSharedQos reports the failed sequence as a bad
// value.
constexpr std::size_t kMaxDataRepresentations = 8;
/* The largest value a parameter can carry (its length is 16 bits, a multiple of 4). */
constexpr std::size_t kMaxParameterValue = 0xfffc;

/* ---- encoding helpers: each value is written into its own buffer, then added as one parameter. */

class ValueWriter {
public:
    // The writer is given the address of bytes_, so everything written through w() lands in this
    // object's buffer and nothing reaches the parameter list before addTo.
    explicit ValueWriter(bool little) : w_(&bytes_, little) {}
    ByteWriter &w() { return w_; }
    // The length counts the terminator: "ab" is written as 3 followed by three bytes. That leaves
    // the buffer off a four-byte boundary, which is why the alignment comes first here and why a
    // plain 32-bit value written after a string needs its own align(4).
    void string(const std::string &s)
    {
        w_.align(4);
        w_.u32(static_cast<uint32_t>(s.size() + 1));
        w_.bytes(s.c_str(), s.size() + 1);
    }
    void duration(const VOXNtpTime &d) { w_.time(rtps::toWireTime(d)); }
    void locator(const netio::Locator &l)
    {
        w_.i32(l.kind);
        w_.u32(l.port);
        w_.bytes(l.address.data(), 16);
    }
    void guid(const rtps::Guid &g)
    {
        w_.guidPrefix(g.prefix);
        w_.entityId(g.entityId);
    }
    // The address of the bytes is taken only here, after the last write, because the vector may
    // move its storage while it grows.
    void addTo(ParameterListWriter &list, uint16_t pid) { list.add(pid, bytes_.data(), bytes_.size()); }

private:
    // Must stay declared before w_: members are built in declaration order, and w_ is built with
    // the address of this vector.
    std::vector<uint8_t> bytes_;
    ByteWriter w_;
};

// The encapsulation id is stored high byte first whatever the byte order of the parameters,
// because a receiver has to read it before it knows that order; openPayload puts it together the
// same way. The last two header bytes stay zero.
std::vector<uint8_t> beginPayload(bool little)
{
    const uint16_t id = little ? kEncapsulationPlCdrLe : kEncapsulationPlCdrBe;
    return {static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), 0, 0};
}

void addGuid(ParameterListWriter &list, bool little, uint16_t pid, const rtps::Guid &guid)
{
    ValueWriter v(little);
    v.guid(guid);
    v.addTo(list, pid);
}

// A list has no count on the wire: each locator becomes a parameter of its own with the same id,
// and appendLocator gathers them again in order of arrival. An empty list adds nothing.
void addLocators(ParameterListWriter &list, bool little, uint16_t pid, const std::vector<netio::Locator> &locators)
{
    for (const auto &l : locators) {
        ValueWriter v(little);
        v.locator(l);
        v.addTo(list, pid);
    }
}

void addDuration(ParameterListWriter &list, bool little, uint16_t pid, const VOXNtpTime &d)
{
    ValueWriter v(little);
    v.duration(d);
    v.addTo(list, pid);
}

void addString(ParameterListWriter &list, bool little, uint16_t pid, const std::string &s)
{
    ValueWriter v(little);
    v.string(s);
    v.addTo(list, pid);
}

/* A count-prefixed sequence; writeElement writes one element. */
template <typename T, typename WriteElement>
void addSequence(ParameterListWriter &list, bool little, uint16_t pid, const std::vector<T> &items,
                 WriteElement writeElement)
{
    // The count is the full size of the list; nothing is cut here. A caller whose receiver bounds
    // the sequence has to keep within that bound, or the receiver's readSequence refuses the
    // value.
    ValueWriter v(little);
    v.w().u32(static_cast<uint32_t>(items.size()));
    for (const T &item : items) {
        writeElement(v, item);
    }
    v.addTo(list, pid);
}

// Reliability and liveliness share this form, a 32-bit kind and then a duration. readSharedQos
// reads them in the same order.
void addKindDuration(ParameterListWriter &list, bool little, uint16_t pid, uint32_t kind, const VOXNtpTime &d)
{
    ValueWriter v(little);
    v.w().u32(kind);
    v.duration(d);
    v.addTo(list, pid);
}

void addOctets(ParameterListWriter &list, bool little, uint16_t pid, const std::vector<uint8_t> &octets)
{
    // The value is the 32-bit length followed by the raw octets, put together by hand so that the
    // octets go in with a single copy.
    std::vector<uint8_t> value(4 + octets.size());
    const uint32_t n = static_cast<uint32_t>(octets.size());
    // Writes the length in the list's byte order. For 258 octets (0x0102), little endian gives 02
    // 01 00 00 through shifts of 0, 8, 16 and 24, and big endian gives 00 00 01 02 through shifts
    // of 24, 16, 8 and 0.
    for (int i = 0; i < 4; ++i) {
        value[static_cast<std::size_t>(i)] = static_cast<uint8_t>(little ? n >> (8 * i) : n >> (24 - 8 * i));
    }
    std::copy(octets.begin(), octets.end(), value.begin() + 4);
    list.add(pid, value.data(), value.size());
}

/* The type-consistency policy of a subscription: the kind, then the five flags of the XTypes
 * record; ignore_enum_literal_names goes in the byte that pads the value to eight (zero unless
 * set, so a peer that reads only the five flags sees the record it expects). A writer of this
 * library matching the reader then judges its enumerations as the reader does. */
void addTypeConsistency(ParameterListWriter &list, bool little, const TypeConsistency &c)
{
    ValueWriter v(little);
    v.w().u16(static_cast<uint16_t>(c.kind));
    v.w().u8(c.ignoreSequenceBounds ? 1 : 0);
    v.w().u8(c.ignoreStringBounds ? 1 : 0);
    v.w().u8(c.ignoreMemberNames ? 1 : 0);
    v.w().u8(c.preventTypeWidening ? 1 : 0);
    v.w().u8(c.forceTypeValidation ? 1 : 0);
    v.w().u8(c.ignoreEnumLiteralNames ? 1 : 0);
    v.addTo(list, rtps::kPidTypeConsistency);
}

/* ---- decoding helpers: each reads one parameter's value, false when it does not fit. */

bool readString(ByteReader &r, std::string *out)
{
    // Strings inside a sequence or a larger value follow one another, and the one before may have
    // ended off a four-byte boundary, so the length is looked for at the next boundary, where
    // ValueWriter::string put it.
    r.align(4);
    const uint32_t length = r.u32();
    // The length includes the terminator, so zero is not an empty string but a malformed one; the
    // empty string has length 1. Comparing with the remaining bytes first means a huge length is
    // refused before anything is read or allocated for it.
    if (!r.ok() || length == 0 || length > r.remaining()) {
        return false;
    }
    const uint8_t *chars = r.bytes(length);
    if (chars == nullptr || chars[length - 1] != 0) {
        return false;
    }
    // The terminator is checked above and then left off: a length of 3 holding 'a', 'b' and NUL
    // gives a string of size 2.
    out->assign(reinterpret_cast<const char *>(chars), length - 1);
    return true;
}

bool readDuration(ByteReader &r, VOXNtpTime *d)
{
    *d = rtps::fromWireTime(r.time());
    return r.ok();
}

/* A policy kind: a 32-bit value, valid from lowest to highest. */
template <typename Kind>
bool readKind(ByteReader &r, Kind *out, uint32_t highest, uint32_t lowest = 0)
{
    // The value is stored even when it lies outside the range, so *out means something only when
    // the result is true. Callers either give up the whole record on false or read into a local
    // variable first.
    const uint32_t kind = r.u32();
    *out = static_cast<Kind>(kind);
    return r.ok() && kind >= lowest && kind <= highest;
}

/* A count-prefixed sequence of at most max elements; readElement reads one, false when it does
 * not fit. */
template <typename T, typename ReadElement>
bool readSequence(ByteReader &r, std::size_t max, std::vector<T> *out, ReadElement readElement)
{
    // The count comes from the peer and is checked against max before the loop, which bounds both
    // the work and the memory.
    const uint32_t count = r.u32();
    if (!r.ok() || count > max) {
        return false;
    }
    // Starting from an empty list makes a repeated parameter replace the earlier one instead of
    // adding to it. After a failure the list may hold the elements read so far, so callers must
    // not use it then.
    out->clear();
    for (uint32_t i = 0; i < count; ++i) {
        T value{};
        if (!readElement(r, &value)) {
            return false;
        }
        out->push_back(std::move(value));
    }
    return true;
}

// Reads the 24 bytes that ValueWriter::locator writes: kind, port, then 16 address octets, which
// have no byte order. The kind is not judged here, so a locator of an unknown kind is kept.
bool readLocator(ByteReader &r, netio::Locator *l)
{
    l->kind = r.i32();
    l->port = r.u32();
    r.copy(l->address.data(), 16);
    return r.ok();
}

bool readGuid(ByteReader &r, rtps::Guid *g)
{
    g->prefix = r.guidPrefix();
    g->entityId = r.entityId();
    return r.ok();
}

bool readOctets(ByteReader &r, std::vector<uint8_t> *out)
{
    // The length is compared with what is left in this parameter before the bytes are taken. A
    // length of zero is valid and gives an empty list.
    const uint32_t length = r.u32();
    if (!r.ok() || length > r.remaining()) {
        return false;
    }
    const uint8_t *p = r.bytes(length);
    out->assign(p, p + length);
    return true;
}

/* A property list: the name-value pairs (the binary properties that may follow are skipped). More
 * than kMaxAnnouncedProperties refuse it rather than keep a part of it. */
bool readProperties(ByteReader &r, std::vector<std::pair<std::string, std::string>> *out)
{
    // Each pair needs at least two 32-bit string lengths, so a count above remaining / 8 cannot be
    // true: with 20 bytes left at most 2 pairs are possible. This refuses an absurd count before
    // the loop starts.
    const uint32_t count = r.u32();
    if (!r.ok() || count > kMaxAnnouncedProperties || count > r.remaining() / 8) {
        return false;
    }
    out->clear();
    for (uint32_t i = 0; i < count; ++i) {
        std::pair<std::string, std::string> property;
        if (!readString(r, &property.first) || !readString(r, &property.second)) {
            return false;
        }
        out->push_back(std::move(property));
    }
    return true;
}

// Also the wire form that data tags use. The list is not cut here, so it must stay within
// kMaxAnnouncedProperties: readProperties refuses a longer one, and with it the whole
// announcement.
void addProperties(ParameterListWriter &list, bool little, const std::vector<std::pair<std::string, std::string>> &properties)
{
    ValueWriter v(little);
    v.w().u32(static_cast<uint32_t>(properties.size()));
    for (const auto &[name, value] : properties) {
        v.string(name);
        v.string(value);
    }
    v.addTo(list, rtps::kPidPropertyList);
}

bool readTypeConsistency(ByteReader &r, TypeConsistency *c)
{
    const uint16_t kind = r.u16();
    // Filled apart from *c so that a value that is too short or has an unknown kind leaves the
    // caller's policy untouched. The fields are read in the order in which addTypeConsistency
    // writes them: the kind in two bytes, then one byte per flag.
    TypeConsistency value;
    value.kind = static_cast<TypeConsistencyKind>(kind);
    value.ignoreSequenceBounds = r.u8() != 0;
    value.ignoreStringBounds = r.u8() != 0;
    value.ignoreMemberNames = r.u8() != 0;
    value.preventTypeWidening = r.u8() != 0;
    value.forceTypeValidation = r.u8() != 0;
    if (r.remaining() > 0) {  // a peer that pads the value with zeros leaves the names compared
        value.ignoreEnumLiteralNames = r.u8() != 0;
    }
    if (!r.ok() || kind > 1) {
        return false;
    }
    *c = value;
    return true;
}

// The type registered locally comes before what was announced. The result points into data or its
// local type, so it lives no longer than they do; nullptr means that the endpoint has no type
// information, which matching accepts.
const TypeInformation *informationOf(const EndpointData &data)
{
    if (data.localType != nullptr) {
        return &data.localType->information();
    }
    return data.hasTypeInformation ? &data.typeInformation : nullptr;
}

bool appendLocator(ByteReader &r, std::vector<netio::Locator> *list)
{
    netio::Locator l;
    if (!readLocator(r, &l)) {
        return false;
    }
    // A locator beyond the limit is still read and must be well formed, but it is dropped without
    // refusing the announcement: with 20 locators the first 16 are kept.
    if (list->size() < kMaxLocatorsPerList) {
        list->push_back(l);
    }
    return true;
}

/* Payload header: PL_CDR in either endianness. */
bool openPayload(const uint8_t *payload, std::size_t size, bool *little)
{
    // Every caller goes on with payload + 4 and size - 4, so this check is also what keeps that
    // subtraction from wrapping around.
    if (payload == nullptr || size < 4) {
        return false;
    }
    const uint16_t id = static_cast<uint16_t>((payload[0] << 8) | payload[1]);
    if (id != kEncapsulationPlCdrLe && id != kEncapsulationPlCdrBe) {
        return false;
    }
    *little = id == kEncapsulationPlCdrLe;
    return true;
}

bool unknownMustUnderstand(uint16_t pid)
{
    // A parameter that this code does not know refuses the record only when its sender marked it
    // as one that must be understood. Vendor-specific ids are exempt even with that mark, since
    // another vendor's extension need not mean anything here.
    return (pid & rtps::kPidVendorSpecific) == 0 && (pid & rtps::kPidMustUnderstand) != 0;
}

/* The policies that writers, readers and topics announce alike, in this order: reliability,
 * durability, deadline, latency budget, liveliness, ownership. A policy whose value is the one a
 * receiver takes when it is absent is left out (the decoders below take those same values);
 * reliability and durability are always announced, as peers differ on what their absence
 * means. */
void addSharedQos(ParameterListWriter &list, bool little, const EndpointQos &q)
{
    // A default-constructed EndpointQos holds the values that absence stands for, and the decoders
    // start from the same object. Changing a default in that type therefore changes both what is
    // left out here and what is assumed for peers that leave it out.
    const EndpointQos absent;
    addKindDuration(list, little, rtps::kPidReliability, static_cast<uint32_t>(q.reliability), q.maxBlockingTime);
    list.addU32(rtps::kPidDurability, static_cast<uint32_t>(q.durability));
    if (!(q.deadline == absent.deadline)) {
        addDuration(list, little, rtps::kPidDeadline, q.deadline);
    }
    if (!(q.latencyBudget == absent.latencyBudget)) {
        addDuration(list, little, rtps::kPidLatencyBudget, q.latencyBudget);
    }
    if (q.liveliness != absent.liveliness || !(q.livelinessLease == absent.livelinessLease)) {
        addKindDuration(list, little, rtps::kPidLiveliness, static_cast<uint32_t>(q.liveliness), q.livelinessLease);
    }
    if (q.ownership != absent.ownership) {
        list.addU32(rtps::kPidOwnership, static_cast<uint32_t>(q.ownership));
    }
}

/* The lifespan, destination order and history, each when not the value its absence means. */
void addLifespan(ParameterListWriter &list, bool little, const EndpointQos &q)
{
    // An infinite lifespan means that samples do not expire, which is also what a receiver assumes
    // when the parameter is missing.
    if (!(q.lifespan == osapi::kNtpTimeInfinite)) {
        addDuration(list, little, rtps::kPidLifespan, q.lifespan);
    }
}

void addDestinationOrder(ParameterListWriter &list, const EndpointQos &q)
{
    if (q.destinationOrder != DestinationOrderKind::ByReception) {
        list.addU32(rtps::kPidDestinationOrder, static_cast<uint32_t>(q.destinationOrder));
    }
}

void addHistory(ParameterListWriter &list, bool little, const EndpointQos &q)
{
    // Keep-last with depth 1 is what absence means. Any other depth or kind sends both fields, so
    // a keep-all history also carries its depth.
    if (q.history == HistoryKind::KeepLast && q.historyDepth == 1) {
        return;
    }
    ValueWriter v(little);
    v.w().u32(static_cast<uint32_t>(q.history));
    v.w().i32(q.historyDepth);
    v.addTo(list, rtps::kPidHistory);
}

void addDataRepresentations(ParameterListWriter &list, bool little, const EndpointQos &q)
{
    // An empty list is left out, and offeredDataRepresentation and dataRepresentationAccepted give
    // the empty list its meaning, so announcing the default by hand is not needed.
    if (!q.dataRepresentations.empty()) {
        addSequence(list, little, rtps::kPidDataRepresentation, q.dataRepresentations,
                    [](ValueWriter &v, int16_t id) { v.w().u16(static_cast<uint16_t>(id)); });
    }
}

/* Left out when it is the default service (what its absence means). */
void addDurabilityService(ParameterListWriter &list, bool little, const DurabilityService &ds)
{
    if (ds == DurabilityService{}) {
        return;
    }
    // The delay, the history kind and the four counts have no tags of their own;
    // readDurabilityService has to take them in exactly this order.
    ValueWriter v(little);
    v.duration(ds.serviceCleanupDelay);
    v.w().u32(static_cast<uint32_t>(ds.history));
    v.w().i32(ds.historyDepth);
    v.w().i32(ds.maxSamples);
    v.w().i32(ds.maxInstances);
    v.w().i32(ds.maxSamplesPerInstance);
    v.addTo(list, rtps::kPidDurabilityService);
}

bool readDurabilityService(ByteReader &r, DurabilityService *ds)
{
    // When the delay or the kind is bad the fields after it are still read, but the saved result
    // makes the whole value fail, so the caller does not keep them.
    bool ok = readDuration(r, &ds->serviceCleanupDelay) && readKind(r, &ds->history, 1);
    ds->historyDepth = r.i32();
    ds->maxSamples = r.i32();
    ds->maxInstances = r.i32();
    ds->maxSamplesPerInstance = r.i32();
    return ok && r.ok();
}

/* Reads one of the policies that writers, readers and topics share into `q`: true when `pid` is
 * one of them, with *ok false when its value does not fit. */
bool readSharedQos(uint16_t pid, ByteReader &r, EndpointQos *q, bool *ok)
{
    // The result and *ok answer two questions: whether the id belongs here, and whether its value
    // could be read. Decoders ask this function before their own switch, so an id listed here does
    // not reach a case there. More ids are read than addSharedQos writes, because the lifespan,
    // destination order, history and data representations have encoders of their own.
    switch (pid) {
    // Reliability is the one kind here that starts at 1, so a value of 0 is refused instead of
    // being taken as the weakest level.
    case rtps::kPidReliability:
        *ok = readKind(r, &q->reliability, 2, 1) && readDuration(r, &q->maxBlockingTime);
        return true;
    case rtps::kPidDurability:
        *ok = readKind(r, &q->durability, 3);
        return true;
    case rtps::kPidDeadline:
        *ok = readDuration(r, &q->deadline);
        return true;
    case rtps::kPidLatencyBudget:
        *ok = readDuration(r, &q->latencyBudget);
        return true;
    case rtps::kPidLiveliness:
        *ok = readKind(r, &q->liveliness, 2) && readDuration(r, &q->livelinessLease);
        return true;
    case rtps::kPidOwnership:
        *ok = readKind(r, &q->ownership, 1);
        return true;
    case rtps::kPidDestinationOrder:
        *ok = readKind(r, &q->destinationOrder, 1);
        return true;
    // The depth is read after the kind even when the kind is bad; both must succeed for the value
    // to count.
    case rtps::kPidHistory:
        *ok = readKind(r, &q->history, 1);
        q->historyDepth = r.i32();
        *ok = *ok && r.ok();
        return true;
    case rtps::kPidLifespan:
        *ok = readDuration(r, &q->lifespan);
        return true;
    case rtps::kPidDataRepresentation:
        *ok = readSequence(r, kMaxDataRepresentations, &q->dataRepresentations, [](ByteReader &in, int16_t *id) {
            *id = static_cast<int16_t>(in.u16());
            return in.ok();
        });
        return true;
    default:
        return false;
    }
}

}  // namespace

/* Our vendor's own parameters of a participant announcement: its role name and its
 * partitions. */
constexpr uint16_t kPidOwnParticipantRoleName = rtps::kPidVendorSpecific | 0x0f20;
constexpr uint16_t kPidOwnParticipantPartition = rtps::kPidVendorSpecific | 0x0f21;
// The vendor-specific bit in this and the neighbouring ids keeps a peer of another vendor from
// refusing the announcement over them. Another vendor may use the same number for something else,
// which is why the decoders leave out an unreadable value of these ids instead of failing.
constexpr uint16_t kPidOwnEndpointRoleName = rtps::kPidVendorSpecific | 0x0f22;
/* The virtual GUID of an endpoint (16 octets), when it has one. */
constexpr uint16_t kPidOwnEndpointVirtualGuid = rtps::kPidVendorSpecific | 0x0f23;
/* The service kind of an endpoint or a participant (32 bits), when not 0. */
constexpr uint16_t kPidOwnServiceKind = rtps::kPidVendorSpecific | 0x0f24;
/* A reader that takes samples only through a persistence service (32 bits, 1), when it does. */
constexpr uint16_t kPidOwnRelayOnly = rtps::kPidVendorSpecific | 0x0f25;
/* A participant's builtin channels matched from its announcement (32-bit mask of
 * kOwnChannel* bits), when not 0. */
constexpr uint16_t kPidOwnChannels = rtps::kPidVendorSpecific | 0x0f26;
/* A multi-channel writer's channels: the filter class name, then the channel count and, per
 * channel, its locator count, the locators and the expression. */
constexpr uint16_t kPidOwnLocatorFilter = rtps::kPidVendorSpecific | 0x0f30;
/* The encapsulation ids of an endpoint's locators: the count of locators with ids and, per locator,
 * the locator and its ids (a count, then the 16-bit ids). */
constexpr uint16_t kPidOwnLocatorEncapsulations = rtps::kPidVendorSpecific | 0x0f31;

bool readLocatorEncapsulations(ByteReader &r, std::vector<LocatorEncapsulations> *out)
{
    // Gathered in a local list and moved out at the end, so a value that breaks off halfway does
    // not hand over a part of its entries.
    std::vector<LocatorEncapsulations> entries;
    const uint32_t count = r.u32();
    if (!r.ok() || count > kMaxEncapsulatedLocators) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        LocatorEncapsulations entry;
        // The ids are 16 bits wide, so an odd number of them ends between two four-byte
        // boundaries: three ids take 6 bytes and the next entry starts 2 bytes later. The encoder
        // aligns at the same place.
        if (!r.align(4) || !readLocator(r, &entry.locator) ||
            !readSequence(r, kMaxLocatorEncapsulations, &entry.ids, [](ByteReader &in, uint16_t *id) {
                *id = in.u16();
                return in.ok();
            })) {
            return false;
        }
        entries.push_back(std::move(entry));
    }
    *out = std::move(entries);
    return true;
}

bool readLocatorFilter(ByteReader &r, LocatorFilter *out)
{
    LocatorFilter f;
    if (!readString(r, &f.filterName)) {
        return false;
    }
    // The filter name may end on any byte, so the channel count is looked for at the next
    // four-byte boundary.
    r.align(4);
    const uint32_t count = r.u32();
    if (!r.ok() || count > kMaxAnnouncedChannels) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        LocatorFilter::Channel channel;
        // Each channel starts aligned because the expression of the one before is a string of any
        // length. The limits on channels and on locators per channel are both enforced before
        // their loops.
        if (!r.align(4) || !readSequence(r, kMaxChannelLocators, &channel.locators, readLocator) ||
            !readString(r, &channel.expression)) {
            return false;
        }
        f.channels.push_back(std::move(channel));
    }
    *out = std::move(f);
    return true;
}

// Builds the payload that announces a participant. The parameter list writes through w into out,
// so finish has to come after the last parameter and before out is returned. Optional values are
// left out when they are empty or zero, which a receiver reads as absent.
std::vector<uint8_t> encodeParticipantData(const ParticipantData &data, bool little)
{
    std::vector<uint8_t> out = beginPayload(little);
    ByteWriter w(&out, little);
    ParameterListWriter list(w);
    {
        ValueWriter v(little);
        v.w().u8(data.protocolVersion.major);
        v.w().u8(data.protocolVersion.minor);
        v.addTo(list, rtps::kPidProtocolVersion);
    }
    {
        ValueWriter v(little);
        v.w().bytes(data.vendorId.data(), 2);
        v.addTo(list, rtps::kPidVendorId);
    }
    addGuid(list, little, rtps::kPidParticipantGuid, data.guid);
    if (data.hasDomainId) {
        list.addU32(rtps::kPidDomainId, data.domainId);
    }
    if (!data.domainTag.empty()) {
        addString(list, little, rtps::kPidDomainTag, data.domainTag);
    }
    // The flag is one octet at the start of a four-byte value. addU32 writes in the list's byte
    // order, so 1 in little endian and 0x01000000 in big endian both give the bytes 01 00 00 00,
    // and the decoder reads just the first byte.
    if (data.expectsInlineQos) {
        list.addU32(rtps::kPidExpectsInlineQos, little ? 1u : 0x01000000u);
    }
    addLocators(list, little, rtps::kPidMetatrafficUnicastLocator, data.metatrafficUnicast);
    addLocators(list, little, rtps::kPidMetatrafficMulticastLocator, data.metatrafficMulticast);
    addLocators(list, little, rtps::kPidDefaultUnicastLocator, data.defaultUnicast);
    addLocators(list, little, rtps::kPidDefaultMulticastLocator, data.defaultMulticast);
    addDuration(list, little, rtps::kPidParticipantLeaseDuration, data.leaseDuration);
    list.addU32(rtps::kPidBuiltinEndpointSet, data.builtinEndpoints);
    if (!data.entityName.empty()) {
        addString(list, little, rtps::kPidEntityName, data.entityName);
    }
    if (!data.userData.empty()) {
        addOctets(list, little, rtps::kPidUserData, data.userData);
    }
    if (!data.properties.empty()) {
        addProperties(list, little, data.properties);
    }
    // This and the other parameters of our own are sent only when the record carries our vendor
    // id, since the number of a vendor parameter means something only together with the vendor who
    // defined it. The decoder applies the same condition.
    if (data.hasProductVersion && data.vendorId == rtps::kVendorIdOwn) {
        list.add(rtps::kPidOwnProductVersion, data.productVersion.data(), data.productVersion.size());
    }
    if (data.vendorId == rtps::kVendorIdOwn && !data.roleName.empty()) {
        addString(list, little, kPidOwnParticipantRoleName, data.roleName);
    }
    if (data.vendorId == rtps::kVendorIdOwn && !data.partitions.empty()) {
        addSequence(list, little, kPidOwnParticipantPartition, data.partitions,
                    [](ValueWriter &v, const std::string &name) { v.string(name); });
    }
    if (data.vendorId == rtps::kVendorIdOwn && data.serviceKind != 0) {
        list.addU32(kPidOwnServiceKind, static_cast<uint32_t>(data.serviceKind));
    }
    if (data.vendorId == rtps::kVendorIdOwn && data.ownChannels != 0) {
        list.addU32(kPidOwnChannels, data.ownChannels);
    }
    // The tokens are kept as encoded bytes, here and in the decoder, and go out unchanged. They
    // are not converted to the list's byte order.
    if (!data.identityToken.empty()) {
        list.add(rtps::kPidIdentityToken, data.identityToken.data(), data.identityToken.size());
    }
    if (!data.permissionsToken.empty()) {
        list.add(rtps::kPidPermissionsToken, data.permissionsToken.data(), data.permissionsToken.size());
    }
    // The first word decides whether the pair is sent at all: with a first word of zero the second
    // one does not travel either.
    if (data.securityInfo[0] != 0) {
        std::vector<uint8_t> info;
        ByteWriter w(&info, little);
        w.u32(data.securityInfo[0]);
        w.u32(data.securityInfo[1]);
        list.add(rtps::kPidParticipantSecurityInfo, info.data(), info.size());
    }
    list.finish();
    return out;
}

// Reads a participant announcement. A malformed list, a missing GUID, a bad value in a standard
// parameter or an unknown one that must be understood refuses it, and *data then stays unchanged.
// When a parameter with a single value is repeated the last one counts, while repeated locators
// add up.
bool decodeParticipantData(const uint8_t *payload, std::size_t size, ParticipantData *data)
{
    bool little = true;
    if (!openPayload(payload, size, &little)) {
        return false;
    }
    ParticipantData d;
    // A new record may start with values of its own for these fields. They are reset so that a
    // peer that does not announce its version or vendor counts as unknown and does not inherit
    // them.
    d.protocolVersion = {};
    d.vendorId = rtps::kVendorIdUnknown;
    d.hasProductVersion = false;
    d.productVersion = {};
    bool haveGuid = false;
    bool haveOwnProductVersion = false;
    bool haveOwnRoleName = false;
    // Values of our own parameters wait in these local variables until the list is read to its
    // end, because the vendor id that says whose they are may come after them.
    std::string ownRoleName;
    bool haveOwnPartitions = false;
    std::vector<std::string> ownPartitions;
    ProductVersion ownProductVersion{};
    bool haveOwnServiceKind = false;
    uint32_t ownServiceKind = 0;
    uint32_t ownChannels = 0;
    ParameterListReader reader(payload + 4, size - 4, little);
    Parameter p;
    while (reader.next(&p)) {
        // A reader is made for each parameter and sees only its value, so a short value cannot run
        // on into the next parameter. Bytes left over at the end of a longer value are ignored,
        // which lets a newer peer append fields.
        ByteReader r(p.value, p.length, little);
        bool ok = true;
        switch (p.id) {
        case rtps::kPidProtocolVersion:
            d.protocolVersion.major = r.u8();
            d.protocolVersion.minor = r.u8();
            ok = r.ok();
            break;
        case rtps::kPidVendorId:
            ok = r.copy(d.vendorId.data(), 2);
            break;
        case rtps::kPidParticipantGuid:
            ok = readGuid(r, &d.guid);
            haveGuid = ok;
            break;
        case rtps::kPidDomainId:
            d.domainId = r.u32();
            // The domain id counts as announced only when it could be read; domain 0 is a valid
            // id, so the flag and not the number tells whether one was given.
            d.hasDomainId = ok = r.ok();
            break;
        case rtps::kPidDomainTag:
            ok = readString(r, &d.domainTag);
            break;
        case rtps::kPidExpectsInlineQos:
            d.expectsInlineQos = r.u8() != 0;
            ok = r.ok();
            break;
        case rtps::kPidMetatrafficUnicastLocator:
            ok = appendLocator(r, &d.metatrafficUnicast);
            break;
        case rtps::kPidMetatrafficMulticastLocator:
            ok = appendLocator(r, &d.metatrafficMulticast);
            break;
        case rtps::kPidDefaultUnicastLocator:
            ok = appendLocator(r, &d.defaultUnicast);
            break;
        case rtps::kPidDefaultMulticastLocator:
            ok = appendLocator(r, &d.defaultMulticast);
            break;
        case rtps::kPidParticipantLeaseDuration:
            ok = readDuration(r, &d.leaseDuration);
            break;
        case rtps::kPidBuiltinEndpointSet:
            d.builtinEndpoints = r.u32();
            ok = r.ok();
            break;
        case rtps::kPidEntityName:
            ok = readString(r, &d.entityName);
            break;
        case rtps::kPidUserData:
            ok = readOctets(r, &d.userData);
            break;
        case rtps::kPidPropertyList:
            ok = readProperties(r, &d.properties);
            break;
        case rtps::kPidOwnProductVersion:
            /* Whose id this is depends on the vendor, which may come later in the list. A short
             * value is not ours: it is skipped, as another vendor's parameter would be. */
            haveOwnProductVersion = r.copy(ownProductVersion.data(), ownProductVersion.size());
            break;
        case kPidOwnParticipantRoleName:
            /* Ours only when the vendor is (checked at the end); a value that is no string is
             * another vendor's and skipped. */
            haveOwnRoleName = readString(r, &ownRoleName);
            break;
        case kPidOwnParticipantPartition:
            // A failure here does not refuse the participant: the flag stays false and the
            // partially filled list is not used.
            haveOwnPartitions = readSequence(r, kMaxPartitions, &ownPartitions, readString);
            break;
        case kPidOwnServiceKind:
            ownServiceKind = r.u32();
            haveOwnServiceKind = r.ok();
            break;
        case kPidOwnChannels:
            ownChannels = r.u32();
            ownChannels = r.ok() ? ownChannels : 0;  // another vendor's parameter of this id
            break;
        case rtps::kPidIdentityToken:
            d.identityToken.assign(p.value, p.value + p.length);
            break;
        case rtps::kPidPermissionsToken:
            d.permissionsToken.assign(p.value, p.value + p.length);
            break;
        case rtps::kPidParticipantSecurityInfo:
            d.securityInfo[0] = r.u32();
            d.securityInfo[1] = r.u32();
            ok = r.ok();
            break;
        default:
            ok = !unknownMustUnderstand(p.id);
            break;
        }
        if (!ok) {
            return false;
        }
    }
    // The loop ends in the same way at the end of the list and at a broken parameter, so the
    // difference has to be asked for here. The GUID is the one parameter a participant
    // announcement cannot do without.
    if (reader.malformed() || !haveGuid) {
        return false;
    }
    if (haveOwnProductVersion && d.vendorId == rtps::kVendorIdOwn) {
        d.hasProductVersion = true;
        d.productVersion = ownProductVersion;
    }
    if (d.vendorId == rtps::kVendorIdOwn) {
        if (haveOwnRoleName) {
            d.roleName = std::move(ownRoleName);
        }
        if (haveOwnPartitions) {
            d.partitions = std::move(ownPartitions);
        }
        if (haveOwnServiceKind) {
            d.serviceKind = static_cast<int32_t>(ownServiceKind);
        }
        d.ownChannels = ownChannels;
    }
    *data = std::move(d);
    return true;
}

// Builds the announcement of a writer or a reader. isWriter() decides which parameters apply:
// strength, lifespan, durability service and channels for writers; inline QoS, type consistency,
// acknowledgment kind, relay-only and the two filters for readers. The vendor's own parameters go
// out without a check of the vendor, as this record does not name one.
std::vector<uint8_t> encodeEndpointData(const EndpointData &data, bool little)
{
    std::vector<uint8_t> out = beginPayload(little);
    ByteWriter w(&out, little);
    ParameterListWriter list(w);
    const EndpointQos &q = data.qos;
    addGuid(list, little, rtps::kPidEndpointGuid, data.guid);
    addGuid(list, little, rtps::kPidParticipantGuid, data.participantGuid);
    if (data.groupEntityId.value != 0) {
        ValueWriter v(little);
        v.w().entityId(data.groupEntityId);
        v.addTo(list, rtps::kPidGroupEntityId);
    }
    addString(list, little, rtps::kPidTopicName, data.topicName);
    addString(list, little, rtps::kPidTypeName, data.typeName);
    addSharedQos(list, little, q);
    if (data.isWriter()) {
        if (q.ownershipStrength != 0) {
            list.addU32(rtps::kPidOwnershipStrength, static_cast<uint32_t>(q.ownershipStrength));
        }
        addLifespan(list, little, q);
    }
    addDestinationOrder(list, q);
    // Left out only when the scope is per instance and both flags are off. The two zero bytes fill
    // the value up to eight: 4 for the scope, 2 for the flags, 2 of padding.
    if (q.presentationScope != PresentationScope::Instance || q.coherentAccess || q.orderedAccess) {
        ValueWriter v(little);
        v.w().u32(static_cast<uint32_t>(q.presentationScope));
        v.w().u8(q.coherentAccess ? 1 : 0);
        v.w().u8(q.orderedAccess ? 1 : 0);
        v.w().zeros(2);
        v.addTo(list, rtps::kPidPresentation);
    }
    if (!q.partitions.empty()) {
        addSequence(list, little, rtps::kPidPartition, q.partitions,
                    [](ValueWriter &v, const std::string &name) { v.string(name); });
    }
    addHistory(list, little, q);
    addLocators(list, little, rtps::kPidUnicastLocator, data.unicast);
    addLocators(list, little, rtps::kPidMulticastLocator, data.multicast);
    if (!data.isWriter() && data.expectsInlineQos) {
        list.addU32(rtps::kPidExpectsInlineQos, little ? 1u : 0x01000000u);
    }
    addDataRepresentations(list, little, q);
    /* Always announced for a reader, defaults included: a peer whose own default differs
     * judges the match by what this reader enforces, not by its guess of it. */
    if (!data.isWriter()) {
        addTypeConsistency(list, little, q.typeConsistency);
    }
    // Protocol acknowledgment is what the decoder assumes when the parameter is missing, so only
    // the other kinds are announced.
    if (!data.isWriter() && q.acknowledgment != AcknowledgmentKind::Protocol) {
        list.addU32(rtps::kPidOwnAcknowledgmentKind, static_cast<uint32_t>(q.acknowledgment));
    }
    if (q.compressionIds != 0) {
        list.addU32(rtps::kPidOwnCompressionIds, q.compressionIds);
    }
    if (q.disablePositiveAcks) {
        list.addU32(rtps::kPidOwnPositiveAcksDisabled, 1);
    }
    if (q.serviceKind != 0) {
        list.addU32(kPidOwnServiceKind, static_cast<uint32_t>(q.serviceKind));
    }
    // The parameter says the opposite of the field: it is sent as 1 when direct communication is
    // off, and the decoder turns a value other than 0 back into false.
    if (!data.isWriter() && !q.directCommunication) {
        list.addU32(kPidOwnRelayOnly, 1);
    }
    const TypeInformation *info = informationOf(data);
    if (info != nullptr) {
        // An empty result means there is nothing to announce, and the parameter is left out rather
        // than sent without a value.
        const auto value = encodeTypeInformation(*info, little);
        if (!value.empty()) {
            list.add(rtps::kPidTypeInformation, value.data(), value.size());
        }
    }
    // A type object above 65532 bytes does not fit the 16-bit parameter length and is left out
    // whole; the rest of the announcement still goes out.
    if (!data.typeObject.empty() && data.typeObject.size() <= kMaxParameterValue) {
        list.add(rtps::kPidTypeObject, data.typeObject.data(), data.typeObject.size());
    }
    if (!data.userData.empty()) {
        addOctets(list, little, rtps::kPidUserData, data.userData);
    }
    if (!data.topicData.empty()) {
        addOctets(list, little, rtps::kPidTopicData, data.topicData);
    }
    if (!data.groupData.empty()) {
        addOctets(list, little, rtps::kPidGroupData, data.groupData);
    }
    if (!data.entityName.empty()) {
        addString(list, little, rtps::kPidEntityName, data.entityName);
    }
    if (!data.roleName.empty()) {
        addString(list, little, kPidOwnEndpointRoleName, data.roleName);
    }
    if (!(data.virtualGuid == rtps::Guid{})) {
        addGuid(list, little, kPidOwnEndpointVirtualGuid, data.virtualGuid);
    }
    if (!data.properties.empty()) {
        addProperties(list, little, data.properties);
    }
    if (!data.isWriter() && !(data.timeBasedFilter == osapi::kNtpTimeZero)) {
        addDuration(list, little, rtps::kPidTimeBasedFilter, data.timeBasedFilter);
    }
    // The four strings and the counted parameters have no tags, so their order is the format; the
    // decoder reads them back in the same order and allows at most kMaxFilterParameters
    // parameters.
    if (!data.isWriter() && !data.contentFilter.empty()) {
        const ContentFilterProperty &f = data.contentFilter;
        ValueWriter v(little);
        v.string(f.contentFilteredTopicName);
        v.string(f.relatedTopicName);
        v.string(f.filterClassName);
        v.string(f.filterExpression);
        v.w().u32(static_cast<uint32_t>(f.expressionParameters.size()));
        for (const std::string &parameter : f.expressionParameters) {
            v.string(parameter);
        }
        v.addTo(list, rtps::kPidContentFilterProperty);
    }
    if (!data.dataTags.empty()) {
        ValueWriter v(little);
        v.w().u32(static_cast<uint32_t>(data.dataTags.size()));
        for (const auto &[name, value] : data.dataTags) {
            v.string(name);
            v.string(value);
        }
        v.addTo(list, rtps::kPidDataTags);
    }
    if (data.isWriter() && data.hasDurabilityService) {
        addDurabilityService(list, little, data.durabilityService);
    }
    // With too many channels the whole parameter is left out, since a receiver would refuse it
    // anyway and a shortened list would hide channels that carry samples. The writer then looks
    // like one without channels.
    if (data.isWriter() && !data.locatorFilter.empty() && data.locatorFilter.channels.size() <= kMaxAnnouncedChannels) {
        ValueWriter v(little);
        v.string(data.locatorFilter.filterName);
        v.w().align(4);
        v.w().u32(static_cast<uint32_t>(data.locatorFilter.channels.size()));
        for (const LocatorFilter::Channel &channel : data.locatorFilter.channels) {
            // Locators beyond the limit are cut instead, which keeps the channel and its
            // expression readable for the receiver.
            const std::size_t n = std::min(channel.locators.size(), kMaxChannelLocators);
            v.w().align(4);
            v.w().u32(static_cast<uint32_t>(n));
            for (std::size_t i = 0; i < n; ++i) {
                v.locator(channel.locators[i]);
            }
            v.string(channel.expression);
        }
        v.addTo(list, kPidOwnLocatorFilter);
    }
    if (!data.encapsulations.empty()) {
        ValueWriter v(little);
        // Both counts are cut to the limits that readLocatorEncapsulations enforces, because one
        // entry too many would make it drop the complete value. The counts written are the
        // shortened ones, so they agree with what follows.
        const std::size_t n = std::min(data.encapsulations.size(), kMaxEncapsulatedLocators);
        v.w().u32(static_cast<uint32_t>(n));
        for (std::size_t i = 0; i < n; ++i) {
            const LocatorEncapsulations &entry = data.encapsulations[i];
            const std::size_t ids = std::min(entry.ids.size(), kMaxLocatorEncapsulations);
            v.w().align(4);
            v.locator(entry.locator);
            v.w().u32(static_cast<uint32_t>(ids));
            for (std::size_t j = 0; j < ids; ++j) {
                v.w().u16(entry.ids[j]);
            }
        }
        v.addTo(list, kPidOwnLocatorEncapsulations);
    }
    list.finish();
    return out;
}

// Builds a payload that holds nothing but the endpoint GUID, enough to name an endpoint without
// describing it. decodeEndpointKey reads it back; decodeEndpointData would also accept it when the
// GUID is that of a writer or a reader.
std::vector<uint8_t> encodeGuidKey(const rtps::Guid &guid, bool little)
{
    std::vector<uint8_t> out = beginPayload(little);
    ByteWriter w(&out, little);
    ParameterListWriter list(w);
    addGuid(list, little, rtps::kPidEndpointGuid, guid);
    list.finish();
    return out;
}

bool decodeEndpointKey(const uint8_t *payload, std::size_t size, rtps::Guid *guid)
{
    // The size is checked here as well as in openPayload, because the id is looked at before that
    // call to recognise the key-only forms.
    if (payload == nullptr || size < 4) {
        return false;
    }
    const uint16_t id = static_cast<uint16_t>((payload[0] << 8) | payload[1]);
    if (id == kEncapsulationCdrBe || id == kEncapsulationCdrLe || id == 0x0006 ||
        id == 0x0007) {  // also the plain XCDR2 encapsulations
        // The key alone: the GUID's octets, the same in either byte order.
        ByteReader r(payload + 4, size - 4, true);
        return readGuid(r, guid);
    }
    bool little = true;
    if (!openPayload(payload, size, &little)) {
        return false;
    }
    ParameterListReader reader(payload + 4, size - 4, little);
    Parameter p;
    // Stops at the first endpoint GUID and ignores whatever surrounds it, unknown parameters
    // included, since only the key is wanted. A list without that parameter gives false, also when
    // it carries a key hash.
    while (reader.next(&p)) {
        if (p.id == rtps::kPidEndpointGuid) {
            ByteReader r(p.value, p.length, little);
            return readGuid(r, guid);
        }
    }
    return false;
}

// Reads a writer or reader announcement into a local record and hands it over at the end. Standard
// parameters with a bad value refuse the record, while unreadable values of our vendor's own
// parameters and of the type information are only left out. The caller still has to drop our
// vendor's parameters when the participant is of another vendor, as this payload does not tell.
bool decodeEndpointData(const uint8_t *payload, std::size_t size, EndpointData *data)
{
    bool little = true;
    if (!openPayload(payload, size, &little)) {
        return false;
    }
    EndpointData d;
    bool haveGuid = false;
    bool haveReliability = false;
    ParameterListReader reader(payload + 4, size - 4, little);
    Parameter p;
    while (reader.next(&p)) {
        ByteReader r(p.value, p.length, little);
        EndpointQos &q = d.qos;
        bool ok = true;
        if (readSharedQos(p.id, r, &q, &ok)) {
            // Whether reliability was announced has to be remembered, because its default depends
            // on whether the endpoint is a writer, which is known for certain only after the list
            // has been read.
            haveReliability = haveReliability || (ok && p.id == rtps::kPidReliability);
            if (!ok) {
                return false;
            }
            continue;
        }
        switch (p.id) {
        case rtps::kPidEndpointGuid:
            ok = readGuid(r, &d.guid);
            haveGuid = ok;
            break;
        case rtps::kPidParticipantGuid:
            ok = readGuid(r, &d.participantGuid);
            break;
        case rtps::kPidKeyHash:
            /* Older peers identify the endpoint by the key hash only. */
            if (!haveGuid) {
                ok = readGuid(r, &d.guid);
                haveGuid = ok;
            }
            break;
        case rtps::kPidTopicName:
            ok = readString(r, &d.topicName);
            break;
        case rtps::kPidTypeName:
            ok = readString(r, &d.typeName);
            break;
        case rtps::kPidOwnershipStrength:
            q.ownershipStrength = r.i32();
            ok = r.ok();
            break;
        case rtps::kPidPresentation:
            ok = readKind(r, &q.presentationScope, 2);
            q.coherentAccess = r.u8() != 0;
            q.orderedAccess = r.u8() != 0;
            ok = ok && r.ok();
            break;
        case rtps::kPidPartition:
            ok = readSequence(r, kMaxPartitions, &q.partitions, readString);
            break;
        case rtps::kPidUnicastLocator:
            ok = appendLocator(r, &d.unicast);
            break;
        case rtps::kPidMulticastLocator:
            ok = appendLocator(r, &d.multicast);
            break;
        case rtps::kPidExpectsInlineQos:
            d.expectsInlineQos = r.u8() != 0;
            ok = r.ok();
            break;
        case rtps::kPidTypeConsistency:
            ok = readTypeConsistency(r, &q.typeConsistency);
            break;
        case rtps::kPidOwnAcknowledgmentKind: {
            /* Our vendor's parameter: the caller keeps it only for endpoints of our vendor (the
             * vendor is that of the endpoint's participant). A value this engine does not know
             * is left out rather than refusing the announcement: the reader then counts as one
             * that acknowledges by protocol, as before it announced anything. */
            AcknowledgmentKind kind = AcknowledgmentKind::Protocol;
            if (readKind(r, &kind, static_cast<uint32_t>(AcknowledgmentKind::ApplicationExplicit))) {
                // The kind was read into a local variable because readKind stores a value even
                // when it is out of range; only a known one gets into the record.
                q.acknowledgment = kind;
            }
            break;
        }
        case rtps::kPidOwnCompressionIds: {
            /* Our vendor's parameter (kept by the caller for endpoints of our vendor only; another
             * vendor may use the id for something else, so a value that is no 32-bit word is
             * skipped rather than refusing the record). Bits this engine does not know are kept:
             * they match no algorithm of ours. */
            const uint32_t ids = r.u32();
            if (r.ok()) {
                q.compressionIds = ids;
            }
            break;
        }
        case rtps::kPidOwnPositiveAcksDisabled: {
            /* Our vendor's parameter, kept likewise for endpoints of our vendor only. */
            const uint32_t disabled = r.u32();
            if (r.ok()) {
                q.disablePositiveAcks = disabled != 0;
            }
            break;
        }
        case rtps::kPidUserData:
            ok = readOctets(r, &d.userData);
            break;
        case rtps::kPidTopicData:
            ok = readOctets(r, &d.topicData);
            break;
        case rtps::kPidGroupData:
            ok = readOctets(r, &d.groupData);
            break;
        case rtps::kPidEntityName:
            ok = readString(r, &d.entityName);
            break;
        case rtps::kPidGroupEntityId:
            d.groupEntityId = r.entityId();
            ok = r.ok();
            break;
        case kPidOwnServiceKind: {
            /* Our vendor's parameters, kept by the caller for endpoints of our vendor only; a
             * value that is no 32-bit word is skipped. */
            const uint32_t kind = r.u32();
            if (r.ok()) {
                q.serviceKind = static_cast<int32_t>(kind);
            }
            break;
        }
        case kPidOwnRelayOnly: {
            const uint32_t relayOnly = r.u32();
            if (r.ok()) {
                q.directCommunication = relayOnly == 0;
            }
            break;
        }
        case kPidOwnEndpointRoleName:
            /* Our vendor's parameter: the caller keeps it only for endpoints of our vendor. An
             * unreadable value is left out. */
            if (!readString(r, &d.roleName)) {
                d.roleName.clear();
            }
            break;
        case kPidOwnLocatorEncapsulations:
            /* Our vendor's parameter, kept by the caller for endpoints of our vendor only; an
             * unreadable or oversized value is left out (the locators then have no ids). */
            if (!readLocatorEncapsulations(r, &d.encapsulations)) {
                d.encapsulations.clear();
            }
            break;
        case kPidOwnEndpointVirtualGuid:
            /* Our vendor's parameter, kept by the caller for endpoints of our vendor only; an
             * unreadable value is left out. */
            if (!readGuid(r, &d.virtualGuid)) {
                d.virtualGuid = rtps::Guid{};
            }
            break;
        case kPidOwnLocatorFilter:
            /* Our vendor's parameter, kept by the caller for writers of our vendor only; an
             * unreadable or oversized value is left out (the writer then counts as one without
             * channels). */
            if (!readLocatorFilter(r, &d.locatorFilter)) {
                d.locatorFilter = LocatorFilter{};
            }
            break;
        case rtps::kPidPropertyList:
            ok = readProperties(r, &d.properties);
            break;
        case rtps::kPidTimeBasedFilter:
            ok = readDuration(r, &d.timeBasedFilter);
            break;
        case rtps::kPidContentFilterProperty: {
            ContentFilterProperty &f = d.contentFilter;
            ok = readString(r, &f.contentFilteredTopicName) && readString(r, &f.relatedTopicName) &&
                 readString(r, &f.filterClassName) && readString(r, &f.filterExpression) &&
                 readSequence(r, kMaxFilterParameters, &f.expressionParameters, readString);
            break;
        }
        case rtps::kPidDataTags:
            /* A tag list has the form of a property list's names and values. */
            ok = readProperties(r, &d.dataTags);
            break;
        case rtps::kPidDurabilityService:
            ok = readDurabilityService(r, &d.durabilityService);
            d.hasDurabilityService = ok;
            break;
        case rtps::kPidTypeInformation:
            /* Optional for matching: a value we cannot read is dropped, and the endpoint matches
             * as one without type information. */
            d.hasTypeInformation = decodeTypeInformation(p.value, p.length, little, &d.typeInformation);
            if (!d.hasTypeInformation) {
                d.typeInformation = TypeInformation{};
            }
            break;
        case rtps::kPidTypeObject:
            /* Kept as received (its length is bounded by the parameter's); it is decoded and
             * checked against the type information by whoever reports it. */
            d.typeObject.assign(p.value, p.value + p.length);
            break;
        default:
            ok = !unknownMustUnderstand(p.id);
            break;
        }
        if (!ok) {
            return false;
        }
    }
    // The entity id in the GUID tells writers from readers, and the rest of this code relies on
    // that through isWriter(). A GUID that is neither, such as a participant's own, is therefore
    // refused.
    if (reader.malformed() || !haveGuid || !(rtps::isWriterEntity(d.guid.entityId) || rtps::isReaderEntity(d.guid.entityId))) {
        return false;
    }
    // All entities of a participant share its GUID prefix, so the participant's GUID can be made
    // from the endpoint's when it was not announced: the same prefix with the fixed participant
    // entity id.
    if (d.participantGuid == rtps::Guid{}) {
        d.participantGuid = rtps::Guid{d.guid.prefix, rtps::kEntityIdParticipant};
    }
    /* Writers offer reliable delivery unless they say otherwise. */
    if (!haveReliability && d.isWriter()) {
        d.qos.reliability = ReliabilityKind::Reliable;
    }
    *data = std::move(d);
    return true;
}

// Builds a topic announcement. The GUID parameter serves as the topic's key here and does not name
// an endpoint. The policies go through the same helpers as those of an endpoint, so a default left
// out there is left out here too.
std::vector<uint8_t> encodeTopicData(const TopicData &data, bool little)
{
    std::vector<uint8_t> out = beginPayload(little);
    ByteWriter w(&out, little);
    ParameterListWriter list(w);
    const EndpointQos &q = data.qos;
    addGuid(list, little, rtps::kPidEndpointGuid, data.guid);
    addString(list, little, rtps::kPidTopicName, data.topicName);
    addString(list, little, rtps::kPidTypeName, data.typeName);
    addSharedQos(list, little, q);
    addDurabilityService(list, little, data.durabilityService);
    if (data.transportPriority != 0) {
        list.addU32(rtps::kPidTransportPriority, static_cast<uint32_t>(data.transportPriority));
    }
    addLifespan(list, little, q);
    addDestinationOrder(list, q);
    addHistory(list, little, q);
    if (!(data.resourceLimits == ResourceLimits{})) {
        ValueWriter v(little);
        v.w().i32(data.resourceLimits.maxSamples);
        v.w().i32(data.resourceLimits.maxInstances);
        v.w().i32(data.resourceLimits.maxSamplesPerInstance);
        v.addTo(list, rtps::kPidResourceLimits);
    }
    if (!data.topicData.empty()) {
        addOctets(list, little, rtps::kPidTopicData, data.topicData);
    }
    addDataRepresentations(list, little, q);
    list.finish();
    return out;
}

// Reads a topic announcement. The key is taken from the first source that gives one: the GUID
// parameter, then keyHash when the caller has it, then a digest of the names. Topic and type name
// are required in each case, and *data is unchanged on false.
bool decodeTopicData(const uint8_t *payload, std::size_t size, const rtps::KeyHash *keyHash, TopicData *data)
{
    bool little = true;
    if (data == nullptr || !openPayload(payload, size, &little)) {
        return false;
    }
    TopicData d;
    bool haveGuid = false;
    bool haveName = false;
    bool haveType = false;
    ParameterListReader reader(payload + 4, size - 4, little);
    Parameter p;
    while (reader.next(&p)) {
        ByteReader r(p.value, p.length, little);
        bool ok = true;
        if (readSharedQos(p.id, r, &d.qos, &ok)) {
            if (!ok) {
                return false;
            }
            continue;
        }
        switch (p.id) {
        case rtps::kPidEndpointGuid:
            ok = readGuid(r, &d.guid);
            haveGuid = ok;
            break;
        case rtps::kPidTopicName:
            ok = readString(r, &d.topicName);
            haveName = ok;
            break;
        case rtps::kPidTypeName:
            ok = readString(r, &d.typeName);
            haveType = ok;
            break;
        case rtps::kPidDurabilityService:
            ok = readDurabilityService(r, &d.durabilityService);
            break;
        case rtps::kPidTransportPriority:
            d.transportPriority = r.i32();
            ok = r.ok();
            break;
        case rtps::kPidResourceLimits:
            d.resourceLimits.maxSamples = r.i32();
            d.resourceLimits.maxInstances = r.i32();
            d.resourceLimits.maxSamplesPerInstance = r.i32();
            ok = r.ok();
            break;
        case rtps::kPidTopicData:
            ok = readOctets(r, &d.topicData);
            break;
        default:
            ok = !unknownMustUnderstand(p.id);
            break;
        }
        if (!ok) {
            return false;
        }
    }
    // The key hash arrives beside the payload, so it is consulted only after the list has been
    // read without finding a GUID.
    if (!haveGuid && keyHash != nullptr) {
        d.guid = rtps::guidFromOctets(keyHash->data());
        haveGuid = true;
    }
    /* A peer that keys its topics by a parameter of its own (and sends no key hash) gives the
     * names in every announcement, withdrawals included: the key is made from them. */
    if (!haveGuid && haveName && haveType) {
        std::string names = d.topicName;
        // The NUL between the names keeps different pairs apart: without it topic "ab" with type
        // "c" and topic "a" with type "bc" would both be hashed as "abc" and get the same key.
        names.push_back('\0');
        names += d.typeName;
        unsigned char digest[16];
        // An MD5 digest is 16 bytes long, exactly the size of a GUID. The same two names give the
        // same key each time, so a withdrawal finds the topic that an earlier announcement
        // created.
        VOXOsapiHash_computeMd5(names.data(), names.size(), digest);
        d.guid = rtps::guidFromOctets(digest);
        haveGuid = true;
    }
    // The type name has to be present but may be empty, whereas an empty topic name is refused.
    if (reader.malformed() || !haveGuid || !haveName || !haveType || d.topicName.empty()) {
        return false;
    }
    *data = std::move(d);
    return true;
}

// A writer offers just the first id of its list, however many it announces; an empty list stands
// for XCDR.
int16_t offeredDataRepresentation(const std::vector<int16_t> &writer)
{
    return writer.empty() ? kDataRepresentationXcdr : writer.front();
}

bool dataRepresentationAccepted(const std::vector<int16_t> &writer, const std::vector<int16_t> &reader)
{
    const int16_t offered = offeredDataRepresentation(writer);
    // A reader without a list accepts XCDR only. With a list, the writer's first id must be in it:
    // a writer with {2, 0} offers 2, so a reader with {0} does not accept it although both lists
    // contain 0.
    if (reader.empty()) {
        return offered == kDataRepresentationXcdr;
    }
    return std::find(reader.begin(), reader.end(), offered) != reader.end();
}

bool compressionAccepted(uint32_t writer, uint32_t reader)
{
    // The reader must know all the algorithms the writer may use. Writer mask 3 against reader
    // mask 1 leaves 1, which is not 3, so it fails; writer 1 against reader 3 passes. A writer
    // that does not compress suits any reader.
    return writer == 0 || (writer & reader) == writer;
}

// Compares what the writer offers with what the reader requests and returns one bit per policy
// that fails; 0 means compatible. The checks run on after a failure so that the caller learns of
// all conflicts at once. Comparing kinds as numbers relies on their values rising from the weakest
// guarantee to the strongest, so a new kind has to fit into that order.
uint32_t incompatiblePolicies(const EndpointQos &w, const EndpointQos &r)
{
    uint32_t result = 0;
    // Compression has no bit of its own: a writer whose algorithms the reader does not know is
    // reported as a data representation conflict.
    if (!dataRepresentationAccepted(w.dataRepresentations, r.dataRepresentations) ||
        !compressionAccepted(w.compressionIds, r.compressionIds)) {
        result |= kIncompatibleDataRepresentation;
    }
    if (static_cast<uint32_t>(w.reliability) < static_cast<uint32_t>(r.reliability)) {
        result |= kIncompatibleReliability;
    }
    if (static_cast<uint32_t>(w.durability) < static_cast<uint32_t>(r.durability)) {
        result |= kIncompatibleDurability;
    }
    // For durations the promise must be at least as tight as the request: a writer with a deadline
    // of 2 s fails a reader that asks for 1 s, while the reverse passes. Latency budget and
    // liveliness lease follow the same rule.
    if (osapi::compare(w.deadline, r.deadline) > 0) {
        result |= kIncompatibleDeadline;
    }
    if (osapi::compare(w.latencyBudget, r.latencyBudget) > 0) {
        result |= kIncompatibleLatencyBudget;
    }
    if (static_cast<uint32_t>(w.liveliness) < static_cast<uint32_t>(r.liveliness) ||
        osapi::compare(w.livelinessLease, r.livelinessLease) > 0) {
        result |= kIncompatibleLiveliness;
    }
    // Ownership is not a matter of more or less: both sides must have chosen the same kind.
    if (w.ownership != r.ownership) {
        result |= kIncompatibleOwnership;
    }
    if (static_cast<uint32_t>(w.destinationOrder) < static_cast<uint32_t>(r.destinationOrder)) {
        result |= kIncompatibleDestinationOrder;
    }
    // The access flags count in one direction only: a writer may offer coherent or ordered access
    // that the reader did not ask for.
    if (static_cast<uint32_t>(w.presentationScope) < static_cast<uint32_t>(r.presentationScope) ||
        (r.coherentAccess && !w.coherentAccess) || (r.orderedAccess && !w.orderedAccess)) {
        result |= kIncompatiblePresentation;
    }
    return result;
}

namespace {

// True when there is no name other than the empty one, which also holds for an empty list.
bool isDefaultPartition(const std::vector<std::string> &names)
{
    for (const auto &name : names) {
        if (!name.empty()) {
            return false;
        }
    }
    return true;
}

bool nameMatches(const std::string &a, const std::string &b)
{
    // Each name may be a pattern, so fnmatch is tried in both directions: "A*" matches "A1"
    // whichever side has it. Equality comes first because a pattern need not match its own text:
    // "[x]" as a pattern matches only "x". With flags 0 a '*' also covers slashes and leading
    // dots.
    return a == b || fnmatch(a.c_str(), b.c_str(), 0) == 0 || fnmatch(b.c_str(), a.c_str(), 0) == 0;
}

}  // namespace

bool partitionsMatch(const std::vector<std::string> &a, const std::vector<std::string> &b)
{
    /* An empty list stands for the default partition, the empty name. */
    const std::vector<std::string> defaultOnly{""};
    const auto &left = a.empty() ? defaultOnly : a;
    const auto &right = b.empty() ? defaultOnly : b;
    if (isDefaultPartition(left) && isDefaultPartition(right)) {
        return true;
    }
    // One matching pair is enough. The empty name takes part like any other, so an endpoint in the
    // default partition also matches one that lists "*", but not one that lists only "A".
    for (const auto &x : left) {
        for (const auto &y : right) {
            if (nameMatches(x, y)) {
                return true;
            }
        }
    }
    return false;
}

// Decides whether a writer and a reader connect. False with *incompatible at 0 means that the two
// are not meant for each other: another topic, partition or type name, or a reader that waits for
// a persistence service. False with bits set means that they belong together but their policies or
// types conflict, which the caller can report. incompatible may be NULL.
bool endpointsMatch(const EndpointData &writer, const EndpointData &reader, uint32_t *incompatible)
{
    if (incompatible != nullptr) {
        *incompatible = 0;
    }
    if (writer.topicName != reader.topicName || !partitionsMatch(writer.qos.partitions, reader.qos.partitions)) {
        return false;
    }
    /* With no direct communication a transient or persistent reader hears only a persistence
     * service (the only writers that relay the topic's samples); other readers hear any writer. */
    const bool relayOnly = !reader.qos.directCommunication &&
                           static_cast<uint32_t>(reader.qos.durability) >= static_cast<uint32_t>(DurabilityKind::Transient);
    if (relayOnly && writer.qos.serviceKind != kServiceKindPersistence) {
        return false;
    }
    // The views hold pointers into the two records and are used only within this call. The type
    // itself is the local one when there is one, else the one fetched from the peer, which may be
    // missing.
    const TypeView writerType{&writer.typeName, informationOf(writer),
                              writer.localType != nullptr ? writer.localType : writer.fetchedType};
    const TypeView readerType{&reader.typeName, informationOf(reader),
                              reader.localType != nullptr ? reader.localType : reader.fetchedType};
    // The reader's type-consistency policy governs the comparison; the writer's record has no say
    // in it. A mismatch of names counts as not belonging together, an incompatible structure as a
    // conflict to report.
    const TypeMatch types = matchTypes(writerType, readerType, reader.qos.typeConsistency);
    if (types == TypeMatch::NameMismatch) {
        return false;
    }
    uint32_t policies = incompatiblePolicies(writer.qos, reader.qos);
    if (types == TypeMatch::Incompatible) {
        policies |= kIncompatibleTypeConsistency;
    }
    if (incompatible != nullptr) {
        *incompatible = policies;
    }
    return policies == 0;
}

namespace {

/* The SQL-like classes compile the same expressions alike (an empty name is the SQL class). */
std::string filterFamily(const std::string &name)
{
    // Each of these names is mapped to one common name so that a filter and a channel written for
    // different classes of the family can be compared. Any other class name stands for itself and
    // equals only the same name.
    if (name.empty() || name == "DDSSQL" || name == "DDSSTRINGMATCH") {
        return "DDSSQL";
    }
    return name;
}

/* An expression with its parameters put in and its blanks made single, for comparison. */
std::string normalizedExpression(const std::string &expression, const std::vector<std::string> &parameters)
{
    std::string out;
    // Remembers that blanks were skipped, and a single one is written only when another character
    // follows. Leading and trailing blanks therefore vanish: "  x  >  %0 " with the parameter "10"
    // becomes "x > 10".
    bool blank = false;
    for (std::size_t i = 0; i < expression.size(); ++i) {
        const char c = expression[i];
        if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            blank = true;
            continue;
        }
        if (blank && !out.empty()) {
            out.push_back(' ');
        }
        blank = false;
        if (c == '%' && i + 1 < expression.size() && std::isdigit(static_cast<unsigned char>(expression[i + 1])) != 0) {
            std::size_t index = 0;
            std::size_t end = i + 1;
            // The bound on index stops a long run of digits before the number can overflow: the
            // last step starts from at most 999, so index ends at 9999 or less.
            while (end < expression.size() && std::isdigit(static_cast<unsigned char>(expression[end])) != 0 &&
                   index < 1000) {
                index = index * 10 + static_cast<std::size_t>(expression[end] - '0');
                ++end;
            }
            // A number without a parameter is left as text: with two parameters "%5" stays "%5".
            // This is also how the expressions of channels, which come without parameters, pass
            // through.
            if (index < parameters.size()) {
                out += parameters[index];
                // The loop's own increment then moves on to the character after the digits. The
                // parameter's text is copied as it is, so its blanks are not made single.
                i = end - 1;
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace

// Tells which multicast addresses a reader has to listen on for a multi-channel writer. Channels
// whose expression equals the reader's filter are chosen, and when there are none all channels
// are. The result keeps the order of first appearance and holds each address once.
std::vector<netio::Locator> subscribedChannelLocators(const LocatorFilter &channels, const ContentFilterProperty &filter)
{
    std::vector<const LocatorFilter::Channel *> chosen;
    // The expressions are compared only as text in normal form, not by what they select, and only
    // between filter classes of the same family. "x > 5" and "5 < x" therefore count as different.
    if (!filter.empty() && filterFamily(filter.filterClassName) == filterFamily(channels.filterName)) {
        const std::string own = normalizedExpression(filter.filterExpression, filter.expressionParameters);
        for (const LocatorFilter::Channel &channel : channels.channels) {
            if (normalizedExpression(channel.expression, {}) == own) {
                chosen.push_back(&channel);
            }
        }
    }
    // Without a filter, or with one that equals no channel's expression, the wanted samples may be
    // on any channel, so the reader takes them all.
    if (chosen.empty()) {
        for (const LocatorFilter::Channel &channel : channels.channels) {
            chosen.push_back(&channel);
        }
    }
    std::vector<netio::Locator> out;
    for (const LocatorFilter::Channel *channel : chosen) {
        for (const netio::Locator &l : channel->locators) {
            // Unicast locators are passed over. When the chosen channels have no multicast locator
            // the result is empty; the other channels are not tried in their place.
            if (netio::isMulticastLocator(l) && std::find(out.begin(), out.end(), l) == out.end()) {
                out.push_back(l);
            }
        }
    }
    return out;
}

}  // namespace vox::disc

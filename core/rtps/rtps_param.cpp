/*
 * Reads and writes RTPS parameter lists, runs of 16-bit id, 16-bit length and padded value closed
 * by a sentinel, and converts the inline QoS of a change to and from such a list. Reading goes
 * through ParameterListReader, which hands parameters one by one to parseInlineQos;
 * acceptVendorParameters must then run with the sender's vendor before vendor-specific results are
 * used. Writing goes through ParameterListWriter or straight to the ByteWriter it wraps, so both
 * kinds of write land in one stream in call order. The limits checked while parsing are the ones
 * kept while encoding, so the two sides must change together.
 */
#include "rtps/rtps_param.h"

#include <new>

namespace vox::rtps {

ParameterListReader::ParameterListReader(const uint8_t *data, std::size_t size, bool littleEndian)
    : reader_(data, size, littleEndian)
{
}

// Fills the output only when it returns true; on false the caller's Parameter keeps its old
// contents. The length handed out includes any padding, since the list does not record the
// unpadded size.
bool ParameterListReader::next(Parameter *parameter)
{
    // Both end states are final: later calls return false without moving the reader, which keeps
    // consumed() stable after the end.
    if (done_ || malformed_) {
        return false;
    }
    for (;;) {
        const uint16_t id = reader_.u16();
        const uint16_t length = reader_.u16();
        if (!reader_.ok()) {
            malformed_ = true;  // ran out before a sentinel
            return false;
        }
        // Tested before the length checks, so whatever length the sentinel carries is neither
        // validated nor skipped. Its four octets have been read by now and therefore count in
        // consumed().
        if (id == kPidSentinel) {
            done_ = true;
            return false;
        }
        if (length % 4 != 0) {
            malformed_ = true;
            return false;
        }
        const uint8_t *value = reader_.bytes(length);
        if (value == nullptr) {
            malformed_ = true;
            return false;
        }
        // Padding is dropped only after its value has been read past, so it obeys the same length
        // rules as other parameters and the loop resumes at the next header.
        if (id == kPidPad) {
            continue;
        }
        parameter->id = id;
        parameter->length = length;
        parameter->value = value;
        return true;
    }
}

// Walks to the end only to learn how the walk ended. The output length is written on success
// alone, and octets after the sentinel are not examined. A list with one 4-octet value gives 8 + 4
// = 12.
bool validateParameterList(const uint8_t *data, std::size_t size, bool littleEndian, std::size_t *consumed)
{
    ParameterListReader reader(data, size, littleEndian);
    Parameter parameter;
    while (reader.next(&parameter)) {
    }
    if (reader.malformed()) {
        return false;
    }
    if (consumed != nullptr) {
        *consumed = reader.consumed();
    }
    return true;
}

void ParameterListWriter::add(uint16_t id, const void *value, std::size_t length)
{
    // Rounds up to a multiple of 4: 5 becomes 8 with three zero octets, 16 stays 16 with none. The
    // padded size goes into the header, so it must fit in 16 bits, and a value whose exact size
    // matters has to carry its own length.
    const std::size_t padded = (length + 3) & ~std::size_t{3};
    w_.u16(id);
    w_.u16(static_cast<uint16_t>(padded));
    w_.bytes(value, length);
    w_.zeros(padded - length);
}

void ParameterListWriter::addU32(uint16_t id, uint32_t value)
{
    w_.u16(id);
    w_.u16(4);
    w_.u32(value);
}

void ParameterListWriter::addString(uint16_t id, const std::string &value)
{
    const std::size_t length = value.size() + 1;
    // The parameter length covers the 4-octet count, the text with its terminator, and padding.
    // For "abcd" the count is 5 and the padded size 12, leaving three zeros.
    const std::size_t padded = (4 + length + 3) & ~std::size_t{3};
    w_.u16(id);
    w_.u16(static_cast<uint16_t>(padded));
    w_.u32(static_cast<uint32_t>(length));
    w_.bytes(value.c_str(), length);
    w_.zeros(padded - 4 - length);
}

// Call once after the last parameter: a reader stops at the sentinel and ignores what follows it.
void ParameterListWriter::finish()
{
    w_.u16(kPidSentinel);
    w_.u16(0);
}

namespace {

// Reads exactly 8 octets, so callers check the parameter length first. The high half comes first
// in either byte order: high 1 and low 2 give 4294967298. The halves are joined as unsigned values
// so that a negative high half is not shifted as a signed number.
SequenceNumber readSn(const uint8_t *value, bool littleEndian)
{
    ByteReader r(value, 8, littleEndian);
    const int32_t high = r.i32();
    const uint32_t low = r.u32();
    return static_cast<SequenceNumber>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low);
}

/* GUID (16 octets) and sequence number; the caller checked the length. */
SampleIdentity readIdentity(const Parameter &parameter, bool littleEndian)
{
    SampleIdentity identity;
    identity.writer = guidFromOctets(parameter.value);
    identity.sn = readSn(parameter.value + 16, littleEndian);
    return identity;
}

}  // namespace

// Starts from a cleared result. On false, fields read before the failure remain set, so the result
// should be discarded. When a parameter is repeated, the later accepted one overwrites the
// earlier.
bool parseInlineQos(const uint8_t *data, std::size_t size, bool littleEndian, InlineQos *qos)
{
    *qos = InlineQos{};
    ParameterListReader reader(data, size, littleEndian);
    Parameter parameter;
    while (reader.next(&parameter)) {
        switch (parameter.id) {
        case kPidKeyHash:
            if (parameter.length != 16) {
                return false;
            }
            qos->hasKeyHash = true;
            std::memcpy(qos->keyHash.data(), parameter.value, 16);
            break;
        case kPidStatusInfo:
            if (parameter.length != 4) {
                return false;
            }
            // Octets 00 00 00 03 give 3, disposed and unregistered together.
            qos->hasStatusInfo = true;
            /* Four octets; the flags are in the last one whatever the endianness. */
            qos->statusInfo = (uint32_t{parameter.value[0]} << 24) | (uint32_t{parameter.value[1]} << 16) |
                              (uint32_t{parameter.value[2]} << 8) | uint32_t{parameter.value[3]};
            break;
        case kPidRelatedSampleIdentity:
            if (parameter.length != 24) {
                return false;
            }
            qos->hasRelatedSampleIdentity = true;
            qos->relatedSampleIdentity = readIdentity(parameter, littleEndian);
            break;
        // Kept apart from the standard identity because the sender's vendor is not known here;
        // acceptVendorParameters decides whether it counts.
        case kPidPeerRelatedSampleIdentity:
            if (parameter.length == 24) {  // another length: some other vendor's parameter
                qos->hasPeerRelatedSampleIdentity = true;
                qos->peerRelatedSampleIdentity = readIdentity(parameter, littleEndian);
            }
            break;
        case kPidCoherentSet:
        case kPidGroupCoherentSet:
        case kPidGroupSeqNum: {
            if (parameter.length != 8) {
                return false;
            }
            const SequenceNumber sn = readSn(parameter.value, littleEndian);
            if (parameter.id == kPidCoherentSet) {
                qos->hasCoherentSet = true;
                qos->coherentSetStart = sn;
            } else if (parameter.id == kPidGroupCoherentSet) {
                qos->hasGroupCoherentSet = true;
                qos->groupCoherentSetStart = sn;
            } else {
                qos->hasGroupSeqNum = true;
                qos->groupSeqNum = sn;
            }
            break;
        }
        /* Another vendor may use our vendor-specific ids with other lengths: such a parameter is
         * skipped, never a reason to refuse the list. */
        case kPidOwnSampleIdentity:
            if (parameter.length != 24) {
                break;
            }
            qos->vendorSpecific = true;
            qos->hasSampleIdentity = true;
            qos->sampleIdentity = readIdentity(parameter, littleEndian);
            break;
        case kPidTopicQueryGuid:
        case kPidOwnSourceGuid:
        case kPidOwnRelatedSourceGuid:
        case kPidOwnRelatedReaderGuid: {
            if (parameter.length != 16) {
                // Leaves the switch, not the loop, so the remaining parameters are still read.
                break;
            }
            qos->vendorSpecific = true;
            if (parameter.id == kPidTopicQueryGuid) {
                qos->hasTopicQueryGuid = true;
                std::memcpy(qos->topicQueryGuid.data(), parameter.value, 16);
                break;
            }
            const Guid guid = guidFromOctets(parameter.value);
            if (parameter.id == kPidOwnSourceGuid) {
                qos->hasSourceGuid = true;
                qos->sourceGuid = guid;
            } else if (parameter.id == kPidOwnRelatedSourceGuid) {
                qos->hasRelatedSourceGuid = true;
                qos->relatedSourceGuid = guid;
            } else {
                qos->hasRelatedReaderGuid = true;
                qos->relatedReaderGuid = guid;
            }
            break;
        }
        case kPidOwnWriteFlags:
        case kPidOwnCoherentSetEnd: {
            if (parameter.length != 4) {
                break;
            }
            qos->vendorSpecific = true;
            ByteReader r(parameter.value, 4, littleEndian);
            if (parameter.id == kPidOwnWriteFlags) {
                qos->hasWriteFlags = true;
                qos->writeFlags = r.u32();
            } else {
                qos->hasCoherentSetEnd = true;
                qos->coherentSetCount = r.u32();
            }
            break;
        }
        case kPidOwnGroupWriters: {
            if (parameter.length < 4) {
                break;
            }
            ByteReader r(parameter.value, parameter.length, littleEndian);
            const uint32_t count = r.u32();
            // The count is compared with the room left by dividing, since 4 * count could wrap in
            // 32 bits. With a length of 12 there is room for (12 - 4) / 4 = 2 ids, so a count of 3
            // is skipped. The check comes before the resize, so a received count cannot ask for
            // more than kGroupWritersMax entries.
            if (count == 0 || count > kGroupWritersMax || count > (parameter.length - 4u) / 4u) {
                break;
            }
            try {
                qos->groupWriters.resize(count);
            } catch (const std::bad_alloc &) {
                break;  // read as not told: the subscriber takes the writers' parts on their own
            }
            qos->vendorSpecific = true;
            for (uint32_t i = 0; i < count; ++i) {
                // Entity ids are put together high octet first whatever the list's byte order,
                // unlike the count before them; appendInlineQos writes them the same way.
                const uint8_t *octets = parameter.value + 4 + 4 * i;
                qos->groupWriters[i].value = (uint32_t{octets[0]} << 24) | (uint32_t{octets[1]} << 16) |
                                             (uint32_t{octets[2]} << 8) | uint32_t{octets[3]};
            }
            break;
        }
        case kPidOwnCookie: {
            if (parameter.length < 4) {
                break;
            }
            ByteReader r(parameter.value, parameter.length, littleEndian);
            const uint32_t length = r.u32();
            // The cookie's own length separates it from the padding: a 5-octet cookie arrives in a
            // 12-octet value. It must fit both the inline limit and the octets after the length
            // word.
            if (length > kInlineCookieMax || length > parameter.length - 4u) {
                break;
            }
            qos->vendorSpecific = true;
            qos->cookie = parameter.value + 4;
            qos->cookieLength = length;
            break;
        }
        default:
            break;
        }
    }
    // The loop ends at the sentinel or at a malformed parameter, and only the first is success.
    return !reader.malformed();
}

void dropVendorSpecific(InlineQos *qos)
{
    // parseInlineQos sets this flag with each of our parameters it accepts, so when it is clear
    // there is nothing to drop. A structure filled by hand without the flag is left untouched.
    if (!qos->vendorSpecific) {
        return;
    }
    qos->vendorSpecific = false;
    qos->hasTopicQueryGuid = false;
    qos->hasSampleIdentity = false;
    qos->hasSourceGuid = false;
    qos->hasRelatedSourceGuid = false;
    qos->hasRelatedReaderGuid = false;
    qos->hasWriteFlags = false;
    // The cookie and the writer list have no presence flag, so they are emptied themselves; for
    // the others clearing the flag is enough.
    qos->cookie = nullptr;
    qos->cookieLength = 0;
    qos->hasCoherentSetEnd = false;
    qos->groupWriters.clear();
}

void acceptVendorParameters(InlineQos *qos, const VendorId &vendor)
{
    if (qos->vendorSpecific && vendor != kVendorIdOwn) {
        dropVendorSpecific(qos);
    }
    if (qos->hasPeerRelatedSampleIdentity) {
        // The standard parameter wins when both came.
        if (!qos->hasRelatedSampleIdentity && vendor == kVendorIdRelatedIdentityPeer) {
            qos->hasRelatedSampleIdentity = true;
            qos->relatedSampleIdentity = qos->peerRelatedSampleIdentity;
        }
        // Cleared whether or not it was adopted, so readers of the result need only look at
        // hasRelatedSampleIdentity.
        qos->hasPeerRelatedSampleIdentity = false;
    }
}

namespace {

// Inverse of readSn: 4294967298 is written as high 1, then low 2.
void writeSn(ByteWriter &w, SequenceNumber sn)
{
    w.i32(static_cast<int32_t>(static_cast<uint64_t>(sn) >> 32));
    w.u32(static_cast<uint32_t>(sn));
}

void writeIdentity(ByteWriter &w, uint16_t id, const SampleIdentity &identity)
{
    const GuidOctets octets = toOctets(identity.writer);
    w.u16(id);
    w.u16(24);
    w.bytes(octets.data(), octets.size());
    writeSn(w, identity.sn);
}

}  // namespace

// The caller must still close the list with finish(). A list returned by encodeInlineQos already
// ends in a sentinel, so parameters appended behind it would not be read.
bool appendInlineQos(ByteWriter &w, const InlineQos &qos)
{
    ParameterListWriter list(w);
    if (qos.hasRelatedSampleIdentity) {
        writeIdentity(w, kPidRelatedSampleIdentity, qos.relatedSampleIdentity);
        writeIdentity(w, kPidPeerRelatedSampleIdentity, qos.relatedSampleIdentity);
    }
    auto sn = [&](uint16_t id, SequenceNumber value) {
        w.u16(id);
        w.u16(8);
        writeSn(w, value);
    };
    if (qos.hasCoherentSet) {
        sn(kPidCoherentSet, qos.coherentSetStart);
    }
    if (qos.hasGroupCoherentSet) {
        sn(kPidGroupCoherentSet, qos.groupCoherentSetStart);
    }
    if (qos.hasGroupSeqNum) {
        sn(kPidGroupSeqNum, qos.groupSeqNum);
    }
    if (qos.hasSampleIdentity) {
        writeIdentity(w, kPidOwnSampleIdentity, qos.sampleIdentity);
    }
    auto guid = [&](uint16_t id, const Guid &value) {
        const GuidOctets octets = toOctets(value);
        list.add(id, octets.data(), octets.size());
    };
    if (qos.hasSourceGuid) {
        guid(kPidOwnSourceGuid, qos.sourceGuid);
    }
    if (qos.hasRelatedSourceGuid) {
        guid(kPidOwnRelatedSourceGuid, qos.relatedSourceGuid);
    }
    if (qos.hasRelatedReaderGuid) {
        guid(kPidOwnRelatedReaderGuid, qos.relatedReaderGuid);
    }
    if (qos.hasTopicQueryGuid) {
        list.add(kPidTopicQueryGuid, qos.topicQueryGuid.data(), qos.topicQueryGuid.size());
    }
    if (qos.hasWriteFlags) {
        list.addU32(kPidOwnWriteFlags, qos.writeFlags);
    }
    if (qos.hasCoherentSetEnd) {
        list.addU32(kPidOwnCoherentSetEnd, qos.coherentSetCount);
    }
    // Same bounds as the parser, which skips a count of 0. At the limit of 1024 writers the value
    // takes 4 + 4096 = 4100 octets, well within the 16-bit length.
    if (!qos.groupWriters.empty() && qos.groupWriters.size() <= kGroupWritersMax) {
        w.u16(kPidOwnGroupWriters);
        w.u16(static_cast<uint16_t>(4 + 4 * qos.groupWriters.size()));
        w.u32(static_cast<uint32_t>(qos.groupWriters.size()));
        for (const EntityId &id : qos.groupWriters) {
            const uint8_t octets[4] = {static_cast<uint8_t>(id.value >> 24), static_cast<uint8_t>(id.value >> 16),
                                       static_cast<uint8_t>(id.value >> 8), static_cast<uint8_t>(id.value)};
            w.bytes(octets, 4);
        }
    }
    // A non-null pointer with length 0 is an empty cookie and is written; a null pointer with a
    // length is refused.
    if (qos.cookie != nullptr || qos.cookieLength != 0) {
        if (qos.cookieLength > kInlineCookieMax || qos.cookie == nullptr) {
            // Parameters written before this point stay in the writer, so the caller has to deal
            // with a partly extended list.
            return false;
        }
        const std::size_t padded = (4 + qos.cookieLength + 3) & ~std::size_t{3};
        w.u16(kPidOwnCookie);
        w.u16(static_cast<uint16_t>(padded));
        w.u32(qos.cookieLength);
        w.bytes(qos.cookie, qos.cookieLength);
        w.zeros(padded - 4 - qos.cookieLength);
    }
    return true;
}

// Either pointer may be null; with both null the result is just the 4-octet sentinel. With both
// given it is 20 + 8 + 4 = 32 octets.
std::vector<uint8_t> encodeInlineQos(const KeyHash *keyHash, const uint32_t *statusInfo, bool littleEndian)
{
    std::vector<uint8_t> out;
    ByteWriter w(&out, littleEndian);
    ParameterListWriter list(w);
    if (keyHash != nullptr) {
        list.add(kPidKeyHash, keyHash->data(), keyHash->size());
    }
    if (statusInfo != nullptr) {
        // Laid out high octet first by hand, because the parser reads it that way regardless of
        // littleEndian; addU32 would follow the list's byte order instead.
        const uint8_t octets[4] = {static_cast<uint8_t>(*statusInfo >> 24), static_cast<uint8_t>(*statusInfo >> 16),
                                   static_cast<uint8_t>(*statusInfo >> 8), static_cast<uint8_t>(*statusInfo)};
        list.add(kPidStatusInfo, octets, 4);
    }
    list.finish();
    return out;
}

}  // namespace vox::rtps

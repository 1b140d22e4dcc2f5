#include "rtps/rtps_param.h"

namespace vox::rtps {

ParameterListReader::ParameterListReader(const uint8_t *data, std::size_t size, bool littleEndian)
    : reader_(data, size, littleEndian)
{
}

bool ParameterListReader::next(Parameter *parameter)
{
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
        if (id == kPidPad) {
            continue;
        }
        parameter->id = id;
        parameter->length = length;
        parameter->value = value;
        return true;
    }
}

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
    const std::size_t padded = (4 + length + 3) & ~std::size_t{3};
    w_.u16(id);
    w_.u16(static_cast<uint16_t>(padded));
    w_.u32(static_cast<uint32_t>(length));
    w_.bytes(value.c_str(), length);
    w_.zeros(padded - 4 - length);
}

void ParameterListWriter::finish()
{
    w_.u16(kPidSentinel);
    w_.u16(0);
}

namespace {
/* The library's GUID-valued inline QoS: 16 octets, as sent. The ids are vendor-specific, so
 * another vendor may use them for something else: one of another length is skipped, not taken
 * as a malformed list. */
bool parseGuidParameter(const Parameter &parameter, InlineQos *qos)
{
    if (parameter.length != 16) {
        return true;
    }
    const bool topicQuery = parameter.id == kPidTopicQueryGuid;
    std::memcpy(topicQuery ? qos->topicQueryGuid.data() : qos->relatedReaderGuid.data(), parameter.value, 16);
    (topicQuery ? qos->hasTopicQueryGuid : qos->hasRelatedReaderGuid) = true;
    return true;
}
}  // namespace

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
            qos->hasStatusInfo = true;
            /* Four octets; the flags are in the last one whatever the endianness. */
            qos->statusInfo = (uint32_t{parameter.value[0]} << 24) | (uint32_t{parameter.value[1]} << 16) |
                              (uint32_t{parameter.value[2]} << 8) | uint32_t{parameter.value[3]};
            break;
        case kPidTopicQueryGuid:
        case kPidRelatedReaderGuid:
            if (!parseGuidParameter(parameter, qos)) {
                return false;
            }
            break;
        default:
            break;
        }
    }
    return !reader.malformed();
}

std::vector<uint8_t> encodeInlineQos(const KeyHash *keyHash, const uint32_t *statusInfo, bool littleEndian)
{
    std::vector<uint8_t> out;
    ByteWriter w(&out, littleEndian);
    ParameterListWriter list(w);
    if (keyHash != nullptr) {
        list.add(kPidKeyHash, keyHash->data(), keyHash->size());
    }
    if (statusInfo != nullptr) {
        const uint8_t octets[4] = {static_cast<uint8_t>(*statusInfo >> 24), static_cast<uint8_t>(*statusInfo >> 16),
                                   static_cast<uint8_t>(*statusInfo >> 8), static_cast<uint8_t>(*statusInfo)};
        list.add(kPidStatusInfo, octets, 4);
    }
    list.finish();
    return out;
}

}  // namespace vox::rtps

/* The CDR form of a sample through the core's interpreter: encapsulations, serialization and
 * deserialization of whole samples and keys, the copy of a sample (through its encoding), key
 * hashes and serialized sizes. */
#include "dynamicdata2/dds_c_dynamic_data2_engine_core.h"

namespace dds_dynamic_data2 {

/* CDR. */

bool isXcdr2(uint16_t id)
{
    return id >= VOX_CDR_ENCAPSULATION_ID_CDR2_BE && id <= VOX_CDR_ENCAPSULATION_ID_PL_CDR2_LE;
}

bool validEncapsulation(uint16_t id)
{
    return id <= VOX_CDR_ENCAPSULATION_ID_PL_CDR_LE || isXcdr2(id);
}

constexpr DDS_UnsignedShort kInvalidEncapsulation = 0xFFFF;

// The header of an encoding in the family and byte order of `id` that the type's extensibility
// asks for (a parameter list for mutable types; XCDR2 delimits appendable types).
uint16_t encapsulationFor(const TC *type, uint16_t id)
{
    uint16_t little = static_cast<uint16_t>(id & 1u);
    DDS_ExtensibilityKind ext = DDS_TypeCode_extensibility_kind(type, nullptr);
    if (isXcdr2(id)) {
        return static_cast<uint16_t>((ext == DDS_MUTABLE_EXTENSIBILITY      ? VOX_CDR_ENCAPSULATION_ID_PL_CDR2_BE
                                      : ext == DDS_EXTENSIBLE_EXTENSIBILITY ? VOX_CDR_ENCAPSULATION_ID_D_CDR2_BE
                                                                            : VOX_CDR_ENCAPSULATION_ID_CDR2_BE) |
                                     little);
    }
    return static_cast<uint16_t>(
            (ext == DDS_MUTABLE_EXTENSIBILITY ? VOX_CDR_ENCAPSULATION_ID_PL_CDR_BE : VOX_CDR_ENCAPSULATION_ID_CDR_BE) |
            little);
}

// The interpreter programs that serialize and deserialize values of `node`: the object's own for
// its top-level type, else made for the node and released with this.
class NodePrograms {
public:
    NodePrograms(Engine &e, TC *node) : top_(node == e.self()->_type && e.self()->_hasPrograms)
    {
        made_ = top_ || e.programsFor(node, &own_);
        use_ = top_ ? &e.self()->_programs : &own_;
    }
    ~NodePrograms()
    {
        if (!top_) {
            VOXXCdrInterpreterPrograms_finalize(&own_);
        }
    }
    NodePrograms(const NodePrograms &) = delete;
    NodePrograms &operator=(const NodePrograms &) = delete;
    bool made() const { return made_; }
    const VOXXCdrInterpreterPrograms *get() const { return use_; }

private:
    bool top_;
    bool made_ = false;
    VOXXCdrInterpreterPrograms own_;
    const VOXXCdrInterpreterPrograms *use_ = nullptr;
};

DDS_ReturnCode_t serializeValue(Engine &e, TC *node, const char *value, uint16_t encapsulation, std::vector<char> &out)
{
    const NodePrograms programs(e, node);
    if (!programs.made()) {
        return DDS_RETCODE_ERROR;
    }
    const VOXXCdrInterpreterPrograms *use = programs.get();
    uint32_t size = VOXXCdrInterpreter_getSerializedSampleSizeWithContext(use, value, isXcdr2(encapsulation) ? 2 : 1,
                                                                          0, e.context());
    DDS_ReturnCode_t rc = DDS_RETCODE_ERROR;
    if (size > 0 && size <= 0x7FFFFFFBu) {
        out.assign(size + 4u, 0);
        out[0] = static_cast<char>(encapsulation >> 8);
        out[1] = static_cast<char>(encapsulation & 0xFF);
        VOXCdrStream stream;
        VOXCdrStream_init(&stream);
        VOXCdrStream_set(&stream, out.data() + 4, size);
        VOXCdrStream_setEncapsulationKind(&stream, encapsulation);
        if (VOXXCdrInterpreter_serialize(use, value, &stream, e.context())) {
            rc = DDS_RETCODE_OK;
        }
    }
    return rc;
}

// Reads an encapsulated value of `node` into `value`. The bytes are read into a scratch value
// first, which replaces the old value only when they were all read: bytes that do not encode a
// value leave it as it was. (Slots hold references into the manager, never addresses of
// themselves, so a value moves by copying its bytes.)
DDS_ReturnCode_t deserializeValue(Engine &e, TC *node, char *value, const char *buffer, uint32_t length,
                                  bool keyOnly)
{
    if (length < 4) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    uint16_t encapsulation = static_cast<uint16_t>((static_cast<uint8_t>(buffer[0]) << 8) | static_cast<uint8_t>(buffer[1]));
    if (!validEncapsulation(encapsulation)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const NodePrograms programs(e, node);
    if (!programs.made()) {
        return DDS_RETCODE_ERROR;
    }
    const VOXXCdrInterpreterPrograms *use = programs.get();
    uint32_t size = slotSize(node);
    char *scratch = size != 0 ? static_cast<char *>(ZIZOInlineMemory_reserveBufferI(&e.self()->_memoryManager, size, 1))
                              : nullptr;
    DDS_ReturnCode_t rc = DDS_RETCODE_OUT_OF_RESOURCES;
    if (scratch != nullptr) {
        initializeValue(node, scratch, 0, e.context());
        VOXCdrStream stream;
        VOXCdrStream_init(&stream);
        VOXCdrStream_set(&stream, const_cast<char *>(buffer) + 4, length - 4);
        VOXCdrStream_setEncapsulationKind(&stream, encapsulation);
        // A key sets the key members; the others keep their initial values.
        bool ok = (keyOnly ? VOXXCdrInterpreter_deserializeKey(use, scratch, &stream, e.context())
                           : VOXXCdrInterpreter_deserialize(use, scratch, &stream, e.context())) != 0;
        e.finalizeValue(node, ok ? value : scratch);
        if (ok) {
            std::memcpy(value, scratch, size);
        }
        ZIZOInlineMemBuffer_release(scratch);
        rc = ok ? DDS_RETCODE_OK : DDS_RETCODE_BAD_PARAMETER;
    }
    return rc;
}

// The encapsulation id of an object's CDR form (0xFFFF when the buffer has no header).
uint16_t cdrHeaderOf(const DDS_DynamicData2 *self)
{
    if (self->_cdrSize < 4) {
        return kInvalidEncapsulation;
    }
    return static_cast<uint16_t>((static_cast<uint8_t>(self->_cdr[0]) << 8) | static_cast<uint8_t>(self->_cdr[1]));
}

// Runs `use` on a native copy of an object in CDR form: a temporary engine of the same type read
// from the caller's buffer. ERROR when the buffer does not hold a sample of the type.
template <typename Use>
DDS_ReturnCode_t withNativeCopy(const DDS_DynamicData2 *self, Use &&use)
{
    DDS_DynamicData2 *native = DDS_DynamicData2_new(self->_userType, &self->_property);
    if (native == nullptr) {
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    DDS_ReturnCode_t rc = DDS_DynamicData2_from_cdr_buffer(native, self->_cdr, self->_cdrSize);
    rc = rc == DDS_RETCODE_OK ? use(native) : DDS_RETCODE_ERROR;
    DDS_DynamicData2_delete(native);
    return rc;
}

}  // namespace dds_dynamic_data2

using namespace dds_dynamic_data2;

extern "C" {
DDS_ReturnCode_t DDS_DynamicData2_to_cdr_buffer(const DDS_DynamicData2 *self, char *buffer, DDS_UnsignedLong *length)
{
    return DDS_DynamicData2_to_cdr_buffer_ex(self, buffer, length, DDS_XCDR_DATA_REPRESENTATION);
}

DDS_ReturnCode_t DDS_DynamicData2_to_cdr_buffer_ex(const DDS_DynamicData2 *self, char *buffer, DDS_UnsignedLong *length,
                                                   DDS_DataRepresentationId_t representation)
{
    if (self == nullptr || length == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "length");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (self->_type == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_NO_ASSOCIATED_TYPE);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (collectionAtTop(self, __func__)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    DDS_UnsignedShort native = DDS_TypeCode_get_native_encapsulation(self->_userType, representation);
    if (native == kInvalidEncapsulation) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_DynamicData2_to_cdr_buffer_encapsulationI(self, buffer, length, encapsulationFor(self->_type, native));
}

/* The first `needed` octets of bytes into the caller's buffer of *length octets; with no buffer
 * only the size. A buffer too small is an error (logged with `what`). */
// The arguments of a serialization into a caller's buffer: an object, its length and a valid
// encapsulation.
static bool serializeArgumentsValid(const DDS_DynamicData2 *self, const DDS_UnsignedLong *length,
                                    DDS_UnsignedShort encapsulation, const char *function)
{
    if (self == nullptr || length == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                            self == nullptr ? "self" : "length");
        return false;
    }
    if (!validEncapsulation(encapsulation)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "encapsulation");
        return false;
    }
    return true;
}

static DDS_ReturnCode_t copyOut(const std::vector<char> &bytes, DDS_UnsignedLong needed, char *buffer,
                                DDS_UnsignedLong *length, const char *what)
{
    if (buffer == nullptr) {
        *length = needed;
        return DDS_RETCODE_OK;
    }
    if (*length < needed) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_CDR_LOG_SERIALIZE_FAILURE_s, what);
        return DDS_RETCODE_ERROR;
    }
    std::memcpy(buffer, bytes.data(), needed);
    *length = needed;
    return DDS_RETCODE_OK;
}

// The native object's values encoded in `encapsulation` into the caller's buffer (NULL: the length).
static DDS_ReturnCode_t serializeInto(const DDS_DynamicData2 *self, DDS_UnsignedShort encapsulation, char *buffer,
                                      DDS_UnsignedLong *length)
{
    std::vector<char> bytes;
    Engine e(self);
    if (serializeValue(e, self->_type, self->_value, encapsulation, bytes) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_CDR_LOG_SERIALIZE_FAILURE_s, "buffer");
        return DDS_RETCODE_ERROR;
    }
    return copyOut(bytes, static_cast<DDS_UnsignedLong>(bytes.size()), buffer, length, "buffer");
}

DDS_ReturnCode_t DDS_DynamicData2_to_cdr_buffer_encapsulationI(const DDS_DynamicData2 *self, char *buffer,
                                                               DDS_UnsignedLong *length,
                                                               DDS_UnsignedShort encapsulation)
{
    if (!serializeArgumentsValid(self, length, encapsulation, __func__)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    std::vector<char> bytes;
    if (self->_cdr != nullptr) {
        // CDR form: the caller's bytes when they are in the encapsulation asked for; otherwise
        // they are read into a native copy that is serialized in that encapsulation.
        if (cdrHeaderOf(self) != encapsulation) {
            return withNativeCopy(self, [&](DDS_DynamicData2 *native) {
                return DDS_DynamicData2_to_cdr_buffer_encapsulationI(native, buffer, length, encapsulation);
            });
        }
        bytes.assign(self->_cdr, self->_cdr + self->_cdrSize);
    } else {
        if (self->_type == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_NO_ASSOCIATED_TYPE);
            return DDS_RETCODE_PRECONDITION_NOT_MET;
        }
        if (collectionAtTop(self, __func__)) {
            return DDS_RETCODE_PRECONDITION_NOT_MET;
        }
        return serializeInto(self, encapsulation, buffer, length);
    }
    return copyOut(bytes, static_cast<DDS_UnsignedLong>(bytes.size()), buffer, length,
                   "serialize into buffer (too small)");
}

DDS_ReturnCode_t DDS_DynamicData2_values_to_cdr_bufferI(const DDS_DynamicData2 *self, char *buffer,
                                                        DDS_UnsignedLong *length)
{
    if (self == nullptr || length == nullptr || self->_cdr != nullptr || self->_type == nullptr || self->_hasPrograms ||
        self->_parent != nullptr) {
        return DDS_DynamicData2_to_cdr_buffer_ex(self, buffer, length, DDS_AUTO_DATA_REPRESENTATION);
    }
    return serializeInto(self, VOX_CDR_ENCAPSULATION_ID_CDR2_LE, buffer, length);
}

// Replaces the values of a native object with those of an encapsulated sample of its type.
static DDS_ReturnCode_t readValues(DDS_DynamicData2 *self, const char *buffer, DDS_UnsignedLong length)
{
    Engine e(self);
    DDS_ReturnCode_t rc = deserializeValue(e, self->_type, self->_value, buffer, length);
    if (rc == DDS_RETCODE_OK) {
        DDS_DynamicData2_makePermanent(self);
    }
    if (rc == DDS_RETCODE_BAD_PARAMETER) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         "buffer (not an encapsulated sample of the type)");
    } else if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_s, "deserialize");
    }
    return rc;
}

DDS_ReturnCode_t DDS_DynamicData2_from_cdr_buffer(DDS_DynamicData2 *self, const char *buffer, DDS_UnsignedLong length)
{
    if (self == nullptr || buffer == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "buffer");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (self->_type == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_NO_ASSOCIATED_TYPE);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (self->_cdr != nullptr) {
        // Its own words: the general CDR-form message suggests this very operation.
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_PRECONDITION_TEMPLATE, "%s\n",
                                 "This operation cannot be invoked in a DynamicDataobject that is in CDR format.");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (hasBoundView(self, __func__) || collectionAtTop(self, __func__)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    return readValues(self, buffer, length);
}

DDS_ReturnCode_t DDS_DynamicData2_compute_key_hash(const DDS_DynamicData2 *self, DDS_UnsignedShort encapsulation_id,
                                                   DDS_Octet key_hash[16])
{
    if (self == nullptr || key_hash == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "key_hash");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (self->_cdr != nullptr) {
        return withNativeCopy(self, [&](DDS_DynamicData2 *native) {
            return DDS_DynamicData2_compute_key_hash(native, encapsulation_id, key_hash);
        });
    }
    if (noPrograms(self, __func__)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    Engine e(self);
    return VOXXCdrInterpreter_computeKeyHashWithContext(&self->_programs, self->_value, encapsulation_id, key_hash,
                                                        e.context())
                   ? DDS_RETCODE_OK
                   : DDS_RETCODE_ERROR;
}


DDS_ReturnCode_t DDS_DynamicData2_copy(DDS_DynamicData2 *self, const DDS_DynamicData2 *other)
{
    if (self == nullptr || other == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "src");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (self == other) {
        return DDS_RETCODE_OK;
    }
    // Either side may be without type (the destination then takes the source's type, or none).
    if ((self->_type != nullptr && inCdrForm(self, __func__)) || (other->_type != nullptr && inCdrForm(other, __func__))) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (hasBoundView(self, __func__)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    const bool sameType = self->_type != nullptr && other->_type != nullptr &&
                          (self->_type == other->_type || DDS_TypeCode_equal(self->_type, other->_type, nullptr));
    if (self->_parent != nullptr) {
        // A view is a member of its parent's sample: it keeps its type, and a failed copy leaves
        // it unbound.
        if (!sameType) {
            DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
            const char *mine = self->_type != nullptr ? DDS_TypeCode_name(self->_type, &ex) : nullptr;
            const char *theirs = other->_type != nullptr ? DDS_TypeCode_name(other->_type, &ex) : nullptr;
            char text[256];
            std::snprintf(text, sizeof text, "Objects have different types. self type = %s, other type = %s",
                          mine != nullptr && *mine != '\0' ? mine : "anonymous type",
                          theirs != nullptr && *theirs != '\0' ? theirs : "anonymous type");
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_s, text);
            detachView(self);
            return DDS_RETCODE_ERROR;
        }
    } else {
        // An ordinary sample becomes a copy of the source, type and indexing base included.
        if (!sameType) {
            const DDS_ReturnCode_t rebound = other->_type != nullptr ? DDS_DynamicData2_bind_type(self, other->_type)
                                                                     : DDS_DynamicData2_unbind_type(self);
            if (rebound != DDS_RETCODE_OK) {
                DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_s, "bind type");
                return rebound;
            }
        }
        self->_property.one_based_indexing = other->_property.one_based_indexing;
        if (other->_type == nullptr) {
            return DDS_RETCODE_OK;
        }
    }
    Engine source(other);
    std::vector<char> bytes;
    if (serializeValue(source, other->_type, other->_value, VOX_CDR_ENCAPSULATION_ID_CDR2_LE, bytes) != DDS_RETCODE_OK) {
        return DDS_RETCODE_ERROR;
    }
    // The values travel through an encoding even where the type itself does not serialize (a
    // top-level sequence or array).
    return readValues(self, bytes.data(), static_cast<DDS_UnsignedLong>(bytes.size()));
}


DDS_UnsignedLong DDS_DynamicData2_get_serialized_size(const DDS_DynamicData2 *self, DDS_Boolean include_encapsulation,
                                                      DDS_UnsignedShort encapsulation_id)
{
    if (self == nullptr || !validEncapsulation(encapsulation_id)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "encapsulation_id");
        return 0;
    }
    if (self->_cdr != nullptr) {
        DDS_UnsignedLong length = 0;
        if (DDS_DynamicData2_to_cdr_buffer_encapsulationI(self, nullptr, &length, encapsulation_id) != DDS_RETCODE_OK ||
            length < 4) {
            return 0;
        }
        return include_encapsulation ? length : length - 4u;
    }
    if (noPrograms(self, __func__)) {
        return 0;
    }
    Engine e(self);
    uint32_t size = VOXXCdrInterpreter_getSerializedSampleSizeWithContext(
            &self->_programs, self->_value, isXcdr2(encapsulation_id) ? 2 : 1, 0, e.context());
    if (include_encapsulation) {
        size = size <= 0x7FFFFFFBu ? size + 4u : 0u;
    }
    return size;
}

DDS_ReturnCode_t DDS_DynamicData2_get_serialized_sample_max_size(const DDS_DynamicData2 *self, DDS_UnsignedLong *size,
                                                                 DDS_Boolean include_encapsulation,
                                                                 DDS_UnsignedShort encapsulation_id)
{
    if (self == nullptr || size == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "size");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (self->_userType == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_NO_ASSOCIATED_TYPE);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (collectionAtTop(self, __func__)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    *size = DDS_TypeCode_get_cdr_serialized_sample_sizes(self->_userType, VOX_XCDR_PROGRAM_GET_MAX_SIZE,
                                                          DDS_BOOLEAN_FALSE, include_encapsulation, encapsulation_id,
                                                          0, nullptr);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData2_get_estimated_max_buffer_size(const DDS_DynamicData2 *self, DDS_UnsignedLong *size)
{
    if (inCdrForm(self, __func__)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (self == nullptr || size == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "size");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_UnsignedLong largest = 0;
    DDS_ReturnCode_t rc = DDS_DynamicData2_get_serialized_sample_max_size(self, &largest, DDS_BOOLEAN_FALSE,
                                                                          VOX_CDR_ENCAPSULATION_ID_CDR2_LE);
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_GET_FAILURE_s, "serialized sample max size");
        return rc;
    }
    size_t needed = ZIZOInlineMemory_minManagerSizeToHoldBuffer(largest);
    *size = needed > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DDS_UnsignedLong>(needed);
    return DDS_RETCODE_OK;
}


/* Key-only payloads (dispose, unregister): the key of the sample in an encapsulation. */

DDS_ReturnCode_t DDS_DynamicData2_to_key_cdr_bufferI(const DDS_DynamicData2 *self, char *buffer,
                                                     DDS_UnsignedLong *length, DDS_UnsignedShort encapsulation)
{
    if (!serializeArgumentsValid(self, length, encapsulation, __func__)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (self->_cdr != nullptr) {
        return withNativeCopy(self, [&](DDS_DynamicData2 *native) {
            return DDS_DynamicData2_to_key_cdr_bufferI(native, buffer, length, encapsulation);
        });
    }
    if (noPrograms(self, __func__)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    Engine e(self);
    const int version = isXcdr2(encapsulation) ? 2 : 1;
    // The key is a part of the sample's members without their headers: the sample's size (and
    // room for one alignment) bounds it.
    const uint32_t size =
            VOXXCdrInterpreter_getSerializedSampleSizeWithContext(&self->_programs, self->_value, version, 0, e.context());
    const uint32_t bound = size + 8u;
    if (size == 0 || size > 0x7FFFFFF0u) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_s, "serialize key");
        return DDS_RETCODE_ERROR;
    }
    std::vector<char> bytes(static_cast<std::size_t>(bound) + 4u, 0);
    bytes[0] = static_cast<char>(encapsulation >> 8);
    bytes[1] = static_cast<char>(encapsulation & 0xFF);
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, bytes.data() + 4, bound);
    VOXCdrStream_setEncapsulationKind(&stream, encapsulation);
    if (!VOXXCdrInterpreter_serializeKey(&self->_programs, self->_value, &stream, e.context())) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_s, "serialize key");
        return DDS_RETCODE_ERROR;
    }
    return copyOut(bytes, static_cast<DDS_UnsignedLong>(4u + VOXCdrStream_getCurrentPositionOffset(&stream)), buffer,
                   length, "key buffer");
}

/* A received sample, or (keyOnly) a received key-only payload, into the sample's values. A payload
 * that does not decode is the caller's to report (it comes from the network, once per sample). */
static DDS_ReturnCode_t fromReceived(DDS_DynamicData2 *self, const char *buffer, DDS_UnsignedLong length,
                                     bool keyOnly, const char *function)
{
    if (inCdrForm(self, function) || hasBoundView(self, function)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (self == nullptr || buffer == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "buffer");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    Engine e(self);
    const DDS_ReturnCode_t rc = deserializeValue(e, self->_type, self->_value, buffer, length, keyOnly);
    if (rc == DDS_RETCODE_OK) {
        DDS_DynamicData2_makePermanent(self);
    }
    return rc;
}

DDS_ReturnCode_t DDS_DynamicData2_from_received_cdr_bufferI(DDS_DynamicData2 *self, const char *buffer,
                                                            DDS_UnsignedLong length)
{
    return fromReceived(self, buffer, length, false, __func__);
}

DDS_ReturnCode_t DDS_DynamicData2_from_key_cdr_bufferI(DDS_DynamicData2 *self, const char *buffer,
                                                       DDS_UnsignedLong length)
{
    return fromReceived(self, buffer, length, true, __func__);
}
}  // extern "C"


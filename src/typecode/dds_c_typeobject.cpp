/* The public TypeObject operations over the core's engine (cdr/cdr_typeobject.h), the type-id
 * order, the type-library lookup and the sequences of the type-library records. */
#include "redevadi/typecode/dds_c_typeobject.h"

#include "cdr/cdr_stream.h"
#include "cdr/cdr_typeobject.h"
#include "common/dds_log.h"
#include "common/sequence_impl.hpp"
#include "osapi/osapi_heap.h"

// The elements of the nine sequences are copied whole, as primitives are.
DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_AnnotationUsageMemberSeq, DDS_AnnotationUsageMember)
DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_AnnotationUsageSeq, DDS_AnnotationUsage)
DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_MemberSeq, DDS_Member)
DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_TypeObjectUnionMemberSeq, DDS_TypeObjectUnionMember)
DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_AnnotationMemberSeq, DDS_AnnotationMember)
DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_BoundSeq, DDS_Bound)
DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_BitSeq, DDS_Bit)
DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_EnumeratedConstantSeq, DDS_EnumeratedConstant)
DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_TypeLibraryElementSeq, DDS_TypeLibraryElement)

namespace {

// The two vendor ids whose type objects are converted as the product's own; any other id sets
// foreignVendor.
constexpr DDS_UnsignedShort kVendorOwn = 0x0101;
constexpr DDS_UnsignedShort kVendorOwnMicro = 0x010a;
// The outermost library has depth 0 and depth 64 is still searched, so 65 nested levels are
// covered. The limit also ends the recursion if modules form a cycle.
constexpr int kMaxLibraryDepth = 64;

// Searches depth first in element order: a module's content is searched before the elements that
// follow it, and the first match wins. The result points into the library's own sequence, so it
// must not be used after that library is changed or deleted.
DDS_TypeLibraryElement *findIn(DDS_TypeObjectLibrary *library, const DDS_TypeId *typeId, int depth)
{
    if (library == nullptr || depth > kMaxLibraryDepth) {
        return nullptr;
    }
    DDS_Long count = DDS_TypeLibraryElementSeq_get_length(&library->element);
    for (DDS_Long i = 0; i < count; ++i) {
        DDS_TypeLibraryElement *element = DDS_TypeLibraryElementSeq_get_reference(&library->element, i);
        // A module is never a match itself; just its inner library is searched. A module without
        // one yields nothing, and the loop goes on.
        if (element->kind == DDS_MODULE_KIND) {
            DDS_TypeLibraryElement *inner = findIn(element->_u.module.library, typeId, depth + 1);
            if (inner != nullptr) {
                return inner;
            }
            continue;
        }
        // The element's union is read as a DDS_TypeDeclaration, which relies on each type kind's
        // record starting with one. Elements outside the range of type kinds give nullptr and are
        // skipped.
        auto *declaration = static_cast<struct DDS_TypeDeclaration *>(DDS_TypeObjectLibraryElement_get_type(element));
        if (declaration != nullptr && DDS_TypeId_compare(&declaration->property.type_id, typeId) == 0) {
            return element;
        }
    }
    return nullptr;
}

}  // namespace

extern "C" {

DDS_TypeObject *DDS_TypeObject_create_from_typecode(const DDS_TypeCode *typeCode)
{
    if (typeCode == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPEOBJECT, DDS_LOG_BAD_PARAMETER_s, "typecode");
        return nullptr;
    }
    DDS_TypeObject *result = VOXCdrTypeObject_createFromTypeCode(nullptr, typeCode);
    if (result == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPEOBJECT, DDS_LOG_CREATE_FAILURE_s, "TypeObject");
    }
    return result;
}

// The vendor id tells the engine whether the object came from another vendor's implementation.
// Passing the wrong one changes how the object is converted, so it should be the id of the sender.
DDS_TypeCode *DDS_TypeObject_convert_to_typecode_w_vendor_id(const DDS_TypeObject *self, DDS_UnsignedShort vendorId)
{
    if (self == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_TYPEOBJECT, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "self\n");
        return nullptr;
    }
    VOXCdrTypeObjectConversionProperty property;
    property.foreignVendor = (vendorId == kVendorOwn || vendorId == kVendorOwnMicro) ? 0 : 1;
    VOXCdrTypeCode *tc = nullptr;
    if (!VOXCdrTypeObject_convertToTypeCode(self, &tc, &property)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPEOBJECT, DDS_LOG_CREATE_FAILURE_s, "TypeCode");
        return nullptr;
    }
    return tc;
}

// Treats the object as the product's own. A failure is logged twice: by the call below with its
// cause, then here with the operation.
DDS_TypeCode *DDS_TypeObject_convert_to_typecode(const DDS_TypeObject *self)
{
    DDS_TypeCode *tc = DDS_TypeObject_convert_to_typecode_w_vendor_id(self, kVendorOwn);
    if (tc == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_TYPEOBJECT, VOX_LOG_FAILED_TO_CONVERT_TEMPLATE,
                                 "TypeObject to TypeCode\n");
    }
    return tc;
}

// False stands both for "not assignable" and for a null argument; just the log tells them apart.
DDS_Boolean DDS_TypeObject_is_assignable(const DDS_TypeObject *self, const DDS_TypeObject *other)
{
    if (self == nullptr || other == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPEOBJECT, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "other");
        return DDS_BOOLEAN_FALSE;
    }
    return VOXCdrTypeObject_is_assignable(self, other) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_TypeObject_is_assignable_w_property(const DDS_TypeObject *self, const DDS_TypeObject *other,
                                                    const struct VOXCdrTypeObjectAssignabilityProperty *property)
{
    if (self == nullptr || other == nullptr || property == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPEOBJECT, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : (other == nullptr ? "other" : "property"));
        return DDS_BOOLEAN_FALSE;
    }
    return VOXCdrTypeObject_is_assignable_w_property(self, other, property) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Two null objects are not equal here: the call logs and returns false. DDS_TypeId_compare, in
// contrast, treats two missing ids as equal.
DDS_Boolean DDS_TypeObject_equal(const DDS_TypeObject *self, const DDS_TypeObject *other)
{
    if (self == nullptr || other == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPEOBJECT, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "other");
        return DDS_BOOLEAN_FALSE;
    }
    return VOXCdrTypeObject_equals(self, other) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Works in two steps: the engine first destroys what the object holds, then the structure itself
// is freed. Reversing them would make the engine read freed memory. Unlike free(), a null argument
// is logged.
void DDS_TypeObject_delete(DDS_TypeObject *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPEOBJECT, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    VOXCdrTypeObject_destroyTypeObject(self);
    VOXOsapiHeap_freeStructure(self);
}

DDS_UnsignedLong DDS_TypeObject_get_serialized_size(const DDS_TypeObject *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPEOBJECT, DDS_LOG_BAD_PARAMETER_s, "self");
        return 0;
    }
    return VOXCdrTypeObject_getSerializedSampleSize(nullptr, VOX_FALSE, 0, 0, self);
}

// `serBufferSize` is both input and output: the buffer's capacity on entry and the bytes written
// on success. A caller that reuses the variable for another call must restore the capacity first.
// On failure it keeps its entry value.
DDS_ReturnCode_t DDS_TypeObject_serialize(const DDS_TypeObject *self, char *serBuffer, DDS_UnsignedLong *serBufferSize)
{
    if (self == nullptr || serBuffer == nullptr || serBufferSize == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPEOBJECT, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : (serBuffer == nullptr ? "ser_buffer" : "ser_buffer_size"));
        return DDS_RETCODE_ERROR;
    }
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    // The capacity bounds the stream. Afterwards the written length is the distance the stream's
    // position moved: with a capacity of 1024 and a position 300 bytes past the start, the caller
    // gets 300.
    VOXCdrStream_set(&stream, serBuffer, *serBufferSize);
    if (!VOXCdrTypeObject_serialize(nullptr, self, &stream, VOX_FALSE, 0, VOX_TRUE, nullptr)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPEOBJECT, VOX_CDR_LOG_SERIALIZE_FAILURE_s, "TypeObject");
        return DDS_RETCODE_ERROR;
    }
    *serBufferSize = static_cast<DDS_UnsignedLong>(stream._currentPosition - stream._buffer);
    return DDS_RETCODE_OK;
}

// Returns the address of the union inside the element, not a copy, so it lives as long as the
// element. The test is a range, so it depends on the type kinds being numbered without a gap
// between the enumeration and annotation kinds; a new type kind must fall inside it.
void *DDS_TypeObjectLibraryElement_get_type(DDS_TypeLibraryElement *element)
{
    if (element == nullptr || element->kind < DDS_ENUMERATION_TYPE_KIND || element->kind > DDS_ANNOTATION_TYPE_KIND) {
        return nullptr;
    }
    return &element->_u;
}

// Three-way order by presence, then discriminator, then id value. The result is -1, 0 or 1.
int DDS_TypeId_compare(const DDS_TypeId *a, const DDS_TypeId *b)
{
    // A missing id orders before every id (and equals another missing one), so that a sort or a
    // search over ids never reads through NULL.
    if (a == nullptr || b == nullptr) {
        return a == b ? 0 : (a == nullptr ? -1 : 1);
    }
    if (a->_d != b->_d) {
        return a->_d > b->_d ? 1 : -1;
    }
    // The discriminators are equal by now, so testing `a` settles which union member both ids use.
    // The cast turns a negative discriminator into a large value, -1 into 65535 for instance,
    // which sends it to the constructed branch.
    if (static_cast<DDS_UnsignedShort>(a->_d) <= DDS_CHAR_32_TYPE_KIND) {
        DDS_Short x = a->_u.primitive_type_id, y = b->_u.primitive_type_id;
        return x == y ? 0 : (x > y ? 1 : -1);
    }
    // Compared instead of subtracted, because a 64-bit difference does not fit the int result:
    // 4294967296 against 0 gives 1 here, while their difference cut to 32 bits would be 0 and look
    // equal.
    DDS_UnsignedLongLong x = a->_u.constructed_type_id, y = b->_u.constructed_type_id;
    return x == y ? 0 : (x > y ? 1 : -1);
}

// A type that is not found gives nullptr without a log entry, while a null argument gives nullptr
// with one.
DDS_TypeLibraryElement *DDS_TypeObjectLibrary_find_type(DDS_TypeObjectLibrary *self, const DDS_TypeId *typeId)
{
    if (self == nullptr || typeId == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPEOBJECT, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "type_id");
        return nullptr;
    }
    return findIn(self, typeId, 0);
}

// Two allocations, the public structure and the engine's factory inside it. If the second fails,
// the first is freed, so the caller gets either a complete factory or nullptr.
DDS_TypeObjectFactory *DDS_TypeObjectFactory_new(void)
{
    DDS_TypeObjectFactory *self = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self, DDS_TypeObjectFactory)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPEOBJECT, DDS_LOG_OUT_OF_RESOURCES_s, "TypeObject factory");
        return nullptr;
    }
    self->_factory = VOXCdrTypeObjectFactory_new(0, -1, 0, 0, nullptr);
    if (self->_factory == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPEOBJECT, DDS_LOG_OUT_OF_RESOURCES_s, "TypeObject factory");
        VOXOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

void DDS_TypeObjectFactory_delete(DDS_TypeObjectFactory *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPEOBJECT, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    // The engine's factory goes first, since its pointer is read from the structure freed next.
    VOXCdrTypeObjectFactory_delete(self->_factory);
    VOXOsapiHeap_freeStructure(self);
}

DDS_TypeObject *DDS_TypeObjectFactory_clone_typeobject(DDS_TypeObjectFactory *self, const DDS_TypeObject *source)
{
    if (self == nullptr || source == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPEOBJECT, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "src_type_object");
        return nullptr;
    }
    DDS_TypeObject *copy = VOXCdrTypeObjectFactory_copyTypeObject(self->_factory, source, VOX_TRUE);
    if (copy == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPEOBJECT, DDS_LOG_COPY_FAILURE_s, "TypeObject");
    }
    return copy;
}

// A null buffer is not reported as a bad parameter: it skips the deserialization and ends in the
// same failure log as content that cannot be read.
DDS_TypeObject *DDS_TypeObjectFactory_create_typeobject_from_serialize_buffer(DDS_TypeObjectFactory *self,
                                                                             const char *serBuffer,
                                                                             DDS_UnsignedLong serBufferSize)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPEOBJECT, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    DDS_TypeObject *result = nullptr;
    if (serBuffer != nullptr) {
        VOXCdrStream stream;
        VOXCdrStream_init(&stream);
        // The const is cast away because the stream type serves both writing and reading; here it
        // is handed to a deserializer.
        VOXCdrStream_set(&stream, const_cast<char *>(serBuffer), serBufferSize);
        result = VOXCdrTypeObjectFactory_deserializeTypeObject(self->_factory, nullptr, &stream, 0, 0);
    }
    if (result == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPEOBJECT, VOX_CDR_LOG_DESERIALIZE_FAILURE_s, "TypeObject");
    }
    return result;
}

// A null `typeObject` is not checked here but passed to the engine, whose result decides whether a
// failure is logged. With no return value, the log is the caller's one sign of failure.
void DDS_TypeObjectFactory_delete_typeobject(DDS_TypeObjectFactory *self, DDS_TypeObject *typeObject)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPEOBJECT, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    if (!VOXCdrTypeObjectFactory_deleteTypeObject(self->_factory, typeObject)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPEOBJECT, DDS_LOG_DELETE_FAILURE_s, "TypeObject");
    }
}

}  // extern "C"

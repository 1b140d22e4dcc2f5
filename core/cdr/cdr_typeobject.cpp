/* C entry points of the TypeObject engine and the TypeObject factory: see cdr_typeobject.h. No C++
 * exception leaves these functions: an allocation failure inside the model is a failed call. */
#include "cdr/cdr_typeobject.h"

#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#include "cdr/cdr_md5.h"
#include "cdr/cdr_stream.h"
#include "cdr/cdr_typeobject_model.h"
#include "osapi/osapi_heap.h"

using vox::xtypes::Bundle;
using vox::xtypes::Writer;

// Turns type descriptions into small C records and lets callers copy, compare, convert, serialize
// and digest them. A Bundle built from a TypeCode, read from a stream or copied is wrapped in a
// heap record and, when a factory is given, entered in that factory's owned set. The query
// functions get the Bundle back through bundleOf and leave the work to vox::xtypes. Output is
// sized by a counting Writer before a second Writer fills memory. The mutex covers only the owned
// set, not the Bundles; a record in that set is released by its own factory, either singly or when
// the factory is deleted.
struct VOXCdrTypeObjectFactory {
    std::mutex mutex;
    std::unordered_set<VOXCdrTypeObject *> owned;
};

namespace {

// A destroyed record has a NULL _impl, so callers see it exactly as they see a NULL record and
// need only one check.
const Bundle *bundleOf(const VOXCdrTypeObject *self)
{
    return self != nullptr ? static_cast<const Bundle *>(self->_impl) : nullptr;
}

// A heap record taking over the bundle; NULL (bundle released) on no memory.
VOXCdrTypeObject *wrap(Bundle *bundle)
{
    VOXCdrTypeObject *record = nullptr;
    // With a NULL bundle the allocation is skipped and the delete does nothing, so a failed build
    // can be passed straight in and comes out as NULL.
    if (bundle == nullptr || !VOXOsapiHeap_allocateStructure(&record, VOXCdrTypeObject)) {
        delete bundle;
        return nullptr;
    }
    record->_impl = bundle;
    return record;
}

// Destroying reads _impl from the record, so it has to come before the record's own memory is
// freed. The record must come from VOXOsapiHeap_allocateStructure, as those made by wrap do.
void release(VOXCdrTypeObject *record)
{
    VOXCdrTypeObject_destroyTypeObject(record);
    VOXOsapiHeap_freeStructure(record);
}

// Records made for a factory are entered in it; without a factory they are plain heap records.
VOXCdrTypeObject *adopt(VOXCdrTypeObjectFactory *factory, VOXCdrTypeObject *record)
{
    if (factory == nullptr || record == nullptr) {
        return record;
    }
    // Both the lock and the insertion may throw. The guard is gone by the time the handler runs,
    // and the record is released there because no caller has received it yet.
    try {
        std::lock_guard<std::mutex> guard(factory->mutex);
        factory->owned.insert(record);
        return record;
    } catch (...) {
        release(record);
        return nullptr;
    }
}

Bundle *fromTypeCode(const VOXCdrTypeCode *tc)
{
    if (tc == nullptr) {
        return nullptr;
    }
    try {
        auto *bundle = new Bundle;
        if (!vox::xtypes::buildFromTypeCode(tc, *bundle)) {
            delete bundle;
            return nullptr;
        }
        return bundle;
    } catch (...) {
        return nullptr;
    }
}

// The failure value takes its type from the result of body rather than from the argument, so a
// plain nullptr converts to the pointer type that body returns.
template <typename F>
auto guarded(F &&body, decltype(body()) failure) -> decltype(body())
{
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

// Writes with the buffer protocol of the header: size query, then fill.
template <typename F>
VOXBoolean emit(uint8_t *buffer, uint32_t *length, F &&body)
{
    // A Writer without a buffer only counts. The body runs twice and must produce the same bytes
    // both times.
    Writer counter(nullptr, 0);
    body(counter);
    uint32_t needed = counter.pos();
    // For 36 bytes needed: a NULL buffer stores 36 and returns TRUE without reading the old
    // *length; a buffer of 20 stores 36 and returns FALSE with nothing written; a buffer of 64 is
    // filled and *length drops from 64 to 36.
    if (buffer == nullptr || *length < needed) {
        *length = needed;
        return buffer == nullptr ? VOX_TRUE : VOX_FALSE;
    }
    Writer w(buffer, *length);
    body(w);
    *length = needed;
    return w.ok() ? VOX_TRUE : VOX_FALSE;
}

}  // namespace

extern "C" {

void VOXCdrTypeObjectAssignabilityProperty_getDefault(VOXCdrTypeObjectAssignabilityProperty *property)
{
    if (property != nullptr) {
        property->ignoreSequenceBounds = 1;
        property->ignoreStringBounds = 1;
        property->ignoreMemberNames = 0;
        property->preventTypeWidening = 0;
        property->ignoreEnumLiteralNames = 0;
    }
}

// The record enters no factory, so it is released as a plain heap record, for example by
// VOXCdrTypeObjectFactory_deleteTypeObject with a NULL factory.
VOXCdrTypeObject *VOXCdrTypeObject_createFromTypeCode(VOXCdrTypeObjectFactory *, const VOXCdrTypeCode *tc)
{
    return wrap(fromTypeCode(tc));
}

void VOXCdrTypeObject_destroyTypeObject(VOXCdrTypeObject *self)
{
    if (self != nullptr) {
        delete static_cast<Bundle *>(self->_impl);
        // Clearing the pointer makes a second destroy harmless and makes bundleOf report the
        // record as empty.
        self->_impl = nullptr;
    }
}

VOXBoolean VOXCdrTypeObject_convertToTypeCode(const VOXCdrTypeObject *self, VOXCdrTypeCode **tc,
                                              const VOXCdrTypeObjectConversionProperty *)
{
    // Every vendor's TypeObject is read the same way: the encoding fixes its meaning.
    const Bundle *bundle = bundleOf(self);
    if (bundle == nullptr || tc == nullptr) {
        return VOX_FALSE;
    }
    // The result goes through a local variable so that *tc keeps its old value on failure.
    VOXCdrTypeCode *result = guarded([&] { return vox::xtypes::convertToTypeCode(*bundle); }, nullptr);
    if (result == nullptr) {
        return VOX_FALSE;
    }
    *tc = result;
    return VOX_TRUE;
}

VOXBoolean VOXCdrTypeObject_equals(const VOXCdrTypeObject *a, const VOXCdrTypeObject *b)
{
    const Bundle *x = bundleOf(a);
    const Bundle *y = bundleOf(b);
    if (x == nullptr || y == nullptr) {
        return VOX_FALSE;
    }
    // Each side's complete root identifier is encoded and the bytes are compared. Running out of
    // memory also gives FALSE, so FALSE does not prove that the types differ.
    return guarded([&] {
        auto bytes = [](const Bundle &bundle) {
            Writer counter(nullptr, 0);
            vox::xtypes::writeTi(counter, bundle, bundle.root, VOX_XTYPES_EK_COMPLETE);
            std::vector<uint8_t> out(counter.pos());
            Writer w(out.data(), counter.pos());
            vox::xtypes::writeTi(w, bundle, bundle.root, VOX_XTYPES_EK_COMPLETE);
            return out;
        };
        return bytes(*x) == bytes(*y) ? VOX_TRUE : VOX_FALSE;
    }, VOXBoolean(VOX_FALSE));
}

VOXBoolean VOXCdrTypeObject_is_assignable_w_property(const VOXCdrTypeObject *self, const VOXCdrTypeObject *other,
                                                     const VOXCdrTypeObjectAssignabilityProperty *property)
{
    const Bundle *x = bundleOf(self);
    const Bundle *y = bundleOf(other);
    // A NULL property is a failure here and does not select the defaults;
    // VOXCdrTypeObject_is_assignable supplies those.
    if (x == nullptr || y == nullptr || property == nullptr) {
        return VOX_FALSE;
    }
    return guarded([&] { return vox::xtypes::isAssignable(*x, *y, *property) ? VOX_TRUE : VOX_FALSE; },
                   VOXBoolean(VOX_FALSE));
}

VOXBoolean VOXCdrTypeObject_is_assignable(const VOXCdrTypeObject *self, const VOXCdrTypeObject *other)
{
    VOXCdrTypeObjectAssignabilityProperty property;
    VOXCdrTypeObjectAssignabilityProperty_getDefault(&property);
    return VOXCdrTypeObject_is_assignable_w_property(self, other, &property);
}

uint32_t VOXCdrTypeObject_getSerializedSampleSize(void *, VOXBoolean, uint16_t, uint32_t currentAlignment,
                                                  const VOXCdrTypeObject *self)
{
    const Bundle *bundle = bundleOf(self);
    if (bundle == nullptr) {
        return 0;
    }
    // The count starts at currentAlignment so that padding comes out as it would at that offset,
    // and the start is then subtracted: a count running from 2 to 50 gives 48.
    Writer counter(nullptr, 0, currentAlignment);
    vox::xtypes::writeBundle(counter, *bundle);
    return counter.pos() - currentAlignment;
}

VOXBoolean VOXCdrTypeObject_serialize(void *, const VOXCdrTypeObject *self, VOXCdrStream *stream, VOXBoolean,
                                      uint16_t, VOXBoolean, void *)
{
    const Bundle *bundle = bundleOf(self);
    if (bundle == nullptr || stream == nullptr || stream->_currentPosition == nullptr ||
        !VOXCdrStream_align(stream, 4)) {
        return VOX_FALSE;
    }
    // The size is taken at offset 0 because the Writer below also starts at 0, and the stream has
    // just been aligned to 4, the largest alignment XCDR2 uses.
    uint32_t size = VOXCdrTypeObject_getSerializedSampleSize(nullptr, VOX_FALSE, 0, 0, self);
    if (size == 0 || size > VOXCdrStream_getRemainder(stream)) {
        return VOX_FALSE;
    }
    Writer w(reinterpret_cast<uint8_t *>(stream->_currentPosition), size);
    vox::xtypes::writeBundle(w, *bundle);
    // The position advances only when the bytes written match the size computed, so a mismatch is
    // never passed on as a complete TypeObject.
    if (!w.ok() || w.pos() != size) {
        return VOX_FALSE;
    }
    stream->_currentPosition += size;
    return VOX_TRUE;
}

VOXBoolean VOXCdrTypeObject_getTypeIdentifier(const VOXCdrTypeObject *self, uint8_t form, uint8_t *buffer,
                                              uint32_t *length)
{
    const Bundle *bundle = bundleOf(self);
    if (bundle == nullptr || length == nullptr || (form != VOX_XTYPES_EK_MINIMAL && form != VOX_XTYPES_EK_COMPLETE)) {
        return VOX_FALSE;
    }
    return emit(buffer, length, [&](Writer &w) { vox::xtypes::writeTi(w, *bundle, bundle->root, form); });
}

VOXBoolean VOXCdrTypeObject_serializeTypeObjectForm(const VOXCdrTypeObject *self, uint8_t form, uint8_t *buffer,
                                                    uint32_t *length)
{
    const Bundle *bundle = bundleOf(self);
    // Only a root of kind VOX_XTYPES_EK_COMPLETE has a ref that is used as an index into the
    // bundle's types, so this test must come before the cast below. The kind describes how the
    // root is held; the form asked for may still be minimal.
    if (bundle == nullptr || length == nullptr || bundle->root.kind != VOX_XTYPES_EK_COMPLETE ||
        (form != VOX_XTYPES_EK_MINIMAL && form != VOX_XTYPES_EK_COMPLETE)) {
        return VOX_FALSE;
    }
    auto index = static_cast<size_t>(bundle->root.ref);
    return guarded([&] {
        return emit(buffer, length, [&](Writer &w) { vox::xtypes::writeTypeObject(w, *bundle, index, form); });
    }, VOXBoolean(VOX_FALSE));
}

VOXCdrTypeObjectFactory *VOXCdrTypeObjectFactory_new(int32_t, int32_t, int32_t, int32_t, const void *)
{
    return new (std::nothrow) VOXCdrTypeObjectFactory;
}

void VOXCdrTypeObjectFactory_delete(VOXCdrTypeObjectFactory *self)
{
    if (self == nullptr) {
        return;
    }
    // The set is walked without the mutex, so no other thread may still be using the factory.
    // Records it still holds become invalid for their callers here.
    for (VOXCdrTypeObject *record : self->owned) {
        release(record);
    }
    delete self;
}

VOXCdrTypeObject *VOXCdrTypeObjectFactory_copyTypeObject(VOXCdrTypeObjectFactory *self,
                                                         const VOXCdrTypeObject *source, VOXBoolean)
{
    const Bundle *bundle = bundleOf(source);
    if (bundle == nullptr) {
        return nullptr;
    }
    Bundle *copy = guarded([&] { return new Bundle(*bundle); }, static_cast<Bundle *>(nullptr));
    // A failed copy travels as NULL through wrap and adopt, so no separate check is needed.
    return adopt(self, wrap(copy));
}

VOXCdrTypeObject *VOXCdrTypeObjectFactory_deserializeTypeObject(VOXCdrTypeObjectFactory *self, void *,
                                                                VOXCdrStream *stream, int32_t, int32_t)
{
    if (stream == nullptr || stream->_currentPosition == nullptr || !VOXCdrStream_align(stream, 4)) {
        return nullptr;
    }
    // Measured after the alignment, so that the remainder and the byte pointer describe the same
    // starting point.
    uint32_t remainder = VOXCdrStream_getRemainder(stream);
    const auto *bytes = reinterpret_cast<const uint8_t *>(stream->_currentPosition);
    Bundle *bundle = guarded([&]() -> Bundle * {
        auto *b = new Bundle;
        if (!vox::xtypes::readBundle(bytes, remainder, *b)) {
            delete b;
            return nullptr;
        }
        return b;
    }, static_cast<Bundle *>(nullptr));
    // The header bytes below are read only once readBundle has accepted the data.
    if (bundle == nullptr) {
        return nullptr;
    }
    // The bundle's DHEADER (little-endian) gives the bytes it took.
    uint32_t length = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
                      (uint32_t(bytes[3]) << 24);
    // The length excludes the 4 header bytes: 2C 01 00 00 gives 300, so the position moves by 304.
    // It has already moved if wrap or adopt then fails, so a NULL result does not mean the stream
    // is unchanged.
    stream->_currentPosition += 4 + length;
    return adopt(self, wrap(bundle));
}

VOXCdrTypeObject *VOXCdrTypeObjectFactory_createTypeObjectFromTypeCode(VOXCdrTypeObjectFactory *self,
                                                                       const VOXCdrTypeCode *tc)
{
    return adopt(self, wrap(fromTypeCode(tc)));
}

VOXCdrTypeObject *VOXCdrTypeObjectFactory_createTypeObjectBufferFromTypeCode(VOXCdrTypeObjectFactory *self,
                                                                             const VOXCdrTypeCode *tc,
                                                                             uint8_t hash[16])
{
    VOXCdrTypeObject *record = VOXCdrTypeObjectFactory_createTypeObjectFromTypeCode(self, tc);
    // Without a hash to fill, the record is returned as it is and nothing is serialized.
    if (record == nullptr || hash == nullptr) {
        return record;
    }
    const Bundle *bundle = bundleOf(record);
    bool ok = guarded([&] {
        Writer counter(nullptr, 0);
        vox::xtypes::writeBundle(counter, *bundle);
        std::vector<uint8_t> bytes(counter.pos());
        Writer w(bytes.data(), counter.pos());
        vox::xtypes::writeBundle(w, *bundle);
        VOXCdrMD5Context md5;
        VOXCdrMD5_init(&md5);
        VOXCdrMD5_append(&md5, bytes.data(), static_cast<uint32_t>(bytes.size()));
        VOXCdrMD5_finish(&md5, hash);
        return true;
    }, false);
    if (!ok) {
        // Deleting through the factory also removes the record from the owned set; a plain release
        // would leave a dangling entry that is released again with the factory.
        VOXCdrTypeObjectFactory_deleteTypeObject(self, record);
        return nullptr;
    }
    return record;
}

VOXBoolean VOXCdrTypeObjectFactory_deleteTypeObject(VOXCdrTypeObjectFactory *self, VOXCdrTypeObject *typeObject)
{
    if (typeObject == nullptr) {
        return VOX_FALSE;
    }
    // Erasing first lets only one of two competing calls go on to release the record, and the
    // release runs after the lock is dropped. With a NULL factory nothing is looked up, so the
    // record must not belong to any factory.
    if (self != nullptr) {
        std::lock_guard<std::mutex> guard(self->mutex);
        if (self->owned.erase(typeObject) == 0) {
            return VOX_FALSE;
        }
    }
    release(typeObject);
    return VOX_TRUE;
}

}  // extern "C"

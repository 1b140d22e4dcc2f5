/* Type information of endpoints: the XTypes TypeInformation that endpoint discovery announces
 * (the minimal and complete TypeIdentifiers of an endpoint's type with the sizes of their
 * TypeObjects and their dependencies), its XCDR2 encoding, the types known in this process, and
 * the type part of matching a writer with a reader.
 *
 * Type matching (writer type W, reader type R, the reader's type-consistency settings):
 *  1. Both endpoints announce type information and their minimal TypeIdentifiers are equal: the
 *     types match, whatever their registered names (the identifier names the type's structure,
 *     a name is only a local alias of it).
 *  2. Both carry type information, the identifiers differ and both TypeObjects are known in this
 *     process (a local endpoint's own type, a type a local endpoint of this process uses with
 *     that minimal identifier, or a remote endpoint's type fetched by type lookup): with DISALLOW_TYPE_COERCION the types do not match (they are not
 *     equal); with ALLOW_TYPE_COERCION they match when R is assignable from W under the reader's
 *     settings (sequence and string bounds, member names, type widening).
 *  3. Otherwise (type information missing on a side, or the remote TypeObject unknown): with the
 *     reader's force_type_validation the types do not match (they cannot be validated); without
 *     it they match when the registered type names are equal.
 * A decided mismatch of 1-3 is an incompatible type (reported like an incompatible QoS); unequal
 * names in the fallback of 3 are a plain non-match, as without type information. */
#ifndef daduvoriraz_disc_types_h
#define daduvoriraz_disc_types_h

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "osapi/osapi_dll.h"
#include "rtps/rtps_bytes.h"

struct VOXCdrTypeObject;

namespace vox::disc {

/* A TypeIdentifier in its XCDR2 little-endian encoding from offset 0 (the form the TypeObject
 * engine gives it in); equal identifiers have equal encodings. */
using TypeIdentifierBytes = std::vector<uint8_t>;

struct TypeIdentifierWithSize {
    TypeIdentifierBytes typeId;
    uint32_t typeObjectSerializedSize = 0;

    bool operator==(const TypeIdentifierWithSize &) const = default;
};

struct TypeIdentifierWithDependencies {
    TypeIdentifierWithSize typeIdWithSize;
    /* Number of types the type depends on; dependentTypeIds may hold fewer of them (-1: unknown). */
    int32_t dependentTypeIdCount = 0;
    std::vector<TypeIdentifierWithSize> dependentTypeIds;

    bool operator==(const TypeIdentifierWithDependencies &) const = default;
};

struct TypeInformation {
    TypeIdentifierWithDependencies minimal;
    TypeIdentifierWithDependencies complete;

    bool operator==(const TypeInformation &) const = default;
};

/* The value of the type-information parameter: the XCDR2 encoding of TypeInformation (a mutable
 * structure) in the parameter list's byte order. */
VOXDllExport std::vector<uint8_t> encodeTypeInformation(const TypeInformation &info, bool littleEndian);
/* False when the value is malformed (bounds, unknown identifier kinds, a must-understand member
 * not known) or lacks the minimal identifier; *info is then unchanged. */
VOXDllExport bool decodeTypeInformation(const uint8_t *value, std::size_t size, bool littleEndian,
                                        TypeInformation *info);

/* One TypeIdentifier (XCDR2, in the reader's byte order and alignment) read into its canonical
 * little-endian form, or written from it; false when malformed or of a kind not understood. */
VOXDllExport bool readTypeIdentifier(rtps::ByteReader &r, TypeIdentifierBytes *out);
VOXDllExport bool writeTypeIdentifier(rtps::ByteWriter &w, const TypeIdentifierBytes &id);

/* The type of a local endpoint: its TypeObject (a copy) and the TypeInformation derived from it.
 * While it exists the type is known to this process's matching under its minimal identifier, and
 * the type lookup service hands out the TypeObjects of it and of the types it depends on. */
class VOXDllExport LocalType {
public:
    /* Null when the TypeObject cannot be copied or described. */
    static std::shared_ptr<const LocalType> create(const VOXCdrTypeObject *typeObject);
    /* A live type of this process with this minimal identifier, or null. */
    static std::shared_ptr<const LocalType> find(const TypeIdentifierBytes &minimal);

    /* A type another participant described: its complete TypeObjects (XCDR2 little-endian, each
     * as received) and the complete identifier of the root among them. Every object must hash to
     * the identifier it came with (checked by the caller) and every reference inside must resolve
     * to one of them; null otherwise. */
    static std::shared_ptr<const LocalType> fromCompleteTypeObjects(const TypeIdentifierBytes &root,
                                                                    const std::vector<std::vector<uint8_t>> &objects);

    /* The TypeObject (XCDR2 little-endian) of a hashed identifier, minimal or complete, of a live
     * type of this process or one it depends on; with `other`, the identifier of the same type in
     * the other form. False when no live type has it. */
    static bool findTypeObject(const TypeIdentifierBytes &id, std::vector<uint8_t> *typeObject,
                               TypeIdentifierBytes *other = nullptr);
    /* The hashed types (in the form of `id`, with their TypeObject sizes) that the live type with
     * root identifier `id` depends on; false when no live type has that root. */
    static bool findDependencies(const TypeIdentifierBytes &id, std::vector<TypeIdentifierWithSize> *dependencies);

    ~LocalType();
    LocalType(const LocalType &) = delete;
    LocalType &operator=(const LocalType &) = delete;

    const TypeInformation &information() const { return information_; }
    const VOXCdrTypeObject *typeObject() const { return typeObject_; }

private:
    LocalType() = default;
    bool exportTypes();

    /* Each hashed type of the bundle in one form. */
    struct Exported {
        TypeIdentifierBytes id;
        TypeIdentifierBytes other;  // the same type in the other form
        std::vector<uint8_t> typeObject;
        bool root = false;
    };
    VOXCdrTypeObject *typeObject_ = nullptr;
    TypeInformation information_;
    std::vector<Exported> exported_;
};

enum class TypeConsistencyKind : uint32_t { DisallowTypeCoercion = 0, AllowTypeCoercion = 1 };

/* A reader's type-consistency enforcement (the core record: the presentation layer resolves
 * AUTO before it gets here). Defaults: allow coercion, bounds ignored. */
struct TypeConsistency {
    TypeConsistencyKind kind = TypeConsistencyKind::AllowTypeCoercion;
    bool ignoreSequenceBounds = true;
    bool ignoreStringBounds = true;
    bool ignoreMemberNames = false;
    bool preventTypeWidening = false;
    bool forceTypeValidation = false;
    bool ignoreEnumLiteralNames = false;  // enumeration literals match by value only

    bool operator==(const TypeConsistency &) const = default;
};

/* What matching knows of one endpoint's type. */
struct TypeView {
    const std::string *typeName = nullptr;
    const TypeInformation *information = nullptr;    // null: none announced
    std::shared_ptr<const LocalType> localType;       // the endpoint's own type, when local, or
                                                      // the one fetched for a remote endpoint
};

enum class TypeMatch { Match, NameMismatch, Incompatible };

/* The rules above. */
VOXDllExport TypeMatch matchTypes(const TypeView &writer, const TypeView &reader, const TypeConsistency &consistency);

}  // namespace vox::disc

#endif

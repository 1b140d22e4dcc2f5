/* Private model of the TypeObject engine (cdr_typeobject.h): a bundle of types held in complete
 * form, dependencies before the types that use them, with references between them by position. */
#ifndef daduvoriraz_cdr_typeobject_model_h
#define daduvoriraz_cdr_typeobject_model_h

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cdr/cdr_interpreter_log.h"
#include "cdr/cdr_typeobject.h"

/* Submodule bit of the TypeObject engine in the CDR module's log gate. */
#define VOX_CDR_SUBMODULE_MASK_TYPEOBJECT 0x0004


namespace vox::xtypes {

using Hash = std::array<uint8_t, VOX_XTYPES_EQUIVALENCE_HASH_LENGTH>;

// A TypeIdentifier. Hashed types are referred to by their position in the bundle (`ref`); the
// hash itself depends on the form and is computed when written.
struct Ti {
    uint8_t kind = VOX_XTYPES_TK_NONE;   // a primitive TK_*, a TI_* or EK_COMPLETE (hashed)
    uint32_t bound = 0;                  // strings and plain sequences (0 unbounded)
    std::vector<uint32_t> dims;          // plain arrays
    uint16_t elementFlags = 0;           // plain collections
    std::vector<Ti> element;             // plain collections: exactly one
    int32_t ref = -1;                    // hashed: position of the type in the bundle

    bool operator==(const Ti &) const = default;
};

// An AnnotationParameterValue: the XTypes kind of the value (TK_NONE: absent) and its payload in
// little-endian order (primitives: the value's octets; TK_STRING8: the characters without the
// terminating zero; TK_STRING16: the UTF-16 code units).
struct AnnotationValue {
    uint8_t kind = VOX_XTYPES_TK_NONE;
    std::vector<uint8_t> bytes;

    bool present() const { return kind != VOX_XTYPES_TK_NONE; }
    bool operator==(const AnnotationValue &) const = default;
};

// AppliedBuiltinMemberAnnotations (absent when every field is).
struct BuiltinMemberAnnotations {
    bool hasUnit = false;
    std::string unit;
    AnnotationValue min;
    AnnotationValue max;
    bool hasHashId = false;
    std::string hashId;

    bool present() const { return hasUnit || min.present() || max.present() || hasHashId; }
    bool operator==(const BuiltinMemberAnnotations &) const = default;
};

struct Member {
    uint32_t id = 0;
    uint16_t flags = 0;
    Ti type;                             // struct and union members
    std::string name;
    std::vector<int32_t> labels;         // union members
    int32_t value = 0;                   // enumerators
    uint8_t nameHash[4] = {0, 0, 0, 0};  // from the name (or read, for minimal-only data)
    BuiltinMemberAnnotations annotations;  // struct and union members (complete form only)

    bool operator==(const Member &) const = default;
};

struct Type {
    uint8_t kind = VOX_XTYPES_TK_NONE;   // TK_ALIAS, TK_ENUM, TK_STRUCTURE, TK_UNION, TK_SEQUENCE, TK_ARRAY
    uint16_t typeFlags = 0;
    std::string name;
    Ti related;                          // struct base (TK_NONE: none), union discriminator, alias target,
                                         // collection element
    uint16_t relatedFlags = 0;           // discriminator, alias body or element flags
    BuiltinMemberAnnotations relatedAnnotations;  // alias body and collection element
    uint16_t bitBound = 32;              // enumerations
    uint32_t bound = 0;                  // sequences
    std::vector<uint32_t> dims;          // arrays
    std::vector<Member> members;         // struct and union members, enumerators

    bool operator==(const Type &) const = default;
};

// A strongly connected component of two or more types, or of one type that refers to itself: its
// types are bundle.types[first, first + length), in the order of scc_index.
struct Component {
    uint32_t first = 0;
    uint32_t length = 0;
    Hash complete{};
    Hash minimal{};
};

struct Bundle {
    std::vector<Type> types;             // dependencies first, a component's types together
    Ti root;
    std::vector<Hash> complete;          // per type, filled by computeHashes (a component's type:
    std::vector<Hash> minimal;           // the component's hash)
    std::vector<int32_t> componentOf;    // per type: its component, -1 when it is in no cycle
    std::vector<Component> components;
};

// The hashed references of a type (base, discriminator, alias target or element first, then the
// members), in the order a walk over the type meets them.
std::vector<int32_t> refsOf(const Type &t);
// The strongly connected components of the bundle's reference graph (Tarjan's algorithm, without
// recursion), dependencies first; the walk starts at the root, then takes the types in order. Each
// component lists its types in the order the walk reached them.
std::vector<std::vector<int32_t>> stronglyConnected(const Bundle &bundle);
// Whether every cycle of the references passes through a member of a structure or union (a type
// that is its own base or alias target, or a collection type holding itself, describes no type).
bool cyclesPassThroughMembers(const Bundle &bundle);
// Orders the types (components dependencies first, a component's types by name), merges types
// that turn out identical, finds the components and fills every hash. The references must pass
// cyclesPassThroughMembers. False on no memory.
bool computeHashes(Bundle &bundle);
// Whether the identifier is fully descriptive (the same in both forms).
bool fullyDescriptive(const Bundle &bundle, const Ti &ti);

// XCDR2 little-endian writer; with a NULL buffer it only counts.
class Writer {
public:
    Writer(uint8_t *buffer, uint32_t capacity, uint32_t origin = 0)
        : buffer_(buffer), capacity_(capacity), pos_(origin) {}
    uint32_t pos() const { return pos_; }
    bool ok() const { return ok_; }
    // References to the types of this component are written with an all-zero hash (while the
    // component's own hash is computed); -1: none.
    void zeroComponent(int32_t component) { zeroComponent_ = component; }
    int32_t zeroComponent() const { return zeroComponent_; }
    void align(uint32_t a);
    void u8(uint8_t v) { raw(&v, 1); }
    void u16(uint16_t v) { align(2); uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)}; raw(b, 2); }
    void u32(uint32_t v)
    {
        align(4);
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        raw(b, 4);
    }
    void raw(const uint8_t *bytes, uint32_t n);
    void string(const std::string &s);
    // DHEADER: reserve, then patch with the length of what followed.
    uint32_t beginDelimited() { align(4); uint32_t at = pos_; u32(0); return at; }
    void endDelimited(uint32_t at);

private:
    uint8_t *buffer_;
    uint32_t capacity_;
    uint32_t pos_;
    uint32_t start_ = pos_;
    bool ok_ = true;
    int32_t zeroComponent_ = -1;
};

// Writers of the XTypes structures in one form (EK_MINIMAL or EK_COMPLETE); the hashes of the
// types referred to must have been computed.
void writeTi(Writer &w, const Bundle &bundle, const Ti &ti, uint8_t form);
void writeTypeObject(Writer &w, const Bundle &bundle, size_t index, uint8_t form);
void writeBundle(Writer &w, const Bundle &bundle);
// Reads a bundle (serialized form of cdr_typeobject.h) from bytes; false on any malformed field.
bool readBundle(const uint8_t *bytes, uint32_t length, Bundle &bundle);

// Building from and converting to TypeCodes.
bool buildFromTypeCode(const VOXCdrTypeCode *tc, Bundle &bundle);
VOXCdrTypeCode *convertToTypeCode(const Bundle &bundle);

// Assignability (self is-assignable-from other) on the minimal forms.
bool isAssignable(const Bundle &self, const Bundle &other, const VOXCdrTypeObjectAssignabilityProperty &property);

}  // namespace vox::xtypes

#endif

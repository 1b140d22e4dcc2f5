/* A type plug-in for tests, built for any TypeCode from the core's interpreted operations, so that
 * topics, writers and readers can run with real types before generated types exist.
 *
 * Samples have the native C layout of the TypeCode: primitives and enumerations at their natural
 * alignment, strings as `char *` (never NULL in a sample the plug-in creates), nested structures
 * and arrays inline, optional members as pointers (NULL: absent). A TypeCode without sample
 * access information gets that layout from TestType (and loses it again when the TestType goes);
 * one that has it (a hand-built or generated type) keeps its own. Sequences, unions and value
 * types with a base are not laid out here (TestType::valid() is then false).
 *
 * Every slot the core uses is filled: participant and endpoint attach/detach, create, delete and
 * copy of samples, serialize/deserialize (with the encapsulation header), sizes, key hash, key
 * kind (2 for a keyed type, 0 otherwise), key serialization, instance_to_key/key_to_instance. */
#ifndef redevadi_tests_test_type_plugin_h
#define redevadi_tests_test_type_plugin_h

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cdr/cdr_interpreter.h"
#include "cdr/cdr_typecode.h"
#include "dave/type/dave_type_plugin.h"
#include "dave/common/dave_types.h"

namespace testsupport {

class TestType {
public:
    // `typeName` names the type in the plug-in (slot 42); `typeCode` must outlive the TestType.
    TestType(VOXCdrTypeCode *typeCode, const char *typeName);
    ~TestType();
    TestType(const TestType &) = delete;
    TestType &operator=(const TestType &) = delete;

    // False when the TypeCode cannot be laid out or the interpreter refuses it.
    bool valid() const { return valid_; }
    bool keyed() const { return keyed_; }
    const char *typeName() const { return typeName_.c_str(); }
    // The plug-in table to register (DAVEParticipant_registerType copies it).
    const DAVETypePlugin *plugin() const { return &plugin_; }
    VOXCdrTypeCode *typeCode() const { return typeCode_; }
    uint32_t sampleSize() const;

    // Samples outside any endpoint (the same operations the plug-in slots run).
    void *createSample() const;
    void deleteSample(void *sample) const;
    // Address of the member `name` (a top-level member) inside `sample`, or NULL.
    void *member(void *sample, const char *name) const;
    const void *member(const void *sample, const char *name) const;
    // Sets a string member (frees the old text).
    bool setString(void *sample, const char *name, const char *text) const;

    // Serializes `sample` with its encapsulation header into `out` (XCDR1 little-endian id 1 by
    // default); false on failure.
    bool serialize(const void *sample, std::vector<char> *out, uint16_t encapsulationId = 1) const;
    bool deserialize(const char *data, uint32_t length, void *sample) const;
    // Reads a serialized key (header first) into the key members of `sample`.
    bool deserializeKey(const char *data, uint32_t length, void *sample) const;
    // Key hash of a sample (16 octets).
    bool keyHash(const void *sample, uint8_t out[16], uint16_t encapsulationId = 1) const;
    // The key-only payload of `sample` (header first, the type's encapsulation of the family of
    // `encapsulationId`), as dispose and unregister carry it.
    bool serializeKey(const void *sample, std::vector<char> *out, uint16_t encapsulationId = 1) const;

private:
    bool layOut(VOXCdrTypeCode *tc, int depth);

    VOXCdrTypeCode *typeCode_;
    std::string typeName_;
    DAVETypePlugin plugin_ {};
    bool valid_ = false;
    bool keyed_ = false;
    VOXXCdrInterpreterPrograms programs_ {};
    // Sample access records this TestType added (removed from their TypeCodes at destruction).
    std::vector<VOXCdrTypeCode *> laidOut_;
};

}  // namespace testsupport

#endif

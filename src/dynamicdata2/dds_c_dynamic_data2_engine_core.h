/* What the files of the dynamic data engine share: the engine record, the locator of members
 * (Engine, Place), the member index and the helpers each of the engine's files uses. The engine
 * files are dds_c_dynamic_data2_{engine,path,checks,access,union,sequences,members,views,lifecycle,
 * cdr,buffer,equal}.cpp; nothing else includes this header.
 *
 * Storage kinds of a member slot, as laid out: a text slot (string, wide string) holds a reference
 * to the characters; a sequence slot holds a sequence member record, or for an optional sequence a
 * reference to one; any other optional member's slot holds a reference to its value; every other
 * member is inline. The interpreter callbacks and the engine reach them the same way. */
#ifndef dynamicdata2_dds_c_dynamic_data2_engine_core_h
#define dynamicdata2_dds_c_dynamic_data2_engine_core_h

#include "dynamicdata2/dds_c_dynamic_data2_engine_impl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cdr/cdr_interpreter.h"
#include "cdr/cdr_stream.h"
#include "cdr/cdr_typecode.h"
#include "common/dds_log.h"
#include "common/dds_log_templates_dynamicdata.h"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_string.h"
#include "dynamicdata2/dds_c_dynamic_data2_interpreter_impl.h"
#include "redevadi/dynamicdata2/dds_c_dynamic_data2_layout.h"
#include "redevadi/dynamicdata2/dds_c_dynamic_data2_sequence_member.h"
#include "redevadi/typecode/dds_c_typecode_factory.h"
#include "zizo/zizo_inline_memory.h"

struct DDS_DynamicData2 {
    const DDS_TypeCode *_userType;
    DDS_TypeCode *_copy;              // the private copy, laid out
    DDS_TypeCode *_type;              // the copy with aliases followed
    ZIZOInlineMemory *_memoryManager;
    char *_value;
    VOXXCdrInterpreterPrograms _programs;
    DDS_DynamicDataProperty_t _property;
    DDS_DynamicData2MemoryContext _memoryContext;
    const char *_cdr;                 // CDR form: the caller's encapsulated sample (not owned)
    DDS_UnsignedLong _cdrSize;
    bool _readerOwned;                // a reader's received sample: its storage cannot be replaced
    void *_memberIndex;               // structure members by name, per type node (made on first use)
    /* Binding of a member to another object (a view): the view's type nodes, memory manager and
     * values are its parent's (the type nodes of the parent's copy, the member's storage in the
     * parent's memory); it owns only its programs and member index. */
    DDS_DynamicData2 *_parent;        // view: the object whose member it is bound to
    DDS_DynamicData2 *_boundView;     // parent: the view bound to one of its members
    DDS_DynamicDataMemberId _boundMemberId;
    bool _hasPrograms;                // _programs were made (a view of a collection may have none)
    bool _written;                    // view: written since it was bound
    bool _deleteWhenUnbound;          // parent: its owner let go of it while a member was bound
    // What a view that was never written gives back when it is unbound: an optional member that
    // binding created (_undoMember set) is made absent again, a sequence that binding grew gets its
    // length back.
    const DDS_TypeCodeMember *_undoMember;
    char *_undoContainer;
    uint32_t _undoOffset;
    DDS_TypeCode *_undoType;
    DDS_DynamicData2SequenceMember *_undoSequence;
    uint32_t _undoLength;
    // Until the first write, what binding made is not part of the parent's sample: a sequence keeps
    // its length (the element is made past it, up to _grownLength) and an optional member's
    // reference slot stays empty (the reference is kept in _hiddenReference).
    uint32_t _grownLength;
    uint32_t _hiddenReference;
    bool _hidden;
    // During a write through a member path that grew sequences to reach an element: the locator
    // (Engine) of the operation, which keeps their old lengths until finishComplexPathResolution
    // (the write was taken) or clearCache (it was not). NULL otherwise.
    void *_pathGrowth;
};

/* The engine's shared helpers. The C operations stay outside this namespace, or carry
 * DDSCDllExport on their definition where they sit in it: gcc gives a C function defined inside a
 * namespace hidden visibility whatever its declaration said. */
namespace dds_dynamic_data2 {

constexpr int kMaxDepth = 100;
constexpr size_t kMaxPathSteps = 100;
// What resolving a member name, id or path step that the type does not have gives: NO_DATA, which a
// getter returns as it is and a setter turns into ERROR (locateFailed), as for a member the type
// has but the sample does not hold (an unset optional member, an element past the length).
constexpr DDS_ReturnCode_t kNoSuchMember = DDS_RETCODE_NO_DATA;

using TC = DDS_TypeCode;

// The interpreter context of one call over the engine's memory.
struct CallContext {
    VOXXCdrProgramContext program;
    explicit CallContext(const DDS_DynamicData2 *self)
    {
        DDS_DynamicData2Interpreter_initializeContext(
                &program, const_cast<DDS_DynamicData2MemoryContext *>(&self->_memoryContext));
    }
};

/* Members of a structure or value type in id order (base members first). */
struct MemberRef {
    TC *declaring;
    uint32_t index;
};

/* The members of each structure node of the engine's type in id order with a look-up by name,
 * built the first time a member of that node is named: naming a member costs a hash look-up, not
 * a walk of the member list (filling a type of many members from JSON stays linear). The nodes
 * belong to the engine's own copy of the type, which lives as long as the cache. */
struct MemberIndex {
    std::vector<MemberRef> members;
    std::unordered_map<std::string_view, size_t> byName;
};
using MemberIndexCache = std::unordered_map<const TC *, MemberIndex>;

/* The place of a member: everything needed to read, create or write its value. */
struct Place {
    TC *owner = nullptr;                      // the container type
    TC *type = nullptr;                       // the member type, aliases followed
    char *container = nullptr;                // value address of the container (element buffer of a sequence)
    uint32_t offset = 0;                      // of the member's slot in the container
    const DDS_TypeCodeMember *member = nullptr;  // structure or union member; NULL for an element
    DDS_DynamicDataMemberId id = 0;
    const char *name = nullptr;
    bool optional = false;                    // an optional structure member
    bool branch = false;                      // a union member
    bool selected = true;                     // a union member the discriminator selects
    bool sameMember = true;                   // ... or another label of the member it selects
    int32_t memberIndex = -1;                 // union member index
    DDS_Long label = 0;                       // union: the discriminator value to set
    DDS_DynamicData2SequenceMember *sequence = nullptr;  // an element's sequence
    uint32_t elementIndex = 0;
    bool absent = false;                      // reached through a path step the sample does not hold
};

/* A sequence that a member path grew to reach one of its elements: it keeps `oldLength` until the
 * write through the path succeeded (DDS_DynamicData2_finishComplexPathResolution), and is cut back
 * to it when the write is refused or fails. */
struct PathGrowth {
    DDS_DynamicData2SequenceMember *sequence;
    TC *type;
    uint32_t oldLength;
    uint32_t newLength;
};

class Engine {
public:
    explicit Engine(const DDS_DynamicData2 *self) : self_(const_cast<DDS_DynamicData2 *>(self)), ctx_(self) {}
    // Gives back what a path grew for a write that did not finish (see PathGrowth).
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    // With `typeOnly`, a path is followed through the type where the sample holds no value (an
    // element past a sequence's length, an unset optional member, an unselected union member):
    // the place is then marked absent.
    DDS_ReturnCode_t locate(const char *name, DDS_DynamicDataMemberId id, bool create, Place *out,
                            bool typeOnly = false);
    // The value address of a place (NULL: absent), created when asked.
    char *valueOf(const Place &place, bool create);
    DDS_DynamicData2SequenceMember *sequenceOf(const Place &place, bool create);
    DDS_ReturnCode_t select(Place &place);
    bool programsFor(TC *node, VOXXCdrInterpreterPrograms *programs);
    void finalizeValue(TC *node, char *value);
    bool ensureElements(DDS_DynamicData2SequenceMember *seq, TC *seqType, uint32_t length);
    // Drops the elements from `length` on, giving back what they hold (nothing when not longer).
    void shorten(DDS_DynamicData2SequenceMember *seq, TC *seqType, uint32_t length);
    VOXXCdrProgramContext *context() { return &ctx_.program; }
    DDS_DynamicData2 *self() { return self_; }
    // The public operation on whose behalf the member lookups log (their lines name it).
    void setOperation(const char *operation) { operation_ = operation; }
    const char *operation(const char *fallback) const { return operation_ != nullptr ? operation_ : fallback; }
    // The member is asked for by its index (id = index + 1): a miss names the index.
    void askByIndex() { byIndex_ = true; }
    // Path resolution (DDS_DynamicData2_resolveComplexPath): one step from a container, the value
    // of a reached place for the next step, and the record of a sequence grown on the way.
    DDS_ReturnCode_t stepFrom(TC *ownerType, char *ownerValue, DDS_DynamicData2SequenceMember *seq, const char *name,
                              DDS_DynamicDataMemberId id, bool create, Place *out)
    {
        return step(ownerType, ownerValue, seq, name, id, create, out);
    }
    void noteGrowth(const PathGrowth &growth);
    // After the write: the sequences keep their new lengths, or (giveBack) get their old ones
    // back with the elements made released.
    void keepGrowth();
    void giveBackGrowth(bool giveBack);
    void markAbsent() { absent_ = true; }
    bool absent() const { return absent_; }

private:
    DDS_ReturnCode_t step(TC *ownerType, char *ownerValue, DDS_DynamicData2SequenceMember *seq, const char *name,
                          DDS_DynamicDataMemberId id, bool create, Place *out);
    DDS_DynamicData2 *self_;
    CallContext ctx_;
    const char *operation_ = nullptr;
    bool absent_ = false;  // resolving through the type below a value the sample does not hold
    bool byIndex_ = false;
    std::vector<PathGrowth> grown_;  // sequences a path grew for a write not yet finished
};

/* The helpers the engine's files share, each defined in the file of its concern. */
DDS_TCKind kindOf(const TC *tc);
TC *resolve(TC *tc);
bool isText(DDS_TCKind kind);
uint32_t primitiveWidth(DDS_TCKind kind);
uint32_t slotSize(const TC *tc);
bool isAggregate(DDS_TCKind kind);
bool isUnbounded(uint32_t bound);
const char *typeName(const TC *tc);
bool flatten(TC *tc, std::vector<MemberRef> &out, int depth = 0);
uint32_t discriminatorWidth(const TC *unionType);
int64_t readDiscriminator(const TC *unionType, const char *value);
void writeDiscriminator(const TC *unionType, char *value, DDS_Long label);
uint64_t widthMask(uint32_t width);
int32_t labelAt(const DDS_TypeCodeMember &m, uint32_t i);
int32_t selectedBy(const TC *u, int64_t value);
bool discriminatorInRange(const TC *u, DDS_Long value);
DDS_Long labelFor(const TC *u, int32_t index);
DDS_Long initialDiscriminator(const TC *u);
uint32_t branchOffset(const TC *u);
int64_t annotationInteger(const VOXXCdrAnnotationValue &a);
double annotationReal(const VOXXCdrAnnotationValue &a);
void applyDefault(const VOXXCdrAnnotationValue *a, TC *type, char *slot, VOXXCdrProgramContext *ctx);
void initializeValue(TC *tc, char *value, int depth, VOXXCdrProgramContext *ctx = nullptr);
void initializeMemberValue(const DDS_TypeCodeMember &m, char *slot, int depth, VOXXCdrProgramContext *ctx);
const MemberIndex *memberIndexOf(DDS_DynamicData2 *self, TC *tc);
void unhide(DDS_DynamicData2 *view);
bool uncommittedView(const DDS_DynamicData2 *self);
DDS_ReturnCode_t multiIndex(const TC *array, const std::vector<int64_t> &indexes, uint32_t base,
                            DDS_DynamicDataMemberId *id);
bool inCdrForm(const DDS_DynamicData2 *self, const char *function);
bool checkSelf(const DDS_DynamicData2 *self, DDS_DynamicDataMemberId id, const char *function,
               const char *idName = "member_id");
bool hasBoundView(const DDS_DynamicData2 *self, const char *function, const char *what = "self");
bool isView(const DDS_DynamicData2 *self, const char *function, const char *what = "self");
bool collectionAtTop(const DDS_DynamicData2 *self, const char *function);
bool noPrograms(const DDS_DynamicData2 *self, const char *function);
bool readable(DDS_TCKind stored, DDS_TCKind requested);
bool signedPartner(DDS_TCKind stored, DDS_TCKind requested);
bool isEnumerator(const TC *enumType, DDS_Long value);
DDS_ReturnCode_t refuseMemberType(DDS_TCKind stored, const char *function);
void logConversionRefused(DDS_TCKind stored, DDS_TCKind requested, const char *function, bool set, bool collection);
DDS_DynamicDataMemberInfo memberKinds(const TC *type);
bool elementAccepts(DDS_TCKind element, DDS_TCKind requested, bool signedBinding);
DDS_ReturnCode_t refuseKind(DDS_TCKind stored, DDS_TCKind requested, const char *function);
DDS_ReturnCode_t locateFailed(DDS_ReturnCode_t rc, bool set, const char *function);
DDS_ReturnCode_t checkWrite(const DDS_DynamicData2 *self, DDS_DynamicDataMemberId id, const char *function,
                            const char *idName = "member_id");
DDS_ReturnCode_t checkRead(const DDS_DynamicData2 *self, DDS_DynamicDataMemberId id, const char *function,
                           const void *out = nullptr, const char *what = nullptr, const char *idName = "member_id");
DDS_ReturnCode_t locateMember(Engine &e, const char *name, DDS_DynamicDataMemberId id, bool set, Place *place,
                              const char *function);
DDS_ReturnCode_t refuseLength(const char *function);
char *writableValue(Engine &e, Place &place, const char *function);
char *storedValue(Engine &e, const Place &place);
DDS_ReturnCode_t setPrimitive(DDS_DynamicData2 *self, const char *name, DDS_DynamicDataMemberId id,
                              DDS_TCKind requested, const void *value, const char *function,
                              bool signedBinding = false);
DDS_ReturnCode_t getPrimitive(const DDS_DynamicData2 *self, void *out, const char *name, DDS_DynamicDataMemberId id,
                              DDS_TCKind requested, const char *function, bool signedBinding = false);
DDS_ReturnCode_t checkCollection(const TC *type, DDS_TCKind requested, bool signedBinding, bool set,
                                 const char *function);
DDS_ReturnCode_t setCollection(DDS_DynamicData2 *self, const char *name, DDS_DynamicDataMemberId id,
                               DDS_TCKind requested, DDS_UnsignedLong length, const void *values, const char *function,
                               bool signedBinding = false);
DDS_ReturnCode_t getCollection(const DDS_DynamicData2 *self, void *values, DDS_UnsignedLong *length,
                               const char *name, DDS_DynamicDataMemberId id, DDS_TCKind requested,
                               const char *function, bool signedBinding = false, bool quietWhenShort = false);
size_t textUnits(const void *text, bool wide);
DDS_ReturnCode_t setText(DDS_DynamicData2 *self, const char *name, DDS_DynamicDataMemberId id, const void *text,
                         bool wide, const char *function);
DDS_ReturnCode_t getText(const DDS_DynamicData2 *self, void **value, DDS_UnsignedLong *size, const char *name,
                         DDS_DynamicDataMemberId id, bool wide, const char *function, bool loan = false);
bool ownNodes(const char *function, TC *tc, std::vector<TC *> &visited, int depth);
bool referencesReachable(const TC *tc, std::vector<const TC *> &visited, int depth);
void destroyCopy(DDS_DynamicData2 *self);
bool isXcdr2(uint16_t id);
bool validEncapsulation(uint16_t id);
uint16_t encapsulationFor(const TC *type, uint16_t id);
DDS_ReturnCode_t serializeValue(Engine &e, TC *node, const char *value, uint16_t encapsulation, std::vector<char> &out);
DDS_ReturnCode_t deserializeValue(Engine &e, TC *node, char *value, const char *buffer, uint32_t length,
                                  bool keyOnly = false);
uint16_t cdrHeaderOf(const DDS_DynamicData2 *self);
void releaseContent(DDS_DynamicData2 *self);
void releaseOptional(Engine &e, TC *type, char *container, uint32_t offset, const DDS_TypeCodeMember *member,
                     char *value);
void detachView(DDS_DynamicData2 *view);
DDS_ReturnCode_t bindView(DDS_DynamicData2 *self, DDS_DynamicData2 *value, const char *member_name,
                          DDS_DynamicDataMemberId member_id, bool bindAbsent);
ZIZOInlineMemory *newManager(const DDS_DynamicData2 *self, void *storage, DDS_UnsignedLong size);
const void *managerAddressIn(const void *storage);

}  // namespace dds_dynamic_data2

#endif

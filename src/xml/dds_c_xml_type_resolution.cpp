// The symbols of names not defined yet and the types container (types, type_library and the root's
// holder) that records them and resolves them, pass after pass, when the container closes.
#include "xml/dds_c_xml_typecode.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cdr/cdr_md5.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_utility.h"
#include "xml/dds_c_xml_converters.h"
#include "xml/dds_c_xml_parser.h"
#include "xml/dds_c_xml_typecode_impl.hpp"
#include "typecode/typecode_impl.h"

namespace {

// ---- Resolution --------------------------------------------------------------------------------

void unlinkSymbol(DDS_XMLSymbol *symbol)
{
    // A symbol without a list counts as already unlinked, so calling this twice on the same symbol
    // does nothing the second time.
    DDS_XMLSymbolList *list = symbol->list;
    if (list == nullptr) {
        return;
    }
    // With no neighbour on one side, the symbol is that end of the list, so the list's own first
    // or last pointer moves instead of a neighbour's.
    if (symbol->prev != nullptr) {
        symbol->prev->next = symbol->next;
    } else {
        list->first = symbol->next;
    }
    if (symbol->next != nullptr) {
        symbol->next->prev = symbol->prev;
    } else {
        list->last = symbol->prev;
    }
    // The count has to follow the links exactly: resolveSymbols loops while it is above zero and
    // on_end_tag reads it to decide whether there is work.
    --list->count;
    symbol->list = nullptr;
    symbol->next = nullptr;
    symbol->prev = nullptr;
}

// What one attempt at a symbol tells resolveSymbols: Resolved unlinks and frees it, Kept leaves it
// in the list for another pass, Error stops everything and empties the list.
enum class Outcome { Resolved, Kept, Error };

// Name under which the helpers below log, since they all run on behalf of the end tag handler and
// not as entry points of their own.
const char *const RESOLVE = "DDS_XMLTypes_on_end_tag";

// The type slot a type symbol replaces: through sequences and arrays to their element type.
DDS_TypeCode **typeSlot(DDS_TypeCode **slot)
{
    // At most two levels are entered, and the second only if it is a sequence. For an array of
    // sequences of T, step 0 passes the array, step 1 the sequence, and the slot of T comes back.
    // The address of the slot is returned, not the type, so that the caller can overwrite it in
    // place.
    for (int i = 0; i < 2 && slot != nullptr && *slot != nullptr; ++i) {
        const DDS_TCKind kind = DDS_TypeCode_kind(*slot, nullptr);
        if (kind != DDS_TK_SEQUENCE && kind != DDS_TK_ARRAY) {
            break;
        }
        if (i == 1 && kind != DDS_TK_SEQUENCE) {
            break;
        }
        slot = DDS_TypeCode_content_type_reference(*slot, nullptr);
    }
    return slot;
}

// Numbers the members again once the base type is known. The caller must first set last_member_id
// to the base's last id, because counting goes on from there. With a last id of 4 and three
// members of which the second has the explicit id 10, the ids become 5, 10 and 11.
void renumberMembers(DDS_XMLTypeCode *owner)
{
    DDS_TypeCode *tc = owner->type_code;
    for (DDS_UnsignedLong i = 0; i < tc->_memberCount; ++i) {
        DDS_TypeCodeMember &member = tc->_members[i];
        // The capacity is tested before the array is read; a member beyond it has no entry in
        // explicit_ids and is numbered automatically.
        if (static_cast<DDS_Long>(i) < owner->explicit_id_capacity && owner->explicit_ids[i]) {
            owner->last_member_id = member._id;
        } else {
            member._id = ++owner->last_member_id;
        }
    }
}

// Looks the name up from the owner's position, validates what it finds and puts a clone of that
// type into the slot of the owner's typecode that the symbol stands for. Nothing in the owner's
// typecode changes until the lookup, the validation and the clone have all succeeded.
Outcome resolveTypeSymbol(DDS_XMLSymbol *symbol, DDS_XMLContext *context)
{
    DDS_XMLObject *found = VOXXMLObject_lookUp(symbol->owner, symbol->text);
    // A missing name is an error at once, without waiting for another pass: passes only complete
    // types that exist already, they do not define new names.
    if (found == nullptr) {
        symbol->report(symbol);
        return Outcome::Error;
    }
    // Must be set before validate, which reads it. It also stays on a kept symbol, where
    // heldByValueCycle uses it instead of a second lookup.
    symbol->resolved = found;
    // Cloning a type that still has symbols of its own would copy its placeholders, and later
    // passes would fill in the original but not the copy, so the symbol waits. The tag is tested
    // first because only a type element may be cast to DDS_XMLTypeCode; anything else goes on to
    // validate.
    if (DDS_XMLTypeCode_is_type_tag(found->tagName) &&
        DDS_XMLTypeCode_has_unresolved_symbols(reinterpret_cast<DDS_XMLTypeCode *>(found))) {
        return Outcome::Kept;
    }
    // No message here, since the validate callbacks in this code log their own reason before they
    // return false.
    if (!symbol->validate(symbol)) {
        return Outcome::Error;
    }
    // The owner of this kind is a const element, not a type, so it has to be handled before the
    // cast to DDS_XMLTypeCode below. There is no slot to fill: the named type being known is
    // enough, and the expression is then evaluated if it is marked evaluable.
    if (symbol->kind == DDS_XML_SYMBOL_CONSTANT_TYPE) {
        auto *constant = reinterpret_cast<DDS_XMLConst *>(symbol->owner);
        if (constant->evaluable) {
            const int rc = DDS_XMLObject_evaluate_expression(symbol->owner, &constant->value, constant->expression,
                                                             1, symbol->line, context);
            if (rc != DDS_EXPRESSION_RESULT_OK) {
                DDSLog_exceptionFor(RESOLVE, DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_s,
                                    "error evaluating const expression");
                return Outcome::Error;
            }
        }
        return Outcome::Resolved;
    }
    auto *owner = reinterpret_cast<DDS_XMLTypeCode *>(symbol->owner);
    auto *resolved = reinterpret_cast<DDS_XMLTypeCode *>(found);
    // A refusal here ends the resolution while the owner's typecode is still untouched.
    if (!ddsxml::nestType(owner, found, symbol->line)) {
        return Outcome::Error;
    }
    DDS_TypeCode *tc = owner->type_code;
    DDS_TypeCode **slot = nullptr;
    // Discriminator and base each have a slot of their own. An alias has a single content type,
    // and every other symbol reaches its slot through member_index. The last two go through
    // typeSlot, so that in a sequence or array only the element type is replaced and the
    // collection around it stays.
    if (symbol->kind == DDS_XML_SYMBOL_DISCRIMINATOR_TYPE) {
        slot = DDS_TypeCode_discriminator_type_reference(tc, nullptr);
    } else if (symbol->kind == DDS_XML_SYMBOL_BASE_TYPE) {
        slot = DDS_TypeCode_concrete_base_type_reference(tc, nullptr);
    } else if (DDS_TypeCode_kind(tc, nullptr) == DDS_TK_ALIAS) {
        slot = typeSlot(DDS_TypeCode_content_type_reference(tc, nullptr));
        // The alias takes over the last member id of the type it names along with its content.
        owner->last_member_id = resolved->last_member_id;
    } else {
        slot = typeSlot(DDS_TypeCode_member_type_reference(tc, static_cast<DDS_UnsignedLong>(symbol->member_index),
                                                           nullptr));
    }
    if (slot == nullptr) {
        DDSLog_exceptionFor(RESOLVE, DDS_SUBMODULE_MASK_XML, VOX_LOG_GET_FAILURE_s, "member type reference");
        return Outcome::Error;
    }
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    // The clone is made before the old content of the slot is deleted, so a failed clone leaves
    // the owner's typecode as it was. It comes from the owner's factory, the same one that deletes
    // replaced types below.
    DDS_TypeCode *clone = DDS_TypeCodeFactory_clone_tc(owner->factory, resolved->type_code, &ex);
    if (clone == nullptr) {
        DDSLog_exceptionFor(RESOLVE, DDS_SUBMODULE_MASK_XML, VOX_LOG_CREATION_FAILURE_s, "typecode");
        return Outcome::Error;
    }
    // Builtin typecodes and the unresolved placeholder are shared objects that do not belong to
    // this slot, so they are overwritten but not deleted.
    if (symbol->kind != DDS_XML_SYMBOL_DISCRIMINATOR_TYPE && *slot != nullptr &&
        !DDS_TypeCodeFactory_is_builtin_typecodeI(*slot) && *slot != VOX_UnresolvedType_get_typecode()) {
        DDS_TypeCodeFactory_delete_tc(owner->factory, *slot, nullptr);
    }
    *slot = clone;
    // A derived type's automatic ids follow those of its base. They could not be final while the
    // base was unknown, so the base's last id is taken over first and the members are then
    // numbered from it.
    if (symbol->kind == DDS_XML_SYMBOL_BASE_TYPE) {
        owner->last_member_id = resolved->last_member_id;
        renumberMembers(owner);
    }
    return Outcome::Resolved;
}

// Evaluates an expression and stores the result where the symbol's indexes point: a const's value,
// a union label, an array dimension, or a string or sequence length. Before the final pass a
// failed evaluation only means Kept, because a later pass may find more constants known; in the
// final pass it is an error.
Outcome resolveExpression(DDS_XMLSymbol *symbol, bool finalPass, DDS_XMLContext *context)
{
    // A const is evaluated straight into its own value and has no typecode, so it must be dealt
    // with before the cast to DDS_XMLTypeCode. Its resolved flag is set only after a successful
    // evaluation.
    if (ddsxml::tagIs(symbol->owner, "const")) {
        auto *constant = reinterpret_cast<DDS_XMLConst *>(symbol->owner);
        const int rc = DDS_XMLObject_evaluate_expression(symbol->owner, &constant->value, constant->expression,
                                                         finalPass ? 1 : 0, symbol->line, context);
        if (rc == DDS_EXPRESSION_RESULT_OK) {
            constant->resolved = 1;
            return Outcome::Resolved;
        }
        if (finalPass) {
            DDSLog_exceptionFor(RESOLVE, DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_s, "error evaluating const expression");
            return Outcome::Error;
        }
        return Outcome::Kept;
    }
    auto *owner = reinterpret_cast<DDS_XMLTypeCode *>(symbol->owner);
    DDS_TypeCode *tc = owner->type_code;
    if (tc == nullptr) {
        DDSLog_exceptionFor(RESOLVE, DDS_SUBMODULE_MASK_XML, VOX_LOG_GET_FAILURE_s, "member type");
        return Outcome::Error;
    }
    // DDS_XMLSymbol_new starts the indexes at -1, so an index of 0 or more says what the
    // expression is for. A label index wins over a dimension index; with neither set, the value is
    // a length.
    const bool dimension = symbol->label_index < 0 && symbol->dimension_index >= 0;
    DDS_ExpressionValue value;
    std::memset(&value, 0, sizeof(value));
    // The kind chosen here decides which member of the union is read afterwards: ull for a
    // dimension, ll for labels and lengths. It must therefore be set after the memset and before
    // the evaluation.
    value.kind = dimension ? DDS_TK_ULONGLONG : DDS_TK_LONGLONG;
    const int rc = DDS_XMLObject_evaluate_expression(symbol->owner, &value, symbol->text, finalPass ? 1 : 0,
                                                     symbol->line, context);
    if (rc != DDS_EXPRESSION_RESULT_OK) {
        if (finalPass) {
            DDSLog_exceptionFor(RESOLVE, DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_s, "error evaluating const expression");
            return Outcome::Error;
        }
        return Outcome::Kept;
    }
    if (symbol->label_index >= 0) {
        // Labels are stored as 32-bit signed values, so the 64-bit result is checked before it is
        // narrowed. 2147483647 and -2147483648 pass, while 2147483648 is reported as too large.
        if (value.value.ll > 2147483647LL || value.value.ll < -2147483648LL) {
            DDSLog_exceptionFor(RESOLVE, DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_INVALID_INT_VALUE_IN_EXPRESSION_ddsdd,
                                symbol->line, static_cast<int>(value.value.ll),
                                value.value.ll > 0 ? "large" : "small", -2147483647 - 1, 2147483647);
            return Outcome::Error;
        }
        DDS_Long *label = DDS_TypeCode_member_label_reference(tc, static_cast<DDS_UnsignedLong>(symbol->member_index),
                                                              static_cast<DDS_UnsignedLong>(symbol->label_index),
                                                              nullptr);
        if (label == nullptr) {
            DDSLog_exceptionFor(RESOLVE, DDS_SUBMODULE_MASK_XML, VOX_LOG_GET_FAILURE_s, "type member label");
            return Outcome::Error;
        }
        *label = static_cast<DDS_Long>(value.value.ll);
        return Outcome::Resolved;
    }
    // A negative member index means that the expression belongs to the content type of the owner
    // itself, otherwise to the type of that member.
    DDS_TypeCode *target = symbol->member_index < 0
                                   ? DDS_TypeCode_content_type(tc, nullptr)
                                   : DDS_TypeCode_member_type(tc, static_cast<DDS_UnsignedLong>(symbol->member_index),
                                                              nullptr);
    if (target == nullptr) {
        DDSLog_exceptionFor(RESOLVE, DDS_SUBMODULE_MASK_XML, VOX_LOG_GET_FAILURE_s,
                            symbol->member_index < 0 ? "content type" : "member type");
        return Outcome::Error;
    }
    // Dimensions are written to the array itself, so this has to come before the array is stepped
    // through below.
    if (dimension) {
        // A dimension must lie between 1 and 4294967295: 0 is reported as too small and 4294967296
        // as too large, before the cast to 32 bits could wrap it to 0.
        if (value.value.ull > 4294967295ULL || value.value.ull == 0) {
            DDSLog_exceptionFor(RESOLVE, DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_INVALID_UINT_VALUE_IN_EXPRESSION_dusuu,
                                symbol->line, static_cast<unsigned>(value.value.ull),
                                value.value.ull == 0 ? "small" : "large", 1u, 4294967295u);
            return Outcome::Error;
        }
        DDS_UnsignedLong *slot =
                DDS_TypeCode_array_dimension_reference(target, static_cast<DDS_UnsignedLong>(symbol->dimension_index),
                                                       nullptr);
        if (slot == nullptr) {
            DDSLog_exceptionFor(RESOLVE, DDS_SUBMODULE_MASK_XML, VOX_LOG_GET_FAILURE_s,
                                "type array dimension reference");
            return Outcome::Error;
        }
        *slot = static_cast<DDS_UnsignedLong>(value.value.ull);
        return Outcome::Resolved;
    }
    // A length never belongs to the array but to what it contains. For an array of sequences of
    // strings, a sequence bound stops at the sequence, and any other length goes one level
    // further, to the string.
    if (DDS_TypeCode_kind(target, nullptr) == DDS_TK_ARRAY) {
        target = DDS_TypeCode_content_type(target, nullptr);
    }
    if (target != nullptr && DDS_TypeCode_kind(target, nullptr) == DDS_TK_SEQUENCE &&
        symbol->item_kind != DDS_XML_SYMBOL_ITEM_SEQUENCE_BOUND) {
        target = DDS_TypeCode_content_type(target, nullptr);
    }
    DDS_UnsignedLong *length = target != nullptr ? DDS_TypeCode_length_reference(target, nullptr) : nullptr;
    if (length == nullptr) {
        DDSLog_exceptionFor(RESOLVE, DDS_SUBMODULE_MASK_XML, VOX_LOG_GET_FAILURE_s, "type length reference");
        return Outcome::Error;
    }
    // -1 is the one negative length allowed and stands for unbounded; it is replaced by the limit
    // that applies to the owner, one for sequences and another for strings. So 0 and 2147483647
    // are accepted, -2 is reported as too small and 2147483648 as too large.
    if (value.value.ll > 2147483647LL || (value.value.ll < 0 && value.value.ll != -1)) {
        DDSLog_exceptionFor(RESOLVE, DDS_SUBMODULE_MASK_XML,
                            VOXXML_LOG_PARSER_INVALID_INT_VALUE_IN_EXPRESSION_W_UNBOUNDED_ddsddd, symbol->line,
                            static_cast<int>(value.value.ll), value.value.ll > 0 ? "large" : "small", 0, 2147483647,
                            -1);
        return Outcome::Error;
    }
    *length = value.value.ll == -1 ? static_cast<DDS_UnsignedLong>(
                                             symbol->item_kind == DDS_XML_SYMBOL_ITEM_SEQUENCE_BOUND
                                                     ? ddsxml::unboundedSequenceLength(symbol->owner)
                                                     : ddsxml::unboundedStringLength(symbol->owner))
                                   : static_cast<DDS_UnsignedLong>(value.value.ll);
    return Outcome::Resolved;
}

// The typedefs that lie on a cycle of typedefs (each aliasing the next by name), among those the
// symbols left start from. Each typedef has one aliased name, so one walk per start, stopping at
// anything already walked, visits every typedef once.
std::unordered_set<const DDS_XMLObject *> typedefsOnCycles(DDS_XMLSymbolList *list)
{
    // OnPath marks a typedef met in the current walk, Done one from an earlier walk. Without the
    // difference, joining a chain already walked would look like coming back onto the current one.
    enum class Mark { OnPath, Done };
    std::unordered_map<const DDS_XMLObject *, Mark> marks;
    std::unordered_set<const DDS_XMLObject *> onCycle;
    std::vector<const DDS_XMLObject *> path;
    for (DDS_XMLSymbol *symbol = list->first; symbol != nullptr; symbol = symbol->next) {
        if (symbol->kind != DDS_XML_SYMBOL_MEMBER_TYPE) {
            continue;
        }
        path.clear();
        DDS_XMLObject *current = symbol->owner;
        // The walk ends at a name that is not found, at an element that is not a typedef, or at a
        // typedef already marked. The last condition is what makes it stop on a cycle.
        while (current != nullptr && ddsxml::tagIs(current, "typedef") && marks.count(current) == 0) {
            marks[current] = Mark::OnPath;
            path.push_back(current);
            const char *next = reinterpret_cast<DDS_XMLTypedef *>(current)->non_basic_type_name;
            current = next != nullptr ? VOXXMLObject_lookUp(current, next) : nullptr;
        }
        const auto reached = current != nullptr ? marks.find(current) : marks.end();
        if (reached != marks.end() && reached->second == Mark::OnPath) {
            // The walk came back onto itself: from there on, the path is a cycle.
            bool inCycle = false;
            // Only the part from the meeting point on is the cycle. If A names B, B names C and C
            // names B, the path is A, B, C and the walk stops at B: B and C are recorded, A merely
            // leads into the cycle and is not.
            for (const DDS_XMLObject *walked : path) {
                inCycle = inCycle || walked == current;
                if (inCycle) {
                    onCycle.insert(walked);
                }
            }
        }
        // Done only after the check above, which relies on the current path still being marked
        // OnPath.
        for (const DDS_XMLObject *walked : path) {
            marks[walked] = Mark::Done;
        }
    }
    return onCycle;
}

// The symbol's owner holds the named type by value: as its base, as its aliased type or in a
// member that is neither external nor a sequence (arrays hold their elements by value).
bool holdsByValue(const DDS_XMLSymbol *symbol)
{
    // A base is part of the derived object, so no look at the typecode is needed.
    if (symbol->kind == DDS_XML_SYMBOL_BASE_TYPE) {
        return true;
    }
    // Discriminator, constant and expression symbols do not hold the named type as content, and
    // the tag test keeps the cast below to type elements.
    if (symbol->kind != DDS_XML_SYMBOL_MEMBER_TYPE || !DDS_XMLTypeCode_is_type_tag(symbol->owner->tagName)) {
        return false;
    }
    DDS_TypeCode *tc = reinterpret_cast<DDS_XMLTypeCode *>(symbol->owner)->type_code;
    if (tc == nullptr) {
        return false;
    }
    const DDS_TypeCode *type = nullptr;
    if (DDS_TypeCode_kind(tc, nullptr) == DDS_TK_ALIAS) {
        if (tc->_isPointer) {
            return false;
        }
        type = DDS_TypeCode_content_type(tc, nullptr);
    } else {
        // The index is checked against the member count before it is used, which also covers the
        // -1 of a symbol that has no member.
        if (symbol->member_index < 0 || static_cast<DDS_UnsignedLong>(symbol->member_index) >= tc->_memberCount) {
            return false;
        }
        const DDS_TypeCodeMember &member = tc->_members[symbol->member_index];
        if (member._isPointer) {
            return false;
        }
        type = member._typeCode;
    }
    // Looks through up to two levels. A sequence at either level breaks the holding, as in an
    // array of sequences of T, while an array of T goes on to T and counts as held by value.
    for (int i = 0; i < 2 && type != nullptr; ++i) {
        const DDS_TCKind kind = DDS_TypeCode_kind(type, nullptr);
        if (kind == DDS_TK_SEQUENCE) {
            return false;
        }
        if (kind != DDS_TK_ARRAY) {
            break;
        }
        type = DDS_TypeCode_content_type(type, nullptr);
    }
    return true;
}

// A symbol on a cycle of by-value holdings among the symbols left, or NULL. Each owner's by-value
// symbols are the edges; an iterative depth-first walk visits each edge once.
const DDS_XMLSymbol *heldByValueCycle(DDS_XMLSymbolList *list)
{
    // Maps each owner to the symbols through which it holds other types. A type without an entry
    // has no by-value symbol left and is a dead end for the walk.
    std::unordered_map<const DDS_XMLObject *, std::vector<const DDS_XMLSymbol *>> edges;
    for (const DDS_XMLSymbol *symbol = list->first; symbol != nullptr; symbol = symbol->next) {
        if (holdsByValue(symbol)) {
            edges[symbol->owner].push_back(symbol);
        }
    }
    // Open means that the type is on the stack, so it holds, directly or through others, the type
    // being looked at. Done means that all its edges were followed without finding a cycle, so it
    // need not be entered again.
    enum class Mark { Open, Done };
    std::unordered_map<const DDS_XMLObject *, Mark> marks;
    struct Frame {
        const DDS_XMLObject *node;
        // Index of the next edge to follow, so that a type resumes where it left off once the
        // types above it on the stack are finished.
        std::size_t next;
    };
    for (const auto &start : edges) {
        if (marks.count(start.first) != 0) {
            continue;
        }
        std::vector<Frame> stack{{start.first, 0}};
        marks[start.first] = Mark::Open;
        while (!stack.empty()) {
            Frame &frame = stack.back();
            const auto found = edges.find(frame.node);
            if (found == edges.end() || frame.next >= found->second.size()) {
                marks[frame.node] = Mark::Done;
                stack.pop_back();
                continue;
            }
            // The index moves on before anything is pushed: push_back below may relocate the stack
            // and leave the frame reference dangling, so frame must not be used after it.
            const DDS_XMLSymbol *symbol = found->second[frame.next++];
            const DDS_XMLObject *target = symbol->resolved != nullptr ? symbol->resolved
                                                                      : VOXXMLObject_lookUp(symbol->owner, symbol->text);
            if (target == nullptr) {
                continue;
            }
            const auto mark = marks.find(target);
            if (mark == marks.end()) {
                marks[target] = Mark::Open;
                stack.push_back({target, 0});
            } else if (mark->second == Mark::Open) {
                // This edge leads back to a type still on the stack and closes the cycle. With A
                // holding B and B holding A, a walk from A returns B's symbol, whose line and
                // owner go into the message.
                return symbol;
            }
        }
    }
    // No cycle, so the recursion that is left is legal. If A has a sequence of B and B has a
    // member of type A, only the edge from B to A exists.
    return nullptr;
}

// Goes over the list until it is empty or no pass helps any more. If A names B and B names C, in
// that order and with C complete, the first pass keeps A's symbol and fills B, and the second
// fills A. On an error the context is marked and the whole list is dropped, so no half-treated
// symbols remain.
void resolveSymbols(DDS_XMLTypes *self, DDS_XMLContext *context)
{
    DDS_XMLSymbolList *list = &self->unresolved;
    bool finalPass = false;
    while (list->count > 0) {
        bool progress = false;
        for (DDS_XMLSymbol *symbol = list->first; symbol != nullptr;) {
            // Read in advance, because a resolved symbol is freed before the loop moves on.
            DDS_XMLSymbol *next = symbol->next;
            const Outcome outcome = symbol->kind == DDS_XML_SYMBOL_EXPRESSION
                                            ? resolveExpression(symbol, finalPass, context)
                                            : resolveTypeSymbol(symbol, context);
            if (outcome == Outcome::Error) {
                context->error = 1;
                DDS_XMLTypes_deleteUnresolvedSymbols(list);
                return;
            }
            if (outcome == Outcome::Resolved) {
                // Unlinking comes first: DDS_XMLSymbol_delete does not touch the list, and the
                // neighbours would keep pointers to freed memory.
                unlinkSymbol(symbol);
                DDS_XMLSymbol_delete(symbol);
                progress = true;
            }
            symbol = next;
        }
        if (finalPass) {
            break;
        }
        // A pass without progress is followed by exactly one more, in which expressions that still
        // fail are errors. The loop always ends, since each earlier pass removes at least one
        // symbol or leads to that last one.
        finalPass = !progress;
    }
    // A typedef that only leads back to itself can never be given a type.
    const std::unordered_set<const DDS_XMLObject *> cycles = typedefsOnCycles(list);
    // This check comes before the one for by-value holding because a cycle of typedefs may run
    // through a sequence, which that one does not follow, and because the message here is more
    // exact.
    for (DDS_XMLSymbol *symbol = list->first; symbol != nullptr && !cycles.empty(); symbol = symbol->next) {
        if (symbol->kind == DDS_XML_SYMBOL_MEMBER_TYPE && cycles.count(symbol->owner) != 0) {
            ddsxml::failedToParse(RESOLVE, "Parse error at line %d: typedef '%s' is part of a cycle of typedefs\n%s",
                          symbol->line, symbol->owner->name != nullptr ? symbol->owner->name : "", "");
            context->error = 1;
            DDS_XMLTypes_deleteUnresolvedSymbols(list);
            return;
        }
    }
    // What is left refers to types that keep placeholders: mutually recursive types, legal as long
    // as the recursion goes through a sequence or an external member somewhere. A type that holds
    // itself by value, through any number of others, has no finite size.
    if (const DDS_XMLSymbol *culprit = heldByValueCycle(list)) {
        ddsxml::failedToParse(RESOLVE, "Parse error at line %d: type '%s' holds itself by value (through its members or bases)\n%s",
                      culprit->line, culprit->owner->name != nullptr ? culprit->owner->name : "", "");
        context->error = 1;
        DDS_XMLTypes_deleteUnresolvedSymbols(list);
        return;
    }
}

}  // namespace

extern "C" {

// ---- Symbol callbacks --------------------------------------------------------------------------

DDS_Boolean DDS_XMLTypeCode_validateMemberTypeSymbol(DDS_XMLSymbol *symbol)
{
    // Relies on resolveTypeSymbol having stored the found element in resolved before calling.
    if (symbol == nullptr || symbol->resolved == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_XMLTypeCode_is_type_tag(symbol->resolved->tagName)) {
        ddsxml::failedToParse(__func__,
                      "Parse error at line %d: type '%s' is not a struct, enum, bitset, typedef, valuetype, "
                      "sparse_valuetype or union\n%s",
                      symbol->line, symbol->text, "");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Which bases are allowed depends on the owner's tag. A valuetype may derive from a valuetype or a
// struct, a sparse_valuetype only from another sparse_valuetype. For other owners just the last
// test applies, which refuses elements that are not types as well as enums, bitsets, typedefs and
// unions.
DDS_Boolean DDS_XMLTypeCode_validateBaseTypeSymbol(DDS_XMLSymbol *symbol)
{
    if (symbol == nullptr || symbol->resolved == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_XMLObject *base = symbol->resolved;
    if (ddsxml::tagIs(symbol->owner, "valuetype") && !ddsxml::tagIs(base, "valuetype") &&
        !ddsxml::tagIs(base, "struct")) {
        ddsxml::failedToParse(__func__, "Parse error at line %d: base type '%s' is not a valuetype\n%s", symbol->line,
                      symbol->text, "");
        return DDS_BOOLEAN_FALSE;
    }
    if (ddsxml::tagIs(symbol->owner, "sparse_valuetype") && !ddsxml::tagIs(base, "sparse_valuetype")) {
        ddsxml::failedToParse(__func__, "Parse error at line %d: base type '%s' is not a sparse_valuetype\n%s", symbol->line,
                      symbol->text, "");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_XMLTypeCode_is_type_tag(base->tagName) || ddsxml::tagIs(base, "enum") || ddsxml::tagIs(base, "bitset") ||
        ddsxml::tagIs(base, "typedef") || ddsxml::tagIs(base, "union")) {
        ddsxml::failedToParse(__func__, "Parse error at line %d: base type '%s' is not a valuetype\n%s", symbol->line,
                      symbol->text, "");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_XMLTypeCode_validateDiscriminatorTypeSymbol(DDS_XMLSymbol *symbol)
{
    if (symbol == nullptr || symbol->resolved == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // Judged by the tag of the named element alone, without looking at what a typedef aliases.
    if (!ddsxml::tagIs(symbol->resolved, "typedef") && !ddsxml::tagIs(symbol->resolved, "enum")) {
        ddsxml::failedToParse(__func__, "Parse error at line %d: type '%s' is not a valid discriminator type\n%s",
                      symbol->line, symbol->text, "");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Called when the lookup failed, before resolved is set for this attempt, so it may use only the
// symbol's text and line.
void DDS_XMLTypeCode_reportNotFoundTypeSymbol(DDS_XMLSymbol *symbol)
{
    if (symbol != nullptr) {
        ddsxml::failedToParse(__func__, "Parse error at line %d: type '%s' not found\n%s", symbol->line, symbol->text, "");
    }
}

// Creates a symbol that is not yet in any list: the caller links it and sets the indexes that
// apply. The owner is only referenced, the text is copied. On failure it returns null and, given a
// context, marks it as failed.
DDS_XMLSymbol *DDS_XMLSymbol_new(DDS_XMLSymbolKind kind, DDS_XMLObject *owner, const char *text,
                                 DDS_XMLSymbolValidateFunction validate, DDS_XMLSymbolReportFunction report,
                                 DDS_XMLContext *context)
{
    DDS_XMLSymbol *self = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self, DDS_XMLSymbol)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(DDS_XMLSymbol)));
        if (context != nullptr) {
            context->error = 1;
        }
        return nullptr;
    }
    self->kind = kind;
    self->owner = owner;
    self->validate = validate;
    self->report = report;
    // Kept now because errors are reported when the container closes, when the parser is well past
    // the element that used the name.
    self->line = ddsxml::lineOf(context);
    // -1 means that the index does not apply; the resolution code tests for negative values to
    // tell the uses of a symbol apart.
    self->member_index = -1;
    self->dimension_index = -1;
    self->label_index = -1;
    if (!ddsxml::copyText(&self->text, text != nullptr ? text : "")) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRING_d,
                         static_cast<int>(text != nullptr ? std::strlen(text) : 0));
        VOXOsapiHeap_freeStructure(self);
        if (context != nullptr) {
            context->error = 1;
        }
        return nullptr;
    }
    return self;
}

// Frees the symbol and its text, not the owner or the resolved element. A linked symbol must be
// unlinked first, as both callers in this code do.
void DDS_XMLSymbol_delete(DDS_XMLSymbol *self)
{
    if (self == nullptr) {
        return;
    }
    if (self->text != nullptr) {
        VOXOsapiHeap_freeString(self->text);
    }
    VOXOsapiHeap_freeStructure(self);
}

// ---- Types container ---------------------------------------------------------------------------

DDS_XMLSymbolList *DDS_XMLTypes_getUnresolvedSymbolsList(DDS_XMLObject *element)
{
    // The container is found from any element inside it; without one the result is null, which
    // callers have to expect.
    DDS_XMLObject *container = ddsxml::containerOf(element);
    return container != nullptr ? &reinterpret_cast<DDS_XMLTypes *>(container)->unresolved : nullptr;
}

DDS_XMLEnumList *DDS_XMLTypes_getEnumList(DDS_XMLObject *element)
{
    DDS_XMLObject *container = ddsxml::containerOf(element);
    return container != nullptr ? &reinterpret_cast<DDS_XMLTypes *>(container)->enums : nullptr;
}

void DDS_XMLTypes_deleteUnresolvedSymbols(DDS_XMLSymbolList *list)
{
    if (list == nullptr) {
        return;
    }
    // The loop moves on only because unlinkSymbol advances first. Every symbol in the list must
    // therefore have its list field set, since unlinkSymbol does nothing without it.
    while (list->first != nullptr) {
        DDS_XMLSymbol *symbol = list->first;
        unlinkSymbol(symbol);
        DDS_XMLSymbol_delete(symbol);
    }
}

DDS_XMLObject *DDS_XMLTypes_new(DDS_XMLExtensionClass *extension_class, DDS_XMLObject *parent, const char **attr,
                                DDS_XMLContext *context)
{
    DDS_XMLTypes *self = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self, DDS_XMLTypes)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(DDS_XMLTypes)));
        context->error = 1;
        return nullptr;
    }
    // If this fails the object was not set up, so only its memory is released, without
    // VOXXMLObject_finalize.
    if (!DDS_XMLObject_initialize(&self->base, extension_class, parent, VOXXMLHelper_getAttribute(attr, "name"),
                                  nullptr)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s, "XML types object");
        VOXOsapiHeap_freeStructure(self);
        context->error = 1;
        return nullptr;
    }
    // Callers get the base part; DDS_XMLTypes_delete and the end tag handler cast it back, which
    // needs base to stay the first field of DDS_XMLTypes.
    return &self->base;
}

// The symbols go; enums still linked (their elements are freed with the tree) lose their list.
static void releaseLists(DDS_XMLTypes *self)
{
    DDS_XMLTypes_deleteUnresolvedSymbols(&self->unresolved);
    // The enums are not owned here, so they are detached and not freed. Clearing their list
    // pointer keeps an enum that outlives the container from reaching into freed memory.
    for (DDS_XMLEnum *e = self->enums.first; e != nullptr;) {
        DDS_XMLEnum *next = e->next;
        e->list = nullptr;
        e->next = nullptr;
        e->prev = nullptr;
        e = next;
    }
    self->enums.first = nullptr;
    self->enums.last = nullptr;
    self->enums.count = 0;
}

void DDS_XMLTypes_delete(DDS_XMLObject *object)
{
    if (object == nullptr) {
        return;
    }
    auto *self = reinterpret_cast<DDS_XMLTypes *>(object);
    // The lists go while the container is still intact, before the base is finalized and the
    // memory holding the list heads is freed.
    releaseLists(self);
    VOXXMLObject_finalize(&self->base);
    VOXOsapiHeap_freeStructure(self);
}

// Makes a container that is not an element of the tree: its base is zeroed but not initialized. It
// must be released with DDS_XMLTypes_deleteDetached, which leaves out VOXXMLObject_finalize for
// that reason.
DDS_XMLTypes *DDS_XMLTypes_newDetached(void)
{
    DDS_XMLTypes *self = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self, DDS_XMLTypes)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(DDS_XMLTypes)));
        return nullptr;
    }
    // Zero is the valid empty state of both lists: null ends and a count of 0.
    std::memset(self, 0, sizeof(*self));
    return self;
}

void DDS_XMLTypes_deleteDetached(DDS_XMLTypes *self)
{
    if (self == nullptr) {
        return;
    }
    releaseLists(self);
    VOXOsapiHeap_freeStructure(self);
}

void DDS_XMLTypes_on_start_tag(DDS_XMLObject *, const char *, const char **, DDS_XMLContext *)
{
}

void DDS_XMLTypes_on_end_tag(DDS_XMLObject *object, const char *tag, const char *, DDS_XMLContext *context)
{
    if (object == nullptr || tag == nullptr || context == nullptr) {
        return;
    }
    // Only the closing tag of the container itself may start the resolution; at any earlier
    // closing tag, names defined further down would still be missing and be reported as not found.
    if (std::strcmp(tag, "types") != 0 && std::strcmp(tag, "type_library") != 0) {
        return;
    }
    if (std::strcmp(tag, object->tagName) != 0) {
        return;
    }
    auto *self = reinterpret_cast<DDS_XMLTypes *>(object);
    // After an earlier error nothing is resolved, as the types may be incomplete. The symbols then
    // stay in the list until releaseLists frees them with the container.
    if (self->unresolved.count > 0 && !context->error) {
        resolveSymbols(self, context);
    }
}

}  // extern "C"

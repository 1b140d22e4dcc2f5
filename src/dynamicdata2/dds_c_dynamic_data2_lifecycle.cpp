/* Creation, binding a type, finalization and deletion: the private laid-out copy of the
 * type, the value memory and the manager it lives in. */
#include "dynamicdata2/dds_c_dynamic_data2_engine_core.h"

namespace dds_dynamic_data2 {

/* Private copy of the type. */

// Walks the copy and gives every string node that the copy shares with other type codes (a static
// one) a node of its own, since the layout writes into the nodes; refuses other shared nodes that
// the layout would write into (the refusal is logged for `function`).
bool ownNodes(const char *function, TC *tc, std::vector<TC *> &visited, int depth)
{
    if (tc == nullptr || depth > kMaxDepth) {
        return tc == nullptr;
    }
    for (TC *v : visited) {
        if (v == tc) {
            return true;
        }
    }
    visited.push_back(tc);
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    auto fix = [&](TC **slot) {
        TC *node = *slot;
        if (node == nullptr) {
            return true;
        }
        DDS_TCKind kind = kindOf(node);
        if (DDS_TypeCodeFactory_is_builtin_typecodeI(node)) {
            if (isText(kind)) {
                DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
                TC *fresh = kind == DDS_TK_STRING ? DDS_TypeCodeFactory_create_string_tc(factory, node->_length, &ex)
                                                  : DDS_TypeCodeFactory_create_wstring_tc(factory, node->_length, &ex);
                if (fresh == nullptr) {
                    return false;
                }
                *slot = fresh;
                return true;
            }
            if (primitiveWidth(kind) != 0 && kind != DDS_TK_ENUM) {
                return true;
            }
            if (kind == DDS_TK_NULL) {
                return true;
            }
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA_TYPE_NOT_SUPPORTED_s,
                                "static type code inside a dynamic type");
            return false;
        }
        return ownNodes(function, node, visited, depth + 1);
    };
    DDS_TCKind kind = kindOf(tc);
    if (kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY || kind == DDS_TK_ALIAS) {
        return fix(&tc->_typeCode);
    }
    if (isAggregate(kind) || kind == DDS_TK_UNION) {
        if (kind == DDS_TK_VALUE && tc->_typeCode != nullptr && kindOf(tc->_typeCode) != DDS_TK_NULL &&
            !fix(&tc->_typeCode)) {
            return false;
        }
        for (uint32_t i = 0; i < tc->_memberCount; ++i) {
            tc->_members[i]._isPointer = 0;  // the layout decides what is held by reference
            if (kind == DDS_TK_UNION && tc->_members[i]._memberFlags == VOX_CDR_MEMBER_FLAG_OPTIONAL) {
                tc->_members[i]._memberFlags = VOX_CDR_MEMBER_FLAG_REQUIRED;  // a branch is never optional
            }
            if (!fix(&tc->_members[i]._typeCode)) {
                return false;
            }
        }
    }
    return true;
}

// Whether every optional member of the laid-out copy is reached through callbacks (the
// interpreter must never read such a slot as a native pointer).
bool referencesReachable(const TC *tc, std::vector<const TC *> &visited, int depth)
{
    tc = resolve(const_cast<TC *>(tc));
    if (tc == nullptr || depth > kMaxDepth) {
        return tc == nullptr;
    }
    if (std::find(visited.begin(), visited.end(), tc) != visited.end()) {
        return true;
    }
    visited.push_back(tc);
    DDS_TCKind kind = kindOf(tc);
    if (kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY) {
        return referencesReachable(tc->_typeCode, visited, depth + 1);
    }
    if (!isAggregate(kind) && kind != DDS_TK_UNION) {
        return true;
    }
    if (kind == DDS_TK_VALUE && !referencesReachable(tc->_typeCode, visited, depth + 1)) {
        return false;
    }
    for (uint32_t i = 0; i < tc->_memberCount; ++i) {
        const DDS_TypeCodeMember &m = tc->_members[i];
        const TC *type = resolve(m._typeCode);
        DDS_TCKind k = kindOf(type);
        if (m._memberFlags == VOX_CDR_MEMBER_FLAG_OPTIONAL && !isText(k) && k != DDS_TK_SEQUENCE) {
            const VOXXCdrSampleAccessInfo *sai = type != nullptr ? type->_sampleAccessInfo : nullptr;
            if (sai == nullptr || (sai->flags & VOX_XCDR_SAMPLE_ACCESS_FLAG_SLOT_CALLBACKS) == 0 ||
                sai->getMemberValuePointer == nullptr) {
                return false;
            }
        }
        if (!referencesReachable(type, visited, depth + 1)) {
            return false;
        }
    }
    return true;
}

// Whether no value of the type holds itself inline (a structure member of its own type that is
// neither optional nor inside a sequence has no finite layout). A depth-first walk: `chain` holds
// the nodes held inline since the last sequence or optional member, `active` every node being
// walked (met again through a sequence or optional member: a finite recursion), `done` the nodes
// whose whole subtree was checked.
struct CycleWalk {
    std::vector<const TC *> active;
    std::vector<const TC *> done;

    static bool has(const std::vector<const TC *> &v, const TC *tc)
    {
        return std::find(v.begin(), v.end(), tc) != v.end();
    }

    bool check(const TC *tc, std::vector<const TC *> &chain, int depth)
    {
        tc = resolve(const_cast<TC *>(tc));
        if (tc == nullptr) {
            return true;
        }
        if (depth > kMaxDepth || has(chain, tc)) {
            return false;
        }
        if (has(done, tc) || has(active, tc)) {
            return true;
        }
        DDS_TCKind kind = kindOf(tc);
        chain.push_back(tc);
        active.push_back(tc);
        bool ok = true;
        auto through = [&](const TC *child, bool inlineHeld) {
            if (inlineHeld) {
                // A type held inline inside itself, even below a sequence (struct A { sequence<B>
                // s; }; struct B { A a; }), has no finite layout: the layout gives the inner A a
                // reference slot, which an inline member cannot use.
                if (has(active, resolve(const_cast<TC *>(child)))) {
                    return false;
                }
                return check(child, chain, depth + 1);
            }
            std::vector<const TC *> fresh;
            return check(child, fresh, depth + 1);
        };
        if (kind == DDS_TK_ARRAY) {
            ok = through(tc->_typeCode, true);
        } else if (kind == DDS_TK_SEQUENCE) {
            ok = through(tc->_typeCode, false);
        } else if (isAggregate(kind) || kind == DDS_TK_UNION) {
            if (kind == DDS_TK_VALUE && tc->_typeCode != nullptr) {
                ok = through(tc->_typeCode, true);
            }
            for (uint32_t i = 0; ok && i < tc->_memberCount; ++i) {
                ok = through(tc->_members[i]._typeCode, tc->_members[i]._memberFlags != VOX_CDR_MEMBER_FLAG_OPTIONAL);
            }
        }
        chain.pop_back();
        active.pop_back();
        if (ok) {
            done.push_back(tc);
        }
        return ok;
    }
};

extern "C" DDSCDllExport void DDS_DynamicData2_managerPropertyToInlineMemoryProperty(
        struct ZIZOInlineMemoryProperty *inline_property_out,
        const struct DDS_DynamicData2ManagerProperty *manager_property, const DDS_TypeCode *optimized_type)
{
    if (inline_property_out == nullptr || manager_property == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         inline_property_out == nullptr ? "inline_property_out" : "manager_property");
        return;
    }
    ZIZOInlineMemoryProperty property = ZIZO_INLINE_MEMORY_PROPERTY_DEFAULT;
    property.initialSize = static_cast<size_t>(manager_property->initial_size);
    if (optimized_type != nullptr && optimized_type->_sampleAccessInfo != nullptr) {
        // Room for one sample from the start: the top-level value never makes the manager grow.
        property.initialSize = std::max(
                property.initialSize,
                ZIZOInlineMemory_minManagerSizeToHoldBuffer(optimized_type->_sampleAccessInfo->typeSize));
    }
    property.maximumSize = static_cast<size_t>(manager_property->max_size);
    property.growthPercent = manager_property->growth_percent;
    *inline_property_out = property;
}

extern "C" DDSCDllExport DDS_Boolean DDS_DynamicData2_initializeValues(DDS_DynamicData2 *self)
{
    if (self == nullptr || self->_type == nullptr || self->_value == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    CallContext ctx(self);
    initializeValue(self->_type, self->_value, 0, &ctx.program);
    return DDS_BOOLEAN_TRUE;
}

extern "C" DDSCDllExport DDS_Boolean DDS_DynamicData2_allocateMembers(DDS_DynamicData2 *self, DDS_Boolean initialize_values)
{
    if (self == nullptr || self->_type == nullptr || self->_type->_sampleAccessInfo == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "self (no type)");
        return DDS_BOOLEAN_FALSE;
    }
    if (self->_memoryManager == nullptr) {
        DDS_DynamicData2ManagerProperty managerProperty;
        DDS_DynamicData2_getManagerProperty(&managerProperty, &self->_property);
        ZIZOInlineMemoryProperty memoryProperty;
        DDS_DynamicData2_managerPropertyToInlineMemoryProperty(&memoryProperty, &managerProperty, self->_type);
        self->_memoryManager = ZIZOInlineMemory_new(&memoryProperty);
        if (self->_memoryManager == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_INIT_FAILURE_s, "ZIZOInlineMemory");
            return DDS_BOOLEAN_FALSE;
        }
    }
    uint32_t size = self->_type->_sampleAccessInfo->typeSize;
    self->_value = static_cast<char *>(ZIZOInlineMemory_reserveBufferI(&self->_memoryManager, size, 1));
    if (self->_value == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_RESERVE_BUFFER_FAILURE_ds,
                         static_cast<int>(size), "the sample");
        return DDS_BOOLEAN_FALSE;
    }
    return initialize_values ? DDS_DynamicData2_initializeValues(self) : DDS_BOOLEAN_TRUE;
}

void destroyCopy(DDS_DynamicData2 *self)
{
    VOXXCdrInterpreterPrograms_finalize(&self->_programs);
    self->_hasPrograms = false;
    if (self->_copy != nullptr) {
        DDS_TypeCode_delete_sample_access_information(self->_copy, nullptr);
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), self->_copy, &ex);
        self->_copy = nullptr;
    }
}

}  // namespace dds_dynamic_data2

using namespace dds_dynamic_data2;

extern "C" {

DDS_DynamicData2 *DDS_DynamicData2_new(const DDS_TypeCode *type, const struct DDS_DynamicDataProperty_t *property)
{
    if (property == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "property");
        return nullptr;
    }
    return DDS_DynamicData2_newI(type, property);
}

DDS_DynamicData2 *DDS_DynamicData2_newI(const DDS_TypeCode *type, const struct DDS_DynamicDataProperty_t *property)
{
    if (property == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "property");
        return nullptr;
    }
    DDS_DynamicData2 *self = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self, DDS_DynamicData2)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_OUT_OF_RESOURCES_s, "DDS_DynamicData2");
        return nullptr;
    }
    if (!DDS_DynamicData2_initialize_ex(self, type, property)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_INITIALIZE_FAILURE_s, "DDS_DynamicData2");
        VOXOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

DDS_Boolean DDS_DynamicData2_initialize(DDS_DynamicData2 *self, const struct DDS_DynamicDataProperty_t *property)
{
    if (self == nullptr || property == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "property");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_DynamicData2_initialize_ex(self, nullptr, property);
}

DDS_Boolean DDS_DynamicData2_initialize_ex(DDS_DynamicData2 *self, const DDS_TypeCode *type,
                                           const struct DDS_DynamicDataProperty_t *property)
{
    std::memset(self, 0, sizeof *self);
    self->_memoryContext.memory_manager_field = &self->_memoryManager;
    self->_memoryContext.initialize_reserved = DDS_BOOLEAN_TRUE;
    if (!DDS_DynamicData2_verify_propertiesI(property, "DDS_DynamicData2_new")) {
        return DDS_BOOLEAN_FALSE;
    }
    self->_property = *property;
    if (DDS_DynamicData2_bind_typeI(self, type, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        DDS_DynamicData2_finalize(self);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DynamicData2_isTopLevelType(DDS_TCKind kind)
{
    return kind == DDS_TK_STRUCT || kind == DDS_TK_UNION || kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY ||
                           kind == DDS_TK_VALUE
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DynamicData2_initialize_plugin(DDS_DynamicData2 *self, const DDS_TypeCode *type)
{
    if (self == nullptr || type == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "type");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    const DDS_TCKind kind = DDS_TypeCode_resolve_alias_kind(type, &ex);
    if (ex != DDS_EXCEPTION_NONE) {
        return DDS_BOOLEAN_TRUE;  // a type code that cannot be read: the type assertion refuses it
    }
    // Members are reached by name or id in structures and value types, by label in unions and by
    // index in sequences and arrays; other kinds have no members to reach.
    if (!DDS_DynamicData2_isTopLevelType(kind)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BAD_TYPE_ss,
                         DDS_TypeCodeSupport2_stringifyTypeKind(kind),
                         "DDS_TK_ARRAY, DDS_TK_SEQUENCE, DDS_TK_STRUCT, DDS_TK_VALUE, or DDS_TK_UNION");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_TypeCode *DDS_DynamicData2_assert_typecode(VOXXCdrInterpreterPrograms *programs_out, const DDS_TypeCode *type,
                                               DDS_Boolean with_offsets, DDS_Long)
{
    if (type == nullptr || (with_offsets && programs_out == nullptr)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         type == nullptr ? "type" : "programs_out");
        return nullptr;
    }
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    TC *copy = DDS_TypeCodeFactory_clone_tc_optimizedI(factory, type, DDS_BOOLEAN_TRUE, &ex);
    TC *top = resolve(copy);
    std::vector<TC *> visited;
    bool ok = copy != nullptr && ex == DDS_EXCEPTION_NONE && top != nullptr &&
              ownNodes("DDS_DynamicData2_bind_typeI", copy, visited, 0);
    std::vector<const TC *> chain;
    CycleWalk cycles;
    ok = ok && cycles.check(top, chain, 0);
    if (!ok) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA_TYPE_NOT_SUPPORTED_s,
                         DDS_TypeCodeSupport2_stringifyTypeKind(top != nullptr ? kindOf(top)
                                                                               : DDS_TypeCode_kind(type, &ex)));
    }
    if (with_offsets) {
        std::memset(programs_out, 0, sizeof *programs_out);
        ok = ok && DDS_TypeCode_generate_offsets(top, nullptr) == DDS_EXCEPTION_NONE;
        std::vector<const TC *> checked;
        ok = ok && referencesReachable(top, checked, 0) &&
             VOXXCdrInterpreterPrograms_initialize(programs_out, top, nullptr, VOX_XCDR_PROGRAM_ALL) != 0;
        // Nested values the interpreter or the engine makes get their initial state from the
        // type plug-ins of their nodes.
        ok = ok && DDS_TypeCodeSupport2_initializeTypePlugin(top, programs_out) == 0;
    }
    if (!ok) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_s, "bind type");
        if (with_offsets) {
            VOXXCdrInterpreterPrograms_finalize(programs_out);
        }
    }
    if (!ok && copy != nullptr) {
        DDS_TypeCode_delete_sample_access_information(copy, nullptr);
        DDS_TypeCodeFactory_delete_tc(factory, copy, &ex);
        copy = nullptr;
    }
    return copy;
}

DDS_ReturnCode_t DDS_DynamicData2_bind_typeI(DDS_DynamicData2 *self, const DDS_TypeCode *type,
                                             DDS_Boolean initialize_values)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DynamicData2_unbind_typeI(self);
    if (type == nullptr) {
        return DDS_RETCODE_OK;
    }
    // How members of the type are reached, then the private laid-out copy and its programs.
    if (!DDS_DynamicData2_initialize_plugin(self, type)) {
        return DDS_RETCODE_ERROR;
    }
    self->_copy = DDS_DynamicData2_assert_typecode(&self->_programs, type, DDS_BOOLEAN_TRUE, 2);
    if (self->_copy == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    self->_userType = type;
    self->_type = resolve(self->_copy);
    // Structures, value types and unions are whole samples; a sequence or an array may be bound at
    // top level too, for its elements' values (it is not serialized: its programs are not used).
    const DDS_TCKind kind = kindOf(self->_type);
    self->_hasPrograms = isAggregate(kind) || kind == DDS_TK_UNION;
    if (!DDS_DynamicData2_allocateMembers(self, initialize_values)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_s, "Cannot allocate space for members");
        DDS_DynamicData2_unbind_typeI(self);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData2_unbind_typeI(DDS_DynamicData2 *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    destroyCopy(self);
    delete static_cast<MemberIndexCache *>(self->_memberIndex);
    self->_memberIndex = nullptr;
    self->_userType = nullptr;
    self->_type = nullptr;
    self->_value = nullptr;
    return DDS_RETCODE_OK;
}

void DDS_DynamicData2_delete(DDS_DynamicData2 *self)
{
    if (self == nullptr) {
        return;
    }
    if (hasBoundView(self, __func__)) {
        // Refused: the view bound to a member works on this object's memory. Both stay usable;
        // the caller unbinds the view and deletes again.
        return;
    }
    DDS_DynamicData2_finalize(self);
    VOXOsapiHeap_freeStructure(self);
}

void DDS_DynamicData2_finalize(DDS_DynamicData2 *self)
{
    DDS_DynamicData2_finalize_ex(self, DDS_BOOLEAN_FALSE);
}

void DDS_DynamicData2_finalize_ex(DDS_DynamicData2 *self, DDS_Boolean reset_memory)
{
    if (self == nullptr || hasBoundView(self, __func__)) {
        return;
    }
    if (self->_parent != nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_AUTO_UNBIND);
        detachView(self);  // leaves the view without type, its memory its parent's
        return;
    }
    ZIZOInlineMemory *kept = nullptr;
    if (reset_memory && self->_memoryManager != nullptr) {
        // Kept for the next binding (a manager in a caller's storage stays there).
        ZIZOInlineMemory_reset(self->_memoryManager);
        kept = self->_memoryManager;
        self->_memoryManager = nullptr;
    }
    releaseContent(self);
    self->_memoryManager = kept;
}

void DDS_DynamicData2_abandonI(DDS_DynamicData2 *self)
{
    if (self == nullptr) {
        return;
    }
    if (hasBoundView(self, "DDS_DynamicData2_delete")) {
        // Its bound view keeps working on it; it goes when the view is unbound or deleted.
        self->_deleteWhenUnbound = true;
        return;
    }
    DDS_DynamicData2_delete(self);
}

const DDS_TypeCode *DDS_DynamicData2_get_type(const DDS_DynamicData2 *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->_userType;
}

const DDS_TypeCode *DDS_DynamicData2_get_bound_typeI(const DDS_DynamicData2 *self)
{
    return self != nullptr ? self->_type : nullptr;
}

DDS_TCKind DDS_DynamicData2_get_type_kind(const DDS_DynamicData2 *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_TK_NULL;
    }
    return kindOf(self->_type);
}


DDS_ReturnCode_t DDS_DynamicData2_bind_type(DDS_DynamicData2 *self, const DDS_TypeCode *type)
{
    if (self == nullptr || type == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "type");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (hasBoundView(self, __func__) || isView(self, __func__)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (self->_cdr != nullptr && inCdrForm(self, __func__)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // The object starts again from its property: its values and memory go, and a type that
    // cannot be bound leaves it without type.
    releaseContent(self);
    if (DDS_DynamicData2_bind_typeI(self, type, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_INITIALIZE_FAILURE_s, "plugin");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData2_unbind_type(DDS_DynamicData2 *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if ((self->_cdr != nullptr && inCdrForm(self, __func__)) || hasBoundView(self, __func__) ||
        isView(self, __func__)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    releaseContent(self);
    return DDS_RETCODE_OK;
}

}  // extern "C"


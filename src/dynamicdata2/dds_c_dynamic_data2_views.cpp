/* Views: binding an object to a member of another (bind_complex_member), releasing what an
 * object holds and ending a binding, and the complex member copies in and out. */
#include "dynamicdata2/dds_c_dynamic_data2_engine_core.h"

namespace dds_dynamic_data2 {

// Gives back what an object owns: its memory manager (a view's is its parent's), its copy of the
// type, its programs and member index. The object is left without type, its property kept.
void releaseContent(DDS_DynamicData2 *self)
{
    if (self->_memoryManager != nullptr && self->_parent == nullptr) {
        ZIZOInlineMemory_delete(self->_memoryManager);
    }
    DDS_DynamicData2_unbind_typeI(self);
    const DDS_DynamicDataProperty_t property = self->_property;
    std::memset(self, 0, sizeof *self);
    self->_property = property;
    self->_memoryContext.memory_manager_field = &self->_memoryManager;
    self->_memoryContext.initialize_reserved = DDS_BOOLEAN_TRUE;
}

// Makes an optional member absent: its value is finalized and its buffer released.
void releaseOptional(Engine &e, TC *type, char *container, uint32_t offset, const DDS_TypeCodeMember *member,
                     char *value)
{
    DDS_TCKind kind = kindOf(type);
    if (kind == DDS_TK_SEQUENCE) {
        e.finalizeValue(type, value);
        DDS_DynamicData2Interpreter_finalizeSequence(container, offset, member, VOX_TRUE, e.context());
    } else if (isText(kind)) {
        DDS_DynamicData2Interpreter_finalizeMember(container, offset, member, VOX_TRUE, e.context());
    } else {
        e.finalizeValue(type, value);
        DDS_DynamicData2Interpreter_finalizeMember(container, offset, member, VOX_TRUE, e.context());
    }
}

// Ends a view's binding. A view that was never written gives back what binding made (an optional
// member is absent again, a sequence has its length back); written values stay in the parent.
// The view is left an object without type; a view bound to a member of this view is detached
// first.
void detachView(DDS_DynamicData2 *view)
{
    if (view->_boundView != nullptr) {
        view->_deleteWhenUnbound = false;  // the view itself is going on: it is not deleted here
        detachView(view->_boundView);
    }
    DDS_DynamicData2 *parent = view->_parent;
    if (parent != nullptr && !view->_written) {
        unhide(view);
        Engine e(parent);
        if (view->_undoMember != nullptr) {
            releaseOptional(e, view->_undoType, view->_undoContainer, view->_undoOffset, view->_undoMember,
                            view->_value);
        } else if (view->_undoSequence != nullptr) {
            e.shorten(view->_undoSequence, view->_undoType, view->_undoLength);
        }
    }
    if (parent != nullptr) {
        parent->_boundView = nullptr;
        parent->_boundMemberId = 0;
    }
    releaseContent(view);
    if (parent != nullptr && parent->_deleteWhenUnbound) {
        // Its owner's deletion was refused while this view was bound; nobody else holds it.
        DDS_DynamicData2_delete(parent);
    }
}

}  // namespace dds_dynamic_data2

using namespace dds_dynamic_data2;

extern "C" {
DDS_ReturnCode_t DDS_DynamicData2_set_complex_member(DDS_DynamicData2 *self, const char *member_name,
                                                     DDS_DynamicDataMemberId member_id, const DDS_DynamicData2 *value)
{
    if (self != nullptr && value == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "value");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_ReturnCode_t checked = checkWrite(self, member_id, __func__); checked != DDS_RETCODE_OK) {
        return checked;
    }
    Engine e(self);
    Place place;
    if (DDS_ReturnCode_t rc = locateMember(e, member_name, member_id, true, &place, __func__); rc != DDS_RETCODE_OK) {
        return rc;
    }
    if (kindOf(place.type) != kindOf(value->_type)) {
        return refuseKind(kindOf(place.type), kindOf(value->_type), __func__);
    }
    Engine source(value);
    std::vector<char> bytes;
    if (serializeValue(source, value->_type, value->_value, VOX_CDR_ENCAPSULATION_ID_CDR2_LE, bytes) != DDS_RETCODE_OK) {
        return DDS_RETCODE_ERROR;
    }
    // The value must be a value of the member's type: check the bytes before anything changes.
    VOXXCdrInterpreterPrograms programs;
    bool fits = e.programsFor(place.type, &programs);
    if (fits) {
        VOXCdrStream stream;
        VOXCdrStream_init(&stream);
        VOXCdrStream_set(&stream, bytes.data() + 4, static_cast<uint32_t>(bytes.size() - 4));
        VOXCdrStream_setEncapsulationKind(&stream, VOX_CDR_ENCAPSULATION_ID_CDR2_LE);
        fits = VOXXCdrInterpreter_skip(&programs, &stream) &&
               VOXCdrStream_getCurrentPositionOffset(&stream) == bytes.size() - 4;
    }
    VOXXCdrInterpreterPrograms_finalize(&programs);
    if (!fits) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "value (not of the member's type)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (e.select(place) != DDS_RETCODE_OK) {
        return DDS_RETCODE_ERROR;
    }
    char *target = e.valueOf(place, true);
    if (target == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t rc =
            deserializeValue(e, place.type, target, bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (rc == DDS_RETCODE_OK) {
        DDS_DynamicData2_finishComplexPathResolution(self);
    }
    return rc;
}

DDS_ReturnCode_t DDS_DynamicData2_get_complex_member(const DDS_DynamicData2 *self, DDS_DynamicData2 *value,
                                                     const char *member_name, DDS_DynamicDataMemberId member_id)
{
    // The arguments first, then the forms: the value may be an object without type (it takes the
    // member's type).
    if (self == nullptr || value == nullptr || member_id < 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : value == nullptr ? "value_out" : "member_id");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (inCdrForm(self, __func__) || (value->_cdr != nullptr && inCdrForm(value, __func__)) ||
        hasBoundView(value, __func__, "value_out") || isView(value, __func__, "value_out")) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    Engine e(self);
    Place place;
    if (DDS_ReturnCode_t rc = locateMember(e, member_name, member_id, false, &place, __func__); rc != DDS_RETCODE_OK) {
        return rc;
    }
    DDS_TCKind kind = kindOf(place.type);
    const bool collection = kind == DDS_TK_ARRAY || kind == DDS_TK_SEQUENCE;
    if (!isAggregate(kind) && kind != DDS_TK_UNION && !collection) {
        return refuseMemberType(kind, __func__);
    }
    char *source = storedValue(e, place);
    if (source == nullptr) {
        return DDS_RETCODE_NO_DATA;
    }
    if (value == self) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "value (the sample itself)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (collection) {
        // A collection has no encoding of its own: a view of it is bound for the copy and unbound.
        DDS_DynamicData2 *view = nullptr;
        auto *parent = const_cast<DDS_DynamicData2 *>(self);
        DDS_ReturnCode_t rc =
                DDS_DynamicData2_bind_complex_memberI(parent, &view, member_name, member_id, DDS_BOOLEAN_FALSE);
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BIND_COMPLEX_MEMBER);
        } else {
            rc = DDS_DynamicData2_copy(value, view);
            if (rc != DDS_RETCODE_OK) {
                DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_COPY_FAILURE_s, "bound member");
            }
            (void) DDS_DynamicData2_unbind_complex_member(parent, view);
        }
        DDS_DynamicData2_delete(view);
        return rc;
    }
    std::vector<char> bytes;
    if (serializeValue(e, place.type, source, VOX_CDR_ENCAPSULATION_ID_CDR2_LE, bytes) != DDS_RETCODE_OK) {
        return DDS_RETCODE_ERROR;
    }
    // The member's type as the caller's type code holds it, so that the value's type outlives self.
    const DDS_TypeCode *memberType = nullptr;
    if (DDS_DynamicData2_get_member_type(self, &memberType, member_name, member_id) != DDS_RETCODE_OK ||
        memberType == nullptr) {
        memberType = place.type;
    }
    DDS_DynamicData2 *result = DDS_DynamicData2_new(memberType, &value->_property);
    if (result == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_INIT_FAILURE_s, "dynamic data object");
        return DDS_RETCODE_ERROR;
    }
    if (DDS_DynamicData2_from_cdr_buffer(result, bytes.data(), static_cast<DDS_UnsignedLong>(bytes.size())) !=
        DDS_RETCODE_OK) {
        DDS_DynamicData2_delete(result);
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_COPY_FAILURE_s, "bound member");
        return DDS_RETCODE_ERROR;
    }
    // The caller's engine takes the new type and values; its old ones go with the scratch engine.
    std::swap(*value, *result);
    value->_memoryContext.memory_manager_field = &value->_memoryManager;
    result->_memoryContext.memory_manager_field = &result->_memoryManager;
    DDS_DynamicData2_delete(result);
    return DDS_RETCODE_OK;
}

}  // extern "C"

namespace dds_dynamic_data2 {

/* Binding members to views, binding types, validity and compaction. */

}  // namespace dds_dynamic_data2

extern "C" {

DDS_ReturnCode_t DDS_DynamicData2_bind_complex_member(DDS_DynamicData2 *self, DDS_DynamicData2 *value,
                                                      const char *member_name, DDS_DynamicDataMemberId member_id)
{
    if (self == nullptr || value == nullptr || member_id < 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : value == nullptr ? "value_out" : "member_id");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (inCdrForm(self, __func__)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // A member without a value is bound too: binding makes it.
    return DDS_DynamicData2_bind_complex_memberI(self, &value, member_name, member_id, DDS_BOOLEAN_TRUE);
}

DDS_ReturnCode_t DDS_DynamicData2_bind_complex_memberI(DDS_DynamicData2 *self, DDS_DynamicData2 **value_slot,
                                                       const char *member_name, DDS_DynamicDataMemberId member_id,
                                                       DDS_Boolean bind_absent)
{
    static const char *const function = "DDS_DynamicData2_bind_complex_member";
    if (self == nullptr || value_slot == nullptr || member_id < 0) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                            self == nullptr ? "self" : value_slot == nullptr ? "value_out" : "member_id");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (inCdrForm(self, function) || hasBoundView(self, function)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // An empty slot: the view is a new object without type, the caller's once bound.
    const bool made = *value_slot == nullptr;
    if (made) {
        *value_slot = DDS_DynamicData2_newI(nullptr, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
        if (*value_slot == nullptr) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_CREATE_FAILURE_s, "cache member");
            return DDS_RETCODE_ERROR;
        }
    }
    const DDS_ReturnCode_t rc = bindView(self, *value_slot, member_name, member_id, bind_absent != DDS_BOOLEAN_FALSE);
    if (rc != DDS_RETCODE_OK && made) {
        DDS_DynamicData2_delete(*value_slot);
        *value_slot = nullptr;
    }
    return rc;
}

}  // extern "C"

namespace dds_dynamic_data2 {

// Makes `value` a view of the member of self: the member's type nodes, memory and storage.
DDS_ReturnCode_t bindView(DDS_DynamicData2 *self, DDS_DynamicData2 *value, const char *member_name,
                          DDS_DynamicDataMemberId member_id, bool bindAbsent)
{
    static const char *const function = "DDS_DynamicData2_bind_complex_member";
    if (value == self) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "value_out (the object itself)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The value object becomes the view: it may hold nothing that others depend on.
    if (hasBoundView(value, function, "value_out") || isView(value, function, "value_out")) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    Engine e(self);
    Place place;
    e.setOperation(function);
    DDS_ReturnCode_t rc = e.locate(member_name, member_id, false, &place);
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BAD_MEMBER_REQUEST);
        return rc;
    }
    // The view reaches the members of the member's type: a kind without members is refused.
    const DDS_TCKind kind = kindOf(place.type);
    if (!DDS_DynamicData2_initialize_plugin(value, place.type)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The member's type as the caller's type code holds it: what the view's get_type returns.
    const DDS_TypeCode *userType = nullptr;
    if (DDS_DynamicData2_get_member_type(self, &userType, member_name, member_id) != DDS_RETCODE_OK ||
        userType == nullptr) {
        userType = place.type;
    }
    DDS_DynamicData2 view;
    std::memset(&view, 0, sizeof view);
    if (place.branch && !place.selected && !bindAbsent) {
        return DDS_RETCODE_NO_DATA;
    }
    if (place.branch && !place.selected) {
        // A union member that is not selected becomes the selected one: the union switches now.
        e.select(place);
        DDS_DynamicData2_makePermanent(self);
    }
    char *storage = e.valueOf(place, false);
    if (storage == nullptr && !bindAbsent) {
        return DDS_RETCODE_NO_DATA;  // asked for a member the sample holds
    }
    if (storage == nullptr) {
        // An absent optional member or a sequence element past the length: made now, and given
        // back when the view is unbound without having been written.
        if (place.sequence != nullptr) {
            view._undoSequence = place.sequence;
            view._undoLength = place.sequence->length;
            view._undoType = place.owner;
        } else if (place.optional) {
            view._undoMember = place.member;
            view._undoContainer = place.container;
            view._undoOffset = place.offset;
            view._undoType = place.type;
        }
        storage = e.valueOf(place, true);
        if (storage == nullptr) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_GET_FAILURE_s, "member location");
            return DDS_RETCODE_ERROR;
        }
        // Hidden from the parent's sample until the view's first write.
        if (view._undoSequence != nullptr) {
            view._grownLength = view._undoSequence->length;
            view._undoSequence->length = view._undoLength;
            view._hidden = true;
        } else if (view._undoMember != nullptr) {
            std::memcpy(&view._hiddenReference, view._undoContainer + view._undoOffset, sizeof view._hiddenReference);
            const uint32_t none = 0;
            std::memcpy(view._undoContainer + view._undoOffset, &none, sizeof none);
            view._hidden = true;
        }
    }
    view._userType = userType;
    view._type = place.type;
    view._memoryManager = self->_memoryManager;
    view._value = storage;
    view._property = value->_property;
    view._property.one_based_indexing = self->_property.one_based_indexing;
    view._parent = self;
    if (kind != DDS_TK_ARRAY && kind != DDS_TK_SEQUENCE) {
        view._hasPrograms = e.programsFor(place.type, &view._programs);
        if (!view._hasPrograms) {
            VOXXCdrInterpreterPrograms_finalize(&view._programs);
        }
    }
    // The value object's own type and memory go; it becomes the view.
    releaseContent(value);
    *value = view;
    value->_memoryContext.memory_manager_field = &value->_memoryManager;
    value->_memoryContext.initialize_reserved = DDS_BOOLEAN_TRUE;
    self->_boundView = value;
    self->_boundMemberId = place.id;
    return DDS_RETCODE_OK;
}

}  // namespace dds_dynamic_data2

extern "C" {

DDS_ReturnCode_t DDS_DynamicData2_unbind_complex_member(DDS_DynamicData2 *self, DDS_DynamicData2 *value)
{
    if (self == nullptr || value == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "value");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (inCdrForm(self, __func__)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    const char *refusal = self->_boundView == nullptr ? "self has no bound member"
                          : value->_parent == nullptr ? "value (is not bound to a member)"
                          : value->_parent != self    ? "value is not bound to self"
                          : value->_boundView != nullptr ? "value has a bound member"
                                                         : nullptr;
    if (refusal != nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, refusal);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    detachView(value);
    return DDS_RETCODE_OK;
}


DDS_Boolean DDS_DynamicData2_is_valid(const DDS_DynamicData2 *)
{
    return DDS_BOOLEAN_TRUE;
}

DDS_ReturnCode_t DDS_DynamicData2_compact(DDS_DynamicData2 *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Nothing to compact: values live in the inline memory, which keeps its buffers in place.
    return hasBoundView(self, __func__) ? DDS_RETCODE_PRECONDITION_NOT_MET : DDS_RETCODE_OK;
}

DDS_Boolean DDS_DynamicData2_is_bound(const DDS_DynamicData2 *self)
{
    return self != nullptr && (self->_parent != nullptr || self->_boundView != nullptr) ? DDS_BOOLEAN_TRUE
                                                                                       : DDS_BOOLEAN_FALSE;
}

}  // extern "C"


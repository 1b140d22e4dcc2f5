/* Queries about members (count, existence, information, type, key) and clearing them; the
 * sample summary, the engine's settings and its test hooks. */
#include "dynamicdata2/dds_c_dynamic_data2_engine_core.h"


using namespace dds_dynamic_data2;

namespace {

// The member a query about the type names (followed through the type where the sample holds no
// value): the argument checks, then the look-up; a member the type lacks is a bad parameter.
DDS_ReturnCode_t memberOfType(const DDS_DynamicData2 *self, const char *name, DDS_DynamicDataMemberId id,
                              const void *out, const char *what, const char *function, bool logMiss, Place *place)
{
    // The argument check comes first and returns its own code, so a refused request reaches
    // neither the look-up nor `place`.
    if (DDS_ReturnCode_t checked = checkRead(self, id, function, out, what); checked != DDS_RETCODE_OK) {
        return checked;
    }
    Engine e(self);
    e.setOperation(function);
    // Create is off and type-only is on: the query adds nothing to the sample, and an unset
    // optional or a missing element on the path does not end the look-up.
    DDS_ReturnCode_t rc = e.locate(name, id, false, place, true);
    if (rc != DDS_RETCODE_OK) {
        if (logMiss) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BAD_MEMBER_REQUEST);
        }
        // Only NO_DATA is translated here; other codes reach the caller as `locate` gave them.
        return rc == DDS_RETCODE_NO_DATA ? DDS_RETCODE_BAD_PARAMETER : rc;
    }
    return DDS_RETCODE_OK;
}

}  // namespace

extern "C" {
// Two ways to clear, chosen by `_parent`. A view lives in its parent's memory, so its value is
// reset in place; a sample of its own drops everything its memory manager holds and has its
// members built again.
DDS_ReturnCode_t DDS_DynamicData2_clear_all_members(DDS_DynamicData2 *self)
{
    if (DDS_ReturnCode_t checked = checkWrite(self, 0, __func__); checked != DDS_RETCODE_OK) {
        return checked;
    }
    if (self->_parent != nullptr) {
        // A view: the member goes back to its initial value in its parent's memory.
        Engine e(self);
        // Called before the value is altered, just as `locate` does when it is asked to create.
        DDS_DynamicData2_makePermanent(self);
        // A sequence view's `_value` is the sequence's record, so it is cut to length 0 and the
        // record itself stays. The zeroing further down would wipe the record's other fields too.
        if (kindOf(self->_type) == DDS_TK_SEQUENCE) {
            e.shorten(reinterpret_cast<DDS_DynamicData2SequenceMember *>(self->_value), self->_type, 0);
            return DDS_RETCODE_OK;
        }
        // The order matters: `finalizeValue` needs the old contents to release what they refer to,
        // so it runs before they are zeroed, and `initializeValue` then starts from a blank slot.
        // Zeroing first would lose whatever the value pointed to.
        e.finalizeValue(self->_type, self->_value);
        std::memset(self->_value, 0, slotSize(self->_type));
        initializeValue(self->_type, self->_value, 0, e.context());
        return DDS_RETCODE_OK;
    }
    // The old value pointer is dropped together with the memory manager's contents, so nothing
    // stale is left in `_value` when `allocateMembers` starts or if it fails.
    ZIZOInlineMemory_reset(self->_memoryManager);
    self->_value = nullptr;
    return DDS_DynamicData2_allocateMembers(self, DDS_BOOLEAN_TRUE) ? DDS_RETCODE_OK : DDS_RETCODE_OUT_OF_RESOURCES;
}

// Makes an optional member absent, which differs from giving it its initial value. A member that
// is already unset is a success; one that is not optional is refused with PRECONDITION_NOT_MET and
// left as it is.
DDS_ReturnCode_t DDS_DynamicData2_clear_optional_member(DDS_DynamicData2 *self, const char *member_name,
                                                        DDS_DynamicDataMemberId member_id)
{
    if (DDS_ReturnCode_t checked = checkWrite(self, member_id, __func__); checked != DDS_RETCODE_OK) {
        return checked;
    }
    Engine e(self);
    Place place;
    // Create is off, because clearing must not bring containers along the path into existence just
    // to empty them.
    if (DDS_ReturnCode_t rc = locateMember(e, member_name, member_id, false, &place, __func__); rc != DDS_RETCODE_OK) {
        return rc;
    }
    if (!place.optional) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "member (not optional)");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    DDS_TCKind kind = kindOf(place.type);
    // Asked without create, so an unset member gives null instead of being allocated here.
    char *value = e.valueOf(place, false);
    if (value == nullptr) {
        return DDS_RETCODE_OK;
    }
    // What is released depends on the kind. A sequence and other non-text values have their
    // contents finalized first and the member's own storage second, since the contents can no
    // longer be reached once that storage is gone. Text needs only the member step.
    if (kind == DDS_TK_SEQUENCE) {
        e.finalizeValue(place.type, value);
        DDS_DynamicData2Interpreter_finalizeSequence(place.container, place.offset, place.member, VOX_TRUE, e.context());
    } else if (isText(kind)) {
        DDS_DynamicData2Interpreter_finalizeMember(place.container, place.offset, place.member, VOX_TRUE, e.context());
    } else {
        e.finalizeValue(place.type, value);
        DDS_DynamicData2Interpreter_finalizeMember(place.container, place.offset, place.member, VOX_TRUE, e.context());
    }
    return DDS_RETCODE_OK;
}


// What is counted depends on the kind: a union gives 1 or 0, an array view its element count, a
// sequence view its current length, and other types the size of their flattened member list. That
// last number comes from the type alone, so unset optional members are counted too.
DDS_UnsignedLong DDS_DynamicData2_get_member_count(const DDS_DynamicData2 *self)
{
    // This test runs ahead of the null check below, so `inCdrForm` has to cope with a null `self`.
    if (inCdrForm(self, __func__)) {
        return 0u;
    }
    if (self == nullptr) {
        return 0;
    }
    TC *tc = self->_type;
    if (kindOf(tc) == DDS_TK_UNION) {
        // Entry 0 of a union's access infos gives the offset of the discriminator. A negative
        // result from `selectedBy` means that its value picks no branch, and the union then counts
        // as empty.
        int64_t d = readDiscriminator(tc, self->_value + tc->_sampleAccessInfo->memberAccessInfos[0].offset);
        return selectedBy(tc, d) >= 0 ? 1u : 0u;
    }
    if (kindOf(tc) == DDS_TK_ARRAY) {
        return DDS_TypeCode_element_count(tc, nullptr);  // a view of an array member
    }
    if (kindOf(tc) == DDS_TK_SEQUENCE) {
        // The view's `_value` is read as the sequence's record, whose `length` is the present
        // number of elements, not the bound.
        return reinterpret_cast<const DDS_DynamicData2SequenceMember *>(self->_value)->length;
    }
    std::vector<MemberRef> members;
    // Each flattened entry records the type that declares it and its index there; an entry's
    // position plus 1 is the member id used elsewhere in these functions.
    flatten(tc, members);
    return static_cast<DDS_UnsignedLong>(members.size());
}

// Asks about the type, not the sample: an unset optional member or a union branch that is not
// selected still gives true. `DDS_DynamicData2_member_exists` is the one that looks at the value.
DDS_Boolean DDS_DynamicData2_member_exists_in_type(const DDS_DynamicData2 *self, const char *member_name,
                                                   DDS_DynamicDataMemberId member_id)
{
    if (inCdrForm(self, __func__)) {
        return DDS_BOOLEAN_FALSE;
    }
    // A null sample or a negative id is answered with false here, without a log entry.
    if (self == nullptr || member_id < 0) {
        return DDS_BOOLEAN_FALSE;
    }
    // Resolution through the type: a path is followed through values the sample does not hold.
    Engine e(self);
    Place place;
    e.setOperation(__func__);
    DDS_ReturnCode_t rc = e.locate(member_name, member_id, false, &place, true);
    // Every failure becomes false, so a malformed path cannot be told from a member the type
    // lacks.
    return rc == DDS_RETCODE_OK ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Declared ahead because `get_member_info` uses it before its definition. `byIndex` affects only
// how a miss is worded in the log, not which member is looked up.
DDS_ReturnCode_t memberInfo(const DDS_DynamicData2 *self, struct DDS_DynamicDataMemberInfo *info,
                            const char *member_name, DDS_DynamicDataMemberId member_id, bool byIndex);

// Does the argument checks and leaves the work to `memberInfo`, which writes to `info` without
// testing it.
DDS_ReturnCode_t DDS_DynamicData2_get_member_info(const DDS_DynamicData2 *self, struct DDS_DynamicDataMemberInfo *info,
                                                  const char *member_name, DDS_DynamicDataMemberId member_id)
{
    if (DDS_ReturnCode_t checked = checkRead(self, member_id, __func__, info, "info"); checked != DDS_RETCODE_OK) {
        return checked;
    }
    return memberInfo(self, info, member_name, member_id, false);
}

// Locates the member through the type, then asks whether the sample holds a value for it. A member
// without a value is therefore still described by id, name and kind, with `member_exists` false;
// only a failed look-up returns an error, and it leaves `info` untouched.
DDS_ReturnCode_t memberInfo(const DDS_DynamicData2 *self, struct DDS_DynamicDataMemberInfo *info,
                            const char *member_name, DDS_DynamicDataMemberId member_id, bool byIndex)
{
    Engine e(self);
    // Makes `locate` report a miss as an index, one less than the id: a miss on id 6 is logged as
    // index 5.
    if (byIndex) {
        e.askByIndex();
    }
    Place place;
    e.setOperation(__func__);
    DDS_ReturnCode_t rc = e.locate(member_name, member_id, false, &place, true);
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exceptionFor("DDS_DynamicData2_get_member_info", DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_s,
                            "get_member_info");
        return rc;
    }
    // Clears the fields first, so those not set below read as zero.
    std::memset(info, 0, sizeof *info);
    info->member_id = place.id;
    info->member_name = place.name;
    info->member_kind = kindOf(place.type);
    // A branch that is not selected has no value of its own, so `valueOf` is not asked for it.
    bool exists = !(place.branch && !place.selected);
    if (exists) {
        char *value = e.valueOf(place, false);
        exists = value != nullptr;
        // For optional text a non-null `value` is not enough: it may be a slot whose string
        // pointer is nil. The string itself is therefore looked up, and a nil one counts as
        // absent.
        if (exists && place.optional && isText(info->member_kind)) {
            exists = !DDS_DynamicData2Interpreter_getStringValuePointer(value, nullptr, 0, nullptr, place.type, nullptr,
                                                                        VOX_FALSE, e.context())
                              .nil;
        }
    }
    info->member_exists = exists ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    // Null is passed for an absent member; a sequence then reports 0 elements, while an array
    // still reports its count, which comes from the type.
    return DDS_DynamicData2_getMemberElementInfo(info, place.type, exists ? e.valueOf(place, false) : nullptr);
}

// Fills only the two element fields. An array's count is read from the type, a sequence's from the
// record in `member_value`, which may be null; a kind that is no collection gets DDS_TK_NULL and
// 0.
DDS_ReturnCode_t DDS_DynamicData2_getMemberElementInfo(struct DDS_DynamicDataMemberInfo *info,
                                                       const DDS_TypeCode *member_type, const void *member_value)
{
    if (info == nullptr || member_type == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         info == nullptr ? "info" : "member_type");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The member's type and the element type both go through `resolve` before their kinds are
    // read, so the comparisons below see resolved nodes.
    TC *type = resolve(const_cast<TC *>(member_type));
    const DDS_TCKind kind = kindOf(type);
    info->element_kind = DDS_TK_NULL;
    info->element_count = 0;
    if (kind == DDS_TK_ARRAY || kind == DDS_TK_SEQUENCE) {
        info->element_kind = kindOf(resolve(type->_typeCode));
        if (kind == DDS_TK_ARRAY) {
            info->element_count = DDS_TypeCode_element_count(type, nullptr);
        } else if (member_value != nullptr) {
            info->element_count = static_cast<const DDS_DynamicData2SequenceMember *>(member_value)->length;
        }
    }
    return DDS_RETCODE_OK;
}

// True only if the sample holds a value now. An error from `get_member_info` also gives false, so
// this cannot be used to tell a wrong name from an unset member.
DDS_Boolean DDS_DynamicData2_member_exists(const DDS_DynamicData2 *self, const char *member_name,
                                           DDS_DynamicDataMemberId member_id)
{
    if (inCdrForm(self, __func__)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (self == nullptr || member_id < 0) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_DynamicDataMemberInfo info;
    // `info` is not initialised, so it may be read only after the call returned OK.
    if (DDS_DynamicData2_get_member_info(self, &info, member_name, member_id) != DDS_RETCODE_OK) {
        return DDS_BOOLEAN_FALSE;
    }
    return info.member_exists;
}


// For a union, index 0 means the selected member and nothing else is accepted. For other kinds the
// index counts from 0 and is turned into the id one higher, so index 2 asks for id 3.
DDS_ReturnCode_t DDS_DynamicData2_get_member_info_by_index(const DDS_DynamicData2 *self,
                                                           struct DDS_DynamicDataMemberInfo *info,
                                                           DDS_UnsignedLong index)
{
    if (DDS_ReturnCode_t checked = checkRead(self, 0, __func__); checked != DDS_RETCODE_OK) {
        return checked;
    }
    TC *tc = self->_type;
    if (kindOf(tc) == DDS_TK_UNION) {
        // The discriminator's value is used as the member id further down: with a discriminator of
        // 3, `get_member_info` is asked for id 3.
        DDS_Long d = static_cast<DDS_Long>(
                readDiscriminator(tc, self->_value + tc->_sampleAccessInfo->memberAccessInfos[0].offset));
        if (index != 0) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "Invalid index request (%d). Only index 0 is accepted for unions. Index 0 will return "
                          "information about the currently set member.",
                          static_cast<int>(index));
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_s, text);
            return DDS_RETCODE_ERROR;
        }
        // Caught before the look-up, so the caller gets a message about the discriminator instead
        // of one about an unknown member.
        if (selectedBy(tc, d) < 0) {
            DDSLog_exceptionTemplate(
                    DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_DEPRECATED_TEMPLATE, "%s\n",
                    "The current value of the discriminator does not select a member in the union so no member info "
                    "can be returned. Getting the value of a union discriminator using index 0 is deprecated "
                    "behavior. Use the DynamicData::get_discriminator API instead. That API will return the "
                    "discriminator value whether it selects a member or not.");
            return DDS_RETCODE_ERROR;
        }
        return DDS_DynamicData2_get_member_info(self, info, nullptr, d);
    }
    // `index + 1` has to fit a signed 32-bit id. The largest index let through is 0x7FFFFFFE,
    // which becomes 0x7FFFFFFF; one more would overflow the cast.
    if (index >= 0x7FFFFFFFu) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "index");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // An index past the members is no argument error here: there is simply no such member.
    if (info == nullptr) {
        // A null `info` is sent through the public function, whose argument check reports it;
        // `memberInfo` would write through the pointer.
        return DDS_DynamicData2_get_member_info(self, info, nullptr, static_cast<DDS_Long>(index + 1));
    }
    DDS_ReturnCode_t rc = memberInfo(self, info, nullptr, static_cast<DDS_Long>(index + 1), true);
    // Both ways of finding no member become ERROR here, whereas the look-up by name or id passes
    // on the code from `locate`.
    return rc == DDS_RETCODE_NO_DATA || rc == kNoSuchMember ? DDS_RETCODE_ERROR : rc;
}

// Hands out the node of the caller's own type code, not of the engine's private copy in which the
// member was located. The two trees are walked in step until the private node of the member turns
// up; if no pair matches, the result is ERROR.
DDS_ReturnCode_t DDS_DynamicData2_get_member_type(const DDS_DynamicData2 *self, const DDS_TypeCode **type_out,
                                                  const char *member_name, DDS_DynamicDataMemberId member_id)
{
    Place place;
    if (DDS_ReturnCode_t rc = memberOfType(self, member_name, member_id, type_out, "type_out", __func__, true, &place);
        rc != DDS_RETCODE_OK) {
        return rc;
    }
    // The same member in the caller's type code: walk it by the names and indexes the path took.
    // The private copy mirrors it member for member, so the place's member is found by position.
    const TC *user = resolve(const_cast<TC *>(self->_userType));
    // A serialized type code has no node fields to walk, so no counterpart can be looked for in
    // it.
    if (user == nullptr || VOXCdrTypeCode_hasCdrRepresentation(user)) {
        *type_out = place.type;  // the caller's type code is serialized: the engine's own node
        return DDS_RETCODE_OK;
    }
    std::vector<const DDS_TypeCode *> found;
    // Despite its name this works as a queue: pairs are added at the back and read from the front
    // by index. The loop takes them by index because `emplace_back` may move the storage.
    std::vector<std::pair<const TC *, const TC *>> stack {{self->_type, user}};
    // Breadth over the two trees in step: the first user node paired with the place's node.
    std::vector<const TC *> seen;
    // The second bound keeps the walk finite in time however large the type is; running into it
    // ends in the ERROR below.
    for (size_t i = 0; i < stack.size() && i < 100000; ++i) {
        const TC *mine = stack[i].first;
        const TC *theirs = resolve(const_cast<TC *>(stack[i].second));
        // Only in-memory nodes of the same kind are read (a serialized one has no fields to read).
        if (mine == nullptr || theirs == nullptr || VOXCdrTypeCode_hasCdrRepresentation(theirs) ||
            kindOf(mine) != kindOf(theirs)) {
            continue;
        }
        // Tested before the `seen` check, so the first pair that matches is returned. The caller
        // gets `second` as it was queued, before `resolve`, so an alias in the caller's type is
        // kept.
        if (mine == place.type) {
            *type_out = stack[i].second;
            return DDS_RETCODE_OK;
        }
        // A node is expanded once. Without this a type that contains itself, say through a
        // sequence, would queue its own members again and again.
        if (std::find(seen.begin(), seen.end(), mine) != seen.end()) {
            continue;
        }
        seen.push_back(mine);
        DDS_TCKind kind = kindOf(mine);
        if (kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY) {
            stack.emplace_back(resolve(mine->_typeCode), theirs->_typeCode);
        } else if (isAggregate(kind) || kind == DDS_TK_UNION) {
            // A value type's own `_typeCode` is followed as well when both trees have one; members
            // reachable only through it would otherwise not be found.
            if (kind == DDS_TK_VALUE && mine->_typeCode != nullptr && theirs->_typeCode != nullptr) {
                stack.emplace_back(resolve(mine->_typeCode), theirs->_typeCode);
            }
            // Members are paired by position and the shorter list ends the loop, so neither array
            // is read past its end.
            for (uint32_t m = 0; m < mine->_memberCount && m < theirs->_memberCount; ++m) {
                stack.emplace_back(resolve(mine->_members[m]._typeCode), theirs->_members[m]._typeCode);
            }
        }
    }
    return DDS_RETCODE_ERROR;
}

// Answers from the type alone, so the member need not hold a value. A miss gives an error code
// without the extra bad-request log entry that `get_member_type` asks for.
DDS_ReturnCode_t DDS_DynamicData2_is_member_key(const DDS_DynamicData2 *self, DDS_Boolean *is_key_out,
                                                const char *member_name, DDS_DynamicDataMemberId member_id)
{
    Place place;
    if (DDS_ReturnCode_t rc =
                memberOfType(self, member_name, member_id, is_key_out, "is_key_out", __func__, false, &place);
        rc != DDS_RETCODE_OK) {
        return rc;
    }
    // An element of an array or sequence has no member description, and a union branch is excluded
    // explicitly. The branch test comes first in the choice of text, because only then does the
    // owner's kind decide between sequence and array.
    if (place.member == nullptr || place.branch) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_UNSUPPORTED_s,
                         place.branch                              ? "for unions"
                         : kindOf(place.owner) == DDS_TK_SEQUENCE ? "for sequences"
                                                                   : "for arrays");
        return DDS_RETCODE_UNSUPPORTED;
    }
    *is_key_out = place.member->_memberFlags == VOX_CDR_MEMBER_FLAG_KEY ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    return DDS_RETCODE_OK;
}

// Puts one member back to its initial value. An optional member becomes absent instead, and where
// there is no value to clear, the call succeeds without a change.
DDS_ReturnCode_t DDS_DynamicData2_clear_member(DDS_DynamicData2 *self, const char *member_name,
                                               DDS_DynamicDataMemberId member_id)
{
    if (DDS_ReturnCode_t checked = checkWrite(self, member_id, __func__); checked != DDS_RETCODE_OK) {
        return checked;
    }
    Engine e(self);
    Place place;
    e.setOperation(__func__);
    // Neither create nor type-only is set: the path must lead through values the sample really
    // holds, and a container missing on the way is a failure.
    DDS_ReturnCode_t rc = e.locate(member_name, member_id, false, &place);
    if (rc != DDS_RETCODE_OK) {
        return locateFailed(rc, true, __func__);
    }
    if (place.optional) {
        // Hands over name and id instead of the place found, so the member is located a second
        // time there.
        return DDS_DynamicData2_clear_optional_member(self, member_name, member_id);
    }
    if (place.branch && !place.selected) {
        return DDS_RETCODE_OK;  // holds nothing
    }
    char *value = e.valueOf(place, false);
    if (value == nullptr) {
        return DDS_RETCODE_OK;  // an element past the length
    }
    // Finalized while the old contents are still readable. A sequence then only needs its length
    // set to 0 and keeps its record; other values are zeroed and initialised again.
    e.finalizeValue(place.type, value);
    if (kindOf(place.type) == DDS_TK_SEQUENCE) {
        reinterpret_cast<DDS_DynamicData2SequenceMember *>(value)->length = 0;
        return DDS_RETCODE_OK;
    }
    std::memset(value, 0, slotSize(place.type));
    // A member is initialised from its own description; an element of a collection has none and is
    // initialised from its type.
    if (place.member != nullptr) {
        initializeMemberValue(*place.member, value, 0, e.context());
    } else {
        initializeValue(place.type, value, 0, e.context());
    }
    return DDS_RETCODE_OK;
}

// Clears the members one at a time and spares the keys. It stops at the first failure, and members
// cleared before that stay cleared.
DDS_ReturnCode_t DDS_DynamicData2_clear_nonkey_members(DDS_DynamicData2 *self)
{
    if (DDS_ReturnCode_t checked = checkWrite(self, 0, __func__); checked != DDS_RETCODE_OK) {
        return checked;
    }
    // A union or a collection view has no such member list to pick from and is cleared whole.
    if (!isAggregate(kindOf(self->_type))) {
        return DDS_DynamicData2_clear_all_members(self);
    }
    std::vector<MemberRef> members;
    flatten(self->_type, members);
    for (size_t i = 0; i < members.size(); ++i) {
        // The same test as in `is_member_key`, so both agree on which members are keys.
        if (members[i].declaring->_members[members[i].index]._memberFlags == VOX_CDR_MEMBER_FLAG_KEY) {
            continue;
        }
        // With a null name the id decides, and ids follow the flattened order from 1: entry 0 is
        // id 1.
        DDS_ReturnCode_t rc = DDS_DynamicData2_clear_member(self, nullptr, static_cast<DDS_DynamicDataMemberId>(i + 1));
        if (rc != DDS_RETCODE_OK) {
            return rc;
        }
    }
    return DDS_RETCODE_OK;
}


// Reports an array's count from its type and a sequence's current length, which is 0 for a
// sequence that holds no value. Unlike the other queries it insists on a name, even if an id is
// given. `size` is written only on success.
DDS_ReturnCode_t DDS_DynamicData2_get_collection_size(const DDS_DynamicData2 *self, DDS_UnsignedLong *size,
                                                      const char *member_name, DDS_DynamicDataMemberId member_id)
{
    if (self == nullptr || size == nullptr || member_name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : (size == nullptr ? "length" : "member_name"));
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DynamicDataMemberInfo info {};
    DDS_ReturnCode_t rc = DDS_DynamicData2_get_member_info(self, &info, member_name, member_id);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    if (info.member_kind != DDS_TK_ARRAY && info.member_kind != DDS_TK_SEQUENCE) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BAD_TYPE_ss,
                         DDS_TypeCodeSupport2_stringifyTypeKind(info.member_kind), "DDS_TK_ARRAY or DDS_TK_SEQUENCE");
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    *size = info.element_count;
    return DDS_RETCODE_OK;
}

// What comes back describes the branch the discriminator currently selects, as for index 0; if it
// selects none, the result is ERROR.
DDS_ReturnCode_t DDS_DynamicData2_get_discriminator_info(const DDS_DynamicData2 *self,
                                                         struct DDS_DynamicDataMemberInfo *info)
{
    if (self == nullptr || info == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "info");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_DynamicData2_get_type_kind(self) != DDS_TK_UNION) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BAD_TYPE_ss,
                         DDS_TypeCodeSupport2_stringifyTypeKind(DDS_DynamicData2_get_type_kind(self)), "DDS_TK_UNION");
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    return DDS_DynamicData2_get_member_info_by_index(self, info, 0);
}

// There is no return code, so problems show only in the log. On a null argument nothing is
// written.
void DDS_DynamicData2_get_info(const DDS_DynamicData2 *self, struct DDS_DynamicDataInfo *info_out)
{
    if (self == nullptr || info_out == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "info_out");
        return;
    }
    // Tested here because `get_member_count` answers 0 for a serialized sample, which would look
    // like a real count. `member_count` keeps the caller's value in that case, while the other
    // fields are still set.
    if (self->_cdr == nullptr) {
        info_out->member_count = static_cast<DDS_Long>(DDS_DynamicData2_get_member_count(self));
    } else {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_GET_FAILURE_s, "member count");
    }
    info_out->stored_size = static_cast<DDS_Long>(DDS_DynamicData2_get_buffer_size(self));
    info_out->info_kind = 1;
    info_out->info_flag = DDS_BOOLEAN_TRUE;
}

DDS_UnsignedLong DDS_DynamicData2_get_member_representation_count(const DDS_DynamicData2 *, const char *,
                                                                  DDS_DynamicDataMemberId)
{
    return 0;  // no member has more than its one representation
}

// Succeeds without writing to the info argument; the matching count is 0, so there is no index to
// ask about.
DDS_ReturnCode_t DDS_DynamicData2_get_member_representation_info(const DDS_DynamicData2 *,
                                                                 struct DDS_DynamicDataMemberInfo *, DDS_UnsignedLong,
                                                                 const char *, DDS_DynamicDataMemberId)
{
    return DDS_RETCODE_OK;
}

// Changes how "[i]" in a path is read: with it on, "[1]" is the first element, with it off, "[0]"
// is. Ids passed as numbers are not shifted by it.
DDS_ReturnCode_t DDS_DynamicData2_one_based_indexing(DDS_DynamicData2 *self, DDS_Boolean one_based)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    self->_property.one_based_indexing = one_based ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData2_get_string_encoding_kind(const DDS_DynamicData2 *self, DDS_Long *kind_out)
{
    if (kind_out == nullptr || self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         kind_out == nullptr ? "kind_out" : "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *kind_out = self->_property.string_encoding_kind;
    return DDS_RETCODE_OK;
}

// The two type codes are different trees: `_userType` is the caller's, `_type` the private copy
// the engine works on. Pointers to nodes of one cannot be compared with nodes of the other.
const DDS_TypeCode *DDS_DynamicData2_get_typecode_for_test(const DDS_DynamicData2 *self, DDS_Boolean user_type)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return user_type ? self->_userType : self->_type;
}

// The result points into the sample itself and is valid only as long as the sample is.
const struct VOXXCdrInterpreterPrograms *DDS_DynamicData2_get_programs_for_test(const DDS_DynamicData2 *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return &self->_programs;
}

// Members are never held serialized inside a native sample: nothing to loan or hand out.
char *DDS_DynamicData2_loan_serialized_bufferI(DDS_DynamicData2 *)
{
    return nullptr;
}

DDS_ReturnCode_t DDS_DynamicData2_get_serialized_member(DDS_DynamicData2 *)
{
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_DynamicData2_is_native_format(const DDS_DynamicData2 *)
{
    return DDS_BOOLEAN_TRUE;
}

}  // extern "C"


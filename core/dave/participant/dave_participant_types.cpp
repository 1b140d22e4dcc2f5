/* The types registered with the participant: their plug-ins, registration data and users. */
#include "dave/participant/dave_participant_record.h"

#include "cdr/cdr_typecode.h"
#include "dave/common/dave_log.h"
#include "dave/type/dave_type_plugin.h"

extern "C" {

// Keeps the participant's table of type plug-ins, keyed by type name, in the record's `types` map.
// Registration copies the plug-in structure into a map node and refuses a name already held;
// lookups then hand back a pointer into that node or the stored registration data. A user count,
// moved by DAVEParticipant_useType, blocks unregistration while it is above zero. Functions that
// touch the map hold the participant's `mutex` while they do so, and since std::mutex is not
// recursive, a caller that already holds it must not call them.
VOXBoolean DAVEParticipant_registerType(DAVEParticipant *self, DAVEReturnCode_t *reason, const DAVETypePlugin *plugin,
                                        const char *typeName, void *registrationData, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || plugin == nullptr || typeName == nullptr || typeName[0] == '\0') {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                         self == nullptr ? "self" : plugin == nullptr ? "plugin" : "typeName");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    try {
        std::lock_guard<std::mutex> lock(self->mutex);
        // One map operation both tests for the name and reserves it. A name already held keeps its
        // entry untouched; a new entry stays empty until the assignments below, which the lock
        // hides from other threads.
        auto inserted = self->types.try_emplace(typeName);
        if (!inserted.second) {
            /* The same type again is harmless; another type under a name in use is refused. */
            const VOXCdrTypeCode *held = inserted.first->second.plugin.typeCode;
            VOXBoolean equal = held == plugin->typeCode ? VOX_TRUE : VOX_FALSE;
            // The same pointer on both sides, null included, already counts as equal. The deep
            // comparison runs only with two non-null type codes, so a null against a non-null one
            // stays unequal.
            if (!equal && held != nullptr && plugin->typeCode != nullptr &&
                !VOXCdrTypeCode_equal(held, plugin->typeCode, &equal)) {
                // A comparison that could not be carried out counts as a difference, so the call
                // is refused as a conflict.
                equal = VOX_FALSE;
            }
            if (!equal) {
                VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_PRECONDITION_TEMPLATE,
                                         "type \"%s\" is registered with another type code\n", typeName);
            }
            // Both outcomes return VOX_FALSE and keep the first registration with its registration
            // data; only the reason tells a harmless repeat from a conflict.
            setReason(reason, equal ? DAVE_RETCODE_ALREADY_EXISTS : DAVE_RETCODE_PRECONDITION_NOT_MET);
            return VOX_FALSE;
        }
        inserted.first->second.plugin = *plugin;
        inserted.first->second.registrationData = registrationData;
    } catch (const std::bad_alloc &) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    // The reason is written on failure only, so a caller has to look at the return value first.
    return VOX_TRUE;
}

VOXBoolean DAVEParticipant_unregisterType(DAVEParticipant *self, DAVEReturnCode_t *reason, const char *typeName,
                                          ZIZOWorker * /*worker*/)
{
    if (self == nullptr || typeName == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    auto found = self->types.find(typeName);
    if (found == self->types.end()) {
        setReason(reason, DAVE_RETCODE_NOT_FOUND);
        return VOX_FALSE;
    }
    if (found->second.users > 0) {
        setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
        return VOX_FALSE;
    }
    self->types.erase(found);
    return VOX_TRUE;
}

DAVETypePlugin *DAVEParticipant_lookupTypePlugin(DAVEParticipant *self, const char *typeName, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || typeName == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    auto found = self->types.find(typeName);
    // Map nodes do not move, so the copy stays where it is until the type is unregistered.
    return found != self->types.end() ? &found->second.plugin : nullptr;
}

const DAVETypePluginParticipantInfo *DAVEParticipant_getTypePluginParticipantInfo(const DAVEParticipant *self)
{
    // Set at creation and never changed: read without a lock.
    return self != nullptr ? &self->settings.typePluginInfo : nullptr;
}

void *DAVEParticipant_getTypeRegistrationData(DAVEParticipant *self, const char *typeName, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || typeName == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    auto found = self->types.find(typeName);
    return found != self->types.end() ? found->second.registrationData : nullptr;
}

VOXBoolean DAVEParticipant_useType(DAVEParticipant *self, const char *typeName, int32_t delta, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || typeName == nullptr) {
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    auto found = self->types.find(typeName);
    // The count may reach zero but not go below it: with one user, a delta of -1 leaves 0, while
    // -2 is refused and the count stays at 1.
    if (found == self->types.end() || found->second.users + delta < 0) {
        return VOX_FALSE;
    }
    found->second.users += delta;
    return VOX_TRUE;
}

int32_t DAVEParticipant_getRegisteredTypeCount(DAVEParticipant *self, ZIZOWorker * /*worker*/)
{
    if (self == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    return static_cast<int32_t>(self->types.size());
}

int32_t DAVEParticipant_getTypeObjectCount(DAVEParticipant *self, ZIZOWorker * /*worker*/)
{
    if (self == nullptr) {
        // A null participant gives -1 here, unlike the 0 of
        // DAVEParticipant_getRegisteredTypeCount, so it can be told from a participant without
        // type codes.
        return -1;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    int32_t count = 0;
    for (const auto &entry : self->types) {
        // Types registered without a type code are left out, so the result can be lower than the
        // number of registered types.
        count += entry.second.plugin.typeCode != nullptr ? 1 : 0;
    }
    return count;
}

}  // extern "C"

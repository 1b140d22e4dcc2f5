/* The demultiplexing device: up to two devices of different kinds (the user device and the file
 * set) fed with every line while the logger's back end is not installed, handed over to the back
 * end at installation. Device changes go through KOVA_Config_Logger_unsetDevice, under the back
 * end's write lock, so no line is written to a device while it is closed. */
#include <cstring>

#include "common/dds_log.h"
#include "kova_config/kova_config_logger_impl.h"
#include "osapi/osapi_heap.h"

namespace {

// Lets the logger drive the demultiplexer as an ordinary device. The cast back is valid only while
// parent sits at the very start of KOVA_Config_DemuxLoggerDevice.
void demuxWrite(KOVA_Config_LoggerDevice *device, const KOVA_Config_LogMessage *message)
{
    KOVA_Config_DemuxLoggerDevice_write(reinterpret_cast<KOVA_Config_DemuxLoggerDevice *>(device), message);
}

// Closing through the device interface also frees the demultiplexer, so the pointer must not be
// used afterwards.
void demuxClose(KOVA_Config_LoggerDevice *device)
{
    KOVA_Config_DemuxLoggerDevice_close(reinterpret_cast<KOVA_Config_DemuxLoggerDevice *>(device));
}

/* Releases a slot's device (closing it) under the write lock, then empties the slot. */
bool releaseSlot(KOVA_Config_DemuxLoggerDeviceSlot &slot, bool close)
{
    // On failure the kind is left as it was, so a slot that still has its device can be found by
    // kind again.
    if (!KOVA_Config_Logger_unsetDevice(&slot.device, close ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE)) {
        return false;
    }
    slot.kind = 0;
    return true;
}

}  // namespace

extern "C" {

// The caller owns the result and gives it up through the close function, which frees it. Returns
// null when allocation fails.
struct KOVA_Config_DemuxLoggerDevice *KOVA_Config_DemuxLoggerDevice_new(void)
{
    KOVA_Config_DemuxLoggerDevice *self = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self, struct KOVA_Config_DemuxLoggerDevice)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, DDS_LOG_OUT_OF_RESOURCES_s,
                         "struct KOVA_Config_DemuxLoggerDevice");
        return nullptr;
    }
    // Zeroing makes every slot empty, with no device and kind 0. It has to come before the two
    // hooks are set, or it would wipe them.
    std::memset(static_cast<void *>(self), 0, sizeof(*self));
    self->parent.write = demuxWrite;
    self->parent.close = demuxClose;
    return self;
}

void KOVA_Config_DemuxLoggerDevice_write(struct KOVA_Config_DemuxLoggerDevice *self,
                                         const struct KOVA_Config_LogMessage *message)
{
    if (self == nullptr || message == nullptr) {
        return;
    }
    // Each occupied slot gets the same message, in slot order. A device without a write hook is
    // passed over.
    for (const KOVA_Config_DemuxLoggerDeviceSlot &slot : self->slots) {
        if (slot.device != nullptr && slot.device->write != nullptr) {
            slot.device->write(slot.device, message);
        }
    }
}

// Closes the devices still held and then frees the demultiplexer itself. Devices already handed
// over by createAdvLogDevices are no longer in a slot, so they are not closed here.
void KOVA_Config_DemuxLoggerDevice_close(struct KOVA_Config_DemuxLoggerDevice *self)
{
    if (self == nullptr) {
        return;
    }
    for (KOVA_Config_DemuxLoggerDeviceSlot &slot : self->slots) {
        if (slot.device != nullptr && slot.device->close != nullptr) {
            slot.device->close(slot.device);
        }
        slot.device = nullptr;
        slot.kind = 0;
    }
    VOXOsapiHeap_freeStructure(self);
}

// Keeps at most one device per kind: a device of the same kind is replaced, otherwise the first
// empty slot is used. Returns false, without a log line, when every slot holds another kind.
DDS_Boolean KOVA_Config_DemuxLoggerDevice_addDevice(struct KOVA_Config_DemuxLoggerDevice *self,
                                                    struct KOVA_Config_LoggerDevice *device, DDS_Long kind)
{
    if (self == nullptr || device == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "device");
        return DDS_BOOLEAN_FALSE;
    }
    // This search covers all slots before any empty one is considered; otherwise a kind held in a
    // later slot could end up stored twice.
    for (KOVA_Config_DemuxLoggerDeviceSlot &slot : self->slots) {
        if (slot.kind == kind && slot.device != nullptr) {
            // Adding the device already in place succeeds without touching it. Going on would
            // close it and then store the closed device again.
            if (slot.device == device) {
                return DDS_BOOLEAN_TRUE;
            }
            /* The replaced device is closed while no line is being written to it. */
            if (!ADVLOGLogger_takeLockForWriting()) {
                return DDS_BOOLEAN_FALSE;
            }
            // The new device goes in only if the old one was released, and the lock is given back
            // on both outcomes.
            const bool released = releaseSlot(slot, true);
            if (released) {
                slot.device = device;
                slot.kind = kind;
            }
            ADVLOGLogger_giveLockForWriting();
            return released ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        }
    }
    for (KOVA_Config_DemuxLoggerDeviceSlot &slot : self->slots) {
        if (slot.device == nullptr) {
            if (!ADVLOGLogger_takeLockForWriting()) {
                return DDS_BOOLEAN_FALSE;
            }
            // Device and kind change together under the write lock, so the slot is filled as one
            // step.
            slot.device = device;
            slot.kind = kind;
            ADVLOGLogger_giveLockForWriting();
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

// Closes the device of that kind and empties its slot. Returns false when no slot holds the kind
// or the release fails.
DDS_Boolean KOVA_Config_DemuxLoggerDevice_unsetDevice(struct KOVA_Config_DemuxLoggerDevice *self, DDS_Long kind)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    for (KOVA_Config_DemuxLoggerDeviceSlot &slot : self->slots) {
        // The device test matters because empty slots carry kind 0, so a request for kind 0 would
        // otherwise match one.
        if (slot.kind == kind && slot.device != nullptr) {
            return releaseSlot(slot, true) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

DDS_Long KOVA_Config_DemuxLoggerDevice_getDeviceCount(struct KOVA_Config_DemuxLoggerDevice *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, DDS_LOG_BAD_PARAMETER_s, "self");
        return 0;
    }
    DDS_Long count = 0;
    for (const KOVA_Config_DemuxLoggerDeviceSlot &slot : self->slots) {
        count += slot.device != nullptr ? 1 : 0;
    }
    return count;
}

// The slot keeps the device; the returned pointer is good only until that device is replaced,
// unset or closed.
struct KOVA_Config_LoggerDevice *KOVA_Config_DemuxLoggerDevice_getDevice(struct KOVA_Config_DemuxLoggerDevice *self,
                                                                        DDS_Long kind)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    for (const KOVA_Config_DemuxLoggerDeviceSlot &slot : self->slots) {
        if (slot.kind == kind && slot.device != nullptr) {
            return slot.device;
        }
    }
    return nullptr;
}

// Moves each device to the back end by wrapping it in an adapter registered under the slot's kind.
// Slots are emptied one by one, so after a failure the earlier ones are already handed over and a
// repeated call skips them.
DDS_Boolean KOVA_Config_DemuxLoggerDevice_createAdvLogDevices(struct KOVA_Config_DemuxLoggerDevice *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    for (KOVA_Config_DemuxLoggerDeviceSlot &slot : self->slots) {
        if (slot.device == nullptr) {
            continue;
        }
        KOVA_Config_Logger_ADVLOGLoggerDevice_impl *adapter = KOVA_Config_Logger_createADVLOGLoggerDevice(slot.device);
        // When the back end refuses the adapter, only the adapter is deleted; the slot keeps its
        // device and the loop ends.
        if (adapter != nullptr && !ADVLOGLogger_setDevice(slot.kind, &adapter->parent, nullptr, 0)) {
            KOVA_Config_Logger_ADVLOGLoggerDevice_delete(&adapter->parent);
            return DDS_BOOLEAN_FALSE;
        }
        /* The back end has the device now (or, without an adapter, no one has it). */
        if (!releaseSlot(slot, false)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

}  // extern "C"

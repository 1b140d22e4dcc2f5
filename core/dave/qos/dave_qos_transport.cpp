/*
 * Appends encapsulation properties to an array that the policy's owner allocated: each is copied
 * from the caller's record and its id list rebuilt without duplicates; nothing is allocated, and a
 * refused call leaves the policy as it was.
 */
#include "dave/qos/dave_qos_transport.h"

#include <algorithm>
#include <cstring>

extern "C" {

void DAVETransportEncapsulationQosPolicy_reset_property(struct DAVETransportEncapsulationProperty *property)
{
    std::memset(property, 0, sizeof(*property));
}

VOXBoolean DAVETransportEncapsulationQosPolicy_assert_property(
        struct DAVETransportEncapsulationQosPolicy *self, const struct DAVETransportEncapsulationProperty *property,
        uint32_t count, const uint16_t *ids, int32_t /*position*/, int *excess)
{
    if (self == nullptr || property == nullptr || (count > 0 && ids == nullptr) || self->properties == nullptr ||
        self->length >= self->maximum) {
        return 0;
    }
    DAVETransportEncapsulationProperty &added = self->properties[self->length];
    added = *property;
    // The list is built from `ids` alone, so ids already in the caller's record are ignored; {0,
    // 1, 0} ends as {0, 1} with a count of 2.
    added.encapsulationCount = 0;
    bool dropped = false;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t *end = added.encapsulations + added.encapsulationCount;
        if (std::find(added.encapsulations, end, ids[i]) != end) {
            continue;
        }
        // The duplicate test comes first, so a repeated id does not count as dropped even when the
        // list is full.
        if (added.encapsulationCount == DAVE_LOCATOR_ENCAPSULATION_MAX) {
            dropped = true;
            continue;
        }
        added.encapsulations[added.encapsulationCount++] = ids[i];
    }
    if (excess != nullptr) {
        *excess = dropped ? 1 : 0;
    }
    ++self->length;
    return 1;
}

}  // extern "C"

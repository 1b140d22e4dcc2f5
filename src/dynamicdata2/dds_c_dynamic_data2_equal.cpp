/* Equality of samples: the equality visitor walks both samples over their layouts, value by value:
 * primitives and enumerations by their bytes (floating-point values by bit pattern), texts by their
 * characters (a missing text of a required member is empty, of an optional one absent), sequences
 * by length and elements, unions by discriminator and selected member, optional members by presence
 * and value. Unused bytes (a sequence's spare capacity, the branches a union does not select) are
 * not read. The first difference is named at the local-status level: what differs (a string, a
 * sequence length, a value set on one side only), then the innermost member or element that holds
 * it. */
#include "dynamicdata2/dds_c_dynamic_data2_engine_core.h"
#include "dynamicdata2/dds_c_dynamic_data2_visitor_impl.h"

using namespace dds_dynamic_data2;

extern "C" {
DDS_Boolean DDS_DynamicData2_equal(const DDS_DynamicData2 *self, const DDS_DynamicData2 *other)
{
    if (inCdrForm(self, __func__) || inCdrForm(other, __func__)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (self == nullptr || other == nullptr) {
        return self == other ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    if (self == other) {
        return DDS_BOOLEAN_TRUE;
    }
    if (!DDS_TypeCode_equal(self->_type, other->_type, nullptr)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (self->_property.one_based_indexing != other->_property.one_based_indexing) {
        // The indexing base is how paths are written, not a value: the values are still compared.
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_s,
                         "dynamic data objects use different based indexes");
    }
    DDS_DynamicData2VisitorEqualContext context;
    DDS_DynamicData2VisitorEqualContext_initialize(&context, self->_memoryManager, other->_memoryManager, self->_value,
                                                   other->_value);
    if (DDS_DynamicData2Visitor_visitContainer(&context.visitor, self->_type, nullptr, nullptr) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_s, "error comparing objects for equality");
        return DDS_BOOLEAN_FALSE;
    }
    return context.equal;
}

}  // extern "C"


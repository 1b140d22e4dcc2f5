/* The process-wide set of type codes whose samples are DDS_DynamicData handles (see
 * dds_c_dynamic_data_impl.h). A leaf lock guards it: it is taken for a look-up or a change only. */
#include "dynamicdata/dds_c_dynamic_data_impl.h"

#include <mutex>
#include <new>
#include <unordered_map>

#include "common/dds_log.h"

namespace {

struct HandleTypes {
    std::mutex lock;
    std::unordered_map<const DDS_TypeCode *, unsigned> marks;
};

HandleTypes &handleTypes()
{
    static HandleTypes *types = new HandleTypes();  // never destroyed: used until the process ends
    return *types;
}

}  // namespace

DDS_Boolean DDS_DynamicData_mark_handle_typeI(const DDS_TypeCode *type)
{
    if (type == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "type");
        return DDS_BOOLEAN_FALSE;
    }
    HandleTypes &types = handleTypes();
    std::lock_guard<std::mutex> guard(types.lock);
    try {
        ++types.marks[type];
    } catch (const std::bad_alloc &) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_OUT_OF_RESOURCES_s, "handle type mark");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_DynamicData_unmark_handle_typeI(const DDS_TypeCode *type)
{
    if (type == nullptr) {
        return;
    }
    HandleTypes &types = handleTypes();
    std::lock_guard<std::mutex> guard(types.lock);
    auto found = types.marks.find(type);
    if (found != types.marks.end() && --found->second == 0) {
        types.marks.erase(found);
    }
}

DDS_Boolean DDS_DynamicData_is_handle_typeI(const DDS_TypeCode *type)
{
    if (type == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    HandleTypes &types = handleTypes();
    std::lock_guard<std::mutex> guard(types.lock);
    return types.marks.find(type) != types.marks.end() ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

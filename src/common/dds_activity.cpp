/*
 * Defines the listed activity templates and the scope that adds log categories to the calling
 * thread's context. The destructor restores the whole saved word, so scopes must end in reverse
 * order.
 */
#include "common/dds_activity.h"

extern "C" {
#define DDS_ACTIVITY_DEFINE_TEMPLATE(name, id, text) \
    const struct VOXLogMessageTemplate name = {(int32_t) (id), text};
DDS_ACTIVITY_TEMPLATE_LIST(DDS_ACTIVITY_DEFINE_TEMPLATE)
#undef DDS_ACTIVITY_DEFINE_TEMPLATE
}

namespace dds {

ActivityCategoryScope::ActivityCategoryScope(uint32_t categories) : context_(VOXOsapiActivityContext_getCurrent())
{
    if (context_ != nullptr) {
        saved_ = context_->categoryWord;
        context_->categoryWord = saved_ | categories;
    }
}

ActivityCategoryScope::~ActivityCategoryScope()
{
    if (context_ != nullptr) {
        context_->categoryWord = saved_;
    }
}

}  // namespace dds

#include "common/dds_activity.h"

extern "C" {
#define DDS_ACTIVITY_DEFINE_TEMPLATE(name, id, text) \
    const struct VOXLogMessageTemplate name = {(int32_t) (id), text};
DDS_ACTIVITY_TEMPLATE_LIST(DDS_ACTIVITY_DEFINE_TEMPLATE)
#undef DDS_ACTIVITY_DEFINE_TEMPLATE
}

namespace dds {

void ActivityScope::push(const VOXOsapiActivityContextEntry *entity)
{
    /* One call into the core finds the thread's context and pushes on it. */
    const bool withEntity = entity != nullptr && entity->kind != VOX_OSAPI_ACTIVITY_CONTEXT_ENTRY_KIND_NONE;
    context_ = VOXOsapiActivityContext_pushOnCurrent(withEntity ? entity : nullptr, &activity_);
    if (context_ != nullptr) {
        pushed_ = withEntity ? 2 : 1;
    }
}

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

/* Activity contexts of the public operations: the records they push on the calling thread's
 * activity-context stack, and (C++) the scopes that push an entity's entry with one activity
 * record and pop both on every exit. Log lines printed meanwhile carry the stack's text, e.g.
 * "[GUID=... Kind=DW Topic=Square Type=ShapeType Domain=0|WRITE]". */
#ifndef redevadi_common_dds_activity_h
#define redevadi_common_dds_activity_h

#include "common/dds_activity_templates_list.h"
#include "log/log_common.h"
#include "log/log_templates.h"
#include "osapi/osapi_context.h"
#include "redevadi/common/dds_c_dll.h"

DDS_EXTERN_C_BEGIN
#define DDS_ACTIVITY_DECLARE_TEMPLATE(name, id, text) \
    extern DDSCDllVariable const struct VOXLogMessageTemplate name;
DDS_ACTIVITY_TEMPLATE_LIST(DDS_ACTIVITY_DECLARE_TEMPLATE)
#undef DDS_ACTIVITY_DECLARE_TEMPLATE
DDS_EXTERN_C_END

#ifdef __cplusplus

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dds {

namespace detail {

constexpr bool hasConversion(const char *text)
{
    for (; *text != '\0'; ++text) {
        if (*text == '%') {
            return true;
        }
    }
    return false;
}

/* The records of the list without a conversion in their text, by id from the list's first id:
 * a scope tells from them, without reading the text, that its record has no parameters to fill. */
constexpr int32_t kActivityFirstId = 0x020FA000;
constexpr std::size_t kActivityIdSpan = 256;
struct PlainActivities {
    const VOXLogMessageTemplate *record[kActivityIdSpan] {};
};
constexpr PlainActivities plainActivities()
{
    PlainActivities plain;
#define DDS_ACTIVITY_PLAIN_ROW(name, id, text)                                                      \
    if (!hasConversion(text) && (id) >= kActivityFirstId &&                                           \
        static_cast<std::size_t>((id) - kActivityFirstId) < kActivityIdSpan) {                        \
        plain.record[(id) - kActivityFirstId] = &name;                                                \
    }
    DDS_ACTIVITY_TEMPLATE_LIST(DDS_ACTIVITY_PLAIN_ROW)
#undef DDS_ACTIVITY_PLAIN_ROW
    return plain;
}
inline constexpr PlainActivities kPlainActivities = plainActivities();

/* Whether a record's text has no conversion. */
inline bool isPlainActivity(const VOXLogMessageTemplate &activity)
{
    const uint32_t index = static_cast<uint32_t>(activity.id) - static_cast<uint32_t>(kActivityFirstId);
    if (index < kActivityIdSpan && kPlainActivities.record[index] == &activity) {
        return true;
    }
    return activity.format != nullptr && std::strchr(activity.format, '%') == nullptr;
}

}  // namespace detail

/* Pushes an entity's context entry (NULL or an unfilled entry: none) and one activity record with
 * its parameters on the calling thread's activity context; the destructor pops what it pushed.
 * When the parameters do not fit the record's format nothing is pushed. Without context support
 * (no participant factory yet) the scope does nothing. */
class ActivityScope {
public:
    template <typename... Args>
    ActivityScope(const VOXOsapiActivityContextEntry *entity, const VOXLogMessageTemplate &activity, Args... args)
    {
        activity_.kind = VOX_OSAPI_ACTIVITY_CONTEXT_ENTRY_KIND_ACTIVITY;
        activity_.contextTemplate = &activity;
        activity_.paramList = nullptr;
        /* Most operations give their record no parameters and its text has no conversion: the
         * parameters stay empty without walking the text through the variadic fill (every write,
         * read, take and loan return pushes one). */
        if constexpr (sizeof...(Args) == 0) {
            if (detail::isPlainActivity(activity)) {
                push(entity);
                return;
            }
        }
        if (!VOXOsapiActivityContext_getParamList(activity_.params, nullptr, &activity, args...)) {
            return;
        }
        push(entity);
    }
    ~ActivityScope() { VOXOsapiActivityContext_popInline(context_, pushed_); }
    ActivityScope(const ActivityScope &) = delete;
    ActivityScope &operator=(const ActivityScope &) = delete;

private:
    /* One call into the core finds the thread's context and pushes on it (inline: every public
     * operation pushes). */
    void push(const VOXOsapiActivityContextEntry *entity)
    {
        const bool withEntity = entity != nullptr && entity->kind != VOX_OSAPI_ACTIVITY_CONTEXT_ENTRY_KIND_NONE;
        context_ = VOXOsapiActivityContext_pushOnCurrent(withEntity ? entity : nullptr, &activity_);
        if (context_ != nullptr) {
            pushed_ = withEntity ? 2 : 1;
        }
    }

    VOXOsapiActivityContext *context_ = nullptr;
    uint32_t pushed_ = 0;
    /* Not value-initialised: the constructor sets kind, template and parameter list, and the
     * parameters are filled only for a record whose text has conversions (getParamList writes
     * all of them). A record without a conversion never has its parameters read (the rendering
     * reads one per conversion), so clearing its 64 octets on every write, take and loan return
     * would buy nothing. */
    VOXOsapiActivityContextEntry activity_;
};

/* Adds log categories (VOX_LOG_CATEGORY_*) to the calling thread's activity context for the
 * scope's life, and puts the previous ones back. */
class ActivityCategoryScope {
public:
    explicit ActivityCategoryScope(uint32_t categories);
    ~ActivityCategoryScope();
    ActivityCategoryScope(const ActivityCategoryScope &) = delete;
    ActivityCategoryScope &operator=(const ActivityCategoryScope &) = delete;

private:
    VOXOsapiActivityContext *context_ = nullptr;
    uint32_t saved_ = 0;
};

}  // namespace dds

#endif

#endif

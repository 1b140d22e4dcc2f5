// Filter-class names held by the locator-filter and multi-channel policies: owned strings or one
// of the builtin filter-name texts below, which are never freed.
#ifndef redevadi_infrastructure_filter_name_hpp
#define redevadi_infrastructure_filter_name_hpp

#include "redevadi/common/dds_c_string.h"

namespace redevadi::filtername {

inline constexpr char kSql[] = "DDSSQL";
inline constexpr char kStringMatch[] = "DDSSTRINGMATCH";
inline constexpr char kPriority[] = "DDSPRIFLTR";

inline bool isBuiltin(const char *name) { return name == kSql || name == kStringMatch || name == kPriority; }

// Frees an owned name and sets the member NULL; a builtin name (and NULL) stays in place.
inline void release(char **name)
{
    if (*name == nullptr || isBuiltin(*name)) {
        return;
    }
    DDS_String_free(*name);
    *name = nullptr;
}

}  // namespace redevadi::filtername

#endif

/* Entity lookups by full name ("<group>::<entity>", or "<entity>" in the participant's implicit
 * group), shared by writers and readers. */
#ifndef REDEVADI_DOMAIN_FULL_NAME_HPP
#define REDEVADI_DOMAIN_FULL_NAME_HPP

#include <string>

#include "common/dds_log.h"

namespace redevadi::domain {

/* The entity `inGroup`(group, name) finds in the group `groupByName`(name) gives, or in `implicit`
 * for a bare name; NULL when any part is missing. A full name splits into at most three names:
 * three are refused with `tooManyNames` logged, more fail the split (`parseFailure` logged with
 * the full name). */
template <typename Entity, typename Group, typename GroupByName, typename InGroup>
Entity *lookupByFullName(const char *fullName, Group *implicit, GroupByName groupByName, InGroup inGroup,
                         DDS_UnsignedLong submodule, const char *parseFailure, const char *tooManyNames)
{
    const std::string full(fullName);
    const std::size_t first = full.find("::");
    if (first == std::string::npos) {
        return implicit != nullptr ? inGroup(implicit, fullName) : nullptr;
    }
    const std::size_t second = full.find("::", first + 2);
    if (second != std::string::npos) {
        if (full.find("::", second + 2) != std::string::npos) {
            DDSLog_exception(submodule, VOX_LOG_ANY_FAILURE_ss, parseFailure, fullName);
        } else {
            DDSLog_exception(submodule, VOX_LOG_ANY_s, tooManyNames);
        }
        return nullptr;
    }
    Group *group = groupByName(full.substr(0, first).c_str());
    return group != nullptr ? inGroup(group, full.c_str() + first + 2) : nullptr;
}

}  // namespace redevadi::domain

#endif

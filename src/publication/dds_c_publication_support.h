/* Small steps the publication records share: where the application's user object sits behind a
 * record in a core user-object area, and the mask check of the writer's listener callbacks. */
#ifndef redevadi_publication_dds_c_publication_support_h
#define redevadi_publication_dds_c_publication_support_h

#include "redevadi/qos/dds_c_qos_user_object.h"

#include <cstddef>
#include <cstdint>

/* The total size the core reserves for a record of record_size with the application's object
 * behind it, and its alignment (see DDS_UserObjectSettings_calculate_total_sizeI). */
inline DDS_Long DDS_PublicationUserObject_total_sizeI(const struct DDS_UserObjectSettings_t *settings,
                                                      DDS_Long record_size)
{
    return DDS_UserObjectSettings_calculate_total_sizeI(settings, record_size);
}

inline DDS_Long DDS_PublicationUserObject_total_alignmentI(const struct DDS_UserObjectSettings_t *settings)
{
    return DDS_UserObjectSettings_calculate_total_alignmentI(settings);
}

/* The application's object behind the record: at the record's size rounded up to the settings'
 * alignment; NULL when the settings give it no size. */
inline void *DDS_PublicationUserObject_addressI(void *record, DDS_Long record_size,
                                               const struct DDS_UserObjectSettings_t *settings)
{
    if (record == nullptr || settings == nullptr || settings->size < 1) {
        return nullptr;
    }
    const std::size_t alignment = settings->alignment > 0 ? static_cast<std::size_t>(settings->alignment) : 1;
    const std::size_t offset = (static_cast<std::size_t>(record_size) + alignment - 1) / alignment * alignment;
    return static_cast<char *>(record) + offset;
}

#endif

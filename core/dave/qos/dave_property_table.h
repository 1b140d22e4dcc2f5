/* Tables of property names, derived from dave_property_names_list.h: the names and prefixes each
 * entity kind validates, the plug-in records whose settings are accepted under a plug-in's prefix,
 * and the mutability class of each setting. Name arrays end with an empty string. Read-only. */
#ifndef daduvoriraz_dave_property_table_h
#define daduvoriraz_dave_property_table_h

#include "osapi/osapi_types.h"
#include "osapi/osapi_dll.h"

/* A plug-in kind: `kind` is matched against prefix-map values, `name_fragment` inside a plug-in's
 * name (ignoring case), `create_function` against its configured create function (exactly). */
struct DAVEPropertyPluginRecord {
    const char *kind;
    const char *name_fragment;
    const char *create_function;
    const char *const *private_suffixes;
    int32_t private_count;
    const char *const *public_suffixes;
    int32_t public_count;
};

/* Mutability classes. */
#define DAVE_PROPERTY_MUTABLE 0
#define DAVE_PROPERTY_IMMUTABLE_AFTER_ENABLE 1
#define DAVE_PROPERTY_IMMUTABLE_AFTER_CREATE 2

struct DAVEPropertyAttribute {
    const char *name;
    int32_t mutability;
};

/* The settings of one builtin plug-in, sorted by name. */
struct DAVEPropertyPluginAttributes {
    const char *prefix;
    const char *kind;
    const char *create_function;
    const struct DAVEPropertyAttribute *attributes;
    int32_t attribute_count;
};

#define DAVE_PROPERTY_PLUGIN_RECORD_COUNT 13
#define DAVE_PROPERTY_LOAD_PLUGINS_COUNT 4
#define DAVE_PROPERTY_PLUGIN_ATTRIBUTES_COUNT 3

VOX_EXTERN_C_BEGIN

extern VOXDllVariable const char *const *const PROPERTY_VALID_PROPERTY_PREFIXES_DOMAINPARTICIPANT;
extern VOXDllVariable const char *const *const PROPERTY_VALID_PROPERTY_PREFIXES_DATAWRITER;
extern VOXDllVariable const char *const *const PROPERTY_VALID_PROPERTY_PREFIXES_DATAREADER;
extern VOXDllVariable const char *const *const PROPERTY_VALID_PUBLIC_PROPERTIES_DOMAINPARTICIPANT;
extern VOXDllVariable const char *const *const PROPERTY_VALID_PUBLIC_PROPERTIES_DATAWRITER;
extern VOXDllVariable const char *const *const PROPERTY_VALID_PUBLIC_PROPERTIES_DATAREADER;
extern VOXDllVariable const char *const *const PROPERTY_VALID_PRIVATE_PROPERTIES_DOMAINPARTICIPANT;
extern VOXDllVariable const char *const *const PROPERTY_VALID_PRIVATE_PROPERTIES_DATAWRITER;
extern VOXDllVariable const char *const *const PROPERTY_VALID_PRIVATE_PROPERTIES_DATAREADER;

extern VOXDllVariable const struct DAVEPropertyPluginRecord PROPERTY_VALID_PLUGIN_PROPERTIES[DAVE_PROPERTY_PLUGIN_RECORD_COUNT];

extern VOXDllVariable const char *const *const PROPERTY_PLUGIN_VALID_PUBLIC_PROPERTIES_SHMEM;
extern VOXDllVariable const char *const *const PROPERTY_PLUGIN_VALID_PUBLIC_PROPERTIES_UDPV4;
extern VOXDllVariable const char *const *const PROPERTY_PLUGIN_VALID_PUBLIC_PROPERTIES_UDPV4_WAN;
extern VOXDllVariable const char *const *const PROPERTY_PLUGIN_VALID_PUBLIC_PROPERTIES_UDPV6;
extern VOXDllVariable const char *const *const PROPERTY_PLUGIN_VALID_PRIVATE_PROPERTIES_SHMEM;
extern VOXDllVariable const char *const *const PROPERTY_PLUGIN_VALID_PRIVATE_PROPERTIES_UDPV4;
extern VOXDllVariable const char *const *const PROPERTY_PLUGIN_VALID_PRIVATE_PROPERTIES_UDPV4_WAN;
extern VOXDllVariable const char *const *const PROPERTY_PLUGIN_VALID_PRIVATE_PROPERTIES_UDPV6;

/* The properties that list loaded plug-ins. */
extern VOXDllVariable const char *const PROPERTY_LOAD_PLUGINS_ARRAY[DAVE_PROPERTY_LOAD_PLUGINS_COUNT];
/* Sorted by prefix (strcmp order). */
extern VOXDllVariable const struct DAVEPropertyPluginAttributes
        PROPERTY_PLUGIN_VALUE_ATTRIBUTES[DAVE_PROPERTY_PLUGIN_ATTRIBUTES_COUNT];
/* Every other known property, sorted by name (strcmp order). */
extern VOXDllVariable const struct DAVEPropertyAttribute *const PROPERTY_NO_PLUGIN_VALUE_ATTRIBUTES;
extern VOXDllVariable const int32_t PROPERTY_NO_PLUGIN_VALUE_ATTRIBUTES_COUNT;

VOX_EXTERN_C_END

#endif

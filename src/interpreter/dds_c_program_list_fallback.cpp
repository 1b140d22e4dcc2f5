/* Stand-in for the TypeCode factory's shared program list, used only while the factory does not
 * provide one: weak definitions, replaced by the factory's own when it is linked in. Entries are
 * reference counted under one mutex and released when their count falls to zero. */
#include "interpreter/dds_c_program_list.h"

#include <cstring>
#include <map>
#include <new>
#include <mutex>
#include <tuple>

namespace {

struct Entry {
    VOXXCdrInterpreterPrograms programs;  // first: holders use the entry as the programs
    int32_t count;
};

struct Key {
    const DDS_TypeCode *type;
    VOXXCdrInterpreterProgramsGenProperty property;
    bool operator<(const Key &other) const
    {
        if (type != other.type) {
            return type < other.type;
        }
        return VOXXCdrInterpreterProgramsGenProperty_compare(&property, &other.property) < 0;
    }
};

std::mutex g_mutex;
std::map<Key, Entry *> &entries()
{
    static std::map<Key, Entry *> map;
    return map;
}

}  // namespace

extern "C" {

__attribute__((weak)) struct DDS_TypeCodeFactoryTypeCodeProgramsData *DDS_TypeCodeFactory_assert_programs_in_global_list(
        DDS_TypeCodeFactory *, DDS_TypeCode *type, const struct VOXXCdrInterpreterProgramsGenProperty *property,
        DDS_UnsignedLong program_kinds)
{
    if (type == nullptr || property == nullptr) {
        return nullptr;
    }
    Key key {type, *property};
    std::lock_guard<std::mutex> lock(g_mutex);
    auto found = entries().find(key);
    if (found != entries().end()) {
        if (!VOXXCdrInterpreterPrograms_assertPrograms(&found->second->programs, program_kinds)) {
            return nullptr;
        }
        ++found->second->count;
        return reinterpret_cast<DDS_TypeCodeFactoryTypeCodeProgramsData *>(found->second);
    }
    auto *entry = new (std::nothrow) Entry {};
    if (entry == nullptr) {
        return nullptr;
    }
    if (!VOXXCdrInterpreterPrograms_initialize(&entry->programs, type, property, program_kinds)) {
        VOXXCdrInterpreterPrograms_finalize(&entry->programs);
        delete entry;
        return nullptr;
    }
    entry->count = 1;
    entries()[key] = entry;
    return reinterpret_cast<DDS_TypeCodeFactoryTypeCodeProgramsData *>(entry);
}

__attribute__((weak)) void DDS_TypeCodeFactory_remove_programs_from_global_list(
        DDS_TypeCodeFactory *, struct DDS_TypeCodeFactoryTypeCodeProgramsData *handle)
{
    if (handle == nullptr) {
        return;
    }
    auto *entry = reinterpret_cast<Entry *>(handle);
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto it = entries().begin(); it != entries().end(); ++it) {
        if (it->second == entry) {
            if (--entry->count <= 0) {
                VOXXCdrInterpreterPrograms_finalize(&entry->programs);
                delete entry;
                entries().erase(it);
            }
            return;
        }
    }
}

}  // extern "C"

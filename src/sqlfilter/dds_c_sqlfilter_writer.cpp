/* Writer-side SQL filtering: a writer keeps the compiled expressions of its remote readers and
 * answers, per sample, the cookies of the readers the sample passes for.
 *
 * Only expressions that compare one GUID of the sample information with literals or parameters
 * are kept (the reader filters the others itself), and all kept expressions must name the same
 * GUID field. The answer for a GUID therefore does not depend on the sample: it is cached per GUID,
 * most recently used first, and recomputed only after a reader's expression changes (the writer's
 * epoch moves on). Readers and cache entries are bounded by the writer's resource limits. */
#include <array>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "common/dds_log.h"
#include "sqlfilter/sqlfilter_impl.h"

namespace {


using Key = std::array<DDS_Octet, 16>;

/* Cache entries kept when the resource limits leave them unbounded. */
constexpr std::size_t kDefaultCacheLimit = 1024;
constexpr uint64_t kNoEpoch = UINT64_MAX;

struct CacheEntry;

struct ReaderEntry {
    Key octets{};                 /* the cookie's octets (zero-padded) */
    DDS_Octet cookieOctets[16] = {0};
    DDS_UnsignedLong cookieLength = 0;
    DDS_Cookie_t cookie{};        /* lent over cookieOctets */
    DDS_SqlFilterProgram *program = nullptr;
};

/* A cached answer: the readers that pass for one GUID, valid while its epoch is the writer's (any
 * change of the readers moves the writer's epoch on, so a stale answer is never read). */
struct CacheEntry {
    Key guid{};
    std::vector<ReaderEntry *> readers;
    uint64_t epoch = kNoEpoch;
    std::list<Key>::iterator recent;
};

void freeProgram(DDS_SqlFilterProgram *program)
{
    DDS_SqlFilter_finalize(nullptr, program);
}

}  // namespace

/* The writer filter data. */
struct DDS_SqlFilterWriterFilterData {
    DDS_CookieSeq passing{};                  /* the result of the last evaluation */
    std::vector<DDS_Cookie_t *> lent;         /* the pointer array lent to `passing` */
    std::map<Key, std::unique_ptr<ReaderEntry>> readers;
    std::map<Key, CacheEntry> cache;
    std::list<Key> recent;                    /* cache keys, most recently used first */
    std::size_t readerLimit = SIZE_MAX;
    std::size_t cacheLimit = kDefaultCacheLimit;
    uint64_t epoch = 0;
    int32_t guidMetaField = 0;
};

namespace {

void clearEntry(CacheEntry &entry)
{
    entry.readers.clear();
    entry.epoch = kNoEpoch;
}

bool cookieKey(const struct DDS_Cookie_t *cookie, Key &key, DDS_UnsignedLong &length)
{
    if (cookie == nullptr) return false;
    length = static_cast<DDS_UnsignedLong>(
            DDS_OctetSeq_get_length(const_cast<struct DDS_OctetSeq *>(&cookie->value)));
    if (length > key.size()) return false;
    key.fill(0);
    for (DDS_UnsignedLong i = 0; i < length; ++i) {
        key[i] = *DDS_OctetSeq_get_reference(const_cast<struct DDS_OctetSeq *>(&cookie->value),
                                             static_cast<DDS_Long>(i));
    }
    return true;
}

void removeReader(DDS_SqlFilterWriterFilterData &w, const Key &key)
{
    auto it = w.readers.find(key);
    if (it == w.readers.end()) return;
    ReaderEntry &reader = *it->second;
    freeProgram(reader.program);
    DDS_OctetSeq_unloan(&reader.cookie.value);
    DDS_Cookie_t_finalize(&reader.cookie);
    w.readers.erase(it);
    ++w.epoch;  /* cached answers may list the reader */
}

/* A failure logged under `function`, the operation called. */
void logFailure(const char *function, const char *what)
{
    DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_ANY_FAILURE_s, what);
}

/* Lends `count` cookie pointers to the result sequence, growing the lent array as needed; failures
 * are logged under `function`, the evaluation called. */
bool lendPassing(const char *function, DDS_SqlFilterWriterFilterData &w, const std::vector<ReaderEntry *> &passing)
{
    const auto count = static_cast<DDS_Long>(passing.size());
    if (DDS_CookieSeq_get_maximum(&w.passing) < count) {
        if (DDS_CookieSeq_get_maximum(&w.passing) > 0 && !DDS_CookieSeq_unloan(&w.passing)) {
            logFailure(function, "unloan");
            return false;
        }
        try {
            w.lent.assign(passing.size(), nullptr);
        } catch (const std::bad_alloc &) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_CREATION_FAILURE_s,
                                "allocate passed readers array");
            return false;
        }
        if (!DDS_CookieSeq_loan_discontiguous(&w.passing, w.lent.data(), 0, count)) {
            logFailure(function, "loan");
            return false;
        }
    }
    DDS_Cookie_t **slots = DDS_CookieSeq_get_discontiguous_buffer(&w.passing);
    for (std::size_t i = 0; i < passing.size(); ++i) slots[i] = &passing[i]->cookie;
    return DDS_CookieSeq_set_length(&w.passing, count) != 0;
}

}  // namespace

extern "C" {

const struct DDS_GUID_t *DDS_FilterSampleInfo_getGuid(const struct DDS_FilterSampleInfo *info, DDS_Long meta_field)
{
    if (info == nullptr) return nullptr;
    switch (meta_field) {
    case 1: return &info->sample_identity.writer_guid;
    case 4: return &info->related_sample_identity.writer_guid;
    case 7: return &info->related_reader_guid;
    case 8: return &info->related_source_guid;
    case 9: return &info->source_guid;
    default: return nullptr;
    }
}

DDS_ReturnCode_t DDS_SqlFilter_writerAttach(void * /*filter_data*/, void **writer_filter_data, void *resource_limits)
{
    if (writer_filter_data == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_BAD_PARAMETER_s, "writer_filter_data");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *writer_filter_data = nullptr;
    auto *w = new (std::nothrow) DDS_SqlFilterWriterFilterData();
    if (w == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, "%s\n",
                                 "Writer filter data");
        return DDS_RETCODE_ERROR;
    }
    if (!DDS_CookieSeq_initialize(&w->passing)) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_FAILED_TO_LOAN_TEMPLATE, "%s\n",
                                 "Sequence of readers");
        delete w;
        return DDS_RETCODE_ERROR;
    }
    if (resource_limits != nullptr) {
        /* {initial, maximum, increment, cap}: a cap other than -1 below the maximum (or under an
         * unlimited maximum) is the maximum. */
        const auto *limits = static_cast<const DDS_Long *>(resource_limits);
        DDS_Long maximum = limits[1];
        const DDS_Long cap = limits[3];
        if (cap != -1 && (maximum == -1 || cap < maximum)) maximum = cap;
        if (maximum >= 0) {
            w->readerLimit = static_cast<std::size_t>(maximum);
            w->cacheLimit = static_cast<std::size_t>(maximum);
        }
    }
    *writer_filter_data = w;
    return DDS_RETCODE_OK;
}

void DDS_SqlFilter_writerDetach(void * /*filter_data*/, void *writer_filter_data)
{
    auto *w = static_cast<DDS_SqlFilterWriterFilterData *>(writer_filter_data);
    if (w == nullptr) return;
    w->cache.clear();
    while (!w->readers.empty()) {
        Key key = w->readers.begin()->first;
        removeReader(*w, key);
    }
    if (DDS_CookieSeq_get_maximum(&w->passing) > 0) DDS_CookieSeq_unloan(&w->passing);
    DDS_CookieSeq_finalize(&w->passing);
    delete w;
}

DDS_ReturnCode_t DDS_SqlFilter_writerCompile(
        void *filter_data, void *writer_filter_data, DDS_Boolean *expression_properties, const char *expression,
        const struct DDS_StringSeq *parameters, const DDS_TypeCode *type_code, const char *type_class_name,
        const struct DDS_Cookie_t *cookie)
{
    auto *w = static_cast<DDS_SqlFilterWriterFilterData *>(writer_filter_data);
    Key key{};
    DDS_UnsignedLong cookieLength = 0;
    if (w == nullptr || expression_properties == nullptr || !cookieKey(cookie, key, cookieLength)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_BAD_PARAMETER_s,
                         w == nullptr ? "writer_filter_data" : expression_properties == nullptr ? "expression_properties"
                                                                                                 : "cookie");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    expression_properties[0] = DDS_BOOLEAN_FALSE;  /* key_only_filter */
    expression_properties[1] = DDS_BOOLEAN_FALSE;  /* writer_side_filter_optimization */
    void *compiled = nullptr;
    DDS_ReturnCode_t rc = DDS_SqlFilter_compile(filter_data, &compiled, expression, parameters, type_code,
                                                type_class_name, nullptr);
    if (rc != DDS_RETCODE_OK || compiled == nullptr) {
        /* The reader filters for itself; a program kept from an earlier expression of this reader
         * would answer for an expression the reader no longer has. */
        removeReader(*w, key);
        return DDS_RETCODE_OK;
    }
    auto *program = static_cast<DDS_SqlFilterProgram *>(compiled);
    expression_properties[0] = program->key_only ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    bool optimized = program->guid_only && program->guid_meta_field != 0 &&
                     (w->guidMetaField == 0 || w->guidMetaField == program->guid_meta_field);
    auto found = w->readers.find(key);
    if (optimized && found == w->readers.end() && w->readers.size() >= w->readerLimit) {
        optimized = false;  /* no room: the reader filters for itself */
    }
    if (!optimized) {
        freeProgram(program);
        removeReader(*w, key);
        return DDS_RETCODE_OK;
    }
    if (found != w->readers.end()) {
        freeProgram(found->second->program);
        found->second->program = program;
    } else {
        std::unique_ptr<ReaderEntry> reader(new (std::nothrow) ReaderEntry());
        bool ok = reader != nullptr;
        if (ok) {
            reader->octets = key;
            reader->cookieLength = cookieLength;
            std::memcpy(reader->cookieOctets, key.data(), key.size());
            DDS_Cookie_t_initialize(&reader->cookie);
            ok = DDS_OctetSeq_loan_contiguous(&reader->cookie.value, reader->cookieOctets,
                                              static_cast<DDS_Long>(cookieLength), 16) != 0;
        }
        if (ok) {
            try {
                reader->program = program;
                w->readers.emplace(key, std::move(reader));
            } catch (const std::bad_alloc &) {
                ok = false;
            }
        }
        if (!ok) {
            if (reader != nullptr) reader->program = nullptr;
            DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_CREATION_FAILURE_s, "reader data");
            freeProgram(program);
            return DDS_RETCODE_OK;
        }
    }
    w->guidMetaField = program->guid_meta_field;
    ++w->epoch;  /* every cached answer is stale */
    expression_properties[1] = DDS_BOOLEAN_TRUE;
    return DDS_RETCODE_OK;
}

void DDS_SqlFilter_writerFinalize(void * /*filter_data*/, void *writer_filter_data, const struct DDS_Cookie_t *cookie)
{
    auto *w = static_cast<DDS_SqlFilterWriterFilterData *>(writer_filter_data);
    Key key{};
    DDS_UnsignedLong length = 0;
    if (w == nullptr || !cookieKey(cookie, key, length)) return;
    removeReader(*w, key);
}

struct DDS_CookieSeq *DDS_SqlFilter_writerEvaluate(
        void *filter_data, void *writer_filter_data, const void *sample, const struct DDS_FilterSampleInfo *info)
{
    auto *w = static_cast<DDS_SqlFilterWriterFilterData *>(writer_filter_data);
    if (w == nullptr) return nullptr;
    DDS_CookieSeq_set_length(&w->passing, 0);
    const DDS_GUID_t *guid = DDS_FilterSampleInfo_getGuid(info, w->guidMetaField);
    if (guid == nullptr || w->readers.empty()) return &w->passing;
    Key key{};
    std::memcpy(key.data(), guid->value, key.size());
    CacheEntry *entry = nullptr;
    try {
        auto it = w->cache.find(key);
        if (it != w->cache.end()) {
            entry = &it->second;
            w->recent.splice(w->recent.begin(), w->recent, entry->recent);
        } else {
            if (w->cache.size() >= w->cacheLimit && !w->recent.empty()) {
                /* Full: the least recently used answer makes room. */
                auto oldest = w->cache.find(w->recent.back());
                clearEntry(oldest->second);
                w->cache.erase(oldest);
                w->recent.pop_back();
            }
            if (w->cacheLimit == 0) {
                /* No cache at all: answer without keeping anything. */
                std::vector<ReaderEntry *> passing;
                for (auto &pair : w->readers) {
                    if (DDS_SqlFilter_evaluate(filter_data, pair.second->program, sample, info)) {
                        passing.push_back(pair.second.get());
                    }
                }
                return lendPassing(__func__, *w, passing) ? &w->passing : nullptr;
            }
            w->recent.push_front(key);
            entry = &w->cache[key];
            entry->guid = key;
            entry->recent = w->recent.begin();
        }
    } catch (const std::bad_alloc &) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_ADD_FAILURE_s, "cache entry");
        return nullptr;
    }
    if (entry->epoch != w->epoch) {
        clearEntry(*entry);
        for (auto &pair : w->readers) {
            ReaderEntry &reader = *pair.second;
            if (!DDS_SqlFilter_evaluate(filter_data, reader.program, sample, info)) continue;
            try {
                entry->readers.push_back(&reader);
            } catch (const std::bad_alloc &) {
                clearEntry(*entry);
                logFailure(__func__, "cache entry");
                return nullptr;
            }
        }
        entry->epoch = w->epoch;
    }
    if (entry->readers.empty()) return &w->passing;
    return lendPassing(__func__, *w, entry->readers) ? &w->passing : nullptr;
}

struct DDS_CookieSeq *DDS_SqlFilter_writerEvaluateOnSerialized(
        void *filter_data, void *writer_filter_data, const void * /*serialized*/, const struct DDS_FilterSampleInfo *info)
{
    /* Every kept expression reads only the sample information: the data is never needed. */
    return DDS_SqlFilter_writerEvaluate(filter_data, writer_filter_data, nullptr, info);
}

void DDS_SqlFilter_writerReturnLoan(void * /*filter_data*/, void *writer_filter_data, struct DDS_CookieSeq *cookies)
{
    auto *w = static_cast<DDS_SqlFilterWriterFilterData *>(writer_filter_data);
    if (w == nullptr || cookies == nullptr) return;
    DDS_CookieSeq_set_length(cookies, 0);
}

}  // extern "C"

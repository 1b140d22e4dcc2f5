/* The SQL filter's sample image: serialized samples are read by the core interpreter into a record
 * laid out as the compiler lays out the generated record of the type, so that the compiled member
 * paths apply to it unchanged.
 *
 * The user's type code is never written to: the image works on a copy of it and attaches its own
 * access information to the copy's structs, unions and sequences. Strings and sequence buffers in
 * the image are the interpreter's (core heap); it reuses and resizes them from one sample to the
 * next and releases them when the image goes. */
#include "sqlfilter/sqlfilter_sample.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "cdr/cdr_typecode.h"
#include "common/dds_log.h"
#include "redevadi/typecode/dds_c_interpreter_support.h"
#include "redevadi/typecode/dds_c_typecode_factory.h"
#include "redevadi/sqlfilter/dds_c_sqlfilter.h"
#include "sqlfilter/sqlfilter_compiler.h"

namespace redevadi::sqlfilter {

namespace {

constexpr int kMaxDepth = 64;

uint32_t kindOf(const DDS_TypeCode *tc)
{
    return tc->_kind & VOX_CDR_TYPECODE_KIND_MASK;
}

uint32_t alignUp(uint32_t value, uint32_t alignment)
{
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

void logUnsupported(const char *what)
{
    DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_CREATION_FAILURE_s, what);
}

/* A string member held through a pointer: the compiled paths follow the pointer to the text's
 * slot, while the interpreter keeps a string in the member's own slot. Such members are refused
 * rather than read wrongly. */
bool pointerText(const DDS_TypeCode *owner, uint32_t index)
{
    if (!owner->_members[index]._isPointer) return false;
    const DDS_TypeCode *type = owner->_members[index]._typeCode;
    for (int i = 0; type != nullptr && i < kMaxDepth && kindOf(type) == DDS_TK_ALIAS; ++i) type = type->_typeCode;
    return type != nullptr && (kindOf(type) == DDS_TK_STRING || kindOf(type) == DDS_TK_WSTRING);
}

}  // namespace

VOXXCdrSampleAccessInfo *SampleImage::newAccessInfo(uint32_t entries)
{
    auto record = std::make_unique<Record>();
    record->entries.assign(std::max<uint32_t>(entries, 1), VOXXCdrMemberAccessInfo{});
    record->info.language = VOX_XCDR_SAMPLE_ACCESS_INFO_SQL_FILTER;
    record->info.memberAccessInfos = record->entries.data();
    records_.push_back(std::move(record));
    return &records_.back()->info;
}

/* Attaches access information to every aggregate and sequence reachable from tc. Offsets follow
 * the compiler's rules (Compiler::layoutOf and memberLayout); a type met again is described
 * already (recursion goes through sequences and references, whose slots have fixed sizes). */
bool SampleImage::describe(const Compiler &layout, DDS_TypeCode *tc, int depth)
{
    if (tc == nullptr || depth > kMaxDepth || VOXCdrTypeCode_hasCdrRepresentation(tc) != 0) {
        logUnsupported("filter sample image: type nesting");
        return false;
    }
    const uint32_t kind = kindOf(tc);
    if (kind != DDS_TK_ALIAS && kind != DDS_TK_ARRAY && kind != DDS_TK_SEQUENCE && kind != DDS_TK_STRUCT &&
        kind != DDS_TK_VALUE && kind != DDS_TK_UNION && kind != DDS_TK_SPARSE) {
        return true;  // primitives, enumerations and strings need no access information
    }
    if (std::find(described_.begin(), described_.end(), tc) != described_.end()) {
        return true;
    }
    described_.push_back(tc);
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    switch (kind) {
    case DDS_TK_ALIAS:
        if (tc->_isPointer) {
            logUnsupported("filter sample image: pointer alias");
            return false;
        }
        return describe(layout, tc->_typeCode, depth + 1);
    case DDS_TK_ARRAY:
        return describe(layout, tc->_typeCode, depth + 1);
    case DDS_TK_SEQUENCE:
        if (tc->_sampleAccessInfo == nullptr) {
            if (DDS_TypeCodeFactory_is_builtin_typecodeI(tc)) {
                logUnsupported("filter sample image: shared sequence type");
                return false;
            }
            DDS_TypeCode_set_sequence_saiI(tc);
            attached_.push_back(tc);
        }
        return describe(layout, tc->_typeCode, depth + 1);
    case DDS_TK_STRUCT:
    case DDS_TK_VALUE: {
        if (DDS_TypeCodeFactory_is_builtin_typecodeI(tc)) {
            logUnsupported("filter sample image: shared aggregate type");
            return false;
        }
        uint32_t offset = 0;
        const DDS_TypeCode *base = DDS_TypeCode_concrete_base_type(tc, &ex);
        if (base != nullptr && DDS_TypeCode_kind(base, &ex) != DDS_TK_NULL) {
            if (!describe(layout, const_cast<DDS_TypeCode *>(base), depth + 1)) return false;
            const Layout b = layout.layoutOf(base, 0);
            if (!b.ok) return false;
            offset = b.size;
        }
        const Layout whole = layout.layoutOf(tc, 0);
        if (!whole.ok) {
            logUnsupported("filter sample image: type size");
            return false;
        }
        VOXXCdrSampleAccessInfo *info = newAccessInfo(tc->_memberCount);
        for (uint32_t i = 0; i < tc->_memberCount; ++i) {
            const Layout m = layout.memberLayout(tc, i, 0);
            if (!m.ok) return false;
            if (pointerText(tc, i)) {
                logUnsupported("filter sample image: string member held through a pointer");
                return false;
            }
            offset = alignUp(offset, m.align);
            info->memberAccessInfos[i].offset = offset;
            offset += m.size;
            if (!describe(layout, tc->_members[i]._typeCode, depth + 1)) return false;
        }
        info->typeSize = whole.size;
        tc->_sampleAccessInfo = info;
        attached_.push_back(tc);
        return true;
    }
    case DDS_TK_UNION: {
        if (DDS_TypeCodeFactory_is_builtin_typecodeI(tc)) {
            logUnsupported("filter sample image: shared aggregate type");
            return false;
        }
        const Layout whole = layout.layoutOf(tc, 0);
        const Layout discriminator = layout.layoutOf(tc->_typeCode, 0);
        if (!whole.ok || !discriminator.ok) {
            logUnsupported("filter sample image: type size");
            return false;
        }
        uint32_t maxAlign = discriminator.align;
        for (uint32_t i = 0; i < tc->_memberCount; ++i) {
            maxAlign = std::max(maxAlign, layout.memberLayout(tc, i, 0).align);
        }
        VOXXCdrSampleAccessInfo *info = newAccessInfo(tc->_memberCount + 1);
        info->memberAccessInfos[0].offset = 0;
        uint32_t offset = alignUp(discriminator.size, maxAlign);
        for (uint32_t i = 0; i < tc->_memberCount; ++i) {
            const Layout m = layout.memberLayout(tc, i, 0);
            if (!m.ok) return false;
            if (pointerText(tc, i)) {
                logUnsupported("filter sample image: string member held through a pointer");
                return false;
            }
            /* A union branch is never optional: only a pointer branch is held by reference, as
             * the compiler lays it out (some type sources leave branch flags at "optional"). */
            if (tc->_members[i]._memberFlags == VOX_CDR_MEMBER_FLAG_OPTIONAL) {
                tc->_members[i]._memberFlags = VOX_CDR_MEMBER_FLAG_REQUIRED;
            }
            offset = alignUp(offset, m.align);
            info->memberAccessInfos[i + 1].offset = offset;
            offset += m.size;
            if (!describe(layout, tc->_members[i]._typeCode, depth + 1)) return false;
        }
        info->typeSize = whole.size;
        tc->_sampleAccessInfo = info;
        attached_.push_back(tc);
        return true;
    }
    case DDS_TK_SPARSE:
        logUnsupported("filter sample image: sparse type");
        return false;
    default:
        return true;
    }
}

std::unique_ptr<SampleImage> SampleImage::create(const Compiler &layout, const DDS_TypeCode *type, uint8_t unionMode)
{
    return create(layout, type, unionMode, -1, false);
}

std::unique_ptr<SampleImage> SampleImage::create(const Compiler &layout, const DDS_TypeCode *type, uint8_t unionMode,
                                                 int32_t minBufferSize, bool trimToSize)
{
    std::unique_ptr<SampleImage> image(new (std::nothrow) SampleImage());
    if (image == nullptr) {
        logUnsupported("filter sample image");
        return nullptr;
    }
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    image->copy_ = DDS_TypeCodeFactory_clone_tc(DDS_TypeCodeFactory_get_instance(), type, &ex);
    if (image->copy_ == nullptr || ex != DDS_EXCEPTION_NONE) {
        logUnsupported("filter sample image: type code copy");
        return nullptr;
    }
    if (!image->describe(layout, image->copy_, 0)) {
        return nullptr;
    }
    const Layout whole = layout.layoutOf(image->copy_, 0);
    if (!whole.ok) {
        logUnsupported("filter sample image: type size");
        return nullptr;
    }
    VOXXCdrInterpreterProgramsGenProperty property;
    VOXXCdrInterpreterProgramsGenProperty_initialize(&property);
    if (!VOXXCdrInterpreterPrograms_initialize(&image->programs_, image->copy_, &property,
                                               VOX_XCDR_PROGRAM_DESERIALIZE | VOX_XCDR_PROGRAM_FINALIZE)) {
        VOXXCdrInterpreterPrograms_finalize(&image->programs_);
        logUnsupported("filter sample image: interpreter programs");
        return nullptr;
    }
    image->programsReady_ = true;
    VOXXCdrProgramContext_initialize(&image->context_);
    image->context_.unionDiscriminatorAcceptance = unionMode;
    image->size_ = whole.size;
    if (minBufferSize > 0) {
        image->firstBlockSize_ = static_cast<uint32_t>(minBufferSize);
    }
    image->trimToSize_ = trimToSize;
    try {
        image->storage_.assign((std::max<uint32_t>(whole.size, 1) + 7) / 8, 0);
        image->legacyStorage_.assign(image->storage_.size(), 0);
        if (!image->plan(layout, image->copy_, 0)) {
            logUnsupported("filter sample image: per-kind reader");
            return nullptr;
        }
    } catch (const std::bad_alloc &) {
        logUnsupported("filter sample image: sample record");
        return nullptr;
    }
    image->active_ = image->storage_.data();
    return image;
}

SampleImage::~SampleImage()
{
    if (programsReady_) {
        VOXXCdrInterpreter_finalizeSample(&programs_, storage_.data(), &context_);
        VOXXCdrInterpreterPrograms_finalize(&programs_);
    }
    if (copy_ != nullptr) {
        /* The access records are the image's: detach them before the copy goes. */
        for (DDS_TypeCode *tc : attached_) {
            tc->_sampleAccessInfo = nullptr;
        }
        DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), copy_, nullptr);
    }
}

bool SampleImage::deserialize(struct VOXCdrStream *stream)
{
    const VOXCdrStream saved = *stream;
    bool ok = false;
    /* The per-kind reader knows the version 1 encodings; version 2 samples are always read by the
     * interpreter. */
    if (DDS_SqlTypeSupport_legacy_impl_is_enabled() && stream->_xcdrVersion != 2) {
        ok = deserializeLegacy(stream);
        active_ = legacyStorage_.data();
    } else {
        ok = VOXXCdrInterpreter_deserialize(&programs_, storage_.data(), stream, &context_) != 0;
        active_ = storage_.data();
    }
    *stream = saved;
    return ok;
}

}  // namespace redevadi::sqlfilter

DDS_SqlFilterProgram::~DDS_SqlFilterProgram()
{
    delete image;
}

/* The SQL filter's sample image: serialized samples are read by the core interpreter into a record
 * laid out as the compiler lays out the generated record of the type, so that the compiled member
 * paths apply to it unchanged.
 *
 * The user's type code is never written to: the image works on the filter-sample type's own copy
 * of it, to which the interpreter access information is attached. Strings, sequence buffers and
 * optional values are taken from the type support's arena, reset before every sample. */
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
#include "sqlfilter/sqlfilter_typesupport.h"

namespace redevadi::sqlfilter {

namespace {

/* A type the image cannot hold, logged under `function`, the compilation called. */
void logUnsupported(const char *function, const char *what)
{
    DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_CREATION_FAILURE_s, what);
}

}  // namespace

std::unique_ptr<SampleImage> SampleImage::create(const Compiler &layout, const DDS_TypeCode *type, uint8_t unionMode)
{
    return create(layout, type, unionMode, -1, false);
}

std::unique_ptr<SampleImage> SampleImage::create(const Compiler &layout, const DDS_TypeCode *type, uint8_t unionMode,
                                                 int32_t minBufferSize, bool trimToSize)
{
    std::unique_ptr<SampleImage> image(new (std::nothrow) SampleImage());
    if (image == nullptr || type == nullptr) {
        logUnsupported(operationOf(layout), "filter sample image");
        return nullptr;
    }
    if (VOXCdrTypeCode_hasCdrRepresentation(type) != 0) {
        logUnsupported(operationOf(layout), "filter sample image: type nesting");
        return nullptr;
    }
    const Layout whole = layout.layoutOf(type, 0);
    if (!whole.ok) {
        logUnsupported(operationOf(layout), "filter sample image: type size");
        return nullptr;
    }
    image->size_ = whole.size;
    VOXXCdrProgramContext_initialize(&image->context_);
    image->context_.unionDiscriminatorAcceptance = unionMode;
    try {
        image->storage_.assign((std::max<uint32_t>(whole.size, 1) + 7) / 8, 0);
    } catch (const std::bad_alloc &) {
        logUnsupported(operationOf(layout), "filter sample image: sample record");
        return nullptr;
    }
    /* The filter-sample type support: plug-in tree and arena for the per-kind handlers, and the
     * interpreter's access information on its copy of the data type. */
    if (!image->prepareHandlers(layout, type, minBufferSize, trimToSize)) {
        logUnsupported(operationOf(layout), "filter sample image: per-kind handlers");
        return nullptr;
    }
    VOXXCdrInterpreterProgramsGenProperty property;
    VOXXCdrInterpreterProgramsGenProperty_initialize(&property);
    if (!VOXXCdrInterpreterPrograms_initialize(&image->programs_, image->copy_, &property,
                                               VOX_XCDR_PROGRAM_DESERIALIZE | VOX_XCDR_PROGRAM_FINALIZE)) {
        VOXXCdrInterpreterPrograms_finalize(&image->programs_);
        logUnsupported(operationOf(layout), "filter sample image: interpreter programs");
        return nullptr;
    }
    image->programsReady_ = true;
    image->context_.memoryContext = image->support_.buffer_manager;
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
        DDS_SqlTypeInterpreter_finalizeSampleAccessInfosAndPlugins(copy_);
    }
    if (supportReady_) {
        DDS_SqlTypeSupport_finalize(&support_);  // deletes the filter-sample type code and copy_ with it
    }
    DDS_SqlTypeSupport_GlobalUnionMap_delete(unionMap_);
}

bool SampleImage::deserialize(struct VOXCdrStream *stream)
{
    const VOXCdrStream saved = *stream;
    bool ok = false;
    /* The per-kind handlers know the version 1 encodings; version 2 samples are always read by the
     * interpreter. */
    if (DDS_SqlTypeSupport_legacy_impl_is_enabled() && stream->_xcdrVersion != 2) {
        ok = deserializeLegacy(stream);
    } else {
        /* A fresh image every sample: what the last one left on the core's heap goes back, the arena
         * is reset and the record cleared, so nothing of an earlier sample is read. */
        VOXXCdrInterpreter_finalizeSample(&programs_, storage_.data(), &context_);
        support_.buffer_manager->reset();
        std::memset(storage_.data(), 0, storage_.size() * sizeof(uint64_t));
        DDS_SqlTypeSupportDynamicTypePlugin *data = DDS_SqlTypeSupport_get_data_plugin(&support_);
        if (defaultsReady_ && data != nullptr) {
            /* The type's default values: written by the per-kind handlers under legacy
             * initialization, else by the interpreter-side initializer of the type. */
            auto *record = reinterpret_cast<char *>(storage_.data());
            if (DDS_SqlTypeSupport_legacy_impl_initialization_is_enabled()) {
                (void) (data->initialize(data, record, 0, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE) &&
                        DDS_SqlTypeSupport_initialize_sample(data, record, 0, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE));
            } else if (copy_->_typePlugin != nullptr) {
                (void) DDS_SqlTypeInterpreter_initializeMember(record, copy_, nullptr, &context_,
                                                               copy_->_typePlugin->pluginData);
            }
        }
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

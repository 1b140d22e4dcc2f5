// The functions the core calls on a registered filter class: each reaches the class's slot with
// its filter data, the compile wrapper maps the class's result to the core's failure code and lends
// the parameters as a sequence, the evaluate wrappers hand over the sample information, and a
// wrapper whose slot is absent does nothing.
#include <cstring>
#include <string>
#include <vector>

#include "dave/common/dave_content_filter.h"
#include "redevadi.h"
#include "test_support.h"
#include "topic/dds_c_topic_impl.h"

namespace {

struct Calls {
    std::vector<std::string> parameters;
    std::string typeClass;
    DDS_ReturnCode_t compileResult = DDS_RETCODE_OK;
    DDS_Long priority = 0;
    int finalized = 0;
    int queried = 0;
};

DDS_ReturnCode_t compile(void *data, void **compiled, const char *, const DDS_StringSeq *parameters,
                         const DDS_TypeCode *, const char *typeClass, void *)
{
    auto *calls = static_cast<Calls *>(data);
    calls->parameters.clear();
    auto *seq = const_cast<DDS_StringSeq *>(parameters);
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(seq); ++i) {
        calls->parameters.emplace_back(DDS_StringSeq_get(seq, i));
    }
    calls->typeClass = typeClass != nullptr ? typeClass : "(null)";
    *compiled = calls;
    return calls->compileResult;
}

DDS_Boolean evaluate(void *data, void *, const void *sample, const DDS_FilterSampleInfo *info)
{
    static_cast<Calls *>(data)->priority = info->priority;
    return *static_cast<const int *>(sample) > 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void finalize(void *data, void *) { ++static_cast<Calls *>(data)->finalized; }

DDS_Boolean query(void *data, void *)
{
    ++static_cast<Calls *>(data)->queried;
    return DDS_BOOLEAN_TRUE;
}

TEST(ContentFilterWrappers, ReachTheClassSlotsWithItsFilterData)
{
    Calls calls;
    DDS_ContentFilterInternal internal;
    std::memset(&internal, 0, sizeof internal);
    internal.filter.compile = &compile;
    internal.filter.evaluate = &evaluate;
    internal.filter.finalize = &finalize;
    internal.filter.filter_data = &calls;
    internal.query = &query;

    const char *parameters[] = {"'a'", "7"};
    int32_t failure = -5;
    void *compiled = DDS_ContentFilter_compile_wrapperI(nullptr, &internal, "x = %0", parameters, 2, nullptr, "T",
                                                       nullptr, &failure);
    EXPECT_EQ(&calls, compiled);
    EXPECT_EQ(0, failure);
    EXPECT_EQ((std::vector<std::string> {"'a'", "7"}), calls.parameters);
    EXPECT_EQ("T", calls.typeClass);

    // The type class name defaults to the type code's name; no parameters: an empty sequence.
    calls.compileResult = DDS_RETCODE_BAD_PARAMETER;
    (void) DDS_ContentFilter_compile_wrapperI(nullptr, &internal, "x", nullptr, 0, &DDS_g_tc_long, nullptr, nullptr,
                                              &failure);
    EXPECT_EQ(2, failure);
    EXPECT_TRUE(calls.parameters.empty());
    calls.compileResult = DDS_RETCODE_ERROR;
    (void) DDS_ContentFilter_compile_wrapperI(nullptr, &internal, "x", nullptr, 0, nullptr, nullptr, nullptr, &failure);
    EXPECT_EQ(1, failure);

    DAVEFilterSampleInfo info;
    std::memset(&info, 0, sizeof info);
    info.priority = 42;
    const int positive = 1;
    const int negative = -1;
    EXPECT_TRUE(DDS_ContentFilter_evaluate_wrapperI(nullptr, &internal, compiled, &positive, &info));
    EXPECT_EQ(42, calls.priority);
    EXPECT_FALSE(DDS_ContentFilter_evaluate_wrapperI(nullptr, &internal, compiled, &negative, &info));
    // Without evaluate_on_serialized every serialized sample passes.
    EXPECT_TRUE(DDS_ContentFilter_evaluate_on_serialize_wrapperI(nullptr, &internal, compiled, &negative, &info));
    EXPECT_EQ(1, DDS_ContentFilter_query_wrapperI(nullptr, &internal, compiled));
    EXPECT_EQ(1, calls.queried);
    DDS_ContentFilter_finalize_wrapperI(nullptr, &internal, compiled);
    EXPECT_EQ(1, calls.finalized);

    // The writer slots are absent: the writer wrappers do nothing and report no failure.
    int32_t flags[2] = {9, 9};
    const uint8_t cookie[16] = {};
    DDS_ContentFilter_writer_compile_wrapperI(&internal, nullptr, flags, "x", "", 0, nullptr, nullptr, cookie,
                                              &failure);
    EXPECT_EQ(0, failure);
    EXPECT_EQ(9, flags[0]);
    EXPECT_EQ(nullptr, DDS_ContentFilter_writer_evaluate_wrapperI(&internal, nullptr, &positive, &info, VOX_FALSE));
    DDS_ContentFilter_writer_finalize_wrapperI(&internal, nullptr, cookie);
    DDS_ContentFilter_writer_return_loan_wrapperI(&internal, nullptr, nullptr);
    internal.query = nullptr;
    EXPECT_EQ(0, DDS_ContentFilter_query_wrapperI(nullptr, &internal, compiled));
}

}  // namespace

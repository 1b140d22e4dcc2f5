// A sample type covering every kind the SQL filter reads, its generated-record mirror, and helpers
// to compile and evaluate expressions over it.
#ifndef redevadi_tests_sql_fixture_h
#define redevadi_tests_sql_fixture_h

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "redevadi.h"
#include "sql_sample_type.h"

namespace sqltest {

// Gives each test its own sample type and turns filter expressions into programs over it. SetUp
// builds the type codes, fill points a record at the fixture's buffers, and eval chains compile,
// evaluate and finalize. Records filled from one fixture share the strings and sequence storage in
// buffers_, so none may be used after the fixture is gone. A program returned by compile belongs
// to the caller, who must finalize it.
class SqlFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory_ = DDS_TypeCodeFactory_get_instance();
        type_ = buildSampleType(factory_, owned_);
        // On null, the codes made so far are already in owned_, and TearDown still runs to delete
        // them.
        ASSERT_NE(nullptr, type_);
    }

    void TearDown() override
    {
        deleteTypes(factory_, owned_);
    }

    void fill(Sample &s) { fillSample(s, buffers_); }

    // Compiles (expecting success) and evaluates; -1 when compilation fails.
    int eval(const std::string &expression, const Sample &s, const std::vector<const char *> &params = {},
             const DDS_FilterSampleInfo *info = nullptr)
    {
        void *program = compile(expression, params);
        // Keeping -1 apart from 0 makes a test that expects "no match" fail when its expression
        // does not compile.
        if (program == nullptr) return -1;
        int result = DDS_SqlFilter_evaluate(nullptr, program, &s, info) ? 1 : 0;
        DDS_SqlFilter_finalize(nullptr, program);
        return result;
    }

    void *compile(const std::string &expression, const std::vector<const char *> &params = {},
                  DDS_SqlFilterCompileError *error = nullptr)
    {
        DDS_StringSeq seq = DDS_SEQUENCE_INITIALIZER;
        if (!params.empty()) {
            // The sequence borrows the pointers in params instead of copying them, so it is
            // unloaned before it goes out of scope.
            DDS_StringSeq_loan_contiguous(&seq, const_cast<char **>(params.data()),
                                          static_cast<DDS_Long>(params.size()), static_cast<DDS_Long>(params.size()));
        }
        DDS_SqlFilterCompileError local;
        void *program = nullptr;
        DDS_ReturnCode_t rc = DDS_SqlFilter_compileWithError(nullptr, &program, expression.c_str(),
                                                             params.empty() ? nullptr : &seq, type_,
                                                             error != nullptr ? error : &local);
        if (!params.empty()) DDS_StringSeq_unloan(&seq);
        return rc == DDS_RETCODE_OK ? program : nullptr;
    }

    DDS_TypeCodeFactory *factory_ = nullptr;
    DDS_TypeCode *type_ = nullptr;
    std::vector<DDS_TypeCode *> owned_;
    SampleBuffers buffers_;
};

}  // namespace sqltest

#endif

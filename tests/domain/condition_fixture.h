// Shared set-up of the condition, wait-set and entity tests: the participant factory singleton and
// the main thread's worker exist before the heap is counted, so a test only sees its own blocks.
#ifndef redevadi_tests_infrastructure_condition_fixture_h
#define redevadi_tests_infrastructure_condition_fixture_h

#include <chrono>

#include "common/dds_log.h"
#include "domain/dds_c_domain_participant_factory_impl.h"
#include "common/dds_c_domain_participant_globals.h"
#include "log/log_common.h"
#include "redevadi.h"
#include "test_support.h"
#include "zizo/zizo_worker.h"

namespace conditiontest {

class FactoryTest : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(nullptr, factory_);
        worker_ = DDS_DomainParticipantFactory_get_workerI(factory_);
        ASSERT_NE(nullptr, worker_);
        // The worker's callback record is made on first use; make it before counting.
        DDS_DomainParticipantGlobals *globals = DDS_DomainParticipantGlobals_get_instanceI();
        ASSERT_TRUE(DDS_DomainParticipantGlobals_set_callback_infoI(globals, nullptr, nullptr, 0, DDS_BOOLEAN_FALSE,
                                                                    worker_));
        ASSERT_TRUE(DDS_DomainParticipantGlobals_clear_callback_infoI(globals, worker_));
        HeapCheckedTest::SetUp();
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    ZIZOWorker *worker_ = nullptr;
};

inline DDS_Duration_t seconds(int sec)
{
    return DDS_Duration_t {sec, 0};
}

inline DDS_Duration_t milliseconds(int ms)
{
    return DDS_Duration_t {ms / 1000, static_cast<DDS_UnsignedLong>(ms % 1000) * 1000000u};
}

using Clock = std::chrono::steady_clock;

// Lets warnings through the library's log gate while it lives.
class WarningsShown {
public:
    WarningsShown() : saved_(DDSLog_g_instrumentationMask) { DDSLog_g_instrumentationMask |= VOX_LOG_BIT_WARN; }
    ~WarningsShown() { DDSLog_g_instrumentationMask = saved_; }
    WarningsShown(const WarningsShown &) = delete;
    WarningsShown &operator=(const WarningsShown &) = delete;

private:
    uint32_t saved_;
};

}  // namespace conditiontest

#endif

// The security plug-in adapter over the test suite library: loading it (library and create
// function, or a create function's address), its validity rules, releasing it from every partial
// state, handing changed properties to it, the local participant's security state and the topic
// and endpoint attributes.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "builtin/dds_c_builtin_topic_pool.h"
#include "dave/common/dave_types.h"
#include "osapi/osapi_library.h"
#include "security/dds_c_trust_plugins_impl.h"
#include "redevadi/domain/dds_c_domain_participant_qos.h"
#include "test_support.h"

namespace {

// The build passes this path in. The fixture, the loading tests and the `.library` property share
// it, so suiteLoaded probes the same library that the adapter opens.
const char *const kSuitePath = REDEVADI_TEST_TRUST_SUITE;
// Value of the load property and also the stem of the suite's own property names, such as
// `<prefix>.library`. The adapter strips it before the create function sees a property, so
// `<prefix>.authentication.option` arrives as `authentication.option`.
const char *const kPrefix = "com.vox.serv.test_suite";

using CreateFunction = DDS_TrustPluginSuiteCreateFunction;
using LiveFunction = int (*)(DDS_TrustPluginSuite *);

// Tells whether the suite library is mapped in this process, whoever opened it. A test that
// expects false must therefore have closed every handle of its own first.
bool suiteLoaded()
{
    // RTLD_NOLOAD makes dlopen return a handle only for a library that is already resident, so the
    // probe does not load what it is looking for.
    void *handle = dlopen(kSuitePath, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        // A successful probe still adds a reference. Without this dlclose the probe itself would
        // keep the library mapped and the later "not loaded" expectations would fail.
        dlclose(handle);
        return true;
    }
    return false;
}

/* A participant QoS whose properties name the test suite. */
class Qos {
public:
    // The policy has to be initialized before a property can be asserted into it, and the
    // destructor finalizes it. Objects declared after a Qos in a test are destroyed first, so the
    // adapter goes before the QoS it was set up from.
    Qos()
    {
        DDS_DomainParticipantQos_initialize(&qos_);
    }
    ~Qos() { DDS_DomainParticipantQos_finalize(&qos_); }
    // Returns itself so that calls can be chained. The order of a chain matters: tests call
    // secure() first and then set the same name again to override it, as with the load property or
    // the library path.
    Qos &set(const std::string &name, const std::string &value)
    {
        DDS_PropertyQosPolicyHelper_assert_property(&qos_.property, name.c_str(), value.c_str(), DDS_BOOLEAN_FALSE);
        return *this;
    }
    // Fills in what a working suite needs: which plug-in to load, where its library is, what to
    // call, the credential and the topic lists. With these lists "Allowed.A" and "Both" are
    // permitted while "Forbidden" is refused. The argument is a comma-separated list of points at
    // which the suite shall misbehave.
    Qos &secure(const std::string &extraFail = "")
    {
        set("com.vox.serv.load_plugin", kPrefix);
        set(std::string(kPrefix) + ".library", kSuitePath);
        set(std::string(kPrefix) + ".create_function", "RedevadiTestTrustSuite_create");
        set("dds.sec.auth.password", secret());
        set("dds.sec.access.publish", "Allowed*,Both");
        set("dds.sec.access.subscribe", "Allowed*,Both");
        // The fail property is left out altogether when no failure is wanted, rather than set to
        // an empty value.
        if (!extraFail.empty()) {
            set("dds.sec.test.fail", extraFail);
        }
        return *this;
    }
    DDS_DomainParticipantQos *get() { return &qos_; }

    /* A credential made for this run, never a constant. */
    static std::string secret()
    {
        // The static is computed once, so each call in the process returns the same text. The test
        // that compares the received password with secret() depends on that.
        static const std::string value = [] {
            char text[64];
            std::snprintf(text, sizeof(text), "%lx-%p", static_cast<unsigned long>(std::rand()),
                          static_cast<void *>(text));
            return std::string(text);
        }();
        return value;
    }

private:
    // Value-initialized, so the structure is zero before the initialize call in the constructor
    // body runs.
    DDS_DomainParticipantQos qos_ {};
};

/* The adapter with its suite loaded from the library. */
class Adapter {
public:
    // The structure is zeroed because finalize runs from the destructor even when initialize was
    // not called or stopped halfway. Pointers that were not filled in must then read as null.
    Adapter() { std::memset(&plugins_, 0, sizeof(plugins_)); }
    ~Adapter() { finalize(); }
    // Can leave the adapter partly filled on failure, for instance with the library open but no
    // suite. The caller still has to finalize, which the destructor does if the test has not.
    DDS_ReturnCode_t initialize(Qos &qos)
    {
        return DDS_DomainParticipantTrustPlugins_initialize(&plugins_, qos.get(), nullptr, 0, nullptr);
    }
    // Runs the real finalize at most once. A test calls it to check the result, and the
    // destructor's later call then returns true without touching the plug-ins again, so a reported
    // failure is seen only from the first call.
    bool finalize()
    {
        if (done_) {
            return true;
        }
        // Set before the call, so a finalize that reports failure is not repeated by the
        // destructor.
        done_ = true;
        return DDS_DomainParticipantTrustPlugins_finalize(&plugins_, nullptr) != 0;
    }
    // Asks the suite how many objects it has handed out and not got back. The counter function is
    // looked up in the library the adapter opened, so this has to be called before finalize, which
    // clears both library and suite.
    int liveObjects()
    {
        auto live = reinterpret_cast<LiveFunction>(
                VOXOsapiLibrary_getSymbolAddress(plugins_.library, "RedevadiTestTrustSuite_liveObjects"));
        // -1 means there is nothing to ask, which keeps it apart from a real count of 0.
        return live != nullptr && plugins_.suite != nullptr ? live(plugins_.suite) : -1;
    }
    DDS_DomainParticipantTrustPlugins *get() { return &plugins_; }
    // Several adapter functions take the address of a pointer to the structure, and this member
    // gives them one. It points into this very object, so a copied Adapter would still refer to
    // the one it was copied from.
    DDS_DomainParticipantTrustPlugins *plugins_ptr = &plugins_;

private:
    DDS_DomainParticipantTrustPlugins plugins_;
    // Shared by finalize and the destructor to tell whether the release has already been done.
    bool done_ = false;
};

// ---- Validity --------------------------------------------------------------------------------------

class SuiteFromLibrary : public ::testing::Test {
protected:
    // Makes a suite directly from the library, without the adapter, so that tests can edit its
    // function table before the validity check sees it.
    void SetUp() override
    {
        library_ = dlopen(kSuitePath, RTLD_NOW);
        ASSERT_NE(library_, nullptr) << dlerror();
        auto create = reinterpret_cast<CreateFunction>(dlsym(library_, "RedevadiTestTrustSuite_create"));
        ASSERT_NE(create, nullptr);
        DDS_PropertySeq list = DDS_SEQUENCE_INITIALIZER;
        // The password is the one property given here. No fail or omit property is passed, so the
        // table starts out complete.
        DDS_PropertySeq_add_element(&list, nullptr, "dds.sec.auth.password", Qos::secret().c_str());
        create(&suite_, &list);
        // The list is released straight after the create call, so the suite cannot go on using it.
        DDS_PropertySeq_finalize(&list);
        ASSERT_NE(suite_, nullptr);
        // A copy of the whole function table. Tests null or replace slots in place, and both
        // TearDown and the table-driven test go back to this copy.
        saved_ = *suite_;
    }
    // googletest runs this even after a fatal failure in SetUp, hence the null checks on both
    // members.
    void TearDown() override
    {
        // The saved table goes back first because a test may have cleared delete_plugins itself,
        // and calling through it would then crash.
        if (suite_ != nullptr) {
            *suite_ = saved_;
            suite_->delete_plugins(suite_);
        }
        // The library is closed after the suite is deleted, since the delete function is code
        // inside that library.
        if (library_ != nullptr) {
            dlclose(library_);
        }
    }
    void *library_ = nullptr;
    DDS_TrustPluginSuite *suite_ = nullptr;
    DDS_TrustPluginSuite saved_ {};
};

// The six key-revision slots are cleared together, because that package is valid when wholly
// absent but not when partly present. Topic attributes and shutdown are single slots that may be
// missing without a complaint.
TEST_F(SuiteFromLibrary, CompleteSuiteIsValidWithOptionalSlotsAndPackagesUnset)
{
    suite_->interceptor.create_local_key_revision = nullptr;
    suite_->interceptor.create_local_key_revision_tokens = nullptr;
    suite_->interceptor.set_remote_key_revision_tokens = nullptr;
    suite_->interceptor.return_local_key_revision_tokens = nullptr;
    suite_->interceptor.activate_local_key_revision = nullptr;
    suite_->interceptor.retransform_outgoing_serialized_data = nullptr;
    suite_->access_control.get_topic_sec_attributes = nullptr;   // never tested for presence
    suite_->shutdown_plugins = nullptr;
    testsupport::LogCapture log;
    EXPECT_TRUE(DDS_DomainParticipantTrustPlugins_checkValidity(suite_, nullptr));
    // The check must be silent as well as successful: one warning about an optional slot would
    // fail this.
    EXPECT_EQ(log.count(), 0u) << log.joined();
}

// One required slot is cleared in each of three tables. All three names and all three table
// messages are expected, which shows that the check carries on after the first missing slot
// instead of stopping there.
TEST_F(SuiteFromLibrary, EveryMissingRequiredSlotIsReportedWithItsTable)
{
    suite_->authentication.process_handshake = nullptr;
    suite_->access_control.check_create_topic = nullptr;
    suite_->interceptor.transform_incoming_datawriter_submessage = nullptr;
    testsupport::LogCapture log;
    EXPECT_FALSE(DDS_DomainParticipantTrustPlugins_checkValidity(suite_, nullptr));
    EXPECT_TRUE(log.contains("Trust plugins process_handshake function is not set.")) << log.joined();
    EXPECT_TRUE(log.contains("Trust plugins check_create_topic function is not set."));
    EXPECT_TRUE(log.contains("Trust plugins transform_incoming_datawriter_submessagefunction is not set."));
    EXPECT_TRUE(log.contains("DP trust plugins' authentication plugin is invalid."));
    EXPECT_TRUE(log.contains("DP trust plugins' access control plugin is invalid."));
    EXPECT_TRUE(log.contains("DP trust plugins' interceptor plugin is invalid."));
    // The logging table was left alone, so a complaint about it would mean that an error in one
    // table spills over into another.
    EXPECT_FALSE(log.contains("logging plugin is invalid"));
}

// Covers slots that are optional by themselves but depend on each other, plus the suite's own
// delete function. Each case breaks one rule in an otherwise complete table.
TEST_F(SuiteFromLibrary, PartialPackagesAndPairsAreRefused)
{
    struct Case {
        const char *what;
        void (*change)(DDS_TrustPluginSuite *);
        std::vector<std::string> messages;
        // Counting these lines catches a missing slot reported twice or not at all, which the
        // message list alone would not show.
        std::size_t quoted;   // lines with the quoted-name message
    };
    // The counts follow from the wording. Keeping one of six key-revision slots leaves five to
    // report, each with its name in quotes. The legacy transform case gives 1, because its second
    // message names the size function without quotes. The last two cases use only unquoted
    // messages, so they expect 0.
    const Case cases[] = {
            {"only create_local_key_revision of the key-revision package",
             [](DDS_TrustPluginSuite *s) {
                 const auto keep = s->interceptor.create_local_key_revision;
                 s->interceptor.create_local_key_revision_tokens = nullptr;
                 s->interceptor.set_remote_key_revision_tokens = nullptr;
                 s->interceptor.return_local_key_revision_tokens = nullptr;
                 s->interceptor.activate_local_key_revision = nullptr;
                 s->interceptor.retransform_outgoing_serialized_data = nullptr;
                 s->interceptor.create_local_key_revision = keep;
             },
             {"Trust plugins 'create_local_key_revision_tokens' function is not set.",
              "Trust plugins 'retransform_outgoing_serialized_data' function is not set."},
             5},
            {"the legacy pre-shared-secret transform alone",
             [](DDS_TrustPluginSuite *s) {
                 // A function already in the table is borrowed just to make this slot non-null.
                 // The case is about one slot of the group being present while its partners are
                 // not.
                 s->interceptor.transform_outgoing_rtps_message_with_preshared_secret =
                         s->interceptor.transform_outgoing_rtps_message;
             },
             {"Trust plugins 'transform_incoming_rtps_message_with_preshared_secret' function is not set.",
              "get_transformed_rtps_message_with_preshared_secret_max_serialized_size function is not set while one "
              "of the legacy preshared secret transformation APIs is set."},
             1},
            {"one pre-unregister slot",
             [](DDS_TrustPluginSuite *s) {
                 // Filling the reader slot alone breaks the pair, and the message names the writer
                 // slot as the missing half.
                 s->interceptor.preunregister_datareader = s->interceptor.unregister_datareader;
             },
             {"preunregister_datawriter function is not set while preunregister_datareader is set."},
             0},
            {"no delete function",
             [](DDS_TrustPluginSuite *s) { s->delete_plugins = nullptr; },
             {"DP trust plugins delete function is not set."},
             0},
    };
    // Each round starts from the saved table. Otherwise the slots cleared by an earlier case would
    // add their own messages and upset the counts.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        *suite_ = saved_;
        c.change(suite_);
        // A fresh capture for each case keeps the line count to this one check.
        testsupport::LogCapture log;
        EXPECT_FALSE(DDS_DomainParticipantTrustPlugins_checkValidity(suite_, nullptr));
        for (const std::string &m : c.messages) {
            EXPECT_TRUE(log.contains(m)) << log.joined();
        }
        EXPECT_EQ(log.count("' function is not set."), c.quoted) << log.joined();
    }
}

// ---- Loading and releasing ------------------------------------------------------------------------

void *gCreateAddress = nullptr;
// What recordingCreate was handed on its latest call. It is a global because the adapter calls a
// plain function by address, which leaves no way to pass the test's own state along.
std::vector<std::pair<std::string, std::string>> gReceived;

// Stands in for the suite's create function: it notes the properties and then forwards to the real
// one. Its signature has to match CreateFunction, since the adapter knows it only as an address.
// gCreateAddress must be set before the adapter is initialized.
void *recordingCreate(DDS_TrustPluginSuite **suite, const DDS_PropertySeq *properties)
{
    gReceived.clear();
    // The sequence accessors take a non-const pointer. The cast is for them alone, as the loop
    // does nothing but read.
    auto *seq = const_cast<DDS_PropertySeq *>(properties);
    for (DDS_Long i = 0; i < DDS_PropertySeq_get_length(seq); ++i) {
        const DDS_Property_t *p = DDS_PropertySeq_get_reference(seq, i);
        // Names and values are copied into strings, so the record stays usable after the adapter
        // has released the sequence.
        gReceived.emplace_back(p->name, p->value);
    }
    // Forwarding gives the adapter a real suite, so validation, shutdown and deletion run as they
    // would without the recorder.
    return reinterpret_cast<CreateFunction>(gCreateAddress)(suite, properties);
}

// Stops the set-up at one step after another and checks that finalize cleans up from each partial
// state. A failed initialize keeps an opened library until then instead of closing it itself.
TEST(TrustPluginsLoading, EveryFailingStepLeavesNothingOpenAfterFinalize)
{
    struct Case {
        const char *what;
        std::map<std::string, std::string> properties;   // over a complete secure QoS; "" removes
        const char *message;
        // True for failures that come after the library was opened. It is checked twice, once as
        // the adapter's handle and once as the process's view.
        bool libraryOpenBeforeFinalize;
    };
    const std::string p = kPrefix;
    // An example: with the create function named "NoSuchCreate" the library opens, the symbol
    // lookup fails and initialize returns an error with the handle still held, so the flag is
    // true. With an unreadable address the flag is false although the library path is good,
    // because the address property is taken in place of the library.
    const Case cases[] = {
            {"no library property", {{p + ".library", ""}}, "Security Plugins library from property", false},
            {"a library that does not exist",
             {{p + ".library", "/nonexistent/libnothing.so"}},
             "Security Plugins library \"/nonexistent/libnothing.so\" or one of its dependencies",
             false},
            {"no create function property",
             {{p + ".create_function", ""}},
             "Security Plugins create function from property \"com.vox.serv.test_suite.create_function\"",
             true},
            {"a create function the library lacks",
             {{p + ".create_function", "NoSuchCreate"}},
             "Pointer to Security Plugins create function \"NoSuchCreate\"",
             true},
            {"a create function that makes no suite", {{"dds.sec.test.create_fails", "1"}}, "Security Plugins.", true},
            {"a suite without a required slot",
             {{"dds.sec.test.omit", "get_shared_secret"}},
             "Trust plugins get_shared_secret function is not set.",
             true},
            {"an unreadable create function address",
             {{p + ".create_function_ptr", "not an address"}},
             "Security Plugins create function from property \"com.vox.serv.test_suite.create_function_ptr\"",
             false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Qos qos;
        qos.secure();
        // The changes are laid over a QoS that would succeed, so the one altered property is the
        // cause of the failure.
        for (const auto &entry : c.properties) {
            // An empty value here means that the property is absent, so it is removed rather than
            // set to an empty string.
            if (entry.second.empty()) {
                DDS_PropertyQosPolicyHelper_remove_property(&qos.get()->property, entry.first.c_str());
            } else {
                qos.set(entry.first, entry.second);
            }
        }
        Adapter adapter;
        testsupport::LogCapture log;
        EXPECT_EQ(adapter.initialize(qos), DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains(c.message)) << log.joined();
        EXPECT_EQ(adapter.get()->library != nullptr, c.libraryOpenBeforeFinalize);
        // This holds only if no other test has left the library open, which is why the fixtures
        // and tests close their handles.
        EXPECT_EQ(suiteLoaded(), c.libraryOpenBeforeFinalize);
        // Releasing a partly set-up adapter counts as success, even though initialize reported an
        // error.
        EXPECT_TRUE(adapter.finalize());
        EXPECT_EQ(adapter.get()->suite, nullptr);
        EXPECT_EQ(adapter.get()->library, nullptr);
        EXPECT_FALSE(suiteLoaded());
    }
}

// Gives a create function by address together with a library path that does not exist. Success
// shows that the path is not tried when an address is present. The recorder then shows which
// properties reach the plug-in and under which names.
TEST(TrustPluginsLoading, CreateFunctionAddressWinsAndReceivesThePluginProperties)
{
    // The adapter opens no library here, so the test itself must keep the suite's code mapped for
    // as long as the adapter uses it.
    void *library = dlopen(kSuitePath, RTLD_NOW);
    ASSERT_NE(library, nullptr);
    gCreateAddress = dlsym(library, "RedevadiTestTrustSuite_create");
    ASSERT_NE(gCreateAddress, nullptr);
    char address[32];
    // The address travels as text in a property and the adapter reads it back. A 64-bit pointer
    // printed as "0x" and 16 digits needs 19 bytes with the terminator, so 32 are enough.
    std::snprintf(address, sizeof(address), "%p", reinterpret_cast<void *>(&recordingCreate));
    {
        // This inner scope ends before the dlclose below, so the adapter has deleted the suite
        // while its code is still mapped.
        Qos qos;
        qos.secure()
                .set(std::string(kPrefix) + ".create_function_ptr", address)
                .set(std::string(kPrefix) + ".library", "/nonexistent/never-opened.so")
                .set(std::string(kPrefix) + ".authentication.option", "x")
                .set("dds.participant.cds_name", "cds")
                .set("dds.sec.crypto.rtps_psk_secret_passphrase", "present")
                .set("dds.participant.trust_plugins.key_revision_max_history_depth.test", "4");
        Adapter adapter;
        ASSERT_EQ(adapter.initialize(qos), DDS_RETCODE_OK);
        // A null handle tells finalize that there is no library to close. The library stays the
        // property of whoever supplied the address.
        EXPECT_EQ(adapter.get()->library, nullptr);
        EXPECT_NE(adapter.get()->suite, nullptr);
        EXPECT_EQ(adapter.get()->preshared_secret, 1);
        // Built from a range, the map keeps the first of two entries with the same name. The
        // lookups below insert an empty string for a missing name, so an absent property fails its
        // comparison.
        std::map<std::string, std::string> got(gReceived.begin(), gReceived.end());
        // The rename rules in examples: the suite prefix is cut off here, `dds.sec.` names pass
        // through unchanged, and other participant names get `dds.sec.` put in front.
        EXPECT_EQ(got["authentication.option"], "x");
        EXPECT_EQ(got["dds.sec.auth.password"], Qos::secret());
        EXPECT_EQ(got["dds.sec.dds.participant.cds_name"], "cds");
        // This one was set with a trailing `.test`, which is gone on arrival, and the `dds.sec.`
        // stem has been added.
        EXPECT_EQ(got["dds.sec.dds.participant.trust_plugins.key_revision_max_history_depth"], "4");
        // This entry and the two after it were not set by the test. The adapter adds them itself,
        // so just their presence is checked and not their values.
        EXPECT_EQ(got.count("internal_plugin_context.worker_factory"), 1u);
        EXPECT_EQ(got.count("internal_plugin_context.worker_tss_key"), 1u);
        EXPECT_EQ(got.count("property_validation_action"), 1u);
        // Shutdown comes before finalize, because finalize deletes the suite that shutdown has to
        // call.
        EXPECT_EQ(DDS_DomainParticipantTrustPlugins_shutdown(&adapter.plugins_ptr, nullptr), DDS_RETCODE_OK);
        EXPECT_TRUE(adapter.finalize());
    }
    dlclose(library);
    // With the test's own handle closed nothing may be left, which also shows that the adapter
    // took no reference of its own.
    EXPECT_FALSE(suiteLoaded());
}

// Null adapters count as having nothing to do and succeed. With a real one, both release calls are
// made to fail: each reports its error, yet the release still goes through to the end.
TEST(TrustPluginsLoading, ShutdownAndFinalizeReportPluginFailures)
{
    EXPECT_TRUE(DDS_DomainParticipantTrustPlugins_finalize(nullptr, nullptr));
    DDS_DomainParticipantTrustPlugins *none = nullptr;
    EXPECT_EQ(DDS_DomainParticipantTrustPlugins_shutdown(&none, nullptr), DDS_RETCODE_OK);
    Qos qos;
    qos.secure("shutdown_plugins,delete_plugins");
    Adapter adapter;
    ASSERT_EQ(adapter.initialize(qos), DDS_RETCODE_OK);
    // One capture spans both calls. The two searches can be told apart by case: "Trust plugins."
    // from shutdown and "trust plugins" from finalize.
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_DomainParticipantTrustPlugins_shutdown(&adapter.plugins_ptr, nullptr), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("Trust plugins.")) << log.joined();
    // This is the one real finalize. The destructor's call afterwards is stopped by the done flag.
    EXPECT_FALSE(adapter.finalize());
    EXPECT_TRUE(log.contains("trust plugins"));
    // The library is closed even though deleting the suite failed, so a plug-in error does not
    // leave the library mapped.
    EXPECT_EQ(adapter.get()->library, nullptr);
    EXPECT_FALSE(suiteLoaded());
}

// Hands a changed property policy to a running adapter and checks how a plug-in's refusal is
// turned into a return code.
TEST(TrustPluginsLoading, ChangedPropertiesAreAssertedToThePlugins)
{
    struct Case {
        const char *what;
        // The failing slot, the code it fails with, and the load property of the changed QoS. The
        // first two go into the QoS that creates the suite, since the suite takes its test
        // behaviour from there.
        std::string fail, code, loadPlugin;
        DDS_ReturnCode_t expected;
        const char *message;
    };
    // Code 25 comes back as DDS_RETCODE_NOT_ALLOWED_BY_SECURITY, while code 3 becomes a plain
    // DDS_RETCODE_ERROR. In the last case the list names two suites, and it is refused although no
    // plug-in was told to fail.
    const Case cases[] = {
            {"accepted", "", "", kPrefix, DDS_RETCODE_OK, nullptr},
            {"refused as not allowed", "authentication.set_properties", "25", kPrefix,
             DDS_RETCODE_NOT_ALLOWED_BY_SECURITY, "Property QoS. Plugin message: refused by test"},
            {"refused otherwise", "interceptor.set_properties", "3", kPrefix, DDS_RETCODE_ERROR, "Property QoS."},
            {"two suites", "", "", std::string(kPrefix) + ",com.vox.serv.other", DDS_RETCODE_ERROR,
             "Only one Security Plugin is supported at a time."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Qos qos;
        qos.secure(c.fail);
        // Without a code the suite is left to its default, which the accepted case and the
        // two-suite case use.
        if (!c.code.empty()) {
            qos.set("dds.sec.test.fail_code", c.code);
        }
        Adapter adapter;
        ASSERT_EQ(adapter.initialize(qos), DDS_RETCODE_OK);
        // A second, separate QoS plays the part of the changed one. The adapter was initialized
        // from the first.
        Qos changed;
        changed.secure().set("com.vox.serv.load_plugin", c.loadPlugin);
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_DomainParticipantTrustPlugins_setupSecureProperties(&adapter.plugins_ptr,
                                                                          &changed.get()->property, nullptr),
                  c.expected);
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.joined();
        }
        // A policy without any security properties succeeds in every case, even where the plug-in
        // is set to refuse, so it gives the plug-in nothing to object to.
        Qos plain;
        EXPECT_EQ(DDS_DomainParticipantTrustPlugins_setupSecureProperties(&adapter.plugins_ptr,
                                                                          &plain.get()->property, nullptr),
                  DDS_RETCODE_OK);
    }
}

// ---- Local participant state ----------------------------------------------------------------------

struct LocalState {
    // The handles start at zero, and zero is also what they return to when given back or reverted.
    // The tests read it as "nothing held".
    DDS_ParticipantTrustHandles handles {};
    DDS_ParticipantTrustCoreRecord record {};
    DDS_ParticipantTrustTokens tokens {};
    DDS_ParticipantTrustOverheads overheads {};
    DAVEGuid guid {{0x01020304u, 0x05060708u, 0x090a0b0cu, 0x000001c1u}};

    // The other members are plain values that zeroing takes care of. The sequences inside the two
    // tokens need their own initialization before the adapter can fill them.
    LocalState()
    {
        DDS_PropertySeq_initialize(&tokens.identity_token.properties);
        DDS_BinaryPropertySeq_initialize(&tokens.identity_token.binary_properties);
        DDS_PropertySeq_initialize(&tokens.permissions_token.properties);
        DDS_BinaryPropertySeq_initialize(&tokens.permissions_token.binary_properties);
    }
    // Obtains the whole local state in one call: handles, core record, tokens and overheads. It
    // needs an initialized adapter, and the same QoS that adapter was given.
    bool get(Adapter &adapter, Qos &qos)
    {
        return DDS_DomainParticipantTrustPlugins_getLocalParticipantSecurityState(
                       adapter.get(), &handles, &record, &tokens, &overheads, &guid, 7, qos.get(), nullptr) != 0;
    }
    // Gives back the handles and the tokens. Record and overheads are not passed, so nothing in
    // them is released by this call. It has to come before the adapter is finalized.
    void give(Adapter &adapter)
    {
        DDS_DomainParticipantTrustPlugins_returnLocalParticipantSecurityState(adapter.get(), &handles, &tokens,
                                                                             nullptr);
    }
};

// Follows one complete state from set-up to release and checks the values the adapter derives on
// the way.
TEST(TrustPluginsLocalState, SetUpAndGivenBackWhole)
{
    Qos qos;
    qos.secure().set("dds.sec.access.protection", "rtps,discovery,payload")
            .set("dds.participant.trust_plugins.key_revision_max_history_depth", "2");
    Adapter adapter;
    ASSERT_EQ(adapter.initialize(qos), DDS_RETCODE_OK);
    LocalState state;
    ASSERT_TRUE(state.get(adapter, qos));
    EXPECT_NE(state.handles.identity, 0u);
    EXPECT_NE(state.handles.permissions, 0u);
    EXPECT_NE(state.handles.crypto, 0u);
    EXPECT_EQ(state.record.permissions_handle, state.handles.permissions);
    // The protection list "rtps,discovery,payload" yields the RTPS and discovery bits, while
    // payload protection has no bit in this participant mask. The history depth of 2 in the QoS
    // brings in the key-revision bit.
    EXPECT_EQ(state.record.attributes_mask, DDS_PARTICIPANT_TRUST_MASK_VALID | DDS_PARTICIPANT_TRUST_MASK_RTPS_PROTECTED |
                                                    DDS_PARTICIPANT_TRUST_MASK_DISCOVERY_PROTECTED |
                                                    DDS_PARTICIPANT_TRUST_MASK_KEY_REVISION);
    EXPECT_EQ(state.record.is_access_protected, 1);
    EXPECT_EQ(state.record.algorithm_info[0], 7u);
    EXPECT_EQ(state.record.algorithm_info[6], 0x2u);   // the interceptor's ciphers
    // The values for a QoS that sets neither receiver MACs nor a maximum overhead. The next test
    // measures its changes against this 56 and 80.
    EXPECT_EQ(state.overheads.submessage, 56);
    EXPECT_EQ(state.overheads.rtps_message, 80);
    EXPECT_EQ(state.overheads.rtps_psk_message, 0);
    EXPECT_NE(adapter.get()->participant_pool, nullptr);
    EXPECT_STREQ(state.tokens.identity_token.class_id, "DDS:Auth:TestSecret:1.0");
    state.give(adapter);
    // Zeroed handles show that the release reached the caller's structure, so a second release
    // would find nothing to return.
    EXPECT_EQ(state.handles.identity, 0u);
    EXPECT_EQ(state.handles.crypto, 0u);
    EXPECT_EQ(adapter.liveObjects(), 1);   // the permissions credential token, given back at finalize
    EXPECT_TRUE(adapter.finalize());
    EXPECT_EQ(adapter.get()->participant_pool, nullptr);
}

// Checks how overheads are computed and where they are cut off. Each case changes one property, so
// a difference from the base values has a single cause.
TEST(TrustPluginsLocalState, OverheadsFromPropertiesBoundsAndReceiverMacs)
{
    struct Case {
        const char *what;
        std::map<std::string, std::string> properties;
        DDS_Long submessage, rtps;   // -1: the state is refused
        const char *message;
    };
    const std::string macs = std::string(kPrefix) + ".cryptography.max_receiver_specific_macs";
    // Each receiver MAC adds 20 bytes: three give 56 + 60 = 116 and 80 + 60 = 140. For 50001 the
    // MACs alone need 1000020 bytes, just over the limit of 1000000. A configured 10 is rounded up
    // to 12, the next multiple of four, and changes only the submessage value. A negative maximum
    // leaves the base of 56.
    const Case cases[] = {
            {"three receiver MACs", {{macs, "3"}}, 116, 140, nullptr},
            {"a set maximum rounded up", {{"dds.participant.trust_plugins.metadata_protection.max_overhead", "10"}},
             12, 80, nullptr},
            {"a negative maximum falls back",
             {{"dds.participant.trust_plugins.metadata_protection.max_overhead", "-5"}}, 56, 80, nullptr},
            {"a maximum above the limit",
             {{"dds.participant.trust_plugins.metadata_protection.max_overhead", "2000000"}}, -1, -1,
             "overhead exceeds 1000000 bytes."},
            {"too many receiver MACs", {{macs, "50001"}}, -1, -1,
             "Receiver-specific MAC address overhead is 1000020 bytes, which exceeds limit of 1000000 bytes."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Qos qos;
        qos.secure().set("dds.sec.access.protection", "rtps");
        for (const auto &entry : c.properties) {
            qos.set(entry.first, entry.second);
        }
        Adapter adapter;
        // The bad values do not stop initialize. Overheads are worked out later, when the local
        // state is requested.
        ASSERT_EQ(adapter.initialize(qos), DDS_RETCODE_OK);
        LocalState state;
        testsupport::LogCapture log;
        const bool ok = state.get(adapter, qos);
        // The marker -1 is the one negative value in the table, so the sign of the expected
        // overhead tells whether the state should be granted.
        EXPECT_EQ(ok, c.submessage >= 0);
        if (ok) {
            EXPECT_EQ(state.overheads.submessage, c.submessage);
            EXPECT_EQ(state.overheads.rtps_message, c.rtps);
            state.give(adapter);
        } else {
            EXPECT_TRUE(log.contains(c.message)) << log.joined();
            EXPECT_TRUE(log.contains("Reverting local DP security state due to the errors."));
            // A refused state has been undone by the adapter, so give() is not called on this
            // path.
            EXPECT_EQ(state.handles.identity, 0u);
        }
        // One object remains either way. The credential token stays with the adapter until
        // finalize, whether the state was given back or reverted.
        EXPECT_EQ(adapter.liveObjects(), 1);
    }
}

// Makes each step of the local set-up fail in turn. After a failure the caller must find zero
// handles, and the suite must have got back what it had handed out.
TEST(TrustPluginsLocalState, EveryFailingStepRevertsWhatWasObtained)
{
    struct Case {
        const char *fail;
        const char *message;
    };
    // Most entries name a suite function that refuses. Others, such as `zero_adjusted_key` and
    // `widen_ciphers`, let the function succeed with a result the adapter has to reject itself, so
    // their messages carry no plug-in text.
    const Case cases[] = {
            {"validate_local_identity", "Local identity. Plugin message: refused by test"},
            {"zero_adjusted_key", "adjusted_participant_key with all zeros between bytes 0-11"},
            {"get_identity_token", "Identity token. Plugin message: refused by test"},
            {"validate_local_permissions", "Local permissions. Plugin message: refused by test"},
            {"get_participant_sec_attributes", "DP access control security attributes."},
            {"set_participant_sec_attributes", "DP authentication security attributes."},
            {"widen_algorithms", "should only provide a list of supported algorithms that is a subset"},
            {"check_create_participant", "DP. Plugin message: refused by test"},
            {"get_permissions_credential_token", "Local credential token."},
            {"get_permissions_token", "Local permissions token."},
            {"register_local_participant", "Local DP. Plugin message: refused by test"},
            {"widen_ciphers", "The Interceptor Plugin's supported cryptographic algorithms (0x000000FF)"},
            {"return_participant_sec_attributes", "DP security attributes."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fail);
        Qos qos;
        qos.secure(c.fail);
        Adapter adapter;
        // The failure points lie in the local state set-up, so loading and validation still
        // succeed.
        ASSERT_EQ(adapter.initialize(qos), DDS_RETCODE_OK);
        LocalState state;
        testsupport::LogCapture log;
        EXPECT_FALSE(state.get(adapter, qos));
        EXPECT_TRUE(log.contains(c.message)) << log.joined();
        EXPECT_EQ(state.handles.identity, 0u);
        EXPECT_EQ(state.handles.permissions, 0u);
        EXPECT_EQ(state.handles.crypto, 0u);
        /* Only the credential token (given back at finalize) and, when their return was what
         * failed, the attributes stay with the caller. */
        const int expected = std::strcmp(c.fail, "return_participant_sec_attributes") == 0 ? 2 : -1;
        // How many objects are left depends on whether the credential token had been obtained when
        // the step failed, so the other cases have an upper bound of one instead of an exact
        // count.
        if (expected > 0) {
            EXPECT_EQ(adapter.liveObjects(), expected);
        } else {
            EXPECT_LE(adapter.liveObjects(), 1);
        }
    }
}

// RTPS protection and admitting unauthenticated participants are each accepted alone, but the pair
// is refused. The conflict shows up when the participant attributes are checked and not while the
// plug-ins are loaded.
TEST(TrustPluginsLocalState, UnauthenticatedPeersAndRtpsProtectionExcludeEachOther)
{
    Qos qos;
    qos.secure().set("dds.sec.access.protection", "rtps").set("dds.sec.access.allow_unauthenticated", "true");
    Adapter adapter;
    ASSERT_EQ(adapter.initialize(qos), DDS_RETCODE_OK);
    LocalState state;
    testsupport::LogCapture log;
    EXPECT_FALSE(state.get(adapter, qos));
    EXPECT_TRUE(log.contains("is_rtps_axk_protected = TRUE is incompatible with allow_unauthenticated_participants = "
                             "TRUE."))
            << log.joined();
}

// The pools of the remote permission checks are the builtin topics' pool records, sized from the
// remote allocations and holding the participant's limits (a type-object threshold above its
// maximum is the maximum); a range whose maximum is below its initial count stops the set-up.
TEST(TrustPluginsLocalState, PermissionPoolsFollowTheResourceLimits)
{
    {
        // This block checks the pools after a successful set-up. The second half of the test makes
        // each of them fail.
        Qos qos;
        qos.secure();
        // The limits are edited in place before the state is requested, since that is when the
        // pools are made. Each field gets a different number, so a value copied from the wrong
        // limit shows up.
        DDS_DomainParticipantResourceLimitsQosPolicy &l = qos.get()->resource_limits;
        l.participant_user_data_max_length = 11;
        l.transport_info_list_max_length = 3;
        l.writer_user_data_max_length = 12;
        l.reader_user_data_max_length = 13;
        l.publisher_group_data_max_length = 14;
        l.contentfilter_property_max_length = 15;
        l.type_object_max_serialized_length = 100;
        // A threshold of 200 over a maximum of 100 is cut to 100.
        l.serialized_type_object_dynamic_allocation_threshold = 200;
        // An unlimited maximum must not be taken as a small number in that comparison, so the
        // threshold of 300 is expected unchanged.
        l.type_object_max_deserialized_length = DDS_LENGTH_UNLIMITED;
        l.deserialized_type_object_dynamic_allocation_threshold = 300;
        Adapter adapter;
        ASSERT_EQ(adapter.initialize(qos), DDS_RETCODE_OK);
        LocalState state;
        ASSERT_TRUE(state.get(adapter, qos));
        // Points at the structure inside the adapter, so it can still be read after finalize to
        // see that the pools were cleared.
        const DDS_DomainParticipantTrustPlugins *p = adapter.get();
        ASSERT_NE(p->participant_pool, nullptr);
        ASSERT_NE(p->publication_pool, nullptr);
        ASSERT_NE(p->subscription_pool, nullptr);
        EXPECT_EQ(p->participant_pool->userDataMaximumLength, 11);
        EXPECT_EQ(p->participant_pool->transportInfoListMaximumLength, 3);
        EXPECT_NE(p->participant_pool->usePools, 0);
        EXPECT_EQ(p->publication_pool->userDataMaximumLength, 12);
        EXPECT_EQ(p->publication_pool->groupDataMaximumLength, 14);
        EXPECT_EQ(p->publication_pool->serializedTypeObjectDynamicAllocationThreshold, 100);
        EXPECT_EQ(p->publication_pool->deserializedTypeObjectDynamicAllocationThreshold, 300);
        EXPECT_NE(p->publication_pool->userDataPool, nullptr);
        EXPECT_EQ(p->subscription_pool->userDataMaximumLength, 13);
        EXPECT_EQ(p->subscription_pool->contentFilterPropertyMaximumSerializedLength, 15);
        EXPECT_NE(p->subscription_pool->userDataPool, nullptr);
        state.give(adapter);
        EXPECT_TRUE(adapter.finalize());
        EXPECT_EQ(p->publication_pool, nullptr);
        EXPECT_EQ(p->subscription_pool, nullptr);
    }
    struct Case {
        const char *what;
        // A pointer to member lets one loop damage a different allocation range in each case.
        DDS_AllocationSettings_t DDS_DomainParticipantResourceLimitsQosPolicy::*range;
        const char *pool;
        const char *remote;
    };
    const Case cases[] = {
            {"participants", &DDS_DomainParticipantResourceLimitsQosPolicy::remote_participant_allocation,
             "Participant builtin topic data pool.", "Remote DP permissions checking pool."},
            {"writers", &DDS_DomainParticipantResourceLimitsQosPolicy::remote_writer_allocation,
             "Publication builtin topic data pool.", "Remote DW permissions checking pool."},
            {"readers", &DDS_DomainParticipantResourceLimitsQosPolicy::remote_reader_allocation,
             "Subscription builtin topic data pool.", "Remote DR permissions checking pool."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Qos qos;
        qos.secure();
        DDS_AllocationSettings_t &range = qos.get()->resource_limits.*c.range;
        // An initial count of 4 over a maximum of 2 is a range that no pool can satisfy.
        range.initial_count = 4;
        range.max_count = 2;
        Adapter adapter;
        ASSERT_EQ(adapter.initialize(qos), DDS_RETCODE_OK);
        LocalState state;
        testsupport::LogCapture log;
        EXPECT_FALSE(state.get(adapter, qos));
        // The failure is logged at three levels: the builtin topic pool that could not be made,
        // the remote check it was meant for, and the pool set-up as a whole.
        EXPECT_TRUE(log.contains(c.pool)) << log.joined();
        EXPECT_TRUE(log.contains(c.remote));
        EXPECT_TRUE(log.contains("DP trust plugins permission pools."));
        EXPECT_EQ(state.handles.identity, 0u);
        // Finalize has to cope with pools of which only some may exist, and it clears the pointers
        // all the same.
        EXPECT_TRUE(adapter.finalize());
        EXPECT_EQ(adapter.get()->participant_pool, nullptr);
    }
}

// NULL arguments of the pool and conversion operations are refused with the argument named;
// finalizing a NULL adapter's pools has nothing to do.
TEST(TrustPluginsLocalState, NullArgumentsAreRefused)
{
    // Zeroed stand-alone structures are enough here, because a refused call must return before it
    // uses them.
    DDS_DomainParticipantTrustPlugins plugins {};
    DDS_DomainParticipantResourceLimitsQosPolicy limits {};
    DDS_ParticipantTrustAlgorithmInfo info {};
    DDS_ParticipantTrustInterceptorAlgorithmInfo ciphers {};
    DDS_EndpointTrustInterceptorAlgorithmInfo endpoint {};
    DDS_UnsignedLong words[10] = {};
    // Each entry pairs the argument expected in the log with a call that passes null for it. The
    // lambdas capture by reference, so they have to run while the locals above are alive.
    const std::vector<std::pair<std::string, std::function<DDS_Boolean()>>> refused = {
            {"self", [&] { return DDS_DomainParticipantTrustPlugins_initializePools(nullptr, &limits, nullptr); }},
            {"limits", [&] { return DDS_DomainParticipantTrustPlugins_initializePools(&plugins, nullptr, nullptr); }},
            {"self", [&] { return DDS_DomainParticipantTrustPlugins_initializeParticipantPool(nullptr, &limits, nullptr); }},
            {"limits",
             [&] { return DDS_DomainParticipantTrustPlugins_initializePublicationPool(&plugins, nullptr, nullptr); }},
            {"limits",
             [&] { return DDS_DomainParticipantTrustPlugins_initializeSubscriptionPool(&plugins, nullptr, nullptr); }},
            {"core", [&] { return DDS_ParticipantTrustAlgorithmInfo_toPresentation(nullptr, &info); }},
            {"in", [&] { return DDS_ParticipantTrustAlgorithmInfo_toPresentation(words, nullptr); }},
            {"out", [&] { return DDS_ParticipantTrustAlgorithmInfo_fromPresentation(nullptr, words); }},
            {"core", [&] { return DDS_ParticipantTrustInterceptorAlgorithmInfo_fromPresentation(&ciphers, nullptr); }},
            {"in", [&] { return DDS_EndpointTrustInterceptorAlgorithmInfo_toPres(words, nullptr); }},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.first);
        testsupport::LogCapture log;
        EXPECT_FALSE(c.second());
        EXPECT_TRUE(log.contains("Bad parameter: " + c.first)) << log.joined();
    }
    // Unlike the initialize calls, the three pool finalizers accept null and report success.
    EXPECT_TRUE(DDS_DomainParticipantTrustPlugins_finalizeParticipantPool(nullptr));
    EXPECT_TRUE(DDS_DomainParticipantTrustPlugins_finalizePublicationPool(nullptr));
    EXPECT_TRUE(DDS_DomainParticipantTrustPlugins_finalizeSubscriptionPool(nullptr));
    // The counterpart to the refusals: with both arguments present the same conversion succeeds.
    EXPECT_TRUE(DDS_EndpointTrustInterceptorAlgorithmInfo_toPres(words, &endpoint));
    /* Bound functions announced but not given: the base and extra. */
    EXPECT_EQ(DDS_DomainParticipantTrustPlugins_getOverhead(nullptr, "none", 56, 4, nullptr, 2, nullptr), 60);
}

// ---- Topic and endpoint attributes -----------------------------------------------------------------

TEST(TrustPluginsAttributes, NamesAndEndpointTypes)
{
    EXPECT_STREQ(DDS_DomainParticipantTrustPlugins_getExternalTopicName("DISCParticipant"), "DCPSParticipantMessage");
    EXPECT_STREQ(DDS_DomainParticipantTrustPlugins_getExternalTopicName("DISCPublicationsSecure"),
                 "DCPSPublicationSecure");
    // This differs from the name above by one missing "s" and comes back unchanged, so names have
    // to match in full and unknown ones pass through.
    EXPECT_STREQ(DDS_DomainParticipantTrustPlugins_getExternalTopicName("DISCPublicationSecure"),
                 "DISCPublicationSecure");
    EXPECT_EQ(DDS_DomainParticipantTrustPlugins_getEndpointTypeFromName("DCPSParticipantVolatileMessageSecure"), 1);
    EXPECT_EQ(DDS_DomainParticipantTrustPlugins_getEndpointTypeFromName("DDS:Security:LogTopic"), 6);
    // An ordinary topic name gives 9, the same type that the first object id below gives.
    EXPECT_EQ(DDS_DomainParticipantTrustPlugins_getEndpointTypeFromName("Square"), 9);
    EXPECT_EQ(DDS_DomainParticipantTrustPlugins_getEndpointTypeFromOid(0x000100c7u), 9);
    EXPECT_EQ(DDS_DomainParticipantTrustPlugins_getEndpointTypeFromOid(0x1234568cu), 5);
    EXPECT_EQ(DDS_DomainParticipantTrustPlugins_getEndpointTypeFromOid(0xff0003c2u), 2);
    EXPECT_EQ(DDS_DomainParticipantTrustPlugins_getEndpointTypeFromOid(0x00000384u), 8);
}

// Base for tests that need a running adapter with a local state. The members are destroyed in
// reverse order, so the adapter is finalized after the state has gone and before the QoS.
class Attributes : public ::testing::Test {
protected:
    // Called by each test instead of SetUp, because the failure points and the protection have to
    // be in the QoS before the suite is created.
    void start(const std::string &fail = "", const std::string &protection = "payload")
    {
        qos_.secure(fail).set("dds.sec.access.protection", protection);
        ASSERT_EQ(adapter_.initialize(qos_), DDS_RETCODE_OK);
        ASSERT_TRUE(state_.get(adapter_, qos_));
    }
    // The count is also a leak check on the test body: endpoint attributes that were obtained and
    // not given back would raise it above one.
    void TearDown() override
    {
        state_.give(adapter_);
        EXPECT_EQ(adapter_.liveObjects(), 1);
    }
    // Asks for a writer's attributes under the permissions in the local record. On success the
    // caller owns what is in the output and passes it to giveBack.
    bool writer(const char *topic, DDS_EndpointTrustCoreAttributes *out, DDS_UnsignedLong id = 0x00000102u)
    {
        return DDS_DomainParticipantTrustPlugins_getLocalDataWriterSecurityState(
                       &adapter_.plugins_ptr, out, &state_.record, 7, topic, nullptr, nullptr, id, nullptr) != 0;
    }
    // The reader counterpart. The object id can be overridden because a builtin id takes a path
    // that does not ask the plug-in.
    bool reader(const char *topic, DDS_EndpointTrustCoreAttributes *out, DDS_UnsignedLong id = 0x00000107u)
    {
        return DDS_DomainParticipantTrustPlugins_getLocalDataReaderSecurityState(
                       &adapter_.plugins_ptr, out, &state_.record, 7, topic, nullptr, nullptr, id, nullptr) != 0;
    }
    /* Hands core-form attributes back as the participant does. */
    void giveBack(DDS_EndpointTrustCoreAttributes *core, DDS_Long kind)
    {
        // The plug-in takes back attributes in its own form, so the core form is converted first.
        DDS_EndpointTrustAttributes attributes;
        DDS_EndpointTrustAttributes_fromSecAttributes(&attributes, core);
        EXPECT_TRUE(DDS_DomainParticipantTrustPlugins_returnEndpointSecAttributes(&adapter_.plugins_ptr, &attributes,
                                                                                  kind, nullptr));
        // Finalized last, after the plug-in has had its attributes back. This clears the
        // properties pointer, which the writer test checks.
        DDS_EndpointTrustAttributes_finalize(core);
    }
    Qos qos_;
    Adapter adapter_;
    LocalState state_;
};

// Contrasts a permitted topic with one that is on neither list, for the writer, the reader and the
// topic itself.
TEST_F(Attributes, PermittedWriterGetsItsProtectionAndRefusedTopicsAreNotCreated)
{
    start();
    DDS_EndpointTrustCoreAttributes out;
    ASSERT_TRUE(writer("Allowed.A", &out));
    // Payload protection is what start() asks for by default. The read and write bits come with
    // the topic, whose access is checked against the lists.
    EXPECT_EQ(out.mask, DDS_ENDPOINT_TRUST_MASK_VALID | DDS_ENDPOINT_TRUST_MASK_READ_PROTECTED |
                                DDS_ENDPOINT_TRUST_MASK_WRITE_PROTECTED | DDS_ENDPOINT_TRUST_MASK_PAYLOAD_PROTECTED);
    // The same cipher bit that the participant's algorithm information holds in the local state
    // test.
    EXPECT_EQ(out.required_mask, 0x2u);
    EXPECT_EQ(out.supported_mask, 0x2u);
    EXPECT_NE(out.properties, nullptr);
    giveBack(&out, 2);
    EXPECT_EQ(out.properties, nullptr);

    testsupport::LogCapture log;
    // The output can be reused because giveBack emptied it. The refused calls are not followed by
    // giveBack, and TearDown's count confirms that they left nothing behind.
    EXPECT_FALSE(writer("Forbidden", &out));
    EXPECT_TRUE(log.contains("DW. Plugin message: topic not in the publish list")) << log.joined();
    EXPECT_FALSE(reader("Forbidden", &out));
    EXPECT_TRUE(log.contains("DR. Plugin message: topic not in the subscribe list"));
    EXPECT_TRUE(DDS_DomainParticipantTrustPlugins_checkCreateTopic(&adapter_.plugins_ptr, &state_.record, 7, "Both",
                                                                   nullptr, nullptr));
    EXPECT_FALSE(DDS_DomainParticipantTrustPlugins_checkCreateTopic(&adapter_.plugins_ptr, &state_.record, 7,
                                                                    "Forbidden", nullptr, nullptr));
    EXPECT_TRUE(log.contains("Access denied for topic \"Forbidden\"."));
}

// The plug-in is told to leave topic writes unprotected and also to refuse any topic check.
// Success for a topic on neither list therefore shows that the check was skipped, not that it
// passed.
TEST_F(Attributes, ReadOnlyProtectedTopicSkipsTheTopicCheck)
{
    start("topic_write_unprotected,check_create_topic");
    EXPECT_TRUE(DDS_DomainParticipantTrustPlugins_checkCreateTopic(&adapter_.plugins_ptr, &state_.record, 7,
                                                                   "Forbidden", nullptr, nullptr));
    /* A writer on it is not checked against the publish list either. */
    DDS_EndpointTrustCoreAttributes out;
    ASSERT_TRUE(writer("Forbidden", &out));
    giveBack(&out, 2);
}

// The suite returns attributes that contradict the topic's, so the adapter has to reject a result
// that the plug-in call itself delivered.
TEST_F(Attributes, RefusedAttributesAreGivenBack)
{
    start("endpoint_inconsistent");
    DDS_EndpointTrustCoreAttributes out;
    testsupport::LogCapture log;
    EXPECT_FALSE(reader("Allowed.B", &out));
    EXPECT_TRUE(log.contains("DR security settings are inconsistent with topic security settings.")) << log.joined();
    // The adapter has already returned the rejected attributes, so the test must not give them
    // back again.
    EXPECT_EQ(out.properties, nullptr);
    /* Builtin reader kinds ask no plug-in. */
    ASSERT_TRUE(reader("Anything", &out, 0x000001bdu));
    // Only the valid bit is set, although the topic is not on the subscribe list and the suite is
    // still set to be inconsistent.
    EXPECT_EQ(out.mask, DDS_ENDPOINT_TRUST_MASK_VALID);
    // These attributes did not come from the plug-in, so they are finalized without being handed
    // back to it.
    DDS_EndpointTrustAttributes_finalize(&out);
}

// Calls the attribute query directly with a service request topic while the suite asks for
// protection on it. The adapter refuses the combination, since that topic does not support
// security.
TEST_F(Attributes, UnprotectedTopicsMayNotAskForDataProtection)
{
    start("channel_protected", "payload");
    DDS_EndpointTrustAttributes attributes;
    std::memset(&attributes, 0, sizeof(attributes));
    // The same cipher mask in each field, equal to the one the suite reports elsewhere, so the
    // algorithms are no reason for the refusal.
    DDS_ParticipantTrustInterceptorAlgorithmInfo algorithms = {2, 2, 2, 2};
    testsupport::LogCapture log;
    EXPECT_FALSE(DDS_DomainParticipantTrustPlugins_getEndpointSecAttributes(
            &adapter_.plugins_ptr, &attributes, &algorithms, state_.record.permissions_handle, "DAVEServiceRequest",
            0x00020087u, nullptr));
    EXPECT_TRUE(log.contains("Service Request topic does not support security.")) << log.joined();
}

}  // namespace

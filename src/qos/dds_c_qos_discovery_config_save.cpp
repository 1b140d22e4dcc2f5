// The XML element "discovery_config": every member against the base's, the members that the
// document type does not list kept inside comments.
#include <string>

#include "qos/dds_c_qos_discovery_config_impl.hpp"

using namespace redevadi::qos;

namespace {

using Config = DDS_DiscoveryConfigQosPolicy;
using Fragmentation = DDS_BuiltinTopicReaderFragmentationResourceLimits_t;

// Passed to saveEnum and saveMembers as the calling function, so it names the public entry point
// although the calls are made from Saver.
constexpr const char *kSave = "DDS_DiscoveryConfigQosPolicy_save";
constexpr const char *kElement = "discovery_config";

// The table holds three whole values of the channel mask and no combinations of bits. The plug-in
// mask is handled differently: pluginText builds its text bit by bit.
constexpr EnumText kChannelTexts[] = {
    {DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL, "DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL"},
    {DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_ALL, "DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_ALL"},
    {DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_NONE, "DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_NONE"},
};

// The plug-in mask as the names the XML reader ORs together: SDP for SPDP with SEDP, then each
// other known bit; MASK_NONE for an empty mask.
std::string pluginText(DDS_Long mask)
{
    std::string text;
    // The separator goes in only once a name is present, so the text neither starts nor ends with
    // "|". A mask with the SDP and EDS bits gives
    // "DDS_DISCOVERYCONFIG_BUILTIN_SDP|DDS_DISCOVERYCONFIG_BUILTIN_EDS".
    auto add = [&](const char *name) {
        if (!text.empty()) {
            text += "|";
        }
        text += name;
    };
    // SDP covers more than one bit, so the test compares with the whole constant; a plain "!= 0"
    // would also accept SPDP or SEDP alone. Because the full match is tried first, the two
    // branches below are reached only when one of the pair is missing, and at most one of the
    // three names is added.
    if ((mask & DDS_DISCOVERYCONFIG_BUILTIN_SDP) == DDS_DISCOVERYCONFIG_BUILTIN_SDP) {
        add("DDS_DISCOVERYCONFIG_BUILTIN_SDP");
    } else if ((mask & DDS_DISCOVERYCONFIG_BUILTIN_SPDP) != 0) {
        add("DDS_DISCOVERYCONFIG_BUILTIN_SPDP");
    } else if ((mask & DDS_DISCOVERYCONFIG_BUILTIN_SEDP) != 0) {
        add("DDS_DISCOVERYCONFIG_BUILTIN_SEDP");
    }
    if ((mask & DDS_DISCOVERYCONFIG_BUILTIN_EDS) != 0) {
        add("DDS_DISCOVERYCONFIG_BUILTIN_EDS");
    }
    if ((mask & DDS_DISCOVERYCONFIG_BUILTIN_DPSE) != 0) {
        add("DPSE");
    }
    if ((mask & DDS_DISCOVERYCONFIG_BUILTIN_SPDP2) != 0) {
        add("DDS_DISCOVERYCONFIG_BUILTIN_SPDP2");
    }
    // Reached without a name whenever none of the bits tested above is set, so the written element
    // has a value in that case too.
    if (text.empty()) {
        add("DDS_DISCOVERYCONFIG_BUILTIN_PLUGIN_MASK_NONE");
    }
    return text;
}

// Saves the members of one policy against an optional base; `b(member)` is base's member or NULL.
struct Saver {
    // The references and pointers are borrowed from DDS_DiscoveryConfigQosPolicy_save and must
    // outlive the Saver. The two comparison objects have different jobs: base, which may be NULL,
    // is what the saved members are measured against, while defaults only decides whether a
    // commented member is written at all.
    const Config &self;
    const Config *base;
    const Config &defaults;
    DDS_Boolean printPrivate;
    VOXXMLSaveContext *context;

    // The null test has to come before the member is applied, since forming a member address from
    // a NULL base is undefined. Callers can therefore pass the result straight on as an optional
    // base member.
    template <typename T>
    const T *b(T Config::*member) const
    {
        return base != nullptr ? &(base->*member) : nullptr;
    }
    // A commented member is written with print_private or when it differs from the default.
    template <typename T, typename Equal>
    bool commented(T Config::*member, Equal equal) const
    {
        // With printPrivate set the comparison is skipped. Otherwise self is compared with the
        // default and not with base: if self and the default are both false and base is true, the
        // answer is false and the member is left out. The caller supplies the comparison because
        // the policy structs are compared by their own C functions.
        return printPrivate || !equal(self.*member, defaults.*member);
    }

    // This and the following wrappers take a pointer to member, so a single argument selects both
    // self's value and base's counterpart, and the two cannot get out of step. They return
    // nothing; run() looks for a failure in the context.
    void duration(const char *name, DDS_Duration_t Config::*member) const
    {
        DDS_Duration_save(name, &(self.*member), b(member), DDS_BOOLEAN_FALSE, context);
    }
    // Both trailing arguments have defaults because the ordinary call needs neither. Only
    // participant_message_reader passes its own includeMaxDelay, which depends on the reliability
    // kind.
    void reader(const char *name, DDS_RtpsReliableReaderProtocol_t Config::*member, DDS_Boolean commented = 0,
                DDS_Boolean includeMaxDelay = DDS_BOOLEAN_TRUE) const
    {
        DDS_RtpsReliableReaderProtocol_save(name, &(self.*member), b(member), commented, includeMaxDelay, context);
    }
    // Unlike reader(), this also hands printPrivate on, so the writer protocol's own save receives
    // the flag for its nested members.
    void writer(const char *name, DDS_RtpsReliableWriterProtocol_t Config::*member, DDS_Boolean commented = 0) const
    {
        DDS_RtpsReliableWriterProtocol_save(name, &(self.*member), b(member), commented, printPrivate, context);
    }
    void limits(const char *name, DDS_BuiltinTopicReaderResourceLimits_t Config::*member) const
    {
        DDS_BuiltinTopicReaderResourceLimits_save(name, &(self.*member), b(member), context);
    }
    void lifecycle(const char *name, DDS_WriterDataLifecycleQosPolicy Config::*member) const
    {
        DDS_WriterDataLifecycleQosPolicy_save(name, &(self.*member), b(member), context);
    }
    void publishMode(const char *name, DDS_PublishModeQosPolicy Config::*member, DDS_Boolean commented = 0) const
    {
        DDS_PublishModeQosPolicy_save(name, &(self.*member), b(member), commented, context);
    }
    void boolean(const char *name, DDS_Boolean Config::*member, DDS_Boolean commented = 0) const
    {
        DDS_XMLHelper_save_bool(name, self.*member, b(member), commented, context);
    }

    // Commented members of step "private": written inside comments when print_private is set or
    // when they differ from the default.
    void privateBoolean(const char *name, DDS_Boolean Config::*member) const
    {
        // Two comparisons are involved: the default decides whether the helper is called, and
        // base's member is still handed to it through boolean().
        if (commented(member, [](DDS_Boolean x, DDS_Boolean y) { return x == y; })) {
            boolean(name, member, DDS_BOOLEAN_TRUE);
        }
    }
    void privateLatency(const char *name, DDS_LatencyBudgetQosPolicy Config::*member) const
    {
        // The C comparison takes pointers and returns an integer, so the lambda adapts it to the
        // bool on references that commented() expects.
        if (commented(member, [](const DDS_LatencyBudgetQosPolicy &x, const DDS_LatencyBudgetQosPolicy &y) {
                return DDS_LatencyBudgetQosPolicy_equalI(&x, &y) != 0;
            })) {
            DDS_LatencyBudgetQosPolicy_save(name, &(self.*member), b(member), DDS_BOOLEAN_TRUE, context);
        }
    }
    void privateWriter(const char *name, DDS_RtpsReliableWriterProtocol_t Config::*member) const
    {
        if (commented(member, [](const DDS_RtpsReliableWriterProtocol_t &x, const DDS_RtpsReliableWriterProtocol_t &y) {
                return DDS_RtpsReliableWriterProtocol_equals(&x, &y) != 0;
            })) {
            writer(name, member, DDS_BOOLEAN_TRUE);
        }
    }
    void privateReader(const char *name, DDS_RtpsReliableReaderProtocol_t Config::*member) const
    {
        if (commented(member, [](const DDS_RtpsReliableReaderProtocol_t &x, const DDS_RtpsReliableReaderProtocol_t &y) {
                return DDS_RtpsReliableReaderProtocol_equals(&x, &y) != 0;
            })) {
            // includeMaxDelay keeps its default of TRUE here, whatever the reliability kind of the
            // participant message reader.
            reader(name, member, DDS_BOOLEAN_TRUE);
        }
    }
    void privatePublishMode(const char *name, DDS_PublishModeQosPolicy Config::*member) const
    {
        if (commented(member, [](const DDS_PublishModeQosPolicy &x, const DDS_PublishModeQosPolicy &y) {
                return DDS_PublishModeQosPolicy_equals(&x, &y) != 0;
            })) {
            publishMode(name, member, DDS_BOOLEAN_TRUE);
        }
    }
    // This struct is written from a member table here and not by a save function of its own, so
    // the method does the checks, the tags and the comment marks itself.
    void privateFragmentation() const
    {
        constexpr const char *name = "participant_proxy_reader_fragmentation_resource_limits";
        const auto member = &Config::participant_proxy_reader_fragmentation_resource_limits;
        // The same table drives this comparison, the one with base and the saving below, so a
        // member added to kFragmentationMembers takes part in all three.
        const bool write = commented(member, [](const Fragmentation &x, const Fragmentation &y) {
            return membersEqual(kFragmentationMembers, &x, &y);
        });
        // All reasons to write nothing are settled before the first output, so no empty block or
        // empty comment is left behind. The base test comes first in its pair because b(member) is
        // NULL without a base, and membersEqual is then not called.
        if (!write || saveFailed(context) ||
            (base != nullptr && membersEqual(kFragmentationMembers, &(self.*member), b(member)))) {
            return;
        }
        // The comment has to enclose both tags, so it is opened first and closed last. XML
        // comments do not nest, so nothing written between these calls may open another. The
        // result of saveMembers is dropped here; run() asks the context about failures at its end.
        DDS_XMLHelper_save_comment_open(context);
        DDS_XMLHelper_save_tag(name, DDS_XML_TAG_OPEN_BLOCK, context);
        (void) saveMembers(kSave, name, kFragmentationMembers, &(self.*member), b(member), context);
        DDS_XMLHelper_save_tag(name, DDS_XML_TAG_CLOSE_BLOCK, context);
        DDS_XMLHelper_save_comment_close(context);
    }

    void plugins() const
    {
        constexpr const char *name = "builtin_discovery_plugins";
        // The masks are compared as numbers here, which is why the string helper below receives a
        // null base. Without this test the element would be written even when base holds the same
        // mask.
        if (base != nullptr && base->builtin_discovery_plugins == self.builtin_discovery_plugins) {
            return;
        }
        // The temporary string from pluginText lives until the end of this full expression, so the
        // pointer from c_str() is valid for the whole call but must not be kept after it.
        DDS_XMLHelper_save_string(name, pluginText(self.builtin_discovery_plugins).c_str(), nullptr,
                                  DDS_BOOLEAN_FALSE, context);
    }

    // FALSE when the save failed.
    bool run() const;
};

// The order of the calls is the order of the elements in the output. Most helpers return nothing
// and are checked through saveFailed(context); saveEnum reports directly, and a FALSE from it ends
// the run at once with the remaining members unwritten.
bool Saver::run() const
{
    duration("participant_liveliness_lease_duration", &Config::participant_liveliness_lease_duration);
    duration("participant_liveliness_assert_period", &Config::participant_liveliness_assert_period);
    duration("participant_announcement_period", &Config::participant_announcement_period);
    // saveEnum works on DDS_Long, so base's enum is viewed through a cast pointer. That relies on
    // the enum having the same size as DDS_Long. The cast keeps a NULL from b() as NULL.
    if (!saveEnum(kSave, kElement, "remote_participant_purge_kind", kPurgeKinds, self.remote_participant_purge_kind,
                  reinterpret_cast<const DDS_Long *>(b(&Config::remote_participant_purge_kind)), context)) {
        return false;
    }
    duration("max_liveliness_loss_detection_period", &Config::max_liveliness_loss_detection_period);
    DDS_XMLHelper_save_long("initial_participant_announcements", self.initial_participant_announcements,
                            b(&Config::initial_participant_announcements), DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_long("new_remote_participant_announcements", self.new_remote_participant_announcements,
                            b(&Config::new_remote_participant_announcements), DDS_BOOLEAN_FALSE, context);
    duration("min_initial_participant_announcement_period", &Config::min_initial_participant_announcement_period);
    duration("max_initial_participant_announcement_period", &Config::max_initial_participant_announcement_period);
    limits("participant_reader_resource_limits", &Config::participant_reader_resource_limits);
    reader("publication_reader", &Config::publication_reader);
    limits("publication_reader_resource_limits", &Config::publication_reader_resource_limits);
    reader("subscription_reader", &Config::subscription_reader);
    limits("subscription_reader_resource_limits", &Config::subscription_reader_resource_limits);
    writer("publication_writer", &Config::publication_writer);
    lifecycle("publication_writer_data_lifecycle", &Config::publication_writer_data_lifecycle);
    writer("subscription_writer", &Config::subscription_writer);
    lifecycle("subscription_writer_data_lifecycle", &Config::subscription_writer_data_lifecycle);

    // The rule of commented() written out for a plain number: saved inside a comment when
    // printPrivate is set or when the level differs from the default.
    if (printPrivate || self.endpoint_plugin_redundancy_level != defaults.endpoint_plugin_redundancy_level) {
        DDS_XMLHelper_save_long("endpoint_plugin_redundancy_level", self.endpoint_plugin_redundancy_level,
                                b(&Config::endpoint_plugin_redundancy_level), DDS_BOOLEAN_TRUE, context);
    }
    plugins();
    if (!saveEnum(kSave, kElement, "participant_message_reader_reliability_kind", kReliabilityKinds,
                  self.participant_message_reader_reliability_kind,
                  reinterpret_cast<const DDS_Long *>(b(&Config::participant_message_reader_reliability_kind)),
                  context)) {
        return false;
    }
    // The maximum delay is included only when self's kind is DDS_RELIABLE_RELIABILITY_QOS. The
    // kind is read from self and not from base, so it matches the element written just above.
    reader("participant_message_reader", &Config::participant_message_reader, DDS_BOOLEAN_FALSE,
           self.participant_message_reader_reliability_kind == DDS_RELIABLE_RELIABILITY_QOS ? DDS_BOOLEAN_TRUE
                                                                                            : DDS_BOOLEAN_FALSE);
    writer("participant_message_writer", &Config::participant_message_writer);
    publishMode("publication_writer_publish_mode", &Config::publication_writer_publish_mode);
    publishMode("subscription_writer_publish_mode", &Config::subscription_writer_publish_mode);
    DDS_AsynchronousPublisherQosPolicy_save(&self.asynchronous_publisher, b(&Config::asynchronous_publisher),
                                            printPrivate, context);
    duration("default_domain_announcement_period", &Config::default_domain_announcement_period);
    boolean("ignore_default_domain_announcements", &Config::ignore_default_domain_announcements);
    writer("service_request_writer", &Config::service_request_writer);
    lifecycle("service_request_writer_data_lifecycle", &Config::service_request_writer_data_lifecycle);
    publishMode("service_request_writer_publish_mode", &Config::service_request_writer_publish_mode);
    reader("service_request_reader", &Config::service_request_reader);
    duration("locator_reachability_assert_period", &Config::locator_reachability_assert_period);
    duration("locator_reachability_lease_duration", &Config::locator_reachability_lease_duration);
    duration("locator_reachability_change_detection_period", &Config::locator_reachability_change_detection_period);
    // The calls since the last saveEnum return no result, so the context is asked here before the
    // next enum is written.
    if (saveFailed(context)) {
        return false;
    }
    // Written also when equal to the base's.
    if (!saveEnum(kSave, kElement, "enabled_builtin_channels", kChannelTexts, self.enabled_builtin_channels, nullptr,
                  context)) {
        return false;
    }
    writer("secure_volatile_writer", &Config::secure_volatile_writer);
    publishMode("secure_volatile_writer_publish_mode", &Config::secure_volatile_writer_publish_mode);
    reader("secure_volatile_reader", &Config::secure_volatile_reader);
    DDS_XMLHelper_save_long("endpoint_type_object_lb_serialization_threshold",
                            self.endpoint_type_object_lb_serialization_threshold,
                            b(&Config::endpoint_type_object_lb_serialization_threshold), DDS_BOOLEAN_FALSE, context);
    duration("dns_tracker_polling_period", &Config::dns_tracker_polling_period);

    // From here to privateFragmentation() each member passes the default test first. With
    // printPrivate unset and all of them at their defaults, this group adds nothing to the output.
    privateBoolean("sedp_rely_on_spdp_only", &Config::sedp_rely_on_spdp_only);
    privateLatency("publication_writer_latency_budget", &Config::publication_writer_latency_budget);
    privateBoolean("publication_writer_push_on_write", &Config::publication_writer_push_on_write);
    privateLatency("subscription_writer_latency_budget", &Config::subscription_writer_latency_budget);
    privateBoolean("subscription_writer_push_on_write", &Config::subscription_writer_push_on_write);
    privateWriter("participant_state_writer", &Config::participant_state_writer);
    privateLatency("participant_state_writer_latency_budget", &Config::participant_state_writer_latency_budget);
    privateBoolean("participant_state_writer_push_on_write", &Config::participant_state_writer_push_on_write);
    privatePublishMode("participant_state_writer_publish_mode", &Config::participant_state_writer_publish_mode);
    privateReader("participant_proxy_reader", &Config::participant_proxy_reader);
    privateFragmentation();

    // These members are outside the commented group again: they are compared with base only and
    // written as ordinary elements.
    reader("participant_configuration_reader", &Config::participant_configuration_reader);
    limits("participant_configuration_reader_resource_limits",
           &Config::participant_configuration_reader_resource_limits);
    writer("participant_configuration_writer", &Config::participant_configuration_writer);
    lifecycle("participant_configuration_writer_data_lifecycle",
              &Config::participant_configuration_writer_data_lifecycle);
    publishMode("participant_configuration_writer_publish_mode",
                &Config::participant_configuration_writer_publish_mode);
    return !saveFailed(context);
}

}  // namespace

// Opens the element, lets Saver write the members and closes it. The result is reported only
// through the context, and a context that has already failed is left as it is.
void DDS_DiscoveryConfigQosPolicy_save(const struct DDS_DiscoveryConfigQosPolicy *self,
                                       const struct DDS_DiscoveryConfigQosPolicy *base, DDS_Boolean print_private,
                                       struct VOXXMLSaveContext *context)
{
    // The order matters: self is tested before the comparison uses it, and base may be NULL, which
    // means there is nothing to compare with. A base equal as a whole suppresses the element
    // entirely, including enabled_builtin_channels, which run() otherwise writes even when that
    // one member matches.
    if (saveFailed(context) || self == nullptr ||
        (base != nullptr && DDS_DiscoveryConfigQosPolicy_equals(self, base))) {
        return;
    }
    // The local defaults are initialized before get_default fills them and finalized at the end.
    // There is no return between the two, so the finalize is reached after a failed run as well;
    // an early return added here would have to keep that.
    DDS_DiscoveryConfigQosPolicy defaults;
    DDS_DiscoveryConfigQosPolicy_initialize(&defaults);
    DDS_DiscoveryConfigQosPolicy_get_default(&defaults);
    DDS_XMLHelper_save_tag(kElement, DDS_XML_TAG_OPEN_BLOCK, context);
    // Aggregate initialization, so the values must stand in the order in which Saver declares its
    // fields.
    const Saver saver {*self, base, defaults, print_private, context};
    // After a failed run the closing tag is left out, because the output is already incomplete and
    // the context carries the failure.
    if (saver.run()) {
        DDS_XMLHelper_save_tag(kElement, DDS_XML_TAG_CLOSE_BLOCK, context);
    }
    DDS_DiscoveryConfigQosPolicy_finalize(&defaults);
}

// Fuzz target: the QoS profile loader. The bytes drive a small generator of documents that pass
// the grammar but may resolve badly (bases that name nothing, themselves, their profile or an
// element of another kind, long chains, listed bases, topic filters with wildcards, values of the
// wrong type); the document is loaded through a QoS provider, and every profile is then asked
// for the QoS of every kind (as the resolved element, for a topic name the remaining bytes pick,
// and as the entity records), as are a name that is not a profile and one that does not exist;
// then the provider is reloaded.
//
//   fuzz_qos_profiles -max_len=4096 fuzz/qos_profiles/corpus
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "provider/dds_c_qos_provider_impl.h"
#include "fuzz_quiet.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/common/dds_c_string_sequences.h"
#include "redevadi/publication/dds_c_datawriter_qos.h"
#include "redevadi/publication/dds_c_publisher_qos.h"
#include "redevadi/subscription/dds_c_datareader_qos.h"
#include "redevadi/subscription/dds_c_subscriber_qos.h"
#include "redevadi/topic/dds_c_topic_qos.h"

namespace {

// Turns the input into a stream of bounded choices, one byte per choice. The buffer is borrowed,
// so the caller's data must outlive the object, and pos_ only moves forward.
class Bytes {
public:
    Bytes(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    unsigned next(unsigned bound)
    {
        // Once the bytes run out the answer stays 0, so generation still ends and each later
        // choice takes its first option. A bound of 0 uses no byte and avoids a division by zero.
        if (pos_ >= size_ || bound == 0) {
            return 0;
        }
        // The remainder keeps the answer below bound: a byte of 7 with bound 4 gives 3. One byte
        // cannot reach past index 255, which limits how long a table may grow.
        return data_[pos_++] % bound;
    }
    bool more() const { return pos_ < size_; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

// document() looks at a tag's first letter to decide on a topic filter, so tags beginning with p
// or s never get one. Keep that in mind when adding a tag.
const char *const KIND_TAGS[] = {"participant_qos", "domain_participant_qos", "topic_qos",  "publisher_qos",
                                 "subscriber_qos",  "writer_qos",             "datawriter_qos", "reader_qos",
                                 "datareader_qos", "participant_factory_qos"};
// The empty entry means no topic_filter attribute at all; being first, it is also the choice once
// the bytes run out.
const char *const FILTERS[] = {"", "*", "A*", "A?c", "[ab]*", "Abc", "*x*", "\\*"};
// document() can define libraries L0 and L1, profiles P0 to P2 and elements e0 to e2. Nope is
// never defined, and other names dangle when the input generates less: L1::P0 names nothing in a
// document with one library.
const char *const NAMES[] = {"L0::P0", "L0::P1", "L1::P0", "P0", "P1", "P2", "e0", "e1", "L0", "Nope", "L1::P1::e0"};
// One table feeds the policy members whatever their type, so a number can receive abc. 2147483647
// is the largest signed 32-bit value and 4294967296 is one past the largest unsigned one. Entries
// go in as raw XML text, so a new one must hold no angle bracket or ampersand.
const char *const VALUES[] = {"1", "0", "-1", "0x10", "abc", "LENGTH_UNLIMITED", "DURATION_INFINITE_SEC", "2147483647",
                              "RELIABLE_RELIABILITY_QOS", "DDS_KEEP_ALL_HISTORY_QOS", "TRANSIENT_LOCAL_DURABILITY_QOS",
                              "yes", "", "UDPv4|SHMEM", "FLOATING_POINT|STDIO", "RTPS_AUTO_ID", "WAL",
                              "AUTO_WRITER_DEPTH", "4294967296", "-5"};

// N is deduced from the array, so the index stays inside whichever table is passed. The choice is
// by position: adding or moving entries changes the documents that saved corpus inputs produce.
template <std::size_t N>
const char *pick(Bytes &bytes, const char *const (&table)[N])
{
    return table[bytes.next(N)];
}

// A list element with up to three items.
std::string list(Bytes &bytes, const char *tag)
{
    std::string out = std::string("<") + tag + ">";
    // A byte of 6 gives two items. With a count of 0 the element is still written, empty.
    const unsigned count = bytes.next(4);
    for (unsigned i = 0; i < count; ++i) {
        out += std::string("<element>") + pick(bytes, VALUES) + "</element>";
    }
    return out + "</" + tag + ">";
}

// Appends 0 to 3 policies, chosen without regard to the enclosing element, so a topic_qos may hold
// wire_protocol and a policy may repeat. If the bytes run out midway, each remaining round adds a
// history whose kind and depth are both 1.
void policies(Bytes &bytes, std::string &out)
{
    const unsigned count = bytes.next(4);
    for (unsigned i = 0; i < count; ++i) {
        // The answers are 0 to 18 and 13 has no case of its own, so default is reached by 13
        // alone: a byte of 32 leaves 13 and writes resource_limits. A case numbered 19 or more
        // needs a larger bound.
        switch (bytes.next(19)) {
        case 0:
            out += std::string("<history><kind>") + pick(bytes, VALUES) + "</kind><depth>" + pick(bytes, VALUES) +
                   "</depth></history>";
            break;
        case 1:
            out += std::string("<reliability><kind>") + pick(bytes, VALUES) + "</kind><max_blocking_time><sec>" +
                   pick(bytes, VALUES) + "</sec></max_blocking_time></reliability>";
            break;
        case 2:
            // nanosec is written before sec, the reverse of the member order in DDS_Duration_t.
            out += std::string("<deadline><period><nanosec>") + pick(bytes, VALUES) + "</nanosec><sec>" +
                   pick(bytes, VALUES) + "</sec></period></deadline>";
            break;
        case 3:
            out += std::string("<durability><kind>") + pick(bytes, VALUES) + "</kind><writer_depth>" +
                   pick(bytes, VALUES) + "</writer_depth><storage_settings><file_name>" + pick(bytes, VALUES) +
                   "</file_name><journal_kind>" + pick(bytes, VALUES) + "</journal_kind></storage_settings></durability>";
            break;
        case 4:
            out += "<partition>" + list(bytes, "name") + "</partition>";
            break;
        case 5:
            out += std::string("<publish_mode><flow_controller_name>") + pick(bytes, VALUES) +
                   "</flow_controller_name><priority>" + pick(bytes, VALUES) + "</priority></publish_mode>";
            break;
        case 6:
            out += "<discovery>" + list(bytes, "initial_peers") + list(bytes, "multicast_receive_addresses") +
                   "</discovery>";
            break;
        case 7:
            out += std::string("<event><thread><mask>") + pick(bytes, VALUES) + "</mask>" + list(bytes, "cpu_list") +
                   "</thread><max_count>" + pick(bytes, VALUES) + "</max_count></event>";
            break;
        case 8:
            out += std::string("<reader_data_lifecycle><autopurge_nowriter_samples_delay><sec>") + pick(bytes, VALUES) +
                   "</sec></autopurge_nowriter_samples_delay></reader_data_lifecycle>";
            break;
        case 9:
            out += std::string("<protocol><rtps_reliable_writer><heartbeat_period><nanosec>") + pick(bytes, VALUES) +
                   "</nanosec></heartbeat_period><max_heartbeat_retries>" + pick(bytes, VALUES) +
                   "</max_heartbeat_retries></rtps_reliable_writer></protocol>";
            break;
        case 10:
            out += std::string("<publication_name><name>") + pick(bytes, VALUES) + "</name><role_name>" +
                   pick(bytes, VALUES) + "</role_name></publication_name>";
            break;
        case 11:
            // Case 16 fills another part of transport_builtin, so an element that draws both
            // carries the policy twice with different members.
            out += std::string("<transport_builtin><mask>") + pick(bytes, VALUES) + "</mask></transport_builtin>";
            break;
        case 12:
            out += std::string("<wire_protocol><rtps_host_id>") + pick(bytes, VALUES) +
                   "</rtps_host_id><rtps_reserved_port_mask>" + pick(bytes, VALUES) +
                   "</rtps_reserved_port_mask></wire_protocol>";
            break;
        case 14:
            out += std::string("<property><value><element><name>") + pick(bytes, VALUES) + "</name><value>" +
                   pick(bytes, VALUES) + "</value></element></value></property>";
            break;
        case 15:
            // The transports list sits inside an element of the unicast list, so the loader has to
            // keep two list levels apart.
            out += std::string("<unicast><value><element>") + list(bytes, "transports") + "<receive_port>" +
                   pick(bytes, VALUES) + "</receive_port></element></value></unicast>";
            break;
        case 16:
            out += std::string("<transport_builtin><udpv4><message_size_max>") + pick(bytes, VALUES) +
                   "</message_size_max>" + list(bytes, "allow_interfaces_list") + "</udpv4></transport_builtin>";
            break;
        case 17:
            out += std::string("<monitoring><enable>") + pick(bytes, VALUES) +
                   "</enable><telemetry_data><metrics><element><resource_selection>" + pick(bytes, VALUES) +
                   "</resource_selection></element></metrics></telemetry_data></monitoring>";
            break;
        case 18:
            out += std::string("<user_data><value>") + pick(bytes, VALUES) + "</value></user_data>";
            break;
        default:
            out += std::string("<resource_limits><local_writer_allocation><max_count>") + pick(bytes, VALUES) +
                   "</max_count></local_writer_allocation><max_samples>" + pick(bytes, VALUES) +
                   "</max_samples></resource_limits>";
            break;
        }
    }
}

// Writes the element form of base_name with 1 to 3 bases. It does not depend on the attribute form
// from attributes(), so one profile or element can carry both.
void baseList(Bytes &bytes, std::string &out)
{
    // Only a remainder of 0 writes the list. An exhausted input also answers 0, so it gets a list,
    // with the single base L0::P0.
    if (bytes.next(3) != 0) {
        return;
    }
    out += "<base_name>";
    const unsigned count = 1 + bytes.next(3);
    for (unsigned i = 0; i < count; ++i) {
        out += std::string("<element>") + pick(bytes, NAMES) + "</element>";
    }
    out += "</base_name>";
}

std::string attributes(Bytes &bytes, const char *name)
{
    std::string out = std::string(" name=\"") + name + "\"";
    if (bytes.next(3) == 0) {
        out += std::string(" base_name=\"") + pick(bytes, NAMES) + "\"";
    }
    return out;
}

// The document, and the library and profile names it defines (the profiles the queries ask for).
std::string document(Bytes &bytes, std::vector<std::pair<std::string, std::string>> &defined)
{
    std::string out = "<dds>";
    // Without input this gives one library and no profile. The two bytes 0 and 1 give L0 with one
    // profile P0; later choices are then 0, so P0 names L0::P0, itself, as its base in both forms
    // and is marked as default.
    const unsigned libraries = 1 + bytes.next(2);
    for (unsigned l = 0; l < libraries; ++l) {
        out += "<qos_library name=\"L" + std::to_string(l) + "\">";
        // At most 2 libraries, 3 profiles in each, 3 elements per profile and 3 policies per
        // element: 54 policies bound the document however long the input is.
        const unsigned profiles = bytes.next(4);
        for (unsigned p = 0; p < profiles; ++p) {
            const std::string name = "P" + std::to_string(p);
            defined.emplace_back("L" + std::to_string(l), name);
            out += "<qos_profile" + attributes(bytes, name.c_str());
            if (bytes.next(4) == 0) {
                out += " is_default_qos=\"true\"";
            }
            out += ">";
            baseList(bytes, out);
            const unsigned elements = bytes.next(4);
            for (unsigned e = 0; e < elements; ++e) {
                const char *tag = pick(bytes, KIND_TAGS);
                const std::string elementName = "e" + std::to_string(e);
                out += std::string("<") + tag + attributes(bytes, elementName.c_str());
                // The filter is picked even for a tag that cannot carry one, so changing only the
                // tag does not shift the choices after it.
                const char *filter = pick(bytes, FILTERS);
                if (filter[0] != '\0' && tag[0] != 'p' && tag[0] != 's') {
                    out += std::string(" topic_filter=\"") + filter + "\"";
                }
                out += ">";
                baseList(bytes, out);
                policies(bytes, out);
                out += std::string("</") + tag + ">";
            }
            out += "</qos_profile>";
        }
        out += "</qos_library>";
    }
    return out + "</dds>";
}


// The entity QoS records of a profile: each record resolved, then written as text.
void entityRecords(DDS_QosProvider *provider, const char *library, const char *profile)
{
    DDS_UnsignedLong size = 0;
    DDS_TopicQos topic;
    // Each record is initialized before its query and finalized whatever the query returned, so a
    // failed lookup leaves nothing behind. The other four kinds follow the same steps.
    DDS_TopicQos_initialize(&topic);
    // Under the usual wildcard rules Abc matches the filters *, A*, A?c and Abc, but not *x*.
    if (DDS_QosProvider_get_topic_qos_from_profile(provider, &topic, library, profile, "Abc") == DDS_RETCODE_OK) {
        DDS_TopicQos_to_string(&topic, nullptr, &size);
    }
    DDS_TopicQos_finalize(&topic);
    DDS_PublisherQos publisher;
    DDS_PublisherQos_initialize(&publisher);
    if (DDS_QosProvider_get_publisher_qos_from_profile(provider, &publisher, library, profile) == DDS_RETCODE_OK) {
        DDS_PublisherQos_to_string(&publisher, nullptr, &size);
    }
    DDS_PublisherQos_finalize(&publisher);
    DDS_SubscriberQos subscriber;
    DDS_SubscriberQos_initialize(&subscriber);
    if (DDS_QosProvider_get_subscriber_qos_from_profile(provider, &subscriber, library, profile) == DDS_RETCODE_OK) {
        DDS_SubscriberQos_to_string(&subscriber, nullptr, &size);
    }
    DDS_SubscriberQos_finalize(&subscriber);
    DDS_DataWriterQos writer;
    DDS_DataWriterQos_initialize(&writer);
    if (DDS_QosProvider_get_datawriter_qos_from_profile(provider, &writer, library, profile, "Abc") ==
        DDS_RETCODE_OK) {
        DDS_DataWriterQos_to_string(&writer, nullptr, &size);
    }
    DDS_DataWriterQos_finalize(&writer);
    DDS_DataReaderQos reader;
    DDS_DataReaderQos_initialize(&reader);
    // Unlike the topic and the writer, the reader is asked without a topic name, so there is no
    // name to match against the filters.
    if (DDS_QosProvider_get_datareader_qos_from_profile(provider, &reader, library, profile, nullptr) ==
        DDS_RETCODE_OK) {
        DDS_DataReaderQos_to_string(&reader, nullptr, &size);
    }
    DDS_DataReaderQos_finalize(&reader);
}

}  // namespace

// No answer is compared with an expected one, so a problem shows only as a crash, a hang or a
// sanitizer report. libFuzzer calls this many times in one process, hence the provider, policy and
// records are released on each call.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The generated documents name none of the builtin profiles: leave their documents out, so
    // that each input costs only its own document.
    static const bool builtinOff = ::setenv("KOVA_LOAD_BUILTIN_QOS_PROFILES", "0", 1) == 0;
    (void) builtinOff;
    // document() takes its choices first; what it leaves over goes to the topic names picked in
    // the query loop.
    Bytes bytes(data, size);
    DDS_ProfileQosPolicy policy;
    DDS_ProfileQosPolicy_initialize(&policy);
    // Profiles found through the user's files, the environment or the resource file are kept out,
    // so an input gives the same result on different machines.
    policy.ignore_user_profile = DDS_BOOLEAN_TRUE;
    policy.ignore_environment_profile = DDS_BOOLEAN_TRUE;
    policy.ignore_resource_profile = DDS_BOOLEAN_TRUE;
    std::vector<std::pair<std::string, std::string>> defined;
    const std::string text = document(bytes, defined);
    // Names the document does not define (an element's name, an unknown profile) are asked too.
    defined.emplace_back("L0", "e0");
    // With only one generated library, L1 is unknown too, so this asks for a missing library or
    // just a missing profile, depending on the input.
    defined.emplace_back("L1", "Nope");
    // The sequence owns its strings and frees them when the policy is finalized, so it needs a
    // heap copy and not a pointer into text.
    if (DDS_StringSeq_ensure_length(&policy.string_profile, 1, 1)) {
        *DDS_StringSeq_get_reference(&policy.string_profile, 0) = DDS_String_dup(text.c_str());
    }
    DDS_QosProvider *provider = DDS_QosProvider_new(&policy);
    if (provider != nullptr) {
        // A document that the loader refuses skips the queries and the reload, but the provider is
        // still deleted.
        if (DDS_QosProvider_load_profilesI(provider, DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK) {
            static const char *const TOPICS[] = {nullptr, "Abc", "x", "*"};
            // One record receives every answer in turn (each copy replaces what the last left).
            DDS_XMLQosPayload qos;
            DDS_XMLQosPayload_initialize(&qos);
            for (const auto &[library, profile] : defined) {
                // Relies on the kinds being consecutive values from 0. Results are ignored, since
                // lookups of undefined names may fail, and qos goes on to the next query either
                // way.
                for (int kind = 0; kind < DDS_XML_QOS_KIND_COUNT; ++kind) {
                    // Every kind, for a topic name the bytes left pick (no name once they run out).
                    DDS_QosProvider_get_qos_from_profileI(provider, static_cast<DDS_XMLQosKind>(kind), &qos,
                                                          library.c_str(), profile.c_str(), pick(bytes, TOPICS));
                }
                entityRecords(provider, library.c_str(), profile.c_str());
            }
            DDS_XMLQosPayload_finalize(&qos);
            DDS_QosProvider_load_profilesI(provider, DDS_BOOLEAN_TRUE);
        }
        DDS_QosProvider_delete(provider);
    }
    DDS_ProfileQosPolicy_finalize(&policy);
    return 0;
}

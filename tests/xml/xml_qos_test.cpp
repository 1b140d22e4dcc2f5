// Entity QoS elements and QoS profiles: policy dispatch, durations and entries, single and
// multiple inheritance, topic filters, artificial elements and the refusal of bad documents.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/dds_log.h"
#include "osapi/osapi_heap.h"
#include "test_support.h"
#include "xml_parser_fixture.h"
#include "xml/dds_c_xml_parser.h"
#include "xml/dds_c_xml_qos_object.h"
#include "xml/xml_save_context.h"

namespace {

// Two libraries, inheritance three levels deep (Base <- Middle <- Leaf), a profile that lists
// two bases, topic filters and a default profile.
const char *const PROFILES = R"(<?xml version="1.0"?>
<dds>
  <qos_library name="Lib">
    <qos_profile name="Base">
      <topic_qos>
        <durability><kind>TRANSIENT_LOCAL_DURABILITY_QOS</kind></durability>
      </topic_qos>
      <datawriter_qos>
        <reliability><kind>RELIABLE_RELIABILITY_QOS</kind>
          <max_blocking_time><sec>3</sec><nanosec>0</nanosec></max_blocking_time></reliability>
        <history><kind>KEEP_LAST_HISTORY_QOS</kind><depth>5</depth></history>
      </datawriter_qos>
      <datareader_qos>
        <reliability><kind>DDS_RELIABLE_RELIABILITY_QOS</kind></reliability>
      </datareader_qos>
    </qos_profile>
    <qos_profile name="Middle" base_name="Base">
      <datawriter_qos>
        <history><depth>20</depth></history>
      </datawriter_qos>
      <datawriter_qos topic_filter="Fast*">
        <deadline><period><sec>1</sec><nanosec>500</nanosec></period></deadline>
      </datawriter_qos>
    </qos_profile>
  </qos_library>
  <qos_library name="Apps">
    <qos_profile name="Leaf" base_name="Lib::Middle" is_default_qos="true">
      <datawriter_qos>
        <deadline><period><sec>7</sec><nanosec>0</nanosec></period></deadline>
      </datawriter_qos>
    </qos_profile>
    <qos_profile name="Other">
      <datawriter_qos>
        <reliability><kind>BEST_EFFORT_RELIABILITY_QOS</kind></reliability>
        <history><depth>99</depth></history>
      </datawriter_qos>
    </qos_profile>
    <qos_profile name="Mixed">
      <base_name><element>Lib::Middle</element><element>Other</element></base_name>
    </qos_profile>
    <qos_profile name="MixedOwn">
      <base_name><element>Other</element><element>Lib::Base</element></base_name>
      <datawriter_qos><history><kind>KEEP_ALL_HISTORY_QOS</kind></history></datawriter_qos>
    </qos_profile>
  </qos_library>
</dds>
)";

// Helpers shared by the tests below, built on the parser_ and root_ that the fixture supplies.
// Tests that keep their document in root_ do not free it themselves; tests that hold a tree in a
// local variable hand it back with DDS_XMLParser_free_dom before that variable goes out of scope.
class XmlQosTest : public testsupport::XmlParserFixture {
protected:
    // Parses one complete document and returns its root, or null when the parser refuses it. The
    // result is not stored in root_: the caller has to assign it there before using qos(), which
    // looks profiles up through root_.
    DDS_XMLObject *parse(const char *text)
    {
        // The parser takes the document as an array of string pieces plus a count, so a whole text
        // becomes an array of one.
        const char *pieces[] = {text};
        return DDS_XMLParser_parse_from_string(parser_, nullptr, 0, pieces, 1, nullptr);
    }
    // Resolves the QoS of one kind for a fully qualified profile such as "Apps::Leaf". A null
    // topic asks for the QoS without regard to topic filters. The request may add an element to
    // the profile, so it is not a pure read of the document, and tests that count children or save
    // the tree depend on that.
    const DDS_XMLQosPayload *qos(const char *profile, DDS_XMLQosKind kind, const char *topic,
                                 DDS_Boolean *failed = nullptr)
    {
        DDS_XMLObject *object = DDS_XMLObject_lookup(root_, profile);
        // EXPECT is used here because the ASSERT macros return without a value and so cannot stand
        // in a function that returns a pointer. An unknown profile is reported with its name, and
        // the call goes on.
        EXPECT_NE(object, nullptr) << profile;
        DDS_Boolean flag = DDS_BOOLEAN_FALSE;
        DDS_XMLQos *element = DDS_XMLQosProfile_get_generic_dds_qos_filtered(object, kind, topic, &flag);
        // The outcome flag is copied out only for callers that asked for it; the others judge by
        // the pointer alone.
        if (failed != nullptr) {
            *failed = flag;
        }
        // The payload is a member of the element, so the pointer is valid only as long as the
        // document that owns the element. After the tree is freed it must not be used.
        return element != nullptr ? &element->qos : nullptr;
    }
};

// Follows single inheritance through base_name attributes across two libraries: Leaf in Apps names
// Lib::Middle with its library, while Middle names Base without one because both are in Lib.
TEST_F(XmlQosTest, ThreeLevelInheritanceAndTopicFiltersResolve)
{
    root_ = parse(PROFILES);
    ASSERT_NE(root_, nullptr);

    // Leaf (default) <- Middle <- Base: each level adds what it sets, the rest is inherited.
    const DDS_XMLQosPayload *leaf = qos("Apps::Leaf", DDS_XML_DATAWRITER_QOS, nullptr);
    // A fatal check, because the lines after it read through the pointer.
    ASSERT_NE(leaf, nullptr);
    // One value from each level: Base supplies the reliable kind and the 3 s blocking time, Middle
    // replaces Base's depth 5 with 20, and Leaf adds the 7 s deadline.
    EXPECT_EQ(leaf->reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
    EXPECT_EQ(leaf->reliability.max_blocking_time.sec, 3);
    EXPECT_EQ(leaf->history.depth, 20);
    EXPECT_EQ(leaf->deadline.period.sec, 7);

    // Middle's filtered writer for "FastData"; a topic that matches no filter takes the plain one.
    const DDS_XMLQosPayload *fast = qos("Lib::Middle", DDS_XML_DATAWRITER_QOS, "FastData");
    // "FastData" matches the filter "Fast*", so the deadline of 1 s and 500 ns comes from Middle's
    // second writer element. Reliability is not set there and has to come from Base.
    ASSERT_NE(fast, nullptr);
    EXPECT_EQ(fast->deadline.period.sec, 1);
    EXPECT_EQ(fast->deadline.period.nanosec, 500u);
    EXPECT_EQ(fast->reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
    EXPECT_EQ(fast->history.depth, 5);  // the filtered element's single base is Base's writer
    const DDS_XMLQosPayload *slow = qos("Lib::Middle", DDS_XML_DATAWRITER_QOS, "Slow");
    ASSERT_NE(slow, nullptr);
    // "Slow" gets Middle's unfiltered writer with its own depth 20. Neither that element nor Base
    // sets a deadline, so the period has to be the infinite default; 1 here would mean that the
    // filtered element had leaked into the plain one.
    EXPECT_EQ(slow->history.depth, 20);
    EXPECT_EQ(slow->deadline.period.sec, DDS_DURATION_INFINITE_SEC);

    // Topic and reader QoS come from Base through the chain of attribute bases.
    const DDS_XMLQosPayload *topic = qos("Apps::Leaf", DDS_XML_TOPIC_QOS, "Any");
    // Base's topic_qos carries no filter, so asking with the topic name "Any" still finds it, two
    // levels above Leaf.
    ASSERT_NE(topic, nullptr);
    EXPECT_EQ(topic->durability.kind, DDS_TRANSIENT_LOCAL_DURABILITY_QOS);
    const DDS_XMLQosPayload *reader = qos("Apps::Leaf", DDS_XML_DATAREADER_QOS, nullptr);
    ASSERT_NE(reader, nullptr);
    // Base writes the reader's kind with the DDS_ prefix and the writer's kind without it. Both
    // spellings must give the same constant.
    EXPECT_EQ(reader->reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);

    auto *dds = reinterpret_cast<DDS_XMLDds *>(root_);
    // The root keeps a pointer to the profile marked is_default_qos, so the comparison is by
    // identity: it must be the very object that the lookup finds, not one with equal settings.
    EXPECT_EQ(dds->default_qos_profile, DDS_XMLObject_lookup(root_, "Apps::Leaf"));
}

// Covers base_name lists, where the order of the listed profiles decides the result, and the
// elements that are made on request for a profile that has none of the kind asked for.
TEST_F(XmlQosTest, ListedBasesReplayInOrderAndOwnElementsWin)
{
    root_ = parse(PROFILES);
    ASSERT_NE(root_, nullptr);
    // Mixed lists Middle then Other: Other is replayed last and wins where both set a field;
    // fields only Middle's chain set survive. Mixed has no writer: one is made from its bases.
    DDS_Boolean failed = DDS_BOOLEAN_TRUE;
    const DDS_XMLQosPayload *mixed = qos("Apps::Mixed", DDS_XML_DATAWRITER_QOS, nullptr, &failed);
    ASSERT_NE(mixed, nullptr);
    // The variable started as true, so this passes only if the helper really wrote a false back.
    EXPECT_FALSE(failed);
    // Middle's chain first gives reliable, depth 20 and a 3 s blocking time. Other then sets best
    // effort and depth 99 but says nothing about the blocking time, so the 3 s from Base remain.
    EXPECT_EQ(mixed->reliability.kind, DDS_BEST_EFFORT_RELIABILITY_QOS);
    EXPECT_EQ(mixed->history.depth, 99);
    EXPECT_EQ(mixed->reliability.max_blocking_time.sec, 3);
    // A second request finds the element made by the first; another topic gets its own.
    DDS_XMLObject *profile = DDS_XMLObject_lookup(root_, "Apps::Mixed");
    // Counted after the first request, so the writer made for Mixed is already included.
    const int children = DDS_XMLObject_get_child_count(profile);
    // Compares pointers, not contents: a second element with the same values would fail here, and
    // the child count that follows would rise as well.
    EXPECT_EQ(qos("Apps::Mixed", DDS_XML_DATAWRITER_QOS, nullptr), mixed);
    EXPECT_EQ(DDS_XMLObject_get_child_count(profile), children);
    // Asking for topic "T" adds exactly one child, which is why the count is one higher than after
    // the request without a topic.
    EXPECT_NE(qos("Apps::Mixed", DDS_XML_DATAWRITER_QOS, "T"), nullptr);
    EXPECT_EQ(DDS_XMLObject_get_child_count(profile), children + 1);

    // MixedOwn lists Other then Base, and sets its own history kind on top.
    const DDS_XMLQosPayload *own = qos("Apps::MixedOwn", DDS_XML_DATAWRITER_QOS, nullptr);
    ASSERT_NE(own, nullptr);
    // Other is replayed first with best effort and depth 99, then Base overrides both with
    // reliable and depth 5. The element's own KEEP_ALL comes last and replaces Base's KEEP_LAST,
    // but it names no depth, so 5 stays.
    EXPECT_EQ(own->reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
    EXPECT_EQ(own->history.depth, 5);
    EXPECT_EQ(own->history.kind, DDS_KEEP_ALL_HISTORY_QOS);

    // A profile without bases and without a writer answers nothing, with the flag set.
    failed = DDS_BOOLEAN_FALSE;
    // Base has topic, writer and reader elements, so the publisher kind is the one that nothing
    // can answer. The flag is reset to false beforehand so that the check after this one proves it
    // was raised.
    EXPECT_EQ(qos("Lib::Base", DDS_XML_PUBLISHER_QOS, nullptr, &failed), nullptr);
    EXPECT_TRUE(failed);
}

// Inheritance between single elements instead of whole profiles: a writer that lists a topic and
// another writer as bases, and a reader that takes a topic as its base. A topic may feed either
// endpoint kind.
TEST_F(XmlQosTest, TopicBaseFeedsWriterAndElementBaseListResolves)
{
    // The document also uses the tag writer_qos and the attribute base_qos_name, where the other
    // documents here have datawriter_qos and base_name. Both must be accepted and behave the same
    // way.
    root_ = parse(R"(<dds><qos_library name="L">
      <qos_profile name="P">
        <topic_qos name="t"><durability><kind>PERSISTENT_DURABILITY_QOS</kind></durability>
          <history><depth>4</depth></history></topic_qos>
        <datawriter_qos name="w"><history><depth>8</depth></history></datawriter_qos>
        <writer_qos name="both">
          <base_name><element>t</element><element>w</element></base_name>
          <reliability><kind>RELIABLE_RELIABILITY_QOS</kind></reliability>
        </writer_qos>
        <datareader_qos name="r" base_qos_name="t"/>
      </qos_profile></qos_library></dds>)");
    ASSERT_NE(root_, nullptr);
    // The lookup returns the generic object type. The cast is right only because the path names a
    // QoS element; a path that stops at the profile would give an object of another type.
    auto *both = reinterpret_cast<DDS_XMLQos *>(DDS_XMLObject_lookup(root_, "L::P::both"));
    ASSERT_NE(both, nullptr);
    // Durability is set only in t, so it shows that the topic was replayed. Depth is 4 in t and 8
    // in w, and w is listed later, so 8 wins. Reliability is the element's own.
    EXPECT_EQ(both->qos.durability.kind, DDS_PERSISTENT_DURABILITY_QOS);
    EXPECT_EQ(both->qos.history.depth, 8);
    EXPECT_EQ(both->qos.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
    auto *reader = reinterpret_cast<DDS_XMLQos *>(DDS_XMLObject_lookup(root_, "L::P::r"));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->qos.durability.kind, DDS_PERSISTENT_DURABILITY_QOS);
    // The reader is an empty tag, so depth 4 can only have come from the topic t.
    EXPECT_EQ(reader->qos.history.depth, 4);
    // The accessor checks the kind it is asked for against the kind of the element: a reader gives
    // null when asked as a writer, and its QoS when asked as a reader.
    EXPECT_EQ(DDS_XMLQos_get_dds_qos(reader, DDS_XML_DATAWRITER_QOS), nullptr);
    EXPECT_NE(DDS_XMLQos_get_dds_qos(reader, DDS_XML_DATAREADER_QOS), nullptr);
}

// A duration consists of two words, seconds and nanoseconds. When a document writes only one of
// them, the other must be recorded as well, or replaying the changes over a base would mix the new
// seconds with the base's nanoseconds.
TEST_F(XmlQosTest, DurationHalvesAreRecordedWhole)
{
    testsupport::LogCapture log;
    const uint32_t savedMask = DDSLog_g_instrumentationMask;
    // The warning is logged while the document is parsed, so its bit must be on before the parse.
    // The old mask is put back straight afterwards, ahead of the first fatal check, so that an
    // early return cannot leave it changed for other tests.
    DDSLog_g_instrumentationMask |= VOX_LOG_BIT_WARN;
    root_ = parse(R"(<dds><qos_library name="L"><qos_profile name="P">
        <datawriter_qos name="base"><deadline><period><sec>9</sec><nanosec>9</nanosec></period></deadline></datawriter_qos>
        <datawriter_qos name="d" base_name="base">
          <deadline><period><sec>5</sec></period></deadline>
        </datawriter_qos>
        <datawriter_qos name="e"><deadline><period><nanosec>7</nanosec><sec>2</sec></period></deadline></datawriter_qos>
        <datareader_qos name="r"><reader_resource_limits>
          <autopurge_remote_not_alive_writer_delay><sec>5</sec></autopurge_remote_not_alive_writer_delay>
        </reader_resource_limits></datareader_qos>
      </qos_profile></qos_library></dds>)");
    DDSLog_g_instrumentationMask = savedMask;
    ASSERT_NE(root_, nullptr);
    auto *d = reinterpret_cast<DDS_XMLQos *>(DDS_XMLObject_lookup(root_, "L::P::d"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->qos.deadline.period.sec, 5);
    // The base has 9 s and 9 ns. Writing only 5 s must give 5 s and 0 ns, not 5 s and 9 ns.
    EXPECT_EQ(d->qos.deadline.period.nanosec, 0u);
    // One word was written but two changes are recorded: the seconds and the nanoseconds that were
    // filled in.
    EXPECT_EQ(d->modifications.count, 2);
    EXPECT_TRUE(log.contains("Since <nanosec> tag wasn't set for <period> ending at line 4")) << log.joined();
    auto *e = reinterpret_cast<DDS_XMLQos *>(DDS_XMLObject_lookup(root_, "L::P::e"));
    ASSERT_NE(e, nullptr);
    // The nanoseconds come before the seconds here, and both values must survive that order. The
    // change list then holds three entries, against two for a duration that names only its
    // seconds.
    EXPECT_EQ(e->qos.deadline.period.sec, 2);
    EXPECT_EQ(e->qos.deadline.period.nanosec, 7u);
    EXPECT_EQ(e->modifications.count, 3);
    // The reader's remote-writer purge delays take a missing word as 0 without a warning.
    auto *r = reinterpret_cast<DDS_XMLQos *>(DDS_XMLObject_lookup(root_, "L::P::r"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->qos.reader_resource_limits.autopurge_remote_not_alive_writer_delay.sec, 5);
    EXPECT_EQ(r->qos.reader_resource_limits.autopurge_remote_not_alive_writer_delay.nanosec, 0u);
    EXPECT_EQ(r->modifications.count, 2);
    // Searching for the tag name is enough, since the warning for the other duration above quotes
    // the tag it concerns.
    EXPECT_FALSE(log.contains("autopurge_remote_not_alive_writer_delay")) << log.joined();
}

// An entry that cannot be allocated leaves the list as it was and says so under the entry's
// constructor and then the operation; the next one is appended at the tail, shifted by the
// current policy's location.
TEST_F(XmlQosTest, ModificationEntryThatCannotBeAllocatedIsReportedAndSkipped)
{
    root_ = parse(R"(<dds><qos_library name="L"><qos_profile name="P">
        <datawriter_qos name="w"><history><depth>4</depth></history></datawriter_qos>
      </qos_profile></qos_library></dds>)");
    ASSERT_NE(root_, nullptr);
    auto *w = reinterpret_cast<DDS_XMLQos *>(DDS_XMLObject_lookup(root_, "L::P::w"));
    ASSERT_NE(w, nullptr);
    // Parsing the history depth has already recorded changes, so the test compares with this count
    // instead of assuming an empty list.
    const DDS_Long before = w->modifications.count;
    // Set by hand to stand for a policy that starts 8 bytes into the payload, so that the shift
    // shows up in the recorded offset.
    w->base_offset = 8;
    {
        testsupport::LogCapture log;
        // The failure is armed directly before the call under test and disarmed directly after it,
        // so that it hits this allocation and later library calls can allocate again.
        VOXOsapiHeap_injectFailures(0, 1);
        DDS_XMLQos_createModificationEntry(w, 4, 4, DDS_XML_QOS_COPY_FIELD);
        VOXOsapiHeap_injectFailures(0, 0);
        EXPECT_EQ(w->modifications.count, before);
        EXPECT_TRUE(log.contains("DDS_XMLQosModificationEntry_new:ERROR: Memory log out of heap struct: "))
                << log.joined();
        EXPECT_TRUE(log.contains("DDS_XMLQos_createModificationEntry:") &&
                    log.contains("failed to create an XML modification entry"))
                << log.joined();
    }
    // The same request as the one that failed. Rising by exactly one shows that the failed attempt
    // left neither an entry nor a broken list behind.
    DDS_XMLQos_createModificationEntry(w, 4, 4, DDS_XML_QOS_COPY_FIELD);
    EXPECT_EQ(w->modifications.count, before + 1);
    // The caller passes offset 4, and the base offset of 8 is added when the entry is made: 4 + 8
    // = 12.
    EXPECT_EQ(w->modifications.last->offset, 12);
    // The comparison takes the unshifted offset and applies the same shift as the creation does,
    // so 4 matches the stored 12. Passing 12 does not match, because it would stand for 20. The
    // copy kind has to agree too, so the same offset and width with a string copy are refused.
    EXPECT_TRUE(DDS_XMLQos_compareLastModificationEntry(w, 4, 4, DDS_XML_QOS_COPY_FIELD));
    EXPECT_FALSE(DDS_XMLQos_compareLastModificationEntry(w, 4, 4, DDS_XML_QOS_COPY_STRING));
    EXPECT_FALSE(DDS_XMLQos_compareLastModificationEntry(w, 12, 4, DDS_XML_QOS_COPY_FIELD));
}

// A replay that cannot copy an entry stops there and names what failed: the list type and the
// copy kind, or the property that is not at the entry's index.
TEST_F(XmlQosTest, ReplayFailuresNameTheListOrPropertyAndTheCopyKind)
{
    root_ = parse(R"(<dds><qos_library name="L"><qos_profile name="P">
        <datawriter_qos name="lists"><representation><value><element>XCDR2_DATA_REPRESENTATION</element>
          <element>XCDR_DATA_REPRESENTATION</element><element>XCDR2_DATA_REPRESENTATION</element></value>
        </representation></datawriter_qos>
        <datawriter_qos name="props"><property><value><element><name>a</name><value>1</value></element></value>
        </property></datawriter_qos>
        <datawriter_qos name="target"/>
      </qos_profile></qos_library></dds>)");
    // Three elements play the parts: lists holds a sequence of three representation ids, props
    // holds one property, and target is empty and receives the replays.
    ASSERT_NE(root_, nullptr);
    auto *lists = reinterpret_cast<DDS_XMLQos *>(DDS_XMLObject_lookup(root_, "L::P::lists"));
    auto *props = reinterpret_cast<DDS_XMLQos *>(DDS_XMLObject_lookup(root_, "L::P::props"));
    auto *target = reinterpret_cast<DDS_XMLQos *>(DDS_XMLObject_lookup(root_, "L::P::target"));
    ASSERT_TRUE(lists != nullptr && props != nullptr && target != nullptr);
    {
        // The capture lives only in this block, so the messages of the failed list copy cannot
        // satisfy the checks made in the property block.
        testsupport::LogCapture log;
        VOXOsapiHeap_injectFailures(0, 1);
        // The result is kept in a variable so that the injected failure can be switched off before
        // anything is checked.
        const DDS_Boolean applied = DDS_XMLQos_applyModificationChanges(target, lists, DDS_BOOLEAN_TRUE);
        VOXOsapiHeap_injectFailures(0, 0);
        EXPECT_FALSE(applied);
        EXPECT_TRUE(log.contains("Failed to copy DDS_DataRepresentationIdSeq")) << log.joined();
        // The two spaces after "function" are part of the message, and the search is for an exact
        // substring.
        EXPECT_TRUE(log.contains("failure in function  CopyDataRepresentationIdSeq")) << log.joined();
    }
    // The same replay into the same target succeeds once memory is available, so a failed copy
    // must leave the target in a state that can be used again. All three ids arrive, including the
    // one that occurs twice.
    EXPECT_TRUE(DDS_XMLQos_applyModificationChanges(target, lists, DDS_BOOLEAN_TRUE));
    EXPECT_EQ(DDS_DataRepresentationIdSeq_get_length(&target->qos.representation.value), 3);
    {
        // The entry's index names no property of its source.
        ASSERT_EQ(props->modifications.last->copy_kind, DDS_XML_QOS_COPY_PROPERTY);
        // The source has a single property, at index 0, so index 7 names nothing. The message has
        // to quote both the element's path and this number.
        props->modifications.last->width = 7;
        testsupport::LogCapture log;
        EXPECT_FALSE(DDS_XMLQos_applyModificationChanges(target, props, DDS_BOOLEAN_TRUE));
        EXPECT_TRUE(log.contains("Failed to get: Property in ::L::P::props at index 7.")) << log.joined();
        EXPECT_TRUE(log.contains("failure in function  CopyProperty")) << log.joined();
        // Puts back the index of the one existing property, so that the entry is valid again for
        // whatever still uses the document.
        props->modifications.last->width = 0;
    }
}

// A base_name list after a list policy adds a base without touching the list: the element's own
// partition wins over its base's, and the base's other settings come through.
TEST_F(XmlQosTest, BaseListAfterAListPolicyKeepsTheList)
{
    root_ = parse(R"(<dds><qos_library name="L"><qos_profile name="P">
        <publisher_qos name="b"><partition><name><element>x</element></name></partition>
          <presentation><ordered_access>true</ordered_access></presentation></publisher_qos>
        <publisher_qos name="p"><partition><name><element>a</element><element>c</element></name></partition>
          <base_name><element>b</element></base_name></publisher_qos>
      </qos_profile></qos_library></dds>)");
    ASSERT_NE(root_, nullptr);
    auto *p = reinterpret_cast<DDS_XMLQos *>(DDS_XMLObject_lookup(root_, "L::P::p"));
    ASSERT_NE(p, nullptr);
    // Fatal, because the two reads after it need indexes 0 and 1 to exist. The length also shows
    // that the base's "x" was neither appended to the list nor put in its place.
    ASSERT_EQ(DDS_StringSeq_get_length(&p->qos.partition.name), 2);
    EXPECT_STREQ(DDS_StringSeq_get(&p->qos.partition.name, 0), "a");
    EXPECT_STREQ(DDS_StringSeq_get(&p->qos.partition.name, 1), "c");
    // Only the base b sets ordered_access, so a true value shows that the base was applied
    // although it is named after the partition.
    EXPECT_TRUE(p->qos.presentation.ordered_access);
}

// An empty list container: the representation ids and the required endpoint groups keep what
// their element inherited; the partition names are emptied.
TEST_F(XmlQosTest, EmptyListContainersKeepOrEmptyTheInheritedList)
{
    root_ = parse(R"(<dds><qos_library name="L">
        <qos_profile name="B">
          <datawriter_qos><representation><value><element>XML_DATA_REPRESENTATION</element></value></representation>
            <availability><required_matched_endpoint_groups><element><role_name>r</role_name>
              <quorum_count>2</quorum_count></element></required_matched_endpoint_groups></availability>
          </datawriter_qos>
          <publisher_qos><partition><name><element>x</element></name></partition></publisher_qos>
        </qos_profile>
        <qos_profile name="P" base_name="B">
          <datawriter_qos><representation><value></value></representation>
            <availability><required_matched_endpoint_groups></required_matched_endpoint_groups></availability>
          </datawriter_qos>
          <publisher_qos><partition><name></name></partition></publisher_qos>
        </qos_profile>
      </qos_library></dds>)");
    ASSERT_NE(root_, nullptr);
    // The helper returns a const payload, while the sequence functions are called here on a
    // mutable one. The cast serves only these reads; the test changes nothing through it.
    auto *writer = const_cast<DDS_XMLQosPayload *>(qos("L::P", DDS_XML_DATAWRITER_QOS, nullptr));
    ASSERT_NE(writer, nullptr);
    // P writes an empty value tag, yet the one id from B must still be there. The endpoint groups
    // are checked the same way, down to the role name and the quorum of 2.
    ASSERT_EQ(DDS_DataRepresentationIdSeq_get_length(&writer->representation.value), 1);
    EXPECT_EQ(DDS_DataRepresentationIdSeq_get(&writer->representation.value, 0), DDS_XML_DATA_REPRESENTATION);
    ASSERT_EQ(DDS_EndpointGroupSeq_get_length(&writer->availability.required_matched_endpoint_groups), 1);
    const DDS_EndpointGroup_t *group =
            DDS_EndpointGroupSeq_get_reference(&writer->availability.required_matched_endpoint_groups, 0);
    EXPECT_STREQ(group->role_name, "r");
    EXPECT_EQ(group->quorum_count, 2);
    auto *publisher = const_cast<DDS_XMLQosPayload *>(qos("L::P", DDS_XML_PUBLISHER_QOS, nullptr));
    ASSERT_NE(publisher, nullptr);
    // The publisher goes the other way: B has the partition name "x", and P's empty name tag must
    // leave zero names instead of keeping it.
    EXPECT_EQ(DDS_StringSeq_get_length(&publisher->partition.name), 0);
}

// Tells two cases apart: a container with no element at all keeps the inherited groups, as the
// test above shows, while a container with a childless element replaces them without adding a
// group of its own.
TEST_F(XmlQosTest, EndpointGroupElementWithoutChildrenAddsNoGroup)
{
    struct Case {
        const char *groups;  // inside <required_matched_endpoint_groups>
        // Pairs of role name and quorum count, in document order. Where a case writes no
        // quorum_count, 1 is expected as the default.
        std::vector<std::pair<const char *, int>> expected;
    };
    const Case cases[] = {
            {"<element><role_name>A</role_name><quorum_count>2</quorum_count></element><element></element>"
             "<element><role_name>B</role_name></element>",
             {{"A", 2}, {"B", 1}}},
            {"<element/><element><role_name>B</role_name></element>", {{"B", 1}}},
            {"<element><role_name>A</role_name></element><element/>", {{"A", 1}}},
            // A childless element still replaces what the base had.
            {"<element/>", {}},
    };
    for (const Case &c : cases) {
        // Profile P inherits from B, whose only group is X. An X in the result would therefore
        // mean that the case's container had not replaced the inherited list.
        const std::string text = std::string(R"(<dds><qos_library name="L">
            <qos_profile name="B"><datawriter_qos><availability><required_matched_endpoint_groups>
              <element><role_name>X</role_name></element></required_matched_endpoint_groups></availability>
            </datawriter_qos></qos_profile>
            <qos_profile name="P" base_name="B"><datawriter_qos><availability>
              <required_matched_endpoint_groups>)") +
                                 c.groups + "</required_matched_endpoint_groups></availability></datawriter_qos>"
                                            "</qos_profile></qos_library></dds>";
        DDS_XMLObject *root = parse(text.c_str());
        ASSERT_NE(root, nullptr) << c.groups;
        // qos() searches root_, so the new document has to be stored there before the request.
        root_ = root;
        auto *writer = const_cast<DDS_XMLQosPayload *>(qos("L::P", DDS_XML_DATAWRITER_QOS, nullptr));
        ASSERT_NE(writer, nullptr) << c.groups;
        DDS_EndpointGroupSeq *groups = &writer->availability.required_matched_endpoint_groups;
        // The length is checked first and fatally, because the loop after it indexes the sequence
        // by the expected size. In the last case the size is 0 and the loop does not run.
        ASSERT_EQ(DDS_EndpointGroupSeq_get_length(groups), static_cast<DDS_Long>(c.expected.size())) << c.groups;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const DDS_EndpointGroup_t *group = DDS_EndpointGroupSeq_get_reference(groups, static_cast<DDS_Long>(i));
            // EXPECT_STREQ treats null as a value different from any string; checking for null
            // first stops the test at a group that was added without a name.
            ASSERT_NE(group->role_name, nullptr) << c.groups;
            EXPECT_STREQ(group->role_name, c.expected[i].first) << c.groups;
            EXPECT_EQ(group->quorum_count, c.expected[i].second) << c.groups;
        }
        // Each round parses a new document, so the old tree is freed here, and root_ is cleared so
        // that it does not point at freed memory if a later round ends early.
        DDS_XMLParser_free_dom(parser_, root);
        root_ = nullptr;
    }
}

// One document that the parser must refuse. The message is matched as a substring of the captured
// log, so it need only hold the part that identifies the error.
struct BadDocument {
    const char *name;
    const char *body;  // inside <dds><qos_library name="L">...</qos_library></dds>
    const char *message;
};

TEST_F(XmlQosTest, BadDocumentsAreRefusedWithTheirMessageAndLine)
{
    const BadDocument cases[] = {
            {"missing list base", "<qos_profile name=\"P\">\n<base_name><element>Nope</element></base_name></qos_profile>",
             "Parsing failure at line 2: 'Nope' base_name could not be found"},
            {"missing attribute base", "<qos_profile name=\"P\" base_name=\"Nope\"/>",
             "Parsing failure at line 1: 'Nope' base_name could not be found"},
            {"profile names itself", "<qos_profile name=\"P\">\n<base_name><element>P</element></base_name></qos_profile>",
             "Inheritance loop detected at line 2: 'P' refers to itself via the base object 'P'"},
            {"element names its profile",
             "<qos_profile name=\"P\"><datawriter_qos name=\"w\">\n<base_name><element>P</element></base_name>"
             "</datawriter_qos></qos_profile>",
             "Inheritance loop detected at line 2: 'w' refers to itself via the base object 'P'"},
            {"writer based on reader",
             "<qos_profile name=\"P\"><datareader_qos name=\"r\"/><datawriter_qos name=\"w\">\n"
             "<base_name><element>r</element></base_name></datawriter_qos></qos_profile>",
             "'r' isn't a valid base_name type for inheritance"},
            {"reader based on a publisher by attribute",
             "<qos_profile name=\"P\"><publisher_qos name=\"pub\"/>\n<datareader_qos base_name=\"pub\"/></qos_profile>",
             "Parsing failure at line 2: '::L::P::pub' isn't a valid base_name type"},
            {"duplicate policy",
             "<qos_profile name=\"P\"><datawriter_qos>\n<deadline/>\n<deadline/></datawriter_qos></qos_profile>",
             "duplicate tag parse failure: 3 deadline 2"},
            {"policy of another kind", "<qos_profile name=\"P\"><publisher_qos><history/></publisher_qos></qos_profile>",
             "history"},
            {"bad enumeration",
             "<qos_profile name=\"P\"><datawriter_qos><history><kind>KEEP_SOME</kind></history></datawriter_qos>"
             "</qos_profile>",
             "illegal value"},
            {"bad number",
             "<qos_profile name=\"P\"><datawriter_qos><history><depth>abc</depth></history></datawriter_qos>"
             "</qos_profile>",
             "No valid digit found"},
            {"two profiles of one name", "<qos_profile name=\"P\"/>\n<qos_profile name=\"P\"/>",
             "2 name 'P' already defined in this scope"},
            {"two elements of one name",
             "<qos_profile name=\"P\"><topic_qos name=\"t\"/>\n<datawriter_qos name=\"t\"/></qos_profile>",
             "2 name 't' already defined in this scope"},
            {"bad boolean attribute", "<qos_profile name=\"P\" is_default_qos=\"2\"/>",
             "boolean expected for attribute 'is_default_qos'"},
    };
    for (const BadDocument &bad : cases) {
        // A fresh capture for each case, so that a message logged for an earlier document cannot
        // make a later case pass.
        testsupport::LogCapture log;
        const std::string text = std::string("<dds><qos_library name=\"L\">") + bad.body + "</qos_library></dds>";
        DDS_XMLObject *root = parse(text.c_str());
        // Not fatal, so one document that is wrongly accepted does not hide the results of the
        // remaining cases. Such a tree is then freed.
        EXPECT_EQ(root, nullptr) << bad.name;
        if (root != nullptr) {
            DDS_XMLParser_free_dom(parser_, root);
        }
        EXPECT_TRUE(log.contains(bad.message)) << bad.name << ": " << log.joined();
    }
}

// Walks through bases stop at 64 levels: a longer chain, by attribute or listed, of profiles or
// of elements, fails the document where it is written instead of leaving every QoS taken from it
// to fall back to the defaults.
TEST_F(XmlQosTest, InheritanceChainsDeeperThanTheWalkAreRefused)
{
    struct Chain {
        const char *name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        // Each link ends with a line break, which the expected line number depends on.
        std::string (*link)(int i);  // element i, based on element i - 1
    };
    // Three ways to write the same chain. In the third, the profiles have no base themselves; the
    // writer of each one names the previous profile, and so takes its base from that profile's
    // writer.
    const Chain chains[] = {
            {"profiles by attribute",
             [](int i) {
                 return "<qos_profile name=\"P" + std::to_string(i) + "\" base_name=\"P" + std::to_string(i - 1) + "\"/>\n";
             }},
            {"profiles by list",
             [](int i) {
                 return "<qos_profile name=\"P" + std::to_string(i) + "\"><base_name><element>P" + std::to_string(i - 1) +
                        "</element></base_name></qos_profile>\n";
             }},
            {"writer elements",
             [](int i) {
                 return "<qos_profile name=\"P" + std::to_string(i) + "\"><datawriter_qos base_name=\"P" +
                        std::to_string(i - 1) + "\"/></qos_profile>\n";
             }},
    };
    for (const Chain &chain : chains) {
        // The two sides of the limit: a chain of 64 links must still resolve, and one more must be
        // refused.
        for (const int links : {64, 65}) {
            std::string text = "<dds><qos_library name=\"L\"><qos_profile name=\"P0\"><datawriter_qos><history>"
                               "<kind>KEEP_LAST_HISTORY_QOS</kind><depth>7</depth></history></datawriter_qos>"
                               "</qos_profile>\n";
            for (int i = 1; i <= links; ++i) {
                text += chain.link(i);
            }
            text += "</qos_library></dds>";
            testsupport::LogCapture log;
            DDS_XMLObject *root = parse(text.c_str());
            if (links <= 64) {
                ASSERT_NE(root, nullptr) << chain.name << " " << links << ": " << log.joined();
                DDS_Boolean failed = DDS_BOOLEAN_FALSE;
                const std::string last = "L::P" + std::to_string(links);
                DDS_XMLQos *writer = DDS_XMLQosProfile_get_generic_dds_qos_filtered(
                        DDS_XMLObject_lookup(root, last.c_str()), DDS_XML_DATAWRITER_QOS, nullptr, &failed);
                ASSERT_NE(writer, nullptr) << chain.name;
                // Depth 7 is set only in P0, so finding it in P64 shows that the walk went through
                // all 64 links and did not fall back to a default.
                EXPECT_EQ(writer->qos.history.depth, 7) << chain.name;
                DDS_XMLParser_free_dom(parser_, root);
            } else {
                EXPECT_EQ(root, nullptr) << chain.name;
                if (root != nullptr) {
                    DDS_XMLParser_free_dom(parser_, root);
                }
                EXPECT_TRUE(log.contains("Inheritance chain too deep at line 66: '") &&
                            log.contains("inherits through more than 64 levels via the base object"))
                        << chain.name << ": " << log.joined();
            }
        }
    }
}

// A chain can stay below the depth limit and still cost too much to walk, because the number of
// visits grows with the number of paths. This needs a bound of its own besides the 64 levels.
TEST_F(XmlQosTest, BasesListedTwiceAtEveryLevelAreRefusedInsteadOfWalkedForEver)
{
    // Each profile lists the previous one twice: the walk doubles at every level.
    std::string text = "<dds><qos_library name=\"L\"><qos_profile name=\"P0\"><datawriter_qos>"
                       "<history><depth>3</depth></history></datawriter_qos></qos_profile>";
    // 40 levels is below the depth limit, so that check does not step in. With two bases at every
    // level, P40 would reach P0 along 2^40 paths, about 10^12, so an unbounded walk would not
    // finish in practical time.
    for (int i = 1; i <= 40; ++i) {
        const std::string previous = "P" + std::to_string(i - 1);
        text += "<qos_profile name=\"P" + std::to_string(i) + "\"><base_name><element>" + previous +
                "</element><element>" + previous + "</element></base_name></qos_profile>";
    }
    text += "</qos_library></dds>";
    root_ = parse(text.c_str());
    // The document itself is accepted. The refusal comes later, when a QoS is asked for.
    ASSERT_NE(root_, nullptr);
    // For P3 there are only 2^3 = 8 paths to P0, so listing a base twice is no error in itself and
    // the depth 3 comes through.
    EXPECT_EQ(qos("L::P3", DDS_XML_DATAWRITER_QOS, nullptr)->history.depth, 3);
    // Opened after the P3 request, so what it captures belongs to the request for P40.
    testsupport::LogCapture log;
    DDS_Boolean failed = DDS_BOOLEAN_FALSE;
    EXPECT_EQ(qos("L::P40", DDS_XML_DATAWRITER_QOS, nullptr, &failed), nullptr);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(log.contains("populate ancestors")) << log.joined();
}

TEST_F(XmlQosTest, NestingDepthIsBounded)
{
    // The grammar refuses unknown elements before depth matters: drive the dispatcher directly.
    DDS_XMLObject *root = parse("<dds><qos_library name=\"L\"><qos_profile name=\"P\"><datawriter_qos name=\"w\"/>"
                                "</qos_profile></qos_library></dds>");
    ASSERT_NE(root, nullptr);
    auto *w = reinterpret_cast<DDS_XMLQos *>(DDS_XMLObject_lookup(root, "L::P::w"));
    ASSERT_NE(w, nullptr);
    // Starts zeroed, so the error field is 0 until the dispatcher sets it.
    DDS_XMLContext context = {};
    // Start tags with no matching end tags, so each call goes one level deeper. Exactly the
    // maximum number of levels must pass without an error.
    for (int i = 0; i < DDS_XML_QOS_MAX_DEPTH; ++i) {
        DDS_XMLQos_on_start_tag(&w->base, "x", nullptr, &context);
    }
    EXPECT_EQ(context.error, 0);
    // One tag more than the limit. The error has to be raised by this call, which is why the field
    // was checked just before it.
    DDS_XMLQos_on_start_tag(&w->base, "x", nullptr, &context);
    EXPECT_EQ(context.error, 1);
    DDS_XMLParser_free_dom(parser_, root);
}

// Saves a document to a string in two passes over the same tree. The first pass has no buffer and
// only measures the length; the second writes into a buffer of that size. The tree must not change
// between the two, or the measured size would no longer fit.
std::string saveTree(DDS_XMLObject *root)
{
    VOXXMLSaveContext size = VOX_XML_SAVE_CONTEXT_INITIALIZER;
    VOXXMLSaveContext_initialize(&size, nullptr, 0);
    DDS_XMLDds_save(root, &size);
    // One byte more than the measured length, for the terminating null that a C string buffer
    // needs.
    std::string text(size.outputStringLength + 1, '\0');
    VOXXMLSaveContext out = VOX_XML_SAVE_CONTEXT_INITIALIZER;
    VOXXMLSaveContext_initialize(&out, text.data(), static_cast<uint32_t>(text.size()));
    DDS_XMLDds_save(root, &out);
    EXPECT_EQ(out.error, 0);
    // Cuts the string back to the characters written, so that the extra byte does not become part
    // of the text that callers search and parse.
    text.resize(out.outputStringLength);
    VOXXMLSaveContext_finalize(&size);
    VOXXMLSaveContext_finalize(&out);
    return text;
}

// A round trip: parse, save, parse the saved text, then compare the resolved QoS of both trees for
// every profile, kind and topic in the loops. Comparing resolved values lets the saved text differ
// in form as long as it means the same.
TEST_F(XmlQosTest, SavedProfilesReadBackToEqualQos)
{
    root_ = parse(PROFILES);
    ASSERT_NE(root_, nullptr);
    // Ask once so that elements are made for inherited profiles: they are not written.
    ASSERT_NE(qos("Apps::Mixed", DDS_XML_DATAWRITER_QOS, nullptr), nullptr);
    const std::string saved = saveTree(root_);
    // Looks for the word that marks elements made on request. The request for Mixed above added
    // such an element to the tree, so without it this check would prove nothing.
    EXPECT_EQ(saved.find("artificially"), std::string::npos) << saved;
    // The copy gets a parser of its own, so that both documents exist side by side during the
    // comparison.
    DDS_XMLParser *second = DDS_XMLParser_new();
    ASSERT_NE(second, nullptr);
    const char *pieces[] = {saved.c_str()};
    DDS_XMLObject *copy = DDS_XMLParser_parse_from_string(second, nullptr, 0, pieces, 1, nullptr);
    ASSERT_NE(copy, nullptr) << saved;
    for (const char *profile : {"Lib::Base", "Lib::Middle", "Apps::Leaf", "Apps::Other", "Apps::Mixed",
                                "Apps::MixedOwn"}) {
        for (int kind = 0; kind < DDS_XML_QOS_KIND_COUNT; ++kind) {
            // Three kinds of request: without a topic, with a name that matches "Fast*", and with
            // one that does not. "Other" is a topic name here, not the profile of the same name.
            for (const char *topic : {static_cast<const char *>(nullptr), "FastX", "Other"}) {
                DDS_Boolean failedBefore = DDS_BOOLEAN_FALSE;
                DDS_Boolean failedAfter = DDS_BOOLEAN_FALSE;
                DDS_XMLQos *before = DDS_XMLQosProfile_get_generic_dds_qos_filtered(
                        DDS_XMLObject_lookup(root_, profile), static_cast<DDS_XMLQosKind>(kind), topic, &failedBefore);
                DDS_XMLQos *after = DDS_XMLQosProfile_get_generic_dds_qos_filtered(
                        DDS_XMLObject_lookup(copy, profile), static_cast<DDS_XMLQosKind>(kind), topic, &failedAfter);
                // Some combinations have no element, and that is fine as long as both trees agree.
                // Once this holds, a non-null first pointer means that the second can be read as
                // well.
                ASSERT_EQ(before == nullptr, after == nullptr) << profile << " " << kind;
                if (before != nullptr) {
                    EXPECT_TRUE(DDS_XMLQosPayload_equals(&before->qos, &after->qos))
                            << profile << " kind " << kind << " topic " << (topic ? topic : "-") << "\n" << saved;
                }
            }
        }
    }
    // The tree is freed through the parser that built it, and only then is that parser deleted.
    DDS_XMLParser_free_dom(second, copy);
    DDS_XMLParser_delete(second);
}


// The text of the element `name="<name>"` in a saved document, up to its end tag.
std::string savedElement(const std::string &saved, const char *name, const char *tag)
{
    // The text starts at the name attribute, not at the opening bracket of the tag. The first
    // match in the document is taken, so callers should pass names that occur only once, such as
    // RD, WT and WD below.
    const std::size_t start = saved.find(std::string("name=\"") + name + "\"");
    if (start == std::string::npos) {
        // Contains none of the tags that callers look for. A check that some tag is absent would
        // therefore pass on a missing element, so callers also check for a tag that must be
        // present.
        return "<missing>";
    }
    const std::size_t end = saved.find(std::string("</") + tag + ">", start);
    return saved.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// When an endpoint repeats a value its base already has, saving leaves the repeat out. The test
// looks at the saved text for this and then reads it back, since leaving something out must not
// change the resolved QoS.
TEST_F(XmlQosTest, SavedEndpointLeavesOutWhatItsBaseAlreadySets)
{
    // In R and W the endpoint repeats its topic's priority 4 and adds a latency budget. In S the
    // writer repeats depth 5 from another writer and adds a deadline. M lists Z and D, which set
    // depths 9 and 1 in that order.
    root_ = parse(R"(<dds><qos_library name="L">
        <qos_profile name="R">
          <topic_qos name="T"><deadline><period><sec>7</sec><nanosec>0</nanosec></period></deadline>
            <transport_priority><value>4</value></transport_priority></topic_qos>
          <datareader_qos name="RD" base_name="L::R::T"><transport_priority><value>4</value></transport_priority>
            <latency_budget><duration><sec>9</sec><nanosec>0</nanosec></duration></latency_budget></datareader_qos>
        </qos_profile>
        <qos_profile name="W">
          <topic_qos name="T"><transport_priority><value>4</value></transport_priority></topic_qos>
          <datawriter_qos name="WT" base_name="L::W::T"><transport_priority><value>4</value></transport_priority>
            <latency_budget><duration><sec>9</sec><nanosec>0</nanosec></duration></latency_budget></datawriter_qos>
        </qos_profile>
        <qos_profile name="S">
          <datawriter_qos name="WB"><history><kind>KEEP_LAST_HISTORY_QOS</kind><depth>5</depth></history></datawriter_qos>
          <datawriter_qos name="WD" base_name="L::S::WB"><history><depth>5</depth></history>
            <deadline><period><sec>2</sec><nanosec>0</nanosec></period></deadline></datawriter_qos>
        </qos_profile>
        <qos_profile name="Z"><datawriter_qos><history><depth>9</depth></history></datawriter_qos></qos_profile>
        <qos_profile name="D"><datawriter_qos><history><depth>1</depth></history></datawriter_qos></qos_profile>
        <qos_profile name="M"><base_name><element>Z</element><element>D</element></base_name></qos_profile>
      </qos_library></dds>)");
    ASSERT_NE(root_, nullptr);
    // Makes the writer of M before the save, so the saved tree also contains an element built from
    // listed bases.
    ASSERT_NE(qos("L::M", DDS_XML_DATAWRITER_QOS, nullptr), nullptr);
    const std::string saved = saveTree(root_);
    const std::string reader = savedElement(saved, "RD", "datareader_qos");
    // The latency budget is the reader's own and must be written. The priority equals the topic's
    // and is left out. The deadline was only inherited, so it must not appear as if the reader had
    // set it.
    EXPECT_NE(reader.find("<latency_budget>"), std::string::npos) << saved;
    EXPECT_EQ(reader.find("<transport_priority>"), std::string::npos) << saved;
    EXPECT_EQ(reader.find("<deadline>"), std::string::npos) << saved;
    const std::string topicWriter = savedElement(saved, "WT", "datawriter_qos");
    EXPECT_NE(topicWriter.find("<latency_budget>"), std::string::npos) << saved;
    EXPECT_EQ(topicWriter.find("<transport_priority>"), std::string::npos) << saved;
    const std::string writer = savedElement(saved, "WD", "datawriter_qos");
    // The deadline is new in WD and stays. Its history repeats only the base's depth of 5, so
    // nothing remains to be written and the whole tag disappears.
    EXPECT_NE(writer.find("<deadline>"), std::string::npos) << saved;
    EXPECT_EQ(writer.find("<history>"), std::string::npos) << saved;
    // A default set again with nothing below it to restore it is still written: D's depth 1 must
    // win over Z's 9 in M when read back.
    EXPECT_NE(saved.find("<depth>1</depth>"), std::string::npos) << saved;

    DDS_XMLParser *second = DDS_XMLParser_new();
    ASSERT_NE(second, nullptr);
    const char *pieces[] = {saved.c_str()};
    DDS_XMLObject *copy = DDS_XMLParser_parse_from_string(second, nullptr, 0, pieces, 1, nullptr);
    ASSERT_NE(copy, nullptr) << saved;
    // One request for each inheritance form in the document: reader from topic, writer from topic,
    // writer from writer, and a profile with listed bases.
    const std::pair<const char *, DDS_XMLQosKind> elements[] = {{"L::R", DDS_XML_DATAREADER_QOS},
                                                                {"L::W", DDS_XML_DATAWRITER_QOS},
                                                                {"L::S", DDS_XML_DATAWRITER_QOS},
                                                                {"L::M", DDS_XML_DATAWRITER_QOS}};
    for (const auto &[profile, kind] : elements) {
        DDS_Boolean failed = DDS_BOOLEAN_FALSE;
        DDS_XMLQos *before =
                DDS_XMLQosProfile_get_generic_dds_qos_filtered(DDS_XMLObject_lookup(root_, profile), kind, nullptr, &failed);
        DDS_XMLQos *after =
                DDS_XMLQosProfile_get_generic_dds_qos_filtered(DDS_XMLObject_lookup(copy, profile), kind, nullptr, &failed);
        ASSERT_NE(before, nullptr) << profile;
        ASSERT_NE(after, nullptr) << profile;
        // The real condition for leaving values out: after reading back, the bases must supply
        // everything that was dropped. For M this means depth 1 from D in both trees, not 9 from
        // Z.
        EXPECT_TRUE(DDS_XMLQosPayload_equals(&before->qos, &after->qos)) << profile << "\n" << saved;
    }
    DDS_XMLParser_free_dom(second, copy);
    DDS_XMLParser_delete(second);
}

}  // namespace

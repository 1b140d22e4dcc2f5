/* The monitoring hook's operations as the entity layer calls them (dds_c_entity_monitoring.h). */
#include "domain/dds_c_entity_monitoring.h"

#include <atomic>

namespace {

// Keeps one atomic pointer to a table of monitoring operations and forwards the entity layer's
// calls through it. Each forwarder loads the pointer once into a local, tests that and calls
// through it, so a concurrent install cannot change the table between test and call. While the
// pointer is null, registrations and deletions do nothing.
std::atomic<const DDS_EntityMonitoringHooks *> g_monitoringHooks {nullptr};

const DDS_EntityMonitoringHooks *hooks()
{
    return g_monitoringHooks.load(std::memory_order_acquire);
}

}  // namespace

extern "C" {

void DDS_Entity_set_monitoring_hooksI(const DDS_EntityMonitoringHooks *installed)
{
    // Pairs with the acquire load in hooks(): a thread that sees the new pointer also sees the
    // entries written before this store. The table is not copied, so it must outlive its use.
    g_monitoringHooks.store(installed, std::memory_order_release);
}

const DDS_EntityMonitoringHooks *DDS_Entity_get_monitoring_hooksI(void)
{
    return hooks();
}

}  // extern "C"

void DDS_DomainParticipant_registerWithMonitoringI(DDS_DomainParticipant *participant, bool contained,
                                                   const char *name, const char *function)
{
    if (const DDS_EntityMonitoringHooks *h = hooks()) {
        // Only the table pointer is tested, here and in the other forwarders, so an installed
        // table needs these entries filled.
        h->register_participant(participant, contained, name, function);
    }
}

void DDS_Topic_registerWithMonitoringI(struct DDS_TopicImpl *topic, const char *function)
{
    if (const DDS_EntityMonitoringHooks *h = hooks()) {
        h->register_topic(topic, function);
    }
}

void DDS_Publisher_registerWithMonitoringI(DDS_Publisher *publisher, const char *function)
{
    if (const DDS_EntityMonitoringHooks *h = hooks()) {
        h->register_publisher(publisher, function);
    }
}

void DDS_Subscriber_registerWithMonitoringI(DDS_Subscriber *subscriber, const char *function)
{
    if (const DDS_EntityMonitoringHooks *h = hooks()) {
        h->register_subscriber(subscriber, function);
    }
}

void DDS_DataWriter_registerWithMonitoringI(DDS_DataWriter *writer, const char *function)
{
    if (const DDS_EntityMonitoringHooks *h = hooks()) {
        h->register_writer(writer, function);
    }
}

void DDS_DataReader_registerWithMonitoringI(DDS_DataReader *reader, const char *function)
{
    if (const DDS_EntityMonitoringHooks *h = hooks()) {
        h->register_reader(reader, function);
    }
}

bool DDS_Entity_pauseMonitoringChildrenI(DDS_Entity *entity, struct VOX_MonitoringResourceHandle *copy)
{
    const DDS_EntityMonitoringHooks *h = hooks();
    // Without a table the result is true and copy stays unwritten.
    return h == nullptr || h->pause_children(entity, copy);
}

void DDS_Entity_deleteMonitoringChildrenI(const struct VOX_MonitoringResourceHandle *copy)
{
    // Looks the table up afresh rather than reusing the one the pause saw.
    if (const DDS_EntityMonitoringHooks *h = hooks()) {
        h->delete_children(copy);
    }
}

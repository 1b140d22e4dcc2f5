/* Endpoint discovery (SEDP): the four builtin endpoints that announce and learn publications
 * and subscriptions, the tables of remote endpoints, and the matching of local writers and
 * readers with remote ones. */
#ifndef daduvoriraz_disc_sedp_h
#define daduvoriraz_disc_sedp_h

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "disc/disc_data.h"
#include "rtps/rtps_endpoint.h"

namespace vox::disc {

/* What endpoint discovery needs of its participant. */
class SedpHost {
public:
    virtual ~SedpHost() = default;
    virtual const rtps::GuidPrefix &hostPrefix() const = 0;
    virtual std::shared_ptr<rtps::Writer> createBuiltinWriter(const rtps::WriterConfig &config) = 0;
    virtual std::shared_ptr<rtps::Reader> createBuiltinReader(const rtps::ReaderConfig &config,
                                                             rtps::ReaderListener *listener) = 0;
};

class EndpointDiscovery {
public:
    explicit EndpointDiscovery(SedpHost &host);
    ~EndpointDiscovery();
    EndpointDiscovery(const EndpointDiscovery &) = delete;
    EndpointDiscovery &operator=(const EndpointDiscovery &) = delete;

    /* Creates the builtin endpoints; false when they cannot be created. */
    bool start();
    /* Flags to put in the participant announcement. */
    static uint32_t builtinEndpoints();

    /* Announces a local endpoint and matches it with the remote ones. */
    void addLocalWriter(const std::shared_ptr<rtps::Writer> &writer, const EndpointData &data,
                        rtps::MatchListener *listener);
    void addLocalReader(const std::shared_ptr<rtps::Reader> &reader, const EndpointData &data,
                        rtps::MatchListener *listener);
    /* Withdraws a local endpoint (its announcement is disposed). */
    void removeLocal(const rtps::Guid &guid);

    void remoteParticipantDiscovered(const ParticipantData &participant);
    void remoteParticipantLost(const rtps::GuidPrefix &prefix);

    std::vector<EndpointData> remoteEndpoints() const;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace vox::disc

#endif

#include "netio/netio_plugin_transport.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "log/log_rtps.h"
#include "netio/netio_locator.h"
#include "netio/netio_udp_wan.h"
#include "osapi/osapi_library.h"

namespace vox::netio {

bool AddressFilter::matches(const std::array<uint8_t, 16> &other) const
{
    const int32_t fixed = 128 - std::clamp(hostBits, 0, 128);
    for (int32_t bit = 0; bit < fixed; ++bit) {
        const uint8_t mask = static_cast<uint8_t>(0x80u >> (bit % 8));
        if ((address[bit / 8] & mask) != (other[bit / 8] & mask)) {
            return false;
        }
    }
    return true;
}

namespace {

constexpr int32_t kReceiveInterfacesMax = 16;

class PluginReceiveResource final : public ReceiveResource {
public:
    PluginReceiveResource(VOXNetioPlugin *plugin, const Locator &locator, ReceiveListener *listener)
        : plugin_(plugin), locator_(locator), listener_(listener)
    {
    }
    ~PluginReceiveResource() override
    {
        if (handle_ != nullptr) {
            plugin_->destroy_receive_resource(plugin_, handle_);
        }
    }
    bool open()
    {
        return plugin_->create_receive_resource(plugin_, &handle_, static_cast<int32_t>(locator_.port), &received,
                                                this) != 0;
    }
    const Locator &locator() const override { return locator_; }

private:
    static void received(void *param, const uint8_t *data, uint32_t length, const uint8_t *source, int32_t sourcePort)
    {
        auto *self = static_cast<PluginReceiveResource *>(param);
        if (data == nullptr) {
            return;
        }
        Locator from;
        from.kind = self->locator_.kind;
        from.port = static_cast<uint32_t>(sourcePort);
        if (source != nullptr) {
            std::memcpy(from.address.data(), source, from.address.size());
        }
        self->listener_->onDatagram(data, length, from, self->locator_);
    }

    VOXNetioPlugin *plugin_;
    Locator locator_;
    ReceiveListener *listener_;
    void *handle_ = nullptr;
};

class PluginTransport final : public Transport {
public:
    PluginTransport(VOXNetioPlugin *plugin, VOXOsapiLibrary *library) : plugin_(plugin), library_(library)
    {
        const char *name = plugin->get_class_name != nullptr ? plugin->get_class_name(plugin) : nullptr;
        name_ = name != nullptr && name[0] != '\0' ? name : "plugin";
    }
    ~PluginTransport() override
    {
        if (plugin_->delete_plugin != nullptr) {
            plugin_->delete_plugin(plugin_);
        }
        if (library_ != nullptr) {
            (void) VOXOsapiLibrary_close(library_);
        }
    }

    VOXNetioPlugin *plugin() const { return plugin_; }
    bool setLibrary(VOXOsapiLibrary *library)
    {
        if (library_ != nullptr) {
            return false;
        }
        library_ = library;
        return true;
    }

    int32_t kind() const override { return plugin_->property->classid; }
    const char *typeName() const override { return name_.c_str(); }
    std::size_t messageSizeMax() const override
    {
        const int32_t size = plugin_->property->message_size_max;
        return size > 0 ? static_cast<std::size_t>(size) : 0;
    }

    std::vector<Locator> unicastLocators(uint32_t port) const override
    {
        std::vector<Locator> result;
        if (plugin_->get_receive_interfaces == nullptr) {
            return result;
        }
        uint8_t addresses[kReceiveInterfacesMax][VOX_NETIO_PLUGIN_ADDRESS_LENGTH] = {};
        const int32_t count =
                std::min(plugin_->get_receive_interfaces(plugin_, addresses, kReceiveInterfacesMax), kReceiveInterfacesMax);
        std::lock_guard<std::mutex> lock(routesMutex_);
        for (int32_t i = 0; i < count; ++i) {
            Locator locator;
            locator.kind = kind();
            locator.port = port;
            std::memcpy(locator.address.data(), addresses[i], locator.address.size());
            if (routed(receiveRoutes_, locator.address)) {
                result.push_back(locator);
            }
        }
        return result;
    }

    std::unique_ptr<ReceiveResource> openReceive(const Locator &locator, ReceiveListener *listener) override
    {
        /* Receive ports only: a plug-in joins no multicast group. */
        if (locator.kind != kind() || listener == nullptr || isMulticastLocator(locator)) {
            return nullptr;
        }
        if (locator.port == 0) {
            /* A port the system hands out: the plug-in interface cannot say which one it took,
             * so only a plug-in over an engine transport opens one, through that transport. */
            Transport *inner = transportOfPlugin(plugin_);
            return inner != nullptr ? inner->openReceive(locator, listener) : nullptr;
        }
        auto resource = std::make_unique<PluginReceiveResource>(plugin_, locator, listener);
        if (!resource->open()) {
            return nullptr;
        }
        return resource;
    }

    bool canSendTo(const Locator &destination) const override
    {
        if (destination.kind != kind()) {
            return false;
        }
        std::lock_guard<std::mutex> lock(routesMutex_);
        return routed(sendRoutes_, destination.address);
    }

    bool send(const Locator &destination, const ConstBuffer *buffers, std::size_t count, int32_t /*priority*/) override
    {
        std::vector<VOXNetioPluginBuffer> list(count);
        std::size_t bytes = 0;
        for (std::size_t i = 0; i < count; ++i) {
            list[i].pointer = static_cast<const uint8_t *>(buffers[i].data);
            list[i].length = static_cast<uint32_t>(buffers[i].size);
            bytes += buffers[i].size;
        }
        const bool ok = plugin_->send(plugin_, destination.address.data(), static_cast<int32_t>(destination.port),
                                      list.data(), static_cast<int32_t>(count)) != 0;
        if (ok) {
            datagramsSent_.fetch_add(1, std::memory_order_relaxed);
            bytesSent_.fetch_add(bytes, std::memory_order_relaxed);
        } else {
            sendFailures_.fetch_add(1, std::memory_order_relaxed);
        }
        return ok;
    }

    TransportStatistics statistics() const override
    {
        TransportStatistics s;
        s.datagramsSent = datagramsSent_.load(std::memory_order_relaxed);
        s.bytesSent = bytesSent_.load(std::memory_order_relaxed);
        s.sendFailures = sendFailures_.load(std::memory_order_relaxed);
        return s;
    }

    void addRoute(bool sendRoute, const AddressFilter &filter)
    {
        std::lock_guard<std::mutex> lock(routesMutex_);
        (sendRoute ? sendRoutes_ : receiveRoutes_).push_back(filter);
    }

private:
    static bool routed(const std::vector<AddressFilter> &routes, const std::array<uint8_t, 16> &address)
    {
        return routes.empty() || std::any_of(routes.begin(), routes.end(),
                                             [&](const AddressFilter &f) { return f.matches(address); });
    }

    VOXNetioPlugin *plugin_;
    VOXOsapiLibrary *library_;
    std::string name_;
    mutable std::mutex routesMutex_;
    std::vector<AddressFilter> sendRoutes_;
    std::vector<AddressFilter> receiveRoutes_;
    std::atomic<uint64_t> datagramsSent_{0};
    std::atomic<uint64_t> bytesSent_{0};
    std::atomic<uint64_t> sendFailures_{0};
};

/* A plug-in over an engine transport. */
struct TransportPlugin {
    VOXNetioPlugin plugin{};  // first: the plug-in pointer is the record's
    VOXNetioPluginProperty property{};
    std::shared_ptr<Transport> transport;
};

class CallbackListener final : public ReceiveListener {
public:
    CallbackListener(VOXNetioPluginReceiveFunction function, void *param) : function_(function), param_(param) {}
    void onDatagram(const uint8_t *data, std::size_t size, const Locator &source, const Locator &) override
    {
        function_(param_, data, static_cast<uint32_t>(size), source.address.data(), static_cast<int32_t>(source.port));
    }

private:
    VOXNetioPluginReceiveFunction function_;
    void *param_;
};

struct TransportPluginResource {
    std::unique_ptr<CallbackListener> listener;
    std::unique_ptr<ReceiveResource> resource;
};

TransportPlugin *recordOf(VOXNetioPlugin *plugin) { return reinterpret_cast<TransportPlugin *>(plugin); }

int createResource(VOXNetioPlugin *self, void **out, int32_t port, VOXNetioPluginReceiveFunction receive, void *param)
{
    if (out == nullptr || receive == nullptr || port <= 0) {
        return 0;
    }
    auto *resource = new (std::nothrow) TransportPluginResource();
    if (resource == nullptr) {
        return 0;
    }
    resource->listener = std::make_unique<CallbackListener>(receive, param);
    Locator locator;
    locator.kind = recordOf(self)->transport->kind();
    locator.port = static_cast<uint32_t>(port);
    resource->resource = recordOf(self)->transport->openReceive(locator, resource->listener.get());
    if (resource->resource == nullptr) {
        delete resource;
        return 0;
    }
    *out = resource;
    return 1;
}

void destroyResource(VOXNetioPlugin *, void *resource)
{
    delete static_cast<TransportPluginResource *>(resource);  // stops the receive thread first
}

int sendThrough(VOXNetioPlugin *self, const uint8_t *address, int32_t port, const VOXNetioPluginBuffer *buffers,
                int32_t count)
{
    if (address == nullptr || (buffers == nullptr && count > 0) || count < 0 || port <= 0) {
        return 0;
    }
    Transport &transport = *recordOf(self)->transport;
    Locator destination;
    destination.kind = transport.kind();
    destination.port = static_cast<uint32_t>(port);
    std::memcpy(destination.address.data(), address, destination.address.size());
    std::vector<ConstBuffer> list(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        list[static_cast<std::size_t>(i)] = ConstBuffer{buffers[i].pointer, buffers[i].length};
    }
    return transport.send(destination, list.data(), list.size()) ? 1 : 0;
}

int32_t receiveInterfaces(VOXNetioPlugin *self, uint8_t (*addresses)[VOX_NETIO_PLUGIN_ADDRESS_LENGTH], int32_t capacity)
{
    const std::vector<Locator> locators = recordOf(self)->transport->unicastLocators(1);
    for (int32_t i = 0; i < capacity && addresses != nullptr && static_cast<std::size_t>(i) < locators.size(); ++i) {
        std::memcpy(addresses[i], locators[static_cast<std::size_t>(i)].address.data(), VOX_NETIO_PLUGIN_ADDRESS_LENGTH);
    }
    return static_cast<int32_t>(locators.size());
}

const char *className(VOXNetioPlugin *self) { return recordOf(self)->transport->typeName(); }

void deletePlugin(VOXNetioPlugin *self) { delete recordOf(self); }

}  // namespace

std::shared_ptr<Transport> createPluginTransport(VOXNetioPlugin *plugin, VOXOsapiLibrary *library)
{
    if (plugin == nullptr || plugin->property == nullptr || plugin->send == nullptr ||
        plugin->create_receive_resource == nullptr || plugin->destroy_receive_resource == nullptr) {
        VOXLog_exceptionTemplate(VOXRtpsLog, VOX_RTPS_SUBMODULE_MASK_NETIO, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", "transport plugin without property, send or receive resource operations");
        return nullptr;
    }
    try {
        return std::make_shared<PluginTransport>(plugin, library);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

VOXNetioPlugin *pluginOfTransport(Transport *transport)
{
    auto *plugin = dynamic_cast<PluginTransport *>(transport);
    return plugin != nullptr ? plugin->plugin() : nullptr;
}

bool setPluginTransportLibrary(Transport *transport, VOXOsapiLibrary *library)
{
    auto *plugin = dynamic_cast<PluginTransport *>(transport);
    return plugin != nullptr && plugin->setLibrary(library);
}

bool addPluginSendRoute(Transport *transport, const AddressFilter &filter)
{
    auto *plugin = dynamic_cast<PluginTransport *>(transport);
    if (plugin == nullptr) {
        return false;
    }
    plugin->addRoute(true, filter);
    return true;
}

bool addPluginReceiveRoute(Transport *transport, const AddressFilter &filter)
{
    auto *plugin = dynamic_cast<PluginTransport *>(transport);
    if (plugin == nullptr) {
        return false;
    }
    plugin->addRoute(false, filter);
    return true;
}

VOXNetioPlugin *newTransportPlugin(std::shared_ptr<Transport> transport, const VOXNetioPluginProperty &property)
{
    if (transport == nullptr) {
        return nullptr;
    }
    auto *record = new (std::nothrow) TransportPlugin();
    if (record == nullptr) {
        return nullptr;
    }
    record->property = property;
    record->transport = std::move(transport);
    VOXNetioPlugin &p = record->plugin;
    p.property = &record->property;
    p.create_receive_resource = &createResource;
    p.destroy_receive_resource = &destroyResource;
    p.send = &sendThrough;
    p.get_receive_interfaces = &receiveInterfaces;
    p.get_class_name = &className;
    p.register_listener = nullptr;
    p.delete_plugin = &deletePlugin;
    p.core_transport = record->transport.get();
    return &record->plugin;
}

Transport *transportOfPlugin(const VOXNetioPlugin *plugin)
{
    return plugin != nullptr ? static_cast<Transport *>(plugin->core_transport) : nullptr;
}

}  // namespace vox::netio

/* Between transport plug-ins (netio_plugin.h) and the engine's transports (netio_transport.h):
 * the engine transport that runs an installed plug-in, with its send and receive routes, and
 * plug-ins made from engine transports (the builtin kinds offered as plug-ins). */
#ifndef daduvoriraz_netio_plugin_transport_h
#define daduvoriraz_netio_plugin_transport_h

#include <array>
#include <cstdint>
#include <memory>

#include "netio/netio_plugin.h"
#include "netio/netio_transport.h"

struct VOXOsapiLibrary;

namespace vox::netio {

/* An address range: the addresses whose leading 128 - hostBits bits equal those of `address`. */
struct AddressFilter {
    std::array<uint8_t, 16> address{};
    int32_t hostBits = 0;
    bool matches(const std::array<uint8_t, 16> &other) const;
};

/* The engine transport of a plug-in. It owns the plug-in: when the last reference goes, the
 * plug-in's delete_plugin runs, and then `library` (may be NULL), where its code lives, is closed.
 * NULL for a plug-in without property, send, create_receive_resource or destroy_receive_resource
 * (logged); the plug-in then still belongs to the caller. */
VOXDllExport std::shared_ptr<Transport> createPluginTransport(VOXNetioPlugin *plugin, VOXOsapiLibrary *library);

/* Hands the library of a plug-in transport's code to it, to be closed after delete_plugin. False
 * for another kind of transport or when it has one already. */
VOXDllExport bool setPluginTransportLibrary(Transport *transport, VOXOsapiLibrary *library);

/* The plug-in behind an engine transport of createPluginTransport, or NULL. */
VOXDllExport VOXNetioPlugin *pluginOfTransport(Transport *transport);

/* Routes of a plug-in transport, added before the engine uses it: with send routes, only
 * destinations in one of them are sent to; with receive routes, only receive interfaces in one of
 * them are announced. False for another kind of transport. */
VOXDllExport bool addPluginSendRoute(Transport *transport, const AddressFilter &filter);
VOXDllExport bool addPluginReceiveRoute(Transport *transport, const AddressFilter &filter);

/* A plug-in that runs an engine transport; its delete_plugin releases the transport. The
 * property record is the plug-in's own (copied). NULL when out of memory. */
VOXDllExport VOXNetioPlugin *newTransportPlugin(std::shared_ptr<Transport> transport,
                                                const VOXNetioPluginProperty &property);
/* The engine transport of a plug-in of newTransportPlugin, or NULL. */
VOXDllExport Transport *transportOfPlugin(const VOXNetioPlugin *plugin);

}  // namespace vox::netio

#endif

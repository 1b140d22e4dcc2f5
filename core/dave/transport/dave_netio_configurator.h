/* The transport configurator: the transports a participant has installed, each known by one or
 * more aliases ("builtin.udpv4"), and the resolution of alias lists, addresses and locator texts
 * into locators of those transports.
 *
 * Alias lists are comma-joined aliases in a character array of VOX_NETIO_ALIAS_LIST_SIZE bytes
 * (128 characters and the terminator). An empty list selects every transport. An alias in a list
 * or in a locator text names a transport by its full alias or by the part after the last '.'
 * ("udpv4" names "builtin.udpv4"); letters are compared without regard to case.
 *
 * Locator texts are "[alias://]address" (the address may be empty: "builtin.shmem://"). Address
 * texts are numeric IPv4 or IPv6 addresses (transport_address.h). Locators are DAVELocator records
 * in a caller's array whose capacity the caller states; the population functions append to it and
 * raise an excess flag when more locators exist than fit.
 *
 * Threads: the configurator is filled before use and then only read; reading from several threads
 * at once is safe. */
#ifndef daduvoriraz_netio_configurator_h
#define daduvoriraz_netio_configurator_h

#include "dave/common/dave_types.h"
#include "osapi/osapi_dll.h"
#include "osapi/osapi_types.h"

#define VOX_NETIO_ALIAS_LIST_SIZE 129
#define VOX_NETIO_ALIAS_LIST_LENGTH_MAX 128
#define VOX_NETIO_ADDRESS_LENGTH 16
/* Longest alias part and address part of a locator text, without the terminator. */
#define VOX_NETIO_LOCATOR_ALIAS_LENGTH_MAX 128
#define VOX_NETIO_LOCATOR_ADDRESS_LENGTH_MAX 128

/* Transport class ids of the builtin transports (also the kinds of their locators). */
#define VOX_NETIO_CLASSID_UDPv4 1
#define VOX_NETIO_CLASSID_UDPv6 2
#define VOX_NETIO_CLASSID_INTRA 3
#define VOX_NETIO_CLASSID_SHMEM 0x1000000
#define VOX_NETIO_CLASSID_UDPv4_WAN 0x1000001

struct VOXNetioConfigurator;
struct VOXNetioPlugin;
struct VOXOsapiLibrary;
struct ZIZOWorker;

/* A reference to an installed transport plug-in: the plug-in and the epoch of its install (-1:
 * none). A reference outlived by its install (the plug-in uninstalled, or another install of the
 * same record) no longer names it. */
struct VOXNetioTransportPluginRef {
    struct VOXNetioPlugin *plugin;
    int32_t epoch;
    int32_t reserved;
};

/* An address range: the addresses that share the leading 128 - hostBits bits of `address`. */
struct VOXNetioAddressFilter {
    uint8_t address[VOX_NETIO_ADDRESS_LENGTH];
    int32_t hostBits;
    int32_t reserved;
};

/* What the configurator knows of one installed transport. `addressBitCount` is the number of host
 * bits of its 16-octet addresses (positive: the trailing bits are the host part, negative: the
 * leading ones; 0: the whole address is fixed), `networkAddress` the fixed network part. The
 * unicast addresses are the host's addresses on this transport, one locator each. */
struct VOXNetioTransportDescription {
    int32_t classId;
    int32_t addressBitCount;
    uint8_t networkAddress[VOX_NETIO_ADDRESS_LENGTH];
    const uint8_t (*unicastAddresses)[VOX_NETIO_ADDRESS_LENGTH];
    uint32_t unicastAddressCount;
    int32_t supportsMulticast;
};

/* How a locator or address text is resolved:
 * - multicast: only multicast addresses are taken, and only by transports that support multicast;
 * - skipUnsupported: a transport that cannot take the address is passed over silently; otherwise
 *   an alias that names only such transports fails the resolution.
 * The two reserved words must be 0. */
struct VOXNetioLocatorOptions {
    int32_t multicast;
    int32_t reserved1;
    int32_t skipUnsupported;
    int32_t reserved2;
};

VOX_EXTERN_C_BEGIN

/* An empty configurator, or NULL when out of memory. */
VOXDllExport struct VOXNetioConfigurator *VOXNetioConfigurator_new(void);
VOXDllExport void VOXNetioConfigurator_delete(struct VOXNetioConfigurator *self, struct ZIZOWorker *worker);

/* Installs a transport under the aliases of `aliasList` (at least one). The description and its
 * addresses are copied. FALSE for NULL arguments, an empty alias list, an alias already in use or
 * no memory. */
VOXDllExport VOXBoolean VOXNetioConfigurator_registerTransport(struct VOXNetioConfigurator *self,
                                                               const struct VOXNetioTransportDescription *transport,
                                                               const char *aliasList, struct ZIZOWorker *worker);

/* Appends `alias` to the list (a comma first when the list is not empty). Non-zero when the
 * result fits in 128 characters; otherwise the list is unchanged. An empty alias changes nothing
 * and succeeds. */
VOXDllExport int VOXNetioAliasList_appendFromString(char *aliasList, const char *alias);

/* Splits "alias://address" at the first "://": the alias part and the address part (either may be
 * empty). Without "://" the alias part is empty and the whole text is the address. Each output
 * holds VOX_NETIO_LOCATOR_*_LENGTH_MAX + 1 bytes. Non-zero on success; 0 for NULL arguments or a
 * part that does not fit (both outputs then empty). */
VOXDllExport int VOXNetioConfigurator_splitLocatorString(const char *locator, char *aliasOut, char *addressOut);

/* The transport installed under an alias list's first alias that is installed, with its network
 * address copied to `networkAddressOut` when given. NULL when none is. */
VOXDllExport const struct VOXNetioTransportDescription *VOXNetioConfigurator_getTransportPluginFromAlias(
        struct VOXNetioConfigurator *self, uint8_t *networkAddressOut, const char *aliasList,
        struct ZIZOWorker *worker);

/* The transport installed with the class id, NULL when none is. */
VOXDllExport const struct VOXNetioTransportDescription *VOXNetioConfigurator_getTransportPluginByClass(
        struct VOXNetioConfigurator *self, int32_t classId, struct ZIZOWorker *worker);

/* Appends one locator per unicast address of every transport selected by both `transportAliases`
 * and `enabledAliases` (an empty list selects all), at `port`. *excess is set non-zero when some
 * did not fit in `capacity`. Non-zero on success; 0 for bad arguments, a port outside 1 to 65535
 * or an alias that names no installed transport. */
VOXDllExport int VOXNetioConfigurator_populateUnicastLocators(struct VOXNetioConfigurator *self, int *excess,
                                                              int32_t *count, struct DAVELocator *locators,
                                                              int32_t capacity, const char *transportAliases,
                                                              int64_t port, const char *enabledAliases,
                                                              struct ZIZOWorker *worker);

/* Appends the locators of `address` (an address text; empty for a transport's own network
 * address) on every transport selected by both alias lists that can take it. */
VOXDllExport int VOXNetioConfigurator_populateLocatorsFromAddressString(
        struct VOXNetioConfigurator *self, int *excess, int32_t *count, struct DAVELocator *locators, int32_t capacity,
        const char *address, int64_t port, const char *transportAliases, const char *enabledAliases,
        const struct VOXNetioLocatorOptions *options, struct ZIZOWorker *worker);

/* The same for a locator text "[alias://]address": the alias part further restricts the
 * transports. */
VOXDllExport int VOXNetioConfigurator_populateLocatorsFromLocatorString(
        struct VOXNetioConfigurator *self, int *excess, int32_t *count, struct DAVELocator *locators, int32_t capacity,
        const char *locator, int64_t port, const char *enabledAliases, const struct VOXNetioLocatorOptions *options,
        struct ZIZOWorker *worker);

/* Adds encapsulation ids to a locator, skipping ids it already holds; at most
 * DAVE_LOCATOR_ENCAPSULATION_MAX are kept and *excess is set non-zero when some were dropped. */
VOXDllExport void VOXNetioLocator_addEncapsulations(struct DAVELocator *locator, uint32_t count, const uint16_t *ids,
                                                    int *excess);

/* Installs a transport plug-in (netio/netio_plugin.h) under the aliases of `aliasList` with its
 * network address (16 octets; NULL: all zero), and fills `refOut`. The configurator owns the
 * plug-in from then on: the plug-in's delete_plugin runs once it is uninstalled (or the
 * configurator deleted) and no engine participant uses it any more. The engine participant made
 * after the install uses it as one of its transports. FALSE (the plug-in stays the caller's) for
 * NULL arguments, a plug-in without property, send or receive operations, a plug-in already
 * installed, an empty alias list, an alias in use or no memory. */
VOXDllExport VOXBoolean VOXNetioConfigurator_installTransportPlugin(struct VOXNetioConfigurator *self,
                                                                    struct VOXNetioTransportPluginRef *refOut,
                                                                    struct VOXNetioPlugin *plugin,
                                                                    const char *aliasList,
                                                                    const uint8_t *networkAddress,
                                                                    struct ZIZOWorker *worker);
/* Hands the library that holds an installed plug-in's code to the configurator: it is closed
 * after the plug-in's delete_plugin. FALSE when the plug-in is not installed or has a library. */
VOXDllExport VOXBoolean VOXNetioConfigurator_attachTransportPluginLibrary(struct VOXNetioConfigurator *self,
                                                                          struct VOXNetioPlugin *plugin,
                                                                          struct VOXOsapiLibrary *library);
/* Whether the plug-in is installed; when it is, its aliases (into a VOX_NETIO_ALIAS_LIST_SIZE
 * buffer), network address and reference are filled (each output may be NULL). */
VOXDllExport VOXBoolean VOXNetioConfigurator_queryTransportPlugin(struct VOXNetioConfigurator *self,
                                                                  char *aliasListOut, uint8_t *networkAddressOut,
                                                                  struct VOXNetioTransportPluginRef *refOut,
                                                                  const struct VOXNetioPlugin *plugin,
                                                                  struct ZIZOWorker *worker);
/* Uninstalls the plug-in the reference names; FALSE when it names none. */
VOXDllExport VOXBoolean VOXNetioConfigurator_uninstallTransportPlugin(struct VOXNetioConfigurator *self,
                                                                      const struct VOXNetioTransportPluginRef *ref,
                                                                      struct ZIZOWorker *worker);
/* The filter of the addresses that share the leading 128 - hostBits bits of `address`. */
VOXDllExport void VOXNetioAddressFilter_from(struct VOXNetioAddressFilter *filter, const uint8_t *address,
                                             int32_t hostBits, int32_t reserved);
/* Routes of an installed plug-in, before an engine participant uses it. With destination
 * routes, it sends only to addresses in one of them; with entry-port routes, only its receive
 * interfaces in one of them are announced. FALSE when the reference names no plug-in. The two
 * int32_t arguments of the destination route are reserved (0). */
VOXDllExport VOXBoolean VOXNetioConfigurator_addDestinationRoute(struct VOXNetioConfigurator *self, int32_t reserved1,
                                                                 const struct VOXNetioAddressFilter *filter,
                                                                 const struct VOXNetioTransportPluginRef *ref,
                                                                 int32_t reserved2, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean VOXNetioConfigurator_addEntryportRoute(struct VOXNetioConfigurator *self,
                                                               const struct VOXNetioAddressFilter *filter,
                                                               const struct VOXNetioTransportPluginRef *ref,
                                                               struct ZIZOWorker *worker);
/* The plug-in of the first alias of the list that names a transport: an installed plug-in, or
 * the plug-in that offers a transport of the running engine participant. NULL when none. */
VOXDllExport struct VOXNetioPlugin *VOXNetioConfigurator_getPluginFromAlias(struct VOXNetioConfigurator *self,
                                                                            int32_t reserved, const char *aliasList,
                                                                            struct ZIZOWorker *worker);
/* The same for the first transport of a class. */
VOXDllExport struct VOXNetioPlugin *VOXNetioConfigurator_getPluginByClass(struct VOXNetioConfigurator *self,
                                                                          int32_t classId, struct ZIZOWorker *worker);
VOXDllExport int32_t VOXNetioConfigurator_getShmemTransportClassId(struct VOXNetioConfigurator *self,
                                                                   struct ZIZOWorker *worker);

VOX_EXTERN_C_END

#endif

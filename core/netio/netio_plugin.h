/* Transport plug-ins: a transport written against a plain C function table, which a participant
 * installs beside (or instead of) its builtin transports, and through which the builtin kinds are
 * offered as plug-ins too.
 *
 * A plug-in record begins with a pointer to its property record, whose leading members say what
 * the plug-in is (class id, address bits, largest message); then come its operations. The engine
 * uses a plug-in like any of its transports: it opens receive ports on it (one per port, each
 * exclusive: a port that is taken fails to open, which is how a free participant index is found),
 * announces a locator of the plug-in's class per receive interface, and sends to every locator of
 * that class.
 *
 * Threads: receive callbacks run on threads of the plug-in, any number at once; send may be called
 * from any thread at the same time, also while a receive callback runs. After
 * destroy_receive_resource returns, no callback of that resource is running or will start.
 *
 * Ownership: once installed in a participant, the participant owns the plug-in and calls
 * delete_plugin when nothing uses it any more (after the participant's transports have stopped). */
#ifndef daduvoriraz_netio_plugin_h
#define daduvoriraz_netio_plugin_h

#include "osapi/osapi_dll.h"
#include "osapi/osapi_types.h"

#define VOX_NETIO_PLUGIN_ADDRESS_LENGTH 16

struct VOXNetioPlugin;

/* The leading members of every plug-in's property record (a transport property record of the API
 * begins with the same members). */
struct VOXNetioPluginProperty {
    int32_t classid;
    /* Host bits of the plug-in's 16-octet addresses (positive: the trailing bits, negative: the
     * leading ones). */
    int32_t address_bit_count;
    int32_t properties_bitmap;
    int32_t gather_send_buffer_count_max;
    /* Largest message the plug-in sends or receives. */
    int32_t message_size_max;
};

struct VOXNetioPluginBuffer {
    const uint8_t *pointer;
    uint32_t length;
};

/* Called by the plug-in for every message of a receive resource. The bytes are only valid during
 * the call. `source` holds 16 octets (may be NULL when unknown). */
typedef void (*VOXNetioPluginReceiveFunction)(void *param, const uint8_t *data, uint32_t length,
                                              const uint8_t *source, int32_t source_port);

/* An address of the plug-in's host appeared (`up` non-zero) or went away. */
typedef void (*VOXNetioPluginInterfaceFunction)(void *param, struct VOXNetioPlugin *plugin, const uint8_t *address,
                                                int32_t up);

struct VOXNetioPluginListener {
    void *param;
    VOXNetioPluginInterfaceFunction on_interface_changed;
};

struct VOXNetioPlugin {
    const struct VOXNetioPluginProperty *property;
    /* Opens receive port `port` on every receive interface; from then on every message that
     * arrives on it is handed to `receive`. Non-zero on success; 0 when the port is taken. */
    int (*create_receive_resource)(struct VOXNetioPlugin *self, void **resource_out, int32_t port,
                                   VOXNetioPluginReceiveFunction receive, void *param);
    void (*destroy_receive_resource)(struct VOXNetioPlugin *self, void *resource);
    /* Sends the concatenated buffers as one message to the port at the address. Non-zero when the
     * message was handed on. */
    int (*send)(struct VOXNetioPlugin *self, const uint8_t *address, int32_t port,
                const struct VOXNetioPluginBuffer *buffers, int32_t count);
    /* Fills up to `capacity` addresses (16 octets each) under which the plug-in receives; returns
     * how many there are. */
    int32_t (*get_receive_interfaces)(struct VOXNetioPlugin *self, uint8_t (*addresses)[VOX_NETIO_PLUGIN_ADDRESS_LENGTH],
                                      int32_t capacity);
    /* Short name of the plug-in's kind; locator texts and peer descriptors name it ("name://"). */
    const char *(*get_class_name)(struct VOXNetioPlugin *self);
    /* May be NULL. Non-zero on success. */
    int (*register_listener)(struct VOXNetioPlugin *self, const struct VOXNetioPluginListener *listener);
    void (*delete_plugin)(struct VOXNetioPlugin *self);
    /* Kept for the plug-in's own use. */
    void *user_data;
    /* Set by the core on the plug-ins it makes from its own transports; NULL in user plug-ins. */
    void *core_transport;
};

#endif

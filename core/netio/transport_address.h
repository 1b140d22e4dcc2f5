/* Transport addresses as text: single addresses and address lists.
 *
 * A transport address is 16 octets; an IPv4 address sits in the last four (network order) with
 * the first twelve zero. Address texts are numeric: an IPv4 dotted quad or an IPv6 text address,
 * an IPv6 one optionally in brackets ("[ff02::1]"). Host names are not resolved.
 *
 * An address list is a comma-separated list of items, each an address or an IPv4 range "A-B"
 * standing for the addresses A to B inclusive (A not above B). Blanks around items are ignored.
 * An empty (or all-blank) text is a valid list of no addresses. */
#ifndef daduvoriraz_netio_transport_address_h
#define daduvoriraz_netio_transport_address_h

#include "osapi/osapi_dll.h"
#include "osapi/osapi_types.h"

/* Room for the text of one address and its terminator. */
#define KOVA_TRANSPORT_ADDRESS_STRING_BUFFER_SIZE 40

VOX_EXTERN_C_BEGIN

/* The all-zero address. */
extern VOXDllVariable const uint8_t KOVA_TRANSPORT_ADDRESS_INVALID[16];

/* Parses one address text into 16 octets. Non-zero on success; 0 (address unchanged) for NULL
 * arguments or a text that is not an address. */
VOXDllExport VOXBoolean KOVA_Transport_Address_from_string(const char *text, uint8_t *address);

/* Writes the address as text into `buffer` (at least 72 bytes): the IPv4 form when the first
 * twelve octets are zero, the IPv6 form otherwise. Returns buffer. */
VOXDllExport char *KOVA_Transport_Address_to_string(const uint8_t *address, char *buffer);

/* 1 with *count set when `text` is a valid address list; 0 otherwise (*count unchanged). A list of
 * more than 2^32 - 1 addresses is refused. */
VOXDllExport int KOVA_Transport_get_number_of_addresses_in_string(const char *text, uint32_t *count);

/* Writes the address at the 0-based `index` of the list as text into `buffer`
 * (KOVA_TRANSPORT_ADDRESS_STRING_BUFFER_SIZE bytes). Non-zero on success; 0 for an invalid list or
 * an index past its end. */
VOXDllExport int KOVA_Transport_get_address(const char *text, uint32_t index, char *buffer);

VOX_EXTERN_C_END

#endif

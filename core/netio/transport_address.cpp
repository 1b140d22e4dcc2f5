/*
 * Converts between 16-octet transport addresses and text, and counts or indexes the addresses of a
 * comma-separated list. Both list calls go through forEachItem, which cuts the text at commas, has
 * parseItem turn each piece into a first address and a count, and hands the result to a visitor.
 * Ranges are not expanded: counting sums the items' counts, and lookup subtracts them from the
 * index until it falls inside an item. No state is kept between calls, so each lookup parses the
 * list again from its start.
 */
#include "netio/transport_address.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "netio/netio_locator.h"

extern "C" VOXDllVariable const uint8_t KOVA_TRANSPORT_ADDRESS_INVALID[16] = {0};

namespace {

constexpr std::size_t kItemLengthMax = 63;

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Parses one address of at most kItemLengthMax characters; "[v6]" drops its brackets.
bool parseOne(std::string_view text, vox::netio::Address *address, bool *isV6)
{
    // Brackets are dropped only as a pair and before the length test, so the limit applies to what
    // is inside them and "[]" is refused as empty.
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        text = text.substr(1, text.size() - 2);
    }
    if (text.empty() || text.size() > kItemLengthMax) {
        return false;
    }
    // A view into a list is not terminated at the item's end, so the text is copied and terminated
    // here; the length test above leaves room for the terminator.
    char buffer[kItemLengthMax + 1];
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return vox::netio::parseAddress(buffer, address, isV6);
}

// One item of an address list: its first address and how many it stands for.
struct Item {
    vox::netio::Address first {};
    uint32_t count = 0;
};

bool parseItem(std::string_view text, Item *item)
{
    text = trim(text);
    bool isV6 = false;
    if (parseOne(text, &item->first, &isV6)) {
        item->count = 1;
        return true;
    }
    // An IPv4 range "A-B".
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos) {
        return false;
    }
    vox::netio::Address last {};
    bool lastIsV6 = false;
    // The two flags are tested last because the parses before them set them.
    if (!parseOne(trim(text.substr(0, dash)), &item->first, &isV6) ||
        !parseOne(trim(text.substr(dash + 1)), &last, &lastIsV6) || isV6 || lastIsV6) {
        return false;
    }
    const uint32_t low = vox::netio::ipv4OfAddress(item->first);
    const uint32_t high = vox::netio::ipv4OfAddress(last);
    if (high < low || high - low == UINT32_MAX) {
        return false;
    }
    item->count = high - low + 1;
    return true;
}

// Walks the items of a list; `visit` returns false to stop early. False for an invalid list.
template <typename Visit>
bool forEachItem(const char *text, Visit visit)
{
    if (text == nullptr) {
        return false;
    }
    std::string_view rest(text);
    // Handled before the loop because parseItem refuses an empty item: a blank text is an empty
    // list, but "a,,b" or a trailing comma is invalid.
    if (trim(rest).empty()) {
        return true;
    }
    for (;;) {
        const std::size_t comma = rest.find(',');
        Item item;
        if (!parseItem(rest.substr(0, comma), &item)) {
            return false;
        }
        if (!visit(item)) {
            return true;
        }
        if (comma == std::string_view::npos) {
            return true;
        }
        rest.remove_prefix(comma + 1);
    }
}

}  // namespace

extern "C" {

VOXBoolean KOVA_Transport_Address_from_string(const char *text, uint8_t *address)
{
    if (text == nullptr || address == nullptr) {
        return 0;
    }
    // Parsed into a local first, so a failure leaves the caller's octets untouched.
    vox::netio::Address parsed {};
    bool isV6 = false;
    if (!parseOne(std::string_view(text), &parsed, &isV6)) {
        return 0;
    }
    std::memcpy(address, parsed.data(), parsed.size());
    return 1;
}

char *KOVA_Transport_Address_to_string(const uint8_t *address, char *buffer)
{
    vox::netio::Address copy {};
    std::memcpy(copy.data(), address, copy.size());
    const std::string text = vox::netio::addressToString(copy);
    std::snprintf(buffer, 72, "%s", text.c_str());
    return buffer;
}

int KOVA_Transport_get_number_of_addresses_in_string(const char *text, uint32_t *count)
{
    if (count == nullptr) {
        return 0;
    }
    // The sum is 64 bits wide so that it can pass the 32-bit limit without wrapping. The visitor
    // stops there, and since an early stop also returns true, the limit is tested again below.
    uint64_t total = 0;
    const bool valid = forEachItem(text, [&total](const Item &item) {
        total += item.count;
        return total <= UINT32_MAX;
    });
    if (!valid || total > UINT32_MAX) {
        return 0;
    }
    *count = static_cast<uint32_t>(total);
    return 1;
}

int KOVA_Transport_get_address(const char *text, uint32_t index, char *buffer)
{
    if (buffer == nullptr) {
        return 0;
    }
    bool found = false;
    vox::netio::Address address {};
    uint32_t remaining = index;
    const bool valid = forEachItem(text, [&](const Item &item) {
        if (remaining < item.count) {
            address = item.first;
            const uint32_t ipv4 = vox::netio::ipv4OfAddress(item.first) + remaining;
            // Only a range rewrites the last four octets, high octet first. A single item may be
            // IPv6, and its octets must stay as parsed.
            if (item.count > 1) {
                address[12] = static_cast<uint8_t>(ipv4 >> 24);
                address[13] = static_cast<uint8_t>(ipv4 >> 16);
                address[14] = static_cast<uint8_t>(ipv4 >> 8);
                address[15] = static_cast<uint8_t>(ipv4);
            }
            found = true;
            return false;
        }
        remaining -= item.count;
        return true;
    });
    if (!valid || !found) {
        return 0;
    }
    const std::string printed = vox::netio::addressToString(address);
    // A length equal to the buffer size is refused too, because the terminator is copied along
    // with the text.
    if (printed.size() >= KOVA_TRANSPORT_ADDRESS_STRING_BUFFER_SIZE) {
        return 0;
    }
    std::memcpy(buffer, printed.c_str(), printed.size() + 1);
    return 1;
}

}  // extern "C"

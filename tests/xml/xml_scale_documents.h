/* Documents whose cost must grow with their size only: long chains of type references, many
 * siblings, many members or enumerators, long QoS inheritance chains. Built at run time by the
 * scale tests and by the bench program that measures them (bench/xml_scale.cpp). */
#ifndef redevadi_tests_xml_scale_documents_h
#define redevadi_tests_xml_scale_documents_h

#include <string>

namespace xmlscale {

enum class Chain {
    MemberForward,   // S0 holds S1 holds ... (each type defined before the one it holds)
    MemberBackward,  // each type holds the one defined just before it
    BaseForward,     // S0 derives from S1 derives from ...
    BaseBackward,
    TypedefForward,  // T0 is T1 is ... is long
    TypedefBackward,
};

inline std::string typeName(char prefix, int i)
{
    return std::string(1, prefix) + std::to_string(i);
}

// A chain of `length` types, each referring to the next one down (the last holds a long), and a
// struct Top holding the head of the chain.
inline std::string chainDocument(Chain kind, int length)
{
    std::string body;
    body.reserve(static_cast<std::size_t>(length) * 96);
    const bool forward = kind == Chain::MemberForward || kind == Chain::BaseForward || kind == Chain::TypedefForward;
    for (int n = 0; n < length; ++n) {
        // Forward: element n refers to n+1 (defined later); backward: element n refers to n-1.
        const int i = n;
        const bool last = forward ? i == length - 1 : i == 0;
        const std::string self = typeName(kind == Chain::TypedefForward || kind == Chain::TypedefBackward ? 'T' : 'S', i);
        const std::string next = typeName(self[0], forward ? i + 1 : i - 1);
        switch (kind) {
        case Chain::MemberForward:
        case Chain::MemberBackward:
            body += "<struct name=\"" + self + "\">" +
                    (last ? std::string("<member name=\"v\" type=\"long\"/>")
                          : "<member name=\"m\" type=\"nonBasic\" nonBasicTypeName=\"" + next + "\"/>") +
                    "</struct>\n";
            break;
        case Chain::BaseForward:
        case Chain::BaseBackward:
            body += "<struct name=\"" + self + "\"" + (last ? std::string() : " baseType=\"" + next + "\"") +
                    "><member name=\"m" + std::to_string(i) + "\" type=\"long\"/></struct>\n";
            break;
        case Chain::TypedefForward:
        case Chain::TypedefBackward:
            body += "<typedef name=\"" + self + "\"" +
                    (last ? std::string(" type=\"long\"")
                          : " type=\"nonBasic\" nonBasicTypeName=\"" + next + "\"") +
                    "/>\n";
            break;
        }
    }
    // Top holds the head of the chain.
    const char prefix = kind == Chain::TypedefForward || kind == Chain::TypedefBackward ? 'T' : 'S';
    body += "<struct name=\"Top\"><member name=\"head\" type=\"nonBasic\" nonBasicTypeName=\"" +
            typeName(prefix, forward ? 0 : length - 1) + "\"/></struct>\n";
    return "<types>\n" + body + "</types>\n";
}

// One struct with `count` long members.
inline std::string wideStructDocument(int count)
{
    std::string body = "<types><struct name=\"Wide\">\n";
    body.reserve(static_cast<std::size_t>(count) * 48 + 64);
    for (int i = 0; i < count; ++i) {
        body += "<member name=\"m" + std::to_string(i) + "\" type=\"long\"/>\n";
    }
    return body + "</struct></types>\n";
}

// One enum with `count` enumerators.
inline std::string wideEnumDocument(int count)
{
    std::string body = "<types><enum name=\"Wide\">\n";
    body.reserve(static_cast<std::size_t>(count) * 40 + 64);
    for (int i = 0; i < count; ++i) {
        body += "<enumerator name=\"e" + std::to_string(i) + "\"/>\n";
    }
    return body + "</enum></types>\n";
}

// One union with `count` cases, one label each.
inline std::string wideUnionDocument(int count)
{
    std::string body = "<types><union name=\"Wide\"><discriminator type=\"long\"/>\n";
    body.reserve(static_cast<std::size_t>(count) * 96 + 96);
    for (int i = 0; i < count; ++i) {
        body += "<case><caseDiscriminator value=\"" + std::to_string(i) + "\"/><member name=\"m" + std::to_string(i) +
                "\" type=\"long\"/></case>\n";
    }
    return body + "</union></types>\n";
}

// One QoS library with `count` sibling profiles.
inline std::string siblingProfilesDocument(int count)
{
    std::string body = "<dds><qos_library name=\"L\">\n";
    body.reserve(static_cast<std::size_t>(count) * 32 + 64);
    for (int i = 0; i < count; ++i) {
        body += "<qos_profile name=\"P" + std::to_string(i) + "\"/>\n";
    }
    return body + "</qos_library></dds>\n";
}

// Profiles P0 .. P(length-1), each deriving from the one before; P0 sets the writer's history
// depth to 7.
inline std::string profileChainDocument(int length)
{
    std::string body = "<dds><qos_library name=\"L\">\n";
    body += "<qos_profile name=\"P0\"><datawriter_qos><history><kind>KEEP_LAST_HISTORY_QOS</kind>"
            "<depth>7</depth></history></datawriter_qos></qos_profile>\n";
    for (int i = 1; i < length; ++i) {
        body += "<qos_profile name=\"P" + std::to_string(i) + "\" base_name=\"P" + std::to_string(i - 1) + "\"/>\n";
    }
    return body + "</qos_library></dds>\n";
}

}  // namespace xmlscale

#endif

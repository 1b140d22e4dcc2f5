// Loads one of the scale documents of tests/xml/xml_scale_documents.h and prints how long it took;
// run under /usr/bin/time -v for the peak memory (figures in bench/README.md):
//   xml_scale <member-forward|member-backward|base-forward|base-backward|typedef-forward|
//              typedef-backward|struct|enum|union|profiles|profile-chain> <size>
// Type documents go through DDS_TypeCodeFactory_create_tc_from_xml_file; profile documents are
// loaded and reloaded by a QoS provider.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "redevadi/common/dds_c_string.h"
#include "redevadi/common/dds_c_string_sequences.h"
#include "redevadi/provider/dds_c_qos_provider.h"
#include "redevadi/publication/dds_c_datawriter_qos.h"
#include "redevadi/typecode/dds_c_typecode_factory.h"
#include "redevadi/typecode/dds_c_typecode_xml.h"
#include "xml_scale_documents.h"

namespace {

// Puts the document in a temporary file because the factory call reads from a path, then asks for
// the type named typeName. The result says whether the run could be carried out: a refused type is
// printed as such and still returns 0, while 2 means the document never reached the factory.
int loadTypes(const std::string &text, const char *typeName)
{
    // mkstemp replaces the six X characters in place with the name it chose, so this has to be a
    // writable array, and the later uses of path see the real file name.
    char path[] = "/tmp/vox_xml_scale_XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        std::fprintf(stderr, "cannot write the document\n");
        return 2;
    }
    ::close(fd);
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_tc_from_xml_file(factory, path, typeName, nullptr, 255, 100, &ex);
    std::printf("type %s: %s\n", typeName, tc != nullptr ? "made" : "refused");
    // Only a type that was made is handed back, to the same factory that created it.
    if (tc != nullptr) {
        DDS_TypeCodeFactory_delete_tc(factory, tc, nullptr);
    }
    std::remove(path);
    return 0;
}

// Hands the document over in memory, as a string profile in the provider's policy, so no file is
// involved. The load, lookup and reload codes are printed but not returned; only a provider that
// cannot be created gives 2.
int loadProfiles(const std::string &text, const char *profile)
{
    ::setenv("KOVA_LOAD_BUILTIN_QOS_PROFILES", "0", 1);
    DDS_ProfileQosPolicy policy;
    DDS_ProfileQosPolicy_initialize(&policy);
    // The three ignore flags are set so that profiles from the machine's own setup do not add to
    // what is measured.
    policy.ignore_user_profile = DDS_BOOLEAN_TRUE;
    policy.ignore_environment_profile = DDS_BOOLEAN_TRUE;
    policy.ignore_resource_profile = DDS_BOOLEAN_TRUE;
    // The slot must exist before the next line takes a reference to element 0 and stores a copy of
    // the text there.
    DDS_StringSeq_ensure_length(&policy.string_profile, 1, 1);
    *DDS_StringSeq_get_reference(&policy.string_profile, 0) = DDS_String_dup(text.c_str());
    DDS_QosProvider *provider = DDS_QosProvider_new(&policy);
    if (provider == nullptr) {
        std::fprintf(stderr, "no provider\n");
        return 2;
    }
    const DDS_ReturnCode_t loaded = DDS_QosProvider_load_profilesI(provider, DDS_BOOLEAN_FALSE);
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    // Looks up one profile in library L between load and reload; the printed history depth shows
    // which value the lookup arrived at.
    const DDS_ReturnCode_t got = DDS_QosProvider_get_datawriter_qos_from_profile(provider, &qos, "L", profile, nullptr);
    std::printf("load %d, writer QoS of L::%s %d (history depth %d)\n", static_cast<int>(loaded), profile,
                static_cast<int>(got), static_cast<int>(qos.history.depth));
    DDS_DataWriterQos_finalize(&qos);
    std::printf("reload %d\n", static_cast<int>(DDS_QosProvider_load_profilesI(provider, DDS_BOOLEAN_TRUE)));
    DDS_QosProvider_delete(provider);
    DDS_ProfileQosPolicy_finalize(&policy);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <case> <size>\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    const int size = std::atoi(argv[2]);
    // The clock starts before the document is generated, so the reported time covers building the
    // text as well as loading it, and for profiles the lookup and reload too.
    const auto start = std::chrono::steady_clock::now();
    int rc = 0;
    using xmlscale::Chain;
    const struct {
        const char *name;
        Chain chain;
    } CHAINS[] = {{"member-forward", Chain::MemberForward},   {"member-backward", Chain::MemberBackward},
                  {"base-forward", Chain::BaseForward},       {"base-backward", Chain::BaseBackward},
                  {"typedef-forward", Chain::TypedefForward}, {"typedef-backward", Chain::TypedefBackward}};
    bool known = false;
    // Declared outside the branches because the final line reports its size.
    std::string text;
    // The names in the table differ, so at most one row runs, and none of them equals a case
    // tested below.
    for (const auto &c : CHAINS) {
        if (kind == c.name) {
            known = true;
            text = xmlscale::chainDocument(c.chain, size);
            rc = loadTypes(text, "Top");
        }
    }
    if (kind == "struct" || kind == "enum" || kind == "union") {
        known = true;
        text = kind == "struct" ? xmlscale::wideStructDocument(size)
               : kind == "enum" ? xmlscale::wideEnumDocument(size)
                                : xmlscale::wideUnionDocument(size);
        rc = loadTypes(text, "Wide");
    } else if (kind == "profiles") {
        known = true;
        text = xmlscale::siblingProfilesDocument(size);
        // Asks for the profile with index size - 1: a size of 1000 looks up P999.
        rc = loadProfiles(text, ("P" + std::to_string(size - 1)).c_str());
    } else if (kind == "profile-chain") {
        known = true;
        text = xmlscale::profileChainDocument(size);
        rc = loadProfiles(text, ("P" + std::to_string(size - 1)).c_str());
    }
    // Reached without any load having run, so an unknown case ends with 2 and prints no timing
    // line.
    if (!known) {
        std::fprintf(stderr, "unknown case %s\n", kind.c_str());
        return 2;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s %d: %zu bytes, %.3f s\n", kind.c_str(), size, text.size(), seconds);
    return rc;
}

/*
 * Provides the life cycle, comparison, consistency check and XML output of the logging policy. The
 * numeric settings are plain values, while output_file and output_file_suffix are heap strings
 * owned by the policy, so it must be initialized before it is copied into or finalized. Three
 * tables pair the enumeration values with their texts, and saving uses them to write names instead
 * of numbers. Saving also relies on the comparison to leave out a policy that does not differ from
 * its base.
 */
#include "redevadi/qos/dds_c_qos_logging.h"

#include <cstring>

#include "qos/qos_policy_impl.hpp"
#include "redevadi/common/dds_c_string.h"

using namespace redevadi::qos;

extern "C" {

// From ERROR on, each value holds all bits of the row before it plus one more, such as 0x7 = 0x3 |
// 0x4. The lookup still needs an exact match. The array size must follow the number of rows, as a
// size that is too large adds rows with value 0 and a null text.
const struct DDS_LoggingQosPolicyStringMapping DDS_LoggingQosPolicy_g_VerbosityStringMapping[6] = {
    {0, "SILENT"}, {0x3, "ERROR"}, {0x7, "WARNING"}, {0xF, "LOCAL"}, {0x1F, "REMOTE"}, {0x3F, "ALL"},
};
const struct DDS_LoggingQosPolicyStringMapping DDS_LoggingQosPolicy_g_CategoryStringMapping[9] = {
    {0, "PLATFORM"}, {1, "COMMUNICATION"}, {2, "DATABASE"}, {3, "ENTITIES"}, {4, "API"},
    {5, "DISCOVERY"}, {6, "SECURITY"},     {7, "USER"},     {8, "ALL"},
};
// The timestamped formats differ from their plain forms in bit 0x100 alone: 0x3412 and 0x3512,
// 0x3E16 and 0x3F16. A combination of bits that is not listed has no text.
const struct DDS_LoggingQosPolicyStringMapping DDS_LoggingQosPolicy_g_PrintFormatStringMapping[7] = {
    {0x3412, "DEFAULT"}, {0x3512, "TIMESTAMPED"}, {0x3E16, "VERBOSE"}, {0x3F16, "VERBOSE_TIMESTAMPED"},
    {0x366F, "DEBUG"},   {0x11, "MINIMAL"},       {0x3F7F, "MAXIMAL"},
};

}  // extern "C"

namespace {

// Searches a table from the top for an exact value; the template takes the row count from the
// array type, so callers pass no length. In the verbosity table 0x7 gives "WARNING", while 0x5
// gives null.
template <std::size_t N>
const char *mappingText(const DDS_LoggingQosPolicyStringMapping (&table)[N], DDS_Long value)
{
    for (const auto &row : table) {
        if (row.value == value) {
            return row.text;
        }
    }
    return nullptr;
}

// The pointer test also makes two null texts equal. Null and "" count as different here, unlike in
// isEmpty.
bool sameText(const char *left, const char *right)
{
    if (left == right) {
        return true;
    }
    return left != nullptr && right != nullptr && std::strcmp(left, right) == 0;
}

bool isEmpty(const char *text) { return text == nullptr || text[0] == '\0'; }

}  // namespace

extern "C" {

// Sets defaults without freeing anything, so it is meant for a policy that holds no strings yet.
// With both limits unlimited and no suffix, the result passes the consistency check.
void DDS_LoggingQosPolicy_initialize(struct DDS_LoggingQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    self->verbosity = DDS_LOGGING_VERBOSITY_DEFAULT;
    self->category = DDS_LOGGING_CATEGORY_DEFAULT;
    self->print_format = DDS_LOGGING_PRINT_FORMAT_DEFAULT;
    self->output_file = nullptr;
    self->output_file_suffix = nullptr;
    self->max_bytes_per_file = DDS_LENGTH_UNLIMITED;
    self->max_files = DDS_LENGTH_UNLIMITED;
}

void DDS_LoggingQosPolicy_finalize(struct DDS_LoggingQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    // Each pointer is reset after its free, so a second finalize does not release the strings
    // again.
    DDS_String_free(self->output_file);
    self->output_file = nullptr;
    DDS_String_free(self->output_file_suffix);
    self->output_file_suffix = nullptr;
}

// Copies into an initialized policy, reusing or replacing its strings. On a failed string copy it
// returns null and leaves self partly updated: if the suffix fails, the enumerations and
// output_file are already new, while the two limits are still old.
struct DDS_LoggingQosPolicy *DDS_LoggingQosPolicy_copy(struct DDS_LoggingQosPolicy *self,
                                                       const struct DDS_LoggingQosPolicy *source)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (source == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "from");
        return nullptr;
    }
    // Returning early keeps DDS_String_replace from getting the same string as both target and
    // source.
    if (self == source) {
        return self;
    }
    self->verbosity = source->verbosity;
    self->category = source->category;
    self->print_format = source->print_format;
    // DDS_String_replace gives NULL both for a NULL source and for a failed copy.
    if (DDS_String_replace(&self->output_file, source->output_file) == nullptr && source->output_file != nullptr) {
        return nullptr;
    }
    if (DDS_String_replace(&self->output_file_suffix, source->output_file_suffix) == nullptr &&
        source->output_file_suffix != nullptr) {
        return nullptr;
    }
    self->max_bytes_per_file = source->max_bytes_per_file;
    self->max_files = source->max_files;
    return self;
}

DDS_Boolean DDS_LoggingQosPolicy_equals(const struct DDS_LoggingQosPolicy *left,
                                        const struct DDS_LoggingQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        // Two null policies are equal; a null one never equals a real one.
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    const bool equal = left->verbosity == right->verbosity && left->print_format == right->print_format &&
                       left->category == right->category && sameText(left->output_file, right->output_file) &&
                       sameText(left->output_file_suffix, right->output_file_suffix) &&
                       left->max_bytes_per_file == right->max_bytes_per_file && left->max_files == right->max_files;
    return equal ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Checks the limits on file size and file count together with the file names, and logs the first
// conflict found. The enumeration fields are not examined.
DDS_Boolean DDS_LoggingQosPolicy_is_consistent(const struct DDS_LoggingQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    // Handles the case without a size limit. Only DDS_LENGTH_UNLIMITED is accepted below 1, so a
    // value of 0 is rejected.
    if (self->max_bytes_per_file < 1) {
        if (self->max_bytes_per_file != DDS_LENGTH_UNLIMITED) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s,
                             "logging.max_bytes_per_file");
            return DDS_BOOLEAN_FALSE;
        }
        // Without a size limit per file, a limit on the number of files is a conflict, and so is a
        // suffix in the check after it.
        if (self->max_files != DDS_LENGTH_UNLIMITED) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICIES_ss,
                             "logging.max_bytes_per_file", "logging.max_files");
            return DDS_BOOLEAN_FALSE;
        }
        if (!isEmpty(self->output_file_suffix)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICIES_ss, "logging.max_bytes_per_file",
                             "logging.output_file_suffix");
            return DDS_BOOLEAN_FALSE;
        }
        return DDS_BOOLEAN_TRUE;
    }
    // A size limit needs a file to apply to: max_bytes_per_file = 1000 with a null or empty
    // output_file is inconsistent.
    if (isEmpty(self->output_file)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICIES_ss,
                         "logging.max_bytes_per_file", "logging.output_file");
        return DDS_BOOLEAN_FALSE;
    }
    // With a size limit set, max_files may be 1 or more, or unlimited; 0 is rejected.
    if (self->max_files < 1 && self->max_files != DDS_LENGTH_UNLIMITED) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s, "logging.max_files");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Writes the policy as a "logging" block. Nothing is written if the save has already failed or if
// the policy equals its base, so no empty block appears.
void DDS_LoggingQoSPolicy_save(const struct DDS_LoggingQosPolicy *self, const struct DDS_LoggingQosPolicy *base,
                               struct VOXXMLSaveContext *context)
{
    if (saveFailed(context) || self == nullptr || (base != nullptr && DDS_LoggingQosPolicy_equals(self, base))) {
        return;
    }
    // Enumerations are written as their texts, compared with the base's texts; a value without a
    // text writes nothing (DDS_XMLHelper_save_string skips NULL) and does not fail the save.
    auto baseText = [base](const auto &table, DDS_Long DDS_LoggingQosPolicy::*field) -> const char * {
        // The lambda takes the table by reference to keep its array type, from which mappingText
        // deduces the row count. The member pointer selects the base field to look up.
        return base != nullptr ? mappingText(table, base->*field) : nullptr;
    };
    DDS_XMLHelper_save_tag("logging", DDS_XML_TAG_OPEN_BLOCK, context);
    DDS_XMLHelper_save_string("verbosity", mappingText(DDS_LoggingQosPolicy_g_VerbosityStringMapping, self->verbosity),
                              baseText(DDS_LoggingQosPolicy_g_VerbosityStringMapping, &DDS_LoggingQosPolicy::verbosity),
                              DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_string("category", mappingText(DDS_LoggingQosPolicy_g_CategoryStringMapping, self->category),
                              baseText(DDS_LoggingQosPolicy_g_CategoryStringMapping, &DDS_LoggingQosPolicy::category),
                              DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_string(
            "print_format", mappingText(DDS_LoggingQosPolicy_g_PrintFormatStringMapping, self->print_format),
            baseText(DDS_LoggingQosPolicy_g_PrintFormatStringMapping, &DDS_LoggingQosPolicy::print_format),
            DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_string("output_file", self->output_file, base != nullptr ? base->output_file : nullptr,
                              DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_string("output_file_suffix", self->output_file_suffix,
                              base != nullptr ? base->output_file_suffix : nullptr, DDS_BOOLEAN_FALSE, context);
    // The base limit is passed by address, so that a null pointer can stand for having no base;
    // any number could be a real value.
    DDS_XMLHelper_save_long("max_bytes_per_file", self->max_bytes_per_file,
                            base != nullptr ? &base->max_bytes_per_file : nullptr, DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_long("max_files", self->max_files, base != nullptr ? &base->max_files : nullptr,
                            DDS_BOOLEAN_FALSE, context);
    // Closes the block opened above, and has to use the same tag name for the XML to stay well
    // formed.
    DDS_XMLHelper_save_tag("logging", DDS_XML_TAG_CLOSE_BLOCK, context);
}

}  // extern "C"

// QoS provider: loads the profile sources into one tree (builtin documents, the installation
// file, the environment's URL list, the working-directory files, the policy's URLs and strings),
// keeps the default library and profile, and answers the QoS of a profile per entity kind.
#include "provider/dds_c_qos_provider_impl.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/dds_log.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_scope.hpp"
#include "osapi/osapi_utility.h"
#include "redevadi/common/dds_c_product_version.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/common/dds_c_string_sequences.h"
#include "xml/dds_c_xml_builtin_qos.h"
#include "xml/dds_c_xml_typecode.h"

namespace {

constexpr std::size_t ENV_BUFFER_SIZE = 4096;

bool fileOpens(const char *path)
{
    std::FILE *file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    std::fclose(file);
    return true;
}

// The provider's parser, made when it is first needed (a process that never parses a document
// never makes one); NULL when it cannot be made (logged).
DDS_XMLParser *parserOf(DDS_QosProvider *self)
{
    static std::mutex mutex;
    const std::lock_guard<std::mutex> lock(mutex);
    if (self->parser == nullptr) {
        self->parser = DDS_XMLParser_new_w_params(self->profile_policy.ignore_is_default_qos_attribute ? 1 : 0);
        if (self->parser == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_INIT_FAILURE_s, "XML parser");
        }
    }
    return self->parser;
}

// Whether the builtin documents are loaded: yes unless KOVA_LOAD_BUILTIN_QOS_PROFILES (or a file
// of that name) says 0.
bool builtinWanted()
{
    char value[ENV_BUFFER_SIZE];
    const char *setting = VOXOsapi_envVarOrFileGet(value, sizeof(value), "KOVA_LOAD_BUILTIN_QOS_PROFILES", nullptr,
                                                   '.', '.');
    return setting == nullptr || setting[0] != '0';
}

// Parses the builtin documents into *root (they come first: *root is NULL unless a caller loads
// them into a tree of its own).
DDS_ReturnCode_t parseBuiltin(DDS_QosProvider *self, DDS_XMLObject **root)
{
    DDS_XMLObject *tree = DDS_XMLParser_parse_from_string(parserOf(self), nullptr, 0, const_cast<const char **>(DDS_BASELINE_ROOT_XML),
                                                          DDS_BASELINE_ROOT_XML_PIECES, *root);
    if (tree == nullptr ||
        DDS_XMLParser_parse_from_string(parserOf(self), nullptr, 0, const_cast<const char **>(DDS_BUILTIN_XML),
                                        DDS_BUILTIN_XML_PIECES, tree) ==
                nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LOAD_PROFILE_FAILURE);
        if (tree != nullptr && *root == nullptr) {
            DDS_XMLParser_free_dom(parserOf(self), tree);
        }
        return DDS_RETCODE_ERROR;
    }
    *root = tree;
    return DDS_RETCODE_OK;
}

// A tree being loaded: its root, and whether the builtin documents, which come first, still wait
// to be parsed into it. They wait as long as the documents read meanwhile name nothing of theirs
// (texts keeps those documents, in order); a document that may name them, or something that
// reads the whole tree, has them parsed first. A tree of documents that never need them spares
// the process their parsed QoS (about a megabyte).
struct Tree {
    DDS_XMLObject *root = nullptr;
    bool builtinPending = false;
    std::vector<std::string> texts;
};

// Whether `text` holds `mark` (lower case), whatever the case of its letters.
bool holdsNoCase(std::string_view text, std::string_view mark)
{
    if (mark.size() > text.size()) {
        return false;
    }
    for (std::size_t at = 0; at + mark.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < mark.size() &&
               std::tolower(static_cast<unsigned char>(text[at + i])) == static_cast<unsigned char>(mark[i])) {
            ++i;
        }
        if (i == mark.size()) {
            return true;
        }
    }
    return false;
}

// Whether a document can be read before the builtin documents: it cannot name one of their
// libraries or profiles (all their libraries' names hold "Builtin", and a name reaches another
// library's profiles only through that library's name), and nothing can bring in text that does
// (an entity or character reference, an include, a document type, the profile policy's DTD).
bool standsAlone(DDS_QosProvider *self, std::string_view text)
{
    if (DDS_StringSeq_get_length(&self->profile_policy.string_profile_dtd) > 0) {
        return false;
    }
    for (std::string_view mark : {"builtin", "include", "<!doctype", "<!entity", "&"}) {
        if (holdsNoCase(text, mark)) {
            return false;
        }
    }
    return true;
}

// The whole text of a file; false when it cannot be read.
bool readText(const char *path, std::string &text)
{
    std::FILE *file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    const vox::osapi::ScopeExit closeFile([file] { std::fclose(file); });
    char buffer[4096];
    std::size_t got = 0;
    try {
        while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
            text.append(buffer, got);
        }
    } catch (...) {
        return false;
    }
    return std::ferror(file) == 0;
}

// A new tree of the builtin documents followed by the documents of `texts`, read again in their
// order: the tree those documents and the builtin documents give when read in the usual order.
// NULL when a parse fails (logged).
DDS_XMLObject *treeWithBuiltin(DDS_QosProvider *self, const std::vector<std::string> &texts)
{
    DDS_XMLObject *tree = nullptr;
    if (parseBuiltin(self, &tree) != DDS_RETCODE_OK) {
        return nullptr;
    }
    for (const std::string &text : texts) {
        const char *pieces[] = {text.c_str()};
        if (DDS_XMLParser_parseFromStringProfileDtdAndString(parserOf(self), &self->profile_policy.string_profile_dtd,
                                                             pieces, 1, tree) == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LOAD_PROFILE_FAILURE);
            DDS_XMLParser_free_dom(parserOf(self), tree);
            return nullptr;
        }
    }
    return tree;
}

// Parses the waiting builtin documents of a tree being loaded (no reader holds it yet): they come
// before the documents read so far, which are read again behind them.
DDS_ReturnCode_t parsePendingBuiltin(DDS_QosProvider *self, Tree &tree)
{
    if (!tree.builtinPending) {
        return DDS_RETCODE_OK;
    }
    if (tree.root == nullptr) {
        const DDS_ReturnCode_t rc = parseBuiltin(self, &tree.root);
        if (rc == DDS_RETCODE_OK) {
            tree.builtinPending = false;
        }
        return rc;
    }
    DDS_XMLObject *whole = treeWithBuiltin(self, tree.texts);
    if (whole == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    DDS_XMLParser_free_dom(parserOf(self), tree.root);
    tree.root = whole;
    tree.texts.clear();
    tree.builtinPending = false;
    return DDS_RETCODE_OK;
}

// Before a document joins a tree being loaded: whether it is read while the builtin documents
// keep waiting (then its text goes to the tree's texts once it is in), or after them (parsed
// first when they wait). text: the document's text, NULL when it could not be had.
DDS_ReturnCode_t beforeDocument(DDS_QosProvider *self, Tree &tree, const std::string *text, bool &deferred)
{
    deferred = tree.builtinPending && text != nullptr && standsAlone(self, *text);
    return deferred ? DDS_RETCODE_OK : parsePendingBuiltin(self, tree);
}

// After a document joined a tree being loaded while the builtin documents wait.
DDS_ReturnCode_t keepText(Tree &tree, std::string &&text)
{
    try {
        tree.texts.push_back(std::move(text));
    } catch (...) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_OUT_OF_RESOURCES_s, "profile text");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_RETCODE_OK;
}

}  // namespace

struct DDS_QosProviderDeferred {
    std::vector<std::string> texts;
    std::vector<DDS_XMLObject *> retired;
};

namespace {

DDS_QosProviderDeferred *deferredOf(DDS_QosProvider *self)
{
    if (self->deferred == nullptr) {
        self->deferred = new (std::nothrow) DDS_QosProviderDeferred();
    }
    return self->deferred;
}

// Frees the trees a tree with the builtin documents replaced, with the record.
void releaseDeferred(DDS_QosProvider *self, DDS_QosProviderDeferred *deferred)
{
    if (deferred == nullptr) {
        return;
    }
    for (DDS_XMLObject *tree : deferred->retired) {
        DDS_XMLParser_free_dom(parserOf(self), tree);
    }
    delete deferred;
}

// Serializes the parsing of a provider's waiting builtin documents by the threads that read its
// tree.
std::mutex &builtinParseMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The provider's tree, its builtin documents parsed into it first if they are still waiting;
// NULL when there is none or the builtin documents cannot be parsed (logged). A tree of other
// documents read while they waited is not changed (a reader may hold it): a new tree of the
// builtin documents and those documents read again takes its place, and it stays until the
// profiles are unloaded.
DDS_XMLObject *rootOf(DDS_QosProvider *self)
{
    const std::lock_guard<std::mutex> lock(builtinParseMutex());
    if (self->builtin_unparsed) {
        if (self->root == nullptr) {
            Tree tree{nullptr, true, {}};
            if (parsePendingBuiltin(self, tree) != DDS_RETCODE_OK) {
                return nullptr;
            }
            self->root = tree.root;
        } else {
            DDS_QosProviderDeferred *deferred = deferredOf(self);
            if (deferred == nullptr) {
                DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_OUT_OF_RESOURCES_s, "profile tree");
                return nullptr;
            }
            DDS_XMLObject *whole = treeWithBuiltin(self, deferred->texts);
            if (whole == nullptr) {
                return nullptr;
            }
            try {
                deferred->retired.push_back(self->root);
            } catch (...) {
                DDS_XMLParser_free_dom(parserOf(self), whole);
                DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_OUT_OF_RESOURCES_s, "profile tree");
                return nullptr;
            }
            deferred->texts.clear();
            self->root = whole;
        }
        self->builtin_unparsed = DDS_BOOLEAN_FALSE;
    }
    return self->root;
}

// Whether a name looked up in the tree may lead into a builtin document: a path that may pass
// through one of their libraries (a look-up from a library also tries the root).
bool mayNameBuiltin(const char *name)
{
    return name == nullptr || holdsNoCase(name, "builtin");
}

// The tree in which `name` (and `other`, looked up from what name gives) are looked up (see
// DDS_QosProvider_get_xml_root_for_nameI).
DDS_XMLObject *rootForName(DDS_QosProvider *self, const char *name, const char *other = "")
{
    {
        const std::lock_guard<std::mutex> lock(builtinParseMutex());
        if (self->builtin_unparsed && self->root != nullptr && !mayNameBuiltin(name) && !mayNameBuiltin(other)) {
            return self->root;
        }
    }
    return rootOf(self);
}

// Runs a load into the provider's own tree, its waiting builtin documents parsed first.
template <typename Load>
DDS_ReturnCode_t loadIntoProvider(DDS_QosProvider *self, Load &&load)
{
    if (rootOf(self) == nullptr && DDS_QosProvider_holds_unparsed_builtin_onlyI(self)) {
        return DDS_RETCODE_ERROR;
    }
    Tree tree{self->root, false, {}};
    const DDS_ReturnCode_t rc = load(tree);
    self->root = tree.root;
    return rc;
}

// Parses one file into the tree being built.
DDS_ReturnCode_t loadFile(DDS_QosProvider *self, Tree &tree, const char *path)
{
    std::string text;
    const bool haveText = tree.builtinPending && readText(path, text);
    bool deferred = false;
    const DDS_ReturnCode_t parsed = beforeDocument(self, tree, haveText ? &text : nullptr, deferred);
    if (parsed != DDS_RETCODE_OK) {
        return parsed;
    }
    DDS_XMLObject *grown = DDS_XMLParser_parseFromStringProfileDtdAndFile(
            parserOf(self), &self->profile_policy.string_profile_dtd, path, tree.root);
    if (grown == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LOAD_PROFILE_FILE_FAILURE_s, path);
        return DDS_RETCODE_ERROR;
    }
    tree.root = grown;
    return deferred ? keepText(tree, std::move(text)) : DDS_RETCODE_OK;
}

// One URL of a group: XML text given in place (str://"...") or a file. A file that does not
// open loads nothing and is no error (*found stays as it is); the group decides.
DDS_ReturnCode_t loadUrl(DDS_QosProvider *self, Tree &tree, DDS_Long *found, const char *url)
{
    const char *inPlace = std::strstr(url, "str://\"");
    if (inPlace != nullptr) {
        char *text = DDS_String_dup(inPlace + 7);
        if (text == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_OUT_OF_RESOURCES_s, "url string");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        const vox::osapi::ScopeExit freeText([text] { DDS_String_free(text); });
        VOXOsapiUtility_strTrim(text);
        const std::size_t length = std::strlen(text);
        if (length == 0) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                                     "empty URL");
            return DDS_RETCODE_ERROR;
        }
        if (text[length - 1] != '"') {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_MALFORMED_URL_s, text);
            return DDS_RETCODE_ERROR;
        }
        *found = 1;
        text[length - 1] = '\0';
        std::string kept;
        bool haveText = false;
        if (tree.builtinPending) {
            try {
                kept = text;
                haveText = true;
            } catch (...) {
                haveText = false;
            }
        }
        bool deferred = false;
        const DDS_ReturnCode_t parsed = beforeDocument(self, tree, haveText ? &kept : nullptr, deferred);
        if (parsed != DDS_RETCODE_OK) {
            return parsed;
        }
        const char *pieces[] = {text};
        DDS_XMLObject *grown = DDS_XMLParser_parseFromStringProfileDtdAndString(
                parserOf(self), &self->profile_policy.string_profile_dtd, pieces, 1, tree.root);
        if (grown == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LOAD_PROFILE_FAILURE);
            return DDS_RETCODE_ERROR;
        }
        tree.root = grown;
        return deferred ? keepText(tree, std::move(kept)) : DDS_RETCODE_OK;
    }
    const char *fileMarker = std::strstr(url, "file://");
    const char *path = fileMarker != nullptr ? fileMarker + 7 : url;
    if (path[0] == '\0') {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                                 "empty URL");
        return DDS_RETCODE_ERROR;
    }
    // A quoted path, or one with blanks around it: unquoted and trimmed on a copy.
    char *copy = nullptr;
    const vox::osapi::ScopeExit freeCopy([&copy] { DDS_String_free(copy); });
    const std::size_t pathLength = std::strlen(path);
    if (path[0] == '"' || path[0] == ' ' || path[pathLength - 1] == ' ' || path[pathLength - 1] == '"') {
        copy = DDS_String_dup(path);
        if (copy == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_OUT_OF_RESOURCES_s, "url string");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        VOXOsapiUtility_strTrim(copy);
        char *start = copy[0] == '"' ? copy + 1 : copy;
        std::size_t length = std::strlen(start);
        if (length == 0) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                                     "invalid URL");
            return DDS_RETCODE_ERROR;
        }
        if (start[length - 1] == '"') {
            start[--length] = '\0';
        }
        path = start;
    }
    std::FILE *file = std::fopen(path, "rb");
    if (file == nullptr) {
        DDSLog_messageTemplate(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_OPEN_FILE_TEMPLATE,
                               "%s\n", path);
        return DDS_RETCODE_OK;
    }
    *found = 1;
    if (std::fclose(file) != 0) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_CLOSE_FILE_TEMPLATE, "%s\n", path);
        return DDS_RETCODE_ERROR;
    }
    return loadFile(self, tree, path);
}

// Whether a group's text at `at` starts a new alternative: after blanks, a str:// or file:// URL.
bool startsAlternative(const char *at)
{
    while (*at == ' ' || *at == '\t') {
        ++at;
    }
    return std::strncmp(at, "str://", 6) == 0 || std::strncmp(at, "file://", 7) == 0;
}

// One group of alternatives ("[a|b]" or a single URL): the first one that exists is loaded and
// the rest are not read; when none exists the group fails. An alternative ends only at a '|'
// that a str:// or file:// URL follows, so a '|' inside XML text or a file name stays in it.
DDS_ReturnCode_t loadGroup(DDS_QosProvider *self, Tree &tree, const char *group)
{
    const char *text = group;
    while (*text == ' ' || *text == '\t') {
        ++text;
    }
    std::size_t length = std::strlen(text);
    if (*text == '[') {
        const char *close = std::strrchr(text, ']');
        if (close == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_MALFORMED_URL_s, group);
            return DDS_RETCODE_ERROR;
        }
        ++text;
        length = static_cast<std::size_t>(close - text);
    }
    char *alternatives = DDS_String_alloc(length);
    if (alternatives == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_OUT_OF_RESOURCES_s, "url list");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    const vox::osapi::ScopeExit freeAlternatives([alternatives] { DDS_String_free(alternatives); });
    std::memcpy(alternatives, text, length);
    alternatives[length] = '\0';
    DDS_Long found = 0;
    char *alternative = alternatives;
    while (alternative != nullptr) {
        char *bar = alternative;
        while ((bar = std::strchr(bar, '|')) != nullptr && !startsAlternative(bar + 1)) {
            ++bar;
        }
        if (bar != nullptr) {
            *bar = '\0';
        }
        const DDS_ReturnCode_t rc = loadUrl(self, tree, &found, alternative);
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LOAD_PROFILE_FAILURE);
            return rc;
        }
        if (found != 0) {
            return DDS_RETCODE_OK;
        }
        alternative = bar != nullptr ? bar + 1 : nullptr;
    }
    DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_OPEN_GROUP_PROFILE_FILES_FAILURE_s, group);
    return DDS_RETCODE_ERROR;
}

DDS_ReturnCode_t loadFromResourceDir(DDS_QosProvider *self, Tree &tree)
{
    char home[ENV_BUFFER_SIZE];
    if (VOXOsapi_envVarOrFileGet(home, sizeof(home), "KOVAHOME", nullptr, 0, 0) == nullptr) {
        return DDS_RETCODE_OK;
    }
    DDS_ProductVersion_t version = {0, 0, 0, 0};
    DDS_ProductVersion_get_vaviva_version(&version);
    char versioned[64];
    std::snprintf(versioned, sizeof(versioned), "/resource/qos_profiles_%d.%d.%d/xml", version.major, version.minor,
                  version.release);
    const char *const directories[] = {versioned, "/resource/xml"};
    for (const char *directory : directories) {
        if (std::strlen(home) + std::strlen(directory) + 23 > ENV_BUFFER_SIZE - 1) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_s, "builtin profile path too long");
            return DDS_RETCODE_ERROR;
        }
        char path[ENV_BUFFER_SIZE];
        if (std::snprintf(path, sizeof(path), "%s/%s/%s", home, directory, "KOVA_QOS_PROFILES.xml") < 0) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_SET_TEMPLATE, "%s\n", "profile path");
            return DDS_RETCODE_ERROR;
        }
        if (fileOpens(path)) {
            return loadFile(self, tree, path);
        }
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t loadUrlList(DDS_QosProvider *self, Tree &tree, const char *value);

DDS_ReturnCode_t loadFromEnvironment(DDS_QosProvider *self, Tree &tree)
{
    char value[ENV_BUFFER_SIZE];
    if (VOXOsapi_envVarOrFileGet(value, sizeof(value), "KOVA_QOS_PROFILES", nullptr, 0, 0) == nullptr) {
        return DDS_RETCODE_OK;
    }
    const DDS_ReturnCode_t rc = loadUrlList(self, tree, value);
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LOAD_PROFILE_FAILURE);
    }
    return rc;
}

// A ';'-separated list of groups, each loaded in turn.
DDS_ReturnCode_t loadUrlList(DDS_QosProvider *self, Tree &tree, const char *value)
{
    DDS_StringSeq groups = DDS_SEQUENCE_INITIALIZER;
    DDS_ReturnCode_t rc = DDS_StringSeq_from_delimited_string(&groups, value, ';');
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_COPY_FAILURE_s, "delimited urlListString to urlListSeq");
    }
    // Every piece is a group, an empty one too (a list ending with ';'): it fails as an empty URL.
    for (DDS_Long i = 0; rc == DDS_RETCODE_OK && i < DDS_StringSeq_get_length(&groups); ++i) {
        const char *group = DDS_StringSeq_get(&groups, i);
        rc = loadGroup(self, tree, group != nullptr ? group : "");
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LOAD_PROFILE_FAILURE);
        }
    }
    DDS_StringSeq_finalize(&groups);
    return rc;
}

DDS_ReturnCode_t loadFromCurrentDir(DDS_QosProvider *self, Tree &tree)
{
    for (const char *name : {"KOVA_QOS_PROFILES.xml", "USER_QOS_PROFILES.xml"}) {
        if (fileOpens(name)) {
            const DDS_ReturnCode_t rc = loadFile(self, tree, name);
            if (rc != DDS_RETCODE_OK) {
                return rc;
            }
        }
    }
    return DDS_RETCODE_OK;
}

// The strings of a sequence, parsed as one document.
DDS_ReturnCode_t loadStrings(DDS_QosProvider *self, Tree &tree, DDS_StringSeq *strings)
{
    const DDS_Long count = DDS_StringSeq_get_length(strings);
    if (count <= 0) {
        return DDS_RETCODE_OK;
    }
    // The pieces are read as one text, which is what is kept when the builtin documents wait.
    std::string text;
    bool haveText = false;
    if (tree.builtinPending) {
        try {
            for (DDS_Long i = 0; i < count; ++i) {
                const char *piece = DDS_StringSeq_get(strings, i);
                text += piece != nullptr ? piece : "";
            }
            haveText = true;
        } catch (...) {
            haveText = false;
        }
    }
    bool deferred = false;
    const DDS_ReturnCode_t parsed = beforeDocument(self, tree, haveText ? &text : nullptr, deferred);
    if (parsed != DDS_RETCODE_OK) {
        return parsed;
    }
    DDS_XMLObject *grown = DDS_XMLParser_parseFromStringProfileDtdAndString(
            parserOf(self), &self->profile_policy.string_profile_dtd,
            const_cast<const char **>(DDS_StringSeq_get_contiguous_buffer(strings)), count, tree.root);
    if (grown == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LOAD_PROFILE_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    tree.root = grown;
    return deferred ? keepText(tree, std::move(text)) : DDS_RETCODE_OK;
}

/* Loads each URL group of `urls` into `tree`, in order; the first failure is logged and ends it. */
DDS_ReturnCode_t loadUrlGroups(DDS_QosProvider *self, Tree &tree, DDS_StringSeq *urls)
{
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(urls); ++i) {
        const char *group = DDS_StringSeq_get(urls, i);
        const DDS_ReturnCode_t rc = loadGroup(self, tree, group != nullptr ? group : "");
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LOAD_PROFILE_FAILURE);
            return rc;
        }
    }
    return DDS_RETCODE_OK;
}

// The policy's URL groups, then its strings; a failure of either is reported here too, after the
// loader's own line.
DDS_ReturnCode_t loadFromPolicy(DDS_QosProvider *self, Tree &tree)
{
    DDS_ReturnCode_t rc = loadUrlGroups(self, tree, &self->profile_policy.url_profile);
    if (rc == DDS_RETCODE_OK) {
        rc = loadStrings(self, tree, &self->profile_policy.string_profile);
    }
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LOAD_PROFILE_FAILURE);
    }
    return rc;
}

// The profiles loaded for a call on `self`: OK, or the return code, logged.
DDS_ReturnCode_t loadForCall(const char *function, DDS_QosProvider *self)
{
    if (self == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_QosProvider_load_profilesI(self, DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LOAD_PROFILE_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

bool replaceString(char **slot, const char *value, const char *what)
{
    DDS_String_free(*slot);
    *slot = nullptr;
    if (value == nullptr) {
        return true;
    }
    *slot = DDS_String_dup(value);
    if (*slot == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_OUT_OF_RESOURCES_s, what);
        return false;
    }
    return true;
}

bool isQosLibraryChildTag(const char *tag)
{
    static const char *const TAGS[] = {"writer_qos",  "datawriter_qos", "reader_qos",      "datareader_qos",
                                       "publisher_qos", "subscriber_qos", "topic_qos",     "participant_qos",
                                       "domain_participant_qos", "participant_factory_qos", "qos_profile"};
    for (const char *candidate : TAGS) {
        if (std::strcmp(tag, candidate) == 0) {
            return true;
        }
    }
    return false;
}

bool isTypeTag(const char *tag)
{
    static const char *const TAGS[] = {"struct", "union", "enum", "valuetype", "typedef", "sparse_valuetype"};
    for (const char *candidate : TAGS) {
        if (std::strcmp(tag, candidate) == 0) {
            return true;
        }
    }
    return false;
}

// After a load: keep the chosen defaults that still exist, else take the document's.
DDS_ReturnCode_t updateDefaults(DDS_QosProvider *self)
{
    const bool keepProfile = self->default_profile_library_name != nullptr && self->default_profile_name != nullptr &&
                             DDS_QosProvider_lookup_objectI(self, self->default_profile_library_name,
                                                            self->default_profile_name) != nullptr;
    DDS_XMLObject *marked = DDS_QosProvider_get_default_qos_profileI(self);
    const char *markedLibrary = marked != nullptr && marked->parent != nullptr ? marked->parent->name : nullptr;
    if (!keepProfile) {
        if (!replaceString(&self->default_profile_library_name, marked != nullptr ? markedLibrary : nullptr,
                           "library name") ||
            !replaceString(&self->default_profile_name, marked != nullptr ? marked->name : nullptr, "profile name")) {
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
    }
    const bool keepLibrary = self->default_library_name != nullptr &&
                             DDS_QosProvider_lookup_libraryI(self, self->default_library_name) != nullptr;
    if (!keepLibrary && !replaceString(&self->default_library_name, markedLibrary, "library name")) {
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_RETCODE_OK;
}

// What a kind's query logs when the names it was given (not both) designate nothing; the data
// writer's query logs only what the look-up itself logs.
const char *KIND_NOT_FOUND[DDS_XML_QOS_KIND_COUNT] = {
        "Domain Participant XML QoS profile", "Topic XML QoS profile", "Publisher XML QoS profile",
        "Subscriber XML QoS profile",         nullptr,                 "DataReader XML QoS profile",
        "Domain Participant Factory XML QoS profile"};

}  // namespace

extern "C" {

DDS_Boolean DDS_QosProvider_initialize(DDS_QosProvider *self, const struct DDS_ProfileQosPolicy *profile)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    std::memset(static_cast<void *>(self), 0, sizeof(*self));
    DDS_ProfileQosPolicy_initialize(&self->profile_policy);
    if (profile != nullptr && DDS_ProfileQosPolicy_copy(&self->profile_policy, profile) == nullptr) {
        DDS_ProfileQosPolicy_finalize(&self->profile_policy);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_QosProvider_finalize(DDS_QosProvider *self)
{
    if (self == nullptr) {
        return;
    }
    DDS_QosProvider_finalize_profilesI(self);
    if (self->parser != nullptr) {
        DDS_XMLParser_delete(self->parser);
        self->parser = nullptr;
    }
    for (char **name : {&self->default_profile_name, &self->default_profile_library_name, &self->default_library_name}) {
        DDS_String_free(*name);
        *name = nullptr;
    }
    DDS_ProfileQosPolicy_finalize(&self->profile_policy);
}

DDS_QosProvider *DDS_QosProvider_new(const struct DDS_ProfileQosPolicy *profile)
{
    DDS_QosProvider *self = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self, DDS_QosProvider)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "allocate DDS_QosProvider");
        return nullptr;
    }
    if (!DDS_QosProvider_initialize(self, profile)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_INIT_FAILURE_s, "DDS_QosProvider");
        VOXOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

void DDS_QosProvider_delete(DDS_QosProvider *self)
{
    if (self == nullptr) {
        return;
    }
    DDS_QosProvider_finalize(self);
    VOXOsapiHeap_freeStructure(self);
}

DDS_ReturnCode_t DDS_QosProvider_finalize_profilesI(DDS_QosProvider *self)
{
    if (self == nullptr) {
        return DDS_RETCODE_OK;
    }
    DDS_XMLObject *root = nullptr;
    DDS_QosProviderDeferred *deferred = nullptr;
    {
        const std::lock_guard<std::mutex> lock(builtinParseMutex());
        root = self->root;
        deferred = self->deferred;
        self->root = nullptr;
        self->builtin_unparsed = DDS_BOOLEAN_FALSE;
        self->deferred = nullptr;
    }
    if (root != nullptr) {
        DDS_XMLParser_free_dom(parserOf(self), root);
    }
    releaseDeferred(self, deferred);
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_QosProvider_are_profiles_loaded(DDS_QosProvider *self)
{
    return self != nullptr && (self->root != nullptr || self->builtin_unparsed) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_QosProvider_holds_unparsed_builtin_onlyI(DDS_QosProvider *self)
{
    if (self == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    const std::lock_guard<std::mutex> lock(builtinParseMutex());
    return self->builtin_unparsed && self->root == nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_XMLObject *DDS_QosProvider_get_xml_root_for_defaultsI(DDS_QosProvider *self)
{
    if (self == nullptr) {
        return nullptr;
    }
    {
        const std::lock_guard<std::mutex> lock(builtinParseMutex());
        if (self->builtin_unparsed) {
            return self->root;
        }
    }
    return rootOf(self);
}

DDS_XMLObject *DDS_QosProvider_get_xml_root_for_nameI(DDS_QosProvider *self, const char *name)
{
    return self != nullptr ? rootForName(self, name) : nullptr;
}

DDS_Boolean DDS_QosProvider_is_type_tagI(const char *tag)
{
    return isTypeTag(tag) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_XMLObject *DDS_QosProvider_get_xml_root(DDS_QosProvider *self)
{
    return self != nullptr ? rootOf(self) : nullptr;
}

struct DDS_XMLParser *DDS_QosProvider_get_xml_parser(DDS_QosProvider *self)
{
    return self != nullptr ? parserOf(self) : nullptr;
}

DDS_ReturnCode_t DDS_QosProvider_load_profilesI(DDS_QosProvider *self, DDS_Boolean reload)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!reload && DDS_QosProvider_are_profiles_loaded(self)) {
        return DDS_RETCODE_OK;
    }
    // The sources are read into a new tree, which replaces the tree loaded before once it is
    // complete. A load that fails, or in which no source gives anything, leaves the provider
    // unloaded: the next operation that needs profiles reads every source again.
    Tree fresh;
    fresh.builtinPending = builtinWanted();
    DDS_ReturnCode_t rc = DDS_RETCODE_OK;
    if (!self->profile_policy.ignore_resource_profile) {
        rc = loadFromResourceDir(self, fresh);
    }
    if (rc == DDS_RETCODE_OK && !self->profile_policy.ignore_environment_profile) {
        rc = loadFromEnvironment(self, fresh);
    }
    if (rc == DDS_RETCODE_OK && !self->profile_policy.ignore_user_profile) {
        rc = loadFromCurrentDir(self, fresh);
    }
    if (rc == DDS_RETCODE_OK) {
        rc = loadFromPolicy(self, fresh);
    }
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LOAD_PROFILE_FAILURE);
        if (fresh.root != nullptr) {
            DDS_XMLParser_free_dom(parserOf(self), fresh.root);
        }
        DDS_QosProvider_finalize_profilesI(self);
        return rc;
    }
    if (fresh.root == nullptr && !fresh.builtinPending) {
        DDS_QosProvider_finalize_profilesI(self);
        return DDS_RETCODE_OK;
    }
    DDS_QosProviderDeferred *freshDeferred = nullptr;
    if (fresh.builtinPending && !fresh.texts.empty()) {
        freshDeferred = new (std::nothrow) DDS_QosProviderDeferred();
        if (freshDeferred == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_OUT_OF_RESOURCES_s, "profile texts");
            DDS_XMLParser_free_dom(parserOf(self), fresh.root);
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        freshDeferred->texts = std::move(fresh.texts);
    }
    DDS_XMLObject *old = nullptr;
    DDS_QosProviderDeferred *oldDeferred = nullptr;
    {
        const std::lock_guard<std::mutex> lock(builtinParseMutex());
        old = self->root;
        oldDeferred = self->deferred;
        self->root = fresh.root;
        self->builtin_unparsed = fresh.builtinPending ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        self->deferred = freshDeferred;
    }
    rc = updateDefaults(self);
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "update default profile");
        // The new tree (its builtin documents possibly parsed meanwhile) goes with the old one.
        DDS_QosProvider_finalize_profilesI(self);
    }
    if (old != nullptr) {
        DDS_XMLParser_free_dom(parserOf(self), old);
    }
    releaseDeferred(self, oldDeferred);
    return rc;
}

DDS_XMLObject *DDS_QosProvider_get_default_qos_profileI(DDS_QosProvider *self)
{
    if (self == nullptr || self->profile_policy.ignore_is_default_qos_attribute) {
        return nullptr;
    }
    DDS_XMLObject *root = DDS_QosProvider_get_xml_root_for_defaultsI(self);
    return root != nullptr ? DDS_XMLDds_get_default_qos_profile(reinterpret_cast<DDS_XMLDds *>(root)) : nullptr;
}

DDS_XMLObject *DDS_QosProvider_lookup_libraryI(DDS_QosProvider *self, const char *library_name)
{
    DDS_XMLObject *root = self != nullptr && library_name != nullptr ? rootForName(self, library_name) : nullptr;
    if (root == nullptr) {
        return nullptr;
    }
    DDS_XMLObject *library = DDS_XMLObject_lookup(root, library_name);
    return library != nullptr && std::strcmp(library->tagName, "qos_library") == 0 ? library : nullptr;
}

DDS_XMLObject *DDS_QosProvider_lookup_objectI(DDS_QosProvider *self, const char *library_name,
                                              const char *object_name)
{
    DDS_XMLObject *root =
            self != nullptr && library_name != nullptr && object_name != nullptr ? rootForName(self, library_name, object_name)
                                                                                 : nullptr;
    if (root == nullptr) {
        return nullptr;
    }
    DDS_XMLObject *library = DDS_XMLObject_lookup(root, library_name);
    if (library == nullptr) {
        return nullptr;
    }
    DDS_XMLObject *object = DDS_XMLObject_lookup(library, object_name);
    if (object == nullptr) {
        return nullptr;
    }
    if (std::strcmp(library->tagName, "type_library") == 0 || std::strcmp(library->tagName, "types") == 0) {
        return isTypeTag(object->tagName) ? object : nullptr;
    }
    if (std::strcmp(library->tagName, "qos_library") == 0) {
        return isQosLibraryChildTag(object->tagName) ? object : nullptr;
    }
    return nullptr;
}

DDS_ReturnCode_t DDS_QosProvider_set_default_library(DDS_QosProvider *self, const char *library_name)
{
    const DDS_ReturnCode_t loaded = loadForCall(__func__, self);
    if (loaded != DDS_RETCODE_OK) {
        return loaded;
    }
    if (library_name == nullptr) {
        replaceString(&self->default_library_name, nullptr, "library name");
        return DDS_RETCODE_OK;
    }
    if (DDS_QosProvider_lookup_libraryI(self, library_name) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LIBRARY_NOT_FOUND_s, library_name);
        return DDS_RETCODE_ERROR;
    }
    return replaceString(&self->default_library_name, library_name, "library name") ? DDS_RETCODE_OK
                                                                                     : DDS_RETCODE_OUT_OF_RESOURCES;
}

DDS_ReturnCode_t DDS_QosProvider_set_default_profile(DDS_QosProvider *self, const char *library_name,
                                                     const char *profile_name)
{
    const DDS_ReturnCode_t loaded = loadForCall(__func__, self);
    if (loaded != DDS_RETCODE_OK) {
        return loaded;
    }
    if (profile_name == nullptr) {
        replaceString(&self->default_profile_library_name, nullptr, "library name");
        replaceString(&self->default_profile_name, nullptr, "profile name");
        return DDS_RETCODE_OK;
    }
    if (library_name == nullptr) {
        library_name = self->default_library_name;
        if (library_name == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_NOT_FOUND_s, "library");
            return DDS_RETCODE_ERROR;
        }
    }
    if (DDS_QosProvider_lookup_objectI(self, library_name, profile_name) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_PROFILE_NOT_FOUND_ss, library_name, profile_name);
        return DDS_RETCODE_ERROR;
    }
    // The library name may be the stored default library: copy before anything is freed.
    char *library = DDS_String_dup(library_name);
    if (library == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_OUT_OF_RESOURCES_s, "library name");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    DDS_String_free(self->default_profile_library_name);
    self->default_profile_library_name = library;
    return replaceString(&self->default_profile_name, profile_name, "profile name") ? DDS_RETCODE_OK
                                                                                     : DDS_RETCODE_OUT_OF_RESOURCES;
}

const char *DDS_QosProvider_get_default_library(DDS_QosProvider *self)
{
    return self != nullptr ? self->default_library_name : nullptr;
}

const char *DDS_QosProvider_get_default_profile(DDS_QosProvider *self)
{
    return self != nullptr ? self->default_profile_name : nullptr;
}

const char *DDS_QosProvider_get_default_profile_library(DDS_QosProvider *self)
{
    return self != nullptr ? self->default_profile_library_name : nullptr;
}

struct DDS_ProfileQosPolicy *DDS_QosProvider_get_profile_qos(DDS_QosProvider *self, struct DDS_ProfileQosPolicy *out)
{
    if (self == nullptr || out == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "out");
        return nullptr;
    }
    return DDS_ProfileQosPolicy_copy(out, &self->profile_policy);
}

struct DDS_ProfileQosPolicy *DDS_QosProvider_set_profile_qos(DDS_QosProvider *self,
                                                            const struct DDS_ProfileQosPolicy *policy)
{
    if (self == nullptr || policy == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "policy");
        return nullptr;
    }
    if (DDS_ProfileQosPolicy_copy(&self->profile_policy, policy) == nullptr) {
        return nullptr;
    }
    // The parser drops the default marks of what it reads while the policy says to ignore them:
    // it follows the policy from the next parse on (a reload), in either direction.
    if (self->parser != nullptr) {
        self->parser->ignore_is_default_qos_attribute = policy->ignore_is_default_qos_attribute ? 1 : 0;
    }
    return &self->profile_policy;
}

}  // extern "C"

namespace {

/* The element a library and profile name designate once the defaults are applied, or NULL; what
 * is missing is logged for `function`. */
DDS_XMLObject *lookupObjectFromProfile(const char *function, DDS_QosProvider *self, const char *library_name,
                                       const char *profile_name)
{
    if (DDS_QosProvider_load_profilesI(self, DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LOAD_PROFILE_FAILURE);
        return nullptr;
    }
    if (profile_name == nullptr) {
        profile_name = self->default_profile_name;
        library_name = self->default_profile_library_name;
        if (profile_name == nullptr) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_NOT_FOUND_s, "profile");
            return nullptr;
        }
    }
    if (library_name == nullptr) {
        library_name = self->default_library_name;
        if (library_name == nullptr) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_NOT_FOUND_s, "library");
            return nullptr;
        }
    }
    DDS_XMLObject *object = DDS_QosProvider_lookup_objectI(self, library_name, profile_name);
    if (object == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_PROFILE_NOT_FOUND_ss, library_name,
                            profile_name);
    }
    return object;
}

}  // namespace

extern "C" {

DDS_XMLObject *DDS_QosProvider_lookup_object_from_profileI(DDS_QosProvider *self, const char *library_name,
                                                           const char *profile_name)
{
    return lookupObjectFromProfile(__func__, self, library_name, profile_name);
}

DDS_ReturnCode_t DDS_QosProvider_get_qos_from_profileI(DDS_QosProvider *self, DDS_XMLQosKind kind,
                                                       struct DDS_XMLQosPayload *qos, const char *library_name,
                                                       const char *profile_name, const char *topic_name)
{
    return redevadi::provider::qosFromProfile(__func__, self, kind, qos, library_name, profile_name, topic_name);
}

}  // extern "C"

DDS_ReturnCode_t redevadi::provider::qosFromProfile(const char *function, DDS_QosProvider *self, DDS_XMLQosKind kind,
                                                    struct DDS_XMLQosPayload *qos, const char *library_name,
                                                    const char *profile_name, const char *topic_name)
{
    if (self == nullptr || qos == nullptr || static_cast<int>(kind) < 0 || kind >= DDS_XML_QOS_KIND_COUNT) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s,
                            self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The data writer's getter looks the element up itself, under its own name, and logs nothing
    // more when it is not found.
    const bool writer = kind == DDS_XML_DATAWRITER_QOS;
    DDS_XMLObject *object = writer ? lookupObjectFromProfile(function, self, library_name, profile_name)
                                   : DDS_QosProvider_lookup_object_from_profileI(self, library_name, profile_name);
    if (object == nullptr) {
        if (writer) {
            return DDS_RETCODE_ERROR;
        }
        if (library_name != nullptr && profile_name != nullptr) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_PROFILE_NOT_FOUND_ss, library_name,
                                profile_name);
        } else if (KIND_NOT_FOUND[kind] != nullptr) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_NOT_FOUND_s, KIND_NOT_FOUND[kind]);
        }
        return DDS_RETCODE_ERROR;
    }
    const DDS_XMLQosPayload *source = nullptr;
    if (std::strcmp(object->tagName, "qos_profile") == 0) {
        DDS_Boolean failed = DDS_BOOLEAN_FALSE;
        DDS_XMLQos *element = DDS_XMLQosProfile_get_generic_dds_qos_filtered(object, kind, topic_name, &failed);
        if (element != nullptr) {
            source = &element->qos;
        }
    } else if (DDS_XMLQos_is_tag_of_kind(object->tagName, kind)) {
        source = &reinterpret_cast<DDS_XMLQos *>(object)->qos;
    }
    if (source == nullptr) {
        // Another kind of element, or a profile with nothing of this kind: the defaults.
        DDS_XMLQosPayload defaults;
        DDS_XMLQosPayload_initialize_for_kind(&defaults, kind);
        const DDS_Boolean copied = DDS_XMLQosPayload_copy(qos, &defaults);
        DDS_XMLQosPayload_finalize(&defaults);
        return copied ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
    }
    if (!DDS_XMLQosPayload_copy(qos, source)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "qos copy failure");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// ---- Catalogue ----------------------------------------------------------------------------------

namespace {

// The checks and the loading that come before a listing: OK when the names may be listed (the
// sequence emptied), else the return code, logged.
DDS_ReturnCode_t prepareListing(const char *function, DDS_QosProvider *self, DDS_StringSeq *names, const char *namesArg)
{
    if (self == nullptr || names == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s,
                            self == nullptr ? "self" : namesArg);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_StringSeq_set_length(names, 0);
    return loadForCall(function, self);
}

// Names of the children of `parent` whose tag is one of the given ones, in document order;
// `capacity` is at least their count. `what` names the list in the log.
DDS_ReturnCode_t copyChildNames(const char *function, DDS_XMLObject *parent, DDS_Long capacity, DDS_StringSeq *names,
                                const char *tag, const char *otherTag, const char *what)
{
    if (!DDS_StringSeq_ensure_length(names, capacity, capacity)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SEQUENCE_SET_LENGTH_FAILED_sd, what, capacity);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    DDS_Long stored = 0;
    for (DDS_XMLObject *child = parent->firstChild; child != nullptr && stored < capacity;
         child = child->nextSibling) {
        if (std::strcmp(child->tagName, tag) != 0 && (otherTag == nullptr || std::strcmp(child->tagName, otherTag) != 0)) {
            continue;
        }
        char **slot = DDS_StringSeq_get_reference(names, stored);
        const char *name = child->name != nullptr ? child->name : "";
        if (!DDS_StringSeq_has_ownership(names)) {
            // The caller's own strings, placed at each index, receive the names.
            if (*slot == nullptr) {
                DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SEQUENCE_SET_LENGTH_FAILED_sd, what,
                                    capacity);
                DDS_StringSeq_set_length(names, stored);
                return DDS_RETCODE_ERROR;
            }
            std::strcpy(*slot, name);
        } else if (DDS_String_replace(slot, name) == nullptr) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SEQUENCE_SET_LENGTH_FAILED_sd, what,
                                capacity);
            DDS_StringSeq_set_length(names, stored);
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        ++stored;
    }
    DDS_StringSeq_set_length(names, stored);
    return DDS_RETCODE_OK;
}

// Names of the root's children whose tag is one of the given ones, in document order.
DDS_ReturnCode_t listLibraries(DDS_QosProvider *self, DDS_StringSeq *names, const char *tag, const char *otherTag)
{
    const DDS_ReturnCode_t prepared = prepareListing(__func__, self, names, "library_names");
    if (prepared != DDS_RETCODE_OK) {
        return prepared;
    }
    DDS_XMLObject *root = rootOf(self);
    if (root == nullptr || root->childCount == 0) {
        return DDS_RETCODE_OK;
    }
    return copyChildNames(__func__, root, root->childCount, names, tag, otherTag, "libraries");
}

}  // namespace

extern "C" {

DDS_ReturnCode_t DDS_QosProvider_get_qos_profile_libraries(DDS_QosProvider *self, struct DDS_StringSeq *library_names)
{
    return listLibraries(self, library_names, "qos_library", nullptr);
}

DDS_ReturnCode_t DDS_QosProvider_get_type_libraries(DDS_QosProvider *self, struct DDS_StringSeq *library_names)
{
    return listLibraries(self, library_names, "type_library", "types");
}

DDS_ReturnCode_t DDS_QosProvider_get_qos_profiles(DDS_QosProvider *self, struct DDS_StringSeq *profile_names,
                                                  const char *library_name)
{
    const DDS_ReturnCode_t prepared = prepareListing(__func__, self, profile_names, "profile_names");
    if (prepared != DDS_RETCODE_OK) {
        return prepared;
    }
    DDS_XMLObject *root = rootOf(self);
    if (root == nullptr) {
        return DDS_RETCODE_OK;
    }
    if (library_name == nullptr) {
        library_name = self->default_profile_library_name;
        if (library_name == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LIBRARY_NOT_FOUND_s, "NULL(default)");
            return DDS_RETCODE_ERROR;
        }
    }
    DDS_XMLObject *library = DDS_XMLObject_lookup(root, library_name);
    if (library == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LIBRARY_NOT_FOUND_s, library_name);
        return DDS_RETCODE_ERROR;
    }
    DDS_Long count = 0;
    for (DDS_XMLObject *child = library->firstChild; child != nullptr; child = child->nextSibling) {
        count += std::strcmp(child->tagName, "qos_profile") == 0 ? 1 : 0;
    }
    if (count == 0) {
        return DDS_RETCODE_OK;
    }
    return copyChildNames(__func__, library, count, profile_names, "qos_profile", nullptr, "profiles");
}

struct VOXCdrTypeCode *DDS_QosProvider_get_typecode_from_type_library(DDS_QosProvider *self, const char *library_name,
                                                                       const char *type_name)
{
    if (loadForCall(__func__, self) != DDS_RETCODE_OK) {
        return nullptr;
    }
    if (type_name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "type_name");
        return nullptr;
    }
    if (library_name == nullptr) {
        library_name = self->default_library_name;
        if (library_name == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_NOT_FOUND_s, "library");
            return nullptr;
        }
    }
    DDS_XMLObject *object = DDS_QosProvider_lookup_objectI(self, library_name, type_name);
    if (object == nullptr) {
        DDSLog_warn(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_TYPE_NOT_FOUND_ss, library_name, type_name);
        return nullptr;
    }
    if (!isTypeTag(object->tagName)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_TYPE_NOT_FOUND_ss, library_name, type_name);
        return nullptr;
    }
    return DDS_XMLTypeCode_get_dds_typecode(reinterpret_cast<DDS_XMLTypeCode *>(object));
}

}  // extern "C"

// ---- The profile sources one by one, into the provider's tree -----------------------------------

extern "C" {

DDS_ReturnCode_t DDS_QosProvider_load_builtin_profilesI(DDS_QosProvider *self, DDS_XMLObject **root)
{
    *root = nullptr;
    return builtinWanted() ? parseBuiltin(self, root) : DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_resource_dirI(DDS_QosProvider *self)
{
    return loadIntoProvider(self, [&](Tree &tree) { return loadFromResourceDir(self, tree); });
}

DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_env_varI(DDS_QosProvider *self)
{
    return loadIntoProvider(self, [&](Tree &tree) { return loadFromEnvironment(self, tree); });
}

DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_current_dirI(DDS_QosProvider *self)
{
    return loadIntoProvider(self, [&](Tree &tree) { return loadFromCurrentDir(self, tree); });
}

DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_policyI(DDS_QosProvider *self)
{
    return loadIntoProvider(self, [&](Tree &tree) { return loadFromPolicy(self, tree); });
}

DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_url_listI(DDS_QosProvider *self, const char *url_list)
{
    return loadIntoProvider(self,
                            [&](Tree &tree) { return loadUrlList(self, tree, url_list != nullptr ? url_list : ""); });
}

DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_url_sequenceI(DDS_QosProvider *self,
                                                                  struct DDS_StringSeq *urls)
{
    return loadIntoProvider(self, [&](Tree &tree) { return loadUrlGroups(self, tree, urls); });
}

DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_url_groupI(DDS_QosProvider *self, const char *group)
{
    return loadIntoProvider(self, [&](Tree &tree) { return loadGroup(self, tree, group != nullptr ? group : ""); });
}

DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_urlI(DDS_QosProvider *self, DDS_Long *found, const char *url)
{
    DDS_Long ignored = 0;
    return loadIntoProvider(self, [&](Tree &tree) {
        return loadUrl(self, tree, found != nullptr ? found : &ignored, url != nullptr ? url : "");
    });
}

DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_string_sequenceI(DDS_QosProvider *self,
                                                                     struct DDS_StringSeq *strings)
{
    return loadIntoProvider(self, [&](Tree &tree) { return loadStrings(self, tree, strings); });
}

}  // extern "C"

/* The XML engine's parser: reads a document with a tokenizer that never fetches external entities,
 * validates it against a document type definition given as text pieces, and builds the element
 * tree through the registered tag classes.
 *
 * Limits keep memory bounded whatever the input: nesting depth, bytes of one attribute value, of
 * one element's text and of the whole document; entity declarations are refused.
 *
 * Configuration variables: "$(NAME)" in attribute values and element text is replaced by the
 * variable NAME added with addUserEnvironmentVariable, else by the environment variable NAME; an
 * undefined variable fails the parse. Replaced text is not scanned again. */
#ifndef daduvoriraz_xml_parser_h
#define daduvoriraz_xml_parser_h

#include "xml/xml_object.h"

/* Kind of the last failure of a parse. */
#define VOX_XML_PARSER_ERROR_NONE 0
#define VOX_XML_PARSER_ERROR_SYNTAX 1     /* not well-formed XML */
#define VOX_XML_PARSER_ERROR_GRAMMAR 2    /* valid XML that the document type definition refuses */
#define VOX_XML_PARSER_ERROR_CALLBACK 3   /* a tag class set the error flag or created nothing */
#define VOX_XML_PARSER_ERROR_INPUT 4      /* the file cannot be read; bad arguments */
#define VOX_XML_PARSER_ERROR_LIMIT 5      /* a size or depth limit, or an entity declaration */
#define VOX_XML_PARSER_ERROR_VARIABLE 6   /* an undefined configuration variable */
#define VOX_XML_PARSER_ERROR_DTD 7        /* the document type definition itself is malformed */

/* Limits. */
#define VOX_XML_PARSER_MAX_DEPTH 256
#define VOX_XML_PARSER_MAX_ATTRIBUTE_LENGTH (64 * 1024)
#define VOX_XML_PARSER_MAX_TEXT_LENGTH (1024 * 1024)
#define VOX_XML_PARSER_MAX_DOCUMENT_LENGTH (64 * 1024 * 1024)

/* Version declared by the last document read (the version attribute of its top element, after
 * defaults); NULL when it declared none. */
struct VOXXMLVersionInfo {
    const char *version;
};

struct VOXXMLParserState;

struct VOXXMLParser {
    uint32_t initializedMark;
    /* Context handed to the callbacks; also usable outside a parse (its parser reference is then
     * NULL). */
    struct VOXXMLContext context;
    /* VOX_XML_PARSER_ERROR_* of the last failed parse (NONE after a successful one). */
    int32_t lastErrorKind;
    /* Set for parsers that read an included file: the elements they create are save-excluded and
     * the document's top element stands for the given parent. */
    VOXBoolean includeMode;
    struct VOXXMLVersionInfo lastVersion;
    struct VOXXMLParserState *state;
};

VOX_EXTERN_C_BEGIN

VOXDllExport VOXBoolean VOXXMLParser_initialize(struct VOXXMLParser *self);
/* Releases the registry (the classes stay the caller's) and the variables. */
VOXDllExport void VOXXMLParser_finalize(struct VOXXMLParser *self);

/* Registers a class for its tag; fails when the tag already has one. */
VOXDllExport VOXBoolean VOXXMLParser_registerExtensionClass(struct VOXXMLParser *self,
                                                            struct VOXXMLExtensionClass *extensionClass);
/* Takes the class of the tag out of the registry and returns it (NULL when none). */
VOXDllExport struct VOXXMLExtensionClass *VOXXMLParser_unregisterExtensionClass(
        struct VOXXMLParser *self, const char *tagName);
VOXDllExport struct VOXXMLExtensionClass *VOXXMLParser_findExtensionClass(
        const struct VOXXMLParser *self, const char *tagName);

/* Parses a file or the concatenation of text pieces. dtd/dtdCount give the document type
 * definition (NULL, 0: no validation). parent NULL starts a new tree; otherwise new top-level
 * elements go under parent. Returns the root (parent when given), NULL on any failure; a failed
 * parse removes every element it created. */
VOXDllExport struct VOXXMLObject *VOXXMLParser_parseFromFile(
        struct VOXXMLParser *self, const char **dtd, int dtdCount, const char *path,
        struct VOXXMLObject *parent, const char *topicName);
VOXDllExport struct VOXXMLObject *VOXXMLParser_parseFromString(
        struct VOXXMLParser *self, const char **dtd, int dtdCount, const char **text,
        int textCount, struct VOXXMLObject *parent, const char *topicName);

/* Frees the tree below and including root, children first, through each class's deleteObject. */
VOXDllExport void VOXXMLParser_freeDOM(struct VOXXMLParser *self, struct VOXXMLObject *root);

VOXDllExport const struct VOXXMLVersionInfo *VOXXMLParser_getLastXmlVersion(const struct VOXXMLParser *self);
VOXDllExport int VOXXMLParser_getLastErrorKind(const struct VOXXMLParser *self);
VOXDllExport void VOXXMLParser_setIncludeMode(struct VOXXMLParser *self, VOXBoolean includeMode);

/* Defines (or redefines) a configuration variable for the documents read afterwards. */
VOXDllExport VOXBoolean VOXXMLParser_addUserEnvironmentVariable(struct VOXXMLParser *self,
                                                                const char *name, const char *value);

VOX_EXTERN_C_END

#endif

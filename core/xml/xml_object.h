/* Element tree of the XML engine: tag classes, element records and the parse context.
 *
 * A tag class (VOXXMLExtensionClass) is registered with a parser for one tag. While a document is
 * read, the engine calls the class's newObject at each start tag of that tag, and the innermost
 * open element's onStartTag/onEndTag for every other tag inside it; the element's own end tag goes
 * to its onEndTag. A callback fails the parse by setting the context's error flag.
 *
 * Every element record of the library begins with a VOXXMLObject. The engine links elements into
 * the tree (addChild); initialize only records the parent, the name and the resolved base. */
#ifndef daduvoriraz_xml_object_h
#define daduvoriraz_xml_object_h

#include "osapi/osapi_types.h"

struct VOXXMLObject;
struct VOXXMLExtensionClass;
struct VOXXMLContext;
struct VOXXMLSaveContext;

/* Byte base format of the document, from the processing instruction vox-baseformat. */
#define VOX_XML_BASE_FORMAT_UNDECLARED 0
#define VOX_XML_BASE_FORMAT_HEX 1
#define VOX_XML_BASE_FORMAT_DEC 2

/* Parse context handed to every callback. */
struct VOXXMLContext {
    /* Non-NULL while a document is being read (only then do messages carry a line number). */
    void *parser;
    /* A callback sets 1 to fail the parse. */
    int32_t error;
    /* Topic name of the enclosing topic definition; each parse starts with the parse call's. */
    const char *currentTopicName;
    /* VOX_XML_BASE_FORMAT_*: the document's declared byte base format. */
    int32_t byteBaseFormat;
};

/* Attribute lists are NULL-terminated arrays of name, value pairs. */
typedef void (*VOXXMLOnStartTagFunction)(struct VOXXMLObject *self, const char *tagName,
                                         const char **attr, struct VOXXMLContext *context);
typedef void (*VOXXMLOnEndTagFunction)(struct VOXXMLObject *self, const char *tagName,
                                       const char *elementText, struct VOXXMLContext *context);
typedef struct VOXXMLObject *(*VOXXMLNewObjectFunction)(struct VOXXMLExtensionClass *extensionClass,
                                                        struct VOXXMLObject *parent,
                                                        const char **attr,
                                                        struct VOXXMLContext *context);
typedef void (*VOXXMLDeleteObjectFunction)(struct VOXXMLObject *self);
typedef void (*VOXXMLSaveFunction)(const struct VOXXMLObject *self, struct VOXXMLSaveContext *dst);

/* Tag class. The flags are kept as 0 or 1:
 * - reopenable: a start tag whose name attribute equals the name of an element of the same tag
 *   already under the same parent continues that element instead of creating a new one (libraries
 *   and modules spread over several documents); while it is open again its content is marked as
 *   not processed, so that definitions already read are not read twice;
 * - topLevel: the element may be the top element of a document. When a document is read under an
 *   existing parent of the same tag, or read by an include, its top element stands for that
 *   parent and its children go under it. */
struct VOXXMLExtensionClass {
    char *tagName;
    void *userData;
    VOXBoolean reopenable;
    VOXBoolean topLevel;
    VOXXMLOnStartTagFunction onStartTag;
    VOXXMLOnEndTagFunction onEndTag;
    VOXXMLNewObjectFunction newObject;
    VOXXMLDeleteObjectFunction deleteObject;
    VOXXMLSaveFunction save;
    /* Elements nested below this class's element (not its direct children) match the grammar's
     * element names without regard to letter case, for classes whose handlers compare tags so. */
    VOXBoolean childTagsAnyCase;
};

#define VOX_XML_OBJECT_INITIALIZED_MARK 0x584D4C4Fu

/* Element record. */
struct VOXXMLObject {
    char *tagName;
    char *name;
    char *fullyQualifiedName;
    struct VOXXMLObject *parent;
    struct VOXXMLObject *firstChild;
    struct VOXXMLObject *lastChild;
    struct VOXXMLObject *nextSibling;
    struct VOXXMLObject *prevSibling;
    int32_t childCount;
    struct VOXXMLObject *base;
    struct VOXXMLExtensionClass *extensionClass;
    uint32_t initializedMark;
    /* Set by the engine on elements read through an include: the include writes them back by
     * reference, so they are never saved themselves. */
    VOXBoolean saveExcluded;
    /* Set by the engine while a reopened element is open: its content was read before. */
    VOXBoolean contentNotProcessed;
    /* Engine state of a parse that has the element open: the parse, the depth, the reopened
     * mark. A nested parse under the element sets these aside, clears them and restores them. */
    void *openParse;
    int32_t openDepth;
    int32_t openFlags;
    /* Engine-owned index of the names lookUpChild sees from this element: made with its first
     * child, kept as children are added, dropped when one is taken out (and made again by the
     * next lookup). */
    void *nameIndex;
};

VOX_EXTERN_C_BEGIN

/* Tag classes. The tag name is copied. NULL tag name or NULL on_start/on_end/new/delete callbacks
 * fail; userData and save may be NULL. */
VOXDllExport struct VOXXMLExtensionClass *VOXXMLExtensionClass_new(
        const char *tagName, void *userData, VOXBoolean reopenable, VOXBoolean topLevel,
        VOXXMLOnStartTagFunction onStartTag, VOXXMLOnEndTagFunction onEndTag,
        VOXXMLNewObjectFunction newObject, VOXXMLDeleteObjectFunction deleteObject,
        VOXXMLSaveFunction save);
VOXDllExport VOXBoolean VOXXMLExtensionClass_initialize(
        struct VOXXMLExtensionClass *self, const char *tagName, void *userData,
        VOXBoolean reopenable, VOXBoolean topLevel, VOXXMLOnStartTagFunction onStartTag,
        VOXXMLOnEndTagFunction onEndTag, VOXXMLNewObjectFunction newObject,
        VOXXMLDeleteObjectFunction deleteObject, VOXXMLSaveFunction save);
VOXDllExport void VOXXMLExtensionClass_finalize(struct VOXXMLExtensionClass *self);
VOXDllExport void VOXXMLExtensionClass_delete(struct VOXXMLExtensionClass *self);
VOXDllExport const char *VOXXMLExtensionClass_getTagName(const struct VOXXMLExtensionClass *self);
VOXDllExport void *VOXXMLExtensionClass_getUserData(const struct VOXXMLExtensionClass *self);
VOXDllExport void VOXXMLExtensionClass_setChildTagsAnyCase(struct VOXXMLExtensionClass *self,
                                                           VOXBoolean anyCase);

/* Initializes a zero-filled element record (a record that carries the mark is accepted as is):
 * copies the class's tag and the name, records the parent and resolves baseName, when given, by
 * lookUp from the parent. An unresolved base fails. The element is not linked into the parent. */
VOXDllExport VOXBoolean VOXXMLObject_initialize(struct VOXXMLObject *self,
                                                struct VOXXMLExtensionClass *extensionClass,
                                                struct VOXXMLObject *parent, const char *name,
                                                const char *baseName);
/* Frees the element's own texts and unlinks it from its parent; children are left to the caller
 * (VOXXMLParser_freeDOM frees whole trees). Does nothing without the mark. */
VOXDllExport void VOXXMLObject_finalize(struct VOXXMLObject *self);
/* Appends child as last child of self (child must not be linked yet). */
VOXDllExport VOXBoolean VOXXMLObject_addChild(struct VOXXMLObject *self, struct VOXXMLObject *child);
/* Takes child out of self's children. */
VOXDllExport VOXBoolean VOXXMLObject_removeChild(struct VOXXMLObject *self, struct VOXXMLObject *child);

VOXDllExport struct VOXXMLExtensionClass *VOXXMLObject_getExtensionClass(const struct VOXXMLObject *self);
VOXDllExport const char *VOXXMLObject_getTagName(const struct VOXXMLObject *self);
VOXDllExport const char *VOXXMLObject_getName(const struct VOXXMLObject *self);
/* "::"-joined names of the named elements from the top down, with a leading "::". */
VOXDllExport const char *VOXXMLObject_getFullyQualifiedName(const struct VOXXMLObject *self);
VOXDllExport struct VOXXMLObject *VOXXMLObject_getParent(const struct VOXXMLObject *self);
VOXDllExport struct VOXXMLObject *VOXXMLObject_getRoot(const struct VOXXMLObject *self);
VOXDllExport struct VOXXMLObject *VOXXMLObject_getBase(const struct VOXXMLObject *self);
VOXDllExport struct VOXXMLObject *VOXXMLObject_getFirstChild(const struct VOXXMLObject *self);
VOXDllExport struct VOXXMLObject *VOXXMLObject_getLastChild(const struct VOXXMLObject *self);
VOXDllExport struct VOXXMLObject *VOXXMLObject_getNextSibling(const struct VOXXMLObject *self);
VOXDllExport struct VOXXMLObject *VOXXMLObject_getPrevSibling(const struct VOXXMLObject *self);
VOXDllExport int VOXXMLObject_getChildCount(const struct VOXXMLObject *self);
VOXDllExport struct VOXXMLObject *VOXXMLObject_getFirstChildWithTag(const struct VOXXMLObject *self,
                                                                    const char *tagName);
VOXDllExport struct VOXXMLObject *VOXXMLObject_getNextSiblingWithTag(const struct VOXXMLObject *self,
                                                                     const char *tagName);
VOXDllExport struct VOXXMLObject *VOXXMLObject_getPrevSiblingWithTag(const struct VOXXMLObject *self,
                                                                     const char *tagName);
/* Name lookup. A name is a plain name or "::"-separated path; a leading "::" starts at the top of
 * the tree, otherwise the path is tried from self and then from each enclosing element outwards.
 * Each step looks at the children of the current element, seeing through unnamed children. */
VOXDllExport struct VOXXMLObject *VOXXMLObject_lookUp(const struct VOXXMLObject *self, const char *name);
/* The child of self with that (plain) name, seeing through unnamed children. */
VOXDllExport struct VOXXMLObject *VOXXMLObject_lookUpChild(const struct VOXXMLObject *self,
                                                           const char *name);

/* Line being read by the context's parse, 0 when no document is being read. */
VOXDllExport int VOXXMLContext_getCurrentLineNumber(const struct VOXXMLContext *context);

/* Value of the attribute `name` in a NULL-terminated name/value list, or NULL. */
VOXDllExport const char *VOXXMLHelper_getAttribute(const char **attr, const char *name);
/* Removes leading and trailing blanks (space, tab, CR, LF) in place; returns text or NULL. */
VOXDllExport char *VOXXMLHelper_strTrim(char *text);

VOX_EXTERN_C_END

#endif

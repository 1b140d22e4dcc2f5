// Tag classes, element records and the small helpers of the XML engine.
#include "xml/xml_object.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "osapi/osapi_heap.h"
#include "xml/xml_log.hpp"
#include "xml/xml_object_impl.hpp"

namespace voxxml {

// Keeps the element tree that the parser fills: tag classes with their callbacks, element records
// with copied texts and sibling links, and a name index on elements for lookups. An element is
// first initialized, which records its parent and resolves its base, and then linked by addChild;
// removeChild and finalize undo this. A lookup runs from lookUp through resolvePath to findChild,
// which reads the index or scans the children when no index can be built. The index is the state
// these steps share, so each change to the child links also updates or drops it.
char *duplicateString(const char *text)
{
    // NULL gives NULL without a message, so a caller that must tell a missing text from a failed
    // copy tests the text first, as VOXXMLObject_initialize does with the name.
    if (text == nullptr) {
        return nullptr;
    }
    const std::size_t length = std::strlen(text);
    char *copy = nullptr;
    // Asks for the length without the terminator and relies on the allocator to add its byte,
    // because the copy below writes length + 1 bytes: "abc" asks for 3 and writes 4.
    if (!VOXOsapiHeap_allocateString(&copy, length)) {
        VOXLog_exception(VOXXMLLog, VOX_XML_SUBMODULE_MASK_PARSER, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRING_d,
                         static_cast<int>(length));
        return nullptr;
    }
    std::memcpy(copy, text, length + 1);
    return copy;
}

namespace {

// Names seen from an element: each named child, and the names seen from each unnamed child, the
// first in document order winning. Keys point at the names of the elements themselves.
using NameIndex = std::unordered_map<std::string_view, VOXXMLObject *>;

// The record is a plain C struct and holds the index as an untyped pointer. This cast has to match
// the type buildIndex stores there; NULL means that no index is built.
NameIndex *indexOf(const VOXXMLObject *self)
{
    return static_cast<NameIndex *>(self->nameIndex);
}

// Deletes the map but not the elements it points at. The pointer is cleared so that buildIndex
// makes a new index instead of returning a deleted one.
void dropIndex(VOXXMLObject *self)
{
    delete indexOf(self);
    self->nameIndex = nullptr;
}

// Drops the index of self and of the enclosing elements that see through it.
void dropIndexes(VOXXMLObject *self)
{
    // Climbs until the first named element has been handled. That element shows its parent only
    // its own name, so indexes further up hold nothing from below it. With a named A holding an
    // unnamed U, a change in U drops the indexes of U and A and stops.
    for (VOXXMLObject *current = self; current != nullptr; current = current->parent) {
        dropIndex(current);
        if (current->name != nullptr) {
            break;
        }
    }
}

// Declared ahead because addNamesOf and buildIndex call each other: an unnamed child is added by
// building its own index first.
NameIndex *buildIndex(VOXXMLObject *self);

// Adds what `child` shows to an index, keeping entries already there.
bool addNamesOf(NameIndex &index, VOXXMLObject *child)
{
    if (child->name != nullptr) {
        // The key is a view of the child's own name, so the entry must be gone before that name is
        // freed. emplace leaves an existing entry alone, which lets the earlier element win.
        index.emplace(std::string_view(child->name), child);
        return true;
    }
    // An unnamed child without children shows no names, so it is passed over without giving it an
    // index of its own.
    if (child->firstChild == nullptr) {
        return true;
    }
    const NameIndex *inner = buildIndex(child);
    if (inner == nullptr) {
        return false;
    }
    // The order of this walk does not matter, since keys within one index are unique. If the outer
    // index already has "a" and the inner one holds "a" and "b", "a" keeps its element and only
    // "b" is added.
    for (const auto &entry : *inner) {
        index.emplace(entry.first, entry.second);
    }
    return true;
}

// The index of self, built when missing; NULL when memory runs out (callers then scan).
NameIndex *buildIndex(VOXXMLObject *self)
{
    // An existing index is trusted as it stands, so any code that changes the child links has to
    // update or drop it, as addChild and removeChild do.
    if (NameIndex *existing = indexOf(self)) {
        return existing;
    }
    NameIndex *index = nullptr;
    try {
        index = new NameIndex();
        index->reserve(static_cast<std::size_t>(self->childCount > 0 ? self->childCount : 0));
        for (VOXXMLObject *child = self->firstChild; child != nullptr; child = child->nextSibling) {
            if (!addNamesOf(*index, child)) {
                delete index;
                return nullptr;
            }
        }
    } catch (...) {
        // Running out of memory becomes a NULL result here, so callers can fall back to a scan. If
        // creating the map itself threw, index is still NULL and the delete does nothing.
        delete index;
        return nullptr;
    }
    // Stored only once it is complete, so a failed build leaves the element without an index
    // rather than with a partial one.
    self->nameIndex = index;
    return index;
}

// Records a child just appended to self in the indexes of self and of the enclosing elements
// that see through self, making those that are missing: once a document is read, lookups only
// read the indexes (readers of a finished tree do not write to it). The child comes last in each
// index as long as each unnamed element on the way is the last child of its parent; otherwise
// that parent's index is dropped and built again when needed.
void noteAppended(VOXXMLObject *self, VOXXMLObject *child)
{
    for (VOXXMLObject *target = self; target != nullptr; target = target->parent) {
        if (NameIndex *index = indexOf(target)) {
            bool added = false;
            try {
                added = addNamesOf(*index, child);
            } catch (...) {
                added = false;
            }
            if (!added) {
                // The index may have taken in part of the child's names, and those further out
                // have none of them yet. All are dropped up to the nearest named element and built
                // again later.
                dropIndexes(target);
                return;
            }
        } else {
            // A failed build is not reported: the index stays missing, and findChild tries again
            // or scans.
            buildIndex(target);  // the child is linked already: the new index has it
        }
        // A named element hides its content from its parent, so the new name concerns no index
        // above it.
        if (target->name != nullptr || target->parent == nullptr) {
            return;
        }
        // Example: the parent holds an unnamed U followed by a child named "x". An "x" appended
        // inside U comes first in document order, but emplace would keep the later one, so the
        // parent's index has to be rebuilt.
        if (target->parent->lastChild != target) {
            dropIndexes(target->parent);
            return;
        }
    }
}

// The child of scope called `name`, seeing through unnamed children (document order, depth
// first). Bounded by the depth of the tree.
VOXXMLObject *scanChild(const VOXXMLObject *scope, const char *name, std::size_t length)
{
    for (VOXXMLObject *child = scope->firstChild; child != nullptr; child = child->nextSibling) {
        if (child->name != nullptr) {
            // name may be a slice of a longer path with no terminator at length, so the lengths
            // are compared too. For "ab::c" the slice has length 2 and a child named "abc" is
            // rejected.
            if (std::strlen(child->name) == length && std::strncmp(child->name, name, length) == 0) {
                return child;
            }
        } else if (VOXXMLObject *found = scanChild(child, name, length)) {
            // Searching the unnamed child at its place among the siblings lets a match inside it
            // win over a named sibling that comes later.
            return found;
        }
    }
    return nullptr;
}

// Same answer as scanChild, from the index.
VOXXMLObject *findChild(const VOXXMLObject *scope, const char *name, std::size_t length)
{
    if (scope->firstChild == nullptr) {
        return nullptr;
    }
    // A lookup can write to a scope passed as const, because a missing index is built and stored
    // here. That is the case after removeChild, so the first lookup after a removal is not a plain
    // read.
    const NameIndex *index = buildIndex(const_cast<VOXXMLObject *>(scope));
    if (index == nullptr) {
        return scanChild(scope, name, length);
    }
    const auto found = index->find(std::string_view(name, length));
    return found != index->end() ? found->second : nullptr;
}

// Follows the "::"-separated path from scope; NULL when a step is missing.
VOXXMLObject *resolvePath(const VOXXMLObject *scope, const char *path)
{
    const VOXXMLObject *current = scope;
    const char *part = path;
    while (current != nullptr) {
        const char *separator = std::strstr(part, "::");
        const std::size_t length = separator != nullptr ? static_cast<std::size_t>(separator - part)
                                                        : std::strlen(part);
        // An empty step makes the whole path fail, as in "a::" or "a::::b".
        if (length == 0) {
            return nullptr;
        }
        // Each step settles on the first element of that name. If it lacks the next part, a later
        // sibling with the same name is not tried.
        current = findChild(current, part, length);
        if (separator == nullptr) {
            return const_cast<VOXXMLObject *>(current);
        }
        part = separator + 2;
    }
    return nullptr;
}

// Reads the mark, so the record must have been zero-filled or initialized before; arbitrary memory
// could carry any value there.
bool isInitialized(const VOXXMLObject *self)
{
    return self != nullptr && self->initializedMark == VOX_XML_OBJECT_INITIALIZED_MARK;
}

}  // namespace
}  // namespace voxxml

using voxxml::duplicateString;

extern "C" {

// Arguments are checked before the record is cleared, so a refused call leaves it untouched, while
// a failed tag copy leaves it zeroed. There is no mark to detect a second call: finalize has to
// come first, or the earlier tag copy is lost.
VOXBoolean VOXXMLExtensionClass_initialize(
        VOXXMLExtensionClass *self, const char *tagName, void *userData, VOXBoolean reopenable,
        VOXBoolean topLevel, VOXXMLOnStartTagFunction onStartTag, VOXXMLOnEndTagFunction onEndTag,
        VOXXMLNewObjectFunction newObject, VOXXMLDeleteObjectFunction deleteObject,
        VOXXMLSaveFunction save)
{
    if (self == nullptr || tagName == nullptr || onStartTag == nullptr || onEndTag == nullptr ||
        newObject == nullptr || deleteObject == nullptr) {
        return VOX_FALSE;
    }
    std::memset(self, 0, sizeof(*self));
    self->tagName = duplicateString(tagName);
    if (self->tagName == nullptr) {
        return VOX_FALSE;
    }
    self->userData = userData;
    self->reopenable = reopenable ? 1 : 0;
    self->topLevel = topLevel ? 1 : 0;
    self->onStartTag = onStartTag;
    self->onEndTag = onEndTag;
    self->newObject = newObject;
    self->deleteObject = deleteObject;
    self->save = save;
    return VOX_TRUE;
}

// Has to follow initialize, which clears this flag. The parser reads it in anyCaseChild.
void VOXXMLExtensionClass_setChildTagsAnyCase(VOXXMLExtensionClass *self, VOXBoolean anyCase)
{
    if (self != nullptr) {
        self->childTagsAnyCase = anyCase ? 1 : 0;
    }
}

VOXXMLExtensionClass *VOXXMLExtensionClass_new(
        const char *tagName, void *userData, VOXBoolean reopenable, VOXBoolean topLevel,
        VOXXMLOnStartTagFunction onStartTag, VOXXMLOnEndTagFunction onEndTag,
        VOXXMLNewObjectFunction newObject, VOXXMLDeleteObjectFunction deleteObject,
        VOXXMLSaveFunction save)
{
    VOXXMLExtensionClass *self = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self, VOXXMLExtensionClass)) {
        VOXLog_exception(VOXXMLLog, VOX_XML_SUBMODULE_MASK_PARSER, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(VOXXMLExtensionClass)));
        return nullptr;
    }
    if (!VOXXMLExtensionClass_initialize(self, tagName, userData, reopenable, topLevel, onStartTag,
                                         onEndTag, newObject, deleteObject, save)) {
        // A failed initialize keeps no tag copy, so the structure is all there is to free.
        VOXOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

// Frees the tag copy only; userData and the record stay with the caller. Elements keep a pointer
// to their class and are deleted through it, so the class has to outlive them.
void VOXXMLExtensionClass_finalize(VOXXMLExtensionClass *self)
{
    if (self == nullptr) {
        return;
    }
    VOXOsapiHeap_freeString(self->tagName);
    self->tagName = nullptr;
}

// For classes made by VOXXMLExtensionClass_new; one initialized in the caller's own storage takes
// finalize alone.
void VOXXMLExtensionClass_delete(VOXXMLExtensionClass *self)
{
    if (self == nullptr) {
        return;
    }
    VOXXMLExtensionClass_finalize(self);
    VOXOsapiHeap_freeStructure(self);
}

const char *VOXXMLExtensionClass_getTagName(const VOXXMLExtensionClass *self)
{
    return self != nullptr ? self->tagName : nullptr;
}

void *VOXXMLExtensionClass_getUserData(const VOXXMLExtensionClass *self)
{
    return self != nullptr ? self->userData : nullptr;
}

// The mark is written last, so a record whose initialization failed does not count as initialized
// and finalize leaves it alone.
VOXBoolean VOXXMLObject_initialize(VOXXMLObject *self, VOXXMLExtensionClass *extensionClass,
                                   VOXXMLObject *parent, const char *name, const char *baseName)
{
    if (self == nullptr || extensionClass == nullptr) {
        return VOX_FALSE;
    }
    // A marked record succeeds without reading the other arguments: a different name, parent or
    // base is not applied.
    if (voxxml::isInitialized(self)) {
        return VOX_TRUE;
    }
    std::memset(self, 0, sizeof(*self));
    self->extensionClass = extensionClass;
    // Recorded but not linked. addChild accepts a child whose parent is already set to the element
    // it is added to.
    self->parent = parent;
    self->tagName = duplicateString(extensionClass->tagName);
    if (self->tagName == nullptr) {
        return VOX_FALSE;
    }
    if (name != nullptr) {
        self->name = duplicateString(name);
        if (self->name == nullptr) {
            VOXOsapiHeap_freeString(self->tagName);
            std::memset(self, 0, sizeof(*self));
            return VOX_FALSE;
        }
    }
    // Computed once from the parent given here. Under "::Lib" the name "P" gives "::Lib::P", and
    // an unnamed element takes over "::Lib" unchanged.
    std::string qualified = parent != nullptr && parent->fullyQualifiedName != nullptr
                                    ? parent->fullyQualifiedName : "";
    if (name != nullptr) {
        qualified += "::";
        qualified += name;
    }
    self->fullyQualifiedName = duplicateString(qualified.c_str());
    if (self->fullyQualifiedName == nullptr) {
        VOXOsapiHeap_freeString(self->tagName);
        VOXOsapiHeap_freeString(self->name);
        std::memset(self, 0, sizeof(*self));
        return VOX_FALSE;
    }
    if (baseName != nullptr) {
        // The search starts at the parent because this element is not linked yet, so the base must
        // already be in the tree. Without a parent, any base name fails.
        self->base = parent != nullptr ? VOXXMLObject_lookUp(parent, baseName) : nullptr;
        if (self->base == nullptr) {
            // Logged before the texts are freed, because the message prints the tag copy.
            VOXLog_exceptionTemplate(VOXXMLLog, VOX_XML_SUBMODULE_MASK_PARSER, VOX_LOG_FAILED_TO_FIND_TEMPLATE,
                                     "base '%s' of element <%s>%s%s\n", baseName,
                                     self->tagName, name != nullptr ? " " : "",
                                     name != nullptr ? name : "");
            VOXOsapiHeap_freeString(self->tagName);
            VOXOsapiHeap_freeString(self->name);
            VOXOsapiHeap_freeString(self->fullyQualifiedName);
            std::memset(self, 0, sizeof(*self));
            return VOX_FALSE;
        }
    }
    self->initializedMark = VOX_XML_OBJECT_INITIALIZED_MARK;
    return VOX_TRUE;
}

void VOXXMLObject_finalize(VOXXMLObject *self)
{
    if (!voxxml::isInitialized(self)) {
        return;
    }
    if (self->parent != nullptr) {
        // Comes before the name is freed, since the indexes that removeChild drops hold views of
        // it. For an element that was never linked the call changes nothing.
        VOXXMLObject_removeChild(self->parent, self);
    }
    // Children left behind lose their parent rather than point at freed memory.
    for (VOXXMLObject *child = self->firstChild; child != nullptr;) {
        VOXXMLObject *next = child->nextSibling;
        child->parent = nullptr;
        child->nextSibling = nullptr;
        child->prevSibling = nullptr;
        child = next;
    }
    // Only the element's own index is left to delete; removeChild took care of those above it.
    voxxml::dropIndex(self);
    VOXOsapiHeap_freeString(self->tagName);
    VOXOsapiHeap_freeString(self->name);
    VOXOsapiHeap_freeString(self->fullyQualifiedName);
    // Clears the mark too, so a second finalize does nothing.
    std::memset(self, 0, sizeof(*self));
}

VOXBoolean VOXXMLObject_addChild(VOXXMLObject *self, VOXXMLObject *child)
{
    // A linked child has a sibling or is an only child, and the comparison with lastChild finds
    // the second case.
    if (self == nullptr || child == nullptr || child == self || child->nextSibling != nullptr ||
        child->prevSibling != nullptr || self->lastChild == child) {
        return VOX_FALSE;
    }
    // A child taken out by removeChild still has its old parent recorded. It can go back there,
    // but joining another element needs that pointer cleared first.
    if (child->parent != nullptr && child->parent != self) {
        return VOX_FALSE;
    }
    child->parent = self;
    child->prevSibling = self->lastChild;
    if (self->lastChild != nullptr) {
        self->lastChild->nextSibling = child;
    } else {
        self->firstChild = child;
    }
    self->lastChild = child;
    ++self->childCount;
    // Must follow the linking, because an index built here walks the children and expects to meet
    // the new one.
    voxxml::noteAppended(self, child);
    return VOX_TRUE;
}

VOXBoolean VOXXMLObject_removeChild(VOXXMLObject *self, VOXXMLObject *child)
{
    if (self == nullptr || child == nullptr || child->parent != self) {
        return VOX_FALSE;
    }
    // Tells a linked child from one whose parent is merely recorded. The first child has no
    // previous sibling, so it is recognized through firstChild.
    const bool linked = child->prevSibling != nullptr || self->firstChild == child;
    if (!linked) {
        return VOX_FALSE;
    }
    if (child->prevSibling != nullptr) {
        child->prevSibling->nextSibling = child->nextSibling;
    } else {
        self->firstChild = child->nextSibling;
    }
    if (child->nextSibling != nullptr) {
        child->nextSibling->prevSibling = child->prevSibling;
    } else {
        self->lastChild = child->prevSibling;
    }
    child->nextSibling = nullptr;
    child->prevSibling = nullptr;
    --self->childCount;
    // Dropping the index is needed rather than erasing one entry: another element with the same
    // name, hidden until now, may become the first.
    voxxml::dropIndexes(self);
    return VOX_TRUE;
}

VOXXMLExtensionClass *VOXXMLObject_getExtensionClass(const VOXXMLObject *self)
{
    return self != nullptr ? self->extensionClass : nullptr;
}

const char *VOXXMLObject_getTagName(const VOXXMLObject *self)
{
    return self != nullptr ? self->tagName : nullptr;
}

const char *VOXXMLObject_getName(const VOXXMLObject *self)
{
    return self != nullptr ? self->name : nullptr;
}

const char *VOXXMLObject_getFullyQualifiedName(const VOXXMLObject *self)
{
    return self != nullptr ? self->fullyQualifiedName : nullptr;
}

VOXXMLObject *VOXXMLObject_getParent(const VOXXMLObject *self)
{
    return self != nullptr ? self->parent : nullptr;
}

// Follows the recorded parents, so an element that is not linked yet also reaches the top; one
// without a parent is its own root.
VOXXMLObject *VOXXMLObject_getRoot(const VOXXMLObject *self)
{
    if (self == nullptr) {
        return nullptr;
    }
    const VOXXMLObject *current = self;
    while (current->parent != nullptr) {
        current = current->parent;
    }
    return const_cast<VOXXMLObject *>(current);
}

VOXXMLObject *VOXXMLObject_getBase(const VOXXMLObject *self)
{
    return self != nullptr ? self->base : nullptr;
}

VOXXMLObject *VOXXMLObject_getFirstChild(const VOXXMLObject *self)
{
    return self != nullptr ? self->firstChild : nullptr;
}

VOXXMLObject *VOXXMLObject_getLastChild(const VOXXMLObject *self)
{
    return self != nullptr ? self->lastChild : nullptr;
}

VOXXMLObject *VOXXMLObject_getNextSibling(const VOXXMLObject *self)
{
    return self != nullptr ? self->nextSibling : nullptr;
}

VOXXMLObject *VOXXMLObject_getPrevSibling(const VOXXMLObject *self)
{
    return self != nullptr ? self->prevSibling : nullptr;
}

int VOXXMLObject_getChildCount(const VOXXMLObject *self)
{
    return self != nullptr ? self->childCount : 0;
}

// Compares tags exactly and looks at direct children only: unlike the name lookups, it does not
// see through unnamed ones. getNextSiblingWithTag continues from the result.
VOXXMLObject *VOXXMLObject_getFirstChildWithTag(const VOXXMLObject *self, const char *tagName)
{
    if (self == nullptr || tagName == nullptr) {
        return nullptr;
    }
    for (VOXXMLObject *child = self->firstChild; child != nullptr; child = child->nextSibling) {
        if (std::strcmp(child->tagName, tagName) == 0) {
            return child;
        }
    }
    return nullptr;
}

VOXXMLObject *VOXXMLObject_getNextSiblingWithTag(const VOXXMLObject *self, const char *tagName)
{
    if (self == nullptr || tagName == nullptr) {
        return nullptr;
    }
    for (VOXXMLObject *sibling = self->nextSibling; sibling != nullptr; sibling = sibling->nextSibling) {
        if (std::strcmp(sibling->tagName, tagName) == 0) {
            return sibling;
        }
    }
    return nullptr;
}

VOXXMLObject *VOXXMLObject_getPrevSiblingWithTag(const VOXXMLObject *self, const char *tagName)
{
    if (self == nullptr || tagName == nullptr) {
        return nullptr;
    }
    for (VOXXMLObject *sibling = self->prevSibling; sibling != nullptr; sibling = sibling->prevSibling) {
        if (std::strcmp(sibling->tagName, tagName) == 0) {
            return sibling;
        }
    }
    return nullptr;
}

VOXXMLObject *VOXXMLObject_lookUp(const VOXXMLObject *self, const char *name)
{
    if (self == nullptr || name == nullptr || name[0] == '\0') {
        return nullptr;
    }
    if (std::strncmp(name, "::", 2) == 0) {
        const VOXXMLObject *root = VOXXMLObject_getRoot(self);
        const char *path = name + 2;
        if (root->name != nullptr) {
            // A named top element is the first step of absolute paths.
            const std::size_t length = std::strlen(root->name);
            // With a root named "Lib", "::Lib" is the root itself and "::Lib::P" looks for P below
            // it. "::Library" shares the prefix but continues with "r", so it falls through to the
            // lookup below.
            if (std::strncmp(path, root->name, length) == 0) {
                if (path[length] == '\0') {
                    return const_cast<VOXXMLObject *>(root);
                }
                if (std::strncmp(path + length, "::", 2) == 0) {
                    if (VOXXMLObject *found = voxxml::resolvePath(root, path + length + 2)) {
                        return found;
                    }
                }
            }
        }
        // Also reached when the root's name matched but the rest was not found, so a child that
        // bears the same name as the root can still be the first step.
        return voxxml::resolvePath(root, path);
    }
    // The whole path is tried at each level, so the innermost match wins, and an inner "A" without
    // a "B" does not hide "A::B" further out.
    for (const VOXXMLObject *scope = self; scope != nullptr; scope = scope->parent) {
        if (VOXXMLObject *found = voxxml::resolvePath(scope, name)) {
            return found;
        }
    }
    return nullptr;
}

VOXXMLObject *VOXXMLObject_lookUpChild(const VOXXMLObject *self, const char *name)
{
    if (self == nullptr || name == nullptr || name[0] == '\0') {
        return nullptr;
    }
    // The name is not split: "A::B" is looked for as a single name.
    return voxxml::findChild(self, name, std::strlen(name));
}

const char *VOXXMLHelper_getAttribute(const char **attr, const char *name)
{
    if (attr == nullptr || name == nullptr) {
        return nullptr;
    }
    // Stops at a missing name or a missing value. The first match wins, and the result points into
    // the list, so it lasts no longer than the list does.
    for (std::size_t i = 0; attr[i] != nullptr && attr[i + 1] != nullptr; i += 2) {
        if (std::strcmp(attr[i], name) == 0) {
            return attr[i + 1];
        }
    }
    return nullptr;
}

char *VOXXMLHelper_strTrim(char *text)
{
    if (text == nullptr) {
        return nullptr;
    }
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t start = 0;
    while (text[start] != '\0' && blank(text[start])) {
        ++start;
    }
    // For " a b \n" start is 1 and end goes from 6 to 4, so 3 characters move and the terminator
    // lands at index 3, giving "a b". Text made of blanks alone ends with start equal to end and
    // becomes empty.
    std::size_t end = std::strlen(text + start) + start;
    while (end > start && blank(text[end - 1])) {
        --end;
    }
    if (start > 0) {
        // Source and target overlap, which memmove allows and memcpy does not.
        std::memmove(text, text + start, end - start);
    }
    text[end - start] = '\0';
    return text;
}

}  // extern "C"

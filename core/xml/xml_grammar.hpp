// Document type definitions as the XML engine applies them.
//
// The engine reads element and attribute-list declarations. It checks that every element is
// declared (or named by its parent's content model), that its children are among the names of
// its content model, that text appears only where the model allows character data, that
// attributes are declared, required ones present and enumerated ones among their values; it adds
// declared default values. The order and the counts of a content model are not enforced.
#ifndef daduvoriraz_xml_grammar_hpp
#define daduvoriraz_xml_grammar_hpp

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace voxxml {

enum class ContentKind { Empty, Any, Mixed, Children };
enum class AttributeType { Text, NameToken, Enumeration };
enum class AttributePresence { Implied, Required, Fixed, Default };

struct AttributeDecl {
    std::string name;
    AttributeType type = AttributeType::Text;
    std::vector<std::string> values;
    AttributePresence presence = AttributePresence::Implied;
    std::string defaultValue;
};

struct ElementDecl {
    ContentKind kind = ContentKind::Any;
    std::unordered_set<std::string> children;
    std::vector<AttributeDecl> attributes;
    bool hasContentModel = false;

    const AttributeDecl *findAttribute(const std::string &name) const;
};

class Grammar {
public:
    // Reads the declarations; false with a reason in `error` when the text is malformed.
    bool parse(const std::string &text, std::string &error);
    // The declaration of an element, or NULL.
    const ElementDecl *find(const std::string &name) const;
    bool empty() const { return elements_.empty(); }

private:
    std::unordered_map<std::string, ElementDecl> elements_;
};

// True when value is a name token (letters, digits, '.', '-', '_', ':' and non-ASCII bytes).
bool isNameToken(const std::string &value);

}  // namespace voxxml

#endif

/*
 * Turns the text of a reply into a libxml2 tree and copies names, text and attributes out of it as
 * plain strings. ParseReplyDocument makes the tree and its caller must free it, for which
 * XmlDocHolder exists. The other functions only borrow nodes: the strings and maps they return
 * outlive the tree, the node pointers do not. Searches by name look at direct children and stop at
 * the first match. Null documents and nodes are accepted, so lookups can be chained without checks
 * between them.
 */
#include "pvxml.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cstring>

namespace libpvapi {

namespace {

// Building a std::string from a null pointer is undefined, hence the test. The cast is needed
// because libxml2 keeps its UTF-8 text as unsigned bytes.
std::string ToText(const xmlChar* text) {
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}

struct ParserContextDeleter {
    void operator()(xmlParserCtxtPtr context) const { xmlFreeParserCtxt(context); }
};

}  // namespace

std::string GetNodeText(xmlNodePtr node) {
    if (node == nullptr) {
        return std::string();
    }
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        // Stops at the first piece of text: for "a<b/>c" the result is "a".
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            return ToText(child->content);
        }
    }
    return std::string();
}

std::map<std::string, std::string> RootChildAttributes(xmlDocPtr doc, const char* name) {
    std::map<std::string, std::string> values;
    const xmlNode* root = doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
    for (const xmlNode* child = root != nullptr ? root->children : nullptr; child != nullptr;
         child = child->next) {
        if (child->type != XML_ELEMENT_NODE ||
            std::strcmp(reinterpret_cast<const char*>(child->name), name) != 0) {
            continue;
        }
        for (const xmlAttr* attribute = child->properties; attribute != nullptr;
             attribute = attribute->next) {
            // libxml2 keeps an attribute's value in child nodes, and an attribute written as ""
            // may have none, so the value falls back to an empty string.
            const xmlNode* text = attribute->children;
            values[reinterpret_cast<const char*>(attribute->name)] =
                text != nullptr && text->content != nullptr ? reinterpret_cast<const char*>(text->content)
                                                            : "";
        }
        // Later elements of the same name are not merged in, even when the first has no
        // attributes.
        break;
    }
    return values;
}

bool IsElementNamed(xmlNodePtr node, const char* name) {
    return node != nullptr && node->type == XML_ELEMENT_NODE && node->name != nullptr &&
           xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

xmlNodePtr FindChildElement(xmlNodePtr node, const std::string& name) {
    if (node == nullptr) {
        return nullptr;
    }
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        if (IsElementNamed(child, name.c_str())) {
            return child;
        }
    }
    return nullptr;
}

xmlNodePtr FirstElement(xmlNodePtr node) {
    // Steps over the whitespace and comments that stand between elements in an indented reply.
    while (node != nullptr && node->type != XML_ELEMENT_NODE) {
        node = node->next;
    }
    return node;
}

std::map<std::string, std::string> NodeToMap(xmlNodePtr node) {
    std::map<std::string, std::string> values;
    const xmlNodePtr element = FirstElement(node);
    if (element == nullptr) {
        values["node_name"] = "empty_node";
        return values;
    }
    values["node_name"] = ToText(element->name);
    for (xmlAttrPtr attribute = element->properties; attribute != nullptr; attribute = attribute->next) {
        const xmlNodePtr value = attribute->children;
        values[ToText(attribute->name)] = value != nullptr ? ToText(value->content) : std::string();
    }
    return values;
}

xmlDocPtr ParseReplyDocument(const std::string& text, const std::string& encoding, std::string* error,
                             int* line) {
    // Owning the context here frees it on every return. The document is separate from it and
    // survives.
    std::unique_ptr<xmlParserCtxt, ParserContextDeleter> context(xmlNewParserCtxt());
    if (!context) {
        *error = "out of memory\n";
        *line = 0;
        return nullptr;
    }
    // No network, no external DTD or entities loaded or substituted; errors are collected, not printed.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlDocPtr doc = xmlCtxtReadMemory(context.get(), text.data(), static_cast<int>(text.size()), nullptr,
                                      encoding.empty() ? nullptr : encoding.c_str(), options);
    // A tree counts only when the text was well formed; ownership then passes to the caller.
    if (doc != nullptr && context->wellFormed) {
        return doc;
    }
    if (doc != nullptr) {
        xmlFreeDoc(doc);
    }
    // The error record belongs to the context, so its message is copied into the caller's string
    // before the context is freed on return.
    const xmlError* last = xmlCtxtGetLastError(context.get());
    *error = last != nullptr && last->message != nullptr ? last->message : "unknown parser error\n";
    *line = last != nullptr ? last->line : 0;
    return nullptr;
}

}  // namespace libpvapi

// Small helpers over libxml2's document tree, shared by the readers of the service's replies.
#pragma once

#include <libxml/tree.h>

#include <map>
#include <memory>
#include <string>

namespace libpvapi {

// The content of the node's first text child; empty when the node is null or has no text child.
std::string GetNodeText(xmlNodePtr node);
// The node's first child element whose name equals `name` exactly, or null.
xmlNodePtr FindChildElement(xmlNodePtr node, const std::string& name);
// The node itself when it is an element, else its first following sibling that is one, or null.
xmlNodePtr FirstElement(xmlNodePtr node);
// "node_name" holds the element's name; every attribute, in document order, adds its name with its value
// (so an attribute called "node_name" overwrites the name). Without an element the map holds only
// "node_name" = "empty_node".
std::map<std::string, std::string> NodeToMap(xmlNodePtr node);

// The attributes of the first child element of the document's root that has the given name (empty when
// there is none, or when `doc` is null).
std::map<std::string, std::string> RootChildAttributes(xmlDocPtr doc, const char* name);

// Whether the node is an element with exactly this name.
bool IsElementNamed(xmlNodePtr node, const char* name);

// Parses a reply document without touching the network and without expanding external entities.
// `encoding` may be empty (the parser detects it). On failure returns null and fills `error` with the
// parser's message and `line` with its line (0 when the parser gave none).
xmlDocPtr ParseReplyDocument(const std::string& text, const std::string& encoding, std::string* error,
                             int* line);

struct XmlDocDeleter {
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
using XmlDocHolder = std::unique_ptr<xmlDoc, XmlDocDeleter>;

}  // namespace libpvapi

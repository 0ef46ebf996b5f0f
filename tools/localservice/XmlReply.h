// Builds the XML replies of the service: a root ("result", or "upload_done" for a
// final upload reply) with the attribute status="ok" or status="fail"; a failure
// carries an "error" child with the attributes "code" and "text". Every text and
// attribute value is escaped.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace pvlocal {

class XmlElement {
public:
    explicit XmlElement(std::string name) : m_name(std::move(name)) {}

    XmlElement& SetAttribute(const std::string& name, const std::string& value);
    XmlElement& SetAttribute(const std::string& name, long long value);
    XmlElement& SetText(std::string text);
    // Adds a child element and returns it (valid until the next child is added).
    XmlElement& AddChild(const std::string& name);
    // Adds a child element holding only text.
    XmlElement& AddTextChild(const std::string& name, const std::string& text);
    XmlElement& AddTextChild(const std::string& name, long long value);

    const std::string& Name() const { return m_name; }
    void Write(std::string& out) const;

private:
    std::string m_name;
    std::vector<std::pair<std::string, std::string>> m_attributes;
    std::string m_text;
    std::vector<XmlElement> m_children;
};

class XmlReply {
public:
    XmlReply();

    // Turns the reply into a failure: status="fail" and one "error" child. Children
    // added before are dropped.
    void Fail(int code, const std::string& text);
    bool Failed() const { return m_failed; }
    int ErrorCode() const { return m_code; }

    // The root element, for the children of a successful reply.
    XmlElement& Root() { return m_root; }
    void SetRootName(const std::string& name);

    std::string ToString() const;

private:
    XmlElement m_root;
    bool m_failed = false;
    int m_code = 0;
};

// Escapes a text for use as element content or attribute value. Control characters
// that XML 1.0 cannot carry become "?".
std::string XmlEscape(const std::string& text);

}  // namespace pvlocal
